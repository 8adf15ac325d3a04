#include "ui/panel/KeysSwitch9.h"

#include "processor/DRV9Processor.h"
#include "ui/panel/Assets9.h"

namespace nv
{

KeysSwitch9::KeysSwitch9 (DRV9Processor& processor)
    : juce::Button (kLabel)
    , proc (processor)
{
    setClickingTogglesState (true);
    setWantsKeyboardFocus (false); // the window keeps the keys the switch is for
    setTooltip (kTooltip);
    setToggleState (proc.computerKeys(), juce::dontSendNotification);
}

void KeysSwitch9::refresh()
{
    setToggleState (proc.computerKeys(), juce::dontSendNotification);
}

void KeysSwitch9::clicked()
{
    proc.setComputerKeys (getToggleState());
    if (onSwitched)
        onSwitched();
}

void KeysSwitch9::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    // The page's ink on its card colour, as in its option lists.
    const int panelColour = juce::jlimit (0, 3, (int) proc.extValue ("panel"));
    const auto ink = (panelColour == 1 || panelColour == 3) ? juce::Colour (0xFFEEECE6) : juce::Colour (0xFF161616);
    const bool on = getToggleState();
    const float cy = (float) getHeight() * 0.5f;
    if (on)
    {
        g.setColour (juce::Colour (0x55FF3020));
        g.fillEllipse (0.0f, cy - 6.0f, 12.0f, 12.0f);
        g.setColour (juce::Colour (0xFFFF3A24));
    }
    else
    {
        g.setColour (juce::Colour (0xFF4A2020));
    }
    g.fillEllipse (3.0f, cy - 3.0f, 6.0f, 6.0f);
    g.setColour (on || highlighted ? ink : juce::Colour (ink.getARGB() & 0x8CFEFEF6));
    g.setFont (col9::font (11.0f, true));
    g.drawText (kLabel, getLocalBounds().toFloat().withTrimmedLeft (17.0f), juce::Justification::centredLeft, true);
}

} // namespace nv
