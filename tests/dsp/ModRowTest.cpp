/*
 * Tests ModRow9's LFOs, pulser, sequencer, preamp and envelope follower, both alone and inside the
 * engine. Direct tests build a fresh ModRow9 per case, call its step methods at a given rate and
 * read the public state those methods leave: phases, seqStep, seqGate, seqCv, and the follower's
 * level and gate. Engine tests set panel knobs, sync flags and the host position through
 * EngineRig, then render and read jackVolts and engine fields. clockRises turns the clock jack
 * into a list of rising-edge sample indices.
 */
#include "EngineRig9.h"
#include "engine/ModRow9.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

using nv::ModRow9;

TEST (ModRow, FreeLfoRatesAcrossTheirSpeedRanges)
{
    // In the cases the rate knob sweeps exponentially between its ends, so for A 0.5 gives the
    // geometric mean of 0.02 and 5 Hz; speed 0 divides by six and speed 2 multiplies by ten.
    struct Case
    {
        bool lfoB;
        float rate, speed;
        double hz;
    } const cases[] = {
        { false, 0.0f, 1.0f, 0.02 },     { false, 1.0f, 1.0f, 5.0 },
        { false, 0.0f, 0.0f, 0.02 / 6 }, { false, 1.0f, 0.0f, 5.0 / 6 },
        { false, 1.0f, 2.0f, 50.0 },     { false, 0.5f, 1.0f, 0.02 * std::sqrt (250.0) },
        { true, 0.0f, 1.0f, 0.2 },       { true, 1.0f, 1.0f, 40.0 },
        { true, 0.0f, 0.0f, 0.2 / 6 },   { true, 1.0f, 2.0f, 400.0 },
    };
    // At 4x 48 kHz the slowest LFO moves by 1.7e-8 of a cycle per sub-step.
    const float osRate = 192000.0f;
    for (const auto& c : cases)
    {
        ModRow9 row;
        // One and a half cycles of sub-steps, capped: the slowest case, 0.02 / 6 Hz, would need
        // 450 s * 192000 = 86.4 million steps, so it runs 6e7, just over one cycle.
        const int steps = (int) std::min (1.5 / c.hz * osRate, 6.0e7);
        double cycles = 0.0, last = 0.0;
        for (int i = 0; i < steps; ++i)
        {
            if (c.lfoB)
                row.stepLfoB (c.rate, 0.0f, c.speed, false, 0.0, 1.0f, osRate);
            else
                row.stepLfoA (c.rate, 0.0f, c.speed, false, 0.0, 1.0f, osRate);
            const double phase = c.lfoB ? row.lfoBPhase : row.lfoAPhase;
            ASSERT_GE (phase, 0.0);
            ASSERT_LT (phase, 1.0);
            // Unwraps the phase: going from 0.99 to 0.01 adds 0.01 - 0.99 + 1 = 0.02 cycles.
            cycles += phase - last + (phase < last ? 1.0 : 0.0);
            last = phase;
        }
        EXPECT_NEAR (cycles * osRate / steps, c.hz, c.hz * 1.0e-4) << (c.lfoB ? "B " : "A ") << c.rate << " " << c.speed;
    }
}

TEST (ModRow, LfoOutputMorphsFromTriangleToSquare)
{
    // Host sync places the phase exactly: ppq 1 of a 4-beat cycle is phase 0.25.
    struct Case
    {
        double ppq;
        // wave morphs the shape, and volts is 10 V times that shape at the synced phase: phase
        // 0.25 gives 5 V as a triangle, 10 V as a square and 7.5 V halfway between.
        float wave, volts;
    } const cases[] = {
        { 1.0, 0.0f, 5.0f }, { 1.0, 0.5f, 7.5f }, { 1.0, 1.0f, 10.0f }, { 2.0, 0.0f, 10.0f },
        { 3.0, 1.0f, 0.0f }, { 3.0, 0.0f, 5.0f }, { 0.0, 0.0f, 0.0f },  { 0.0, 1.0f, 10.0f },
    };
    for (const auto& c : cases)
    {
        ModRow9 row;
        EXPECT_NEAR (row.stepLfoA (0.5f, c.wave, 1.0f, true, c.ppq, 4.0f, 48000.0f), c.volts, 1.0e-5f)
            << "ppq " << c.ppq << " wave " << c.wave;
    }
}

TEST (ModRow, HostSyncedLfoFollowsTheSongPositionThroughTheEngine)
{
    nv::test::EngineRig rig (48000.0, 2);
    rig->syncLfoA = true;
    rig->lfoABeats = 4.0f; // "1 bar"
    rig->panel[nv::lfoa_wave] = 0.0f;
    rig->hostPpq = 6.0;
    rig.render (1);
    // ppq 6 over a 4-beat cycle is 1.5 cycles, which is phase 0.5: the triangle's peak, 10 V on
    // the jack and a full 1.0 on the meter.
    EXPECT_NEAR (rig->mod.lfoAPhase, 0.5, 1.0e-12);
    EXPECT_FLOAT_EQ (rig->jackVolts[nv::jk9::lfoa_out], 10.0f);
    EXPECT_FLOAT_EQ (rig->modMeters[2], 1.0f);

    // Sample i sits at hostPpq + i * bpm / 60 / rate: 24000 samples at
    // 120 BPM are one beat, a quarter of the cycle.
    rig->hostPpq = 6.0;
    rig.renderEach (24001, [] (nv::Engine9&, int) {});
    // The last of the 24001 samples, index 24000, sits at ppq 7, and 7 / 4 leaves phase 0.75, the
    // triangle's falling 5 V point.
    EXPECT_NEAR (rig->mod.lfoAPhase, 0.75, 1.0e-9);
    EXPECT_NEAR (rig->jackVolts[nv::jk9::lfoa_out], 5.0f, 1.0e-4f);

    // Switching sync off continues freely from the synced phase.
    rig->syncLfoA = false;
    rig.render (1);
    EXPECT_GT (rig->mod.lfoAPhase, 0.75);
    EXPECT_LT (rig->mod.lfoAPhase, 0.7501);
}

// Positions (in samples) where the pulser's clock output rises.
std::vector<int> clockRises (nv::test::EngineRig& rig, int samples)
{
    // last starts from the jack's current value, so a clock that is already high before rendering
    // is not counted as a rise.
    std::vector<int> rises;
    float last = rig->jackVolts[nv::jk9::seq_clkout];
    rig.renderEach (samples, [&] (nv::Engine9& e, int i) {
        const float v = e.jackVolts[nv::jk9::seq_clkout];
        if (v > 0.0f && last <= 0.0f)
            rises.push_back (i);
        last = v;
    });
    return rises;
}

TEST (ModRow, HostSyncedPulserAtEighthTripletsTicksThreeTimesABeat)
{
    nv::test::EngineRig rig (48000.0, 2);
    rig->syncPulser = true;
    // At 120 BPM a beat is 24000 samples at 48 kHz, so a third of a beat is 8000 samples and one
    // second holds about six rises; five give at least four intervals.
    rig->pulserBeats = 1.0f / 3.0f; // "1/8 T"
    rig->hostBpm = 120.0;
    rig->hostPpq = 0.0;
    const auto rises = clockRises (rig, 48000);
    ASSERT_GE (rises.size(), 5u);
    for (size_t k = 1; k < rises.size(); ++k)
        EXPECT_NEAR (rises[k] - rises[k - 1], 8000, 1); // a third of a 24000-sample beat
}

TEST (ModRow, FreePulserKeepsTickingForMinutes)
{
    // The free phase is wrapped: without that the clock sticks low after
    // the first period and the sequencer stops.
    struct Case
    {
        float knob;
        double hz;
    } const cases[] = { { 0.0f, 0.3 }, { 0.5f, 3.0 }, { 1.0f, 30.0 } };
    for (const auto& c : cases)
    {
        ModRow9 row;
        const float osRate = 192000.0f;
        const int seconds = 120;
        int rises = 0;
        // Starting at 10 keeps the first sample from counting as a rise.
        float last = 10.0f;
        for (int i = 0; i < seconds * (int) osRate; ++i)
        {
            const float v = row.stepPulser (c.knob, false, 0.0, 1.0f, osRate);
            rises += v > 0.0f && last < 0.0f ? 1 : 0;
            last = v;
        }
        EXPECT_NEAR (rises, c.hz * seconds, 1.0) << "knob " << c.knob;
        // After 23 million sub-steps the phase still lies below one, so it was wrapped rather than
        // accumulated.
        EXPECT_LT (row.pulserPhase, 1.0);
    }
}

TEST (ModRow, SequencerClockThresholds)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float clock;
        // The first call sets the clock low and the second offers c.clock. Only a finite value
        // above 2.5 V is a rising edge, which moves the step to 1 and opens the gate at 10 V;
        // infinities and NaN count as low.
        bool high;
    } const cases[] = {
        { 2.5f, false },  { 2.51f, true }, { 15.0f, true },          { 1.0e6f, true },
        { -20.0f, false }, { inf, false }, { -inf, false },          { std::nanf (""), false },
    };
    const float levels[5] = { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f };
    const float gates[5] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    for (const auto& c : cases)
    {
        ModRow9 row;
        row.stepSequencer (0.0f, 2.0f, levels, gates);
        row.stepSequencer (c.clock, 2.0f, levels, gates);
        EXPECT_EQ (row.seqStep, c.high ? 1 : 0) << c.clock;
        EXPECT_EQ (row.seqGate, c.high ? 10.0f : 0.0f) << c.clock;
    }
}

TEST (ModRow, SequencerStepsOncePerClockRiseOverItsStages)
{
    const float levels[5] = { 0.1f, 0.2f, 0.3f, 0.4f, 1.5f };
    const float gates[5] = { 1.0f, 0.0f, 1.0f, 1.0f, 1.0f };
    struct Case
    {
        float stages;
        // Stage knobs 0, 1 and 2 give three, four and five stages, and the first pulse already
        // moves the step from 0 to 1.
        std::vector<int> steps; // after each of 8 clock pulses
    } const cases[] = {
        { 0.0f, { 1, 2, 0, 1, 2, 0, 1, 2 } },
        { 1.0f, { 1, 2, 3, 0, 1, 2, 3, 0 } },
        { 2.0f, { 1, 2, 3, 4, 0, 1, 2, 3 } },
    };
    for (const auto& c : cases)
    {
        ModRow9 row;
        EXPECT_EQ (row.seqStep, 0);
        for (size_t pulse = 0; pulse < c.steps.size(); ++pulse)
        {
            for (int i = 0; i < 50; ++i) // held high: one advance only
            {
                row.stepSequencer (10.0f, c.stages, levels, gates);
                ASSERT_EQ (row.seqStep, c.steps[pulse]);
                // The CV is 5 V times the stage level capped at 1, so stage 4's level of 1.5 gives
                // 5 V.
                EXPECT_FLOAT_EQ (row.seqCv, 5.0f * std::min (levels[row.seqStep], 1.0f));
                EXPECT_EQ (row.seqGate, gates[row.seqStep] > 0.5f ? 10.0f : 0.0f);
            }
            for (int i = 0; i < 50; ++i)
            {
                row.stepSequencer (-10.0f, c.stages, levels, gates);
                ASSERT_EQ (row.seqStep, c.steps[pulse]);
                EXPECT_EQ (row.seqGate, 0.0f); // the gate follows the clock's high phase
                EXPECT_FLOAT_EQ (row.seqCv, 5.0f * std::min (levels[row.seqStep], 1.0f));
            }
        }
    }
}

TEST (ModRow, EngineSequencerFollowsThePulserThroughItsNormal)
{
    nv::test::EngineRig rig (48000.0, 2);
    // At 30 Hz with five stages, one second should hold about 30 advances, each to the next step
    // modulo five.
    rig->panel[nv::seq_pulser] = 1.0f; // 30 Hz
    rig->panel[nv::seq_stages] = 2.0f;
    rig->panel[nv::seq_gate3] = 0.0f;
    for (int k = 0; k < 5; ++k)
        rig->panel[nv::seq_step1 + k] = 0.1f * (float) (k + 1);
    int advances = 0, last = rig->seqStep;
    rig.renderEach (48000, [&] (nv::Engine9& e, int) {
        if (e.seqStep != last)
        {
            EXPECT_EQ (e.seqStep, (last + 1) % 5);
            ++advances;
        }
        last = e.seqStep;
        // Levels 0.1 to 0.5 give 0.5 V per step index plus one, so step 2 gives 1.5 V.
        ASSERT_FLOAT_EQ (e.jackVolts[nv::jk9::seq_cvout], 0.5f * (float) (e.seqStep + 1));
        const bool clockHigh = e.jackVolts[nv::jk9::seq_clkout] > 0.0f;
        // The third stage's gate is off, so step index 2 keeps the gate at 0 V whatever the clock
        // does.
        ASSERT_EQ (e.jackVolts[nv::jk9::seq_gateout], clockHigh && e.seqStep != 2 ? 10.0f : 0.0f);
        ASSERT_EQ (e.seqGate, e.jackVolts[nv::jk9::seq_gateout]);
    });
    EXPECT_NEAR (advances, 30, 1);

    // A cable into the clock input replaces the pulser: a steady 5 V holds the step.
    rig.patch (nv::jk9::joy_xout, nv::jk9::seq_clkin);
    rig->joyX = 1.0f;
    // The first render after patching may still take an edge, so the held step is read after it
    // and must stay the same over the next 4800 samples.
    rig.render (1);
    const int held = rig->seqStep;
    rig.render (4800);
    EXPECT_EQ (rig->seqStep, held);
}

TEST (ModRow, PreampGainAndClipLatch)
{
    struct Case
    {
        float gainKnob, input, signal;
        bool clip;
    } const cases[] = {
        { 0.0f, 1.0f, 1.0f, false },  // 5 V * 0.2 at unity gain
        { 0.5f, 1.0f, 10.0f, true },  // gain 10
        { 1.0f, 0.005f, 0.5f, false }, // gain 100
        { 0.5f, -0.2f, -2.0f, true },
    };
    for (const auto& c : cases)
    {
        nv::test::EngineRig rig (48000.0, 2);
        rig->panel[nv::pre_gain] = c.gainKnob;
        const float in[4] = { c.input, c.input, c.input, c.input };
        rig.render (4, in);
        EXPECT_NEAR (rig->mod.preampSignal, c.signal, std::fabs (c.signal) * 1.0e-5f) << c.gainKnob;
        EXPECT_EQ (rig->preampClip, c.clip);
        rig.render (4); // silence: the latch holds until the processor clears it
        EXPECT_EQ (rig->preampClip, c.clip);
    }
}

TEST (ModRow, FollowerTimesAndHysteresisGate)
{
    const float rate = 48000.0f;
    // Time to reach 1 - 1/e of a step, for the knob ends.
    struct Case
    {
        float attack, release;
        bool rising;
        // tau is the time taken to cover 1 - 1/e of a step from 0 to 1 or from 1 to 0: attack 0
        // and 1 give 0.5 ms and 0.5 s, release 0 and 1 give 5 ms and 3 s.
        double tau;
    } const cases[] = {
        { 0.0f, 0.5f, true, 0.0005 }, { 1.0f, 0.5f, true, 0.5 }, { 0.5f, 0.0f, false, 0.005 }, { 0.5f, 1.0f, false, 3.0 },
    };
    for (const auto& c : cases)
    {
        ModRow9 row;
        if (! c.rising)
        {
            row.followerLevel = 1.0f;
            row.followerGate = true;
        }
        row.stepPreamp (c.rising ? 5.0f : 0.0f, 0.0f); // 1.0 or silence
        int steps = 0;
        const float target = c.rising ? 1.0f - std::exp (-1.0f) : std::exp (-1.0f);
        while ((c.rising ? row.followerLevel < target : row.followerLevel > target) && steps < 10000000)
        {
            row.stepFollower (c.attack, c.release, rate);
            ++steps;
        }
        // The tolerance is 1 % plus one sample, since the count stops on the first sample past the
        // target.
        EXPECT_NEAR (steps / (double) rate, c.tau, c.tau * 0.01 + 1.0 / rate);
    }

    // The gate opens above 0.08 and closes only below 0.04.
    ModRow9 row;
    auto settle = [&row] (float level) {
        row.stepPreamp (5.0f * level, 0.0f);
        for (int i = 0; i < 20000; ++i)
            row.stepFollower (0.0f, 0.0f, 48000.0f);
    };
    const struct
    {
        float level;
        bool open;
    } walk[] = { { 0.07f, false }, { 0.1f, true }, { 0.06f, true }, { 0.041f, true }, { 0.03f, false }, { 0.06f, false },
                 { 0.081f, true } };
    for (const auto& w : walk)
    {
        settle (w.level);
        EXPECT_EQ (row.followerGate, w.open) << w.level;
    }
}

TEST (ModRow, FollowerAndJoystickJacks)
{
    nv::test::EngineRig rig (48000.0, 1);
    rig->panel[nv::ef_att] = 0.0f;
    rig->panel[nv::pre_gain] = 0.5f; // x10
    std::vector<float> in (4800, 0.05f);
    // Gain 10 on an input of 0.05 gives a preamp level of 0.5, which the env jack shows as 5 V at
    // 10 V per unit and which opens the gate jack at 8 V.
    rig.render (4800, in.data()); // preamp 0.5
    EXPECT_NEAR (rig->jackVolts[nv::jk9::ef_env], 5.0f, 1.0e-3f);
    EXPECT_EQ (rig->jackVolts[nv::jk9::ef_gate], 8.0f);
    EXPECT_NEAR (rig->followerLevel, 0.5f, 1.0e-4f);
    EXPECT_TRUE (rig->followerGate);
    std::fill (in.begin(), in.end(), 0.5f); // preamp 5: the jack stops at 10 V
    rig.render (4800, in.data());
    EXPECT_EQ (rig->jackVolts[nv::jk9::ef_env], 10.0f);

    struct Case
    {
        float joy, offset, volts;
    } const cases[] = { { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.5f, 5.0f }, { 1.0f, 1.0f, 10.0f }, { -1.0f, 0.0f, -10.0f },
                        { 0.0f, 0.0f, -5.0f } };
    for (const auto& c : cases)
    {
        rig->joyX = c.joy;
        rig->joyY = -c.joy;
        rig->panel[nv::joy_offx] = c.offset;
        rig->panel[nv::joy_offy] = 1.0f - c.offset;
        rig.render (1);
        EXPECT_FLOAT_EQ (rig->jackVolts[nv::jk9::joy_xout], c.volts);
        EXPECT_FLOAT_EQ (rig->jackVolts[nv::jk9::joy_yout], -c.volts);
    }
}

} // namespace
