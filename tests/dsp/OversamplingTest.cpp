#include "EngineRig9.h"
#include "engine/Decimator.h"
#include "engine/Dsp9.h"
#include "engine/Simd9.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <numeric>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

using nv::Decimator;
using nv::HalfbandFir;

TEST (Oversampling, BesselI0)
{
    struct Case
    {
        double x, i0;
    } const cases[] = { { 0.0, 1.0 }, { 1.0, 1.2660658777520082 }, { 7.0, 168.59390851028974 }, { 9.0, 1093.5883545113745 } };
    for (const auto& c : cases)
        EXPECT_NEAR (HalfbandFir::besselI0 (c.x), c.i0, c.i0 * 1.0e-14) << c.x;
    EXPECT_EQ (HalfbandFir::besselI0 (0.0), 1.0);
}

TEST (Oversampling, HalfbandDesign)
{
    struct Case
    {
        int asked, taps;
        double beta, dcGain;
    } const cases[] = { { 31, 31, 7.0, 1.000057009592837 }, { 30, 31, 7.0, 1.000057009592837 }, { 95, 95, 9.0, 0.9999990541283913 } };
    for (const auto& c : cases)
    {
        HalfbandFir fir;
        fir.design (c.asked, c.beta);
        ASSERT_EQ (fir.taps, c.taps);
        ASSERT_EQ (fir.coefs.size(), (size_t) c.taps);
        EXPECT_EQ (fir.history.size(), 2 * (size_t) c.taps);
        EXPECT_EQ (fir.pos, 0);
        const int mid = c.taps / 2;
        EXPECT_EQ (fir.coefs[(size_t) mid], 0.5f); // window 1 at the centre
        for (int offset = 1; offset <= mid; ++offset)
        {
            EXPECT_EQ (fir.coefs[(size_t) (mid + offset)], fir.coefs[(size_t) (mid - offset)]); // linear phase
            // Zero at every even offset from the centre, non-zero at the odd ones.
            EXPECT_EQ (fir.coefs[(size_t) (mid + offset)] == 0.0f, offset % 2 == 0) << offset;
        }
        const double sum = std::accumulate (fir.coefs.begin(), fir.coefs.end(), 0.0);
        EXPECT_NEAR (sum, c.dcGain, 1.0e-6);
    }
}

TEST (Oversampling, StagesPerFactor)
{
    struct Case
    {
        int factor, stages;
        std::vector<int> taps;
    } const cases[] = {
        { 1, 0, {} }, { 2, 1, { 95 } }, { 3, 1, { 95 } }, { 4, 2, { 31, 95 } }, { 7, 2, { 31, 95 } }, { 8, 3, { 31, 31, 95 } },
    };
    for (const auto& c : cases)
    {
        Decimator d;
        d.prepare (c.factor);
        ASSERT_EQ (d.stageCount, c.stages) << c.factor;
        for (int s = 0; s < c.stages; ++s)
            EXPECT_EQ (d.stages[s].taps, c.taps[(size_t) s]) << c.factor << " stage " << s;
        EXPECT_EQ (d.scratch.size(), 65536u);
    }
}

// Direct-form reference: y[j] = sum_k c[k] x[2j - k], stage after stage.
std::vector<double> referenceDecimate (const Decimator& d, const std::vector<float>& in)
{
    std::vector<double> x (in.begin(), in.end());
    for (int s = 0; s < d.stageCount; ++s)
    {
        const auto& c = d.stages[s].coefs;
        std::vector<double> y (x.size() / 2, 0.0);
        for (size_t j = 0; j < y.size(); ++j)
            for (size_t k = 0; k < c.size() && k <= 2 * j; ++k)
                y[j] += (double) c[k] * x[2 * j - k];
        x = std::move (y);
    }
    return x;
}

TEST (Oversampling, DecimatorMatchesADirectConvolutionAcrossCalls)
{
    // The mirrored history must carry the filter across calls of any length.
    for (const int factor : { 1, 2, 4, 8 })
    {
        Decimator d;
        d.prepare (factor);
        uint32_t seed = 12345u;
        const int callLengths[] = { 1, 7, 32, 3, 64, 1, 19, 32, 32, 5 };
        const int total = std::accumulate (std::begin (callLengths), std::end (callLengths), 0);
        std::vector<float> in ((size_t) (total * factor));
        for (auto& x : in)
            x = nv::bipolarNoise (seed);
        std::vector<float> out ((size_t) total, 0.25f); // process adds into out
        int at = 0;
        for (const int n : callLengths)
        {
            d.process (in.data() + (size_t) at * (size_t) factor, out.data() + at, n);
            at += n;
        }
        const auto expected = referenceDecimate (d, in);
        for (int j = 0; j < total; ++j)
            ASSERT_NEAR (out[(size_t) j], 0.25 + expected[(size_t) j], 2.0e-6) << factor << "x sample " << j;
    }
}

// The reference: every stage fed pair by pair, the plain way.
std::vector<float> decimatePairByPair (HalfbandFir* stages, int stageCount, std::vector<float> x)
{
    for (int s = 0; s < stageCount; ++s)
    {
        std::vector<float> y (x.size() / 2);
        for (size_t j = 0; j < y.size(); ++j)
            y[j] = stages[s].pushPair (x[2 * j], x[2 * j + 1]);
        x = std::move (y);
    }
    return x;
}

TEST (Oversampling, BlockDecimationMatchesPairByPairBitForBit)
{
    // process() runs a block through a straight line of samples; pushPair()
    // steps the mirrored ring one input pair at a time. Same taps, same
    // sums: the outputs agree to the bit, across calls longer than one piece
    // of the line, single samples, and both SIMD levels.
    for (const auto level : { nv::SimdLevel9::baseline, nv::cpuSimdLevel9() })
    {
        nv::forceSimdLevel9 (level);
        for (const int factor : { 2, 4, 8 })
        {
            Decimator d;
            d.prepare (factor);
            HalfbandFir plain[Decimator::kMaxStages];
            for (int s = 0; s < d.stageCount; ++s)
            {
                plain[s].design (d.stages[s].taps, s == d.stageCount - 1 ? 9.0 : 7.0);
                EXPECT_TRUE (d.stages[s].evenTapsOnly) << "stage " << s << " of " << factor << "x: the path under test";
            }
            uint32_t seed = 4242u;
            const int callLengths[] = { 300, 1, 129, 7, 128, 32, 500 };
            for (const int n : callLengths)
            {
                std::vector<float> in ((size_t) (n * factor));
                for (auto& x : in)
                    x = nv::bipolarNoise (seed);
                std::vector<float> out ((size_t) n, 0.5f);
                d.process (in.data(), out.data(), n);

                const std::vector<float> x = decimatePairByPair (plain, d.stageCount, in);
                for (int j = 0; j < n; ++j)
                    ASSERT_EQ (out[(size_t) j], 0.5f + x[(size_t) j]) << factor << "x, call of " << n << ", sample " << j;
            }
        }
    }
    nv::forceSimdLevel9 (nv::cpuSimdLevel9());
}

TEST (Oversampling, BlocksAndSinglePairsOnOneStageKeepOneHistory)
{
    // A stage stepped by blocks and by single pairs in turn: each picks up
    // the other's newest samples (the block's line or the pair's ring), so
    // the outputs keep the bits of a stage fed pair by pair throughout.
    struct Step
    {
        bool block;
        int outputs;
    };
    constexpr Step kSteps[] = { { true, 32 }, { false, 1 }, { true, 32 }, { true, 5 },  { false, 3 },
                                { false, 1 }, { true, 1 },  { true, 129 }, { false, 60 }, { true, 32 } };
    Decimator holder; // at 2x its one stage has the last stage's design
    holder.prepare (2);
    HalfbandFir pairs;
    pairs.design (Decimator::kLastStageTaps, 9.0);
    uint32_t seed = 99u;
    for (const Step& step : kSteps)
    {
        std::vector<float> in ((size_t) (2 * step.outputs));
        for (auto& x : in)
            x = nv::bipolarNoise (seed);
        std::vector<float> out ((size_t) step.outputs, 0.0f);
        if (step.block)
            holder.process (in.data(), out.data(), step.outputs);
        else
            for (int j = 0; j < step.outputs; ++j)
                out[(size_t) j] = holder.stages[0].pushPair (in[(size_t) (2 * j)], in[(size_t) (2 * j + 1)]);
        for (int j = 0; j < step.outputs; ++j)
            ASSERT_EQ (out[(size_t) j], pairs.pushPair (in[(size_t) (2 * j)], in[(size_t) (2 * j + 1)]))
                << (step.block ? "block" : "pairs") << " of " << step.outputs << ", output " << j;
    }
}

TEST (Oversampling, BlockDecimationMatchesPairByPairThroughNonFiniteSamples)
{
    // An infinity or NaN makes the zero taps count (0 * inf is NaN): the
    // pieces that hold one take the full sums, the pieces after it the short
    // form again, and every output keeps the pair-by-pair bits.
    for (const auto level : { nv::SimdLevel9::baseline, nv::cpuSimdLevel9() })
    {
        nv::forceSimdLevel9 (level);
        for (const int factor : { 2, 4 })
        {
            Decimator d;
            d.prepare (factor);
            HalfbandFir plain[Decimator::kMaxStages];
            for (int s = 0; s < d.stageCount; ++s)
                plain[s].design (d.stages[s].taps, s == d.stageCount - 1 ? 9.0 : 7.0);
            uint32_t seed = 77u;
            for (int call = 0; call < 12; ++call)
            {
                const int n = 32;
                std::vector<float> in ((size_t) (n * factor));
                for (auto& x : in)
                    x = nv::bipolarNoise (seed);
                if (call == 2)
                    in[17] = std::numeric_limits<float>::infinity();
                if (call == 6)
                    in[40] = std::numeric_limits<float>::quiet_NaN();
                if (call == 9)
                    in[3] = -std::numeric_limits<float>::infinity();
                std::vector<float> out ((size_t) n, 0.0f);
                d.process (in.data(), out.data(), n);

                const std::vector<float> x = decimatePairByPair (plain, d.stageCount, in);
                for (int j = 0; j < n; ++j)
                {
                    const float expected = 0.0f + x[(size_t) j];
                    ASSERT_EQ (std::memcmp (&out[(size_t) j], &expected, sizeof expected), 0)
                        << factor << "x, call " << call << ", sample " << j << ": " << out[(size_t) j] << " vs "
                        << expected;
                }
            }
        }
    }
    nv::forceSimdLevel9 (nv::cpuSimdLevel9());
}

TEST (Oversampling, DecimatorSplitsCallsLongerThanItsScratch)
{
    Decimator whole, pieces;
    whole.prepare (4);
    pieces.prepare (4);
    const int n = 20000; // stage 0 would write 40000 samples into a 32768-sample half
    std::vector<float> in ((size_t) n * 4);
    uint32_t seed = 99u;
    for (auto& x : in)
        x = nv::bipolarNoise (seed);
    std::vector<float> a ((size_t) n, 0.0f), b ((size_t) n, 0.0f);
    whole.process (in.data(), a.data(), n);
    for (int at = 0; at < n; at += 1000)
        pieces.process (in.data() + (size_t) at * 4, b.data() + at, 1000);
    EXPECT_EQ (a, b);
}

// The engine with only the external input open, filters wide, no bus drive.
nv::test::EngineRig inputOnlyRig (int factor)
{
    nv::test::EngineRig rig (48000.0, factor);
    rig->panel[nv::mix_vol4] = 1.0f;
    rig->panel[nv::mix_pan4] = 0.5f;
    rig->panel[nv::flt_freq_l] = 1.0f;
    rig->panel[nv::flt_freq_r] = 1.0f;
    rig->busDrive = 0.0f;
    return rig;
}

// The decimated stream the engine produced: its output with the output
// stage's gain and 4 Hz DC blocker undone.
std::vector<double> decimatedStream (nv::test::EngineRig& rig)
{
    const double gain = 1.6 * rig->panel[nv::master] * rig->panel[nv::master] * rig->outputGain;
    const double r = rig->outDcL.coef;
    std::vector<double> d (rig.outL.size());
    double x1 = 0.0, y1 = 0.0;
    for (size_t j = 0; j < d.size(); ++j)
    {
        const double y = rig.outL[j] / gain;
        d[j] = x1 + y - r * y1;
        x1 = d[j];
        y1 = y;
    }
    return d;
}

TEST (Oversampling, GroupDelayAndDcGainThroughTheEngine)
{
    struct Case
    {
        int factor;
        double delay;
    } const cases[] = { { 2, 23.5 }, { 4, 15.0 / 4.0 + 47.0 / 2.0 } };
    for (const auto& c : cases)
    {
        // An impulse at the audio input, held over the sub-steps of one sample.
        auto rig = inputOnlyRig (c.factor);
        std::vector<float> in (512, 0.0f);
        in[8] = 0.05f;
        rig.render ((int) in.size(), in.data());

        // Centroids over the first 128 samples, which hold the whole response.
        const auto d = decimatedStream (rig);
        const size_t window = 128;
        double inMass = 0.0, inMoment = 0.0, outMass = 0.0, outMoment = 0.0, peak = 0.0;
        for (size_t m = 0; m < window * (size_t) c.factor; ++m)
        {
            inMass += rig.osStreamL[m];
            inMoment += rig.osStreamL[m] * ((double) m / c.factor); // in host samples
            peak = std::max (peak, (double) std::fabs (rig.osStreamL[m]));
        }
        for (size_t j = 0; j < window; ++j)
        {
            outMass += d[j];
            outMoment += d[j] * (double) j;
        }
        ASSERT_GT (peak, 0.01);
        ASSERT_LT (peak * 0.9, 0.85); // below the soft limit
        EXPECT_NEAR (outMoment / outMass - inMoment / inMass, c.delay, 0.001) << c.factor << "x";

        // A steady input: the decimated level is the oversampled one times
        // the stages' tap sums.
        auto dcRig = inputOnlyRig (c.factor);
        std::vector<float> dc (4800, 0.02f);
        dcRig.render ((int) dc.size(), dc.data());
        double expectedGain = 1.0;
        for (int s = 0; s < dcRig->decimL.stageCount; ++s)
            expectedGain *= std::accumulate (dcRig->decimL.stages[s].coefs.begin(), dcRig->decimL.stages[s].coefs.end(), 0.0);
        const double level = dcRig.osStreamL.back();
        EXPECT_NEAR (decimatedStream (dcRig).back() / level, expectedGain, 2.0e-6) << c.factor << "x";
    }
}

TEST (Oversampling, OneTimesIsTheSingleSubStepExactly)
{
    auto rig = inputOnlyRig (1);
    std::vector<float> in (256);
    uint32_t seed = 7u;
    for (auto& x : in)
        x = 0.1f * nv::bipolarNoise (seed);
    rig.render ((int) in.size(), in.data());
    ASSERT_EQ (rig.osStreamL.size(), in.size());

    // The output stage alone (dry, 4 Hz DC blocker, master gain) on the
    // filter outputs gives the engine's output bit for bit.
    nv::DcBlocker9 dc;
    dc.reset (4.0f, 48000.0f);
    const float gain = 1.6f * rig->panel[nv::master] * rig->panel[nv::master];
    for (size_t j = 0; j < in.size(); ++j)
        ASSERT_EQ (rig.outL[j], dc.process (rig.osStreamL[j]) * gain * rig->outputGain) << j;
}

// In-place radix-2 FFT.
void fft (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const auto w = std::polar (1.0, -2.0 * M_PI / (double) len);
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> wk (1.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const auto u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
}

struct AliasFigures
{
    double nonHarmonicDb; // energy away from the harmonics, re the total
    double worstAliasDb;  // strongest single non-harmonic bin, re the fundamental
};

// VCO A as a 5 kHz sawtooth, alone through the engine at 48 kHz.
AliasFigures sawAliasing (int factor)
{
    nv::test::EngineRig rig (48000.0, factor);
    rig->panel[nv::vcoa_oct] = 7.0f;  // 1046.5 Hz
    rig->panel[nv::vcoa_wave] = 2.0f; // saw
    rig->panel[nv::joy_offx] = 0.725636f; // 2.25636 V: 1046.5 Hz * 2^2.25636 = 5000 Hz
    rig.patch (nv::jk9::joy_xout, nv::jk9::vcoa_voct);
    rig->panel[nv::ega_hold] = 1.0f;
    rig->panel[nv::mix_vol5] = 0.2f;
    rig->panel[nv::mix_pan5] = 0.5f;
    rig->panel[nv::flt_freq_l] = 1.0f;
    rig->panel[nv::flt_freq_r] = 1.0f;
    rig->busDrive = 0.0f; // the drive stays linear: the aliasing measured is the oscillator's
    rig.render (12000);

    const size_t n = 32768;
    rig.outL.clear();
    rig.render ((int) n);
    std::vector<std::complex<double>> spectrum (n);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = 2.0 * M_PI * (double) i / (double) n; // 4-term Blackman-Harris
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        spectrum[i] = rig.outL[i] * w;
    }
    fft (spectrum);

    const double binHz = 48000.0 / (double) n;
    double total = 0.0, nonHarmonic = 0.0, fundamental = 0.0, worst = 0.0;
    for (size_t k = 1; k < n / 2; ++k)
    {
        const double e = std::norm (spectrum[k]);
        const double hz = (double) k * binHz;
        const double harmonic = std::round (hz / 5000.0);
        const bool nearHarmonic = harmonic >= 1.0 && std::fabs (hz - harmonic * 5000.0) < 12.0 * binHz;
        total += e;
        if (hz < 12.0 * binHz)
            continue; // the output DC blocker's corner
        if (nearHarmonic)
        {
            if (harmonic == 1.0)
                fundamental = std::max (fundamental, e);
        }
        else
        {
            nonHarmonic += e;
            worst = std::max (worst, e);
        }
    }
    return { 10.0 * std::log10 (nonHarmonic / total), 10.0 * std::log10 (worst / fundamental) };
}

TEST (Oversampling, SawAliasRejectionAtFiveKilohertz)
{
    // Measured and reported; the figures go in the test log.
    const AliasFigures one = sawAliasing (1), two = sawAliasing (2), four = sawAliasing (4);
    std::printf ("[ alias    ] 5 kHz saw at 48 kHz, non-harmonic energy re total: 1x %.1f dB, 2x %.1f dB, 4x %.1f dB\n",
                 one.nonHarmonicDb, two.nonHarmonicDb, four.nonHarmonicDb);
    std::printf ("[ alias    ] strongest alias re fundamental: 1x %.1f dB, 2x %.1f dB, 4x %.1f dB\n", one.worstAliasDb,
                 two.worstAliasDb, four.worstAliasDb);
    ::testing::Test::RecordProperty ("alias_1x_db", std::to_string (one.nonHarmonicDb));
    ::testing::Test::RecordProperty ("alias_2x_db", std::to_string (two.nonHarmonicDb));
    ::testing::Test::RecordProperty ("alias_4x_db", std::to_string (four.nonHarmonicDb));

    // Oversampling must reject more than the plain rate does.
    EXPECT_LT (two.nonHarmonicDb, one.nonHarmonicDb);
    EXPECT_LT (four.nonHarmonicDb, one.nonHarmonicDb);
    EXPECT_LT (one.nonHarmonicDb, -20.0); // the sawtooth itself dominates
}

} // namespace
