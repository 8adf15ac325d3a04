#pragma once

// The panel's model: one plain record per knob, button, toggle, light, orb,
// level bar, touch plate, drone key and jack, built once from the layout
// document and the jack table, with the hit geometry in view pixels.

#include "ui/panel/Assets9.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class DRV9Processor;

namespace nv
{

// What a control is.
enum class CtlKind9
{
    knob,
    button,
    toggle
};

// One knob, button or toggle.
struct PanelCtl9
{
    CtlKind9 kind = CtlKind9::knob;
    juce::String id;            // the layout id
    int param = -1;             // panel parameter row, -1 for kb_enc, kb_down, kb_up and unknown ids
    float x = 0.0f, y = 0.0f;   // centre, panel mm
    float d = 8.0f;             // diameter, mm
    float a0 = -150.0f;         // pointer angle at the lowest value, degrees clockwise from twelve
    float a1 = 150.0f;          // pointer angle at the highest value
    int steps = 0;              // detent count, 0 = continuous
    int positions = 2;          // toggle positions
    juce::String spriteKey;     // key into the assets' knobs or buttons
    juce::String colour;        // button colour word, empty for knobs and toggles
    bool momentary = false;     // a spring-back button
    juce::Rectangle<float> hit; // hit area, view pixels
    DRV9Processor* proc = nullptr;

    // The plain value of its parameter (0..1, or a choice index), 0 without one.
    float value() const;
};

// One LED.
struct PanelLed9
{
    // What lights it, decided from its name once at build time.
    enum class Source
    {
        none,
        droneLevel,
        sampleHold,
        envA,
        envB,
        lfoA,
        lfoB,
        joyX,
        joyY,
        seqStep,
        preClip,
        efGate,
        efEnv
    };

    juce::String id;        // the LED's name
    juce::Point<float> pos; // view pixels
    juce::Colour colour;
    Source source = Source::none;
    int n = 0; // the drone of droneLevel and sampleHold, the step 1..5 of seqStep

    static PanelLed9 make (const juce::String& id, juce::Point<float> pos, juce::Colour colour);
};

// One light-sensitive orb.
struct PanelOrb9
{
    int voice = 1;             // drone 1, 2, 4 or 5
    juce::Point<float> centre; // view pixels
    float radius = 0.0f;       // view pixels
};

// One five-segment level bar.
struct PanelBar9
{
    int drone = 1;                                    // 1, 2, 4 or 5
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f; // panel mm
    int muteRow[5]{};                                 // panel rows of the drone's five oscillator mutes

    // Segment s (0..4) of the bar in view pixels.
    juce::Rectangle<float> segment (const Assets9& a, int s) const;
    // The whole bar in view pixels.
    juce::Rectangle<float> bounds (const Assets9& a) const;
};

// One touch plate.
struct PanelPlate9
{
    int index = 0;               // 0..11
    juce::Rectangle<float> rect; // view pixels
};

// One drone key.
struct PanelDroneKey9
{
    int key = 1;                 // 1..6
    float x = 0.0f, y = 0.0f;    // centre, panel mm
    juce::Rectangle<float> rect; // the key's top face, view pixels
};

// One jack of the patch bay.
struct PanelJack9
{
    int jack = 0;              // jack table index
    juce::Point<float> socket; // the hole
    juce::Point<float> top;    // the top of a plug standing in it
    bool isOutput = false;
};

// One page of the keyboard display.
struct PanelPage9
{
    const char* label;     // shown on the display's first line
    const char* settingId; // the settings parameter it shows; nullptr for SEQ RECORD
};

// Everything the panel shows and hit-tests, built from the layout.
struct PanelModel9
{
    static constexpr int kPageCount = 17;
    static constexpr int kSeqRecordPage = 16;
    static constexpr int kOctavePage = 3;

    std::vector<PanelCtl9> ctls;
    std::vector<PanelLed9> leds;
    std::vector<PanelOrb9> orbs;
    std::vector<PanelBar9> bars;
    std::vector<PanelPlate9> plates;
    std::vector<PanelDroneKey9> dkeys;
    std::vector<PanelJack9> jacks;                         // one per jack table row, index = jack index
    juce::Rectangle<float> joyRect, slotRect, displayRect; // view pixels
    juce::Point<float> joyCentre;                          // view pixels
    float joyTravel = 18.0f;                               // view pixels from centre to each edge

    // Fills every list from `assets.layout` and the jack table. Entries whose
    // numbers are missing keep the record defaults; entries whose index is out
    // of range (a fifth orb, plate 12, drone key 7) are left out.
    void build (const Assets9& assets, DRV9Processor* proc);

    // The control whose hit area holds p; where two overlap, the smaller one.
    PanelCtl9* ctlAt (juce::Point<float> p);
    const PanelCtl9* ctlAt (juce::Point<float> p) const;
    // Its index in ctls, or -1.
    int ctlIndexAt (juce::Point<float> p) const;
    // The control at an index of ctls, or null for -1 and any index out of range.
    const PanelCtl9* ctl (int index) const
    {
        return index >= 0 && index < (int) ctls.size() ? &ctls[(size_t) index] : nullptr;
    }
    // The index of the control with that layout id, or -1.
    int indexOf (const juce::String& id) const;
    // The first jack whose socket is nearer than 9 px or whose plug top is nearer than 6 px, or -1.
    int jackAt (juce::Point<float> p) const;
    int plateAt (juce::Point<float> p) const;    // plate index, or -1
    int droneKeyAt (juce::Point<float> p) const; // drone key number 1..6, or -1

    const PanelCtl9* find (const juce::String& id) const;

    // Row `page` (0..16) of the display's page table.
    static const PanelPage9& page (int page);
};

} // namespace nv
