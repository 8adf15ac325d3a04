/*
 * Loads the panel's pictures and geometry from named resources and draws sprite cells. load()
 * keeps the four background JPEGs as raw bytes. It parses "ui_json" for the photograph geometry,
 * the layout and each sprite's cells and anchor, then builds the sprites. Knob sheets keep only
 * their PNG bytes, which Sprite9::sheet() decodes when a sheet is drawn; the other sprites are
 * decoded at once. get() builds one shared instance through embeddedResource, and project() and
 * draw() map panel millimetres to view pixels and place a cell there.
 */
#include "ui/panel/Assets9.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if DRV9_HAS_BINARY_DATA
#include "BinaryData.h"
#endif

namespace nv
{
namespace
{

// An absent or empty resource gives a null image; otherwise the image cache decodes the bytes or
// returns an earlier decoding of them.
juce::Image loadImage (const Assets9::ResourceFn& resource, const juce::String& name)
{
    int size = 0;
    const void* data = resource (name.toRawUTF8(), size);
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageCache::getFromMemory (data, size);
}

int intOr (const juce::var& v, const char* key, int fallback)
{
    const auto& p = v[key];
    return p.isVoid() ? fallback : static_cast<int> (p);
}

float floatOr (const juce::var& v, const char* key, float fallback)
{
    const auto& p = v[key];
    return p.isVoid() ? fallback : static_cast<float> (static_cast<double> (p));
}

// Missing properties give one frame in one column, a cell as wide as the image and a centred
// anchor. A 96-pixel image with no entry gets size 96 and anchor (48, 48). A null image with no
// "size" gets size 0, which draw() refuses.
Sprite9 makeSprite (const juce::var& entry, juce::Image image)
{
    Sprite9 s;
    s.size = intOr (entry, "size", image.isValid() ? image.getWidth() : 0);
    s.frames = intOr (entry, "frames", 1);
    s.cols = intOr (entry, "cols", 1);
    s.anchorX = floatOr (entry, "anchorX", static_cast<float> (s.size) * 0.5f);
    s.anchorY = floatOr (entry, "anchorY", static_cast<float> (s.size) * 0.5f);
    s.d = floatOr (entry, "d", 0.0f);
    s.image = std::move (image);
    return s;
}

// A sheet decoded on demand: its geometry from the document (the size from
// one decoding when the document has none).
Sprite9 makeLazySprite (const juce::var& entry, const Assets9::ResourceFn& resource, const juce::String& name)
{
    int size = 0;
    const void* data = resource (name.toRawUTF8(), size);
    if (data == nullptr || size <= 0)
        return makeSprite (entry, {});
    // With "size" given, nothing is decoded now. Without it, the PNG is decoded once to read its
    // width, and that image stays in the sprite, so sheet() returns it from then on.
    auto s = entry.hasProperty ("size") ? makeSprite (entry, {})
                                        : makeSprite (entry, juce::ImageFileFormat::loadFrom (data, (size_t) size));
    s.file = data;
    s.fileSize = size;
    return s;
}

} // namespace

// A kept image wins; otherwise the cache decodes the embedded bytes, and calls made while an
// earlier result is still held share it.
juce::Image Sprite9::sheet() const
{
    if (image.isValid() || file == nullptr || fileSize <= 0)
        return image;
    return juce::ImageCache::getFromMemory (file, fileSize);
}

// Without the generated resources every name comes back empty, so load() leaves every default in
// place.
const void* Assets9::embeddedResource (const char* name, int& size)
{
#if DRV9_HAS_BINARY_DATA
    return BinaryData::getNamedResource (name, size);
#else
    juce::ignoreUnused (name);
    size = 0;
    return nullptr;
#endif
}

const Assets9& Assets9::get()
{
    static const Assets9 instance = load (embeddedResource);
    return instance;
}

Assets9 Assets9::load (const ResourceFn& resource)
{
    Assets9 a;
    const char* const bgNames[4] = { "bg_cream_jpg", "bg_black_jpg", "bg_maize_jpg", "bg_blue_jpg" };
    for (int i = 0; i < 4; ++i)
        a.backgroundFiles[i].data = resource (bgNames[i], a.backgroundFiles[i].size);

    juce::var doc;
    {
        int size = 0;
        const void* data = resource ("ui_json", size);
        if (data != nullptr && size > 0)
            doc = juce::JSON::parse (juce::String::fromUTF8 (static_cast<const char*> (data), size));
    }

    // If "ui_json" is missing or fails to parse, doc is void and every lookup below is void too,
    // so the member defaults stay.
    const auto& bg = doc["background"];
    a.x0 = floatOr (bg, "x0", a.x0);
    a.y0 = floatOr (bg, "y0", a.y0);
    a.cosT = floatOr (bg, "cosT", a.cosT);
    a.sinT = floatOr (bg, "sinT", a.sinT);
    a.pxmm = floatOr (bg, "pxmm", a.pxmm);
    a.width = intOr (bg, "width", a.width);
    a.height = intOr (bg, "height", a.height);

    a.layout = doc["layout"];

    const auto& sprites = doc["sprites"];
    if (auto* knobs = sprites["knobs"].getDynamicObject())
        for (const auto& p : knobs->getProperties())
            a.knobs[p.name.toString()] = makeLazySprite (p.value, resource, "knob_" + p.name.toString() + "_png");
    if (auto* buttons = sprites["buttons"].getDynamicObject())
        for (const auto& p : buttons->getProperties())
            a.buttons[p.name.toString()] = makeSprite (p.value, loadImage (resource, p.value["file"].toString() + "_png"));

    const auto& bat = sprites["bat"];
    a.batUp = makeSprite (bat, loadImage (resource, "bat_up_png"));
    a.batMid = makeSprite (bat, loadImage (resource, "bat_mid_png"));
    a.batDown = makeSprite (bat, loadImage (resource, "bat_down_png"));
    a.dkey = makeSprite (sprites["dkey"], loadImage (resource, "dkey_down_png"));
    a.joy = makeSprite (sprites["joy"], loadImage (resource, "joy_cap_png"));

    const auto& plugs = sprites["plugs"];
    a.plugTopZ = floatOr (plugs, "topZ", 13.0f);
    for (const char* colour : col9::kCableCycle)
        a.plugs[colour] = makeSprite (plugs, loadImage (resource, juce::String ("plug_") + colour + "_png"));
    return a;
}

// Colours outside 0..3 and missing photographs give a null image. Nothing is kept, so every call
// decodes the JPEG again.
juce::Image Assets9::background (int colour) const
{
    if (colour < 0 || colour > 3)
        return {};
    const auto& file = backgroundFiles[colour];
    if (file.data == nullptr || file.size <= 0)
        return {};
    return juce::ImageFileFormat::loadFrom (file.data, (size_t) file.size);
}

// The result is in half photograph pixels, since the view is half the photograph's size. Depth
// tilts y: y is scaled by cosT and z lifts the point by z·sinT. With the defaults, (3, −7, 0)
// gives (30, 0).
juce::Point<float> Assets9::project (float x, float y, float z) const
{
    return { (x - x0) * pxmm * 0.5f, ((y - y0) * cosT - z * sinT) * pxmm * 0.5f };
}

void Assets9::draw (juce::Graphics& g, const Sprite9& sprite, juce::Point<float> point, int frame, float scale)
{
    const auto sheet = sprite.sheet();
    if (! sheet.isValid() || sprite.size <= 0 || sprite.frames <= 0 || sprite.cols <= 0)
        return;
    // k halves the scale because sheets have the photograph's resolution.
    const float k = scale * 0.5f;
    g.setOpacity (1.0f);
    // Wraps any frame into 0..frames−1, negatives included: with 128 frames, −1 gives 127 and 130
    // gives 2.
    const int i = ((frame % sprite.frames) + sprite.frames) % sprite.frames;
    // Frames run row by row: with 16 columns, frame 37 is column 5, row 2.
    const int column = i % sprite.cols;
    const int row = i / sprite.cols;
    const auto cell = sheet.getClippedImage ({ column * sprite.size, row * sprite.size, sprite.size, sprite.size });
    if (! g.getClipBounds().isEmpty())
        g.drawImageTransformed (cell, juce::AffineTransform::scale (k).translated (point.x - sprite.anchorX * k,
                                                                                  point.y - sprite.anchorY * k));
    g.setOpacity (1.0f);
}

namespace col9
{

juce::Colour led (const juce::String& word)
{
    if (word == "amber")
        return juce::Colour (0xFFFFB300);
    if (word == "blue")
        return juce::Colour (0xFF2AA8FF);
    if (word == "green")
        return juce::Colour (0xFF4CE000);
    return juce::Colour (0xFFFF3020);
}

juce::Colour cable (const juce::String& word)
{
    if (word == "red")
        return juce::Colour (0xFFB3231C);
    if (word == "blue")
        return juce::Colour (0xFF2452A8);
    if (word == "yellow")
        return juce::Colour (0xFFD8A21E);
    if (word == "green")
        return juce::Colour (0xFF2F8A3C);
    if (word == "white")
        return juce::Colour (0xFFD9D8D2);
    return juce::Colour (0xFF1C1C1E);
}

juce::Colour panelFill (int panelColour)
{
    static const juce::uint32 fills[4] = { 0xFFE6D8C4, 0xFF1E1E20, 0xFFD99A22, 0xFF2C5A88 };
    // Out-of-range colours are clamped, so −1 gives colour 0 and 7 gives colour 3.
    return juce::Colour (fills[juce::jlimit (0, 3, panelColour)]);
}

juce::Font font (float height, bool bold)
{
    return juce::Font ("Helvetica Neue", height, bold ? juce::Font::bold : juce::Font::plain);
}

} // namespace col9
} // namespace nv
