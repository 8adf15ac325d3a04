#pragma once

// The panel's pictures and layout: the four background photographs, the
// sprite sheets of everything that moves or lights, and the parsed "ui_json"
// document that says where every control sits. Loaded once per process and
// shared read-only by the panel view and the settings page.

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>

namespace nv
{

// One sprite sheet: square cells, frames row by row.
struct Sprite9
{
    juce::Image image;     // the whole sheet, kept decoded; null when missing or when decoded on demand
    const void* file = nullptr; // the embedded PNG of a sheet decoded on demand (the knobs' large ones)
    int fileSize = 0;
    int size = 0;          // side of one cell, sheet pixels
    int frames = 1;        // number of frames
    int cols = 1;          // frame columns
    float anchorX = 0.0f;  // point of a cell placed on the target (the object's foot), sheet pixels
    float anchorY = 0.0f;
    float d = 0.0f;        // body diameter the sheet was rendered for, mm (descriptive)

    // The whole sheet: `image`, or the embedded PNG decoded through JUCE's
    // image cache, shared while anyone holds it and let go a few seconds
    // after (the sprite cells drawn are resampled copies: the 110 MB of
    // knob sheets are not kept for a window at rest).
    juce::Image sheet() const;
    // Whether there is a sheet to draw from.
    bool valid() const { return image.isValid() || (file != nullptr && fileSize > 0); }
    // What names the sheet in caches, the same for every decoding of it.
    const void* identity() const { return file != nullptr ? file : (const void*) image.getPixelData(); }
};

struct Assets9
{
    // A named embedded resource: its bytes and size, or nullptr/0 when absent.
    using ResourceFn = std::function<const void* (const char* name, int& size)>;

    // The four photographs, Cream, Black, Maize and Blue, as their embedded
    // JPEG bytes (null when missing). Each is decoded only when a view shows
    // that colour: see PanelPhotos9.
    struct PhotoBytes
    {
        const void* data = nullptr;
        int size = 0;
    };
    PhotoBytes backgroundFiles[4];
    std::map<juce::String, Sprite9> knobs;      // by sprite key, e.g. "KM_teal"
    std::map<juce::String, Sprite9> buttons;    // by sprite key, e.g. "black_6.5"
    std::map<juce::String, Sprite9> plugs;      // by cable colour name
    Sprite9 batUp, batMid, batDown;             // toggle lever positions
    Sprite9 dkey;                               // a pressed drone key
    Sprite9 joy;                                // the joystick cap
    float plugTopZ = 13.0f;                     // height of a plug's top above the panel, mm
    juce::var layout;                           // the "layout" object of "ui_json"
    float x0 = -7.0f, y0 = -7.0f;               // panel mm of the photograph's top-left pixel
    float cosT = 0.99f, sinT = 0.139f;          // the panel's tilt towards the viewer
    float pxmm = 6.0f;                          // photograph pixels per mm
    int width = 3054, height = 1913;            // photograph size, pixels

    // The process-wide store, loaded from the embedded resources on first use.
    static const Assets9& get();

    // A store loaded through `resource` (embeddedResource for get()).
    static Assets9 load (const ResourceFn& resource);

    // The plug-in's embedded resource of that name, or nullptr.
    static const void* embeddedResource (const char* name, int& size);

    // The photograph of panel colour 0..3 at its own size, decoded anew on
    // every call (tools and tests; the views share theirs through
    // PanelPhotos9). Null when missing.
    juce::Image background (int colour) const;

    // View position (logical pixels) of panel point (x, y) mm lying z mm above the panel.
    juce::Point<float> project (float x, float y, float z) const;

    // Size of the panel view in logical pixels: half the photograph, truncated.
    int viewWidth() const { return width / 2; }
    int viewHeight() const { return height / 2; }

    // Draws one cell of `sprite` with its anchor on `point` (view pixels);
    // negative frames wrap; nothing when the sheet is missing.
    static void draw (juce::Graphics& g, const Sprite9& sprite, juce::Point<float> point, int frame,
                      float scale = 1.0f);
};

// Colour words shared by the panel, the settings page and the cables.
namespace col9
{
// The cable colours in the order new cables take them.
inline constexpr const char* kCableCycle[6] = { "red", "yellow", "blue", "green", "white", "black" };

juce::Colour led (const juce::String& word);     // "amber", "blue", "green", else red
juce::Colour cable (const juce::String& word);   // cable and plug colours, else black
juce::Colour panelFill (int panelColour);        // fallback fill of panel colour 0..3
// The mark of a control waiting for a MIDI controller, and of learned controllers.
inline constexpr juce::uint32 kLearnRed = 0xFFD8352B;

// The panel's own lettering: "Helvetica Neue", `height` points.
juce::Font font (float height, bool bold);
} // namespace col9

} // namespace nv
