// The panel's asset store: sprite drawing, projection, loading defaults, and
// the shipped layout document checked against the instrument's tables.

#include "engine/PatchBay9.h"
#include "processor/Params9.h"
#include "ui/panel/Assets9.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace
{

// Holds a JUCE GUI initialiser for as long as the object lives. Each test that makes images,
// draws, builds fonts or reads the shipped store declares one first.
struct Gui
{
    juce::ScopedJuceInitialiser_GUI init;
};

// The embedded store; the caller holds a Gui while it uses it.
const nv::Assets9& shipped()
{
    return nv::Assets9::get();
}

// A 16 x 8 sheet of 4-pixel cells, each filled with a colour that encodes its index.
nv::Sprite9 numberedSheet()
{
    // Cell i has red = i, green = 255 − i and blue 40, so a cell's red channel gives back its
    // index. The anchor (2, 2) is the cell's centre, and 16 columns × 8 rows give 128 frames.
    nv::Sprite9 s;
    s.size = 4;
    s.frames = 128;
    s.cols = 16;
    s.anchorX = 2.0f;
    s.anchorY = 2.0f;
    // 64 × 32 is 16 cells of 4 pixels across by 8 down. The final argument clears the image to
    // transparent, so any pixel left unpainted reads as alpha 0.
    s.image = juce::Image (juce::Image::ARGB, 64, 32, true);
    juce::Graphics g (s.image);
    for (int i = 0; i < 128; ++i)
    {
        g.setColour (juce::Colour ((juce::uint8) i, (juce::uint8) (255 - i), 40));
        // Cells run row by row: cell i sits at column i % 16 and row i / 16. For example, 75 lands
        // at column 11, row 4, which is pixel (44, 16).
        g.fillRect ((i % 16) * 4, (i / 16) * 4, 4, 4);
    }
    return s;
}

// Draws one frame at scale 2 (one sheet pixel per view pixel) and reads the cell drawn.
int drawnCell (const nv::Sprite9& s, int frame)
{
    // The frame is drawn with its anchor on (4, 4) of an empty 8 × 8 image. At scale 2 the 4-pixel
    // cell covers view pixels 2..5, so pixel (4, 4) always shows a pixel from inside the chosen
    // cell.
    juce::Image out (juce::Image::ARGB, 8, 8, true);
    {
        // The inner scope ends the Graphics context before the pixels are read back.
        juce::Graphics g (out);
        nv::Assets9::draw (g, s, { 4.0f, 4.0f }, frame, 2.0f);
    }
    const auto c = out.getPixelAt (4, 4);
    // Returns −1 when nothing landed on the probed pixel. Otherwise it returns the red channel,
    // which numberedSheet made equal to the cell index.
    return c.getAlpha() == 0 ? -1 : c.getRed();
}

// Reads the "id" of every element of a layout list. A var that is not an array gives an empty set,
// and an id repeated within one list is kept once.
std::set<juce::String> idsOf (const juce::var& array)
{
    std::set<juce::String> ids;
    if (const auto* a = array.getArray())
        for (const auto& e : *a)
            ids.insert (e["id"].toString());
    return ids;
}

// Returns the first element whose "id" matches, or nullptr when there is none or the var is not an
// array. The pointer refers into the var's own array, so it stays usable only while that layout
// value is alive and unchanged.
const juce::var* findById (const juce::var& array, const juce::String& id)
{
    if (const auto* a = array.getArray())
        for (const auto& e : *a)
            if (e["id"].toString() == id)
                return &e;
    return nullptr;
}

} // namespace

TEST (Assets9, FramesWrapAndRunRowByRow)
{
    Gui gui;
    const auto sheet = numberedSheet();
    struct Case { int frame; int cell; };
    // Frame numbers wrap modulo 128 into 0..127, negatives included. −53 + 128 = 75, −1 becomes
    // 127, 128 becomes 0 and 203 becomes 75. Frame 17 checks that the sheet is read row by row:
    // row 1, column 1.
    const Case cases[] = { { -53, 75 }, { 75, 75 }, { 75 + 128, 75 }, { 0, 0 }, { -1, 127 }, { 128, 0 }, { 17, 17 } };
    for (const auto& c : cases)
        EXPECT_EQ (drawnCell (sheet, c.frame), c.cell) << "frame " << c.frame;
    // Cell 75 is column 11 of row 4.
    EXPECT_EQ (sheet.image.getPixelAt (11 * 4 + 1, 4 * 4 + 1).getRed(), 75);
}

TEST (Assets9, OneFrameSpriteIgnoresTheFrameNumber)
{
    Gui gui;
    // frames and cols keep the struct's defaults here. The test expects every frame number, even
    // negative or far out of range, to draw the single 4 × 4 orange picture.
    nv::Sprite9 s;
    s.size = 4;
    s.anchorX = s.anchorY = 2.0f;
    s.image = juce::Image (juce::Image::ARGB, 4, 4, true);
    s.image.clear (s.image.getBounds(), juce::Colours::orange);
    for (int frame : { 0, 1, 7, -3, 1000 })
        EXPECT_EQ (drawnCell (s, frame), juce::Colours::orange.getRed()) << "frame " << frame;
}

TEST (Assets9, AnchorLandsOnThePointAtEveryScale)
{
    Gui gui;
    nv::Sprite9 s;
    // The 8-pixel sheet has a 2 × 2 red block whose top-left pixel is the anchor (6, 2). Drawing
    // at (20, 20) should therefore put red exactly from (20, 20) onward and nothing at (19, 19).
    s.size = 8;
    s.anchorX = 6.0f;
    s.anchorY = 2.0f;
    s.image = juce::Image (juce::Image::ARGB, 8, 8, true);
    s.image.clear ({ 6, 2, 2, 2 }, juce::Colours::red);
    for (float scale : { 2.0f, 4.0f })
    {
        juce::Image out (juce::Image::ARGB, 40, 40, true);
        {
            juce::Graphics g (out);
            // Low resampling quality keeps each sheet pixel a hard-edged block, so the exact
            // colour comparisons below are not softened by filtering.
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            nv::Assets9::draw (g, s, { 20.0f, 20.0f }, 0, scale);
        }
        // k is view pixels per sheet pixel: scale 2 gives k = 1 and scale 4 gives k = 2. The red
        // block then spans 20..20 + 2k − 1, which is (23, 23) at scale 4.
        const int k = (int) (scale * 0.5f);
        EXPECT_EQ (out.getPixelAt (20, 20), juce::Colours::red) << "scale " << scale;
        EXPECT_EQ (out.getPixelAt (20 + 2 * k - 1, 20 + 2 * k - 1), juce::Colours::red) << "scale " << scale;
        EXPECT_EQ (out.getPixelAt (19, 19).getAlpha(), 0) << "scale " << scale;
        // The cell's top-left corner sits anchor * k above and left of the point.
        EXPECT_EQ (out.getPixelAt (20 - 6 * k - 1, 20).getAlpha(), 0);
    }
}

TEST (Assets9, MissingSheetsDrawNothing)
{
    Gui gui;
    juce::Image out (juce::Image::ARGB, 16, 16, true);
    {
        juce::Graphics g (out);
        // A default-constructed sprite has no image. The whole 16 × 16 target must stay
        // transparent, which shows that draw returns without painting anything.
        nv::Assets9::draw (g, nv::Sprite9 {}, { 8.0f, 8.0f }, 3, 1.0f);
    }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ (out.getPixelAt (x, y).getAlpha(), 0);
    // A knob whose colour word has no sheet finds no sprite to draw.
    EXPECT_EQ (shipped().knobs.count ("KM_purple"), 0u);
    // Knob sprites are keyed as size word, underscore, colour word.
    EXPECT_EQ (shipped().knobs.count ("KM_teal"), 1u);
}

TEST (Assets9, ProjectsPanelMillimetresToViewPixels)
{
    Gui gui;
    const auto& a = shipped();
    EXPECT_NEAR (a.cosT, 0.9902681f, 1e-6f);
    EXPECT_NEAR (a.sinT, 0.1391731f, 1e-6f);
    // x0 and y0 name the panel point that projects onto the view's top-left corner.
    const auto origin = a.project (a.x0, a.y0, 0.0f);
    EXPECT_NEAR (origin.x, 0.0f, 1e-4f);
    EXPECT_NEAR (origin.y, 0.0f, 1e-4f);
    // The expected values fit x' = (x − x0)·pxmm/2 and y' = (y − y0)·cosT·pxmm/2 − z·sinT·pxmm/2.
    // Here 107·3 = 321, and 107·0.99027·3 − 5·0.13917·3 ≈ 317.88 − 2.09 = 315.79.
    const auto p = a.project (100.0f, 100.0f, 5.0f);
    EXPECT_NEAR (p.x, 321.0f, 1e-3f);
    EXPECT_NEAR (p.y, 315.79f, 0.01f);
    // Height lifts a point straight up the view by z * sinT * pxmm / 2.
    EXPECT_NEAR (a.project (50.0f, 50.0f, 0.0f).y - a.project (50.0f, 50.0f, 10.0f).y, 10.0f * 0.1391731f * 3.0f, 1e-3f);
}

TEST (Assets9, WithoutTheLayoutDocumentTheDefaultsHold)
{
    Gui gui;
    // The loader callback hides only "ui_json", so every picture still comes from the embedded
    // resources while the layout document is missing.
    const auto a = nv::Assets9::load ([] (const char* name, int& size) -> const void* {
        if (juce::String (name) == "ui_json")
        {
            size = 0;
            return nullptr;
        }
        return nv::Assets9::embeddedResource (name, size);
    });
    // The view is half the photograph size, rounded down: 3054/2 = 1527 and 1913/2 = 956.5, which
    // becomes 956.
    EXPECT_EQ (a.width, 3054);
    EXPECT_EQ (a.height, 1913);
    EXPECT_EQ (a.viewWidth(), 1527);
    EXPECT_EQ (a.viewHeight(), 956);
    EXPECT_FLOAT_EQ (a.x0, -7.0f);
    EXPECT_FLOAT_EQ (a.y0, -7.0f);
    // These fallbacks are rounded. The shipped store's cosT and sinT differ from them, as the
    // projection test shows.
    EXPECT_FLOAT_EQ (a.cosT, 0.99f);
    EXPECT_FLOAT_EQ (a.sinT, 0.139f);
    EXPECT_FLOAT_EQ (a.pxmm, 6.0f);
    EXPECT_FLOAT_EQ (a.plugTopZ, 13.0f);
    // Knobs and buttons both stay empty because their sprites are listed by the layout document.
    EXPECT_TRUE (a.layout.isVoid());
    EXPECT_TRUE (a.knobs.empty());
    EXPECT_TRUE (a.buttons.empty());
    // The plugs' colours come from the cable colour cycle, not from the document:
    // their pictures still load, each as a one-frame sprite as wide as its picture.
    ASSERT_EQ (a.plugs.size(), 6u);
    for (const auto& [colour, s] : a.plugs)
    {
        EXPECT_TRUE (s.image.isValid()) << colour;
        EXPECT_EQ (s.size, s.image.getWidth()) << colour;
        EXPECT_EQ (s.frames, 1);
        EXPECT_FLOAT_EQ (s.anchorY, (float) s.size * 0.5f);
    }
    // The background photographs are separate resources, so they load without the layout document.
    EXPECT_TRUE (a.background (0).isValid());
}

TEST (Assets9, NothingEmbeddedLeavesNullPicturesAndDefaults)
{
    Gui gui;
    // Every lookup fails here. Pictures come out null and the joystick sprite has size 0, yet the
    // view size still comes from the built-in defaults rather than from any picture.
    const auto a = nv::Assets9::load ([] (const char*, int& size) -> const void* {
        size = 0;
        return nullptr;
    });
    for (int colour = 0; colour < 4; ++colour)
        EXPECT_FALSE (a.background (colour).isValid()) << colour;
    EXPECT_FALSE (a.joy.image.isValid());
    EXPECT_EQ (a.joy.size, 0);
    EXPECT_EQ (a.viewWidth(), 1527);
    EXPECT_EQ (a.viewHeight(), 956);
}

TEST (Assets9, ShippedPhotographsMakeA1527By992View)
{
    Gui gui;
    const auto& a = shipped();
    EXPECT_EQ (a.width, 3054);
    // With the photographs loaded the height is 1984, not the default 1913, and it matches every
    // background's height. That makes the view 1984/2 = 992 pixels tall.
    EXPECT_EQ (a.height, 1984);
    EXPECT_EQ (a.viewWidth(), 1527);
    EXPECT_EQ (a.viewHeight(), 992);
    EXPECT_FLOAT_EQ (a.pxmm, 6.0f);
    EXPECT_FLOAT_EQ (a.x0, -7.0f);
    EXPECT_FLOAT_EQ (a.y0, -7.0f);
    for (int colour = 0; colour < 4; ++colour)
    {
        const auto bg = a.background (colour);
        ASSERT_TRUE (bg.isValid());
        EXPECT_EQ (bg.getWidth(), 3054);
        EXPECT_EQ (bg.getHeight(), 1984);
    }
}

TEST (Assets9, SpriteSheetsHaveTheirGeometry)
{
    Gui gui;
    const auto& a = shipped();
    struct Knob { const char* key; int size; float ax, ay, d; };
    // In every knob row, anchorX is half the cell and anchorY sits 13.0715 pixels below the cell
    // centre. For example, 102/2 = 51 and 51 + 13.0715 = 64.0715, and the same holds for 127, 138,
    // 161 and 167.
    const Knob knobs[] = {
        { "KS_black", 102, 51.0f, 64.0715f, 8.0f },     { "KM_black", 127, 63.5f, 76.5715f, 12.1f },
        { "KM_green", 127, 63.5f, 76.5715f, 12.1f },    { "KM_grey", 127, 63.5f, 76.5715f, 12.1f },
        { "KM_orange", 127, 63.5f, 76.5715f, 12.1f },   { "KM_red", 127, 63.5f, 76.5715f, 12.1f },
        { "KM_teal", 127, 63.5f, 76.5715f, 12.1f },     { "KL_green", 138, 69.0f, 82.0715f, 14.0f },
        { "KL_red", 138, 69.0f, 82.0715f, 14.0f },      { "RSO_black", 138, 69.0f, 82.0715f, 14.0f },
        { "KXL_orange", 161, 80.5f, 93.5715f, 17.9f },  { "RSW_green", 167, 83.5f, 96.5715f, 18.8f },
    };
    EXPECT_EQ (a.knobs.size(), std::size (knobs));
    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.key);
        const auto it = a.knobs.find (k.key);
        ASSERT_NE (it, a.knobs.end());
        const auto& s = it->second;
        EXPECT_EQ (s.size, k.size);
        EXPECT_EQ (s.frames, 128);
        EXPECT_EQ (s.cols, 16);
        EXPECT_FLOAT_EQ (s.anchorX, k.ax);
        EXPECT_FLOAT_EQ (s.anchorY, k.ay);
        EXPECT_FLOAT_EQ (s.d, k.d);
        const auto sheet = s.sheet();
        ASSERT_TRUE (sheet.isValid());
        // Knob sheets are 16 columns × 8 rows of square cells. KS_black, for instance, is 1632 ×
        // 816.
        EXPECT_EQ (sheet.getWidth(), 16 * k.size);
        EXPECT_EQ (sheet.getHeight(), 8 * k.size);
    }
    struct One { const nv::Sprite9* sprite; const char* what; int size; float ax, ay; };
    // at() throws when the key is missing, and gtest reports that as a failure of this test.
    auto button = [&] (const char* key) { return &a.buttons.at (key); };
    // One-frame sprites are square pictures with anchorX at half the width. Their anchorY offsets
    // below centre are shared per kind: 4.7533 for buttons, 11.8832 for the bats, 9.5066 for dkey
    // and 29.708 for joy and plugs.
    const One ones[] = {
        { button ("black_5.0"), "black_5.0", 66, 33.0f, 37.7533f },  { button ("black_5.5"), "black_5.5", 69, 34.5f, 39.2533f },
        { button ("black_6.5"), "black_6.5", 75, 37.5f, 42.2533f },  { button ("grey_6.5"), "grey_6.5", 75, 37.5f, 42.2533f },
        { button ("light_6.5"), "light_6.5", 75, 37.5f, 42.2533f },  { button ("red_9.5"), "red_9.5", 93, 46.5f, 51.2533f },
        { &a.batUp, "bat up", 108, 54.0f, 65.8832f },  { &a.batMid, "bat mid", 108, 54.0f, 65.8832f },
        { &a.batDown, "bat down", 108, 54.0f, 65.8832f }, { &a.dkey, "dkey", 144, 72.0f, 81.5066f },
        { &a.joy, "joy", 120, 60.0f, 89.7080f },
        { &a.plugs.at ("red"), "plug red", 108, 54.0f, 83.7080f },   { &a.plugs.at ("black"), "plug black", 108, 54.0f, 83.7080f },
    };
    for (const auto& o : ones)
    {
        SCOPED_TRACE (o.what);
        EXPECT_EQ (o.sprite->size, o.size);
        EXPECT_EQ (o.sprite->frames, 1);
        EXPECT_FLOAT_EQ (o.sprite->anchorX, o.ax);
        EXPECT_FLOAT_EQ (o.sprite->anchorY, o.ay);
        ASSERT_TRUE (o.sprite->image.isValid());
        EXPECT_EQ (o.sprite->image.getWidth(), o.size);
        EXPECT_EQ (o.sprite->image.getHeight(), o.size);
    }
    // Six button sprites, one for each colour_diameter key used by buttonGroups below.
    EXPECT_EQ (a.buttons.size(), 6u);
    EXPECT_FLOAT_EQ (a.plugTopZ, 13.0f);
    std::vector<juce::String> plugOrder;
    for (const auto& p : a.plugs)
        plugOrder.push_back (p.first);
    EXPECT_EQ (plugOrder.size(), 6u);
    // Every colour of the cable cycle must have a plug picture, because plug colours follow that
    // cycle.
    for (const char* c : nv::col9::kCableCycle)
        EXPECT_TRUE (a.plugs.at (c).image.isValid()) << c;
}

TEST (Assets9, SpritesShowTheObjectAtTheAnchor)
{
    Gui gui;
    // The object's foot is at the anchor: the pixel there is opaque, the cell corners are clear.
    const auto& a = shipped();
    // Collects every knob and button sprite plus one key and one plug, so the anchor check below
    // runs over the same rule for each.
    std::vector<std::pair<juce::String, const nv::Sprite9*>> all;
    for (const auto& [k, s] : a.knobs)
        all.emplace_back ("knob " + k, &s);
    for (const auto& [k, s] : a.buttons)
        all.emplace_back ("button " + k, &s);
    all.emplace_back ("dkey", &a.dkey);
    all.emplace_back ("plug", &a.plugs.at ("yellow"));
    for (const auto& [name, s] : all)
    {
        SCOPED_TRACE (name);
        // sheet() starts with frame 0, whose cell is the sheet's top-left. The anchor and the
        // corners (0, 0) and (size − 1, size − 1) all lie inside that first cell. The alpha
        // threshold of 200 allows for soft edges.
        const int ax = (int) s->anchorX, ay = (int) s->anchorY;
        const auto sheet = s->sheet();
        EXPECT_GT (sheet.getPixelAt (ax, ay).getAlpha(), 200);
        EXPECT_EQ (sheet.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (sheet.getPixelAt (s->size - 1, s->size - 1).getAlpha(), 0);
    }
}

TEST (Assets9, KnobFramesTurnClockwise)
{
    Gui gui;
    // Frame 0 points to twelve o'clock, frame 32 to three o'clock: the pointer's white line
    // brightens the spot above the centre in frame 0 but not in frame 64 (six o'clock), and
    // the spot right of it in frame 32 but not in frame 96 (nine o'clock). (Left of the
    // centre the cap's highlight is already white.)
    const auto& s = shipped().knobs.at ("KL_red");
    const auto sheet = s.sheet();
    // Sums brightness over a 3 × 3 patch, so the largest possible sum is 9. The knob's centre is
    // taken 12 pixels above the anchor. For KL_red (size 138, anchor 69, 82.07) that is pixel (69,
    // 70) within the frame's cell.
    auto brightness = [&] (int frame, int dx, int dy) {
        // Frames 0, 32, 64 and 96 all fall in column 0, at rows 0, 2, 4 and 6.
        const int col = frame % s.cols, row = frame / s.cols;
        const int cx = col * s.size + (int) s.anchorX, cy = row * s.size + (int) s.anchorY - 12;
        float sum = 0.0f;
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x)
                sum += sheet.getPixelAt (cx + dx + x, cy + dy + y).getBrightness();
        return sum;
    };
    // A margin of 1.0 in summed brightness means the pointer must clearly brighten the spot, not
    // merely differ by noise.
    EXPECT_GT (brightness (0, 0, -16), brightness (64, 0, -16) + 1.0f);
    EXPECT_GT (brightness (32, 16, 0), brightness (96, 16, 0) + 1.0f);
    EXPECT_GT (brightness (64, 0, 16), brightness (0, 0, 16) + 1.0f);
}

namespace
{

// Holds the values expected in the layout entries of each knob it lists. key is the sprite key
// rebuilt from the entry's "size" and "color", and the other fields match the entry's fields of
// the same names.
struct KnobGroup
{
    const char* key;
    float d, a0, a1;
    int steps;
    std::vector<juce::String> ids;
};

// Drones form the outer loop and suffixes the inner one. ({ "att", "rls" }, { 1, 2 }) gives
// d1_att, d1_rls, d2_att, d2_rls.
std::vector<juce::String> droneIds (std::initializer_list<const char*> suffixes, std::initializer_list<int> drones)
{
    std::vector<juce::String> ids;
    for (int n : drones)
        for (const char* s : suffixes)
            ids.push_back ("d" + juce::String (n) + "_" + s);
    return ids;
}

// Concatenates the parts in order and keeps duplicates.
std::vector<juce::String> join (std::initializer_list<std::vector<juce::String>> parts)
{
    std::vector<juce::String> out;
    for (const auto& p : parts)
        out.insert (out.end(), p.begin(), p.end());
    return out;
}

// The groups list 120 ids: 38 + 14 + 8 + 2 + 2 + 8 + 11 + 1 + 10 + 10 + 13 + 2 + 1. KL_red appears
// twice, because kb_enc uses the same sprite with a 0..360 sweep.
std::vector<KnobGroup> knobGroups()
{
    return {
        { "KS_black", 8.0f, -150.0f, 150.0f, 0,
          join ({ droneIds ({ "tune1", "tune2", "tune3", "tune4", "tune5", "att", "rls", "cv" }, { 1, 2, 4, 5 }),
                  { "d3_att", "d3_rls", "d6_att", "d6_rls", "flt_mod_l", "flt_mod_r" } }) },
        { "KM_teal", 12.1f, -150.0f, 150.0f, 0,
          join ({ droneIds ({ "volt" }, { 1, 2, 4, 5 }), droneIds ({ "rate", "fmamt", "div", "pitch", "noise" }, { 3, 6 }) }) },
        { "KL_green", 14.0f, -150.0f, 150.0f, 0,
          { "vcoa_fm", "vcoa_tune", "vcoa_shape", "vcoa_pw", "vcob_fm", "vcob_tune", "vcob_shape", "vcob_pw" } },
        { "RSO_black", 14.0f, -125.0f, 125.0f, 8, { "vcoa_oct", "vcob_oct" } },
        { "RSW_green", 18.8f, -125.0f, 125.0f, 6, { "vcoa_wave", "vcob_wave" } },
        { "KM_green", 12.1f, -150.0f, 150.0f, 0, { "ega_a", "ega_d", "ega_s", "ega_r", "egb_a", "egb_d", "egb_s", "egb_r" } },
        { "KM_orange", 12.1f, -150.0f, 150.0f, 0,
          { "fx_x", "fx_y", "fx_z", "fx_blend", "width", "flt_freq_l", "flt_res_l", "flt_dist", "flt_gain", "flt_freq_r",
            "flt_res_r" } },
        { "KXL_orange", 17.9f, -150.0f, 150.0f, 0, { "master" } },
        { "KM_black", 12.1f, -135.0f, 135.0f, 0,
          { "mix_pan1", "mix_pan2", "mix_pan3", "mix_pan4", "mix_pan5", "mix_pan6", "mix_pan7", "mix_pan8", "mix_pan9",
            "mix_pan10" } },
        { "KM_grey", 12.1f, -135.0f, 135.0f, 0,
          { "mix_vol1", "mix_vol2", "mix_vol3", "mix_vol4", "mix_vol5", "mix_vol6", "mix_vol7", "mix_vol8", "mix_vol9",
            "mix_vol10" } },
        { "KL_red", 14.0f, -150.0f, 150.0f, 0,
          { "lfoa_wave", "lfoa_rate", "joy_offx", "joy_offy", "seq_pulser", "seq_step1", "seq_step2", "seq_step3",
            "seq_step4", "seq_step5", "pre_gain", "lfob_wave", "lfob_rate" } },
        { "KM_red", 12.1f, -150.0f, 150.0f, 0, { "ef_att", "ef_rls" } },
        { "KL_red", 14.0f, 0.0f, 360.0f, 0, { "kb_enc" } },
    };
}

struct ButtonGroup
{
    const char* key;
    const char* kind;
    std::vector<juce::String> ids;
};

// The groups list 63 ids: 24 + 20 + 6 + 7 + 4 + 2. Keys take the form colour_diameter, with the
// diameter given to one decimal.
std::vector<ButtonGroup> buttonGroups()
{
    return {
        { "black_6.5", "latch",
          join ({ droneIds ({ "mute1", "mute2", "mute3", "mute4", "mute5" }, { 1, 2, 4, 5 }),
                  { "ega_hold", "ega_loop", "egb_hold", "egb_loop" } }) },
        { "grey_6.5", "latch", droneIds ({ "mod1", "mod2", "mod3", "mod4", "mod5" }, { 1, 2, 4, 5 }) },
        { "light_6.5", "latch", { "d1_hold", "d2_hold", "d4_hold", "d5_hold", "d3_hold", "d6_hold" } },
        { "black_5.5", "latch", { "d3_x10", "d3_fm", "d3_am", "d6_x10", "d6_fm", "d6_am", "flt_link" } },
        { "black_5.0", "latch", { "d3_hi", "d6_hi", "flt_bp_l", "flt_bp_r" } },
        { "red_9.5", "momentary", { "kb_down", "kb_up" } },
    };
}

} // namespace

TEST (Assets9Layout, EveryKnobHasItsGroupsSpriteAndAngles)
{
    Gui gui;
    const auto& layout = shipped().layout;
    const auto* knobs = layout["knobs"].getArray();
    ASSERT_NE (knobs, nullptr);
    EXPECT_EQ (knobs->size(), 120);
    std::map<juce::String, int> seen;
    // Counts every id in the knob list, so an id repeated in the document shows up as a count
    // above 1.
    for (const auto& k : *knobs)
        ++seen[k["id"].toString()];
    size_t listed = 0;
    for (const auto& group : knobGroups())
        for (const auto& id : group.ids)
        {
            SCOPED_TRACE (id);
            ++listed;
            EXPECT_EQ (seen[id], 1);
            const auto* k = findById (layout["knobs"], id);
            ASSERT_NE (k, nullptr);
            // The sprite key is rebuilt from the entry's fields, for example "KL" + "_" + "red",
            // exactly as EverySpriteKeyResolvesToALoadedSheet does.
            EXPECT_EQ ((*k)["size"].toString() + "_" + (*k)["color"].toString(), juce::String (group.key));
            EXPECT_FLOAT_EQ ((float) (*k)["d"], group.d);
            EXPECT_FLOAT_EQ ((float) (*k)["a0"], group.a0);
            EXPECT_FLOAT_EQ ((float) (*k)["a1"], group.a1);
            EXPECT_EQ ((int) (*k)["steps"], group.steps);
            EXPECT_TRUE (juce::StringArray ({ "dot", "arc", "ticks", "legend", "none" }).contains ((*k)["scale"].toString()));
        }
    // Each listed id is found exactly once, and the count matches the 120 entries of the
    // document's knob list.
    EXPECT_EQ (listed, 120u);
}

TEST (Assets9Layout, EveryButtonAndToggleHasItsGroup)
{
    Gui gui;
    const auto& layout = shipped().layout;
    ASSERT_NE (layout["buttons"].getArray(), nullptr);
    EXPECT_EQ (layout["buttons"].getArray()->size(), 63);
    size_t listed = 0;
    for (const auto& group : buttonGroups())
        for (const auto& id : group.ids)
        {
            SCOPED_TRACE (id);
            ++listed;
            const auto* b = findById (layout["buttons"], id);
            ASSERT_NE (b, nullptr);
            // The diameter is formatted with one decimal, so d = 5 gives "black_5.0" and d = 6.5
            // gives "black_6.5".
            EXPECT_EQ ((*b)["color"].toString() + "_" + juce::String ((double) (*b)["d"], 1), juce::String (group.key));
            EXPECT_EQ ((*b)["kind"].toString(), juce::String (group.kind));
        }
    EXPECT_EQ (listed, 63u);
    EXPECT_FLOAT_EQ ((float) (*findById (layout["buttons"], "kb_down"))["x"], 225.5f);
    EXPECT_FLOAT_EQ ((float) (*findById (layout["buttons"], "kb_up"))["x"], 269.7f);
    EXPECT_FLOAT_EQ ((float) (*findById (layout["buttons"], "kb_up"))["y"], 245.1f);

    struct Toggle { const char* id; float x, y; int positions; };
    const Toggle toggles[] = {
        { "fx_prog_l", 238.6f, 68.4f, 3 },  { "fx_prog_r", 256.4f, 68.4f, 3 }, { "lfoa_speed", 39.8f, 195.0f, 3 },
        { "lfob_speed", 469.3f, 195.0f, 3 }, { "seq_stages", 166.5f, 192.4f, 3 }, { "seq_gate1", 193.1f, 196.0f, 2 },
        { "seq_gate2", 217.5f, 196.0f, 2 },  { "seq_gate3", 241.8f, 196.0f, 2 }, { "seq_gate4", 266.2f, 196.0f, 2 },
        { "seq_gate5", 290.6f, 196.0f, 2 },
    };
    ASSERT_NE (layout["toggles"].getArray(), nullptr);
    EXPECT_EQ (layout["toggles"].getArray()->size(), (int) std::size (toggles));
    for (const auto& t : toggles)
    {
        SCOPED_TRACE (t.id);
        const auto* e = findById (layout["toggles"], t.id);
        ASSERT_NE (e, nullptr);
        EXPECT_FLOAT_EQ ((float) (*e)["x"], t.x);
        EXPECT_FLOAT_EQ ((float) (*e)["y"], t.y);
        EXPECT_EQ ((int) (*e)["positions"], t.positions);
        // The positions are the parameter's choices.
        EXPECT_EQ ((int) nv::panelParam9 (nv::panelIndex9 (t.id)).kind, t.positions);
    }
}

TEST (Assets9Layout, ControlsCoverThePanelParametersAndNothingElse)
{
    Gui gui;
    const auto& layout = shipped().layout;
    std::map<juce::String, int> controls;
    // Ids are collected per list. An id that appears in two different lists is therefore counted
    // twice and fails the count == 1 check below.
    for (const char* list : { "knobs", "buttons", "toggles" })
        for (const auto& id : idsOf (layout[list]))
            ++controls[id];
    // The joystick and the cartridge slot set the remaining four parameters.
    const std::set<juce::String> notControls { "joy_x", "joy_y", "fx_cart_l", "fx_cart_r" };
    // Each of the 194 panel parameter rows must have exactly one control, except the four in
    // notControls. That accounts for 190 of the 120 + 63 + 10 = 193 control ids and leaves the
    // three in extra.
    for (int row = 0; row < 194; ++row)
    {
        const juce::String id (nv::panelParam9 (row).id);
        EXPECT_EQ (controls.count (id), notControls.count (id) ? 0u : 1u) << id;
    }
    const std::set<juce::String> extra { "kb_enc", "kb_down", "kb_up" };
    std::set<juce::String> extraSeen;
    for (const auto& [id, count] : controls)
    {
        EXPECT_EQ (count, 1) << id;
        // A negative index means the id is not a panel parameter. Only the keyboard encoder and
        // its two buttons may be such controls.
        if (nv::panelIndex9 (id.toRawUTF8()) < 0)
        {
            EXPECT_EQ (extra.count (id), 1u) << id;
            extraSeen.insert (id);
        }
    }
    EXPECT_EQ (extraSeen, extra);
}

TEST (Assets9Layout, EverySpriteKeyResolvesToALoadedSheet)
{
    Gui gui;
    const auto& a = shipped();
    for (const auto& k : *a.layout["knobs"].getArray())
    {
        // Every knob and button in the document must map to a loaded sprite under the same key
        // format that the sprite maps use.
        const auto key = k["size"].toString() + "_" + k["color"].toString();
        ASSERT_EQ (a.knobs.count (key), 1u) << key;
        EXPECT_TRUE (a.knobs.at (key).sheet().isValid()) << key;
    }
    for (const auto& b : *a.layout["buttons"].getArray())
    {
        const auto key = b["color"].toString() + "_" + juce::String ((double) b["d"], 1);
        ASSERT_EQ (a.buttons.count (key), 1u) << key;
        EXPECT_TRUE (a.buttons.at (key).image.isValid()) << key;
    }
    for (const auto* s : { &a.batUp, &a.batMid, &a.batDown, &a.dkey, &a.joy })
        EXPECT_TRUE (s->image.isValid());
}

TEST (Assets9Layout, JacksSitAtTheJackTablesPositions)
{
    Gui gui;
    const auto* jacks = shipped().layout["jacks"].getArray();
    ASSERT_NE (jacks, nullptr);
    // The document's jacks must follow the jack table index by index, so order matters as well as
    // contents.
    ASSERT_EQ (jacks->size(), nv::jk9::kJackCount);
    for (int i = 0; i < nv::jk9::kJackCount; ++i)
    {
        const auto& row = nv::jk9::jacks[i];
        const auto& j = (*jacks)[i];
        SCOPED_TRACE (row.id);
        EXPECT_EQ (j["id"].toString(), juce::String (row.id));
        EXPECT_FLOAT_EQ ((float) j["x"], row.x);
        EXPECT_FLOAT_EQ ((float) j["y"], row.y);
        // A table direction of 1 means an output, and outputs are drawn dark. Every other
        // direction must be an input with "dark" false.
        EXPECT_EQ (j["io"].toString(), juce::String (row.dir == 1 ? "out" : "in"));
        EXPECT_EQ ((bool) j["dark"], row.dir == 1);
        EXPECT_TRUE (j["label"].toString().isNotEmpty());
    }
}

TEST (Assets9Layout, PositionsGivenForThePanel)
{
    Gui gui;
    const auto& layout = shipped().layout;
    // A missing entry gives (−1, −1). That matches no expected position, so the comparison fails
    // instead of dereferencing null.
    auto at = [&] (const char* list, const char* id) -> juce::Point<float> {
        const auto* e = findById (layout[list], id);
        return e == nullptr ? juce::Point<float> (-1.0f, -1.0f) : juce::Point<float> ((float) (*e)["x"], (float) (*e)["y"]);
    };
    EXPECT_EQ (at ("knobs", "d1_tune1"), juce::Point<float> (12.8f, 71.0f));
    EXPECT_EQ (at ("knobs", "d1_volt"), juce::Point<float> (76.3f, 78.6f));
    EXPECT_EQ (at ("knobs", "master"), juce::Point<float> (296.3f, 73.6f));
    EXPECT_EQ (at ("knobs", "kb_enc"), juce::Point<float> (247.5f, 245.0f));

    // Drones 2, 4 and 5 repeat drone 1 at their x offsets.
    const std::pair<int, float> offsets[] = { { 2, 81.3f }, { 4, 325.1f }, { 5, 406.4f } };
    for (const char* list : { "knobs", "buttons" })
        for (const auto& e : *layout[list].getArray())
        {
            const auto id = e["id"].toString();
            if (! id.startsWith ("d1_"))
                continue;
            for (const auto& [n, dx] : offsets)
            {
                // substring(2) keeps the "_tune1" part of "d1_tune1" and puts the other drone's
                // number in front of it.
                const auto other = "d" + juce::String (n) + id.substring (2);
                const auto p = at (list, other.toRawUTF8());
                EXPECT_NEAR (p.x, (float) e["x"] + dx, 1e-3f) << other;
                EXPECT_FLOAT_EQ (p.y, (float) e["y"]) << other;
            }
        }

    struct Led { const char* id; float x, y; const char* colour; };
    const Led leds[] = {
        { "d1_gate", 12.8f, 100.2f, "amber" },  { "d2_gate", 94.1f, 100.2f, "amber" },  { "d4_gate", 337.9f, 100.2f, "amber" },
        { "d5_gate", 419.2f, 100.2f, "amber" }, { "d3_gate", 12.8f, 163.7f, "amber" },  { "d6_gate", 419.2f, 163.7f, "amber" },
        { "d3_sh", 76.3f, 157.4f, "red" },      { "d6_sh", 482.7f, 157.4f, "red" },     { "ega", 215.0f, 153.6f, "amber" },
        { "egb", 312.5f, 153.6f, "amber" },     { "lfoa", 28.4f, 201.6f, "blue" },      { "joy_x", 84.0f, 192.4f, "red" },
        { "joy_y", 102.3f, 192.4f, "red" },     { "seq_step1", 193.1f, 187.9f, "red" }, { "seq_step2", 217.5f, 187.9f, "red" },
        { "seq_step3", 241.8f, 187.9f, "red" }, { "seq_step4", 266.2f, 187.9f, "red" }, { "seq_step5", 290.6f, 187.9f, "red" },
        { "pre_clip", 351.9f, 192.4f, "blue" }, { "ef_env", 402.2f, 192.4f, "red" },    { "ef_gate", 417.4f, 192.4f, "green" },
        { "lfob", 457.9f, 201.5f, "blue" },
    };
    ASSERT_EQ (layout["leds"].getArray()->size(), (int) std::size (leds));
    for (const auto& l : leds)
    {
        EXPECT_EQ (at ("leds", l.id), juce::Point<float> (l.x, l.y)) << l.id;
        EXPECT_EQ ((*findById (layout["leds"], l.id))["color"].toString(), juce::String (l.colour)) << l.id;
    }

    struct Rect { const char* id; float x0, y0, x1, y1; };
    // The bars repeat the drone offsets too: 69.2 + 81.3 = 150.5, and 69.2 + 325.1 = 394.3.
    const Rect bars[] = { { "d1_bar", 69.2f, 55.3f, 83.4f, 66.5f }, { "d2_bar", 150.5f, 55.3f, 164.7f, 66.5f },
                          { "d4_bar", 394.3f, 55.3f, 408.5f, 66.5f }, { "d5_bar", 475.6f, 55.3f, 489.8f, 66.5f } };
    ASSERT_EQ (layout["bars"].getArray()->size(), 4);
    for (const auto& b : bars)
    {
        const auto* e = findById (layout["bars"], b.id);
        ASSERT_NE (e, nullptr) << b.id;
        EXPECT_NEAR ((float) (*e)["x0"], b.x0, 1e-4f);
        EXPECT_NEAR ((float) (*e)["y0"], b.y0, 1e-4f);
        EXPECT_NEAR ((float) (*e)["x1"], b.x1, 1e-4f);
        EXPECT_NEAR ((float) (*e)["y1"], b.y1, 1e-4f);
    }
    const std::pair<int, float> orbs[] = { { 1, 70.0f }, { 2, 151.3f }, { 4, 395.1f }, { 5, 476.4f } };
    ASSERT_EQ (layout["orbs"].getArray()->size(), 4);
    // Orbs are checked by position in the list, so they must come in voice order 1, 2, 4, 5. Their
    // x values follow the same drone offsets from 70.0.
    for (int i = 0; i < 4; ++i)
    {
        const auto& o = (*layout["orbs"].getArray())[i];
        EXPECT_EQ ((int) o["voice"], orbs[i].first);
        EXPECT_NEAR ((float) o["x"], orbs[i].second, 1e-4f);
        EXPECT_FLOAT_EQ ((float) o["y"], 102.8f);
        EXPECT_FLOAT_EQ ((float) o["d"], 23.3f);
    }
    auto rect = [&] (const char* name) {
        const auto& r = layout[name];
        return juce::Rectangle<float>::leftTopRightBottom ((float) r["x0"], (float) r["y0"], (float) r["x1"], (float) r["y1"]);
    };
    EXPECT_EQ (rect ("slot"), juce::Rectangle<float>::leftTopRightBottom (231.9f, 49.7f, 263.3f, 61.5f));
    EXPECT_EQ (rect ("display"), juce::Rectangle<float>::leftTopRightBottom (233.5f, 254.0f, 261.5f, 266.0f));
    const auto& joy = layout["joystick"];
    EXPECT_FLOAT_EQ ((float) joy["x"], 37.2f);
    EXPECT_FLOAT_EQ ((float) joy["y"], 267.5f);
    EXPECT_FLOAT_EQ ((float) joy["d"], 23.5f);
    EXPECT_FLOAT_EQ ((float) joy["cap"], 10.1f);
    EXPECT_FLOAT_EQ ((float) joy["travel"], 6.0f);

    struct Key { int key; float x, y; };
    const Key keys[] = { { 1, 447.0f, 240.5f }, { 2, 447.0f, 267.5f }, { 3, 447.0f, 294.5f },
                         { 4, 467.0f, 240.5f }, { 5, 467.0f, 267.5f }, { 6, 467.0f, 294.5f } };
    ASSERT_EQ (layout["dronekeys"].getArray()->size(), 6);
    // Drone keys are searched by their key number, so the document may list them in any order.
    // They form two columns 20 mm apart and three rows 27 mm apart.
    for (const auto& k : keys)
    {
        bool found = false;
        for (const auto& e : *layout["dronekeys"].getArray())
            if ((int) e["key"] == k.key)
            {
                found = true;
                EXPECT_FLOAT_EQ ((float) e["x"], k.x) << k.key;
                EXPECT_FLOAT_EQ ((float) e["y"], k.y) << k.key;
                EXPECT_FLOAT_EQ ((float) e["s"], 17.0f) << k.key;
            }
        EXPECT_TRUE (found) << k.key;
    }
    const float px[] = { 95.0f, 119.7f, 144.0f, 168.5f, 193.1f, 217.5f, 278.0f, 302.2f, 327.0f, 351.5f, 376.1f, 400.6f };
    const float py[] = { 270.9f, 263.2f, 255.7f, 263.2f, 270.9f, 277.9f, 277.9f, 270.9f, 263.2f, 255.7f, 263.2f, 270.9f };
    const auto* plates = layout["plates"].getArray();
    ASSERT_EQ (plates->size(), 12);
    // Plates must appear in index order. The y values are symmetric: plates 0–5 mirror plates 6–11
    // around the gap between 217.5 and 278.0.
    for (int i = 0; i < 12; ++i)
    {
        const auto& p = (*plates)[i];
        EXPECT_EQ ((int) p["i"], i);
        EXPECT_FLOAT_EQ ((float) p["x"], px[i]);
        EXPECT_FLOAT_EQ ((float) p["y"], py[i]);
        EXPECT_FLOAT_EQ ((float) p["w"], 19.0f);
        EXPECT_FLOAT_EQ ((float) p["h"], 50.0f);
    }
}

TEST (Assets9Layout, NoTwoPartsOverlapAndAllStayOnThePanel)
{
    Gui gui;
    // Bodies as circles (knobs, buttons, toggle nuts, LED bezels, jack nuts, orbs)
    // and rectangles (plates, drone keys, slot, display, bars).
    const auto& layout = shipped().layout;
    // r > 0 marks a circle whose box is its bounding square. r == 0 marks a plain rectangle.
    struct Body { juce::String name; juce::Rectangle<float> box; float r; };
    std::vector<Body> bodies;
    auto circle = [&] (const juce::String& name, float x, float y, float r) {
        bodies.push_back ({ name, { x - r, y - r, 2 * r, 2 * r }, r });
    };
    auto box = [&] (const juce::String& name, juce::Rectangle<float> b) { bodies.push_back ({ name, b, 0.0f }); };
    for (const auto& k : *layout["knobs"].getArray())
        circle ("knob " + k["id"].toString(), k["x"], k["y"], (float) k["d"] * 0.5f);
    for (const auto& b : *layout["buttons"].getArray())
        circle ("button " + b["id"].toString(), b["x"], b["y"], (float) b["d"] * 0.5f + 0.5f);
    for (const auto& t : *layout["toggles"].getArray())
        circle ("toggle " + t["id"].toString(), t["x"], t["y"], 3.2f);
    for (const auto& l : *layout["leds"].getArray())
        circle ("led " + l["id"].toString(), l["x"], l["y"], 1.6f);
    for (const auto& j : *layout["jacks"].getArray())
        circle ("jack " + j["id"].toString(), j["x"], j["y"], 3.0f);
    for (const auto& o : *layout["orbs"].getArray())
        circle ("orb " + o["id"].toString(), o["x"], o["y"], (float) o["d"] * 0.5f);
    for (const auto& p : *layout["plates"].getArray())
        box ("plate " + p["i"].toString(), juce::Rectangle<float> ((float) p["w"], (float) p["h"]).withCentre ({ p["x"], p["y"] }));
    for (const auto& k : *layout["dronekeys"].getArray())
        box ("drone key " + k["key"].toString(), juce::Rectangle<float> ((float) k["s"], (float) k["s"]).withCentre ({ k["x"], k["y"] }));
    for (const auto& b : *layout["bars"].getArray())
        box (b["id"].toString(), juce::Rectangle<float>::leftTopRightBottom (b["x0"], b["y0"], b["x1"], b["y1"]));
    for (const char* name : { "slot", "display" })
    {
        const auto& r = layout[name];
        box (name, juce::Rectangle<float>::leftTopRightBottom (r["x0"], r["y0"], r["x1"], r["y1"]));
    }
    // The panel is 495 × 320 mm. Since a circle's box is its bounding square, containment of the
    // box keeps the whole circle on the panel.
    const juce::Rectangle<float> panel (0.0f, 0.0f, 495.0f, 320.0f);
    for (size_t i = 0; i < bodies.size(); ++i)
    {
        const auto& a = bodies[i];
        EXPECT_TRUE (panel.contains (a.box)) << a.name;
        // Each unordered pair is compared once, because j starts after i.
        for (size_t j = i + 1; j < bodies.size(); ++j)
        {
            const auto& b = bodies[j];
            bool overlap = false;
            if (a.r > 0 && b.r > 0)
                overlap = a.box.getCentre().getDistanceFrom (b.box.getCentre()) < a.r + b.r;
            else if (a.r > 0 || b.r > 0)
            {
                const auto& c = a.r > 0 ? a : b;
                const auto& r = a.r > 0 ? b : a;
                const auto centre = c.box.getCentre();
                // Clamping the circle's centre into the rectangle gives the rectangle's nearest
                // point. When the centre lies inside, the distance is 0 and any positive radius
                // overlaps.
                const juce::Point<float> nearest (juce::jlimit (r.box.getX(), r.box.getRight(), centre.x),
                                                  juce::jlimit (r.box.getY(), r.box.getBottom(), centre.y));
                overlap = centre.getDistanceFrom (nearest) < c.r;
            }
            else
                overlap = a.box.intersects (b.box);
            EXPECT_FALSE (overlap) << a.name << " overlaps " << b.name;
        }
    }
}

TEST (Assets9, ColourWords)
{
    struct Word { const char* word; juce::uint32 led, cable; };
    // Words other than amber, blue and green all give the red LED value. The empty word gives the
    // black cable, and amber's cable matches black's.
    const Word words[] = {
        { "amber", 0xFFFFB300, 0xFF1C1C1E }, { "blue", 0xFF2AA8FF, 0xFF2452A8 },  { "green", 0xFF4CE000, 0xFF2F8A3C },
        { "red", 0xFFFF3020, 0xFFB3231C },   { "yellow", 0xFFFF3020, 0xFFD8A21E }, { "white", 0xFFFF3020, 0xFFD9D8D2 },
        { "black", 0xFFFF3020, 0xFF1C1C1E }, { "", 0xFFFF3020, 0xFF1C1C1E },
    };
    for (const auto& w : words)
    {
        EXPECT_EQ (nv::col9::led (w.word).getARGB(), w.led) << w.word;
        EXPECT_EQ (nv::col9::cable (w.word).getARGB(), w.cable) << w.word;
    }
    const juce::uint32 fills[] = { 0xFFE6D8C4, 0xFF1E1E20, 0xFFD99A22, 0xFF2C5A88 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (nv::col9::panelFill (i).getARGB(), fills[i]);
    // The cable cycle runs in this fixed order, and the plug map must hold a picture for each of
    // its six words.
    const char* const cycle[] = { "red", "yellow", "blue", "green", "white", "black" };
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ (nv::col9::kCableCycle[i], cycle[i]);
}

TEST (Assets9, FontIsHelveticaNeueAtTheGivenHeight)
{
    Gui gui;
    // The font must come back with the requested height and weight and the "Helvetica Neue"
    // typeface name.
    const auto bold = nv::col9::font (13.0f, true);
    EXPECT_EQ (bold.getTypefaceName(), "Helvetica Neue");
    EXPECT_FLOAT_EQ (bold.getHeight(), 13.0f);
    EXPECT_TRUE (bold.isBold());
    const auto plain = nv::col9::font (11.0f, false);
    EXPECT_FALSE (plain.isBold());
    EXPECT_FLOAT_EQ (plain.getHeight(), 11.0f);
}
