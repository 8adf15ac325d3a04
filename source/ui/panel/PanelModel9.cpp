/*
 * Builds the panel model from the layout document. Each list of entries (knobs, buttons, toggles,
 * LEDs, orbs, bars, plates, drone keys) becomes plain records, read through tolerant number
 * helpers that fall back to the record defaults and projected from panel mm into view pixels at a
 * height chosen per kind. Jacks come from the jack table instead of the layout. Once built, the
 * lookups scan those lists in order: ctlIndexAt prefers the smallest of overlapping hit areas, the
 * others return the first match. build resets the whole model first, so calling it again replaces
 * the last build rather than adding to it.
 */
#include "ui/panel/PanelModel9.h"

#include "engine/PatchBay9.h"
#include "processor/DRV9Processor.h"

#include <cmath>

namespace nv
{
namespace
{

// A layout number, or `fallback` when the key is missing or not a number.
float num (const juce::var& entry, const char* key, float fallback)
{
    // A missing key reads as a void var, which fails the type check below and gives the fallback.
    const auto& v = entry[key];
    // Only the numeric var types pass: a string such as "12" or a boolean also gives the fallback.
    if (!(v.isDouble() || v.isInt() || v.isInt64()))
        return fallback;
    const auto d = static_cast<double> (v);
    // A NaN or infinite double falls back instead of reaching the geometry.
    return std::isfinite (d) ? static_cast<float> (d) : fallback;
}

int integer (const juce::var& entry, const char* key, int fallback)
{
    const auto& v = entry[key];
    if (!(v.isDouble() || v.isInt() || v.isInt64()))
        return fallback;
    const auto d = static_cast<double> (v);
    // Magnitudes of a million or more fall back, so the cast cannot overflow; a fraction is
    // truncated toward zero, e.g. 2.9 gives 2 and -0.5 gives 0.
    return std::isfinite (d) && std::abs (d) < 1.0e6 ? static_cast<int> (d) : fallback;
}

const juce::Array<juce::var>& items (const juce::var& layout, const char* key)
{
    // A missing key or a non-array value yields this static empty array, so the loops in build run
    // zero times; being static, the returned reference never dangles.
    static const juce::Array<juce::var> none;
    const auto* a = layout[key].getArray();
    return a != nullptr ? *a : none;
}

juce::Rectangle<float> span (juce::Point<float> a, juce::Point<float> b)
{
    // The rectangle spanning the two corners, whichever order they come in.
    return juce::Rectangle<float> (a, b);
}

// Pages in encoder order: row 3 is OCTAVE and row 16 is SEQ RECORD, matching kOctavePage and
// kSeqRecordPage, and the array size is kPageCount, so a new row means changing that count as
// well.
const PanelPage9 kPages[PanelModel9::kPageCount] = {
    { "MODE", "kb_mode" },        { "SCALE", "kb_scale" },   { "ROOT", "kb_root" },   { "OCTAVE", "kb_octave" },
    { "ARP DIR", "kb_dir" },      { "ARP HOLD", "kb_hold" }, { "CLOCK", "kb_div" },   { "TEMPO", "kb_bpm" },
    { "PORTAMENTO", "kb_porta" }, { "LEGATO", "kb_legato" }, { "VIBRATO", "kb_vib" }, { "VIB SPEED", "kb_vibspd" },
    { "PRESSURE", "kb_press" },   { "RISE", "kb_rise" },     { "FALL", "kb_fall" },   { "SEQ LENGTH", "kb_seqlen" },
    { "SEQ RECORD", nullptr },
};

} // namespace

PanelLed9 PanelLed9::make (const juce::String& id, juce::Point<float> pos, juce::Colour colour)
{
    PanelLed9 l{ id, pos, colour };
    // The drone number is the id's second character, e.g. "d3_gate" gives 3; a one-character id
    // gives 0, and a non-digit gives a number the range check below rejects.
    const int digit = id.length() > 1 ? id[1] - '0' : 0;
    // Tests run in this order and the first match wins; an id that matches none keeps
    // Source::none.
    if (id.startsWith ("d") && id.endsWith ("_gate"))
        l.source = Source::droneLevel, l.n = digit;
    else if (id.endsWith ("_sh"))
        l.source = Source::sampleHold, l.n = digit;
    else if (id == "ega")
        l.source = Source::envA;
    else if (id == "egb")
        l.source = Source::envB;
    else if (id == "lfoa")
        l.source = Source::lfoA;
    else if (id == "lfob")
        l.source = Source::lfoB;
    else if (id == "joy_x")
        l.source = Source::joyX;
    else if (id == "joy_y")
        l.source = Source::joyY;
    else if (id.startsWith ("seq_step"))
        l.source = Source::seqStep, l.n = id.substring (8).getIntValue();
    else if (id == "pre_clip")
        l.source = Source::preClip;
    else if (id == "ef_gate")
        l.source = Source::efGate;
    else if (id == "ef_env")
        l.source = Source::efEnv;
    if ((l.source == Source::droneLevel || l.source == Source::sampleHold) && (l.n < 1 || l.n > 6))
        l.source = Source::none; // the meters exist for drones 1..6 only
    return l;
}

juce::Rectangle<float> PanelBar9::segment (const Assets9& a, int s) const
{
    // The bar's width, less 1.2 mm at each end, is split into five cells, and each cell loses 0.35
    // mm on both sides for the gaps. For a bar 14.4 mm wide each cell is 2.4 mm, so segment 0 runs
    // from x0 + 1.55 to x0 + 3.25 mm, inset 1.3 mm top and bottom and projected 0.3 mm up.
    const float w = (x1 - x0 - 2.4f) / 5.0f;
    const float left = x0 + 1.2f + (float) s * w + 0.35f, right = x0 + 1.2f + (float) (s + 1) * w - 0.35f;
    return juce::Rectangle<float> (a.project (left, y0 + 1.3f, 0.3f), a.project (right, y1 - 1.3f, 0.3f));
}

juce::Rectangle<float> PanelBar9::bounds (const Assets9& a) const
{
    return juce::Rectangle<float> (a.project (x0, y0, 0.0f), a.project (x1, y1, 0.0f));
}

float PanelCtl9::value() const
{
    // A control reads through the processor only with both a parameter row and a processor; kb_enc
    // and unknown ids (param -1) read as 0.
    if (param < 0 || proc == nullptr)
        return 0.0f;
    return proc->panelValue (param);
}

const PanelPage9& PanelModel9::page (int page)
{
    // An out-of-range page is clamped, so page (-1) gives MODE and page (99) gives SEQ RECORD,
    // never a read past the table.
    return kPages[juce::jlimit (0, kPageCount - 1, page)];
}

void PanelModel9::build (const Assets9& a, DRV9Processor* proc)
{
    *this = PanelModel9();
    const auto& layout = a.layout;
    // k turns a layout diameter in mm into a radius in view pixels.
    const float k = a.pxmm * 0.5f;
    auto P = [&a] (float x, float y, float z) { return a.project (x, y, z); };
    auto paramOf = [] (const juce::String& id) { return panelIndex9 (id.toRawUTF8()); };

    for (const auto& e : items (layout, "knobs"))
    {
        PanelCtl9 c;
        c.kind = CtlKind9::knob;
        c.id = e["id"].toString();
        c.param = paramOf (c.id);
        c.x = num (e, "x", c.x);
        c.y = num (e, "y", c.y);
        c.d = num (e, "d", c.d);
        // A negative detent count from the layout becomes 0, continuous.
        c.steps = std::max (0, integer (e, "steps", c.steps));
        c.a0 = num (e, "a0", c.a0);
        c.a1 = num (e, "a1", c.a1);
        // Size and colour words joined, e.g. "large" and "white" give "large_white"; a key missing
        // from the assets' knobs makes drawControls skip the knob.
        c.spriteKey = e["size"].toString() + "_" + e["color"].toString();
        c.proc = proc;
        // The hit radius is 10% beyond the knob's radius plus 2 px: with pxmm 4 and d 8, k is 2
        // and r is 8 × 2 × 0.55 + 2 = 10.8, a 21.6 px square.
        const float r = c.d * k * 0.55f + 2.0f;
        c.hit = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (P (c.x, c.y, 5.0f));
        ctls.push_back (c);
    }
    for (const auto& e : items (layout, "buttons"))
    {
        PanelCtl9 c;
        c.kind = CtlKind9::button;
        c.id = e["id"].toString();
        c.param = paramOf (c.id);
        c.x = num (e, "x", c.x);
        c.y = num (e, "y", c.y);
        c.d = num (e, "d", c.d);
        c.colour = e["color"].toString();
        // Any kind word other than "momentary", or none, makes a latching button.
        c.momentary = e["kind"].toString() == "momentary";
        // The diameter is written with one decimal, e.g. "red_6.0".
        c.spriteKey = c.colour + "_" + juce::String (c.d, 1);
        c.proc = proc;
        const float r = c.d * k * 0.5f + 3.0f;
        c.hit = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (P (c.x, c.y, 3.0f));
        ctls.push_back (c);
    }
    for (const auto& e : items (layout, "toggles"))
    {
        PanelCtl9 c;
        c.kind = CtlKind9::toggle;
        c.id = e["id"].toString();
        c.param = paramOf (c.id);
        c.x = num (e, "x", c.x);
        c.y = num (e, "y", c.y);
        // A missing or odd position count is clamped to 2 or 3, and steps carries the same count.
        c.positions = juce::jlimit (2, 3, integer (e, "positions", c.positions));
        c.steps = c.positions;
        c.proc = proc;
        // Toggles get a fixed 18 × 26 px box, offset by half its size so it is centred on the
        // projected point at any zoom.
        c.hit = juce::Rectangle<float> (18.0f, 26.0f)
                    .withPosition (P (c.x, c.y, 4.0f) + juce::Point<float> (-9.0f, -13.0f));
        ctls.push_back (c);
    }
    // Every LED entry is kept; a missing x or y places it at panel 0.
    for (const auto& e : items (layout, "leds"))
        leds.push_back (PanelLed9::make (e["id"].toString(), P (num (e, "x", 0.0f), num (e, "y", 0.0f), 1.2f),
                                         col9::led (e["color"].toString())));

    // The engine has one light and one hover value per classic drone 1, 2, 4, 5.
    for (const auto& e : items (layout, "orbs"))
    {
        // A missing voice reads as -1 and fails the known check.
        const int voice = integer (e, "voice", -1);
        const bool known = voice == 1 || voice == 2 || voice == 4 || voice == 5;
        // A repeated voice is dropped, so the first entry for a drone wins.
        const bool taken = std::any_of (orbs.begin(), orbs.end(), [voice] (const auto& o) { return o.voice == voice; });
        if (!known || taken)
            continue;
        orbs.push_back ({ voice, P (num (e, "x", 0.0f), num (e, "y", 0.0f), 5.0f), num (e, "d", 0.0f) * k * 0.5f });
    }
    for (const auto& e : items (layout, "bars"))
    {
        const auto id = e["id"].toString();
        // The drone digit is the id's second character; ids that give anything but 1, 2, 4 or 5
        // are skipped.
        const int drone = id.length() > 1 ? id[1] - '0' : -1;
        if (drone != 1 && drone != 2 && drone != 4 && drone != 5)
            continue;
        PanelBar9 b{ drone, num (e, "x0", 0.0f), num (e, "y0", 0.0f), num (e, "x1", 0.0f), num (e, "y1", 0.0f) };
        // Segment s looks up the row named d<drone>_mute<s+1>, e.g. bar 2's third segment uses
        // "d2_mute3"; an unknown name leaves -1, which drawBars never treats as muted.
        for (int s = 0; s < 5; ++s)
            b.muteRow[s] = panelIndex9 (("d" + juce::String (drone) + "_mute" + juce::String (s + 1)).toRawUTF8());
        bars.push_back (b);
    }
    for (const auto& e : items (layout, "plates"))
    {
        const int i = integer (e, "i", -1);
        const bool taken = std::any_of (plates.begin(), plates.end(), [i] (const auto& p) { return p.index == i; });
        // Plate indices outside 0..11 and repeats are dropped, the first entry winning.
        if (i < 0 || i >= 12 || taken)
            continue;
        // x and y are the plate's centre and w and h its size, in mm; the corners are projected
        // 1.4 mm up.
        const float x = num (e, "x", 0.0f), y = num (e, "y", 0.0f);
        const float w = num (e, "w", 0.0f), h = num (e, "h", 0.0f);
        plates.push_back ({ i, span (P (x - w / 2, y - h / 2, 1.4f), P (x + w / 2, y + h / 2, 1.4f)) });
    }
    for (const auto& e : items (layout, "dronekeys"))
    {
        const int key = integer (e, "key", -1);
        const bool taken = std::any_of (dkeys.begin(), dkeys.end(), [key] (const auto& d) { return d.key == key; });
        if (key < 1 || key > 6 || taken)
            continue;
        const float x = num (e, "x", 0.0f), y = num (e, "y", 0.0f), s = num (e, "s", 0.0f);
        // The key's top face: its front edge stands 6 mm above the panel.
        dkeys.push_back ({ key, x, y, span (P (x - s / 2, y - s / 2, 6.0f), P (x + s / 2, y + s / 2, 0.0f)) });
    }
    // One record per jack-table row, in table order, so jacks[i].jack equals i; the socket is
    // projected 3.4 mm up, the top at the assets' plug height, and dir 1 marks an output.
    for (int i = 0; i < jk9::kJackCount; ++i)
    {
        const auto& row = jk9::jacks[i];
        jacks.push_back ({ i, P (row.x, row.y, 3.4f), P (row.x, row.y, a.plugTopZ), row.dir == 1 });
    }
    // Without a joystick object joyRect stays empty, and drawJoystick then draws nothing.
    if (const auto& joy = layout["joystick"]; joy.isObject())
    {
        joyCentre = P (num (joy, "x", 0.0f), num (joy, "y", 0.0f), 9.0f);
        const float travel = num (joy, "travel", 0.0f) * k;
        if (travel > 0.0f) // a missing or zero travel keeps the default rather than dividing by zero
            joyTravel = travel;
        // With a d key the box side is d × k + 8 px; otherwise it is twice the travel (already
        // updated above) plus 8, e.g. 44 px for the default 18.
        const float side = joy.hasProperty ("d") ? num (joy, "d", 0.0f) * k + 8.0f : 2.0f * joyTravel + 8.0f;
        joyRect = juce::Rectangle<float> (side, side).withCentre (joyCentre);
    }
    // A missing slot or display object leaves its rectangle empty, which the painter skips.
    if (const auto& s = layout["slot"]; s.isObject())
        slotRect = span (P (num (s, "x0", 0.0f), num (s, "y0", 0.0f), 1.0f),
                         P (num (s, "x1", 0.0f), num (s, "y1", 0.0f), 1.0f));
    if (const auto& d = layout["display"]; d.isObject())
        displayRect = span (P (num (d, "x0", 0.0f), num (d, "y0", 0.0f), 1.25f),
                            P (num (d, "x1", 0.0f), num (d, "y1", 0.0f), 1.25f));
}

int PanelModel9::ctlIndexAt (juce::Point<float> p) const
{
    // The shipped layout has a few overlapping hit areas (the effector's blend
    // knob over its program toggles, the noise knobs over their FM/AM
    // buttons): the smaller control is the one the pointer aims at.
    int best = -1;
    for (size_t i = 0; i < ctls.size(); ++i)
    {
        const auto& c = ctls[i];
        // Only a strictly smaller area replaces the best, so of two equal areas the earlier
        // control wins (knobs before buttons before toggles).
        if (c.hit.contains (p) && (best < 0 || c.hit.getWidth() * c.hit.getHeight() <
                                                   ctls[(size_t) best].hit.getWidth() * ctls[(size_t) best].hit.getHeight()))
            best = (int) i;
    }
    return best;
}

const PanelCtl9* PanelModel9::ctlAt (juce::Point<float> p) const
{
    return ctl (ctlIndexAt (p));
}

PanelCtl9* PanelModel9::ctlAt (juce::Point<float> p)
{
    // Reuses the const search; casting the constness away is valid because this overload runs on a
    // non-const model.
    return const_cast<PanelCtl9*> (static_cast<const PanelModel9*> (this)->ctlAt (p));
}

int PanelModel9::jackAt (juce::Point<float> p) const
{
    // The first jack in table order wins; the plug's top is tested as well as its socket.
    for (const auto& j : jacks)
        if (j.socket.getDistanceFrom (p) < 9.0f || j.top.getDistanceFrom (p) < 6.0f)
            return j.jack;
    return -1;
}

int PanelModel9::plateAt (juce::Point<float> p) const
{
    for (const auto& pl : plates)
        if (pl.rect.contains (p))
            return pl.index;
    return -1;
}

int PanelModel9::droneKeyAt (juce::Point<float> p) const
{
    for (const auto& d : dkeys)
        if (d.rect.contains (p))
            return d.key;
    return -1;
}

int PanelModel9::indexOf (const juce::String& id) const
{
    // Linear search; with duplicate ids the first wins.
    for (size_t i = 0; i < ctls.size(); ++i)
        if (ctls[i].id == id)
            return (int) i;
    return -1;
}

const PanelCtl9* PanelModel9::find (const juce::String& id) const
{
    return ctl (indexOf (id));
}

} // namespace nv
