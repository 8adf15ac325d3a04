// Cost of one oversampled sub-step of each drone voice type.

#include "engine/ClassicVoice.h"
#include "engine/EmberVoice.h"

#include <benchmark/benchmark.h>

#if defined(__SSE__)
    #include <xmmintrin.h>
#endif

namespace
{

// The processor renders with denormals flushed to zero; so do these
// measurements (the smoothers decay towards 0 for long stretches).
void flushDenormals()
{
#if defined(__SSE__)
    _mm_setcsr (_mm_getcsr() | 0x8040); // FTZ and DAZ
#endif
}

constexpr float kBenchRate = 192000.0f; // 4x at 48 kHz

// volt below 0.5 keeps the supply steady (no logarithm per sub-step); above
// it the sag moves the threshold every sub-step. mods: the light speed-up.
void classicSubStep (benchmark::State& state)
{
    flushDenormals();
    nv::ClassicVoice v;
    v.prepare (kBenchRate, 0);
    v.volt = state.range (0) != 0 ? 0.9f : 0.15f;
    for (auto& m : v.mod)
        m = state.range (1) != 0;
    v.updateBlock();
    float gate = 10.0f;
    for (auto _ : state)
        benchmark::DoNotOptimize (v.process (gate, 2.0f, 0.18f, 0.0f));
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (classicSubStep)->ArgNames ({ "sag", "mod" })->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 1, 1 });

void emberSubStep (benchmark::State& state)
{
    flushDenormals();
    nv::EmberVoice v;
    v.prepare (kBenchRate, 0);
    v.fmOn = true;
    v.amOn = state.range (0) != 0;
    v.noiseMix = 0.5f;
    v.updateBlock();
    float clock = 0.0f;
    for (auto _ : state)
    {
        clock = clock > 5.0f ? 0.0f : clock + 0.5f;
        benchmark::DoNotOptimize (v.process (10.0f, 1.0f, 2.0f, clock));
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (emberSubStep)->ArgNames ({ "am" })->Arg (0)->Arg (1);

} // namespace
