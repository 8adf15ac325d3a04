// Cost of each effect program: one engine at 48 kHz on noise, with mid-range
// controls (the right side's y x 1.01 has the same cost). The counter
// "per_sample" is the time per processed sample.

#include "effector/EffectEngine9.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

const char* const kCartridgeNames[13] = { "Cathedral", "Magic",        "Time",     "Vibrotrem",    "Filter",
                                          "Vibe",      "PitchShifter", "Infinity", "StringRinger", "Syntex1",
                                          "Digital",   "Generator",    "Ochre" };

constexpr int kBlock = 4800; // 100 ms per iteration

void runProgram (benchmark::State& state, int key)
{
    auto fx = std::make_unique<nv::EffectEngine9>();
    fx->prepare (48000.0f, 1.0f);
    fx->outCoef = 0.84f;
    fx->cartridge = key / 3;
    fx->program = key % 3;

    std::vector<float> input (kBlock);
    uint32_t s = 0x1234567u;
    for (float& v : input)
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        v = 0.5f * (float) (int32_t) s * (1.0f / 2147483648.0f);
    }

    // Warm up past the longest delay so every line and the reverb carry signal.
    for (int i = 0; i < 20; ++i)
        for (float v : input)
            fx->process (v, 0.5f, 0.5f, 0.5f);

    // In blocks of 32, as the engine runs it.
    std::vector<float> output (kBlock);
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; i += 32)
            fx->processBlock (input.data() + i, output.data() + i, std::min (32, kBlock - i), 0.5f, 0.5f, 0.5f);
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
    state.counters["per_sample"] = benchmark::Counter ((double) kBlock, benchmark::Counter::kIsIterationInvariantRate |
                                                                            benchmark::Counter::kInvert);
}

const bool registered = []
{
    for (int key = 0; key < 39; ++key)
    {
        const std::string name = std::string ("Effector/") + kCartridgeNames[key / 3] + std::to_string (key % 3 + 1);
        benchmark::RegisterBenchmark (name.c_str(), runProgram, key);
    }
    return true;
}();

} // namespace
