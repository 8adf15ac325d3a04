/*
 * Turns mouse and wheel input, and the keyboard focus's nudges and presses, into edits: cable
 * patching between jacks, knob drags and wheel bursts, button presses and toggle flips, plate and
 * drone key holds, the joystick, the keyboard display's pages and the cartridge and learn menus.
 * Parameter writes go through view.edits: mouseDown opens a gesture that mouseUp closes, and a
 * wheel burst keeps its own open until tick finds it idle, another control is touched or the
 * pointer leaves. A cable drag keeps the list from before in cablesBeforeDrag, and dropCable hands
 * both lists to edits.cables as one undo step.
 */
#include "ui/panel/PanelGestures9.h"

#include "processor/DRV9Processor.h"
#include "processor/ParamFormat9.h"
#include "ui/panel/LearnMenu9.h"
#include "ui/panel/PanelView9.h"

#include <algorithm>
#include <cmath>

namespace nv
{
namespace
{

// One notch of a mouse wheel, in the units of juce::MouseWheelDetails::deltaY.
constexpr float kWheelNotch = 50.0f / 256.0f;
// A wheel burst's gesture ends after this many quiet ticks (0.2 s).
constexpr int kWheelQuietTicks = 8;

std::vector<Cable9> copyCables (DRV9Processor& proc)
{
    // Returns the processor's current cable list as a vector the caller may edit and hand back.
    return proc.cables();
}

bool isEncoder (const PanelCtl9& c)
{
    return c.id == "kb_enc";
}

} // namespace

PanelGestures9::PanelGestures9 (PanelView9& v)
    : view (v)
{
}

//==============================================================================
void PanelGestures9::mouseDown (const juce::MouseEvent& e)
{
    const auto pos = e.position;
    const auto mods = e.mods;
    auto& model = view.model;
    st.lastMouse = pos;
    // A click ends any wheel burst first, so the burst stays an undo step of its own before the
    // click opens another.
    endWheelBurst();

    if (const int jack = model.jackAt (pos); jack >= 0)
    {
        auto list = copyCables (view.proc);
        // Ctrl, Alt or a right click on a jack pulls every cable at it, as one undo step.
        if (mods.isCtrlDown() || mods.isAltDown() || mods.isRightButtonDown())
        {
            const auto before = list;
            list.erase (std::remove_if (list.begin(), list.end(),
                                        [jack] (const Cable9& c) { return c.src == jack || c.dst == jack; }),
                        list.end());
            view.edits.cables (before, list);
            view.rebuildCables();
            return;
        }
        int found = -1;
        // Searches from the end, so the most recently added cable at this jack is the one picked.
        for (int i = (int) list.size() - 1; i >= 0 && found < 0; --i)
            if (list[(size_t) i].src == jack || list[(size_t) i].dst == jack)
                found = i;
        // Shift on an output jack skips lifting and starts a new cable, so an output can feed
        // several inputs; on an input jack Shift still lifts.
        if (found >= 0 && (!mods.isShiftDown() || !model.jacks[(size_t) jack].isOutput))
        {
            // Lift the picked end; the other end stays plugged.
            cablesBeforeDrag = list;
            const auto cable = list[(size_t) found];
            liftedCable = cable;
            st.dragging = true;
            // dragFrom is the end that stays plugged; the rope hangs from it.
            st.dragFrom = cable.src == jack ? cable.dst : cable.src;
            st.dragColour = cable.color;
            st.dragPos = pos;
            // The cable's shown rope is reused, so it keeps its shape as it is picked up instead
            // of jumping.
            const auto shown =
                std::find_if (st.cables.begin(), st.cables.end(),
                              [&cable] (const auto& c) { return c.from == cable.src && c.to == cable.dst; });
            if (shown != st.cables.end())
            {
                st.dragRope = *shown;
                if (cable.src == jack)
                    st.dragRope.reverse(); // point 0 stays at the plugged end
            }
            else
            {
                // No shown rope: a fresh one is laid from the plugged jack to the pointer with 40
                // px of slack.
                st.dragRope.layOut (view.jackTop (st.dragFrom), pos,
                                      view.jackTop (st.dragFrom).getDistanceFrom (pos) + 40.0f);
            }
            list.erase (list.begin() + found);
            // The processor drops the cable at once, with no undo step; the drop makes the only
            // step, from cablesBeforeDrag.
            view.proc.setCables (list);
            view.rebuildCables();
            return;
        }
        startCable (jack, pos);
        return;
    }

    if (const int index = model.ctlIndexAt (pos); index >= 0)
    {
        const auto* c = model.ctl (index);
        // Right button or Ctrl-click: the control's menu (learn, clear, typed value, reset).
        if ((mods.isRightButtonDown() || mods.isCtrlDown()) && c->param >= 0)
        {
            learnMenu (c->id);
            return;
        }
        st.active = index;
        if (c->kind == CtlKind9::button)
            pressButton (*c);
        else if (c->kind == CtlKind9::toggle)
            cycleToggle (*c, pos);
        else if (isEncoder (*c))
        {
            // The encoder's drag writes to the current page's setting, opened here as one gesture;
            // a page with no setting opens none.
            st.encAccum = 0.0f;
            st.encTurned = false;
            if (const auto* id = PanelModel9::page (st.kbPage).settingId)
                view.edits.begin ({ id });
        }
        else
        {
            // A knob's whole drag is one gesture, and so one undo step.
            if (c->param >= 0)
                view.edits.begin ({ c->id });
            st.dragAccum = 0.0f;
        }
        view.repaintCtl (index);
        return;
    }

    if (const int plate = model.plateAt (pos); plate >= 0)
    {
        // A press the full queue refused is not held: its release would have nothing to end.
        if (view.pushPlate (plate, platePressure (plate, pos)))
            st.heldPlate = plate;
        view.repaintPlate (plate);
        return;
    }
    if (const int key = model.droneKeyAt (pos); key >= 0)
    {
        st.heldKey = key;
        // Drone keys are numbered from 1 in the model; the command takes them from 0.
        view.proc.commands().holdDroneKey (key - 1, true);
        view.repaintDroneKey (key);
        return;
    }
    if (model.joyRect.contains (pos))
    {
        st.joyDragging = true;
        // Both axes in one gesture, so a joystick drag is one undo step.
        view.edits.begin ({ "joy_x", "joy_y" });
        setJoystick (pos);
        return;
    }
    if (model.slotRect.contains (pos))
    {
        cartridgeMenu();
        return;
    }
    if (model.displayRect.contains (pos))
    {
        const bool back = mods.isRightButtonDown() || mods.isCtrlDown();
        // Adding kPageCount − 1 steps back one page with wrap-around, so going back from the first
        // page lands on the last.
        st.kbPage = (st.kbPage + (back ? PanelModel9::kPageCount - 1 : 1)) % PanelModel9::kPageCount;
        view.repaintArea (model.displayRect.expanded (2.0f));
    }
}

void PanelGestures9::startCable (int jack, juce::Point<float> pos)
{
    cablesBeforeDrag = copyCables (view.proc);
    liftedCable.reset();
    st.dragging = true;
    st.dragFrom = jack;
    // Each new cable takes the next colour of a running count.
    st.dragColour = PanelView9::nextColor (st.colourCount++);
    st.dragPos = pos;
    const auto a = view.jackTop (jack);
    st.dragRope.layOut (a, pos, a.getDistanceFrom (pos) + 40.0f);
}

//==============================================================================
void PanelGestures9::mouseDrag (const juce::MouseEvent& e)
{
    const auto pos = e.position;
    auto& model = view.model;
    // Knob travel is measured in screen pixels, so it feels the same at every window scale.
    const float dy = (st.lastMouse.y - pos.y) * view.screenScale();
    st.lastMouse = pos;

    if (st.dragging)
    {
        st.dragPos = pos;
        const int h = model.jackAt (pos);
        // Only a different jack of the other direction (an output for an input, or the reverse)
        // can take the drop; otherwise -1.
        const int target = h >= 0 && h != st.dragFrom && st.dragFrom >= 0 &&
                                   model.jacks[(size_t) h].isOutput != model.jacks[(size_t) st.dragFrom].isOutput
                               ? h
                               : -1;
        if (target != st.dropTarget)
        {
            // Repaints the old target's highlight, then the new one's.
            view.repaintDropTarget();
            st.dropTarget = target;
            view.repaintDropTarget();
        }
        return; // the timer moves and repaints the cable
    }
    if (st.joyDragging)
    {
        setJoystick (pos);
        return;
    }
    if (st.heldPlate >= 0)
    {
        const int plate = model.plateAt (pos);
        // Sliding onto another plate releases the held one and presses the new one; sliding off
        // all plates just releases.
        if (plate != st.heldPlate)
        {
            const int was = st.heldPlate;
            view.releasePlate (was);
            st.heldPlate = -1;
            if (plate >= 0 && view.pushPlate (plate, platePressure (plate, pos)))
                st.heldPlate = plate;
            view.repaintPlate (was);
            view.repaintPlate (plate);
        }
        return;
    }
    const auto* c = model.ctl (st.active);
    if (c == nullptr || c->kind != CtlKind9::knob)
        return;
    if (isEncoder (*c))
    {
        st.encAccum += dy;
        st.encAngle += 3.0f * dy;
        // Every 10 px of travel steps the menu once and then starts over; the drawn angle turns by
        // three times the travel.
        if (std::abs (st.encAccum) > 10.0f)
        {
            st.encTurned = true;
            stepMenu (st.encAccum > 0.0f ? 1 : -1);
            st.encAccum = 0.0f;
        }
    }
    else if (c->param >= 0)
    {
        if (c->steps < 1)
        {
            // 200 px spans the whole 0..1 range: 20 px up adds 0.1, or 0.015 with Shift.
            const float fine = e.mods.isShiftDown() ? 0.15f : 1.0f;
            setParam (*c, juce::jlimit (0.0f, 1.0f, c->value() + dy / 200.0f * fine));
        }
        else
        {
            st.dragAccum += dy;
            // A stepped knob moves one step from its rounded value per 16 px of travel, clamped to
            // 0..steps − 1; the reset means one event moves it at most one step.
            if (std::abs (st.dragAccum) > 16.0f)
            {
                const float next = (float) juce::roundToInt (c->value()) + (st.dragAccum > 0.0f ? 1.0f : -1.0f);
                setParam (*c, juce::jlimit (0.0f, (float) (c->steps - 1), next));
                st.dragAccum = 0.0f;
            }
        }
    }
    st.knobDragged = true;
    view.repaintCtl (st.active);
}

//==============================================================================
void PanelGestures9::mouseUp (const juce::MouseEvent& e)
{
    if (st.dragging)
    {
        dropCable (e.position);
        return;
    }
    if (const auto* c = view.model.ctl (st.active))
    {
        if (c->kind == CtlKind9::button && c->momentary)
            st.pressed = PanelState9::kNone;
        // An encoder pressed and released without turning advances the page, as a click on the
        // display does.
        if (c->kind == CtlKind9::knob && isEncoder (*c) && !st.encTurned)
        {
            st.kbPage = (st.kbPage + 1) % PanelModel9::kPageCount;
            view.repaintArea (view.model.displayRect.expanded (2.0f));
        }
        view.repaintCtl (st.active);
    }
    // Closes the gesture mouseDown opened, whichever control it was for.
    view.edits.end(); // the knob's, the encoder's or the joystick's gesture
    st.active = PanelState9::kNone;
    st.knobDragged = false;
    st.joyDragging = false;
    if (st.heldPlate >= 0)
    {
        const int plate = st.heldPlate;
        view.releasePlate (plate);
        st.heldPlate = -1;
        view.repaintPlate (plate);
    }
    if (st.heldKey >= 0)
    {
        const int key = st.heldKey;
        // keyDroneKeys holds one bit per key, bit key − 1; a key still held there stays down.
        if ((st.keyDroneKeys >> (key - 1) & 1) == 0) // the computer keyboard may still hold it
            view.proc.commands().holdDroneKey (key - 1, false);
        st.heldKey = -1;
        view.repaintDroneKey (key);
    }
    view.refreshBubble();
}

void PanelGestures9::dropCable (juce::Point<float> pos)
{
    auto& model = view.model;
    const int h = model.jackAt (pos);
    const int from = st.dragFrom;
    // Read afresh: a host may have replaced the cables while the pointer was down.
    auto list = copyCables (view.proc);
    int out = -1, in = -1;
    // Only an output joined to an input makes a cable; out and in are sorted whichever end was
    // held.
    if (h >= 0 && from >= 0 && h != from && model.jacks[(size_t) h].isOutput != model.jacks[(size_t) from].isOutput)
    {
        out = model.jacks[(size_t) h].isOutput ? h : from;
        in = out == h ? from : h;
        // An input takes one cable, so any cable already in it is replaced.
        list.erase (std::remove_if (list.begin(), list.end(), [in] (const Cable9& c) { return c.dst == in; }),
                    list.end());
        list.push_back ({ out, in, st.dragColour.toStdString() });
    }
    view.repaintArea (st.dragRope.dirtyBounds());
    view.repaintDropTarget();
    st.dragging = false;
    st.dropTarget = -1;

    // When a cable was lifted, the list before still holds it, so undoing a drop on nothing puts
    // it back.
    view.edits.cables (cablesBeforeDrag, list);
    cablesBeforeDrag.clear();
    liftedCable.reset();
    view.rebuildCables();
    if (out < 0)
        return; // dropped on nothing: the cable is gone
    // Hands the drag's rope to the rebuilt cable, so it settles from where it was dropped.
    for (auto& c : st.cables)
        if (c.from == out && c.to == in)
        {
            auto rope = st.dragRope;
            // The drag rope's point 0 sits at dragFrom; when that end is the input, the rope is
            // reversed.
            if (from == in)
                rope.reverse(); // point 0 sits at the output
            c.pts = rope.pts;
            c.prev = rope.prev; // its motion too, or the dropped cable gets a kick
            c.slack = view.restSlack (view.jackTop (out), view.jackTop (in));
            c.energy = 1.0f;
        }
}

//==============================================================================
void PanelGestures9::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto pos = e.position;
    const int index = view.model.ctlIndexAt (pos);
    if (const auto* c = view.model.ctl (index); c != nullptr && c->kind == CtlKind9::knob && c->param >= 0)
    {
        // A double click resets the knob to its default as one undo step.
        view.edits.setOnce (c->id, panelParam9 (c->param).def);
        view.repaintCtl (index);
    }
    if (view.model.joyRect.contains (pos))
    {
        // A double click on the joystick centres both axes in one gesture.
        view.edits.begin ({ "joy_x", "joy_y" });
        view.edits.set ("joy_x", 0.5f);
        view.edits.set ("joy_y", 0.5f);
        view.edits.end();
        view.repaintJoystick();
    }
}

void PanelGestures9::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int index = view.model.ctlIndexAt (e.position);
    const auto* c = view.model.ctl (index);
    if (c == nullptr || c->kind != CtlKind9::knob)
        return;
    // Reversed wheels are flipped, so scrolling up always increases.
    const float delta = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;

    startWheelBurst (index);

    // A wheel click is one step; a trackpad's stream of small deltas adds up
    // to whole notches first, so a burst steps as far as it scrolled.
    int steps = 0;
    if (wheel.isSmooth)
    {
        // A change of direction drops the leftover, so a reverse scroll never has to undo an
        // earlier partial notch first.
        if (wheelAccum * delta < 0.0f)
            wheelAccum = 0.0f;
        wheelAccum += delta;
        // With a notch of about 0.195, deltas of 0.1 and 0.1 add to 0.2: one step, with about
        // 0.005 carried over.
        steps = (int) (wheelAccum / kWheelNotch);
        wheelAccum -= (float) steps * kWheelNotch;
    }
    else if (std::abs (delta) > 0.01f)
    {
        steps = delta > 0.0f ? 1 : -1;
    }
    wheelSteps (*c, steps, delta);

    st.hover = index;
    st.wheelBubble = 25;
    st.flipBubble = 0; // the wheel's bubble takes over from a flipped toggle's
    view.repaintCtl (index);
}

void PanelGestures9::wheelSteps (const PanelCtl9& c, int steps, float delta)
{
    if (isEncoder (c))
    {
        // The encoder steps the menu once per notch; its drawn angle follows the raw delta.
        for (int i = 0; i < std::abs (steps); ++i)
            stepMenu (steps > 0 ? 1 : -1);
        st.encAngle += 40.0f * delta;
        return;
    }
    if (c.param < 0)
        return;
    if (c.steps < 1)
        setParam (c, juce::jlimit (0.0f, 1.0f, c.value() + 0.06f * delta));
    else if (steps != 0)
        setParam (c, juce::jlimit (0.0f, (float) (c.steps - 1), (float) (juce::roundToInt (c.value()) + steps)));
}

void PanelGestures9::startWheelBurst (int index)
{
    // Each event restarts the quiet count, so a burst on the same control goes on.
    wheelIdleTicks = 0;
    const auto* c = view.model.ctl (index);
    if (index == wheelCtl || c == nullptr)
        return;
    // A new control ends the previous burst, so each control's wheel run is an undo step of its
    // own.
    endWheelBurst();
    wheelCtl = index;
    if (isEncoder (*c))
    {
        if (const auto* id = PanelModel9::page (st.kbPage).settingId)
            view.edits.begin ({ id });
    }
    else if (c->param >= 0)
        view.edits.begin ({ c->id });
}

void PanelGestures9::nudge (int index, int direction, bool fine)
{
    const auto* c = view.model.ctl (index);
    if (c == nullptr)
        return;
    if (c->kind == CtlKind9::knob)
    {
        // One notch of a wheel, Shift as much finer as on a drag.
        startWheelBurst (index);
        // One notch per key press: about 0.012 on a continuous knob, about 0.0018 with Shift; a
        // stepped knob moves one step.
        wheelSteps (*c, direction, (float) direction * kWheelNotch * (fine ? 0.15f : 1.0f));
        st.hover = index;
        st.wheelBubble = 25;
        view.repaintCtl (index);
        return;
    }
    endWheelBurst();
    if (c->param < 0)
        return; // the octave buttons move on a press only
    const float now = (float) juce::roundToInt (c->value());
    // A button goes to 1 for Up or Right and to 0 for Down or Left; a toggle moves one position,
    // clamped to its range.
    const float next = c->kind == CtlKind9::button
                           ? (direction > 0 ? 1.0f : 0.0f)
                           : juce::jlimit (0.0f, (float) (c->positions - 1), now + (float) direction);
    // Writing only on a change means repeated presses at an end make no empty undo steps.
    if (next != now)
        view.edits.setOnce (c->id, next);
    view.repaintCtl (index);
}

void PanelGestures9::press (int index)
{
    const auto* c = view.model.ctl (index);
    if (c == nullptr)
        return;
    endWheelBurst();
    if (c->kind == CtlKind9::button)
    {
        pressButton (*c);
        st.pressed = PanelState9::kNone; // a key press springs back at once
    }
    else if (c->kind == CtlKind9::toggle && c->param >= 0)
    {
        // At least 1, so the modulo never divides by zero.
        const int positions = std::max (1, c->positions);
        view.edits.setOnce (c->id, (float) ((juce::roundToInt (c->value()) + 1) % positions));
    }
    else if (isEncoder (*c))
    {
        st.kbPage = (st.kbPage + 1) % PanelModel9::kPageCount;
        view.repaintArea (view.model.displayRect.expanded (2.0f));
    }
    view.repaintCtl (index);
}

void PanelGestures9::endWheelBurst()
{
    // Closes the gesture the burst opened and clears its accumulated wheel travel.
    if (wheelCtl != PanelState9::kNone)
        view.edits.end();
    wheelCtl = PanelState9::kNone;
    wheelAccum = 0.0f;
    wheelIdleTicks = 0;
}

void PanelGestures9::tick()
{
    // The burst ends on the ninth quiet tick in a row.
    if (wheelCtl != PanelState9::kNone && ++wheelIdleTicks > kWheelQuietTicks)
        endWheelBurst();
}

void PanelGestures9::abandonCableDrag()
{
    // A lifted cable goes back unless its input has meanwhile been taken; no undo step is made, as
    // the lift made none.
    if (liftedCable)
    {
        auto list = copyCables (view.proc);
        const auto cable = *liftedCable;
        if (std::none_of (list.begin(), list.end(), [&cable] (const Cable9& c) { return c.dst == cable.dst; }))
        {
            list.push_back (cable);
            view.proc.setCables (list);
        }
    }
    liftedCable.reset();
    cablesBeforeDrag.clear();
}

void PanelGestures9::cancel()
{
    endWheelBurst();
    // Closes any open gesture, the pointer's included.
    view.edits.end();
}

//==============================================================================
void PanelGestures9::mouseMove (const juce::MouseEvent& e)
{
    const auto pos = e.position;
    auto& model = view.model;
    const int index = model.ctlIndexAt (pos);
    const auto* c = model.ctl (index);
    if (index != st.hover)
    {
        // Leaving the burst's control for another ends the burst; staying on it or returning keeps
        // it.
        if (index != wheelCtl)
            endWheelBurst();
        st.hover = index;
        view.refreshBubble();
    }
    for (const auto& orb : model.orbs)
    {
        // The shadow is 1 at the orb's centre and falls linearly to 0 at 2.2 radii, capped at
        // 0.95: at 1.1 radii it is 0.5.
        const float h = 1.0f - pos.getDistanceFrom (orb.centre) / std::max (2.2f * orb.radius, 1.0f);
        view.proc.commands().setOrbShadow (PanelView9::orbSlot (orb.voice), juce::jlimit (0.0f, 0.95f, h));
    }
    const bool active = c != nullptr || model.jackAt (pos) >= 0 || model.plateAt (pos) >= 0 ||
                        model.droneKeyAt (pos) >= 0 || model.joyRect.contains (pos) || model.slotRect.contains (pos) ||
                        model.displayRect.contains (pos);
    view.setMouseCursor (active ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void PanelGestures9::mouseExit (const juce::MouseEvent&)
{
    view.proc.commands().clearOrbShadows();
    endWheelBurst();
    st.hover = PanelState9::kNone;
    view.refreshBubble();
}

//==============================================================================
void PanelGestures9::setParam (const PanelCtl9& ctl, float value)
{
    if (ctl.param >= 0)
        view.edits.set (ctl.id, value);
}

void PanelGestures9::pressButton (const PanelCtl9& ctl)
{
    // The octave buttons change kb_octave by one within 0..6 and bring up the octave page; pressed
    // keeps the button drawn down.
    if (ctl.id == "kb_down" || ctl.id == "kb_up")
    {
        st.pressed = view.indexOf (ctl);
        const float octave = view.proc.extValue ("kb_octave") + (ctl.id == "kb_up" ? 1.0f : -1.0f);
        view.edits.setOnce ("kb_octave", juce::jlimit (0.0f, 6.0f, octave));
        st.kbPage = PanelModel9::kOctavePage;
        view.repaintArea (view.model.displayRect.expanded (2.0f));
        return;
    }
    if (ctl.param >= 0)
        view.edits.setOnce (ctl.id, ctl.value() > 0.5f ? 0.0f : 1.0f);
}

void PanelGestures9::cycleToggle (const PanelCtl9& ctl, juce::Point<float> mouse)
{
    if (ctl.param < 0)
        return;
    float index;
    // A three-position toggle takes the position clicked: more than 4 px above the control's
    // centre height on screen gives 0, more than 4 px below gives 2, and between gives 1.
    if (ctl.positions == 3)
    {
        const auto& a = view.assets;
        const float c = ((ctl.y - a.y0) * a.cosT - 4.0f * a.sinT) * a.pxmm * 0.5f;
        index = mouse.y < c - 4.0f ? 0.0f : mouse.y > c + 4.0f ? 2.0f : 1.0f;
    }
    else
    {
        // A two-position toggle flips.
        index = 1.0f - (float) juce::roundToInt (ctl.value());
    }
    view.edits.setOnce (ctl.id, index);
    // Its new value shows for a moment, as a knob's does while it turns.
    st.flipped = view.indexOf (ctl);
    st.flipBubble = PanelView9::kFlipBubbleTicks;
}

void PanelGestures9::stepMenu (int direction)
{
    const auto& page = PanelModel9::page (st.kbPage);
    view.repaintArea (view.model.displayRect.expanded (2.0f));
    // A page with no setting toggles sequence recording instead.
    if (page.settingId == nullptr)
    {
        view.proc.commands().toggleKeyRecording(); // toggles sequence recording
        return;
    }
    const int row = extIndex9 (page.settingId);
    if (row < 0)
        return;
    const auto& p = extParams9()[(size_t) row];
    const float current = view.proc.extValue (page.settingId);
    float v;
    // kind below 1 marks a continuous setting, stepped by 2% of its range (0.35% for kb_bpm): over
    // 0..100 that is 2 per step. Otherwise kind counts the choices.
    if (p.kind < 1)
    {
        const float s = juce::String (p.id) == "kb_bpm" ? 0.0035f : 0.02f;
        v = juce::jlimit (p.min, p.max, current + (float) direction * (p.max - p.min) * s);
    }
    else
    {
        v = juce::jlimit (0.0f, (float) (p.kind - 1), (float) (juce::roundToInt (current) + direction));
    }
    // Inside an open gesture (an encoder drag or a wheel burst) the write joins it; otherwise it
    // is a step of its own.
    if (view.edits.open())
        view.edits.set (page.settingId, v);
    else
        view.edits.setOnce (page.settingId, v);
}

//==============================================================================
void PanelGestures9::learnMenu (const juce::String& id)
{
    auto menu = LearnMenu9::make (view.proc, id);
    // The menu opens at the last pointer position, in screen coordinates.
    const auto at = view.localPointToGlobal (st.lastMouse).roundToInt();
    // The menu answers later; the SafePointer drops the answer if the view is gone by then.
    juce::Component::SafePointer<PanelView9> safe (&view);
    view.showMenu (std::move (menu), juce::Rectangle<int> (at.x, at.y, 1, 1),
                   [safe, id] (int result)
                   {
                       if (safe != nullptr && result != 0)
                           safe->gestures.learnMenuResult (id, result);
                   });
}

void PanelGestures9::learnMenuResult (const juce::String& id, int result)
{
    if (result == LearnMenu9::typed)
        view.valueEntry.open (view.proc, view.edits, id);
    else
        LearnMenu9::apply (view.proc, view.edits, id, result);
    view.refreshLearnMark();
}

void PanelGestures9::cartridgeMenu()
{
    // Item ids are 100 + k for channel L, 200 + k for R and 300 + k for both; 0 is a dismissed
    // menu.
    const auto names = panelChoices9 (P9::fx_cart_l);
    const int left = (int) view.proc.panelValue (P9::fx_cart_l);
    const int right = (int) view.proc.panelValue (P9::fx_cart_r);
    juce::PopupMenu l, r, both, menu;
    for (int k = 0; k < names.size(); ++k)
    {
        l.addItem (100 + k, names[k], true, k == left);
        r.addItem (200 + k, names[k], true, k == right);
        both.addItem (300 + k, names[k]);
    }
    menu.addSectionHeader ("Load a cartridge");
    menu.addSubMenu ("Channel L", l);
    menu.addSubMenu ("Channel R", r);
    menu.addSubMenu ("Both channels", both);
    juce::Component::SafePointer<PanelView9> safe (&view);
    view.showMenu (std::move (menu), view.localAreaToGlobal (view.model.slotRect.getSmallestIntegerContainer()),
                   [safe] (int result)
                   {
                       if (safe != nullptr && result != 0)
                           safe->gestures.cartridgeMenuResult (result);
                   });
}

void PanelGestures9::cartridgeMenuResult (int result)
{
    if (result < 100)
        return;
    // The hundreds pick the channel and the rest the cartridge: 203 loads cartridge 3 into R.
    const float k = (float) (result % 100);
    if (result < 200)
        view.edits.setOnce ("fx_cart_l", k);
    else if (result < 300)
        view.edits.setOnce ("fx_cart_r", k);
    else
    {
        // Loading both channels is one gesture, so one undo step.
        view.edits.begin ({ "fx_cart_l", "fx_cart_r" });
        view.edits.set ("fx_cart_l", k);
        view.edits.set ("fx_cart_r", k);
        view.edits.end();
    }
    view.repaintArea (view.model.slotRect.expanded (2.0f));
}

//==============================================================================
void PanelGestures9::setJoystick (juce::Point<float> mouse)
{
    const auto& m = view.model;
    // The pointer's offset from the centre maps joyTravel pixels either way onto 0..1: half of
    // joyTravel to the right gives 0.75.
    const float x = juce::jlimit (0.0f, 1.0f, (mouse.x - m.joyCentre.x) / m.joyTravel * 0.5f + 0.5f);
    const float y = juce::jlimit (0.0f, 1.0f, (mouse.y - m.joyCentre.y) / m.joyTravel * 0.5f + 0.5f);
    view.edits.set ("joy_x", x);
    view.edits.set ("joy_y", y);
    view.repaintJoystick();
    view.refreshBubble(); // the two values it shows while it moves
}

float PanelGestures9::platePressure (int plate, juce::Point<float> mouse) const
{
    for (const auto& p : view.model.plates)
        if (p.index == plate)
            return juce::jlimit (0.2f, 1.0f, (mouse.y - p.rect.getY()) * 0.9f / p.rect.getHeight() + 0.25f);
    // A plate not in the model's list gets a middle pressure.
    return 0.5f;
}

} // namespace nv
