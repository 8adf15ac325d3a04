// Composes the panel from the embedded photographs and sprite sheets, through
// nv::Assets9, and writes one PNG per panel colour: knobs at their defaults,
// a few lit buttons and lights, toggles, a pressed drone key, the joystick
// and some cables with plugs.
//
//     drv9_panel_preview [output folder] [scale]
//
// writes panel_cream.png, panel_black.png, panel_maize.png, panel_blue.png.

#include "engine/PatchBay9.h"
#include "processor/Params9.h"
#include "ui/panel/Assets9.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>

namespace
{

// Clamps the parameter's default to 0..1 when its kind is 0; defaults of any other kind are
// returned unchanged, so toggles can get a position index such as 2.
float defaultValue (int row)
{
    const auto& p = nv::panelParam9 (row);
    return p.kind == 0 ? juce::jlimit (0.0f, 1.0f, p.def) : p.def;
}

void glow (juce::Graphics& g, juce::Point<float> c, juce::Colour colour, float amount)
{
    // An amount at or below 0.01 draws nothing, so lights with no brightness leave the background
    // photograph untouched.
    if (amount <= 0.01f)
        return;
    // A radial gradient from the centre to a point 9 units to the right gives a halo of radius 9,
    // matching the 18-unit ellipse below; its alpha is 0.55 times the amount, clamped to 1.
    juce::ColourGradient halo (colour.withAlpha (juce::jlimit (0.0f, 1.0f, 0.55f * amount)), c,
                               colour.withAlpha (0.0f), c.translated (9.0f, 0.0f), true);
    g.setGradientFill (halo);
    g.fillEllipse (c.x - 9.0f, c.y - 9.0f, 18.0f, 18.0f);
    // Moves each channel 37.5% of the way towards white: 0 becomes 95 and 255 stays 255, so the
    // core looks hotter than the halo.
    auto lighten = [] (juce::uint8 v) { return (juce::uint8) (255.0f - 0.625f * (255.0f - v)); };
    g.setColour (juce::Colour (lighten (colour.getRed()), lighten (colour.getGreen()), lighten (colour.getBlue()))
                     .withAlpha (juce::jmin (amount, 1.0f)));
    g.fillEllipse (c.x - 1.89f, c.y - 1.89f, 3.78f, 3.78f);
}

// A cable from the top of one plug to another, hanging as a parabola.
juce::Path cablePath (juce::Point<float> a, juce::Point<float> b)
{
    // The sag grows with distance: two plugs 100 units apart give slack 138, and the middle point
    // hangs 0.18 * 138 = 24.84 units below the straight line.
    const float slack = a.getDistanceFrom (b) * 1.12f + 26.0f;
    juce::Point<float> pts[22];
    for (int i = 0; i < 22; ++i)
    {
        // u runs from 0 to 1 over 22 samples; the factor 4u(1-u) is 0 at both ends and 1 at u =
        // 0.5, so the ends stay on the plugs.
        const float u = (float) i / 21.0f;
        pts[i] = a + (b - a) * u + juce::Point<float> (0.0f, (1.0f - u) * 4.0f * u * slack * 0.18f);
    }
    juce::Path p;
    p.startNewSubPath (pts[0]);
    // Each sample is a control point and the midpoints between samples are the curve ends, which
    // smooths the chain; the 20 segments end at the midpoint of the last two samples, so the final
    // lineTo reaches the plug exactly.
    for (int i = 0; i < 20; ++i)
        p.quadraticTo (pts[i + 1], (pts[i + 1] + pts[i + 2]) * 0.5f);
    p.lineTo (pts[21]);
    return p;
}

void drawCable (juce::Graphics& g, const juce::Path& path, const juce::String& colour, bool shadow)
{
    // Only the joint and end styles of this stroke are reused; each pass below sets its own width.
    const juce::PathStrokeType stroke (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    auto strokeWith = [&] (const juce::Path& p, float width, juce::Colour c) {
        g.setColour (c);
        g.strokePath (p, juce::PathStrokeType (width, stroke.getJointStyle(), stroke.getEndStyle()));
    };
    if (shadow)
    {
        // The shadow is the same path moved 5 right and 9 down, drawn as a wide faint stroke and a
        // narrower darker one; it returns before any coloured stroke is drawn.
        juce::Path s (path);
        s.applyTransform (juce::AffineTransform::translation (5.0f, 9.0f));
        strokeWith (s, 11.0f, juce::Colour (0x1A000000));
        strokeWith (s, 6.0f, juce::Colour (0x33000000));
        return;
    }
    const auto c = nv::col9::cable (colour);
    // The dark edge scales each channel to 4/7, so 210 becomes 120, and is drawn 5.4 wide under
    // the 4.2-wide body so that 0.6 shows on each side.
    strokeWith (path, 5.4f, juce::Colour::fromRGB ((juce::uint8) (c.getRed() * 4 / 7), (juce::uint8) (c.getGreen() * 4 / 7),
                                                   (juce::uint8) (c.getBlue() * 4 / 7)));
    strokeWith (path, 4.2f, c);
    juce::Path h (path);
    h.applyTransform (juce::AffineTransform::translation (-0.9f, -1.2f));
    // The highlight is offset up and to the left, and a white cable gets a stronger highlight
    // alpha so it still shows against its own colour.
    strokeWith (h, 1.2f, juce::Colour (colour == "white" ? 0x8CFFFFFF : 0x4CFFFFFF));
}

juce::Image compose (const nv::Assets9& a, int panelColour, float scale)
{
    const int w = a.viewWidth(), h = a.viewHeight();
    // The image is in output pixels, while the scale transform lets everything below draw in view
    // units.
    juce::Image img (juce::Image::ARGB, juce::roundToInt ((float) w * scale), juce::roundToInt ((float) h * scale), true);
    juce::Graphics g (img);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto bg = a.background (panelColour);
    if (! bg.isValid())
    {
        // With no background photograph only a flat fill is drawn and the function returns early,
        // so no knobs, lights or cables are drawn.
        g.fillAll (nv::col9::panelFill (panelColour));
        return img;
    }
    // Stretches the photograph to the view size, whatever its pixel size.
    g.drawImageTransformed (bg, juce::AffineTransform::scale ((float) w / (float) bg.getWidth(),
                                                              (float) h / (float) bg.getHeight()));
    const auto& layout = a.layout;

    // A few lights, as if the instrument were playing.
    if (const auto* leds = layout["leds"].getArray())
        for (int i = 0; i < leds->size(); ++i)
        {
            const auto& l = (*leds)[i];
            const auto id = l["id"].toString();
            // Gate lights are drawn at 0.8, three named lights at full brightness, and all others
            // at 0, which makes glow skip them.
            const float amount = id.endsWith ("_gate") ? 0.8f : (id == "seq_step2" || id == "lfoa" || id == "ega") ? 1.0f : 0.0f;
            glow (g, a.project ((float) l["x"], (float) l["y"], 1.2f), nv::col9::led (l["color"].toString()), amount);
        }

    if (const auto* knobs = layout["knobs"].getArray())
        for (const auto& k : *knobs)
        {
            // Knob sprites are looked up by size and colour, such as "large_red"; knobs with no
            // matching sheet are skipped.
            const auto it = a.knobs.find (k["size"].toString() + "_" + k["color"].toString());
            if (it == a.knobs.end())
                continue;
            const int row = nv::panelIndex9 (k["id"].toString().toRawUTF8());
            const float value = row >= 0 ? defaultValue (row) : 0.0f;
            const float a0 = (float) k["a0"], a1 = (float) k["a1"];
            const int steps = (int) k["steps"];
            // A stepped knob maps its value as a step index: with 5 steps, value 2 gives 2/4 = 0.5
            // of the arc from a0 to a1.
            const float angle = steps >= 1 ? a0 + (a1 - a0) * juce::jlimit (0.0f, 1.0f, value / (float) (steps - 1))
                                           : a0 + (a1 - a0) * value;
            const auto& s = it->second;
            // The frame is the angle's share of a full turn: a sheet of 72 frames at 135 degrees
            // draws frame 27.
            nv::Assets9::draw (g, s, a.project ((float) k["x"], (float) k["y"], 0.0f),
                               juce::roundToInt ((float) s.frames * angle / 360.0f));
        }

    // Lit buttons: the hold buttons of drones 1 and 5, two mutes, a filter link,
    // and the octave-up button held down.
    const juce::StringArray lit { "d1_hold", "d5_hold", "d2_mute3", "d4_mod2", "d3_fm", "flt_link", "d6_hi",
                                  "ega_loop", "kb_up" };
    if (const auto* buttons = layout["buttons"].getArray())
        for (const auto& b : *buttons)
        {
            const auto id = b["id"].toString();
            const int row = nv::panelIndex9 (id.toRawUTF8());
            // A button is lit if it is listed above or its parameter defaults above 0.5; unlit
            // buttons are left as they appear in the photograph.
            const bool on = lit.contains (id) || (row >= 0 && defaultValue (row) > 0.5f);
            // The sprite key is the colour plus the diameter with one decimal, such as "red_8.0".
            const auto key = b["color"].toString() + "_" + juce::String ((double) b["d"], 1);
            const auto it = a.buttons.find (key);
            if (! on || it == a.buttons.end())
                continue;
            // Red buttons are projected at height 1 and all others at 0.
            const float z = b["color"].toString() == "red" ? 1.0f : 0.0f;
            nv::Assets9::draw (g, it->second, a.project ((float) b["x"], (float) b["y"], z), 0);
        }

    if (const auto* toggles = layout["toggles"].getArray())
        for (const auto& t : *toggles)
        {
            const int row = nv::panelIndex9 (t["id"].toString().toRawUTF8());
            const int index = row >= 0 ? juce::roundToInt (defaultValue (row)) : 0;
            // On a three-position toggle index 0 is up, 2 is down and anything else is the middle;
            // on a two-position one every index except 0 draws down.
            const auto& s = (int) t["positions"] == 3 ? (index == 0 ? a.batUp : index == 2 ? a.batDown : a.batMid)
                                                      : (index == 0 ? a.batUp : a.batDown);
            nv::Assets9::draw (g, s, a.project ((float) t["x"], (float) t["y"], 0.0f), 0);
        }

    // Drone key 2 held down.
    if (const auto* keys = layout["dronekeys"].getArray())
        for (const auto& k : *keys)
            if ((int) k["key"] == 2)
            {
                nv::Assets9::draw (g, a.dkey, a.project ((float) k["x"], (float) k["y"], 0.0f), 0);
                // The key's light is projected 7.6 above the key in y and at height 4.3.
                glow (g, a.project ((float) k["x"], (float) k["y"] - 7.6f, 4.3f), juce::Colour (0xFFFF3020), 1.0f);
            }

    // The joystick pushed a little up and to the right.
    const auto& joy = layout["joystick"];
    const auto centre = a.project ((float) joy["x"], (float) joy["y"], 9.0f);
    // Half the travel in pixels: a pushed stick moves at most this far from the centre in each
    // axis.
    const float travel = (float) joy["travel"] * a.pxmm * 0.5f;
    // Position 0.7 across and 0.35 down map to +0.4 and -0.3 of the half travel, so the stick
    // leans right and up.
    nv::Assets9::draw (g, a.joy, centre + juce::Point<float> ((2.0f * 0.7f - 1.0f) * travel,
                                                             (2.0f * 0.35f - 1.0f) * travel + 9.0f * a.sinT * a.pxmm * 0.5f), 0);

    // Cables: shadows, plugs, then the cable bodies.
    struct Patch { const char* from; const char* to; const char* colour; };
    const Patch patches[] = { { "lfoa_out", "d1_cvin", "red" },  { "seq_cvout", "vcoa_fm", "yellow" },
                              { "ega_out", "flt_cvl", "blue" },   { "d3_shout", "vcoa_shape", "green" },
                              { "kb_press", "fx_cvy", "white" },  { "ef_env", "d5_cvin", "black" } };
    auto top = [&] (const char* id) {
        const auto& j = nv::jk9::jacks[nv::jk9::jackIndex (id)];
        return a.project (j.x, j.y, a.plugTopZ);
    };
    auto foot = [&] (const char* id) {
        const auto& j = nv::jk9::jacks[nv::jk9::jackIndex (id)];
        return a.project (j.x, j.y, 0.0f);
    };
    // All shadows go first so that no shadow falls across another cable's body or a plug.
    for (const auto& p : patches)
        drawCable (g, cablePath (top (p.from), top (p.to)), p.colour, true);
    for (const auto& p : patches)
        if (const auto it = a.plugs.find (p.colour); it != a.plugs.end())
        {
            nv::Assets9::draw (g, it->second, foot (p.from), 0);
            nv::Assets9::draw (g, it->second, foot (p.to), 0);
        }
    // Bodies are drawn last, over the plugs, starting from the plug tops at plugTopZ.
    for (const auto& p : patches)
        drawCable (g, cablePath (top (p.from), top (p.to)), p.colour, false);
    return img;
}

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI init;
    // The folder is taken relative to the working directory and defaults to "panel-preview".
    const juce::File dir = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "panel-preview");
    // The scale comes from atof with no check, so the caller must give a positive number.
    const float scale = argc > 2 ? (float) std::atof (argv[2]) : 1.0f;
    dir.createDirectory();
    const auto& assets = nv::Assets9::get();
    // The array position is the panel colour index passed to compose, so the names must stay in
    // the same order as those colours.
    const char* const names[4] = { "cream", "black", "maize", "blue" };
    for (int i = 0; i < 4; ++i)
    {
        const auto file = dir.getChildFile (juce::String ("panel_") + names[i] + ".png");
        // Deleting first matters because a JUCE FileOutputStream opened on an existing file writes
        // at its end rather than replacing it.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        // The first file that cannot be opened or written stops the run with status 1; files
        // already written stay.
        if (! out.openedOk() || ! png.writeImageToStream (compose (assets, i, scale), out))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << file.getFullPathName() << "\n";
    }
    return 0;
}
