#pragma once

// The settings page: the instrument-wide options laid out as titled sections
// of knobs and option lists on a card of the panel's colour, with the cable
// look (the session's, no parameter) in a section of its own. It is
// drawn, not assembled from widgets: items are plain records, hit-tested by
// the mouse handlers. Every write goes through the edit path (PanelEdits9):
// inside a change gesture, one undo step per gesture.

#include "processor/CableLook9.h"
#include "processor/Params9.h"
#include "ui/panel/KeysSwitch9.h"
#include "ui/panel/PanelEdits9.h"
#include "ui/panel/PanelSpriteCache9.h"
#include "ui/panel/ValueEntry9.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

class DRV9Processor;

namespace nv
{

class ExtView9 : public juce::Component, public juce::TooltipClient, public juce::Timer
{
public:
    // One knob or option list.
    struct Item
    {
        juce::String id;     // settings id
        juce::String label;  // printed above a list, below a knob
        juce::String sprite; // knob sprite key; empty for lists
        bool isList = false;
        float x = 0, y = 0, w = 0, h = 0; // knob square or option area, view pixels
        int param = -1;                   // row in the settings table; -1 for the cable look's values
    };

    // A titled frame around a group of items.
    struct Section
    {
        juce::String title;
        float x = 0, y = 0, w = 0, h = 0;
    };

    // How an option list's choices sit in its area.
    struct Grid
    {
        int n = 0, cols = 1, rows = 0;
        float rowH = 0, colW = 0;
    };

    explicit ExtView9 (DRV9Processor& processor);
    ~ExtView9() override;

    // Lays out the sections and items (once, from the view's width).
    void build();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    // Lets go of the photograph's copy when hidden.
    void visibilityChanged() override;
    // The setting under the pointer: its full name and value.
    juce::String getTooltip() override { return tooltipAt (getMouseXYRelative().toFloat()); }
    juce::String tooltipAt (juce::Point<float> p) const;

    const std::vector<Item>& getItems() const { return items; }
    const std::vector<Section>& getSections() const { return sections; }
    const Item* findItem (const juce::String& id) const;

    // The option grid of a list item.
    Grid gridOf (const Item& item) const;
    // The option under a point (view pixels), or -1 when the point is not on
    // one of the list's real rows.
    int optionAt (const Item& item, juce::Point<float> p) const;
    // The item whose area (grown for labels and values) holds a point, or null.
    const Item* itemAt (juce::Point<float> p) const;

    // The table row of an item: its settings row, or for the cable look's two
    // knobs (no parameters) a row of their own, in percent.
    static const ExtParam& rowOf (const Item& item);
    // The text under a knob: the setting's display text, or a percentage.
    static juce::String valueText (const Item& item, float value);
    // The switch that lets the computer keyboard play, below the sections; a
    // click flips it, then onKeysSwitched is called.
    KeysSwitch9 keysSwitch;
    std::function<void()> onKeysSwitched;

    // The learn/clear/reset menu of an item, and what its results do
    // (1 learn, 2 clear the controller, 3 reset to the default, 4 a typed value).
    juce::PopupMenu learnMenu (const Item& item) const;
    void applyMenuResult (const juce::String& id, int result);
    // The typed value of an item ("Enter value…" in its menu).
    ValueEntry9 valueEntry{ *this };

    // The settings signature the timer compares: values, learned controllers
    // and the control waiting for a controller.
    uint64_t signature() const;
    // Repaints the page when the signature changed since the last tick.
    void timerCallback() override;

    // The edit path shared with the panel (one undo history); without one the
    // page keeps a history of its own.
    void setEditPath (PanelEdits9* path) { edits = path != nullptr ? path : &ownEdits; }
    // The panel's cache of resampled sprites, shared; without one the page
    // keeps its own.
    void setSpriteCache (PanelSpriteCache9* cache) { sprites = cache != nullptr ? cache : &ownSprites; }

    // The help line at the bottom of the page.
    static constexpr const char* kHelp =
        "Right-click a control for MIDI Learn. MIDI notes play the touch keyboard; C1 to F1 play the drone keys; "
        "the mod wheel moves the joystick Y.";

    // A screen reader's stand-in for one item: an empty, click-through
    // component over it with the setting's name and value, set through the
    // edit path. The page has one per item, in item order.
    class Reader : public juce::Component
    {
    public:
        Reader (ExtView9& view, const Item& item);
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    private:
        ExtView9& view;
        juce::String id;
        bool isList;
    };

private:
    float valueOf (const Item& item) const;
    // A settings write as a whole gesture of its own.
    void setSetting (const Item& item, float value);
    void paintKnob (juce::Graphics&, const Item&, juce::Colour ink) const;
    void paintList (juce::Graphics&, const Item&, juce::Colour ink) const;
    void paintBackground (juce::Graphics&, int panelColour);

    DRV9Processor& proc;
    PanelEdits9 ownEdits{ proc };
    PanelEdits9* edits = &ownEdits;
    PanelSpriteCache9 ownSprites;
    PanelSpriteCache9* sprites = &ownSprites; // drawn into from const paint helpers
    std::vector<Item> items;
    std::vector<Section> sections;
    juce::OwnedArray<juce::Component> readers; // one per item, rebuilt with them
    const Item* dragItem = nullptr; // knob being dragged
    float dragStartY = 0.0f;        // mouse y at the press
    float dragStartValue = 0.0f;    // the setting's value at the press
    uint64_t lastHash = 0;          // signature of the previous tick
    bool menuOpen = false;          // the learn menu is showing

    // The photograph resampled once for the device pixels it is drawn on (shared, PanelPhotos9).
    juce::Image photo;
    int photoColour = -1;
    int photoWidth = 0, photoHeight = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ExtView9)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExtView9)
};

} // namespace nv
