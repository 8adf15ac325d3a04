/*
 * Keeps the synth panel on screen in step with the processor. build() makes the control, LED, orb,
 * bar, plate, key and jack lists from the assets, works out each control's repaint area and adds
 * the screen-reader children. Each tick() turns every drawn element's state into an integer
 * signature, compares it with the last one and collects the areas whose signature changed. Those
 * areas are merged and invalidated, and the list is returned. Mouse events go to the gesture
 * handler, keys go to the focus handler or to undo, and painting goes to the painter. All of them
 * share the PanelState9 that st() returns.
 */
#include "ui/panel/PanelView9.h"

#include "processor/DRV9Processor.h"
#include "processor/ParamFormat9.h"
#include "ui/panel/PanelReaders9.h"

#include <climits>
#include <cmath>

namespace nv
{
namespace
{

// Returns the sprite's box in view pixels at half the given scale, with its anchor on the point.
// For example, size 100, anchor (40, 60), scale 1 at (200, 300) gives k = 0.5 and the box (180,
// 270, 50, 50). An invalid sprite gives an empty box.
juce::Rectangle<float> spriteBounds (const Sprite9& s, juce::Point<float> at, float scale = 1.0f)
{
    if (!s.valid())
        return {};
    const float k = scale * 0.5f;
    return { at.x - s.anchorX * k, at.y - s.anchorY * k, (float) s.size * k, (float) s.size * k };
}

// An empty operand is dropped, so the empty box of a missing sprite never stretches the union; if
// both are empty the result is empty.
juce::Rectangle<float> unite (juce::Rectangle<float> a, juce::Rectangle<float> b)
{
    return a.isEmpty() ? b : b.isEmpty() ? a : a.getUnion (b);
}

} // namespace

// Uses the shared asset store.
PanelView9::PanelView9 (DRV9Processor& processor)
    : PanelView9 (processor, Assets9::get())
{
}

PanelView9::PanelView9 (DRV9Processor& processor, const Assets9& assetStore)
    : proc (processor)
    , assets (assetStore)
{
    // Both hooks can be replaced: clock must return milliseconds, and tick() divides its
    // differences by 1000 to get seconds.
    clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    showMenu = [this] (juce::PopupMenu menu, juce::Rectangle<int> area, std::function<void (int)> done)
    {
        // The view is the menu's target: the menu closes with it.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (area),
                            std::move (done));
    };
    setOpaque (true);
    setWantsKeyboardFocus (true);
    setTitle ("Synth panel");
    setDescription ("The instrument's controls, lights and patch bay");
    setSize (assets.viewWidth(), assets.viewHeight());
}

PanelView9::~PanelView9()
{
    releaseAll();
}

juce::String PanelView9::nextColor (int n)
{
    return col9::kCableCycle[((n % 6) + 6) % 6];
}

// Releases every hold and forgets every control index before the model is rebuilt, because old
// indices would name different controls in the new list. Clearing the signature lists makes the
// first tick afterwards see every element as changed.
void PanelView9::build()
{
    releaseAll();
    st().forgetControls();
    focus.forgetOrder();
    model.build (assets, &proc);
    ctlSig.clear();
    ledSig.clear();
    orbSig.clear();
    barSig.clear();
    plateSig.clear();
    keySig.clear();
    miscSig.clear();
    ctlArea.clear();
    for (const auto& c : ctls)
    {
        // Area of a control. For example, with d = 20 and pxmm = 4: k = 2, w = 64, so the box is
        // 64 by 72 and centred on the control projected at height 3. It is then widened to cover
        // the hit box and the sprite.
        const float k = assets.pxmm * 0.5f;
        const float w = (c.d + 12.0f) * k;
        auto r = juce::Rectangle<float> (w, w + 8.0f).withCentre (assets.project (c.x, c.y, 3.0f));
        r = unite (r, c.hit);
        if (c.kind == CtlKind9::knob)
        {
            if (const auto it = assets.knobs.find (c.spriteKey); it != assets.knobs.end())
                r = unite (r, spriteBounds (it->second, assets.project (c.x, c.y, 0.0f)));
        }
        else if (c.kind == CtlKind9::button)
        {
            if (const auto it = assets.buttons.find (c.spriteKey); it != assets.buttons.end())
                r = unite (r, spriteBounds (it->second, assets.project (c.x, c.y, c.colour == "red" ? 1.0f : 0.0f)));
        }
        else
        {
            // A toggle's area covers all three bat sprites, so a flip between any two positions
            // repaints both.
            for (const auto* s : { &assets.batUp, &assets.batMid, &assets.batDown })
                r = unite (r, spriteBounds (*s, assets.project (c.x, c.y, 0.0f)));
        }
        ctlArea.push_back (r.expanded (1.0f));
    }
    // The readers are made after the model, so they read the new control and jack lists.
    buildReaders();
    repaint();
}

// The look's slack is a percentage: 50 becomes 0.5 before the rope works out its rest slack.
float PanelView9::restSlack (juce::Point<float> a, juce::Point<float> b) const
{
    return PanelRope9::restSlack (a, b, st().look.slack / 100.0f);
}

// Copies the processor's cable look into the state. Returns true only when the opacity changed,
// which means every cable must be repainted. A slack change instead lays every rope's rest slack
// out again and wakes the ropes so they swing into the new hang. An identical look returns false
// at once.
bool PanelView9::followCableLook()
{
    const auto look = proc.cableLook();
    if (look == st().look)
        return false;
    const bool opacityChanged = look.opacity != st().look.opacity;
    if (look.slack != st().look.slack)
    {
        st().look.slack = look.slack;
        for (auto& c : cables)
        {
            c.slack = restSlack (jackTop (c.from), jackTop (c.to));
            c.energy = 1.0f; // asleep, it would keep its old hang
        }
    }
    st().look.opacity = look.opacity;
    return opacityChanged;
}

void PanelView9::rebuildCables()
{
    // The old rope areas are repainted at the new opacity before the list is replaced.
    if (followCableLook())
        for (const auto& c : cables)
            repaintArea (c.dirtyBounds());
    std::vector<Cable9> list;
    list = proc.cables();
    std::vector<CableView> views;
    views.reserve (list.size());
    for (const auto& cable : list)
    {
        // Cables whose jack indices fall outside the jack list are dropped, not drawn.
        if (cable.src < 0 || cable.src >= (int) jacks.size() || cable.dst < 0 || cable.dst >= (int) jacks.size())
            continue;
        CableView v;
        v.from = cable.src;
        v.to = cable.dst;
        v.colour = cable.color;
        // A surviving cable is matched by its output and input pair. If the same pair appears
        // twice, both copies take the rope of the first match.
        const auto kept =
            std::find_if (cables.begin(), cables.end(),
                          [&cable] (const CableView& c) { return c.from == cable.src && c.to == cable.dst; });
        if (kept != cables.end())
        {
            static_cast<PanelRope9&> (v) = *kept; // a cable that survives keeps hanging where it was
        }
        else
        {
            const auto a = jackTop (v.from), b = jackTop (v.to);
            // A new cable starts laid out at rest between its two jack tops.
            v.layOut (a, b, restSlack (a, b));
        }
        views.push_back (std::move (v));
    }
    // Old areas before the swap and new areas after it, so a removed cable is erased and an added
    // one is drawn.
    for (const auto& c : cables)
        repaintArea (c.dirtyBounds());
    cables = std::move (views);
    for (const auto& c : cables)
        repaintArea (c.dirtyBounds());
}

//==============================================================================
int PanelView9::panelColour() const
{
    // Values below 1 give colour 0; others are truncated and clamped to 0..3. For example, 2.7
    // gives 2 and 5 gives 3.
    const float v = proc.extValue ("panel");
    return v < 1.0f ? 0 : juce::jlimit (0, 3, (int) v);
}

float PanelView9::droneLevel (int drone) const
{
    // The drone's envelope: the gate LED and the LEVEL bar follow what the
    // drone plays, not the orb's CV light.
    return drone >= 1 && drone <= 6 ? proc.display().droneEnv (drone) : 0.0f;
}

// Gives each LED's brightness from its source, mostly in 0..1. Sources with no case give 0.
float PanelView9::ledAmount (const LedV& led) const
{
    switch (led.source)
    {
    case LedV::Source::droneLevel:
        return droneLevel (led.n);
    case LedV::Source::sampleHold:
        return st().shLatch[led.n] ? 1.0f : 0.0f;
    case LedV::Source::envA:
        return proc.display().modMeter (0);
    case LedV::Source::envB:
        return proc.display().modMeter (1);
    case LedV::Source::lfoA:
        return proc.display().modMeter (2);
    case LedV::Source::lfoB:
        return proc.display().modMeter (3);
    case LedV::Source::joyX:
        // Distance of the stick from centre: 0.5 gives 0, and 0 or 1 gives 1.
        return std::abs (joyX() - 0.5f) * 2.0f;
    case LedV::Source::joyY:
        return std::abs (joyY() - 0.5f) * 2.0f;
    case LedV::Source::seqStep:
        // The LED number counts from 1 and the engine's step from 0: LED 3 lights on step 2.
        return led.n == proc.display().seqStep() + 1 ? 1.0f : 0.0f;
    case LedV::Source::preClip:
        return st().clipLatch ? 1.0f : 0.0f;
    case LedV::Source::efGate:
        return proc.display().followerGate() ? 1.0f : 0.0f;
    case LedV::Source::efEnv:
        // The follower level is scaled by 4 and capped: 0.1 gives 0.4, and 0.3 or more gives 1.
        return juce::jlimit (0.0f, 1.0f, proc.display().followerLevel() * 4.0f);
    case LedV::Source::none:
        break;
    }
    return 0.0f;
}

// Voices 1, 2 and 4 map to slots 0, 1 and 2; every other voice shares slot 3.
int PanelView9::orbSlot (int voice)
{
    return voice == 1 ? 0 : voice == 2 ? 1 : voice == 4 ? 2 : 3;
}

float PanelView9::orbLight (const Orb& orb) const
{
    return proc.display().droneLight (juce::jlimit (0, 6, orb.voice));
}

float PanelView9::orbHover (size_t orbIndex) const
{
    // An index past the orb list gives no shadow rather than reading out of range.
    return orbIndex < orbs.size() ? proc.commands().orbShadow (orbSlot (orbs[orbIndex].voice)) : 0.0f;
}

bool PanelView9::plateHeld (int plate) const
{
    // A plate counts as held if the pointer holds it, the engine lights it, or its bit is set in
    // keyPlates. For example, keyPlates = 0b100 holds plate 2.
    return plate == st().heldPlate
           || (plate >= 0 && plate < 12 && (proc.display().plateLit (plate) || (st().keyPlates >> plate & 1) != 0));
}

bool PanelView9::droneKeyDown (int key) const
{
    if (key < 1 || key > 6)
        return false;
    // The command queue counts keys from 0, while the view counts them from 1.
    return key == st().heldKey || proc.display().droneKeyLit (key) || proc.commands().droneKeyHeld (key - 1)
           || (st().keyDroneKeys >> (key - 1) & 1) != 0;
}

float PanelView9::joyX() const
{
    return proc.panelValue (P9::joy_x);
}

float PanelView9::joyY() const
{
    return proc.panelValue (P9::joy_y);
}

// Turns the control's value into a sprite frame, with the angle in degrees. The encoder uses its
// accumulated angle. A stepped knob spreads its steps evenly from a0 to a1, and a one-step knob
// stays at a0. A continuous knob takes v as a fraction of the sweep. The frame index wraps both
// ways: with 64 frames, -45 degrees gives round(-8) = -8, which wraps to 56.
int PanelView9::knobFrame (const Ctl& c, int frames) const
{
    float angle;
    const float v = c.value();
    if (c.id == "kb_enc")
        angle = st().encAngle;
    else if (c.steps >= 1)
        angle = c.a0 + (c.a1 - c.a0) * (c.steps > 1 ? juce::jlimit (0.0f, 1.0f, v / (float) (c.steps - 1)) : 0.0f);
    else
        angle = c.a0 + (c.a1 - c.a0) * v;
    if (frames <= 0)
        return 0;
    const int f = juce::roundToInt ((float) frames * angle / 360.0f);
    return ((f % frames) + frames) % frames;
}

const Sprite9& PanelView9::toggleSprite (const Ctl& c) const
{
    // A three-position bat shows up for 0, down for 2 and middle otherwise. A two-position bat
    // shows down for any value but 0.
    const int index = juce::roundToInt (c.value());
    if (c.positions == 3)
        return index == 0 ? assets.batUp : index == 2 ? assets.batDown : assets.batMid;
    return index == 0 ? assets.batUp : assets.batDown;
}

const Sprite9& PanelView9::plugSprite (const juce::String& word) const
{
    static const Sprite9 none;
    // The requested colour is used only if its image loaded. The black fallback is not checked,
    // and the static empty sprite is returned when even black is absent.
    if (const auto it = assets.plugs.find (word); it != assets.plugs.end() && it->second.image.isValid())
        return it->second;
    // An unknown colour is drawn black, like its cable.
    if (const auto it = assets.plugs.find ("black"); it != assets.plugs.end())
        return it->second;
    return none;
}

juce::Point<float> PanelView9::jackTop (int jack) const
{
    // An unknown jack gives the origin, so callers need no range check.
    return jack >= 0 && jack < (int) jacks.size() ? jacks[(size_t) jack].top : juce::Point<float>();
}

juce::Point<float> PanelView9::joyCapPoint() const
{
    const auto& m = model;
    // Stick values 0..1 map to -travel..+travel around the centre. The Y value also gets a fixed
    // shift of 9, projected by sinT and half of pxmm like the other heights.
    return m.joyCentre +
           juce::Point<float> ((2.0f * joyX() - 1.0f) * m.joyTravel,
                               (2.0f * joyY() - 1.0f) * m.joyTravel + 9.0f * assets.sinT * assets.pxmm * 0.5f);
}

juce::Point<float> PanelView9::liftedPlugPoint() const
{
    return st().dragPos + juce::Point<float> (0.0f, assets.plugTopZ * assets.pxmm * 0.5f * assets.sinT);
}

juce::Rectangle<float> PanelView9::ctlBounds (const Ctl& c) const
{
    // The index comes from the control's place in ctls. Before build() has filled ctlArea, the hit
    // box is used instead.
    const auto i = (size_t) (&c - ctls.data());
    return i < ctlArea.size() ? ctlArea[i] : c.hit;
}

// Chooses which control shows a value bubble. A knob being dragged comes first, then a toggle just
// flipped by a click, then the knob under the pointer while a wheel turn's countdown runs. Only
// controls bound to a parameter qualify.
const PanelView9::Ctl* PanelView9::bubbleCtl() const
{
    if (st().knobDragged)
    {
        const Ctl* c = ctl (st().active);
        return c != nullptr && c->kind == CtlKind9::knob && c->param >= 0 ? c : nullptr;
    }
    if (st().flipBubble > 0)
    {
        const Ctl* c = ctl (st().flipped);
        return c != nullptr && c->kind == CtlKind9::toggle && c->param >= 0 ? c : nullptr;
    }
    const Ctl* c = ctl (st().wheelBubble > 0 ? st().hover : PanelState9::kNone);
    return c != nullptr && c->kind == CtlKind9::knob && c->param >= 0 ? c : nullptr;
}

std::optional<PanelView9::Readout> PanelView9::readout() const
{
    // A joystick drag overrides any control bubble and shows both axes.
    if (st().joyDragging)
        return Readout{ "JOYSTICK", "X " + formatPanel9 (P9::joy_x, joyX()) + "   Y " + formatPanel9 (P9::joy_y, joyY()),
                        model.joyRect };
    if (const auto* c = bubbleCtl())
        return Readout{ juce::String (panelParam9 (c->param).name).toUpperCase(), formatPanel9 (c->param, c->value()),
                        c->hit };
    return std::nullopt;
}

juce::Rectangle<float> PanelView9::bubbleRect (const Ctl& c) const
{
    return readoutRect ({ juce::String (panelParam9 (c.param).name).toUpperCase(), formatPanel9 (c.param, c.value()),
                          c.hit });
}

// The width is the wider text line plus 22 of padding, capped at the view width minus 8. The box
// is centred on the anchor, placed 44 above it and kept 4 inside the view. For example, textW 60
// with the anchor centred at x 30 gives x = 30 - 41 = -11, which is clamped to 4.
juce::Rectangle<float> PanelView9::readoutRect (const Readout& r) const
{
    const float textW = std::max (col9::font (11.0f, true).getStringWidthFloat (r.name),
                                  col9::font (13.0f, true).getStringWidthFloat (r.value));
    const float viewW = (float) getWidth(), viewH = (float) getHeight();
    const float w = std::min (textW + 22.0f, viewW - 8.0f), h = std::min (40.0f, viewH - 8.0f);
    const float x =
        juce::jlimit (4.0f, std::max (4.0f, viewW - 4.0f - w), r.anchor.getCentreX() - (textW + 22.0f) / 2.0f);
    const float y = juce::jlimit (4.0f, std::max (4.0f, viewH - 4.0f - h), r.anchor.getY() - 44.0f);
    return { x, y, w, h };
}

void PanelView9::repaintArea (juce::Rectangle<float> r)
{
    invalidate (r.getSmallestIntegerContainer());
}

void PanelView9::invalidate (juce::Rectangle<int> r)
{
    // Areas outside the view are clipped away, and a fully outside area notifies no one.
    const auto i = r.getIntersection (getLocalBounds());
    if (i.isEmpty())
        return;
    // The hook hears the same clipped area that is repainted.
    if (onInvalidate)
        onInvalidate (i);
    repaint (i);
}

// Returns the control waiting for a MIDI learn, if learn is armed and its target index names a
// parameter that a control on the panel is bound to.
const PanelView9::Ctl* PanelView9::learnCtl() const
{
    if (!proc.midiLearn().isArmed())
        return nullptr;
    const int target = proc.midiLearn().target();
    if (target < 0 || target >= proc.parameterIds().size())
        return nullptr;
    const auto* c = model.find (proc.parameterIds()[target]);
    return c != nullptr && c->param >= 0 ? c : nullptr;
}

juce::Rectangle<float> PanelView9::learnFrame (const Ctl& c) const
{
    return c.hit.expanded (4.0f);
}

juce::Rectangle<float> PanelView9::learnTag (const Ctl& c) const
{
    const auto frame = learnFrame (c);
    // The tag sits above the frame's top right corner, 30 by 13.
    return { frame.getRight() - 30.0f, frame.getY() - 14.0f, 30.0f, 13.0f };
}

juce::Rectangle<float> PanelView9::learnMarkArea (const Ctl& c) const
{
    return learnFrame (c).expanded (2.0f).getUnion (learnTag (c).expanded (1.0f));
}

// Returns the areas to repaint when the waiting control differs from the one last painted, and
// records the new one. A second call with nothing changed returns nothing, so only one caller per
// change gets the areas.
std::vector<juce::Rectangle<float>> PanelView9::learnMarkChanges()
{
    const auto* waiting = learnCtl();
    const auto* shown = ctl (st().learnShown);
    if (waiting == shown)
        return {};
    std::vector<juce::Rectangle<float>> areas;
    if (shown != nullptr)
        areas.push_back (learnMarkArea (*shown));
    if (waiting != nullptr)
        areas.push_back (learnMarkArea (*waiting));
    st().learnShown = waiting != nullptr ? indexOf (*waiting) : PanelState9::kNone;
    return areas;
}

void PanelView9::refreshLearnMark()
{
    for (const auto& r : learnMarkChanges())
        repaintArea (r);
}

void PanelView9::refreshBubble()
{
    const auto shown = readout();
    // The bubble area is widened by a pixel on each side, so its edges are erased too.
    const auto r = shown ? readoutRect (*shown).getSmallestIntegerContainer().expanded (1) : juce::Rectangle<int>();
    if (!shown && shownBubble.isEmpty())
        return; // the usual case: no bubble, nothing to compare or allocate
    auto text = shown ? shown->name + "\n" + shown->value : juce::String();
    if (r == shownBubble && text == shownBubbleText)
        return;
    // Both the old and the new box are repainted, so a moving bubble leaves no trace.
    invalidate (shownBubble);
    invalidate (r);
    shownBubble = r;
    shownBubbleText = std::move (text);
}

void PanelView9::repaintCtl (int index)
{
    const auto* c = ctl (index);
    if (c == nullptr)
        return;
    repaintArea (ctlBounds (*c));
    // The control's own bubble is repainted along with it, and refreshBubble() then catches a
    // bubble that appeared, vanished or moved.
    if (bubbleCtl() == c)
        repaintArea (bubbleRect (*c).expanded (1.0f));
    refreshBubble();
}

void PanelView9::repaintPlate (int plate)
{
    for (const auto& p : plates)
        if (p.index == plate)
            repaintArea (p.rect.expanded (3.0f));
}

void PanelView9::repaintDroneKey (int key)
{
    for (const auto& k : dkeys)
        if (k.key == key)
            repaintArea (
                unite (k.rect.expanded (8.0f, 14.0f), spriteBounds (assets.dkey, assets.project (k.x, k.y, 0.0f))));
}

void PanelView9::repaintJoystick()
{
    repaintArea (model.joyRect.expanded (20.0f));
}

void PanelView9::repaintDropTarget()
{
    if (st().dropTarget >= 0 && st().dropTarget < (int) jacks.size())
        repaintArea (juce::Rectangle<float> (22.0f, 22.0f).withCentre (jacks[(size_t) st().dropTarget].socket));
}

//==============================================================================
bool PanelView9::pushPlate (int plate, float pressure)
{
    // A press never overtakes a release of the same plate still waiting.
    for (int p = 0; p < 12; ++p)
        if (st().pendingRelease[p])
        {
            if (proc.commands().plateRoom() < 1)
                return false;
            st().pendingRelease[p] = false;
            // Its flag is cleared first, so this inner call flushes only the releases still
            // waiting after this one.
            pushPlate (p, -1.0f);
        }
    return proc.commands().pushPlate (plate, pressure);
}

void PanelView9::releasePlate (int plate)
{
    // Plates outside 0..11 are ignored.
    if (plate < 0 || plate >= 12)
        return;
    if (!pushPlate (plate, -1.0f))
        st().pendingRelease[plate] = true; // retried every tick until the audio thread drains the queue
}

// Ends every gesture and hold. The drone key and plate are released through the command queue, orb
// shadows are cleared, and any cable drag is abandoned. A second call finds nothing held and sends
// no key or plate command.
void PanelView9::releaseAll()
{
    gestures.cancel();
    // The held key is 1..6, while the queue takes 0..5.
    if (st().heldKey >= 1 && st().heldKey <= 6)
        proc.commands().holdDroneKey (st().heldKey - 1, false);
    st().heldKey = -1;
    if (st().heldPlate >= 0)
        releasePlate (st().heldPlate);
    st().heldPlate = -1;
    proc.commands().clearOrbShadows();
    st().active = PanelState9::kNone;
    st().pressed = PanelState9::kNone;
    st().knobDragged = st().joyDragging = false;
    if (st().dragging)
    {
        st().dragging = false;
        st().dropTarget = -1;
        gestures.abandonCableDrag();
    }
}

void PanelView9::visibilityChanged()
{
    // A hidden view can't see the mouse-up, so every hold is dropped and focus cleared.
    if (!isVisible())
    {
        releaseAll();
        focus.focus (PanelState9::kNone);
    }
}

//==============================================================================
template <typename Sig> bool PanelView9::changed (std::vector<int>& list, size_t i, Sig sig)
{
    // New slots start at INT_MIN, so the first signature is normally seen as a change.
    if (list.size() <= i)
        list.resize (i + 1, INT_MIN);
    const int s = sig();
    if (list[i] == s)
        return false;
    list[i] = s;
    return true;
}

const std::vector<juce::Rectangle<int>>& PanelView9::tick()
{
    const double now = clock();
    // The step is in seconds, clamped to 1..50 ms; the first tick assumes 25 ms. For example, a
    // 120 ms gap gives 0.05.
    const float dt = lastTick < 0.0 ? 0.025f : (float) juce::jlimit (0.001, 0.05, (now - lastTick) / 1000.0);
    lastTick = now;
    // Replaced patches are forgotten and gestures advanced before any state is read, so signatures
    // see this tick's values.
    forgetReplacedPatch();
    gestures.tick();
    // Waiting releases are retried only while the queue has room; each retry also flushes any
    // other releases before it.
    for (int p = 0; p < 12; ++p)
        if (st().pendingRelease[p] && proc.commands().plateRoom() > 0)
        {
            st().pendingRelease[p] = false;
            pushPlate (p, -1.0f);
        }

    // The engine's blinks are taken with an exchange: one set between the
    // read and the clear is never lost.
    for (int d = 0; d < 7; ++d)
        st().shLatch[d] = proc.display().takeSampleBlink (d);
    st().clipLatch = proc.display().takePreampClip();

    const int colour = panelColour();
    // A resize is over: one sharp paint after the stretched ones.
    const bool sharpen = painter.wantsSharpRepaint();
    if (sharpen)
        painter.sharpRepaintRequested();
    // A new panel colour or a sharp repaint invalidates the whole view. The per-element checks
    // below still run so that their signatures stay current.
    const bool all = colour != lastPanelColour || sharpen;
    lastPanelColour = colour;

    dirty.clear(); // both lists keep their storage from tick to tick
    dirtyRects.clear();
    auto mark = [this, all] (bool isChanged, juce::Rectangle<float> r)
    {
        if (isChanged && !all)
            dirty.push_back (r);
    };

    const auto* bubble = bubbleCtl();
    for (size_t i = 0; i < ctls.size(); ++i)
    {
        const auto& c = ctls[i];
        // The encoder's signature is its truncated angle, and a momentary button's is whether it
        // is pressed. Anything else is its value in steps of 1/4000.
        const bool moved = changed (ctlSig, i,
                                    [&]
                                    {
                                        if (c.kind == CtlKind9::knob && c.id == "kb_enc")
                                            return (int) st().encAngle;
                                        if (c.kind == CtlKind9::button && c.momentary)
                                            return st().pressed == (int) i ? 1 : 0;
                                        return juce::roundToInt (c.value() * 4000.0f);
                                    });
        mark (moved, ctlBounds (c));
        if (moved && bubble == &c)
            mark (true, bubbleRect (c).expanded (1.0f));
    }
    for (size_t i = 0; i < leds.size(); ++i)
        mark (changed (ledSig, i, [&] { return (int) (ledAmount (leds[i]) * 24.0f); }),
              juce::Rectangle<float> (24.0f, 24.0f).withCentre (leds[i].pos));
    for (size_t i = 0; i < orbs.size(); ++i)
    {
        const auto& o = orbs[i];
        // Light and hover are each cut into 40 levels and packed as light × 100 + hover. For
        // example, 0.5 and 0.25 give 2010.
        mark (changed (orbSig, i, [&] { return (int) (40.0f * orbLight (o)) * 100 + (int) (40.0f * orbHover (i)); }),
              juce::Rectangle<float> (2.6f * o.radius, 2.4f * o.radius).withCentre (o.centre));
    }
    for (size_t i = 0; i < bars.size(); ++i)
    {
        const auto& b = bars[i];
        mark (changed (barSig, i,
                       [&]
                       {
                           // Bits 0..4 hold the five mute switches, and the level, cut into 20
                           // steps, sits above them from bit 5.
                           int bits = 0;
                           for (int s = 0; s < 5; ++s)
                               if (b.muteRow[s] >= 0 && proc.panelValue (b.muteRow[s]) > 0.5f)
                                   bits |= 1 << s;
                           return bits | ((int) (20.0f * droneLevel (b.drone)) << 5);
                       }),
              b.bounds (assets).expanded (3.0f));
    }
    for (size_t i = 0; i < plates.size(); ++i)
        mark (changed (plateSig, i, [&] { return plateHeld (plates[i].index) ? 1 : 0; }),
              plates[i].rect.expanded (3.0f));
    for (size_t i = 0; i < dkeys.size(); ++i)
    {
        const auto& k = dkeys[i];
        mark (changed (keySig, i, [&] { return droneKeyDown (k.key) ? 1 : 0; }),
              unite (k.rect.expanded (8.0f, 14.0f), spriteBounds (assets.dkey, assets.project (k.x, k.y, 0.0f))));
    }
    // Each axis is cut into 500 steps and packed as x × 1000 + y.
    mark (changed (miscSig, 0, [&] { return (int) (500.0f * joyX()) * 1000 + (int) (500.0f * joyY()); }),
          unite (model.joyRect.expanded (20.0f), spriteBounds (assets.joy, joyCapPoint())));
    mark (changed (miscSig, 1,
                   [&]
                   {
                       // The page is multiplied by 100000. On the record page a running recording
                       // adds its length plus 1000. Other pages add their setting times 100.
                       int s = st().kbPage * 100000;
                       if (st().kbPage == PanelModel9::kSeqRecordPage)
                           s += proc.display().seqRecording() ? proc.display().keySeqLength() + 1000 : 0;
                       else if (const auto* id = PanelModel9::page (st().kbPage).settingId)
                           s += (int) (100.0f * proc.extValue (id));
                       return s;
                   }),
          model.displayRect.expanded (2.0f));
    // Both cartridge values are truncated and packed as left × 100 + right.
    mark (changed (miscSig, 2,
                   [&] { return (int) proc.panelValue (P9::fx_cart_l) * 100 + (int) proc.panelValue (P9::fx_cart_r); }),
          model.slotRect.expanded (2.0f));

    // A learn the audio thread completed (or one armed or cancelled elsewhere).
    for (const auto& r : learnMarkChanges())
        mark (true, r);

    // A new opacity repaints every cable; a new slack wakes them all.
    if (followCableLook())
        for (const auto& c : cables)
            mark (true, c.dirtyBounds());
    // Ropes: a settled cable sleeps until it is replaced.
    for (auto& c : cables)
    {
        if (c.asleep())
            continue;
        mark (true, c.dirtyBounds());
        c.step (jackTop (c.from), jackTop (c.to), dt);
        mark (true, c.dirtyBounds());
    }
    if (st().dragging)
    {
        // The plug's old area is marked along with its new one. Without a sprite, a fixed 50 by 80
        // box around the pointer stands in for the plug.
        const auto lifted = spriteBounds (plugSprite (st().dragColour), liftedPlugPoint(), 1.06f);
        mark (true, st().dragRope.dirtyBounds());
        mark (true,
              lifted.isEmpty() ? juce::Rectangle<float> (50.0f, 80.0f).withCentre (st().dragPos) : lifted.expanded (2.0f));
        st().dragRope.step (jackTop (st().dragFrom), st().dragPos, dt);
        mark (true, st().dragRope.dirtyBounds());
        mark (true, lastLiftedPlug);
        lastLiftedPlug = lifted.expanded (2.0f);
    }

    // The countdown is refreshed only on the tick that reaches zero, which takes the bubble down.
    if (st().wheelBubble > 0 && --st().wheelBubble == 0)
        refreshBubble();
    if (st().flipBubble > 0 && --st().flipBubble == 0)
        refreshBubble();

    if (all)
    {
        // In full mode the single returned rectangle is the whole view.
        invalidate (getLocalBounds());
        dirtyRects.push_back (getLocalBounds());
        return dirtyRects;
    }

    // Merge overlapping or touching rectangles until none can be combined.
    auto& rects = dirtyRects;
    // The float areas are rounded out to whole pixels and clipped to the view.
    for (const auto& r : dirty)
    {
        const auto i = r.getSmallestIntegerContainer().getIntersection (getLocalBounds());
        if (!i.isEmpty())
            rects.push_back (i);
    }
    // The pass restarts after each merge until no pair overlaps or touches. For example,
    // (0,0,10,10) and (10,0,5,10) become (0,0,15,10); a one-pixel gap stays unmerged.
    for (bool merged = true; merged;)
    {
        merged = false;
        for (size_t i = 0; i < rects.size() && !merged; ++i)
            for (size_t j = i + 1; j < rects.size() && !merged; ++j)
                if (rects[i].expanded (1).intersects (rects[j]))
                {
                    rects[i] = rects[i].getUnion (rects[j]);
                    rects.erase (rects.begin() + (long) j);
                    merged = true;
                }
    }
    for (const auto& r : rects)
        invalidate (r);
    // The returned vector is a member, so it holds only until the next tick.
    return rects;
}

//==============================================================================
void PanelView9::paint (juce::Graphics& g)
{
    painter.paint (g);
}

// The component's approximate scale factor, as the platform reports it.
float PanelView9::screenScale() const
{
    return juce::Component::getApproximateScaleFactorForComponent (this);
}

void PanelView9::mouseDown (const juce::MouseEvent& e)
{
    if (isShowing() && !hasKeyboardFocus (false))
        grabKeyboardFocus(); // for undo and redo
    // Focus follows the click before the gesture starts.
    focus.clickAt (e.position);
    gestures.mouseDown (e);
}
void PanelView9::mouseDrag (const juce::MouseEvent& e)
{
    gestures.mouseDrag (e);
}
void PanelView9::mouseUp (const juce::MouseEvent& e)
{
    gestures.mouseUp (e);
}
void PanelView9::mouseDoubleClick (const juce::MouseEvent& e)
{
    gestures.mouseDoubleClick (e);
}
void PanelView9::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    gestures.mouseWheelMove (e, w);
}
void PanelView9::mouseMove (const juce::MouseEvent& e)
{
    gestures.mouseMove (e);
}
void PanelView9::mouseExit (const juce::MouseEvent& e)
{
    gestures.mouseExit (e);
}

void PanelView9::forgetReplacedPatch()
{
    edits.forgetReplacedPatch();
}

bool PanelView9::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Anything but Command+Z goes to the focus handler, and only while visible.
    if (!mods.isCommandDown() || juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode()) != 'z')
        return isVisible() && focus.keyPressed (key); // Tab, the arrows, Delete: the focused control
    if (st().active != PanelState9::kNone || st().dragging || st().joyDragging)
        return true; // not in the middle of a gesture
    // A run of wheel notches or arrow keys is over: it is the step undone.
    if (gestures.wheelCtl != PanelState9::kNone)
        gestures.cancel();
    if (edits.open())
        return true; // a drag on the settings page
    gestures.cancel();
    forgetReplacedPatch();
    if (mods.isShiftDown())
        edits.undo.redo();
    else
        edits.undo.undo();
    // The cable list is read again, since undo or redo may have changed the patch.
    rebuildCables();
    return true;
}

juce::String PanelView9::getTooltip()
{
    return tooltipAt (getMouseXYRelative().toFloat());
}

namespace
{
// An unknown setting id gives an empty string.
juce::String extText (const DRV9Processor& proc, const char* id)
{
    const int i = extIndex9 (id);
    return i >= 0 ? formatExt9 (extParams9()[(size_t) i], proc.extValue (id)) : juce::String();
}
} // namespace

// The tooltip is looked for in a fixed order: control, drone key, plate, joystick, cartridge slot,
// display, then jack. A control with no parameter and no keyboard id falls through to the later
// checks. Plates are shown numbered from 1.
juce::String PanelView9::tooltipAt (juce::Point<float> p) const
{
    if (const auto* c = model.ctlAt (p); c != nullptr)
    {
        if (c->param >= 0)
            return juce::String (panelParam9 (c->param).name) + ": " + formatPanel9 (c->param, c->value());
        if (c->id == "kb_down" || c->id == "kb_up")
            return juce::String (c->id == "kb_up" ? "Octave up" : "Octave down") + " (octave "
                   + extText (proc, "kb_octave") + ")";
        if (c->id == "kb_enc")
        {
            const auto& pg = page (state().kbPage);
            return juce::String ("Keyboard menu: ") + pg.label
                   + (pg.settingId != nullptr ? ": " + extText (proc, pg.settingId) : juce::String())
                   + " (turn to change, press for the next page)";
        }
    }
    if (const int k = model.droneKeyAt (p); k >= 0)
        return "Drone key " + juce::String (k) + ": hold to sound drone " + juce::String (k);
    if (const int plate = model.plateAt (p); plate >= 0)
        return "Touch plate " + juce::String (plate + 1) + ": play the keyboard (lower on the plate presses harder)";
    if (model.joyRect.contains (p))
        return "Joystick: X " + formatPanel9 (panelIndex9 ("joy_x"), proc.panelValue (panelIndex9 ("joy_x")))
               + ", Y " + formatPanel9 (panelIndex9 ("joy_y"), proc.panelValue (panelIndex9 ("joy_y")))
               + " (double-click centres it)";
    if (model.slotRect.contains (p))
        return "Cartridge slot: choose the effect programs";
    if (model.displayRect.contains (p))
        return juce::String ("Keyboard display: ") + page (state().kbPage).label
               + " (click for the next page, right-click for the previous)";
    // A jack: its name and what it is patched to.
    if (const int jack = model.jackAt (p); jack >= 0)
        return juce::String (jk9::jacks[jack].id) + (jk9::jacks[jack].dir == 1 ? " output: " : " input: ")
               + jackDescription9 (*this, jack);
    return {};
}

std::unique_ptr<juce::AccessibilityHandler> PanelView9::createAccessibilityHandler()
{
    // The panel is announced as a group, and its reader children answer for each control and jack.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

// Makes one reader per parameter-bound control and one per jack, so the list matches the model
// after each build().
void PanelView9::buildReaders()
{
    readers.clear();
    for (const auto& c : ctls)
        if (c.param >= 0)
            readers.add (makeControlReader9 (*this, c));
    for (const auto& j : jacks)
        readers.add (makeJackReader9 (*this, j.jack));
    for (auto* r : readers)
        addAndMakeVisible (r); // they draw nothing and take no clicks: they answer the screen reader
}

} // namespace nv
