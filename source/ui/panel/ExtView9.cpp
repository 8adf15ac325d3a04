/*
 * Draws and edits a page of extra settings on a card over the panel photograph. build() lays out
 * bands of titled sections holding knob and list items. Each item is backed either by an extended
 * parameter (param ≥ 0) or by a cable look value kept in edits (param −1); rowOf, valueText and
 * valueOf resolve both kinds. A clicked list option, a knob drag wrapped in an edits gesture, a
 * right-click menu answered asynchronously and a double-click reset all change values. The timer
 * repaints only when signature() changes, and invisible Reader children expose each item to
 * accessibility by its id.
 */
#include "ui/panel/ExtView9.h"

#include "processor/DRV9Processor.h"
#include "processor/ParamFormat9.h"
#include "processor/Params9.h"
#include "ui/panel/Assets9.h"
#include "ui/panel/LearnMenu9.h"
#include "ui/panel/PanelPhotos9.h"
#include "ui/panel/PanelSpriteCache9.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace nv
{
namespace
{

// Item widths by kind: knob, list, wide list.
enum Kind
{
    // These values index kAdvance, so the two must stay in the same order.
    knob = 0,
    list = 1,
    wide = 2
};

// One item as listed in build(); sprite is a knob sheet key and stays empty for lists.
struct ItemSpec
{
    const char* id;
    const char* label;
    Kind kind;
    const char* sprite;
};

// Horizontal space each kind takes in a section, in view pixels.
constexpr float kAdvance[3] = { 74.0f, 124.0f, 236.0f };

// Ink at reduced alpha: inactive options and arcs, value texts, the help line.
juce::Colour dim (juce::Colour ink, juce::uint32 mask)
{
    // ANDs the mask into the ARGB value. With opaque ink, alpha becomes the mask's top byte, e.g.
    // 0x8C for inactive options.
    return juce::Colour (ink.getARGB() & mask);
}
constexpr juce::uint32 kDimOption = 0x8CFEFEF6, kDimValue = 0x99FEFEF6, kDimHelp = 0xA6FEFEF6;

using col9::kLearnRed;

// The cable look's two knobs: rows like the settings', for values that are the
// session's and no parameters (percentages).
const ExtParam kLookRows[] = {
    { CableLook9::kOpacityId, "Cable opacity", 0, CableLook9::kMinOpacity, CableLook9::kMaxOpacity,
      CableLook9::kDefaultOpacity, nullptr, true },
    { CableLook9::kSlackId, "Cable slack", 0, CableLook9::kMinSlack, CableLook9::kMaxSlack, CableLook9::kDefaultSlack,
      nullptr, true },
};

} // namespace

// Any id other than the slack id that has no parameter falls to the opacity row.
const ExtParam& ExtView9::rowOf (const Item& item)
{
    if (item.param >= 0)
        return extParams9()[(size_t) item.param];
    return item.id == CableLook9::kSlackId ? kLookRows[1] : kLookRows[0];
}

// Cable look values show as rounded percentages: 37.6 gives "38 %".
juce::String ExtView9::valueText (const Item& item, float value)
{
    if (item.param >= 0)
        return formatExt9 (rowOf (item), value);
    return juce::String (juce::roundToInt (value)) + " %";
}

ExtView9::ExtView9 (DRV9Processor& processor)
    : proc (processor)
{
    // paint() fills the whole area, so nothing behind the page needs drawing.
    setOpaque (true);
    setWantsKeyboardFocus (false);
}

ExtView9::~ExtView9()
{
    // The timer stops first so no callback runs on a half-destroyed page; the photo is dropped
    // before trim() so the shared cache can release it.
    stopTimer();
    photo = {};
    PanelPhotos9::trim();
    // A learn menu still open would answer a page that is gone.
    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();
}

// Holds the id rather than a pointer, because build() rebuilds items; the value interface looks
// the item up by id on every call.
ExtView9::Reader::Reader (ExtView9& v, const Item& i)
    : view (v)
    , id (i.id)
    , isList (i.isList)
{
    setInterceptsMouseClicks (false, false);
    setBounds (juce::Rectangle<float> (i.x, i.y, i.w, i.h).getSmallestIntegerContainer());
    setTitle (rowOf (i).name);
}

std::unique_ptr<juce::AccessibilityHandler> ExtView9::Reader::createAccessibilityHandler()
{
    struct Value : juce::AccessibilityValueInterface
    {
        explicit Value (Reader& r)
            : reader (r)
        {
        }
        const Item* item() const { return reader.view.findItem (reader.id); }
        const ExtParam& row() const { return rowOf (*item()); }
        bool isReadOnly() const override { return false; }
        double getCurrentValue() const override { return reader.view.valueOf (*item()); }
        void setValue (double v) override
        {
            const auto& r = row();
            // List values are rounded to an option index before they are stored.
            float value = juce::jlimit (r.min, r.max, (float) v);
            if (reader.isList)
                value = (float) juce::roundToInt (value);
            reader.view.edits->setOnce (reader.id, value);
            reader.view.repaint();
        }
        juce::String getCurrentValueAsString() const override
        {
            return valueText (*item(), (float) getCurrentValue());
        }
        void setValueAsString (const juce::String& text) override { setValue (text.getDoubleValue()); }
        AccessibleValueRange getRange() const override
        {
            const auto& r = row();
            // Lists step by one option, knobs by a hundredth of their range.
            return { { (double) r.min, (double) r.max }, reader.isList ? 1.0 : (double) (r.max - r.min) / 100.0 };
        }
        Reader& reader;
    };
    return std::make_unique<juce::AccessibilityHandler> (
        *this, isList ? juce::AccessibilityRole::comboBox : juce::AccessibilityRole::slider,
        juce::AccessibilityActions(), juce::AccessibilityHandler::Interfaces{ std::make_unique<Value> (*this) });
}

// Pointers into items go stale on rebuild, so readers and the drag target are cleared with it.
void ExtView9::build()
{
    items.clear();
    sections.clear();
    readers.clear();
    dragItem = nullptr;

    // x is the running left edge inside a band. It resets to 30 for each new band, and sections in
    // one band sit side by side with a 14-pixel gap.
    float x = 30.0f;
    auto addSection = [&] (const char* title, float bandY, float bandH, std::initializer_list<ItemSpec> specs)
    {
        // CHARACTER, for example, holds 5 knobs and 2 lists: 20 + 5·74 + 2·124 = 638, so SYNC
        // starts at 30 + 638 + 14 = 682.
        float width = 20.0f;
        for (const auto& s : specs)
            width += kAdvance[s.kind];
        sections.push_back ({ title, x, bandY, width, bandH });

        float ix = x + 12.0f;
        for (const auto& s : specs)
        {
            Item item;
            item.id = s.id;
            item.label = s.label;
            item.param = extIndex9 (s.id); // -1 for the cable look's values
            if (s.kind == knob)
            {
                item.sprite = s.sprite;
                // The 48-pixel knob sits 13 pixels in, leaving 13 on each side of its 74-pixel
                // advance.
                item.x = ix + 13.0f;
                item.y = bandY + 62.0f;
                item.w = item.h = 48.0f;
            }
            else
            {
                item.isList = true;
                item.x = ix + 4.0f;
                item.y = bandY + 48.0f;
                item.w = s.kind == wide ? 226.0f : 116.0f;
                // A list's height is its band's height minus 64, e.g. 216 in a 280 band.
                item.h = bandH - 64.0f;
            }
            jassert (item.param >= 0 || CableLook9::isLookId (s.id));
            items.push_back (item);
            ix += kAdvance[s.kind];
        }
        x += width + 14.0f;
    };

    addSection ("CHARACTER", 34, 230,
                { { "ambient", "AMBIENT", knob, "KM_teal" },
                  { "drift", "DRIFT", knob, "KM_teal" },
                  { "mismatch", "L/R", knob, "KM_orange" },
                  { "bus_drive", "DRIVE", knob, "KM_orange" },
                  { "vintage", "NOISE", knob, "KM_orange" },
                  { "chromatic", "TUNING", list, "" },
                  { "long_rel", "RELEASE", list, "" } });
    addSection ("SYNC", 34, 230,
                { { "sync_lfoa", "LFO A", list, "" },
                  { "lfoa_beats", "CYCLE", list, "" },
                  { "sync_lfob", "LFO B", list, "" },
                  { "lfob_beats", "CYCLE", list, "" },
                  { "sync_pulser", "PULSER", list, "" },
                  { "pulser_div", "DIV", list, "" } });
    x = 30.0f;
    addSection ("TOUCH KEYBOARD", 290, 280,
                { { "kb_mode", "MODE", list, "" },
                  { "kb_scale", "SCALE", wide, "" },
                  { "kb_root", "ROOT", wide, "" },
                  { "kb_dir", "ARP DIRECTION", list, "" },
                  { "kb_div", "CLOCK", list, "" },
                  { "kb_clock", "SOURCE", list, "" },
                  { "kb_bpm", "TEMPO", knob, "KL_red" } });
    addSection ("CABLES", 290, 280,
                { { CableLook9::kOpacityId, "OPACITY", knob, "KM_teal" },
                  { CableLook9::kSlackId, "SLACK", knob, "KM_teal" } });
    x = 30.0f;
    addSection ("EXPRESSION", 600, 280,
                { { "kb_porta", "PORTA", knob, "KM_green" },
                  { "kb_vib", "VIBRATO", knob, "KM_green" },
                  { "kb_vibspd", "SPEED", knob, "KM_green" },
                  { "kb_rise", "RISE", knob, "KM_green" },
                  { "kb_fall", "FALL", knob, "KM_green" },
                  { "kb_press", "PRESSURE", list, "" },
                  { "kb_hold", "ARP HOLD", list, "" },
                  { "kb_legato", "LEGATO", list, "" } });
    addSection ("MIDI AND SYSTEM", 600, 280,
                { { "midi_drone", "DRONE KEYS", list, "" },
                  { "bend_range", "BEND", wide, "" },
                  { "quality", "OVERSAMPLING", list, "" },
                  { "output", "OUTPUT", knob, "KM_orange" },
                  { "panel", "PANEL", list, "" } });
    // Every band's boxes end at one right edge, the widest band's: the last
    // box of a band takes the rest of the width (its items keep their places).
    float right = 0.0f;
    for (const auto& s : sections)
        right = std::max (right, s.x + s.w);
    // A section is last in its band when the next one has another top, or when it is the final
    // section overall; SYNC, for instance, is stretched to the common right edge.
    for (size_t i = 0; i < sections.size(); ++i)
        if (i + 1 == sections.size() || sections[i + 1].y != sections[i].y)
            sections[i].w = right - sections[i].x;
    for (const auto& item : items)
        addAndMakeVisible (readers.add (new Reader (*this, item))); // they draw nothing and take no clicks
    // Under the third band, at its sections' left edge.
    float below = 0.0f;
    for (const auto& sec : sections)
        below = std::max (below, sec.y + sec.h);
    // The lowest band ends at 600 + 280 = 880, so the switch's top is at 892.
    keysSwitch.area = { 42.0f, below + 12.0f, 300.0f, 20.0f };
    repaint();
}

// A linear search by id; null when no item has that id, e.g. after a rebuild.
const ExtView9::Item* ExtView9::findItem (const juce::String& id) const
{
    for (const auto& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}

float ExtView9::valueOf (const Item& item) const
{
    return item.param >= 0 ? proc.extValue (item.id.toRawUTF8()) : edits->plain (item.id);
}

ExtView9::Grid ExtView9::gridOf (const Item& item) const
{
    Grid grid;
    // For parameter rows, kind counts the options; cable look items get none.
    grid.n = item.param >= 0 ? extParams9()[(size_t) item.param].kind : 0;
    grid.cols = grid.n > 8 ? 2 : 1;
    // More than 8 options split into two columns. A list of 12 in a 216-high box gets 6 rows of
    // min(36, 17) = 17 pixels.
    grid.rows = (grid.n + grid.cols - 1) / grid.cols;
    grid.rowH = grid.rows > 0 ? juce::jmin (item.h / (float) grid.rows, 17.0f) : 0.0f;
    grid.colW = item.w / (float) grid.cols;
    return grid;
}

int ExtView9::optionAt (const Item& item, juce::Point<float> p) const
{
    const auto grid = gridOf (item);
    if (!item.isList || grid.n <= 0 || grid.rowH <= 0.0f)
        return -1;
    // Only a real row counts: the label above the list, the empty space below
    // its last row and the gap to the next list select nothing.
    const float dx = p.x - item.x, dy = p.y - item.y;
    if (dx < 0.0f || dx >= item.w || dy < 0.0f || dy >= grid.rowH * (float) grid.rows)
        return -1;
    const int column = (int) (dx / grid.colW);
    const int row = (int) (dy / grid.rowH);
    if (column >= grid.cols || row >= grid.rows)
        return -1;
    // Options run down the first column, then the next: with 6 rows, column 1 row 2 is option 8.
    const int index = row + column * grid.rows;
    return index < grid.n ? index : -1;
}

const ExtView9::Item* ExtView9::itemAt (juce::Point<float> p) const
{
    for (const auto& item : items)
    {
        // The hit area extends 6 pixels to each side and 18 above and below, taking in the label
        // and the value text. The first item in order wins.
        const juce::Rectangle<float> area (item.x - 6.0f, item.y - 18.0f, item.w + 12.0f, item.h + 36.0f);
        if (area.contains (p))
            return &item;
    }
    return nullptr;
}

juce::String ExtView9::tooltipAt (juce::Point<float> p) const
{
    if (keysSwitch.area.contains (p))
        return KeysSwitch9::kTooltip;
    const auto* item = itemAt (p);
    if (item == nullptr)
        return {};
    return juce::String (rowOf (*item).name) + ": " + valueText (*item, valueOf (*item))
           + (item->param >= 0 ? " (right-click for MIDI Learn, a typed value or the default)" : " (right-click for the default)");
}

void ExtView9::visibilityChanged()
{
    // A hidden page keeps no copy of the photograph.
    if (!isVisible() && photo.isValid())
    {
        photo = {};
        PanelPhotos9::trim();
    }
}

uint64_t ExtView9::signature() const
{
    uint64_t h = 0xcbf29ce484222325ull;
    constexpr uint64_t prime = 0x100000001B3ull;
    for (const auto& item : items)
    {
        // Values count to a thousandth, offset by 50000: 0.5 becomes 50500. The learned controller
        // is shifted by 2 before mixing.
        const auto c = (uint64_t) (int64_t) (valueOf (item) * 1000.0f + 50000.0f);
        const auto m = (uint64_t) (int64_t) (proc.midiLearnedCc (item.id) + 2);
        h = (h ^ c ^ m) * prime;
    }
    h = (h ^ (proc.computerKeys() ? 0x4B : 0)) * prime; // the switch, as a restored state may set it
    // The control waiting for a controller is marked on the page.
    const int waiting = proc.midiLearn().isArmed() ? proc.midiLearn().target() + 3 : 0;
    h = (h ^ (uint64_t) (int64_t) waiting) * prime;
    return h;
}

// Repaints only when a value, a controller, the switch or the learn state has changed since the
// last tick.
void ExtView9::timerCallback()
{
    const auto h = signature();
    if (h != lastHash)
    {
        lastHash = h;
        repaint();
    }
}

// A one-off edit, unlike the begin/set/end gesture of a knob drag.
void ExtView9::setSetting (const Item& item, float value)
{
    edits->setOnce (item.id, value);
}

//==============================================================================
void ExtView9::paintBackground (juce::Graphics& g, int panelColour)
{
    // The photograph has twice the view's resolution: resampled once for the
    // device pixels it lands on (scaled editor, HiDPI screens), not per
    // paint, and shared with the panel when it shows the same size.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Sizes in device pixels, at least 1: a 1527-wide view at scale 2 asks for 3054.
    const int pw = juce::jmax (1, juce::roundToInt ((float) getWidth() * scale));
    const int ph = juce::jmax (1, juce::roundToInt ((float) getHeight() * scale));
    // Resampled only when the colour or device size changes, or when the copy was dropped.
    if (photoColour != panelColour || photoWidth != pw || photoHeight != ph || !photo.isValid())
    {
        // The old copy is released before the new one is made, so both are not held at once.
        photo = {};
        photo = PanelPhotos9::scaled (Assets9::get(), panelColour, pw, ph);
        photoColour = panelColour;
        photoWidth = pw;
        photoHeight = ph;
    }
    if (!photo.isValid())
        return;
    // Only the margin around the card shows the photograph: leave out what the
    // card covers (all but its rounded corners), which saves most of the
    // resampling at window sizes that do not map pixels one to one.
    juce::Graphics::ScopedSaveState save (g);
    g.excludeClipRegion (juce::Rectangle<int> (16, 14, getWidth() - 32, getHeight() - 28));
    drawAtDevicePixels9 (g, photo, { 0.0f, 0.0f });
}

void ExtView9::paint (juce::Graphics& g)
{
    // The stored value is clamped to the four panel colours.
    const int panelColour = juce::jlimit (0, 3, (int) proc.extValue ("panel"));
    const auto card = col9::panelFill (panelColour);
    // Black (1) and Blue (3) cards take light ink; Cream and Maize take dark ink.
    const auto ink = (panelColour == 1 || panelColour == 3) ? juce::Colour (0xFFEEECE6) : juce::Colour (0xFF161616);
    const float w = (float) getWidth(), h = (float) getHeight();

    g.fillAll (juce::Colour (0xFF0E0E0F));
    paintBackground (g, panelColour);

    g.setColour (card);
    g.fillRoundedRectangle (12.0f, 10.0f, w - 24.0f, h - 20.0f, 4.0f);

    for (const auto& s : sections)
    {
        g.setColour (ink);
        g.drawRoundedRectangle (s.x, s.y, s.w, s.h, 4.0f, 1.2f);
        // The tab widens with its title: "CHARACTER" gets 97.8, while "SYNC" gets the 90 minimum.
        const float tabW = juce::jmax (8.2f * (float) s.title.length() + 24.0f, 90.0f);
        g.fillRoundedRectangle (s.x, s.y, tabW, 18.0f, 3.0f);
        g.setColour (card);
        g.setFont (col9::font (12.5f, true));
        g.drawText (s.title, juce::Rectangle<float> (s.x, s.y, tabW, 18.0f), juce::Justification::centred, false);
    }

    // The armed target is a parameter index, compared below with each item's place in
    // parameterIds; it is −1 when learn is not armed.
    const int waitingFor = proc.midiLearn().isArmed() ? proc.midiLearn().target() : -1;
    for (const auto& item : items)
    {
        if (item.isList)
            paintList (g, item, ink);
        else
            paintKnob (g, item, ink);

        // A small box above the item's top right corner, for its controller number.
        const juce::Rectangle<float> ccArea (item.x + item.w - 30.0f, item.y - 16.0f, 30.0f, 12.0f);
        const int cc = proc.midiLearnedCc (item.id);
        const bool waiting = waitingFor >= 0 && waitingFor == proc.parameterIds().indexOf (item.id);
        if (waiting)
        {
            // Armed for MIDI learn: the next controller moved lands here.
            g.setColour (juce::Colour (kLearnRed));
            g.drawRoundedRectangle (item.x - 5.0f, item.y - 3.0f, item.w + 10.0f, item.h + 6.0f, 4.0f, 1.6f);
            g.setFont (col9::font (9.0f, true));
            g.drawText ("CC ?", ccArea, juce::Justification::centredRight, false);
        }
        else if (cc >= 0)
        {
            g.setColour (juce::Colour (kLearnRed));
            g.setFont (col9::font (9.0f, true));
            g.drawText ("CC" + juce::String (cc), ccArea, juce::Justification::centredRight, false);
        }
    }

    keysSwitch.paint (g, ink, proc.computerKeys());

    g.setColour (dim (ink, kDimHelp));
    g.setFont (col9::font (11.0f, false));
    g.drawText (kHelp, juce::Rectangle<float> (30.0f, h - 64.0f, w - 60.0f, 20.0f), juce::Justification::centred, true);
}

// The arc marks the knob's travel from −150° to +150° around its centre.
void ExtView9::paintKnob (juce::Graphics& g, const Item& item, juce::Colour ink) const
{
    const auto& row = rowOf (item);
    const float v = valueOf (item);
    const float cx = item.x + item.w * 0.5f, cy = item.y + item.h * 0.5f;

    juce::Path arc;
    const float from = juce::degreesToRadians (-150.0f), to = juce::degreesToRadians (150.0f);
    arc.addCentredArc (cx, cy - 2.0f, 25.0f, 25.0f, 0.0f, from, to, true);
    g.setColour (dim (ink, kDimOption));
    g.strokePath (arc, juce::PathStrokeType (1.1f));

    const float span = row.max - row.min;
    const float t = span > 0.0f ? (v - row.min) / span : 0.0f;
    // Maps t onto ±150° within 128 frames per full turn: t = 0 gives −53, which wraps to 75; t =
    // 0.5 gives 0 and t = 1 gives 53.
    const int frame = (int) std::lround ((t * 300.0f - 150.0f) / 360.0f * 128.0f);
    const auto& knobs = Assets9::get().knobs;
    const auto sprite = knobs.find (item.sprite);
    if (sprite != knobs.end())
        sprites->draw (g, sprite->second, { cx, cy + 3.0f }, ((frame % 128) + 128) % 128, 1.25f);

    g.setColour (ink);
    g.setFont (col9::font (11.0f, true));
    g.drawText (item.label, juce::Rectangle<float> (cx - 50.0f, item.y + item.h + 6.0f, 100.0f, 14.0f),
                juce::Justification::centred, false);
    g.setColour (dim (ink, kDimValue));
    g.setFont (col9::font (10.0f, false));
    g.drawText (valueText (item, v), juce::Rectangle<float> (cx - 50.0f, item.y + item.h + 20.0f, 100.0f, 13.0f),
                juce::Justification::centred, false);
}

void ExtView9::paintList (juce::Graphics& g, const Item& item, juce::Colour ink) const
{
    const auto& row = extParams9()[(size_t) item.param];
    const auto grid = gridOf (item);
    // The selected option is the stored value rounded; it is compared with each option index.
    const int selected = (int) std::lround (valueOf (item));
    // Labels come from the "|"-separated choices; a missing label draws as empty text.
    const auto labels = juce::StringArray::fromTokens (row.choices != nullptr ? row.choices : "", "|", "");

    g.setColour (ink);
    g.setFont (col9::font (11.0f, true));
    g.drawText (item.label, juce::Rectangle<float> (item.x, item.y - 18.0f, item.w, 16.0f),
                juce::Justification::centredLeft, false);

    for (int i = 0; i < grid.n; ++i)
    {
        // Column-major placement, the same order that optionAt uses.
        const float colX = item.x + (float) (i / grid.rows) * grid.colW;
        const float rowY = item.y + (float) (i % grid.rows) * grid.rowH;
        const float cy = rowY + grid.rowH * 0.5f;
        const bool on = i == selected;
        if (on)
        {
            g.setColour (juce::Colour (0x55FF3020));
            g.fillEllipse (colX, cy - 6.0f, 12.0f, 12.0f);
            g.setColour (juce::Colour (0xFFFF3A24));
        }
        else
        {
            g.setColour (juce::Colour (0xFF4A2020));
        }
        g.fillEllipse (colX + 3.0f, cy - 3.0f, 6.0f, 6.0f);

        g.setColour (on ? ink : dim (ink, kDimOption));
        g.setFont (col9::font (10.5f, on));
        g.drawText (labels[i], juce::Rectangle<float> (colX + 15.0f, rowY, grid.colW - 15.0f, grid.rowH),
                    juce::Justification::centredLeft, true);
    }
}

//==============================================================================
juce::PopupMenu ExtView9::learnMenu (const Item& item) const
{
    // Parameters get the shared learn menu; cable look items only get a reset.
    if (item.param >= 0)
        return LearnMenu9::make (proc, item.id);
    // The cable look is no parameter: nothing to learn or type in.
    juce::PopupMenu menu;
    menu.addItem (LearnMenu9::reset, "Reset to default");
    return menu;
}

void ExtView9::applyMenuResult (const juce::String& id, int result)
{
    // Resolved by id because the menu answers later, after a possible rebuild; an id no longer
    // present does nothing.
    const auto* item = findItem (id);
    if (item == nullptr)
        return;
    if (item->param < 0)
    {
        if (result == LearnMenu9::reset)
            edits->setOnce (id, rowOf (*item).def);
    }
    else if (result == LearnMenu9::typed)
        valueEntry.open (proc, *edits, id);
    else
        LearnMenu9::apply (proc, *edits, id, result);
    repaint();
}

void ExtView9::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    // Only a plain click toggles the switch; a popup click there falls through to the item test.
    if (keysSwitch.area.contains (p) && !e.mods.isPopupMenu())
    {
        proc.setComputerKeys (!proc.computerKeys());
        repaint (keysSwitch.area.getSmallestIntegerContainer().expanded (2));
        if (onKeysSwitched)
            onKeysSwitched();
        return;
    }
    const auto* item = itemAt (p);
    if (item == nullptr)
        return;

    // Ctrl-click counts as a right-click, so a one-button mouse can reach the menu.
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
    {
        // The menu answers later; the page may be gone by then.
        juce::Component::SafePointer<ExtView9> safe (this);
        const juce::String id = item->id;
        menuOpen = true;
        learnMenu (*item).showMenuAsync (
            juce::PopupMenu::Options().withTargetComponent (this).withMousePosition().withDeletionCheck (*this),
            [safe, id] (int result)
            {
                if (safe == nullptr)
                    return;
                safe->menuOpen = false;
                if (result > 0)
                    safe->applyMenuResult (id, result);
            });
        return;
    }

    if (item->isList)
    {
        // A click outside any real row changes nothing.
        const int option = optionAt (*item, p);
        if (option >= 0)
            setSetting (*item, (float) option);
    }
    else
    {
        // Opens an edits gesture that mouseUp closes; the drag measures from this press.
        dragItem = item;
        dragStartY = p.y;
        dragStartValue = valueOf (*item);
        edits->begin ({ item->id });
    }
    repaint();
}

void ExtView9::mouseDrag (const juce::MouseEvent& e)
{
    if (dragItem == nullptr)
        return;
    const auto& row = rowOf (*dragItem);
    const float span = row.max - row.min;
    if (span <= 0.0f)
        return;
    // A full sweep takes 200 pixels; Shift moves in fine steps.
    const float fine = e.mods.isShiftDown() ? 0.15f : 1.0f;
    // A full range takes 200 pixels, measured from the starting value. With span 100 and start 30,
    // dragging up 50 pixels gives 55; with Shift it gives 33.75.
    const float t = (dragStartY - e.position.y) / 200.0f * fine + (dragStartValue - row.min) / span;
    edits->set (dragItem->id, row.min + juce::jlimit (0.0f, 1.0f, t) * span);
    repaint();
}

void ExtView9::mouseUp (const juce::MouseEvent&)
{
    // Ends the gesture only if a drag opened one.
    if (dragItem != nullptr)
        edits->end();
    dragItem = nullptr;
}

void ExtView9::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Only knobs react, and only inside their exact box, not the wider hit area.
    for (const auto& item : items)
        if (!item.isList && juce::Rectangle<float> (item.x, item.y, item.w, item.h).contains (e.position))
        {
            const float def = rowOf (item).def;
            // The second press of a double click has already opened a gesture.
            if (dragItem == &item)
                edits->set (item.id, def);
            else
                setSetting (item, def);
            repaint();
            return;
        }
}

} // namespace nv
