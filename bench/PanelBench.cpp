// The synth panel's costs on the message thread, and what an open editor
// costs the audio thread.
//
// Cases:
//   Paint/100, Paint/140   the whole panel painted into an image at 100 % and
//                          140 % of its natural size (the photograph cache warm)
//   TickIdle               one 40 Hz timer step with nothing changing
//   TickSixCables          one timer step with six cables swinging
//   Audio/0, Audio/1       the processor's 512-sample block at 48 kHz, Dense
//                          patch, without (0) and with (1) the panel painting
//                          and ticking at 40 Hz on another thread

#include "engine/PatchBay9.h"
#include "processor/DRV9Processor.h"
#include "ui/panel/PanelView9.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{

struct Panel
{
    std::unique_ptr<DRV9Processor> processor = std::make_unique<DRV9Processor> (juce::File());
    std::unique_ptr<nv::PanelView9> view;
    double now = 0.0;

    Panel()
    {
        view = std::make_unique<nv::PanelView9> (*processor);
        view->clock = [this] { return now; };
        view->setVisible (true);
        view->build();
        view->rebuildCables();
    }

    void cables (int count)
    {
        const char* outs[] = { "lfoa_out", "ega_out", "d1_env", "kb_press", "seq_cvout", "lfob_out" };
        const char* ins[] = { "d1_cvin", "flt_cvl", "d5_cvin", "fx_cvy", "vcoa_fm", "d4_cvin" };
        std::vector<nv::Cable9> list;
        for (int i = 0; i < count; ++i)
            list.push_back ({ nv::jk9::jackIndex (outs[i]), nv::jk9::jackIndex (ins[i]), nv::col9::kCableCycle[i] });
        processor->setCables (list);
        view->rebuildCables();
    }

    void tick()
    {
        now += 25.0;
        view->tick();
    }

    void paint (juce::Image& img, float scale)
    {
        juce::Graphics g (img);
        g.addTransform (juce::AffineTransform::scale (scale));
        view->paintEntireComponent (g, true);
    }
};

void benchPaint (benchmark::State& state)
{
    Panel panel;
    panel.cables (3);
    for (int i = 0; i < 200; ++i)
        panel.tick();
    const float scale = (float) state.range (0) / 100.0f;
    juce::Image img (juce::Image::RGB, juce::roundToInt (1527 * scale), juce::roundToInt (992 * scale), false);
    panel.paint (img, scale); // the photograph resampled once for this scale
    for (auto _ : state)
        panel.paint (img, scale);
}

void benchTickIdle (benchmark::State& state)
{
    Panel panel;
    panel.cables (3);
    for (int i = 0; i < 200; ++i)
        panel.tick();
    for (auto _ : state)
        panel.tick();
}

void benchTickCables (benchmark::State& state)
{
    Panel panel;
    panel.cables (6);
    for (auto _ : state)
    {
        // A push on every cable's middle keeps all six swinging.
        for (auto& c : panel.view->cables)
        {
            c.prev[10].y = c.pts[10].y - 3.0f;
            c.energy = 1.0f;
        }
        panel.tick();
    }
}

void benchAudio (benchmark::State& state)
{
    constexpr int block = 512;
    Panel panel;
    auto& proc = *panel.processor;
    proc.prepareToPlay (48000.0, block);
    for (int k = 0; k < 6; ++k)
        proc.commands().holdDroneKey (k, true);
    panel.cables (6);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    std::atomic<bool> stop{ false };
    std::thread painter;
    if (state.range (0) == 1)
        painter = std::thread (
            [&]
            {
                juce::Image img (juce::Image::RGB, 1527, 992, false);
                while (!stop.load())
                {
                    panel.tick();
                    panel.paint (img, 1.0f);
                    std::this_thread::sleep_for (std::chrono::milliseconds (25));
                }
            });
    for (auto _ : state)
        proc.processBlock (buffer, midi);
    stop = true;
    if (painter.joinable())
        painter.join();
    state.counters["x_realtime"] =
        benchmark::Counter ((double) block / 48000.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::RegisterBenchmark ("Paint", benchPaint)->Arg (100)->Arg (140)->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("TickIdle", benchTickIdle)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("TickSixCables", benchTickCables)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("Audio", benchAudio)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond)->UseRealTime();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
