/*
 * Draws the status bar from the processor's current state and repaints only when what it would
 * show has changed. Each timer tick builds one string from the keys settings, the cartridge names,
 * the CPU load and a mark for the MIDI light, and compares it with the string of the last repaint.
 * paint builds the same pieces again to draw them. midiHold keeps the light on for a few ticks
 * after activity.
 */
#include "ui/shell/LowerBar9.h"

#include "processor/DRV9Processor.h"
#include "processor/ParamFormat9.h"
#include "processor/Params9.h"

namespace nv
{
namespace
{
juce::String settingText (const DRV9Processor& p, const char* id)
{
    // An id that is not an ext parameter gives an empty text rather than an index into the table.
    const int i = extIndex9 (id);
    return i >= 0 ? formatExt9 (extParams9()[(size_t) i], p.extValue (id)) : juce::String();
}

juce::String cartridgeName (const DRV9Processor& p, const char* id)
{
    const int row = panelIndex9 (id);
    if (row < 0)
        return {};
    const auto names = panelChoices9 (row);
    // The panel value is cast to a choice index, and an index outside the list shows no name.
    const int k = (int) p.panelValue (row);
    return k >= 0 && k < names.size() ? names[k] : juce::String();
}
} // namespace

LowerBar9::LowerBar9 (DRV9Processor& p)
    : processor (p)
{
    setOpaque (true);
}

LowerBar9::~LowerBar9()
{
    stopTimer();
}

void LowerBar9::timerCallback()
{
    // Activity since the last tick refills the hold to 3, so the light stays on for three ticks
    // after the last MIDI (a quarter second at 12 Hz).
    if (processor.display().takeMidiActivity())
        midiHold = 3;
    else if (midiHold > 0)
        --midiHold;
    // Repainted when anything it shows changed: an idle window costs nothing.
    const auto now = shownText() + (midiHold >= 1 ? "*" : "-");
    if (now != shown)
    {
        shown = now;
        repaint();
    }
}

juce::String LowerBar9::keysText() const
{
    return settingText (processor, "kb_mode") + "  " + settingText (processor, "kb_scale") + " " +
           settingText (processor, "kb_root");
}

juce::String LowerBar9::cartridgesText() const
{
    return cartridgeName (processor, "fx_cart_l") + " / " + cartridgeName (processor, "fx_cart_r");
}

juce::String LowerBar9::cpuText() const
{
    // cpuLoad is a fraction: 0.237 shows as "CPU 23.7 %".
    return "CPU " + juce::String (processor.display().cpuLoad() * 100.0f, 1) + " %";
}

juce::String LowerBar9::shownText() const
{
    return keysText() + "|" + cartridgesText() + "|" + cpuText();
}

void LowerBar9::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto label = juce::Colour (0xFF86837B), value = juce::Colour (0xFFE2DED3);
    const juce::Font plain (12.0f, juce::Font::plain), bold (12.0f, juce::Font::bold);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF17171A), 0.0f, 0.0f, juce::Colour (0xFF0F0F11), 0.0f,
                                             (float) h, false));
    g.fillAll();
    g.setColour (juce::Colour (0xFF2A2A2E));
    g.fillRect (0, 0, w, 1);

    auto text = [&] (const juce::String& s, const juce::Font& font, juce::Colour colour, int x, int width,
                     juce::Justification j = juce::Justification::centredLeft)
    {
        g.setColour (colour);
        g.setFont (font);
        g.drawText (s, x, 0, width, h, j, true);
    };

    text ("KEYS", bold, label, 14, 220);
    text (keysText(), plain, value, 56, 300);

    g.setColour (juce::Colour (midiHold >= 1 ? 0xFFFF5A3C : 0xFF3A3A3E));
    g.fillEllipse (360.0f, (float) (h / 2 - 4), 8.0f, 8.0f);
    text ("MIDI IN", bold, label, 373, 80);

    text ("CARTRIDGES", bold, label, 470, 220);
    text (cartridgesText(), plain, value, 560, 260);

    // Both right-hand texts are placed from the bar's width, so they follow the right edge while
    // the left-hand ones stay at fixed positions.
    text (cpuText(), bold, label, w - 300, 220);
    text ("DRV9 " + juce::String (kVersion) + "  Quendal", plain, label, w - 200, 186,
          juce::Justification::centredRight);
}

} // namespace nv
