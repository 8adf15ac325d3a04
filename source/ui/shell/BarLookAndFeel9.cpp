#include "ui/shell/BarLookAndFeel9.h"

namespace nv
{

BarLookAndFeel9::BarLookAndFeel9()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFF17171A));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xFFE6E2D6));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xFF3A2420));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xFFFF7A52));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF17171A));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xFF3A2420));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xFFBDB9AE));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xFFFFB49A));
    // The button outline.
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xFF2A2A2E));
}

juce::Font BarLookAndFeel9::getTextButtonFont (juce::TextButton&, int)
{
    return juce::Font (12.0f, juce::Font::bold);
}

juce::Font BarLookAndFeel9::getPopupMenuFont()
{
    return juce::Font (13.5f, juce::Font::plain);
}

} // namespace nv
