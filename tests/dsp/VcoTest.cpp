#include "EngineRig9.h"
#include "engine/Vco9.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using nv::Vco9;

struct VcoCall
{
    int octave = 4;
    int wave = Vco9::sine;
    float tune = 0.5f, voct = 0.0f, fmIn = 0.0f, fmAmount = 0.0f, shape = 0.5f, sync = 0.0f;
};

// Signed frequency from the phase the oscillator actually advanced, unwrapped.
double measureHz (Vco9& vco, const VcoCall& c, float rate, int steps)
{
    double cycles = 0.0;
    for (int i = 0; i < steps; ++i)
    {
        const double before = vco.phase;
        vco.process (c.octave, c.wave, c.tune, c.voct, c.fmIn, c.fmAmount, c.shape, c.sync, rate);
        double d = (double) vco.phase - before;
        if (d > 0.5)
            d -= 1.0;
        else if (d < -0.5)
            d += 1.0;
        cycles += d;
    }
    return cycles * rate / steps;
}

TEST (Vco, PitchFromOctaveTuneAndVoltage)
{
    struct Case
    {
        int octave;
        float tune, voct;
        double hz;
    } const cases[] = {
        { 4, 0.5f, 0.0f, 130.81 }, // 8'
        { 4, 0.5f, 1.0f, 261.62 }, // one volt, one octave
        { 0, 0.5f, 0.0f, 2.044 },  // LO
        { 7, 0.5f, 0.0f, 1046.5 },
        { 4, 1.0f, 0.0f, 130.81 * std::sqrt (2.0) }, // TUNE spans half an octave up
        { 4, 0.0f, 0.0f, 130.81 / std::sqrt (2.0) }, // ... and down
        { 9, 0.5f, 0.0f, 1046.5 },                   // octave index clamps to 1'
        { 4, 0.5f, -2.0f, 130.81 / 4.0 },
    };
    for (const auto& c : cases)
    {
        Vco9 vco;
        VcoCall call;
        call.octave = c.octave;
        call.tune = c.tune;
        call.voct = c.voct;
        EXPECT_NEAR (measureHz (vco, call, 48000.0f, 480000), c.hz, c.hz * 2.0e-5) << "octave " << c.octave;
    }
}

TEST (Vco, LinearFmStopsAtMinusTwoAndAHalfAndRunsBackwardsBelow)
{
    struct Case
    {
        float fmIn, fmAmount;
        double factor; // of the 130.81 Hz base
    } const cases[] = {
        { 0.0f, 1.0f, 1.0 },  { 5.0f, 0.5f, 2.0 },   { -2.5f, 1.0f, 0.0 },
        { -5.0f, 0.5f, 0.0 }, { -5.0f, 1.0f, -1.0 }, { -10.0f, 1.0f, -3.0 },
    };
    for (const auto& c : cases)
    {
        Vco9 vco;
        vco.phase = 0.3f;
        VcoCall call;
        call.fmIn = c.fmIn;
        call.fmAmount = c.fmAmount;
        EXPECT_NEAR (measureHz (vco, call, 48000.0f, 48000), 130.81 * c.factor, 0.01) << "fm " << c.fmIn * c.fmAmount;
        if (c.factor == 0.0)
        {
            EXPECT_EQ (vco.phase, 0.3f); // stands still
        }
    }
}

TEST (Vco, PitchIsHeldAtTheLimitBelowHalfTheRate)
{
    for (const float rate : { 48000.0f, 96000.0f, 192000.0f })
    {
        Vco9 up, down;
        VcoCall high;
        high.octave = 7;
        high.voct = 10.0f;
        EXPECT_NEAR (measureHz (up, high, rate, 10000), 0.45 * rate, 0.45 * rate * 1.0e-4);
        VcoCall negative = high;
        negative.fmIn = -15.0f;
        negative.fmAmount = 1.0f;
        EXPECT_NEAR (measureHz (down, negative, rate, 10000), -0.45 * rate, 0.45 * rate * 1.0e-4);
    }
}

TEST (Vco, NonFinitePitchGivesSilentStandstillNotNaN)
{
    Vco9 vco;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_TRUE (std::isfinite (vco.process (4, Vco9::sawtooth, 0.5f, nan, 0.0f, 0.0f, 0.5f, 0.0f, 48000.0f)));
        ASSERT_TRUE (std::isfinite (vco.process (4, Vco9::pulse, 0.5f, 0.0f, nan, 1.0f, 0.5f, 0.0f, 48000.0f)));
    }
    EXPECT_GE (vco.phase, 0.0f);
    EXPECT_LT (vco.phase, 1.0f);
}

// Output at a phase far from any wrap (the step is tiny, so no band-limiting
// correction applies).
float waveAt (int wave, float shape, float phase)
{
    Vco9 vco;
    vco.phase = phase;
    return vco.process (0, wave, 0.0f, -10.0f, 0.0f, 0.0f, shape, 0.0f, 48000.0f);
}

TEST (Vco, WaveShapes)
{
    struct Case
    {
        int wave;
        float shape, phase, expected;
    } const cases[] = {
        { Vco9::sine, 0.5f, 0.25f, 1.0f },
        { Vco9::sine, 0.5f, 0.75f, -1.0f },
        { Vco9::triangle, 0.5f, 0.0f, -1.0f },
        { Vco9::triangle, 0.5f, 0.5f, 1.0f },
        { Vco9::triangle, 0.5f, 0.75f, 0.0f },
        { Vco9::sawtooth, 0.5f, 0.5f, 0.0f },
        { Vco9::sawtooth, 0.5f, 0.75f, 0.5f },
        { Vco9::pulse, 0.25f, 0.2f, 1.0f },
        { Vco9::pulse, 0.25f, 0.3f, -1.0f },
        { Vco9::slopeTriangle, 0.25f, 0.25f, 1.0f }, // peak at the shape point
        { Vco9::slopeTriangle, 0.25f, 0.125f, 0.0f },
        { Vco9::slopeTriangle, 0.25f, 0.625f, 0.0f },
        { Vco9::sineTriangle, 0.0f, 0.125f, 0.70710678f }, // pure sine
        { Vco9::sineTriangle, 1.0f, 0.125f, 0.5f },        // triangle in phase with the sine
        { Vco9::sineTriangle, 1.0f, 0.5f, 0.0f },
        { Vco9::sineTriangle, 0.5f, 0.125f, 0.60355339f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (waveAt (c.wave, c.shape, c.phase), c.expected, 1.0e-5f)
            << "wave " << c.wave << " shape " << c.shape << " phase " << c.phase;
}

// Fraction of samples above zero over ten seconds (1308 cycles) of a 130.81 Hz pulse.
double dutyCycle (float shape)
{
    Vco9 vco;
    int high = 0;
    const int steps = 480000;
    for (int i = 0; i < steps; ++i)
        high += vco.process (4, Vco9::pulse, 0.5f, 0.0f, 0.0f, 0.0f, shape, 0.0f, 48000.0f) > 0.0f ? 1 : 0;
    return (double) high / steps;
}

TEST (Vco, PulseWidthStaysWithinThreeAndNinetySevenPercent)
{
    EXPECT_NEAR (dutyCycle (0.0f), 0.03, 0.002);
    EXPECT_NEAR (dutyCycle (1.0f), 0.97, 0.002);
    EXPECT_NEAR (dutyCycle (0.5f), 0.5, 0.002);
    EXPECT_EQ (dutyCycle (0.0f), dutyCycle (0.03f));
    EXPECT_EQ (dutyCycle (1.0f), dutyCycle (0.97f));
}

TEST (Vco, WrapsAreBandLimitedTowardsTheMidpoint)
{
    // A sawtooth whose phase lands exactly on the wrap outputs the midpoint
    // of the jump instead of -1; the pulse does the same at both edges.
    EXPECT_NEAR (waveAt (Vco9::sawtooth, 0.5f, 0.0f), 0.0f, 1.0e-6f);
    EXPECT_NEAR (waveAt (Vco9::pulse, 0.5f, 0.0f), 0.0f, 1.0e-6f);
    EXPECT_NEAR (waveAt (Vco9::pulse, 0.5f, 0.5f), 0.0f, 1.0e-6f);

    // Every sample of a fast saw and pulse stays within +-1, and a cycle averages to zero.
    for (const int wave : { (int) Vco9::sawtooth, (int) Vco9::pulse })
    {
        Vco9 vco;
        double sum = 0.0;
        float peak = 0.0f;
        const int steps = 48000;
        for (int i = 0; i < steps; ++i)
        {
            const float y = vco.process (7, wave, 0.5f, 2.0f, 0.0f, 0.0f, 0.5f, 0.0f, 48000.0f); // 4186 Hz
            sum += y;
            peak = std::max (peak, std::fabs (y));
        }
        EXPECT_LE (peak, 1.0f);
        EXPECT_NEAR (sum / steps, 0.0, 2.0e-3) << "wave " << wave;
    }
}

TEST (Vco, SyncRestartsOnlyOnARisingEdge)
{
    Vco9 vco;
    auto step = [&vco] (float sync) {
        vco.process (4, Vco9::sawtooth, 0.5f, 0.0f, 0.0f, 0.0f, 0.5f, sync, 48000.0f);
        return vco.phase;
    };
    const float inc = 130.81f / 48000.0f;
    for (int i = 0; i < 100; ++i)
        step (0.0f);
    // The rise from 0 V to 0.1 V restarts the cycle: the output is taken at phase 0.
    EXPECT_NEAR (step (0.1f), inc, 1.0e-6f);
    // Staying above 0 V does not restart again.
    EXPECT_NEAR (step (0.1f), 2.0f * inc, 1.0e-6f);
    EXPECT_NEAR (step (5.0f), 3.0f * inc, 1.0e-6f);
    // 0 V is low, negative too; the next rise restarts.
    step (0.0f);
    step (-3.0f);
    EXPECT_NEAR (step (0.1f), inc, 1.0e-6f);
}

TEST (Vco, EngineRunsBothVcosAtTheOversampledRate)
{
    // Patched pitch: 1 V from the joystick into both 1 V/oct inputs.
    for (const int os : { 1, 2, 4 })
    {
        nv::test::EngineRig rig (48000.0, os);
        rig->joyX = 0.2f; // 5 V * 0.2
        rig.patch (nv::jk9::joy_xout, nv::jk9::vcoa_voct);
        rig.patch (nv::jk9::joy_xout, nv::jk9::vcob_voct);
        rig->panel[nv::vcob_oct] = 5.0f; // 4'
        // Both in the mixer: VCOs that cannot be heard rest.
        rig->panel[nv::mix_vol5] = rig->panel[nv::mix_vol6] = 0.5f;
        double cyclesA = 0.0, cyclesB = 0.0;
        double lastA = rig->vcoA.phase, lastB = rig->vcoB.phase;
        rig.renderEach (4800, [&] (nv::Engine9& e, int) {
            cyclesA += e.vcoA.phase - lastA + (e.vcoA.phase < lastA ? 1.0 : 0.0);
            cyclesB += e.vcoB.phase - lastB + (e.vcoB.phase < lastB ? 1.0 : 0.0);
            lastA = e.vcoA.phase;
            lastB = e.vcoB.phase;
        });
        EXPECT_NEAR (cyclesA * 10.0, 261.62, 0.02) << os << "x";
        EXPECT_NEAR (cyclesB * 10.0, 523.25, 0.04) << os << "x";
        EXPECT_FLOAT_EQ (rig->jackVolts[nv::jk9::vcoa_out], 5.0f * rig->vcoA.out);
    }
}

} // namespace
