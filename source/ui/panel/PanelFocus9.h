#pragma once

// The panel played from the keyboard: Tab and Shift+Tab move a focus through
// the knobs, buttons and toggles in reading order (the panel's sections left
// to right and top to bottom, and in each section its rows), the arrow keys
// step the focused control (Up and Right increase, Down and Left decrease,
// Shift for fine steps), Delete or Backspace resets it to its default, Return
// or Space presses it, and Escape drops the focus. Every change goes through
// the gestures and the edit path, as the pointer's do.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace nv
{

class PanelView9;
struct PanelCtl9;

class PanelFocus9
{
public:
    explicit PanelFocus9 (PanelView9& view);

    // The controls in the order Tab visits them (indices of the model's
    // list), made from the layout on first use after a build.
    const std::vector<int>& order();
    // The model was rebuilt: the order is made again when next needed.
    void forgetOrder() { tabOrder.clear(); }

    // Handles a key of the panel's; false for the keys it leaves to others
    // (and for the arrows, Delete and Escape while nothing is focused).
    bool keyPressed (const juce::KeyPress& key);
    // Moves the focus to control `index` (PanelState9::kNone drops it);
    // repaints only the old and the new ring.
    void focus (int index);
    int focused() const;
    // A click at p (view pixels) lets go of the focus unless it lands on the focused control.
    void clickAt (juce::Point<float> p);

    // The ring drawn around a focused control (view pixels), and what its repaint covers.
    static juce::Rectangle<float> ring (const PanelCtl9& c);
    static juce::Rectangle<float> ringArea (const PanelCtl9& c);

private:
    PanelView9& view;
    std::vector<int> tabOrder;
};

} // namespace nv
