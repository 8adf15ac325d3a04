#pragma once

// The synth panel: the photographed instrument with every control, light,
// jack and cable on it, played with the mouse. One component without child
// components (but for the screen reader's stand-ins); the model, the painter,
// the gestures, the edit helpers and the rope simulation live in their own
// files next to this one.

#include "ui/panel/Assets9.h"
#include "ui/panel/PanelEdits9.h"
#include "ui/panel/PanelFocus9.h"
#include "ui/panel/PanelGestures9.h"
#include "ui/panel/PanelModel9.h"
#include "ui/panel/PanelPainter9.h"
#include "ui/panel/PanelRope9.h"
#include "ui/panel/PanelState9.h"
#include "ui/panel/ValueEntry9.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DRV9Processor;

namespace nv
{

class PanelView9 : public juce::Component, public juce::TooltipClient
{
public:
    using Ctl = PanelCtl9;
    using LedV = PanelLed9;
    using Orb = PanelOrb9;
    using Bar = PanelBar9;
    using Plate = PanelPlate9;
    using DKey = PanelDroneKey9;
    using JackV = PanelJack9;

    // One cable as shown: its jacks, colour, hanging rope and drawn path.
    using CableView = PanelCableView9;

    // Sized to half the photograph; build() and rebuildCables() fill it.
    explicit PanelView9 (DRV9Processor& processor);
    // With an asset store of its own (tests: a layout with faults, a missing photograph).
    PanelView9 (DRV9Processor& processor, const Assets9& assetStore);
    ~PanelView9() override;

    // Builds the model from the layout (the editor's clock calls tick()).
    void build();
    // Takes the processor's cable list; cables between the same two jacks keep their shape.
    void rebuildCables();
    // Row i of the keyboard display's page table.
    static const PanelPage9& page (int i) { return PanelModel9::page (i); }

    // One step of the editor's 40 Hz clock: reads the engine's lights, moves
    // the cables and repaints what changed. Returns the rectangles repainted
    // (the whole view when the panel colour changed), kept until the next
    // tick: an idle tick allocates nothing.
    const std::vector<juce::Rectangle<int>>& tick();
    // What the last tick repainted.
    const std::vector<juce::Rectangle<int>>& lastRepainted() const { return dirtyRects; }
    // Clears the undo history once the processor's patch was replaced from
    // outside the edit path (a host's state restore or program change) since
    // it began.
    void forgetReplacedPatch();

    // The clock the cable simulation runs on, milliseconds (tests inject their own).
    std::function<double()> clock;

    // The colour word of the n-th cable started from the panel.
    static juce::String nextColor (int n);

    // Screen pixels per view pixel (window scale and desktop scale).
    float screenScale() const;

    //==========================================================================
    // juce::Component
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void visibilityChanged() override;
    juce::String getTooltip() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    //==========================================================================
    // The model and the view's state, read by the painter and the gestures.
    DRV9Processor& proc;
    const Assets9& assets;
    PanelModel9 model;
    std::vector<Ctl>& ctls = model.ctls;
    std::vector<LedV>& leds = model.leds;
    std::vector<Orb>& orbs = model.orbs;
    std::vector<Bar>& bars = model.bars;
    std::vector<Plate>& plates = model.plates;
    std::vector<DKey>& dkeys = model.dkeys;
    std::vector<JackV>& jacks = model.jacks;

    PanelEdits9 edits{ proc };
    // The typed value of a control (its menu's "Enter value…").
    ValueEntry9 valueEntry{ *this };
    // The pointer's gestures; they own the panel's state.
    PanelGestures9 gestures{ *this };
    // The keyboard's focus on one control: Tab, the arrows, Delete, Escape.
    PanelFocus9 focus{ *this };
    // What the pointer and the clock have done, as the painter reads it.
    const PanelState9& state() const { return gestures.state(); }
    // The cables as shown (the gestures' state holds them).
    std::vector<CableView>& cables = gestures.state().cables;

    //==========================================================================
    // Geometry shared by the painter, the timer and the gestures.
    int panelColour() const;
    // What a repaint of a control must cover (its sprite in every position).
    juce::Rectangle<float> ctlBounds (const Ctl& c) const;
    // The control at an index of ctls, or null.
    const Ctl* ctl (int index) const { return model.ctl (index); }
    int indexOf (const Ctl& c) const { return (int) (&c - ctls.data()); }
    // The control whose value bubble shows now, or null: a knob dragged or
    // turned by the wheel, a toggle just flipped by a click.
    const Ctl* bubbleCtl() const;
    // Where the bubble of c is drawn.
    juce::Rectangle<float> bubbleRect (const Ctl& c) const;
    // What the value bubble shows: a name, a value text, and the area it sits above.
    struct Readout
    {
        juce::String name, value;
        juce::Rectangle<float> anchor;
    };
    // The bubble showing now: the joystick's two values while it is dragged,
    // else the bubble of bubbleCtl(); nothing when none shows.
    std::optional<Readout> readout() const;
    juce::Rectangle<float> readoutRect (const Readout& r) const;
    // Ticks a flipped toggle shows its value (one second).
    static constexpr int kFlipBubbleTicks = 40;
    // Repaints the bubble when it appeared, moved, changed its text or went.
    void refreshBubble();
    // Repaints one control (an index of ctls) and its bubble.
    void repaintCtl (int index);
    void repaintArea (juce::Rectangle<float> r);
    // Every repaint of the view goes through here (clipped to the view).
    void invalidate (juce::Rectangle<int> r);
    // Sees every area the view repaints (tests).
    std::function<void (juce::Rectangle<int>)> onInvalidate;
    // The control waiting for a MIDI controller (learn armed on its parameter), or null.
    const Ctl* learnCtl() const;
    // What the waiting mark of c covers: the red frame around its hit area and the "CC ?" tag above it.
    juce::Rectangle<float> learnFrame (const Ctl& c) const;
    juce::Rectangle<float> learnTag (const Ctl& c) const;
    juce::Rectangle<float> learnMarkArea (const Ctl& c) const;
    // Repaints the waiting mark where it appeared or went (a learn armed from
    // a menu, cancelled with Escape); the timer calls it for learns the audio
    // thread completes. Only the mark's area is repainted.
    void refreshLearnMark();
    // The tooltip over a point: the control's name and its display text.
    juce::String tooltipAt (juce::Point<float> p) const;

    // What the painter reads from the engine and the parameters.
    float ledAmount (const LedV& led) const;
    float droneLevel (int drone) const;
    float orbLight (const Orb& orb) const;
    float orbHover (size_t orbIndex) const;
    bool plateHeld (int plate) const;
    bool droneKeyDown (int key) const;
    float joyX() const;
    float joyY() const;
    int knobFrame (const Ctl& knob, int frames) const;
    const Sprite9& toggleSprite (const Ctl& toggle) const;
    const Sprite9& plugSprite (const juce::String& colourWord) const; // black for an unknown colour
    juce::Point<float> jackTop (int jack) const;
    // The rest length of a cable between two plug tops with the current cable look.
    float restSlack (juce::Point<float> a, juce::Point<float> b) const;
    juce::Point<float> joyCapPoint() const;
    juce::Point<float> liftedPlugPoint() const;
    // The engine's orb slot (0..3) of classic drone 1, 2, 4 or 5.
    static int orbSlot (int voice);

    void repaintPlate (int plate);
    void repaintDroneKey (int key);
    void repaintJoystick();
    void repaintDropTarget();

    // Shows a popup menu over `screenArea`; the callback gets the chosen item
    // (0 when dismissed). Tests replace it.
    std::function<void (juce::PopupMenu, juce::Rectangle<int> screenArea, std::function<void (int)>)> showMenu;

    // Plate queue: false when the queue is full.
    bool pushPlate (int plate, float pressure);
    // A release that never gets lost: kept and retried when the queue is full.
    void releasePlate (int plate);
    // Lets go of everything the pointer holds (a key, a plate, the orbs' shade, open gestures).
    void releaseAll();

    PanelPainter9 painter{ *this, gestures.state() };

private:
    PanelState9& st() { return gestures.state(); }
    const PanelState9& st() const { return gestures.state(); }

    double lastTick = -1.0; // ms
    int lastPanelColour = -1;
    juce::Rectangle<int> shownBubble;
    juce::String shownBubbleText; // the name and value the shown bubble was painted with
    std::vector<juce::Rectangle<float>> ctlArea; // per control: what its repaint covers
    juce::Rectangle<float> lastLiftedPlug;
    // The areas to repaint when the waiting mark moved or went (none when it stays).
    std::vector<juce::Rectangle<float>> learnMarkChanges();
    std::vector<int> ctlSig, ledSig, orbSig, barSig, plateSig, keySig, miscSig;
    std::vector<juce::Rectangle<float>> dirty;      // what a tick found changed
    std::vector<juce::Rectangle<int>> dirtyRects;   // the same merged, as tick() returns it
    juce::OwnedArray<juce::Component> readers; // screen reader stand-ins

    void buildReaders();
    // Takes the processor's cable look when it changed: a new slack gives
    // every cable its new rest length and wakes it (the rope moves there and
    // its path is made again as it moves); returns true when the opacity
    // changed (the cables want a repaint).
    bool followCableLook();
    template <typename Sig> static bool changed (std::vector<int>& list, size_t i, Sig sig);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelView9)
};

} // namespace nv
