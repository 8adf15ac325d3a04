// The editor window's cost on the message thread.
//
// Cases:
//   Repaint/panel/s, Repaint/settings/s   one full repaint of the editor with
//                      the synth panel or the settings page shown, the window
//                      at s percent of the natural size (50, 100, 140), into
//                      an image of the window's size (the photograph caches warm)
//   RepaintHiDpi/panel/s   the same on a screen of display scale 2: an image of
//                      twice the window's size, the photograph drawn from its
//                      full resolution
//   Resize/s           a resize to s percent followed by its full repaint: what
//                      every step of dragging the window's corner costs (the
//                      window painted once before at s percent; the steps
//                      stretch what it holds, see PanelPainter9::resizing)
//   IdleSecond/t       one second of the editor with nothing changing and no
//                      window, tab t shown (0 the panel, 1 the settings page):
//                      40 beats of the window's clock and the repaint of what
//                      they invalidate: its CPU time is the idle cost per second
//   SecondEditor       (one iteration) two editors of one processor in one
//                      process, each painted once at the opening size: the
//                      resident memory (VmRSS) the first and the second added,
//                      counters first_mb and second_mb, and what the shared
//                      photograph cache holds with both open, photos_mb
//   IdleInAWindow      (only with a DISPLAY) the editor shown in a real window
//                      for three seconds with nothing changing: the process's
//                      CPU time per second of wall time beyond that of the
//                      message loop alone, counter editor_ms_per_s

#include "processor/DRV9Processor.h"
#include "ui/panel/PanelPhotos9.h"
#include "ui/shell/DRV9Editor.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>

namespace
{

struct Rig
{
    std::unique_ptr<DRV9Processor> processor = std::make_unique<DRV9Processor> (juce::File{});
    std::unique_ptr<DRV9Editor> editor = std::make_unique<DRV9Editor> (*processor, nv::SnapshotSettings9{});

    void setScale (int percent)
    {
        editor->setSize (editor->contentWidth * percent / 100, editor->contentHeight * percent / 100);
    }
};

void paintAll (DRV9Editor& editor, juce::Image& image, int displayScale = 1)
{
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) displayScale));
    editor.paintEntireComponent (g, true);
}

void benchRepaint (benchmark::State& state, int tab, int displayScale = 1)
{
    Rig rig;
    rig.editor->topBar.selectTab (tab);
    rig.setScale ((int) state.range (0));
    juce::Image image (juce::Image::RGB, rig.editor->getWidth() * displayScale, rig.editor->getHeight() * displayScale,
                       false);
    paintAll (*rig.editor, image, displayScale); // caches of this size
    for (auto _ : state)
    {
        paintAll (*rig.editor, image, displayScale);
        benchmark::ClobberMemory();
    }
    state.counters["width"] = rig.editor->getWidth();
}

void benchResize (benchmark::State& state)
{
    Rig rig;
    const int percent = (int) state.range (0);
    juce::Image image (juce::Image::RGB, rig.editor->contentWidth * 3 / 2, rig.editor->contentHeight * 3 / 2, false);
    rig.setScale (percent);
    paintAll (*rig.editor, image); // the window as shown before its corner is dragged
    int step = 1;
    for (auto _ : state)
    {
        // Alternate by a few pixels, as a dragged corner does.
        rig.setScale (percent + (step++ % 2));
        paintAll (*rig.editor, image);
        benchmark::ClobberMemory();
    }
}

void benchIdleSecond (benchmark::State& state)
{
    Rig rig;
    auto& e = *rig.editor;
    rig.setScale (100);
    e.topBar.selectTab ((int) state.range (0));
    juce::Image panel (juce::Image::RGB, e.panelView.getWidth(), e.panelView.getHeight(), false);
    for (int i = 0; i < 40; ++i) // settle the first ticks' full repaints
        e.beat (true);
    for (auto _ : state)
    {
        // One second of the window's clock: 40 beats, and the panel areas
        // they invalidate (an idle status bar repaints nothing).
        for (int i = 0; i < DRV9Editor::kBeatHz; ++i)
        {
            e.beat (true);
            const auto& dirty = e.panelView.lastRepainted();
            if (e.panelView.isVisible() && !dirty.empty())
            {
                juce::Graphics g (panel);
                for (const auto& r : dirty)
                {
                    juce::Graphics::ScopedSaveState save (g);
                    g.reduceClipRegion (r);
                    e.panelView.paint (g);
                }
            }
        }
        benchmark::ClobberMemory();
    }
}

double residentMb()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    const auto line = status.fromFirstOccurrenceOf ("VmRSS:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    return line.trim().getDoubleValue() / 1024.0;
}

void benchSecondEditor (benchmark::State& state)
{
    auto processor = std::make_unique<DRV9Processor> (juce::File{});
    auto open = [&processor]
    {
        auto editor = std::make_unique<DRV9Editor> (*processor, nv::SnapshotSettings9{});
        editor->setSize ((int) ((float) editor->contentWidth * DRV9Editor::kInitialScale),
                         (int) ((float) editor->contentHeight * DRV9Editor::kInitialScale));
        juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), false);
        paintAll (*editor, image);
        return editor;
    };
    for (auto _ : state)
    {
        const double base = residentMb();
        auto first = open();
        const double one = residentMb();
        auto second = open();
        const double two = residentMb();
        state.counters["first_mb"] = one - base;
        state.counters["second_mb"] = two - one;
        state.counters["photos_mb"] = (double) nv::PanelPhotos9::usage().bytes / (1024.0 * 1024.0);
    }
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec +
           ((double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_usec) * 1.0e-6;
}

// Process CPU seconds per wall second while the message loop runs for ms.
double loopCpuMsPerSecond (int ms)
{
    const double cpu0 = processCpuSeconds();
    const double wall0 = juce::Time::getMillisecondCounterHiRes();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    const double wall = (juce::Time::getMillisecondCounterHiRes() - wall0) * 0.001;
    return wall > 0.0 ? (processCpuSeconds() - cpu0) / wall * 1000.0 : 0.0;
}

void benchIdleInAWindow (benchmark::State& state)
{
    // The test loop polls (it sleeps a millisecond between looks at the
    // queue), unlike a host's: its own cost, measured without the editor, is
    // subtracted.
    const double loop = loopCpuMsPerSecond (3000);
    Rig rig;
    rig.setScale (100);
    juce::DocumentWindow window ("DRV9", juce::Colours::black, juce::DocumentWindow::closeButton);
    window.setContentNonOwned (rig.editor.get(), true);
    window.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500); // first paints, caches
    double withEditor = 0.0;
    for (auto _ : state)
        withEditor = loopCpuMsPerSecond (3000);
    state.counters["loop_ms_per_s"] = loop;
    state.counters["editor_ms_per_s"] = withEditor - loop;
    window.clearContentComponent();
}

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    for (int tab : { 0, 1 })
        benchmark::RegisterBenchmark (tab == 0 ? "Repaint/panel" : "Repaint/settings",
                                      [tab] (benchmark::State& s) { benchRepaint (s, tab); })
            ->Arg (50)
            ->Arg (100)
            ->Arg (140)
            ->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("RepaintHiDpi/panel", [] (benchmark::State& s) { benchRepaint (s, 0, 2); })
        ->Arg (50)
        ->Arg (100)
        ->Arg (140)
        ->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("Resize", benchResize)
        ->Arg (50)
        ->Arg (100)
        ->Arg (140)
        ->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("IdleSecond", benchIdleSecond)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("SecondEditor", benchSecondEditor)->Iterations (1)->Unit (benchmark::kMillisecond);
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        benchmark::RegisterBenchmark ("IdleInAWindow", benchIdleInAWindow)
            ->Iterations (1)
            ->UseRealTime()
            ->Unit (benchmark::kMillisecond);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
