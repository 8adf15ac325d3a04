// Golden renders: fixed patches played through the whole engine, compared
// with the output the engine gave when the references were recorded. They
// guard every optimisation of the engine and the effector: the arithmetic is
// fixed, so a faster engine must give the same samples.
//
// Each case stores a 64-bit hash of every output bit, per-block sums and a
// strided excerpt of the samples (GoldenRenders9.inc). The sums and the
// excerpt are compared first with a rounding tolerance (1e-4 per sample,
// -80 dBFS), so a real change of the sound fails with a readable message;
// the hash then demands the same bits. Both vector paths of the engine (the
// baseline x86-64 loops and the AVX2 ones, when the CPU has AVX2) must
// reproduce the same bits.
//
// The references depend on the compiler and the C library's sin/log/exp.
// To record them again on purpose (after a deliberate change of the sound,
// or on a new toolchain once the difference is understood):
//
//   DRV9_GOLDEN_WRITE=tests/dsp/GoldenRenders9.inc build/tests/drv9_dsp_tests --gtest_filter='GoldenRender.*'
//
// then rebuild and run the tests again.

#include "engine/Engine9.h"
#include "engine/Simd9.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

struct GoldenRef
{
    const char* name;
    uint64_t hash;                 // FNV-1a over the bits of every output sample, L then R per sample
    std::vector<double> blockSums; // per block: sum of L, sum of R, sum of L^2 + R^2
    std::vector<float> excerpt;    // every stride-th sample, L then R
};

#include "GoldenRenders9.inc"

constexpr int kBlock = 1024;  // samples per block sum
constexpr int kExcerpt = 256; // excerpt samples per channel
constexpr float kTolerance = 1.0e-4f;

// Render calls cut as the processor cuts them at MIDI events.
constexpr int kChunks[] = { 32, 7, 32, 32, 1, 19, 32, 13, 32, 25 };

using Setup = std::function<void (nv::Engine9&)>;
using Automation = std::function<void (nv::Engine9&, int chunk)>; // before each render call

struct GoldenCase
{
    const char* name;
    double sampleRate;
    int oversampling;
    int samples;
    Setup setup;
    Automation automate;
};

// ---- Patches ------------------------------------------------------------------

// Every voice open: six drones held, VCOs gated through the keyboard, every
// mixer channel up, a reverb on the left and the harmonizer on the right.
void densePatch (nv::Engine9& e)
{
    for (int k = 0; k < 10; ++k)
        e.panel[nv::mix_vol1 + 2 * k] = 0.6f;
    for (int k = 0; k < 10; ++k)
        e.panel[nv::mix_pan1 + 2 * k] = 0.1f * (float) k;
    for (bool& held : e.droneKeyHeld)
        held = true;
    e.panel[nv::d1_volt] = 0.7f;
    e.panel[nv::d4_volt] = 0.95f;
    e.panel[nv::d2_mod1] = 1.0f;
    e.panel[nv::d2_mod3] = 1.0f;
    e.panel[nv::d5_mod2] = 1.0f;
    e.panel[nv::d5_mute4] = 1.0f;
    e.panel[nv::d3_noise] = 0.3f;
    e.panel[nv::d6_am] = 1.0f;
    e.panel[nv::vcoa_wave] = 2.0f;
    e.panel[nv::vcob_wave] = 3.0f;
    e.panel[nv::vcob_fm] = 0.3f;
    e.panel[nv::ega_s] = 0.7f;
    e.panel[nv::egb_s] = 0.6f;
    e.panel[nv::pre_gain] = 0.3f;
    e.panel[nv::flt_res_l] = 0.6f;
    e.panel[nv::flt_res_r] = 0.5f;
    e.panel[nv::flt_dist] = 0.3f;
    e.vintage = 0.2f;
    e.drift = 0.8f;
    e.orbShadow[1] = 0.3f;
    e.cableSource[nv::jk9::flt_cvl] = (int8_t) nv::jk9::lfoa_out;
    e.cableSource[nv::jk9::d1_cvin] = (int8_t) nv::jk9::seq_cvout;
    e.panel[nv::fx_cart_l] = 0.0f;
    e.panel[nv::fx_prog_l] = 0.0f;
    e.panel[nv::fx_cart_r] = 6.0f;
    e.panel[nv::fx_prog_r] = 2.0f;
    e.panel[nv::fx_blend] = 0.5f;
    e.keys.press (12, 0.8f, false, -1);
}

// Knobs moving between render calls, a key change, a released drone.
void denseAutomation (nv::Engine9& e, int chunk)
{
    const float t = (float) (chunk % 200) / 200.0f;
    e.panel[nv::d1_volt] = 0.5f + 0.5f * t;
    e.panel[nv::d2_tune3] = t;
    e.panel[nv::flt_freq_l] = 0.4f + 0.5f * t;
    e.panel[nv::pre_gain] = 0.2f + 0.3f * t;
    e.panel[nv::lfob_rate] = t;
    e.panel[nv::vcoa_tune] = 0.4f + 0.2f * t;
    e.panel[nv::fx_x] = t;
    e.panel[nv::master] = 0.6f + 0.3f * t;
    if (chunk == 150)
    {
        e.keys.release (12);
        e.keys.press (19, 0.6f, true, -1);
    }
    if (chunk == 300)
        e.droneKeyHeld[2] = false;
    if (chunk == 400)
        e.joyX = 0.7f;
}

// The classic and noise drones alone (effector dry): VOLT past the sag point,
// MOD switches in a bright room, mutes, chromatic tuning, full drift, the
// LED lit by a cable, hold, noise drones with x10, AM, the high range and a
// sample and hold clocked by the pulser.
void dronePatch (nv::Engine9& e)
{
    for (int k : { 0, 1, 2, 7, 8, 9 })
        e.panel[nv::mix_vol1 + 2 * k] = 0.7f;
    e.panel[nv::fx_blend] = 0.0f;
    for (bool& held : e.droneKeyHeld)
        held = true;
    e.ambient = 0.6f;
    e.chromatic = true;
    e.drift = 1.0f;
    e.panel[nv::d1_volt] = 1.0f;
    e.panel[nv::d2_volt] = 0.8f;
    e.panel[nv::d4_volt] = 0.55f;
    for (int i = 0; i < 5; ++i)
    {
        e.panel[nv::d1_mod1 + 2 * i] = 1.0f;
        e.panel[nv::d2_tune1 + i] = 0.2f * (float) i;
    }
    e.panel[nv::d4_mod3] = 1.0f;
    e.panel[nv::d4_mute1] = 1.0f;
    e.panel[nv::d5_hold] = 1.0f;
    e.panel[nv::d5_att] = 0.9f;
    e.panel[nv::d2_att] = 0.0f;
    e.panel[nv::d3_x10] = 1.0f;
    e.panel[nv::d3_am] = 1.0f;
    e.panel[nv::d3_noise] = 0.5f;
    e.panel[nv::d6_hi] = 1.0f;
    e.panel[nv::d6_div] = 0.9f;
    e.panel[nv::d6_fmamt] = 1.0f;
    e.cableSource[nv::jk9::d2_cvin] = (int8_t) nv::jk9::lfoa_out;
    e.cableSource[nv::jk9::d3_shclk] = (int8_t) nv::jk9::seq_clkout;
    e.cableSource[nv::jk9::d6_fmin] = (int8_t) nv::jk9::d3_shout;
    e.cableSource[nv::jk9::d4_gate] = (int8_t) nv::jk9::seq_gateout;
    e.panel[nv::seq_pulser] = 0.9f;
    e.panel[nv::lfoa_speed] = 2.0f;
}

// Classic drones patched into each other: an env jack into another drone's
// CV and gate, so each must hear the one before it within the same sub-step.
void classicCablesPatch (nv::Engine9& e)
{
    dronePatch (e);
    e.cableSource[nv::jk9::d2_cvin] = (int8_t) nv::jk9::d1_env;
    e.cableSource[nv::jk9::d4_gate] = (int8_t) nv::jk9::d2_env;
    e.cableSource[nv::jk9::d1_cvin] = (int8_t) nv::jk9::d5_env;
    e.panel[nv::d1_cv] = 1.0f;
    e.panel[nv::d2_cv] = 1.0f;
}

void droneAutomation (nv::Engine9& e, int chunk)
{
    e.orbShadow[0] = chunk % 300 < 150 ? 0.0f : 0.9f;
    e.panel[nv::d4_volt] = 0.5f + 0.002f * (float) (chunk % 250);
    if (chunk == 200)
        e.droneKeyHeld[0] = false;
    if (chunk == 320)
        e.droneKeyHeld[5] = false;
}

// The VCOs through every wave, with sync, FM, shape CV and looping
// envelopes; linked band-pass filters at full resonance and distortion; the
// keyboard's arpeggiator on the host clock with LFO A host-synced.
void vcoPatch (nv::Engine9& e)
{
    for (int k = 0; k < 10; ++k)
        e.panel[nv::mix_vol1 + 2 * k] = k == 4 || k == 5 ? 0.8f : 0.0f;
    e.panel[nv::fx_blend] = 0.0f;
    e.panel[nv::vcob_fm] = 0.6f;
    e.panel[nv::vcoa_shape] = 0.8f;
    e.panel[nv::vcob_shape] = 0.5f;
    e.panel[nv::vcob_oct] = 5.0f;
    e.panel[nv::egb_loop] = 1.0f;
    e.panel[nv::ega_a] = 0.1f;
    e.panel[nv::ega_r] = 0.2f;
    e.cableSource[nv::jk9::vcob_sync] = (int8_t) nv::jk9::lfob_out;
    e.cableSource[nv::jk9::vcoa_shape] = (int8_t) nv::jk9::lfoa_out;
    e.cableSource[nv::jk9::vcob_shape] = (int8_t) nv::jk9::egb_out;
    e.cableSource[nv::jk9::vcoa_fm] = (int8_t) nv::jk9::joy_xout;
    e.panel[nv::flt_link] = 1.0f;
    e.panel[nv::flt_bp_l] = 1.0f;
    e.panel[nv::flt_res_l] = 1.0f;
    e.panel[nv::flt_dist] = 1.0f;
    e.panel[nv::flt_gain] = 0.8f;
    e.panel[nv::flt_mod_r] = 1.0f;
    e.cableSource[nv::jk9::flt_cvr] = (int8_t) nv::jk9::ega_out;
    e.mismatch = 1.0f;
    e.busDrive = 0.9f;
    e.panel[nv::lfob_speed] = 2.0f;
    e.panel[nv::lfob_rate] = 0.3f;
    e.syncLfoA = true;
    e.lfoABeats = 1.0f;
    e.keysHostClock = true;
    e.hostBpm = 140.0;
    e.kbMode = 1;
    e.kbDirection = 2;
    e.kbVibDepth = 0.5f;
    e.kbPorta = 0.2f;
    e.kbPressureMode = 3;
    for (const int key : { 0, 4, 7, 11 })
        e.keys.press (key, 0.9f, key > 5, -1);
}

void vcoAutomation (nv::Engine9& e, int chunk)
{
    e.panel[nv::vcoa_wave] = (float) ((chunk / 40) % 6);
    e.panel[nv::vcob_wave] = (float) ((chunk / 40 + 3) % 6);
    e.panel[nv::vcoa_oct] = (float) ((chunk / 90) % 8);
    e.joyX = (float) (chunk % 100) / 50.0f - 1.0f;
    e.panel[nv::flt_freq_l] = 0.3f + 0.001f * (float) (chunk % 500);
    e.panel[nv::ega_hold] = chunk % 160 < 80 ? 0.0f : 1.0f;
}

// Every effect program in turn on both sides (the right side runs another
// program), with the effector fully wet and the controls moving.
void effectPatch (nv::Engine9& e)
{
    for (int k : { 0, 1, 4 })
        e.panel[nv::mix_vol1 + 2 * k] = 0.7f;
    e.droneKeyHeld[0] = true;
    e.droneKeyHeld[1] = true;
    e.panel[nv::fx_blend] = 1.0f;
    e.panel[nv::egb_hold] = 1.0f;
    e.panel[nv::ega_hold] = 1.0f;
    e.vintage = 0.5f;
    e.cableSource[nv::jk9::fx_cvz] = (int8_t) nv::jk9::lfob_out;
}

void effectAutomation (nv::Engine9& e, int chunk)
{
    const int key = (chunk / 32) % 39; // about 0.02 s per program
    const int keyR = (key + 17) % 39;
    e.panel[nv::fx_cart_l] = (float) (key / 3);
    e.panel[nv::fx_prog_l] = (float) (key % 3);
    e.panel[nv::fx_cart_r] = (float) (keyR / 3);
    e.panel[nv::fx_prog_r] = (float) (keyR % 3);
    e.panel[nv::fx_x] = (float) (chunk % 7) / 6.0f;
    e.panel[nv::fx_y] = (float) (chunk % 11) / 10.0f;
}

// ---- Rendering ------------------------------------------------------------------

struct Rendered
{
    std::vector<float> left, right;
};

Rendered renderCase (const GoldenCase& c)
{
    auto engine = std::make_unique<nv::Engine9>();
    nv::Engine9& e = *engine;
    e.prepare (c.sampleRate, 32, c.oversampling);
    c.setup (e);

    Rendered r;
    r.left.resize ((size_t) c.samples);
    r.right.resize ((size_t) c.samples);
    std::vector<float> input ((size_t) c.samples);
    uint32_t seed = 0x5EEDu;
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.3f * std::sin (0.01f * (float) i) + 0.05f * nv::bipolarNoise (seed);

    int chunk = 0;
    for (int pos = 0; pos < c.samples; ++chunk)
    {
        const int n = std::min (kChunks[chunk % (int) std::size (kChunks)], c.samples - pos);
        c.automate (e, chunk);
        e.render (r.left.data() + pos, r.right.data() + pos, input.data() + pos, nullptr, n);
        e.hostPpq += (double) n * e.hostBpm / 60.0 / c.sampleRate;
        pos += n;
    }
    return r;
}

uint64_t hashOf (const Rendered& r)
{
    uint64_t h = 14695981039346656037ull;
    auto mix = [&h] (float v)
    {
        uint32_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        for (int b = 0; b < 4; ++b)
        {
            h ^= (bits >> (8 * b)) & 0xFFu;
            h *= 1099511628211ull;
        }
    };
    for (size_t i = 0; i < r.left.size(); ++i)
    {
        mix (r.left[i]);
        mix (r.right[i]);
    }
    return h;
}

std::vector<double> blockSumsOf (const Rendered& r)
{
    std::vector<double> sums;
    for (size_t start = 0; start < r.left.size(); start += kBlock)
    {
        double l = 0.0, rr = 0.0, energy = 0.0;
        for (size_t i = start; i < std::min (r.left.size(), start + kBlock); ++i)
        {
            l += r.left[i];
            rr += r.right[i];
            energy += (double) r.left[i] * r.left[i] + (double) r.right[i] * r.right[i];
        }
        sums.insert (sums.end(), { l, rr, energy });
    }
    return sums;
}

std::vector<float> excerptOf (const Rendered& r)
{
    std::vector<float> x;
    const size_t stride = std::max<size_t> (1, r.left.size() / kExcerpt);
    for (size_t i = 0; i < r.left.size() && x.size() < 2 * kExcerpt; i += stride)
        x.insert (x.end(), { r.left[i], r.right[i] });
    return x;
}

const std::vector<GoldenCase>& goldenCases()
{
    static const std::vector<GoldenCase> cases = {
        { "dense_1x", 48000.0, 1, 24000, densePatch, denseAutomation },
        { "dense_2x", 48000.0, 2, 24000, densePatch, denseAutomation },
        { "dense_4x", 48000.0, 4, 24000, densePatch, denseAutomation },
        { "drones_2x", 48000.0, 2, 24000, dronePatch, droneAutomation },
        { "drones_44k_4x", 44100.0, 4, 12000, dronePatch, droneAutomation },
        { "classic_cables_2x", 48000.0, 2, 12000, classicCablesPatch, droneAutomation },
        { "vcos_4x", 48000.0, 4, 24000, vcoPatch, vcoAutomation },
        { "vcos_1x", 96000.0, 1, 24000, vcoPatch, vcoAutomation },
        { "effects_1x", 48000.0, 1, 40000, effectPatch, effectAutomation },
    };
    return cases;
}

const GoldenRef* findRef (const char* name)
{
    for (const auto& ref : kGoldenRefs)
        if (std::strcmp (ref.name, name) == 0)
            return &ref;
    return nullptr;
}

void writeReferences (const char* path)
{
    FILE* f = std::fopen (path, "w");
    ASSERT_NE (f, nullptr) << path;
    std::fprintf (f, "// Golden render references, written by GoldenRenderTest.cpp (DRV9_GOLDEN_WRITE).\n"
                     "// Do not edit by hand.\n\n"
                     "static const GoldenRef kGoldenRefs[] = {\n");
    for (const auto& c : goldenCases())
    {
        const Rendered r = renderCase (c);
        std::fprintf (f, "    { \"%s\", 0x%016llxull,\n      {", c.name, (unsigned long long) hashOf (r));
        int column = 0;
        for (double v : blockSumsOf (r))
            std::fprintf (f, "%s%a,", column++ % 6 == 0 ? "\n        " : " ", v);
        std::fprintf (f, "\n      },\n      {");
        column = 0;
        for (float v : excerptOf (r))
            std::fprintf (f, "%s%af,", column++ % 8 == 0 ? "\n        " : " ", (double) v);
        std::fprintf (f, "\n      } },\n");
    }
    std::fprintf (f, "};\n");
    std::fclose (f);
}

// The C library chooses its sin/log/exp code by CPU, and the references were
// recorded where it takes the AVX2 and FMA variants. Elsewhere the stored
// samples are not the oracle; the two vector paths still are for each other.
bool libmMatchesReferences()
{
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

void expectMatchesReference (const GoldenCase& c)
{
    SCOPED_TRACE (c.name);
    const GoldenRef* ref = findRef (c.name);
    ASSERT_NE (ref, nullptr) << "no reference recorded for " << c.name;

    const Rendered r = renderCase (c);

    const std::vector<double> sums = blockSumsOf (r);
    ASSERT_EQ (sums.size(), ref->blockSums.size());
    for (size_t i = 0; i < sums.size(); ++i)
        ASSERT_NEAR (sums[i], ref->blockSums[i], kTolerance * kBlock) << "block " << i / 3 << ", statistic " << i % 3;

    const std::vector<float> excerpt = excerptOf (r);
    ASSERT_EQ (excerpt.size(), ref->excerpt.size());
    for (size_t i = 0; i < excerpt.size(); ++i)
        ASSERT_NEAR (excerpt[i], ref->excerpt[i], kTolerance) << "excerpt sample " << i;

    EXPECT_EQ (hashOf (r), ref->hash) << "the output is within rounding of the reference but not bit-identical";
}

TEST (GoldenRender, EveryCaseReproducesItsReference)
{
    if (const char* path = std::getenv ("DRV9_GOLDEN_WRITE"))
    {
        writeReferences (path);
        GTEST_SKIP() << "references written to " << path;
    }
    if (! libmMatchesReferences())
        GTEST_SKIP() << "this CPU takes other C library variants than the recording machine";
    for (const auto& c : goldenCases())
        expectMatchesReference (c);
}

TEST (GoldenRender, BaselineLoopsReproduceTheReferences)
{
    // On a machine with AVX2 the engine takes the AVX2 loops; the baseline
    // x86-64 loops that every other machine runs must give the same bits.
    if (std::getenv ("DRV9_GOLDEN_WRITE") != nullptr)
        GTEST_SKIP();
    const nv::SimdLevel9 native = nv::simdLevel9();
    if (! libmMatchesReferences())
    {
        for (const auto& c : goldenCases())
        {
            SCOPED_TRACE (c.name);
            const uint64_t nativeHash = hashOf (renderCase (c));
            nv::forceSimdLevel9 (nv::SimdLevel9::baseline);
            EXPECT_EQ (hashOf (renderCase (c)), nativeHash);
            nv::forceSimdLevel9 (native);
        }
        return;
    }
    nv::forceSimdLevel9 (nv::SimdLevel9::baseline);
    for (const auto& c : goldenCases())
        expectMatchesReference (c);
    nv::forceSimdLevel9 (native);
}

TEST (GoldenRender, ReferencesAreNotSilent)
{
    // A reference recorded from a broken engine would guard nothing.
    for (const auto& ref : kGoldenRefs)
    {
        SCOPED_TRACE (ref.name);
        double energy = 0.0;
        for (size_t i = 2; i < ref.blockSums.size(); i += 3)
            energy += ref.blockSums[i];
        EXPECT_GT (energy, 1.0);
        EXPECT_EQ (ref.excerpt.size(), 2u * kExcerpt);
    }
}

} // namespace
