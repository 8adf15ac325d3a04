/*
 * Draws the keyboard switch as a dot and its label. A lit dot has a glow behind it when on; the
 * dot is darker and the label is drawn in a masked, dimmer ink when off.
 */
#include "ui/panel/KeysSwitch9.h"

#include "ui/panel/Assets9.h"

namespace nv
{

void KeysSwitch9::paint (juce::Graphics& g, juce::Colour ink, bool on) const
{
    const float cy = area.getCentreY();
    if (on)
    {
        g.setColour (juce::Colour (0x55FF3020));
        g.fillEllipse (area.getX(), cy - 6.0f, 12.0f, 12.0f);
        g.setColour (juce::Colour (0xFFFF3A24));
    }
    else
    {
        g.setColour (juce::Colour (0xFF4A2020));
    }
    g.fillEllipse (area.getX() + 3.0f, cy - 3.0f, 6.0f, 6.0f);
    g.setColour (on ? ink : juce::Colour (ink.getARGB() & 0x8CFEFEF6));
    g.setFont (col9::font (11.0f, true));
    // The label starts 17 pixels right of the area's left edge, which leaves room for the 12-pixel
    // glow.
    g.drawText (kLabel, area.withTrimmedLeft (17.0f), juce::Justification::centredLeft, true);
}

} // namespace nv
