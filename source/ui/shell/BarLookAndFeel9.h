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

    // 12-point bold, the framework's default typeface.
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    // 13.5-point plain, the framework's default typeface.
    juce::Font getPopupMenuFont() override;
};

} // namespace nv
