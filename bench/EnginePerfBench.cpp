// What the whole engine costs per output sample at 48 kHz, and what each of
// its modules costs alone, at 1x, 2x and 4x oversampling.
//
//   taskset -c 2 build/bench/drv9_bench --benchmark_filter='^Perf/' --benchmark_repetitions=5 \
//       --benchmark_report_aggregates_only=true
//
// Counters: ns_per_sample is wall time per output (host) sample; x_realtime
// is how many times faster than real time that is at 48 kHz on one core.
// Perf/Whole/Drones12 is the instrument as it starts with drone keys 1 and 2
// held; Perf/Whole/Dense has every voice and both effect engines busy
// (EnginePatches9.h). The Perf/Module cases run one module of the dense patch
// on its own, as often per output sample as the engine runs it, so their
// figures add up to the dense figure minus the frame (jack reads, mixer,
// bus drive, DC blockers, output stage).
//
// DRV9_BENCH_BASELINE=1 runs the baseline x86-64 loops even on a CPU with
// AVX2, to measure what machines without it get.

#include "EnginePatches9.h"
#include "engine/Simd9.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{

constexpr int kChunk = 32;            // the processor's longest render call
constexpr double kHostRate = 48000.0; // every case runs at 48 kHz

// The processor renders with denormals flushed; so do these measurements.
void flushDenormals()
{
#if defined(__SSE__)
    _mm_setcsr (_mm_getcsr() | 0x8040); // FTZ and DAZ
#endif
}

const bool baselineForced = []
{
    const char* flag = std::getenv ("DRV9_BENCH_BASELINE");
    if (flag != nullptr && flag[0] == '1')
        nv::forceSimdLevel9 (nv::SimdLevel9::baseline);
    return flag != nullptr;
}();

void setCounters (benchmark::State& state, int samplesPerIteration)
{
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * samplesPerIteration,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Output samples per second of CPU divided by the 48 kHz the host asks for.
    state.counters["x_realtime"] =
        benchmark::Counter ((double) state.iterations() * samplesPerIteration / kHostRate, benchmark::Counter::kIsRate);
}

struct Rig
{
    std::unique_ptr<nv::Engine9> engine = std::make_unique<nv::Engine9>();
    std::vector<float> outL = std::vector<float> (kChunk), outR = std::vector<float> (kChunk);
    std::vector<float> in = std::vector<float> (kChunk);

    Rig (int factor, void (*patch) (nv::Engine9&))
    {
        (void) baselineForced;
        flushDenormals();
        uint32_t seed = 1u;
        for (auto& x : in)
            x = 0.2f * nv::bipolarNoise (seed);
        engine->prepare (kHostRate, 512, factor);
        patch (*engine);
        // Half a second so the envelopes are open and the reverb is full.
        for (int i = 0; i < 750; ++i)
            render();
    }

    void render() { engine->render (outL.data(), outR.data(), in.data(), nullptr, kChunk); }
};

void wholeEngine (benchmark::State& state, void (*patch) (nv::Engine9&))
{
    Rig rig ((int) state.range (0), patch);
    for (auto _ : state)
    {
        rig.render();
        benchmark::DoNotOptimize (rig.outL.data());
        benchmark::DoNotOptimize (rig.outR.data());
        benchmark::ClobberMemory();
    }
    setCounters (state, kChunk);
}
BENCHMARK_CAPTURE (wholeEngine, Drones12, nv::bench::defaultDrones)
    ->Name ("Perf/Whole/Drones12")
    ->ArgName ("x")
    ->Arg (1)
    ->Arg (2)
    ->Arg (4);
BENCHMARK_CAPTURE (wholeEngine, Dense, nv::bench::densePatch)
    ->Name ("Perf/Whole/Dense")
    ->ArgName ("x")
    ->Arg (1)
    ->Arg (2)
    ->Arg (4);

// ---- Modules of the dense patch, alone -------------------------------------
// Each case runs a module `factor` times per output sample (once for the
// decimators and the effector, which run at the host rate) with the inputs it
// sees in the dense patch.

void classicVoices (benchmark::State& state)
{
    Rig rig ((int) state.range (0), nv::bench::densePatch);
    nv::Engine9& e = *rig.engine;
    const int steps = kChunk * e.oversampling;
    // As the engine runs them: block-rate setup, then the four as one bank.
    const float gates[4] = { 10.0f, 10.0f, 10.0f, 10.0f }, cvs[4] = { 2.5f, 0.0f, 0.0f, 0.0f };
    const float shadows[4] = {};
    auto bank = std::make_unique<nv::ClassicBank9>();
    for (auto _ : state)
    {
        for (auto& voice : e.classic)
            voice.updateBlock();
        bank->load (e.classic);
        float sum = 0.0f;
        for (int s = 0; s < steps; ++s)
        {
            float audio[4];
            bank->process (gates, cvs, e.ambient, shadows, audio);
            sum += audio[0] + audio[1] + audio[2] + audio[3];
        }
        bank->store (e.classic);
        benchmark::DoNotOptimize (sum);
    }
    setCounters (state, kChunk);
}
BENCHMARK (classicVoices)->Name ("Perf/Module/ClassicVoices")->ArgName ("x")->Arg (1)->Arg (2)->Arg (4);

void emberVoices (benchmark::State& state)
{
    Rig rig ((int) state.range (0), nv::bench::densePatch);
    nv::Engine9& e = *rig.engine;
    const int steps = kChunk * e.oversampling;
    for (auto _ : state)
    {
        for (auto& voice : e.ember)
            voice.updateBlock();
        float sum = 0.0f;
        for (int s = 0; s < steps; ++s)
            for (auto& voice : e.ember)
                sum += voice.process (10.0f, 0.0f, 5.0f * voice.noise, 0.0f);
        benchmark::DoNotOptimize (sum);
    }
    setCounters (state, kChunk);
}
BENCHMARK (emberVoices)->Name ("Perf/Module/EmberVoices")->ArgName ("x")->Arg (1)->Arg (2)->Arg (4);

void vcosAndEnvelopes (benchmark::State& state)
{
    Rig rig ((int) state.range (0), nv::bench::densePatch);
    nv::Engine9& e = *rig.engine;
    const int steps = kChunk * e.oversampling;
    for (auto _ : state)
    {
        float sum = 0.0f;
        e.envA.coefs (e.panel[nv::ega_a], e.panel[nv::ega_d], e.panel[nv::ega_r], e.osRate);
        e.envB.coefs (e.panel[nv::egb_a], e.panel[nv::egb_d], e.panel[nv::egb_r], e.osRate);
        for (int s = 0; s < steps; ++s)
        {
            const float a = e.vcoA.process (4, 2, 0.5f, 1.0f, 0.0f, 0.0f, 0.5f, 0.0f, e.osRate);
            sum += a + e.vcoB.process (4, 3, 0.5f, 1.0f, 5.0f * a, 0.3f, 0.5f, 0.0f, e.osRate);
            sum += e.envA.step (10.0f, false, 0.7f);
            sum += e.envB.step (10.0f, false, 0.7f);
        }
        benchmark::DoNotOptimize (sum);
    }
    setCounters (state, kChunk);
}
BENCHMARK (vcosAndEnvelopes)->Name ("Perf/Module/VcosEnvelopes")->ArgName ("x")->Arg (1)->Arg (2)->Arg (4);

void modulationRow (benchmark::State& state)
{
    Rig rig ((int) state.range (0), nv::bench::densePatch);
    nv::Engine9& e = *rig.engine;
    nv::ModRow9& m = e.mod;
    const float* p = e.panel;
    const float levels[5] = { p[nv::seq_step1], p[nv::seq_step2], p[nv::seq_step3], p[nv::seq_step4],
                              p[nv::seq_step5] };
    const float gates[5] = { p[nv::seq_gate1], p[nv::seq_gate2], p[nv::seq_gate3], p[nv::seq_gate4], p[nv::seq_gate5] };
    const int steps = kChunk * e.oversampling;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int s = 0; s < steps; ++s)
        {
            sum += m.stepLfoA (p[nv::lfoa_rate], p[nv::lfoa_wave], p[nv::lfoa_speed], false, 0.0, 8.0f, e.osRate);
            sum += m.stepLfoB (p[nv::lfob_rate], p[nv::lfob_wave], p[nv::lfob_speed], false, 0.0, 1.0f, e.osRate);
            const float clock = m.stepPulser (p[nv::seq_pulser], false, 0.0, 0.25f, e.osRate);
            m.stepSequencer (clock, p[nv::seq_stages], levels, gates);
            sum += m.stepPreamp (rig.in[(size_t) (s % kChunk)] * 5.0f, p[nv::pre_gain]);
            m.stepFollower (p[nv::ef_att], p[nv::ef_rls], e.osRate);
        }
        benchmark::DoNotOptimize (sum);
    }
    setCounters (state, kChunk);
}
BENCHMARK (modulationRow)->Name ("Perf/Module/ModRow")->ArgName ("x")->Arg (1)->Arg (2)->Arg (4);

void touchKeys (benchmark::State& state)
{
    Rig rig ((int) state.range (0), nv::bench::densePatch);
    nv::Engine9& e = *rig.engine;
    const int steps = kChunk * e.oversampling;
    for (auto _ : state)
    {
        for (int s = 0; s < steps; ++s)
            e.keys.step (0.0f, 0.0f, e.osRate, false, 120.0, 0.0);
        benchmark::DoNotOptimize (e.keys.pitchOut);
    }
    setCounters (state, kChunk);
}
BENCHMARK (touchKeys)->Name ("Perf/Module/TouchKeys")->ArgName ("x")->Arg (1)->Arg (2)->Arg (4);

void filters (benchmark::State& state)
{
    Rig rig ((int) state.range (0), nv::bench::densePatch);
    nv::Engine9& e = *rig.engine;
    nv::FilterControls9 c;
    c.resL = e.panel[nv::flt_res_l];
    c.resR = e.panel[nv::flt_res_r];
    c.dist = e.panel[nv::flt_dist];
    const int steps = kChunk * e.oversampling;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int s = 0; s < steps; ++s)
        {
            float l = 0.0f, r = 0.0f;
            const float x = rig.in[(size_t) (s % kChunk)];
            e.filters.step (x, -x, 5.0f, 5.0f, c, e.osRate, l, r);
            sum += l + r;
        }
        benchmark::DoNotOptimize (sum);
    }
    setCounters (state, kChunk);
}
BENCHMARK (filters)->Name ("Perf/Module/Filters")->ArgName ("x")->Arg (1)->Arg (2)->Arg (4);

void decimators (benchmark::State& state)
{
    Rig rig ((int) state.range (0), nv::bench::densePatch);
    nv::Engine9& e = *rig.engine;
    std::vector<float> out (kChunk);
    for (auto _ : state)
    {
        e.decimL.process (e.osBufL.data(), out.data(), kChunk);
        e.decimR.process (e.osBufR.data(), out.data(), kChunk);
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    setCounters (state, kChunk);
}
BENCHMARK (decimators)->Name ("Perf/Module/Decimators")->ArgName ("x")->Arg (1)->Arg (2)->Arg (4);

void effectors (benchmark::State& state)
{
    Rig rig ((int) state.range (0), nv::bench::densePatch);
    nv::Engine9& e = *rig.engine;
    for (auto _ : state)
    {
        // As the engine runs them: a block of each side at a time.
        float wetL[kChunk], wetR[kChunk];
        e.fxL.processBlock (rig.outL.data(), wetL, kChunk, 0.5f, 0.5f, 0.5f);
        e.fxR.processBlock (rig.outR.data(), wetR, kChunk, 0.5f, 0.505f, 0.5f);
        benchmark::DoNotOptimize (wetL);
        benchmark::DoNotOptimize (wetR);
    }
    setCounters (state, kChunk);
}
BENCHMARK (effectors)->Name ("Perf/Module/Effectors")->ArgName ("x")->Arg (1)->Arg (2)->Arg (4);

} // namespace
