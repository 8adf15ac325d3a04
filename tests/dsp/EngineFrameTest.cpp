// The engine frame measured from rendered audio: the external input runs
// through mixer channel 4, drive, width, filters, effector and output stage.

#include "engine/Engine9.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;

struct Frame
{
    std::unique_ptr<nv::Engine9> engine = std::make_unique<nv::Engine9>();

    // Only the external input sounds, through a wide-open low-pass and no
    // effect, so the stages under test are the only ones that shape it.
    Frame()
    {
        auto& e = *engine;
        for (int k = 0; k < 10; ++k)
            e.panel[nv::mix_vol1 + 2 * k] = 0.0f;
        e.panel[nv::mix_vol4] = 1.0f;
        e.panel[nv::mix_pan4] = 0.5f;
        e.panel[nv::flt_freq_l] = e.panel[nv::flt_freq_r] = 1.0f;
        e.panel[nv::flt_res_l] = e.panel[nv::flt_res_r] = 0.0f;
        e.panel[nv::flt_dist] = 0.0f;
        e.panel[nv::fx_blend] = 0.0f;
        e.prepare (kRate, 512, 1);
    }

    // Renders `seconds` of a sine on both inputs; returns the peak of each
    // output over the last half, after the DC blockers have settled.
    std::pair<float, float> peaks (float amplitude, float hz = 200.0f, double seconds = 0.5)
    {
        const int total = (int) (seconds * kRate);
        std::vector<float> in ((size_t) total), outL ((size_t) total), outR ((size_t) total);
        for (int i = 0; i < total; ++i)
            in[(size_t) i] = amplitude * (float) std::sin (2.0 * nv::kPiD * hz * i / kRate);
        for (int pos = 0; pos < total; pos += 32)
        {
            const int n = std::min (32, total - pos);
            engine->render (outL.data() + pos, outR.data() + pos, in.data() + pos, in.data() + pos, n);
        }
        float pl = 0.0f, pr = 0.0f;
        for (int i = total / 2; i < total; ++i)
        {
            pl = std::max (pl, std::fabs (outL[(size_t) i]));
            pr = std::max (pr, std::fabs (outR[(size_t) i]));
        }
        return { pl, pr };
    }
};

// Small-signal gain of a centred channel at full volume: vol 1.4, pan 0.7071,
// drive 1.2, master 0.9.
constexpr float kCentreGain = 1.4f * 0.70710678f * 1.2f * 0.9f;

TEST (EngineFrame, MixerGainsFollowPanAndVolume)
{
    Frame f;
    auto& e = *f.engine;
    struct Case
    {
        float pan, vol, left, right, gain;
    };
    for (const Case c : { Case { 0.0f, 1.0f, 1.0f, 0.0f, 1.4f }, Case { 0.5f, 1.0f, 0.70710678f, 0.70710678f, 1.4f },
                          Case { 1.0f, 0.5f, 0.0f, 1.0f, 0.35f }, Case { 0.3f, 0.0f, 0.89100652f, 0.45399050f, 0.0f } })
    {
        e.panel[nv::mix_pan7] = c.pan;
        e.panel[nv::mix_vol7] = c.vol;
        float l[1], r[1];
        e.render (l, r, nullptr, nullptr, 1);
        EXPECT_NEAR (e.panL[6], c.left, 1.0e-6f) << c.pan;
        EXPECT_NEAR (e.panR[6], c.right, 1.0e-6f) << c.pan;
        EXPECT_NEAR (e.volGain[6], c.gain, 1.0e-6f) << c.vol;
    }
}

TEST (EngineFrame, PanLawMeasuredAtTheOutput)
{
    Frame hardLeft;
    hardLeft.engine->panel[nv::mix_pan4] = 0.0f;
    const auto [l0, r0] = hardLeft.peaks (0.001f);
    EXPECT_NEAR (l0, 0.001f * 1.4f * 1.2f * 0.9f, 0.001f * 0.02f);
    EXPECT_LT (r0, 1.0e-7f);

    Frame centre;
    const auto [lc, rc] = centre.peaks (0.001f);
    EXPECT_NEAR (lc, 0.001f * kCentreGain, 0.001f * 0.02f);
    EXPECT_NEAR (rc, lc, lc * 0.01f);
}

TEST (EngineFrame, BusDriveCeilingIsOnePointTwoOverDrive)
{
    // A loud sine flattens at 1.2 / d: d = 0.4 at no drive, 2.9 at full.
    for (const auto& [drive, ceiling] : { std::pair { 0.0f, 1.2f / 0.4f }, std::pair { 1.0f, 1.2f / 2.9f } })
    {
        Frame f;
        f.engine->busDrive = drive;
        f.engine->panel[nv::master] = 0.25f; // master gain 0.1 keeps the limiter out of it
        f.engine->panel[nv::mix_pan4] = 0.0f;
        // A cutoff well below the rate: the low-pass then has no overshoot
        // on the clipped edges (at 20 kHz and 1x it rings at Nyquist).
        f.engine->panel[nv::flt_freq_l] = 0.85f;
        const auto [l, r] = f.peaks (20.0f);
        EXPECT_NEAR (l, ceiling * 0.1f, ceiling * 0.1f * 0.04f) << drive;
        EXPECT_LT (r, 1.0e-6f);
    }
}

TEST (EngineFrame, WidthScalesTheSideSignal)
{
    // A hard-left channel is mid 0.5 L and side 0.5 L.
    struct Case
    {
        float width, left, right; // output per unit of the left bus signal
    };
    for (const Case c : { Case { 0.5f, 1.0f, 0.0f }, Case { 0.0f, 0.5f, 0.5f }, Case { 1.0f, 1.5f, 0.5f } })
    {
        Frame f;
        f.engine->panel[nv::mix_pan4] = 0.0f;
        f.engine->panel[nv::width] = c.width;
        const float bus = 0.001f * 1.4f * 1.2f * 0.9f;
        const auto [l, r] = f.peaks (0.001f);
        EXPECT_NEAR (l, c.left * bus, bus * 0.02f) << c.width;
        EXPECT_NEAR (r, c.right * bus, bus * 0.02f + 1.0e-7f) << c.width;
    }
}

TEST (EngineFrame, MasterAndBlendGains)
{
    Frame f;
    auto& e = *f.engine;
    struct Case
    {
        float master, blend, masterGain, dry, wet;
    };
    for (const Case c : { Case { 0.75f, 0.0f, 0.9f, 1.0f, 0.0f }, Case { 1.0f, 1.0f, 1.6f, 0.5f, 1.1f },
                          Case { 0.0f, 0.35f, 0.0f, 0.825f, 0.385f } })
    {
        e.panel[nv::master] = c.master;
        e.panel[nv::fx_blend] = c.blend;
        float l[1], r[1];
        e.render (l, r, nullptr, nullptr, 1);
        EXPECT_NEAR (e.masterGain, c.masterGain, 1.0e-6f);
        EXPECT_NEAR (e.dryGain, c.dry, 1.0e-6f);
        EXPECT_NEAR (e.wetGain, c.wet, 1.0e-6f);
    }

    Frame full;
    full.engine->panel[nv::master] = 1.0f;
    const auto [l, r] = full.peaks (0.001f);
    EXPECT_NEAR (l, 0.001f * 1.4f * 0.70710678f * 1.2f * 1.6f, 0.001f * 0.03f);
    EXPECT_NEAR (r, l, l * 0.01f);
}

TEST (EngineFrame, OutputGainScalesAndSilences)
{
    Frame half;
    half.engine->outputGain = 0.5f;
    EXPECT_NEAR (half.peaks (0.001f).first, 0.5f * 0.001f * kCentreGain, 0.001f * 0.02f);
    Frame off;
    off.engine->outputGain = 0.0f;
    EXPECT_EQ (off.peaks (0.5f).first, 0.0f);
}

TEST (EngineFrame, SoftLimit)
{
    EXPECT_EQ (nv::softLimit9 (0.8f), 0.8f);
    EXPECT_EQ (nv::softLimit9 (-0.84f), -0.84f);
    for (const float x : { 0.85f, 0.9f, 1.0f, 2.0f, 10.0f, 1.0e6f })
    {
        EXPECT_LE (nv::softLimit9 (x), 1.0f) << x;
        EXPECT_GE (nv::softLimit9 (-x), -1.0f) << x;
        EXPECT_GE (nv::softLimit9 (x), 0.85f) << x;
    }
    EXPECT_GT (nv::softLimit9 (10.0f), 0.999f);
    EXPECT_LT (nv::softLimit9 (-10.0f), -0.999f);

    // Through the engine: a huge input at full master stays inside +-1.
    Frame f;
    f.engine->panel[nv::master] = 1.0f;
    f.engine->busDrive = 0.0f;
    const auto [l, r] = f.peaks (1000.0f);
    EXPECT_LE (l, 1.0f);
    EXPECT_LE (r, 1.0f);
    EXPECT_GT (l, 0.99f);
}

TEST (EngineFrame, EffectorNoiseOnlyWhenVintageIsUp)
{
    Frame quiet;
    const uint32_t seed = quiet.engine->noiseState;
    EXPECT_NE (seed, 0u);
    const auto [ql, qr] = quiet.peaks (0.0f, 200.0f, 0.1);
    EXPECT_EQ (quiet.engine->noiseState, seed);
    EXPECT_EQ (ql, 0.0f);
    EXPECT_EQ (qr, 0.0f);

    Frame noisy;
    noisy.engine->vintage = 1.0f;
    const auto [nl, nr] = noisy.peaks (0.0f, 200.0f, 0.1);
    EXPECT_NE (noisy.engine->noiseState, seed);
    // 0.004 * vintage * master gain 0.9, scaled by the master once more.
    EXPECT_GT (nl, 0.0005f);
    EXPECT_LT (nl, 0.004f * 0.9f * 0.9f * 1.5f);
    EXPECT_GT (nr, 0.0005f);
}

TEST (EngineFrame, NullRightInputRepeatsTheLeft)
{
    Frame both, leftOnly, none;
    const int n = 4800;
    std::vector<float> in ((size_t) n), l1 ((size_t) n), r1 ((size_t) n), l2 ((size_t) n), r2 ((size_t) n),
        l3 ((size_t) n), r3 ((size_t) n);
    for (int i = 0; i < n; ++i)
        in[(size_t) i] = 0.01f * (float) std::sin (0.05 * i);
    for (int pos = 0; pos < n; pos += 32)
    {
        both.engine->render (l1.data() + pos, r1.data() + pos, in.data() + pos, in.data() + pos, 32);
        leftOnly.engine->render (l2.data() + pos, r2.data() + pos, in.data() + pos, nullptr, 32);
        none.engine->render (l3.data() + pos, r3.data() + pos, nullptr, nullptr, 32);
    }
    EXPECT_EQ (l1, l2);
    EXPECT_EQ (r1, r2);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (l3[(size_t) i], 0.0f);
}

TEST (EngineFrame, PrepareSizesAndResets)
{
    nv::Engine9 e;
    EXPECT_EQ (e.oversampling, 0); // an unprepared engine never matches a setting
    e.jackVolts[nv::jk9::lfoa_out] = 3.0f;
    e.prepare (44100.0, 256, 4);
    EXPECT_EQ (e.oversampling, 4);
    EXPECT_FLOAT_EQ (e.osRate, 176400.0f);
    EXPECT_EQ (e.osBufL.size(), (size_t) (256 + 64) * 4);
    EXPECT_EQ (e.jackVolts[nv::jk9::lfoa_out], 0.0f);
    EXPECT_NEAR (e.fxL.outCoef, 1.0 - std::exp (-2.0 * nv::kPiD * 14000.0 / 44100.0), 1.0e-6);
    EXPECT_NEAR (e.fxR.outCoef, 1.0 - std::exp (-2.0 * nv::kPiD * 13600.0 / 44100.0), 1.0e-6);
    EXPECT_NEAR (e.droneDc[0].coef, std::exp (-2.0 * nv::kPiD * 6.0 / 176400.0), 1.0e-7);
    EXPECT_NEAR (e.outDcL.coef, std::exp (-2.0 * nv::kPiD * 4.0 / 44100.0), 1.0e-7);

    e.prepare (48000.0, 64, 0); // a factor below 1 runs at 1x
    EXPECT_EQ (e.oversampling, 1);

    // A call longer than prepared grows the oversampled buffers.
    std::vector<float> l (1000), r (1000);
    e.render (l.data(), r.data(), nullptr, nullptr, 1000);
    EXPECT_GE (e.osBufL.size(), 1000u);
}

TEST (EngineFrame, EffectProgramChecksTruncateAndResetOneSide)
{
    Frame f;
    auto& e = *f.engine;
    e.panel[nv::fx_cart_l] = 2.9f;
    float l[1], r[1];
    e.render (l, r, nullptr, nullptr, 1);
    EXPECT_EQ (e.fxL.cartridge, 2);
    e.panel[nv::fx_prog_r] = 1.0f;
    e.render (l, r, nullptr, nullptr, 1);
    EXPECT_EQ (e.fxR.program, 1);
    EXPECT_EQ (e.fxL.cartridge, 2);
    EXPECT_FLOAT_EQ (e.fxR.xRatio, 1.0f + 0.03f * e.mismatch);
}

} // namespace
