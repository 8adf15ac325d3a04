/*
 * Keeps the editor's window inside the work area of the display it is on. editorArea takes the
 * work area from the replaceable workArea source and takes off what the top-level window adds
 * around the editor. fitted uses it to shrink a remembered size, and checkBounds uses it to cap a
 * live resize. Both go through largestWithin, which finds the biggest size that the limits and the
 * aspect ratio allow within a given room.
 */
#include "ui/shell/WindowLimits9.h"

#include <cmath>

namespace nv
{

juce::Rectangle<int> desktopWorkArea9 (juce::Rectangle<int> screenArea)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // An empty area asks for the main display; otherwise the display that holds the rectangle
    // answers.
    const auto* display = screenArea.isEmpty() ? displays.getPrimaryDisplay() : displays.getDisplayForRect (screenArea);
    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}

WindowLimits9::WindowLimits9 (juce::Component& e)
    : editor (e)
{
}

juce::Rectangle<int> WindowLimits9::editorArea() const
{
    // With no source set, the result is empty, and callers treat an empty area as no limit.
    if (!workArea)
        return {};
    auto* top = editor.getTopLevelComponent();
    const auto inside = editor.getScreenBounds();
    auto outer = top->getScreenBounds();
    // The frame is added only for a window on the desktop whose peer reports one.
    if (top->isOnDesktop())
        if (auto* peer = top->getPeer())
            if (const auto frame = peer->getFrameSizeIfPresent())
                outer = frame->addedTo (outer);
    // Not in a window yet: the main display's work area, nothing around it.
    const bool inWindow = top != &editor;
    const auto area = workArea (inWindow ? outer : juce::Rectangle<int>());
    if (area.isEmpty())
        return {};
    if (!inWindow)
        return area;
    // These margins are the editor's distance from the window's outer edges, never negative. With
    // a 30-pixel title bar and a 1000-pixel-high work area, 970 is left for the editor.
    const int left = juce::jmax (0, inside.getX() - outer.getX());
    const int right = juce::jmax (0, outer.getRight() - inside.getRight());
    const int above = juce::jmax (0, inside.getY() - outer.getY());
    const int below = juce::jmax (0, outer.getBottom() - inside.getBottom());
    return { area.getX() + left, area.getY() + above, juce::jmax (0, area.getWidth() - left - right),
             juce::jmax (0, area.getHeight() - above - below) };
}

juce::Point<int> WindowLimits9::largestWithin (int roomWidth, int roomHeight) const
{
    int w = juce::jlimit (getMinimumWidth(), getMaximumWidth(), roomWidth);
    int h = juce::jlimit (getMinimumHeight(), getMaximumHeight(), roomHeight);
    const double aspect = getFixedAspectRatio();
    if (aspect > 0.0)
    {
        // Whole pixels inside both: the height from the narrower side.
        h = juce::jmin (h, (int) std::floor ((double) w / aspect));
        w = (int) std::floor ((double) h * aspect);
        // Below the minimum, the minimum size is returned even when it overflows the room.
        if (w < getMinimumWidth() || h < getMinimumHeight())
            return { getMinimumWidth(), getMinimumHeight() };
    }
    return { w, h };
}

juce::Point<int> WindowLimits9::fitted (juce::Point<int> wanted) const
{
    const auto room = editorArea();
    if (room.isEmpty() || (wanted.x <= room.getWidth() && wanted.y <= room.getHeight()))
        return wanted;
    return largestWithin (juce::jmin (wanted.x, room.getWidth()), juce::jmin (wanted.y, room.getHeight()));
}

void WindowLimits9::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                 const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                                 bool stretchingBottom, bool stretchingRight)
{
    const auto room = editorArea();
    // An edge dragged outwards stops at the work area's edge on its side;
    // the opposite edge stays where it is on screen.
    const auto now = editor.getScreenBounds();
    int roomWidth = room.getWidth(), roomHeight = room.getHeight();
    // With one edge dragged, the room runs from the fixed opposite edge. For a window at x = 200
    // in a 0..1920 area, dragging its right edge leaves 1720.
    if (stretchingRight && !stretchingLeft)
        roomWidth = room.getRight() - juce::jmax (now.getX(), room.getX());
    else if (stretchingLeft && !stretchingRight)
        roomWidth = juce::jmin (now.getRight(), room.getRight()) - room.getX();
    if (stretchingBottom && !stretchingTop)
        roomHeight = room.getBottom() - juce::jmax (now.getY(), room.getY());
    else if (stretchingTop && !stretchingBottom)
        roomHeight = juce::jmin (now.getBottom(), room.getBottom()) - room.getY();
    // When the room already holds the maximum size, or no room is known, the plain check applies
    // unchanged.
    if (room.isEmpty() || (roomWidth >= getMaximumWidth() && roomHeight >= getMaximumHeight()))
    {
        ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft,
                                                 stretchingBottom, stretchingRight);
        return;
    }

    const int smallestW = getMinimumWidth(), smallestH = getMinimumHeight();
    const int largestW = getMaximumWidth(), largestH = getMaximumHeight();
    const auto largest = largestWithin (roomWidth, roomHeight);
    // The maximum is narrowed only for this one check; jmax keeps it from falling below the
    // minimum.
    setSizeLimits (smallestW, smallestH, juce::jmax (smallestW, largest.x), juce::jmax (smallestH, largest.y));
    ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft, stretchingBottom,
                                             stretchingRight);
    // The real maximum is restored, because largestWithin and fitted read it later.
    setSizeLimits (smallestW, smallestH, largestW, largestH);
}

} // namespace nv
