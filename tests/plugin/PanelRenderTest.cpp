// How the panel looks: golden pictures of the whole panel in its four
// colours, a knob drawn exactly as its sprite cell, the display and the
// cartridge label's texts, and the timer repainting only what changed.
//
// The golden pictures live in tests/plugin/golden/. After a deliberate change
// of the panel's look, regenerate them and look at them before committing:
//
//     DRV9_UPDATE_GOLDEN=1 build/tests/drv9_plugin_tests --gtest_filter='PanelRender.Golden*'
//
// Every run also writes the rendered pictures to the test's working
// directory as panel_render_<colour>.png.

#include "PanelTestSupport.h"

#include "processor/ParamFormat9.h"
#include "ui/panel/PanelPainter9.h"

#include <cmath>
#include <cstdlib>

#ifndef DRV9_GOLDEN_DIR
#define DRV9_GOLDEN_DIR "tests/plugin/golden"
#endif

namespace
{

class PanelRender : public PanelFixture
{
protected:
    // A playing instrument: lights on, plate 2 held, drone key 2 down, three cables hanging still.
    void stage()
    {
        proc->droneLedMeter[1].store (0.8f);
        proc->droneLedMeter[4].store (0.5f);
        proc->droneLightMeter[1].store (0.7f);
        proc->modMeters[0].store (1.0f);
        proc->modMeters[2].store (0.6f);
        proc->seqStep.store (1);
        proc->followerGate.store (true);
        proc->uiDroneKeys[1].store (true);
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
                const int d = std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                              + std::abs (p.getBlue() - q.getBlue());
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
    const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (DRV9_GOLDEN_DIR);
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
            juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile ("panel_render_full.png");
            out.deleteFile();
            juce::FileOutputStream s (out);
            png.writeImageToStream (render (1.0f), s);
        }
        {
            juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile ("panel_render_" + juce::String (names[colour]) + ".png");
            out.deleteFile();
            juce::FileOutputStream s (out);
            png.writeImageToStream (img, s);
        }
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

} // namespace
