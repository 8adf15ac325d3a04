/*
 * Moves a keyboard focus through the panel's controls and turns keys into the same gestures and
 * edits a pointer would make. order() builds the Tab sequence from the layout's section rectangles
 * and the controls' positions, and keeps it until the control count changes or forgetOrder clears
 * it. The focused index lives in the panel state, written through the gestures object, and focus()
 * repaints only the rings that change. Arrows, Return and Space go to the gestures' nudge and
 * press, and Delete or Backspace to the learn menu's reset, but none of them acts while a pointer
 * gesture is under way.
 */
#include "ui/panel/PanelFocus9.h"

#include "processor/DRV9Processor.h"
#include "ui/panel/LearnMenu9.h"
#include "ui/panel/PanelView9.h"

#include <algorithm>
#include <cmath>

namespace nv
{
namespace
{

// Controls whose centres lie this close in height (mm) read as one row.
constexpr float kRowTolerance = 4.0f;

// A section of the panel in mm: a titled box, the mixer band or the keyboard.
juce::Rectangle<float> sectionRect (const juce::var& entry)
{
    // Reads one numeric field of the entry; a missing, non-numeric or non-finite value becomes 0,
    // so a broken entry gives a degenerate rectangle instead of a garbage one.
    auto n = [&entry] (const char* key)
    {
        const auto& v = entry[key];
        const double d = v.isDouble() || v.isInt() || v.isInt64() ? (double) v : 0.0;
        return std::isfinite (d) ? (float) d : 0.0f;
    };
    return juce::Rectangle<float>::leftTopRightBottom (n ("x0"), n ("y0"), n ("x1"), n ("y1"));
}

} // namespace

PanelFocus9::PanelFocus9 (PanelView9& v)
    : view (v)
{
}

const std::vector<int>& PanelFocus9::order()
{
    const auto& ctls = view.model.ctls;
    // The cached order stands while its size matches the control list, so a rebuild with the same
    // number of controls keeps the old order unless forgetOrder has cleared it.
    if (tabOrder.size() == ctls.size())
        return tabOrder;

    // The sections, top to bottom and left to right; controls outside every
    // section come last.
    const auto& layout = view.assets.layout;
    std::vector<juce::Rectangle<float>> sections;
    sections.push_back (sectionRect (layout["mixband"]));
    if (const auto* boxes = layout["boxes"].getArray())
        for (const auto& b : *boxes)
            sections.push_back (sectionRect (b));
    sections.push_back (sectionRect (layout["touch"]));
    // Top edge first, then left edge; the sort is stable, so sections with the same corner keep
    // the order they were pushed in.
    std::stable_sort (sections.begin(), sections.end(),
                      [] (const auto& a, const auto& b)
                      { return a.getY() != b.getY() ? a.getY() < b.getY() : a.getX() < b.getX(); });
    // The first section in sorted order that holds the control's position wins, with a 0.01 mm
    // margin so a control on an edge still counts. Empty sections, such as those from missing
    // layout entries, are skipped, and sections.size() marks a control outside all of them, which
    // sorts it last.
    auto sectionOf = [&sections] (const PanelCtl9& c)
    {
        for (size_t s = 0; s < sections.size(); ++s)
            if (!sections[s].isEmpty() && sections[s].expanded (0.01f).contains (c.x, c.y))
                return (int) s;
        return (int) sections.size();
    };

    std::vector<int> section (ctls.size());
    tabOrder.resize (ctls.size());
    for (size_t i = 0; i < ctls.size(); ++i)
    {
        section[i] = sectionOf (ctls[i]);
        tabOrder[i] = (int) i;
    }
    // By section, then by height.
    std::stable_sort (tabOrder.begin(), tabOrder.end(),
                      [&] (int a, int b)
                      {
                          // Section index decides first, then height within a section.
                          if (section[(size_t) a] != section[(size_t) b])
                              return section[(size_t) a] < section[(size_t) b];
                          return ctls[(size_t) a].y < ctls[(size_t) b].y;
                      });
    // Each row (controls within kRowTolerance of its first) left to right.
    for (size_t start = 0; start < tabOrder.size();)
    {
        const auto& first = ctls[(size_t) tabOrder[start]];
        size_t end = start + 1;
        while (end < tabOrder.size() && section[(size_t) tabOrder[end]] == section[(size_t) tabOrder[start]]
               && ctls[(size_t) tabOrder[end]].y - first.y <= kRowTolerance)
            ++end;
        // Only this row's run is re-sorted by x; the order between rows and sections stays as
        // sorted above.
        std::stable_sort (tabOrder.begin() + (long) start, tabOrder.begin() + (long) end,
                          [&ctls] (int a, int b) { return ctls[(size_t) a].x < ctls[(size_t) b].x; });
        start = end;
    }
    return tabOrder;
}

int PanelFocus9::focused() const
{
    return view.state().focused;
}

void PanelFocus9::focus (int index)
{
    auto& st = view.gestures.state();
    // An index the model doesn't know counts as dropping the focus, so kNone and stale indices
    // behave the same.
    if (view.model.ctl (index) == nullptr)
        index = PanelState9::kNone;
    if (index == st.focused)
        return;
    // Repaints the old ring before the index changes and the new one after, so both rings are
    // cleared or drawn and nothing else is repainted.
    if (const auto* was = view.model.ctl (st.focused))
        view.repaintArea (ringArea (*was));
    st.focused = index;
    if (const auto* now = view.model.ctl (index))
        view.repaintArea (ringArea (*now));
}

void PanelFocus9::clickAt (juce::Point<float> p)
{
    // A click on empty space or another control drops the focus; a click on the focused control
    // keeps it.
    if (focused() != PanelState9::kNone && view.model.ctlIndexAt (p) != focused())
        focus (PanelState9::kNone);
}

bool PanelFocus9::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Shortcuts with Command, Ctrl or Alt are left to the host and the rest of the editor.
    if (mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;
    const int code = key.getKeyCode();

    if (code == juce::KeyPress::tabKey)
    {
        const auto& list = order();
        if (list.empty())
            return false;
        const auto at = std::find (list.begin(), list.end(), focused());
        const int n = (int) list.size();
        int next;
        // When the focus is not in the order (nothing focused), Tab starts at the first control
        // and Shift+Tab at the last.
        if (at == list.end())
            next = mods.isShiftDown() ? n - 1 : 0;
        else
            next = ((int) (at - list.begin()) + (mods.isShiftDown() ? n - 1 : 1)) % n;
        focus (list[(size_t) next]);
        return true;
    }

    const int index = focused();
    const auto* c = view.model.ctl (index);
    // The keys below need a focused control; returning false lets others handle them while nothing
    // is focused.
    if (c == nullptr)
        return false;

    if (code == juce::KeyPress::escapeKey)
    {
        focus (PanelState9::kNone);
        return true;
    }
    const auto& st = view.state();
    // A held control, a cable drag or a joystick drag is a pointer gesture under way; the keys are
    // still consumed but change nothing, so they cannot cut into its undo step.
    const bool pointerBusy = st.active != PanelState9::kNone || st.dragging || st.joyDragging;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey || code == juce::KeyPress::downKey
        || code == juce::KeyPress::leftKey)
    {
        // Up and Right increase, Down and Left decrease.
        const int direction = code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey ? 1 : -1;
        if (!pointerBusy)
            view.gestures.nudge (index, direction, mods.isShiftDown());
        return true;
    }
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        if (c->param >= 0 && !pointerBusy)
        {
            if (view.gestures.wheelCtl != PanelState9::kNone)
                view.gestures.cancel(); // a run of arrows before it is a step of its own
            LearnMenu9::apply (view.proc, view.edits, c->id, LearnMenu9::reset);
            view.repaintCtl (index);
        }
        return true;
    }
    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
    {
        if (!pointerBusy)
            view.gestures.press (index);
        return true;
    }
    return false;
}

juce::Rectangle<float> PanelFocus9::ring (const PanelCtl9& c)
{
    // 3 px outside the control's hit area.
    return c.hit.expanded (3.0f);
}

juce::Rectangle<float> PanelFocus9::ringArea (const PanelCtl9& c)
{
    // Another 3 px around the ring, so its repaint covers the ring's stroke.
    return ring (c).expanded (3.0f);
}

} // namespace nv
