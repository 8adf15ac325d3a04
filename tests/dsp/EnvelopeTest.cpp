#include "EngineRig9.h"
#include "engine/Vco9.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{

using nv::Adsr9;

// Seconds from a gate rise at level 0 until the attack reaches the top.
double attackSeconds (Adsr9& env, float attackKnob, float rate)
{
    env.coefs (attackKnob, 0.5f, 0.5f, rate);
    int steps = 0;
    env.step (10.0f, false, 0.5f);
    while (env.stage == Adsr9::attack && steps < 100000000)
    {
        env.coefs (attackKnob, 0.5f, 0.5f, rate);
        env.step (10.0f, false, 0.5f);
        ++steps;
    }
    return (steps + 1) / (double) rate;
}

TEST (Envelope, AttackTimesFollowTheKnobAtEveryRate)
{
    // The attack aims at 1.2 and stops at 1: tau * ln(1.2 / 0.2).
    struct Case
    {
        float knob;
        double tau;
    } const cases[] = { { 0.0f, 0.00055 }, { 0.5f, 0.00055 * std::sqrt (8000.0) }, { 1.0f, 4.4 } };
    for (const auto& c : cases)
        for (const float rate : { 44100.0f, 96000.0f, 192000.0f })
        {
            Adsr9 env;
            const double expected = c.tau * std::log (6.0);
            EXPECT_NEAR (attackSeconds (env, c.knob, rate), expected, expected * 0.01 + 2.0 / rate)
                << "knob " << c.knob << " at " << rate;
        }
}

TEST (Envelope, RateChangeRecomputesCoefficientsWithoutAKnobMove)
{
    // The same knobs at a new rate (an oversampling change) must keep the
    // attack's duration in seconds; stale coefficients would make it 4x faster.
    Adsr9 env;
    const double at48k = attackSeconds (env, 0.5f, 48000.0f);
    env.step (0.0f, false, 0.5f); // gate off: release to idle
    env.level = 0.0f;
    env.stage = Adsr9::idle;
    const double at192k = attackSeconds (env, 0.5f, 192000.0f);
    EXPECT_NEAR (at192k, at48k, at48k * 0.01);

    const float decayAt192k = env.decayCoef, releaseAt192k = env.releaseCoef;
    env.coefs (0.5f, 0.5f, 0.5f, 48000.0f);
    EXPECT_NEAR (env.decayCoef / decayAt192k, 4.0f, 0.01f);
    EXPECT_NEAR (env.releaseCoef / releaseAt192k, 4.0f, 0.01f);
}

TEST (Envelope, EngineEnvelopeKeepsItsTimeAcrossAnOversamplingChange)
{
    // The processor re-prepares the engine when "Oversampling" changes; the
    // envelopes are not reset and must run at the new rate from then on.
    nv::test::EngineRig rig (48000.0, 1);
    rig.patch (nv::jk9::joy_xout, nv::jk9::ega_gate); // 5 V * joyX as the gate
    rig->panel[nv::ega_a] = 0.5f;
    rig.render (480); // coefficients computed at 48 kHz

    rig->prepare (48000.0, 32, 4);
    rig->joyX = 1.0f;
    int samplesToTop = -1;
    rig.renderEach (48000, [&] (nv::Engine9& e, int i) {
        if (samplesToTop < 0 && e.jackVolts[nv::jk9::ega_out] >= 8.0f)
            samplesToTop = i + 1;
    });
    const double expected = 0.00055 * std::sqrt (8000.0) * std::log (6.0); // 88.1 ms
    EXPECT_NEAR (samplesToTop / 48000.0, expected, 0.001);
}

TEST (Envelope, StagesFollowTheGate)
{
    Adsr9 env;
    auto run = [&env] (float gate, int steps, bool loop = false, float sustain = 0.6f) {
        for (int i = 0; i < steps; ++i)
        {
            env.coefs (0.0f, 0.0f, 0.0f, 48000.0f); // fastest times
            env.step (gate, loop, sustain);
        }
    };
    run (0.0f, 10);
    EXPECT_EQ (env.stage, Adsr9::idle);
    EXPECT_EQ (env.level, 0.0f);

    run (1.0f, 10); // exactly 1 V is not a gate
    EXPECT_EQ (env.stage, Adsr9::idle);

    run (1.01f, 1);
    EXPECT_EQ (env.stage, Adsr9::attack);
    run (1.01f, 1000);
    EXPECT_EQ (env.stage, Adsr9::sustain);
    EXPECT_NEAR (env.level, 0.6f, 1.0e-4f);

    run (0.0f, 1);
    EXPECT_EQ (env.stage, Adsr9::release);
    const float released = env.level;
    run (10.0f, 1); // a new rise restarts the attack from the current level
    EXPECT_EQ (env.stage, Adsr9::attack);
    EXPECT_GT (env.level, released);

    run (0.0f, 2000);
    EXPECT_EQ (env.stage, Adsr9::idle);
    EXPECT_EQ (env.level, 0.0f);
}

TEST (Envelope, SustainFollowsItsKnobWithASlew)
{
    Adsr9 env;
    for (int i = 0; i < 1000; ++i)
    {
        env.coefs (0.0f, 0.0f, 0.0f, 48000.0f);
        env.step (10.0f, false, 0.6f);
    }
    ASSERT_EQ (env.stage, Adsr9::sustain);
    const float start = env.level;
    for (int i = 0; i < 1000; ++i)
        env.step (10.0f, false, 0.2f);
    // 0.001 of the distance per sub-step: 0.2 + (start - 0.2) * 0.999^1000
    EXPECT_NEAR (env.level, 0.2f + (start - 0.2f) * std::pow (0.999f, 1000.0f), 1.0e-5f);
    EXPECT_NEAR (env.level, 0.3472f, 1.0e-3f);
}

TEST (Envelope, LoopCyclesBetweenAboutAHundredthAndOneWithoutAGate)
{
    nv::test::EngineRig rig (48000.0, 1); // every sub-step observed
    rig->panel[nv::ega_loop] = 1.0f;
    rig->panel[nv::ega_a] = 0.1f;
    rig->panel[nv::ega_d] = 0.1f;
    float low = 100.0f, high = 0.0f;
    int tops = 0;
    bool wasTop = false;
    rig.renderEach (48000 * 4, [&] (nv::Engine9& e, int i) {
        const float v = e.jackVolts[nv::jk9::ega_out];
        ASSERT_NEAR (e.modMeters[0], v / 8.0f, 1.0e-6f);
        if (i < 4800)
            return; // the first attack starts from 0
        low = std::min (low, v);
        high = std::max (high, v);
        const bool top = v >= 8.0f;
        tops += top && ! wasTop ? 1 : 0;
        wasTop = top;
    });
    EXPECT_FLOAT_EQ (high, 8.0f);
    // The attack restarts on the first sub-step below 0.01.
    EXPECT_GT (low, 0.079f);
    EXPECT_LE (low, 0.08f);
    EXPECT_GT (tops, 50); // still cycling after four seconds

    // A gate fall is ignored while looping.
    rig.patch (nv::jk9::joy_xout, nv::jk9::ega_gate);
    rig->joyX = 1.0f;
    rig.render (100);
    rig->joyX = 0.0f;
    rig.render (1);
    EXPECT_NE (rig->envA.stage, Adsr9::release);
}

// While an envelope's gate stays low through a render call the engine does
// not step it; the call that raises the gate runs it from the first sub-step
// on, and its level has the bits of an envelope stepped on every sub-step.
TEST (Envelope, IdleEnvelopeOpensOnTheFirstSubStepOfItsGate)
{
    enum class Gate
    {
        joystickCable, // a fixed voltage for the call
        keyboard,      // the kb_gatel normal, a key pressed between calls
        lfoCable,      // a moving voltage: stepped on every sub-step
    };
    for (const Gate gate : { Gate::joystickCable, Gate::keyboard, Gate::lfoCable })
        for (const int factor : { 1, 2 })
        {
            nv::Engine9 e;
            e.prepare (48000.0, 32, factor);
            e.panel[nv::ega_a] = 0.3f;
            e.panel[nv::egb_a] = 0.6f;
            e.kbLegato = true; // no retrigger gap
            if (gate == Gate::joystickCable)
                e.cableSource[nv::jk9::ega_gate] = e.cableSource[nv::jk9::egb_gate] = (int8_t) nv::jk9::joy_xout;
            if (gate == Gate::lfoCable)
                e.cableSource[nv::jk9::ega_gate] = e.cableSource[nv::jk9::egb_gate] = (int8_t) nv::jk9::lfoa_out;
            Adsr9 refA, refB;
            refA.coefs (0.3f, e.panel[nv::ega_d], e.panel[nv::ega_r], e.osRate);
            refB.coefs (0.6f, e.panel[nv::egb_d], e.panel[nv::egb_r], e.osRate);
            float l[32], r[32];
            for (int call = 0; call < 12; ++call)
            {
                const bool high = call >= 4;
                if (call == 4)
                {
                    if (gate == Gate::joystickCable)
                        e.joyX = 1.0f; // 5 V
                    if (gate == Gate::keyboard)
                        e.keys.press (12, 1.0f, false, -1);
                }
                e.render (l, r, nullptr, nullptr, 32);
                for (int s = 0; s < 32 * factor && gate != Gate::lfoCable; ++s)
                {
                    const float volts = ! high ? 0.0f : (gate == Gate::keyboard ? 10.0f : 5.0f);
                    refA.step (volts, false, e.panel[nv::ega_s]);
                    refB.step (volts, false, e.panel[nv::egb_s]);
                }
                if (gate == Gate::lfoCable)
                {
                    EXPECT_GT (e.envA.level, 0.0f) << "the LFO gates the envelope from the first call";
                    continue;
                }
                uint32_t a, b, ra, rb;
                std::memcpy (&a, &e.envA.level, sizeof a);
                std::memcpy (&b, &e.envB.level, sizeof b);
                std::memcpy (&ra, &refA.level, sizeof ra);
                std::memcpy (&rb, &refB.level, sizeof rb);
                ASSERT_EQ (a, ra) << "call " << call << ", factor " << factor << ", gate " << (int) gate;
                ASSERT_EQ (b, rb) << "call " << call << ", factor " << factor << ", gate " << (int) gate;
                EXPECT_EQ (e.jackVolts[nv::jk9::ega_out], 8.0f * e.envA.level);
                EXPECT_EQ (high, e.envA.level > 0.0f) << "call " << call;
            }
        }
}

TEST (Envelope, VcaFollowsTheEnvelopeUnlessHeld)
{
    // VCO A alone, panned left: silent while its envelope is idle, heard
    // at full gain with HOLD on.
    nv::test::EngineRig rig (48000.0, 2);
    rig->panel[nv::mix_vol5] = 0.5f;
    rig->panel[nv::mix_pan5] = 0.0f;
    rig->panel[nv::flt_freq_l] = 1.0f;
    rig->busDrive = 0.0f;
    rig.render (4800);
    for (const float x : rig.osStreamL)
        ASSERT_EQ (x, 0.0f);

    rig->panel[nv::ega_hold] = 1.0f;
    rig.render (4800);
    float peak = 0.0f;
    for (size_t i = rig.osStreamL.size() / 2; i < rig.osStreamL.size(); ++i)
        peak = std::max (peak, std::fabs (rig.osStreamL[i]));
    // Saw * 0.9 * 1.4 * 0.5^2, through the bus drive's small-signal 1.2 and the open filter.
    EXPECT_NEAR (peak, 0.9f * 0.35f * 1.2f, 0.03f);

    // A cable into the VCA input replaces the envelope: 4 V is half gain.
    rig->panel[nv::ega_hold] = 0.0f;
    rig->panel[nv::joy_offx] = 0.9f; // 10 * 0.4 = 4 V
    rig.patch (nv::jk9::joy_xout, nv::jk9::ega_vca);
    rig.osStreamL.clear();
    rig.render (4800);
    float halfPeak = 0.0f;
    for (size_t i = rig.osStreamL.size() / 2; i < rig.osStreamL.size(); ++i)
        halfPeak = std::max (halfPeak, std::fabs (rig.osStreamL[i]));
    EXPECT_NEAR (halfPeak / peak, 0.5f, 0.02f);
}

} // namespace
