#pragma once

// The look of the top and lower bars, their buttons, the menus they open and
// the save dialog: dark buttons with warm text, a warm highlight.

#include <juce_gui_basics/juce_gui_basics.h>

namespace nv
{

class BarLookAndFeel9 : public juce::LookAndFeel_V4
{
public:
    BarLookAndFeel9();

    // 12-point bold, the framework's default typeface (or a fallback font
    // for characters it lacks, as in every font below).
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    // 13.5-point plain, the framework's default typeface.
    juce::Font getPopupMenuFont() override;
    // The dialogs' texts: the framework's message font.
    juce::Font getAlertWindowMessageFont() override;

    // Menu items are measured and drawn with a font for their own text.
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    // The text of the dialog being built: its message font is chosen for it.
    juce::String dialogText;

private:
    juce::String menuItemText; // the menu item being measured or drawn
};

} // namespace nv
