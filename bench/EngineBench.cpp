// Cost of the whole engine per output sample at each oversampling factor,
// and of the half-band decimators alone.
//
//   build/bench/drv9_bench --benchmark_filter='Engine|Decimator'
//
// ns_per_sample is wall time per host sample (per output sample of one side
// for the decimator).

#include "engine/Decimator.h"
#include "engine/Engine9.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

constexpr int kChunk = 32; // the processor's longest render call

// Every voice sounding: all drone keys held, both VCAs held open, every mixer
// channel up, audio at the input, the filters resonant with some distortion.
std::unique_ptr<nv::Engine9> openEngine (int factor)
{
    auto e = std::make_unique<nv::Engine9>();
    for (int k = 0; k < 10; ++k)
        e->panel[nv::mix_vol1 + 2 * k] = 0.7f;
    for (bool& held : e->droneKeyHeld)
        held = true;
    e->panel[nv::ega_hold] = 1.0f;
    e->panel[nv::egb_hold] = 1.0f;
    e->panel[nv::vcob_fm] = 0.3f;
    e->panel[nv::flt_res_l] = 0.6f;
    e->panel[nv::flt_dist] = 0.3f;
    e->panel[nv::pre_gain] = 0.4f;
    e->vintage = 0.2f;
    e->prepare (48000.0, 512, factor);
    return e;
}

void engineAtFactor (benchmark::State& state)
{
    const int factor = (int) state.range (0);
    auto engine = openEngine (factor);
    std::vector<float> outL (kChunk), outR (kChunk), in (kChunk);
    uint32_t seed = 1u;
    for (auto& x : in)
        x = 0.2f * nv::bipolarNoise (seed);

    for (auto _ : state)
    {
        engine->render (outL.data(), outR.data(), in.data(), nullptr, kChunk);
        benchmark::DoNotOptimize (outL.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter ((double) state.iterations() * kChunk,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (engineAtFactor)->Name ("Engine/oversampling")->Arg (1)->Arg (2)->Arg (4);

void decimatorAtFactor (benchmark::State& state)
{
    const int factor = (int) state.range (0);
    nv::Decimator decimator;
    decimator.prepare (factor);
    std::vector<float> in ((size_t) (kChunk * factor)), out (kChunk);
    uint32_t seed = 7u;
    for (auto& x : in)
        x = nv::bipolarNoise (seed);

    for (auto _ : state)
    {
        decimator.process (in.data(), out.data(), kChunk);
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter ((double) state.iterations() * kChunk,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (decimatorAtFactor)->Name ("Decimator/oversampling")->Arg (2)->Arg (4);

} // namespace
