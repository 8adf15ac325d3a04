// The six drones inside the engine: keys, jacks, meters and what they render.

#include "SignalMeter.h"
#include "engine/Engine9.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using namespace nv::jk9;

struct DroneEngine : testing::Test
{
    nv::Engine9 engine;
    std::vector<float> outL, outR;

    void SetUp() override { prepare (1); }

    void prepare (int oversampling)
    {
        engine.panel[nv::fx_blend] = 0.0f; // the drones alone, without the effector's tails
        engine.prepare (48000.0, 32, oversampling);
        outL.assign (32, 0.0f);
        outR.assign (32, 0.0f);
    }

    // Renders whole 32-sample chunks and returns the left output.
    std::vector<float> render (double seconds)
    {
        std::vector<float> left;
        const long chunks = std::lround (seconds * 48000.0 / 32.0);
        for (long c = 0; c < chunks; ++c)
        {
            engine.render (outL.data(), outR.data(), nullptr, nullptr, 32);
            left.insert (left.end(), outL.begin(), outL.end());
        }
        return left;
    }

    // Only drone d (1..6) in the mixer, centred.
    void soloInMixer (int d)
    {
        constexpr int channel[7] = { -1, 0, 1, 2, 7, 8, 9 };
        for (int k = 0; k < 10; ++k)
        {
            engine.panel[nv::mix_vol1 + 2 * k] = k == channel[d] ? 0.6f : 0.0f;
            engine.panel[nv::mix_pan1 + 2 * k] = 0.5f;
        }
    }
};

TEST_F (DroneEngine, EachKeyOpensItsOwnDrone)
{
    constexpr int envJack[7] = { -1, d1_env, d2_env, d3_env, d4_env, d5_env, d6_env };
    for (int key = 1; key <= 6; ++key)
    {
        SCOPED_TRACE (testing::Message() << "drone key " << key);
        prepare (2);
        for (int d = 1; d <= 6; ++d)
            engine.droneKeyHeld[d - 1] = d == key;
        soloInMixer (key);
        const auto out = render (1.0);

        for (int d = 1; d <= 6; ++d)
        {
            const float expected = d == key ? 1.0f : 0.0f;
            EXPECT_EQ (engine.droneEnvMeter[d], expected) << "drone " << d;
            EXPECT_EQ (engine.jackVolts[envJack[d]], 10.0f * expected) << "drone " << d;
        }
        EXPECT_EQ (engine.droneEnvMeter[0], 0.0f);
        EXPECT_GT (nvtest::rms (out, out.size() / 2, out.size()), 0.02);

        // Released, the drone fades out (release 0.5: 80 ms time constant).
        engine.droneKeyHeld[key - 1] = false;
        const auto tail = render (3.0);
        EXPECT_EQ (engine.droneEnvMeter[key], 0.0f);
        EXPECT_LT (nvtest::rms (tail, tail.size() - 4800, tail.size()), 1.0e-5);
    }
}

TEST_F (DroneEngine, HoldSwitchSoundsWithoutAKey)
{
    engine.panel[nv::d5_hold] = 1.0f;
    engine.panel[nv::d5_att] = 1.0f; // 5 s attack: the envelope is still low
    soloInMixer (5);
    const auto out = render (0.5);
    EXPECT_GT (nvtest::rms (out, out.size() / 2, out.size()), 0.02);
    EXPECT_GT (engine.droneEnvMeter[5], 0.0f);
    EXPECT_LT (engine.droneEnvMeter[5], 0.2f);
}

TEST_F (DroneEngine, LedAndLightMetersOfTheClassicDrones)
{
    // Drone 2's envelope (10 V once open) into drone 1's CV at amount 1 drives
    // the LED to its 1.5 ceiling; the orb light follows the LED upwards.
    engine.panel[nv::d2_att] = 0.0f;
    engine.panel[nv::d1_cv] = 1.0f;
    engine.droneKeyHeld[1] = true;
    engine.cableSource[d1_cvin] = (int8_t) d2_env;
    engine.orbShadow[2] = 1.0f; // a hand over drone 4's orb
    render (0.5);

    EXPECT_FLOAT_EQ (engine.droneLedMeter[1], 1.5f);
    EXPECT_GT (engine.droneLightMeter[1], 1.5f);
    for (const int d : { 2, 4, 5 })
    {
        EXPECT_EQ (engine.droneLedMeter[d], 0.0f) << d;
        EXPECT_LT (engine.droneLightMeter[d], engine.ambient) << d;
    }
    // The lit orbs rise towards the ambient light (0.18); the covered one stays dark.
    EXPECT_GT (engine.droneLightMeter[2], 0.17f);
    EXPECT_EQ (engine.droneLightMeter[4], 0.0f);
    for (const int d : { 0, 3, 6 })
    {
        EXPECT_EQ (engine.droneLedMeter[d], 0.0f);
        EXPECT_EQ (engine.droneLightMeter[d], 0.0f);
    }
}

TEST_F (DroneEngine, FmInputRaisesTheNoiseDroneTone)
{
    // Drone 1's open envelope (10 V) into d3_fmin: two octaves up. FM switch
    // off, tone only; pitch 0.5 is 16.35 * 2^3.000069 Hz.
    engine.panel[nv::d1_att] = 0.0f;
    engine.panel[nv::d3_hold] = 1.0f;
    engine.panel[nv::d3_fm] = 0.0f;
    engine.panel[nv::d3_pitch] = 0.5f;
    engine.panel[nv::d3_noise] = 0.0f;
    soloInMixer (3);
    engine.droneKeyHeld[0] = true;

    const double centre = 16.35 * std::exp2 (3.000069);
    for (const bool patched : { false, true })
    {
        engine.cableSource[d3_fmin] = (int8_t) (patched ? d1_env : -1);
        render (0.5);
        const auto out = render (5.0);
        EXPECT_NEAR (nvtest::crossingFrequency (out, 48000.0), patched ? 4.0 * centre : centre, centre * 1.0e-3)
            << "patched " << patched;
    }
}

TEST_F (DroneEngine, PrepareRestartsOscillatorsButKeepsEnvelopes)
{
    // Play a while, so that every voice has moved away from its start.
    for (int k = 0; k < 6; ++k)
        engine.droneKeyHeld[k] = true;
    engine.panel[nv::d1_att] = 0.0f;
    engine.panel[nv::d1_volt] = 1.0f; // some sag on drone 1
    engine.drift = 1.0f;
    render (0.7);
    const auto before = engine.classic[0];
    const auto emberBefore = engine.ember[1];
    ASSERT_EQ (before.envState, 1.0f);
    ASSERT_GT (before.light, 0.1f);

    prepare (4);

    // Fixed start: phases and seeds of the table, light and sag at rest...
    const float drone2Phases[5] = { 0.01292f, 0.322508f, 0.34473f, 0.504042f, 0.087104f };
    const uint32_t seeds[4] = { 0x070A22D1u, 0x164C79AAu, 0xE9F5AC54u, 0xF8B3F72Fu };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (engine.classic[1].phase[i], drone2Phases[i]);
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_EQ (engine.classic[v].rng, seeds[v]);
        EXPECT_EQ (engine.classic[v].rate, 192000.0f);
    }
    const auto& after = engine.classic[0];
    EXPECT_EQ (after.sag, 0.0f);
    EXPECT_EQ (after.light, 0.0f);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (after.driftValue[i], 0.0f);
        EXPECT_FALSE (after.wrapped[i]);
        EXPECT_EQ (after.driftTarget[i], before.driftTarget[i]);
    }
    EXPECT_EQ (engine.ember[0].rng, 13107u);
    EXPECT_EQ (engine.ember[1].rng, 26214u);
    EXPECT_EQ (engine.ember[1].rate, 192000.0f);

    // ...while the envelopes, the drift scheduler and the noise drones'
    // phases carry on.
    EXPECT_EQ (after.envState, 1.0f);
    EXPECT_EQ (after.counter, before.counter);
    EXPECT_EQ (engine.ember[1].envState, emberBefore.envState);
    EXPECT_EQ (engine.ember[1].modPhase, emberBefore.modPhase);
    EXPECT_EQ (engine.ember[1].tonePhase, emberBefore.tonePhase);

    // The coefficients belong to the new rate: a 3.2 s release still takes
    // 3.2 s at 4x.
    engine.panel[nv::d1_rls] = 1.0f;
    engine.droneKeyHeld[0] = false;
    render (3.2);
    EXPECT_NEAR (engine.droneEnvMeter[1], std::exp (-1.0), 3.0e-3);
}

TEST_F (DroneEngine, WildPatchesStayFiniteAndBounded)
{
    // Every drone output into every drone input, at 4x, all keys held.
    prepare (4);
    const int sources[] = { d1_env, d2_env, d4_env, d5_env, d3_modout, d3_env, d3_shout, d6_modout, d6_env, d6_shout };
    const int inputs[] = { d1_cvin, d2_cvin, d4_cvin, d5_cvin, d3_fmin, d3_shin, d3_shclk, d6_fmin, d6_shin, d6_shclk };
    for (int i = 0; i < 10; ++i)
        engine.cableSource[inputs[i]] = (int8_t) sources[(i * 3 + 1) % 10];
    for (int k = 0; k < 6; ++k)
        engine.droneKeyHeld[k] = true;
    for (int p = 0; p < nv::kPanelCount9; ++p)
        if (nv::panelParam9 (p).kind == 0)
            engine.panel[p] = 1.0f;
    engine.panel[nv::d1_volt] = engine.panel[nv::d2_volt] = 1.0f;
    const auto out = render (2.0);
    for (float s : out)
    {
        ASSERT_TRUE (std::isfinite (s));
        ASSERT_LE (std::fabs (s), 1.0f);
    }
    for (int d = 1; d <= 6; ++d)
        EXPECT_TRUE (std::isfinite (engine.droneEnvMeter[d]));
}

} // namespace
