// The classic drones run a whole render call ahead in one go only when none
// of their gate and CV inputs moves within the call. These patches sit on
// both sides of that decision; each must give the output, meters included,
// that the sub-step-by-sub-step bank gave when the hashes were recorded.
// A wrong decision freezes a moving input for the call (a different sound);
// a wrong hand-out of the rows (chunks longer than one batch) shifts the
// drones or their env jacks by sub-steps.

#include "engine/Engine9.h"
#include "engine/Simd9.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// Drones 1, 2, 4, 5 held with CV depth and MOD switches; their env jacks
// feed a stage before the drones in the sub-step (the sequencer clock) and
// two after them (VCO A's FM, the right filter's CV), so a jack handed out
// on the wrong sub-step changes the sound.
void classicBase (nv::Engine9& e)
{
    for (int k = 0; k < 10; ++k)
        e.panel[nv::mix_vol1 + 2 * k] = 0.6f;
    for (const int d : { 0, 1, 3, 4 })
        e.droneKeyHeld[d] = true;
    e.panel[nv::d1_cv] = 1.0f;
    e.panel[nv::d2_cv] = 0.7f;
    e.panel[nv::d5_cv] = 0.8f;
    e.panel[nv::d1_volt] = 0.8f;
    e.panel[nv::d2_mod2] = 1.0f;
    e.panel[nv::d4_att] = 0.1f;
    e.panel[nv::d5_rls] = 0.2f;
    e.cableSource[nv::jk9::vcoa_fm] = (int8_t) nv::jk9::d1_env;
    e.cableSource[nv::jk9::seq_clkin] = (int8_t) nv::jk9::d2_env;
    e.cableSource[nv::jk9::flt_cvr] = (int8_t) nv::jk9::d4_env;
    e.panel[nv::vcob_fm] = 0.4f;
}

struct BatchCase
{
    const char* name;
    void (*patch) (nv::Engine9&);
    uint64_t hash; // recorded with the sub-step-by-sub-step bank
};

const BatchCase kCases[] = {
    // Fixed inputs: drone keys and a joystick cable (batched).
    { "keys and joystick",
      [] (nv::Engine9& e)
      {
          classicBase (e);
          e.cableSource[nv::jk9::d5_cvin] = (int8_t) nv::jk9::joy_xout;
      },
      0x950a040c55d5629aull },
    // Moving inputs, each read by the bank as it stands in the same sub-step.
    { "cv from LFO A",
      [] (nv::Engine9& e)
      {
          classicBase (e);
          e.cableSource[nv::jk9::d2_cvin] = (int8_t) nv::jk9::lfoa_out;
          e.panel[nv::lfoa_speed] = 2.0f;
      },
      0x22f07b844b5263d2ull },
    { "gate from the keyboard",
      [] (nv::Engine9& e)
      {
          classicBase (e);
          e.cableSource[nv::jk9::d4_gate] = (int8_t) nv::jk9::kb_gatel;
          e.keys.press (12, 0.8f, false, -1);
      },
      0xc5f46adee6e3a417ull },
    // Drone 3's env is written after the classic drones: the bank reads it
    // one sub-step late, still a value that moves within the call.
    { "cv from drone 3's env",
      [] (nv::Engine9& e)
      {
          classicBase (e);
          e.droneKeyHeld[2] = true;
          e.cableSource[nv::jk9::d1_cvin] = (int8_t) nv::jk9::d3_env;
      },
      0x81ebb85932bd91cbull },
};

void mix (uint64_t& h, float v)
{
    uint32_t bits;
    std::memcpy (&bits, &v, sizeof bits);
    for (int b = 0; b < 4; ++b)
    {
        h ^= (bits >> (8 * b)) & 0xFFu;
        h *= 1099511628211ull;
    }
}

// FNV-1a over every output sample and, after each call, the classic drones'
// meters. Calls longer and shorter than one batch; drone key 4, the joystick
// and a panel knob move between calls.
uint64_t renderHash (const BatchCase& c, int oversampling)
{
    constexpr int kChunks[] = { 40, 3, 64, 17, 1, 33 };
    auto engine = std::make_unique<nv::Engine9>();
    nv::Engine9& e = *engine;
    e.prepare (48000.0, 64, oversampling);
    c.patch (e);

    uint64_t h = 14695981039346656037ull;
    std::vector<float> left (64), right (64), input (64);
    for (int call = 0; call < 180; ++call)
    {
        const int n = kChunks[call % (int) std::size (kChunks)];
        for (int i = 0; i < n; ++i)
            input[(size_t) i] = 0.2f * (float) ((call * 7 + i) % 13) / 13.0f;
        e.droneKeyHeld[3] = call % 40 < 30;
        e.joyX = -1.0f + 0.02f * (float) (call % 100);
        e.panel[nv::d2_volt] = 0.4f + 0.003f * (float) (call % 90);
        e.render (left.data(), right.data(), input.data(), nullptr, n);
        for (int i = 0; i < n; ++i)
        {
            mix (h, left[(size_t) i]);
            mix (h, right[(size_t) i]);
        }
        for (const int d : { 1, 2, 4, 5 })
        {
            mix (h, e.droneEnvMeter[d]);
            mix (h, e.droneLightMeter[d]);
            mix (h, e.droneLedMeter[d]);
        }
    }
    return h;
}

TEST (ClassicBatch, FixedAndMovingInputsKeepTheirBitsOnEverySimdLevel)
{
    const nv::SimdLevel9 native = nv::simdLevel9();
    for (const nv::SimdLevel9 level : { nv::SimdLevel9::baseline, native })
    {
        nv::forceSimdLevel9 (level);
        for (const auto& c : kCases)
        {
            // One hash per case: 2x, then 4x folded in.
            const uint64_t h = renderHash (c, 2) ^ (renderHash (c, 4) * 31u);
            EXPECT_EQ (h, c.hash) << c.name << " at SIMD level " << (int) level;
        }
    }
    nv::forceSimdLevel9 (native);
}

} // namespace
