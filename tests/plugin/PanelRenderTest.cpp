// How the panel looks: golden pictures of the whole panel in its four
// colours, a knob drawn exactly as its sprite cell, the display and the
// cartridge label's texts, and the timer repainting only what changed.
//
// The golden pictures live in tests/plugin/golden/. After a deliberate change
// of the panel's look, regenerate them and look at them before committing:
//
//     DRV9_UPDATE_GOLDEN=1 build/tests/drv9_plugin_tests --gtest_filter='PanelRender.Golden*'
//
// Every run also writes the rendered pictures next to the test executable
// as panel_render_<colour>.png (and panel_render_full.png at full size).

#include "PanelTestSupport.h"
#include "UiTestSupport.h"

#include "processor/ParamFormat9.h"
#include "ui/panel/PanelPainter9.h"
#include "ui/panel/PanelPhotos9.h"
#include "ui/panel/PanelSpriteCache9.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

class PanelRender : public PanelFixture
{
protected:
    // What the audio thread shows: changed here, published by show().
    Display9::Frame shown;

    // Publishes the frame as the audio thread does once per block; its
    // blinks and clip set the latches once.
    void show()
    {
        proc->display().publish (shown);
        std::fill (std::begin (shown.droneSampleBlink), std::end (shown.droneSampleBlink), false);
        shown.preampClip = false;
    }

    static juce::File outputDir()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    }

    static void writePng (const juce::Image& img, const juce::String& name)
    {
        auto out = outputDir().getChildFile (name);
        out.deleteFile();
        juce::FileOutputStream s (out);
        juce::PNGImageFormat().writeImageToStream (img, s);
    }

    // A playing instrument: lights on, plate 2 held, drone key 2 down, three cables hanging still.
    void stage()
    {
        shown.droneEnv[1] = 0.8f;
        shown.droneEnv[4] = 0.5f;
        shown.droneLight[1] = 0.7f;
        shown.modMeters[0] = 1.0f;
        shown.modMeters[2] = 0.6f;
        shown.seqStep = 1;
        shown.followerGate = true;
        show();
        proc->commands().holdDroneKey (1, true);
        proc->setCables ({ { jack ("lfoa_out"), jack ("d1_cvin"), "red" },
                           { jack ("ega_out"), jack ("flt_cvl"), "blue" },
                           { jack ("kb_press"), jack ("fx_cvy"), "white" } });
        view->rebuildCables();
        press (view->plates[2].rect.getCentre());
        for (int i = 0; i < 200; ++i)
            tick();
    }

    static double meanDifference (const juce::Image& a, const juce::Image& b, double& farFraction)
    {
        double sum = 0.0;
        int far = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                const int d = std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) +
                              std::abs (p.getBlue() - q.getBlue());
                sum += d / 3.0;
                far += d > 48 ? 1 : 0;
            }
        farFraction = far / (double) (a.getWidth() * a.getHeight());
        return sum / (a.getWidth() * a.getHeight());
    }
};

TEST_F (PanelRender, GoldenPanelInEveryColour)
{
    stage();
    const char* names[4] = { "cream", "black", "maize", "blue" };
    const auto dir = juce::File (DRV9_GOLDEN_DIR);
    const bool update = std::getenv ("DRV9_UPDATE_GOLDEN") != nullptr;
    for (int colour = 0; colour < 4; ++colour)
    {
        set ("panel", (float) colour);
        tick();
        // Half size keeps the stored pictures small; layout faults still show.
        const auto img = render (0.5f);
        juce::PNGImageFormat png;
        if (colour == 0)
        {
            const auto full = render (1.0f);
            writePng (full, "panel_render_full.png");
            writePng (full.getClippedImage ({ 1050, 560, 477, 400 }), "panel_render_keys.png");
            writePng (full.getClippedImage ({ 250, 600, 600, 300 }), "panel_render_plates.png");
        }
        writePng (img, "panel_render_" + juce::String (names[colour]) + ".png");
        const auto golden = dir.getChildFile ("panel_" + juce::String (names[colour]) + ".png");
        if (update)
        {
            dir.createDirectory();
            golden.deleteFile();
            juce::FileOutputStream s (golden);
            ASSERT_TRUE (png.writeImageToStream (img, s));
            continue;
        }
        ASSERT_TRUE (golden.existsAsFile()) << golden.getFullPathName() << ": regenerate with DRV9_UPDATE_GOLDEN=1";
        const auto expected = juce::ImageFileFormat::loadFrom (golden);
        ASSERT_EQ (expected.getWidth(), img.getWidth());
        ASSERT_EQ (expected.getHeight(), img.getHeight());
        double far = 0.0;
        const double mean = meanDifference (img, expected, far);
        // Font hinting and resampling may move a few pixels; a moved sprite,
        // a missing layer or a wrong colour moves many.
        EXPECT_LT (mean, 1.0) << names[colour];
        EXPECT_LT (far, 0.002) << names[colour];
    }
}

TEST_F (PanelRender, KnobIsItsSpriteCellPixelForPixel)
{
    // At twice the view size one sheet pixel is one image pixel: the master
    // knob at 0.75 turns 75 degrees clockwise, frame round(128 * 75 / 360) = 27.
    proc->setValue (nv::P9::master, 0.75f);
    const auto& a = nv::Assets9::get();
    const auto& knob = ctl ("master");
    const auto& sheet = a.knobs.at ("KXL_orange");
    ASSERT_EQ (view->knobFrame (knob, sheet.frames), 27);
    const auto img = render (2.0f);

    // The cell lands on whole pixels, its anchor as near the knob's foot as that allows.
    const auto foot = a.project (knob.x, knob.y, 0.0f);
    const int left = juce::roundToInt (2.0f * (foot.x - sheet.anchorX * 0.5f));
    const int top = juce::roundToInt (2.0f * (foot.y - sheet.anchorY * 0.5f));
    const juce::Rectangle<int> area (left, top, sheet.size, sheet.size);
    juce::Image expected (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    {
        juce::Graphics g (expected);
        g.drawImageAt (a.background (0).getClippedImage (area), 0, 0);
        g.drawImageAt (
            sheet.sheet().getClippedImage ({ (27 % 16) * sheet.size, (27 / 16) * sheet.size, sheet.size, sheet.size }), 0,
            0);
    }
    int worst = 0;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto p = img.getPixelAt (area.getX() + x, area.getY() + y), q = expected.getPixelAt (x, y);
            worst = std::max ({ worst, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                std::abs (p.getBlue() - q.getBlue()) });
        }
    EXPECT_EQ (worst, 0);
}

TEST_F (PanelRender, TimerRepaintsOnlyWhatChanged)
{
    tick(); // the first tick paints the panel colour in full
    EXPECT_TRUE (tick().empty()) << "an idle panel repaints nothing";

    proc->setValue (nv::P9::d1_volt, 0.9f);
    auto rects = tick();
    ASSERT_EQ (rects.size(), 1u);
    EXPECT_TRUE (rects[0].toFloat().contains (ctl ("d1_volt").hit));
    EXPECT_LE (rects[0].getWidth() * rects[0].getHeight(), 90 * 90);
    EXPECT_TRUE (tick().empty());

    const auto& lfo =
        *std::find_if (view->leds.begin(), view->leds.end(), [] (const auto& l) { return l.id == "lfoa"; });
    shown.modMeters[2] = 1.0f;
    show();
    rects = tick();
    ASSERT_EQ (rects.size(), 1u);
    EXPECT_TRUE (rects[0].contains (lfo.pos.toInt()));
    EXPECT_LE (rects[0].getWidth(), 26);
    EXPECT_LE (rects[0].getHeight(), 26);

    set ("panel", 2.0f);
    rects = tick();
    ASSERT_EQ (rects.size(), 1u);
    EXPECT_EQ (rects[0], view->getLocalBounds());
    EXPECT_TRUE (tick().empty());
}

TEST_F (PanelRender, StickyBlinksShowForOneTickAndAreTakenOnce)
{
    const auto& sh =
        *std::find_if (view->leds.begin(), view->leds.end(), [] (const auto& l) { return l.id == "d3_sh"; });
    shown.droneSampleBlink[3] = true;
    shown.preampClip = true;
    show();
    tick();
    EXPECT_EQ (view->ledAmount (sh), 1.0f);
    EXPECT_TRUE (view->state().clipLatch);
    EXPECT_FALSE (proc->display().sampleBlinkSet (3));
    EXPECT_FALSE (proc->display().preampClipSet());
    tick();
    EXPECT_EQ (view->ledAmount (sh), 0.0f);
    EXPECT_FALSE (view->state().clipLatch);
}

TEST_F (PanelRender, DisplayAndCartridgeTexts)
{
    const auto& painter = view->painter;
    view->gestures.state().kbPage = 16;
    EXPECT_EQ (painter.displayValue().toUpperCase(), "PRESS ENC");
    shown.seqRecording = true;
    shown.keySeq.length = 5;
    show();
    EXPECT_EQ (painter.displayValue(), "REC 5/16");
    view->gestures.state().kbPage = 0;
    set ("kb_mode", 1.0f);
    EXPECT_EQ (painter.displayValue(), "Arpeggiator");

    proc->setValue (nv::P9::fx_cart_l, 0.0f);
    proc->setValue (nv::P9::fx_cart_r, 0.0f);
    EXPECT_EQ (painter.cartridgeText(), "CATHEDRAL");
    proc->setValue (nv::P9::fx_cart_r, 2.0f);
    EXPECT_EQ (painter.cartridgeText(), "CATHEDRAL / TIME");
}

TEST_F (PanelRender, ValueBubbleStaysInsideTheView)
{
    auto p = centre ("d1_volt");
    press (p);
    drag (p + juce::Point<float> (0.0f, -5.0f));
    EXPECT_EQ (view->bubbleCtl(), &ctl ("d1_volt"));
    release (p);
    EXPECT_EQ (view->bubbleCtl(), nullptr);

    auto high = ctl ("mix_pan1");
    high.hit.setPosition (-20.0f, 10.0f); // a knob at the top left corner
    const auto r = view->bubbleRect (high);
    EXPECT_FLOAT_EQ (r.getY(), 4.0f);
    EXPECT_FLOAT_EQ (r.getX(), 4.0f);
    EXPECT_FLOAT_EQ (r.getHeight(), 40.0f);
}

TEST_F (PanelRender, MutedSegmentStaysDarkGreyAndFaintLightsDrawNothing)
{
    proc->setValue (nv::P9::d1_mute1, 1.0f);
    shown.droneLed[1] = 1.0f;
    show();
    const auto img = render();
    const auto segment = view->bars[0].segment (nv::Assets9::get(), 0).getCentre().toInt();
    EXPECT_EQ (img.getPixelAt (segment.x, segment.y).getARGB(), 0xFF3A3A3Au);

    juce::Image blank (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (blank);
        nv::PanelPainter9::glow (g, { 10.0f, 10.0f }, juce::Colours::red, 0.01f);
    }
    EXPECT_EQ (blank.getPixelAt (10, 10).getAlpha(), 0);
}

// Views share the photograph: one decoded per colour on show and one copy per
// pixel size, whatever the number of views; what no view holds is let go.
TEST_F (PanelRender, PhotographsAreDecodedOncePerColourShownAndSharedBetweenViews)
{
    using Photos = nv::PanelPhotos9;
    const auto photoBytes = (size_t) 3054 * 1984 * 3; // RGB, at least
    const auto copyBytes = (size_t) 1527 * 992 * 3;
    nv::PanelView9 second (*proc);
    second.setVisible (true);
    second.build();
    auto paint = [] (nv::PanelView9& v, float scale)
    {
        juce::Image img (juce::Image::RGB, juce::roundToInt ((float) v.getWidth() * scale),
                         juce::roundToInt ((float) v.getHeight() * scale), false);
        juce::Graphics g (img);
        g.addTransform (juce::AffineTransform::scale (scale));
        v.paintEntireComponent (g, true);
    };
    struct Row
    {
        const char* what;
        int colourShown, firstScalePercent, secondScalePercent;
        int photos, copies;
    };
    // Scale 2 shows the photograph itself (its own size): no copy.
    const Row rows[] = {
        { "one view", 0, 100, 0, 1, 1 },           { "two views, same size", 0, 100, 100, 1, 1 },
        { "two sizes", 0, 100, 50, 1, 2 },         { "one at the photograph's size", 0, 100, 200, 1, 1 },
        { "both at the photograph's size", 0, 200, 200, 1, 0 },
        { "another colour", 2, 100, 100, 1, 1 },
    };
    for (const auto& row : rows)
    {
        set ("panel", (float) row.colourShown);
        paint (*view, (float) row.firstScalePercent / 100.0f);
        if (row.secondScalePercent > 0)
            paint (second, (float) row.secondScalePercent / 100.0f);
        Photos::trim();
        const auto u = Photos::usage();
        EXPECT_EQ (u.photos, row.photos) << row.what;
        EXPECT_EQ (u.copies, row.copies) << row.what;
        EXPECT_GE (u.bytes, (size_t) row.photos * photoBytes + (size_t) row.copies * copyBytes / 4) << row.what;
    }
    view.reset();
    paint (second, 1.0f); // the second view alone, still on the last colour
    Photos::trim();
    EXPECT_EQ (Photos::usage().photos, 1);
    EXPECT_EQ (Photos::usage().copies, 1);
}

// While the window is resized the panel stretches the pictures it holds
// instead of resampling them for every size passed through; once the resize
// rests, one tick repaints it all, and that paint resamples for the final size.
TEST_F (PanelRender, ResizeStretchesWhatItHasThenRepaintsSharpOnce)
{
    using Photos = nv::PanelPhotos9;
    const auto sharp = render (0.5f);
    tick();
    ASSERT_TRUE (tick().empty());
    const auto cells = view->painter.spriteCache().size();
    Photos::trim();
    ASSERT_EQ (Photos::usage().copies, 1);
    const auto halfSizeBytes = Photos::usage().bytes;

    view->painter.resizing (1.0e9); // a resize that has not rested
    const auto stretched = render (0.51f);
    Photos::trim();
    EXPECT_EQ (Photos::usage().copies, 1);
    EXPECT_EQ (Photos::usage().bytes, halfSizeBytes) << "no new copy of the photograph while resizing";
    EXPECT_EQ (view->painter.spriteCache().size(), cells) << "no new sprite cell while resizing";
    EXPECT_TRUE (tick().empty()) << "no sharp repaint before the resize rests";
    // The stretched picture is the panel: the half-size one, sampled to the nearest pixel.
    for (const auto& p : { juce::Point<int> (100, 100), juce::Point<int> (400, 300), juce::Point<int> (700, 450) })
    {
        const auto a = stretched.getPixelAt (p.x * 51 / 50, p.y * 51 / 50), b = sharp.getPixelAt (p.x, p.y);
        EXPECT_NEAR (a.getBrightness(), b.getBrightness(), 0.25f) << p.toString();
    }

    view->painter.resizing (-1.0); // rested
    EXPECT_TRUE (view->painter.wantsSharpRepaint());
    const auto& rects = tick();
    ASSERT_EQ (rects.size(), 1u);
    EXPECT_EQ (rects[0], view->getLocalBounds());
    EXPECT_FALSE (view->painter.wantsSharpRepaint());
    render (0.51f);
    Photos::trim();
    EXPECT_EQ (Photos::usage().copies, 1) << "the copy of the final size replaces the old one";
    EXPECT_GT (Photos::usage().bytes, halfSizeBytes);
    EXPECT_GT (view->painter.spriteCache().size(), 0u);
    EXPECT_TRUE (tick().empty());
}

TEST_F (PanelRender, NoViewNoPhotograph)
{
    render();
    view.reset();
    nv::PanelPhotos9::trim();
    EXPECT_EQ (nv::PanelPhotos9::usage().photos, 0);
    EXPECT_EQ (nv::PanelPhotos9::usage().copies, 0);
    EXPECT_EQ (nv::PanelPhotos9::usage().bytes, 0u);
}

// The LEVEL bar and the gate LED of a drone show its envelope: lit while the
// drone plays, dark when it is silent, whatever its orb's CV light does.
TEST_F (PanelRender, LevelBarAndGateLedFollowTheDronesEnvelope)
{
    const auto* gate = [this]() -> const nv::PanelLed9*
    {
        for (const auto& led : view->leds)
            if (led.id == "d1_gate")
                return &led;
        return nullptr;
    }();
    ASSERT_NE (gate, nullptr);
    const auto& assets = nv::Assets9::get();
    ASSERT_EQ (view->bars[0].drone, 1);
    const auto segment = view->bars[0].segment (assets, 2).getCentre().toInt();
    const auto ledAt = gate->pos.toInt();

    proc->prepareToPlay (48000.0, 512);
    auto play = [this] (int blocks)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
            proc->processBlock (buffer, midi);
        tick();
    };
    struct Seen
    {
        juce::Colour bar, led;
    };
    auto look = [&] (const char* png)
    {
        const auto img = render();
        const auto area = juce::Rectangle<int> (segment.x - 60, segment.y - 60, 120, 120)
                              .getUnion (juce::Rectangle<int> (ledAt.x - 30, ledAt.y - 30, 60, 60));
        writePng (img.getClippedImage (area), png);
        return Seen{ img.getPixelAt (segment.x, segment.y), img.getPixelAt (ledAt.x, ledAt.y) };
    };

    // Silent, with a cable lighting the orb's CV light of drone 1: dark.
    proc->setCables ({ { jack ("joy_xout"), jack ("d1_cvin"), "red" } });
    proc->setExtValue ("joy_x", 1.0f);
    play (40);
    ASSERT_EQ (proc->display().droneEnv (1), 0.0f);
    ASSERT_GT (proc->display().droneLed (1), 0.5f) << "the orb's CV light is on";
    const auto dark = look ("panel_level_dark.png");

    // Drone 1 held: its envelope opens fully, the bar and the LED light up.
    proc->commands().holdDroneKey (0, true);
    play (188);
    ASSERT_EQ (proc->display().droneEnv (1), 1.0f);
    const auto lit = look ("panel_level_lit.png");

    // Released and faded: dark again.
    proc->commands().holdDroneKey (0, false);
    play (200);
    ASSERT_EQ (proc->display().droneEnv (1), 0.0f);
    const auto after = look ("panel_level_after.png");

    // The segment is drawn red at 0.55 + 0.45 * level over the photograph.
    const juce::Colour red (0xFFFF2F1A);
    EXPECT_LE (uitest::colourDistance (lit.bar, red), 6) << lit.bar.toString();
    for (const auto& s : { dark, after })
    {
        EXPECT_GT (uitest::colourDistance (s.bar, red), 40) << s.bar.toString();
        EXPECT_LT (s.bar.getBrightness(), lit.bar.getBrightness() - 0.15f) << s.bar.toString();
        // The LED's glow: redder and brighter when lit.
        EXPECT_GT ((int) lit.led.getRed() - (int) s.led.getRed(), 40)
            << lit.led.toString() << " vs " << s.led.toString();
    }
    proc->releaseResources();
}

TEST_F (PanelRender, MissingPhotographStillDrawsTheControls)
{
    auto store = nv::Assets9::get();
    store.backgroundFiles[0] = {};
    nv::PanelView9 v (*proc, store);
    v.build();
    juce::Image img (juce::Image::RGB, v.getWidth(), v.getHeight(), true);
    {
        juce::Graphics g (img);
        v.paintEntireComponent (g, true);
    }
    EXPECT_EQ (img.getPixelAt (2, 2).getARGB(), 0xFFE6D8C4u);
    const auto knob = v.model.find ("master")->hit.getCentre().toInt();
    EXPECT_NE (img.getPixelAt (knob.x, knob.y).getARGB(), 0xFFE6D8C4u) << "the knob is drawn over the fallback fill";
}

TEST_F (PanelRender, UnknownCableColourGetsBlackPlugs)
{
    auto picture = [this] (const char* colour)
    {
        proc->setCables ({ { jack ("lfoa_out"), jack ("d1_cvin"), colour } });
        view->cables.clear();
        view->rebuildCables();
        return render();
    };
    const auto black = picture ("black");
    const auto purple = picture ("purple");
    const auto plug = view->jacks[(size_t) jack ("lfoa_out")].socket.toInt();
    EXPECT_EQ (purple.getPixelAt (plug.x, plug.y - 8), black.getPixelAt (plug.x, plug.y - 8));
    const auto red = picture ("red");
    EXPECT_NE (red.getPixelAt (plug.x, plug.y - 8), black.getPixelAt (plug.x, plug.y - 8))
        << "the probe sits on the plug";
}

TEST_F (PanelRender, GesturesRepaintTheControlAndItsBubbleOnly)
{
    std::vector<juce::Rectangle<int>> areas;
    view->onInvalidate = [&areas] (juce::Rectangle<int> r) { areas.push_back (r); };
    const auto whole = view->getLocalBounds();
    auto small = [&areas, whole]
    {
        for (const auto& r : areas)
            if (r.getWidth() * r.getHeight() > whole.getWidth() * whole.getHeight() / 50)
                return false;
        return true;
    };

    auto p = centre ("d2_volt");
    view->mouseMove (event (p));
    press (p);
    for (int i = 0; i < 10; ++i)
        drag (p += juce::Point<float> (0.0f, -2.0f));
    release (p);
    view->mouseMove (event (centre ("d2_tune1")));
    view->mouseExit (event ({ 0.0f, 0.0f }));
    ASSERT_FALSE (areas.empty());
    EXPECT_TRUE (small());
    const auto bubble = view->bubbleRect (ctl ("d2_volt")).getSmallestIntegerContainer();
    const bool bubbleRepainted = std::any_of (areas.begin(), areas.end(), [&] (auto r) { return r.contains (bubble); });
    EXPECT_TRUE (bubbleRepainted);
}

TEST_F (PanelRender, DraggedCableShowsItsLiftedPlugAndTheDropTarget)
{
    proc->setValue (nv::P9::d4_volt, 0.3f);
    auto p = centre ("d4_volt");
    press (p);
    drag (p + juce::Point<float> (0.0f, -20.0f)); // the value bubble shows
    release (p + juce::Point<float> (0.0f, -20.0f));
    press (p + juce::Point<float> (0.0f, -20.0f));
    drag (p + juce::Point<float> (0.0f, -30.0f));

    proc->setCables ({ { jack ("d4_env"), jack ("d5_cvin"), "blue" } });
    view->rebuildCables();
    press (socket ("d5_cvin")); // lift the input end...
    const auto target = socket ("d4_cvin");
    for (int i = 0; i < 20; ++i)
    {
        drag (target + juce::Point<float> (2.0f, 1.0f)); // ...and hold it over drone 4's CV input
        tick();
    }
    ASSERT_EQ (view->state().dropTarget, jack ("d4_cvin"));
    const auto img = render();
    const auto area = juce::Rectangle<int> (900, 200, 420, 280);
    writePng (img.getClippedImage (area), "panel_render_drag.png");

    // The ring around the target socket, in its amber.
    const auto ring = img.getPixelAt (juce::roundToInt (target.x + 8.0f), juce::roundToInt (target.y));
    EXPECT_GT (ring.getRed(), 180);
    EXPECT_GT (ring.getGreen(), 120);
    EXPECT_LT (ring.getBlue(), 110);
}

TEST_F (PanelRender, SpriteCacheStaysBoundedAsKnobsTurn)
{
    // Every frame of every knob sheet, as if each knob were turned all the way.
    nv::PanelSpriteCache9 cache;
    juce::Image img (juce::Image::RGB, 200, 200, true);
    juce::Graphics g (img);
    const nv::Sprite9* last = nullptr;
    for (const auto& [key, sheet] : nv::Assets9::get().knobs)
        for (int frame = 0; frame < sheet.frames; ++frame)
        {
            cache.draw (g, sheet, { 100.0f, 100.0f }, frame);
            ASSERT_LE (cache.size(), nv::PanelSpriteCache9::kMaxCells);
            last = &sheet;
        }
    // The frame drawn last, drawn again, is taken from the cache.
    ASSERT_NE (last, nullptr);
    const auto before = cache.size();
    cache.draw (g, *last, { 100.0f, 100.0f }, last->frames - 1);
    EXPECT_EQ (cache.size(), before);
    EXPECT_GT (before, 0u);
}

} // namespace

TEST_F (PanelRender, PicturesLandOnWholeDevicePixelsFromAnyOrigin)
{
    // The editor scales its content, so the panel's origin falls between
    // device pixels (46 px down the content at scale 1.4 is 64.4 px). The
    // photograph and the sprites are then copied to the nearest whole device
    // pixel, not resampled on every paint: drawn from such an origin they are
    // the same pixels as from that whole pixel. Only what is drawn as shapes
    // (level bars, texts) moves by the fraction. A resampled photograph
    // differs in almost every pixel.
    struct Row
    {
        float scale;
        juce::Point<float> origin; // device pixels
        juce::Point<int> nearest;
    };
    const Row rows[] = {
        { 1.4f, { 0.0f, 64.4f }, { 0, 64 } },           // the editor at its largest
        { 0.5f, { 0.3f, 23.0f - 2.0e-5f }, { 0, 23 } }, // half size, a whole pixel up to float rounding
        { 1.0f, { 0.6f, 46.45f }, { 1, 46 } },
        { 2.0f, { 0.25f, 91.7f }, { 0, 92 } }, // HiDPI
    };
    auto paintAt = [this] (float scale, juce::Point<float> origin)
    {
        juce::Image img (juce::Image::RGB, juce::roundToInt ((float) view->getWidth() * scale) + 4,
                         juce::roundToInt ((float) view->getHeight() * scale) + 100, true);
        juce::Graphics g (img);
        g.addTransform (juce::AffineTransform::scale (scale).translated (origin));
        view->paintEntireComponent (g, true);
        return img;
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.scale) + " at " + r.origin.toString());
        const auto between = paintAt (r.scale, r.origin), whole = paintAt (r.scale, r.nearest.toFloat());
        int moved = 0, total = 0;
        for (int y = r.nearest.y; y < whole.getHeight() - 100 + r.nearest.y; y += 2)
            for (int x = r.nearest.x; x < whole.getWidth() - 4; x += 2)
            {
                const auto p = between.getPixelAt (x, y), q = whole.getPixelAt (x, y);
                moved += (std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) +
                          std::abs (p.getBlue() - q.getBlue())) > 0;
                ++total;
            }
        EXPECT_LT (moved, total / 50) << moved << " of " << total << " pixels moved";
    }
}

TEST_F (PanelRender, ControlWaitingForAControllerIsMarkedUntilLearnedOrCancelled)
{
    proc->prepareToPlay (48000.0, 256);
    std::function<void (int)> menuDone;
    view->showMenu = [&menuDone] (juce::PopupMenu, juce::Rectangle<int>, std::function<void (int)> done)
    { menuDone = std::move (done); };
    std::vector<juce::Rectangle<int>> repainted;
    view->onInvalidate = [&repainted] (juce::Rectangle<int> r) { repainted.push_back (r); };
    const juce::Colour red (nv::col9::kLearnRed);
    auto redPixels = [&red] (const juce::Image& img, juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = img.getPixelAt (x, y);
                const int d = std::abs (p.getRed() - red.getRed()) + std::abs (p.getGreen() - red.getGreen()) +
                              std::abs (p.getBlue() - red.getBlue());
                n += d < 60 ? 1 : 0;
            }
        return n;
    };
    auto sameIn = [] (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    struct Row
    {
        const char* id;
        bool learned; // a controller arrives; else the learn is cancelled (Escape)
    };
    const Row rows[] = { { "d1_volt", true }, { "fx_blend", false }, { "d3_noise", true }, { "master", false } };
    tick();
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.id);
        const auto& c = ctl (r.id);
        const auto area = view->learnMarkArea (c).getSmallestIntegerContainer();
        tick();
        const auto before = render();

        // Right-click, "MIDI Learn": the frame and the tag appear, and only they are repainted.
        press (c.hit.getCentre(), right());
        ASSERT_TRUE ((bool) menuDone);
        repainted.clear();
        menuDone (1);
        ASSERT_TRUE (proc->midiLearn().isArmed());
        ASSERT_EQ (view->learnCtl(), &c);
        ASSERT_EQ (repainted.size(), 1u);
        EXPECT_EQ (repainted[0], area);
        EXPECT_LT (area.getWidth() * area.getHeight(), 100 * 100);
        EXPECT_TRUE (area.toFloat().contains (c.hit));
        const auto waiting = render();
        const int frame = (int) (2.0f * (c.hit.getWidth() + c.hit.getHeight()));
        EXPECT_GT (redPixels (waiting, area) - redPixels (before, area), frame) << "no red frame";
        EXPECT_TRUE (sameIn (before, waiting, area.withY (area.getBottom() + 2).withHeight (60)))
            << "nothing outside the mark changes";
        EXPECT_TRUE (tick().empty()) << "a mark shown is not repainted again";

        if (r.learned)
        {
            // The audio thread takes the controller and ends the learn.
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 64), 0);
            proc->processBlock (buffer, midi);
            midi.clear();
            proc->processBlock (buffer, midi);
            EXPECT_EQ (proc->midiLearnedCc (r.id), 21);
        }
        else
        {
            proc->midiLearn().cancel();
        }
        EXPECT_FALSE (proc->midiLearn().isArmed());
        const auto rects = tick();
        EXPECT_TRUE (std::any_of (rects.begin(), rects.end(), [&] (auto q) { return q.contains (area); }));
        for (const auto& q : rects)
            EXPECT_LT (q.getWidth() * q.getHeight(), 100 * 100) << q.toString();
        EXPECT_TRUE (sameIn (before, render(), area)) << "the mark is gone";
        menuDone = nullptr;
    }
    proc->releaseResources();
}
