// The whole instrument through DRV9Processor::processBlock at 48 kHz, as a
// host drives it: 512-sample blocks, every setting and smoothing step included.
//
// Counters: x_realtime is seconds of audio rendered per second of one core;
// per_sample is the CPU time of one output sample.
//
// Cases, each at 1x, 2x and 4x oversampling (the argument):
//   Init/os            the start-up patch with drone keys 1 and 2 held
//   Silent/os          the start-up patch with no key: the engine sleeps
//   Dense/os           all eight voices sounding into both effect engines
//   Program/name/os    every factory preset with drone keys 1 and 2 held
//   TailDecay/s        Dense at 2x, every key released s seconds ago: the time
//                      per block must stay flat as the tail decays to silence
//
// The engine runs every module on every sub-step whatever the mixer says
// (apart from noise drones and VCOs that cannot be heard and feed nothing), so
// a module's share cannot be isolated by patching here: the module cases are
// in drv9_bench (voices, effector programs, decimators, touch keys, engine).

#include "processor/DRV9Processor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

struct Rig
{
    std::unique_ptr<DRV9Processor> processor = std::make_unique<DRV9Processor>();
    juce::AudioBuffer<float> buffer { 2, kBlock };
    juce::MidiBuffer midi;

    explicit Rig (int oversamplingIndex)
    {
        processor->setExtValue ("quality", (float) oversamplingIndex);
        processor->prepareToPlay (kRate, kBlock);
    }

    void set (int row, float plain) { processor->setValue (row, plain); }

    void holdDroneKeys (std::initializer_list<int> keys, bool held = true)
    {
        for (int k : keys)
            processor->commands().holdDroneKey (k - 1, held);
    }

    void pressPlate (int plate, float pressure) { processor->commands().pushPlate (plate, pressure); }

    void render (double seconds)
    {
        for (int done = 0; done < (int) (seconds * kRate); done += kBlock)
            block();
    }

    void block()
    {
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
};

int oversamplingIndex (int factor)
{
    return factor == 1 ? 0 : (factor == 2 ? 1 : 2);
}

void measure (benchmark::State& state, Rig& rig)
{
    rig.render (1.0); // let envelopes open and smoothing settle
    for (auto _ : state)
        rig.block();
    const double samples = (double) state.iterations() * kBlock;
    state.counters["x_realtime"] = benchmark::Counter (samples / kRate, benchmark::Counter::kIsRate);
    state.counters["per_sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void mixerOnly (Rig& rig, std::initializer_list<int> channels)
{
    for (int k = 0; k < 10; ++k)
        rig.set (nv::mix_vol1 + 2 * k, 0.0f);
    for (int c : channels)
        rig.set (nv::mix_vol1 + 2 * (c - 1), 0.75f);
}

// All eight voices sound (drones 1..6 by their keys, both VCOs through their
// envelopes gated by a held plate) and both effect engines are wet.
void makeDense (Rig& rig)
{
    mixerOnly (rig, { 1, 2, 3, 5, 6, 8, 9, 10 });
    rig.holdDroneKeys ({ 1, 2, 3, 4, 5, 6 });
    rig.set (nv::ega_s, 1.0f);
    rig.set (nv::egb_s, 1.0f);
    rig.pressPlate (0, 0.8f);
    rig.pressPlate (7, 0.8f);
    rig.set (nv::fx_blend, 0.7f);
    rig.set (nv::fx_cart_l, 0.0f); // Cathedral
    rig.set (nv::fx_cart_r, 7.0f); // Infinity
}

void benchInit (benchmark::State& state)
{
    Rig rig (oversamplingIndex ((int) state.range (0)));
    rig.processor->setCurrentProgram (0);
    rig.holdDroneKeys ({ 1, 2 });
    measure (state, rig);
}

void benchSilent (benchmark::State& state)
{
    Rig rig (oversamplingIndex ((int) state.range (0)));
    rig.processor->setCurrentProgram (0);
    rig.render (1.5); // a second of quiet before the engine sleeps
    measure (state, rig);
}

void benchDense (benchmark::State& state)
{
    Rig rig (oversamplingIndex ((int) state.range (0)));
    makeDense (rig);
    measure (state, rig);
}

void benchTailDecay (benchmark::State& state)
{
    Rig rig (1);
    makeDense (rig);
    rig.render (3.0);
    rig.holdDroneKeys ({ 1, 2, 3, 4, 5, 6 }, false);
    rig.pressPlate (0, -1.0f);
    rig.pressPlate (7, -1.0f);
    rig.render ((double) state.range (0));
    for (auto _ : state)
        rig.block();
    const double samples = (double) state.iterations() * kBlock;
    state.counters["per_sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        peak = juce::jmax (peak, rig.buffer.getMagnitude (ch, 0, kBlock));
    state.counters["last_peak"] = peak;
}

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    benchmark::RegisterBenchmark ("Init", benchInit)->Arg (1)->Arg (2)->Arg (4)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("Silent", benchSilent)->Arg (1)->Arg (2)->Arg (4)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("Dense", benchDense)->Arg (1)->Arg (2)->Arg (4)->Unit (benchmark::kMicrosecond);

    {
        DRV9Processor probe;
        for (int program = 1; program < probe.getNumPrograms(); ++program)
            benchmark::RegisterBenchmark (("Program/" + probe.getProgramName (program).replaceCharacter (' ', '_')).toRawUTF8(),
                                          [program] (benchmark::State& state) {
                                              Rig rig (oversamplingIndex ((int) state.range (0)));
                                              rig.processor->setCurrentProgram (program);
                                              rig.holdDroneKeys ({ 1, 2 });
                                              measure (state, rig);
                                          })
                ->Arg (1)->Arg (2)->Arg (4)->Unit (benchmark::kMicrosecond);
    }

    benchmark::RegisterBenchmark ("TailDecay", benchTailDecay)
        ->Arg (0)->Arg (2)->Arg (8)->Arg (20)->Arg (40)->Iterations (400)->Unit (benchmark::kMicrosecond);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
