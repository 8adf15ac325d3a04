#pragma once

// The editor's size rules: its smallest and largest sizes at a fixed aspect
// ratio, and on top of them the work area (the screen less the desktop's
// panels) of the display the window is on. A resize stops at the work area's
// edge, and a remembered size that no longer fits (another screen, another
// panel layout) opens at the largest size that does.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace nv
{

// The work area of the display that holds `screenArea`, or of the main
// display when the area is empty; empty when there is no display at all.
using WorkArea9 = std::function<juce::Rectangle<int> (juce::Rectangle<int> screenArea)>;
juce::Rectangle<int> desktopWorkArea9 (juce::Rectangle<int> screenArea);

class WindowLimits9 : public juce::ComponentBoundsConstrainer
{
public:
    explicit WindowLimits9 (juce::Component& editor);

    // Where the work area comes from: juce::Desktop's displays by default.
    WorkArea9 workArea = desktopWorkArea9;

    // The screen area the editor itself may take: the work area less what the
    // window around it adds (title bar, frame); empty when no work area is known.
    juce::Rectangle<int> editorArea() const;

    // The size to show for `wanted`: unchanged when it fits the editor area,
    // else the largest size at the aspect ratio that does (never below the
    // smallest size).
    juce::Point<int> fitted (juce::Point<int> wanted) const;

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                      const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                      bool stretchingBottom, bool stretchingRight) override;

private:
    // The largest size within the size limits and `room`, at the aspect ratio.
    juce::Point<int> largestWithin (int roomWidth, int roomHeight) const;

    juce::Component& editor;
};

} // namespace nv
