/*
 * Sets the colours of the bars' buttons and menus, and picks each font through fontForText9 with
 * the text it will show. The framework asks getPopupMenuFont while it measures or draws a menu
 * item but passes no text to it. The two menu overrides therefore place the item's text in
 * menuItemText for the length of the base call, so the font fits that item. dialogText works the
 * same way, except that the caller must set it before the alert window asks for its message font.
 */
#include "ui/shell/BarLookAndFeel9.h"

#include "ui/shell/FontFallback9.h"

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

juce::Font BarLookAndFeel9::getTextButtonFont (juce::TextButton& button, int)
{
    // The button height is ignored; only the button's own text changes the font.
    return fontForText9 (juce::Font (12.0f, juce::Font::bold), button.getButtonText());
}

juce::Font BarLookAndFeel9::getPopupMenuFont()
{
    // Called outside the two menu overrides, this sees whatever text menuItemText holds at that
    // moment.
    return fontForText9 (juce::Font (13.5f, juce::Font::plain), menuItemText);
}

juce::Font BarLookAndFeel9::getAlertWindowMessageFont()
{
    // Takes the framework's message font and only adds a fallback for characters in dialogText.
    return fontForText9 (juce::LookAndFeel_V4::getAlertWindowMessageFont(), dialogText);
}

void BarLookAndFeel9::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int itemHeight,
                                                 int& idealWidth, int& idealHeight)
{
    // The setter puts back the previous text when the base call returns, so nested calls cannot
    // leave a stale item text.
    const juce::ScopedValueSetter<juce::String> item (menuItemText, text);
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, itemHeight, idealWidth, idealHeight);
}

void BarLookAndFeel9::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                         bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                         const juce::String& text, const juce::String& shortcutKeyText,
                                         const juce::Drawable* icon, const juce::Colour* textColour)
{
    // Drawn with the same font choice as measured above, so the item's width matches its drawn
    // text.
    const juce::ScopedValueSetter<juce::String> item (menuItemText, text);
    juce::LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                             shortcutKeyText, icon, textColour);
}

} // namespace nv
