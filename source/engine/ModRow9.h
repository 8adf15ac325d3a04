#pragma once

// The modulation row: LFO A and B, joystick, pulser, five-step sequencer,
// preamp and envelope follower. The engine steps each element once per
// sub-step, in that order, and writes their jacks.

#include "engine/Dsp9.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace nv
{

struct ModRow9
{
    // Phases 0..1, kept in double: a slow LFO at 4x adds less than a float's
    // resolution per sub-step and would stand still.
    double lfoAPhase = 0.0, lfoBPhase = 0.0, pulserPhase = 0.0;
    float lfoA = 0.0f, lfoB = 0.0f; // outputs, 0..10 V
    float pulserSquare = 0.0f;      // 10 in the first half of the pulser period, else 0

    int32_t seqStep = 0;       // current step 0..4
    bool seqClockHigh = false; // the clock was high on the last step
    float seqCv = 0.0f;        // current step's level, 0..5 V
    float seqGate = 0.0f;      // 10 V or 0 V

    float preampSignal = 0.0f; // preamp audio output (mixer channel 7)
    bool preampClip = false;   // latched when |preampSignal| > 1; cleared by the owner

    float followerLevel = 0.0f; // follower level, 0.. (about the preamp's peak)
    bool followerGate = false;

    // "/6|x1|x10": 0 -> 1/6, 2 -> 10, anything else -> 1.
    static float speedMultiplier (float speedSwitch);
    // Position within a cycle of `beats` quarter notes at song position ppq.
    static double hostPhase (double ppq, float beats);
    // phase + inc, wrapped into [0, 1). Inline: the LFOs and the pulser call
    // it every sub-step.
    static double advance (double phase, double inc)
    {
        phase += inc;
        if (phase >= 1.0 || phase < 0.0)
            phase -= std::floor (phase);
        return phase < 1.0 && phase >= 0.0 ? phase : 0.0; // also catches a NaN increment
    }

    // The steps run every sub-step, so they are inline here; the rare
    // rebuilds of their cached coefficients are out of line (ModRow9.cpp).
    // The knobs and the rate hold still for a render call, so the engine
    // checks the caches once per call (prepareBlock) and runs the steps with
    // kCheck = false; each check would find what the first one found.

    // The LFO waves and the sequencer's knobs and switches (levels, gates:
    // five each) are read here too, in the forms the steps use.
    void prepareBlock (float lfoARateKnob, float lfoASpeed, bool lfoASync, float lfoBRateKnob, float lfoBSpeed,
                       bool lfoBSync, float pulserKnob, bool pulserSync, float stages, float gainKnob,
                       float attackKnob, float releaseKnob, float osRate, float lfoAWave, float lfoBWave,
                       const float* levels, const float* gates)
    {
        // clampf leaves a clamped value as it is (a NaN too).
        lfoAMorph = clampf (lfoAWave, 0.0f, 1.0f);
        lfoBMorph = clampf (lfoBWave, 0.0f, 1.0f);
        for (int k = 0; k < 5; ++k)
        {
            seqLevelVolts[k] = 5.0f * clampf (levels[k], 0.0f, 1.0f);
            seqGateOn[k] = gates[k] > 0.5f;
        }
        if (! lfoASync && ! lfoARate.matches (lfoARateKnob, lfoASpeed, osRate))
            rebuildLfoARate (lfoARateKnob, lfoASpeed, osRate);
        if (! lfoBSync && ! lfoBRate.matches (lfoBRateKnob, lfoBSpeed, osRate))
            rebuildLfoBRate (lfoBRateKnob, lfoBSpeed, osRate);
        if (! pulserSync && ! pulserRate.matches (pulserKnob, 0.0f, osRate))
            rebuildPulserRate (pulserKnob, osRate);
        checkSeqCount (stages);
        if (! (gainKnob == lastGainKnob))
            rebuildPreampGain (gainKnob);
        checkFollowerCoefs (attackKnob, releaseKnob, osRate);
    }

    // Each LFO returns its output in volts (0..10). rate, wave 0..1; speed is
    // the switch position; beats the host-sync cycle; osRate in Hz.
    template <bool kCheck = true>
    float stepLfoA (float rate, float wave, float speed, bool sync, double ppq, float beats, float osRate)
    {
        if (sync)
            lfoAPhase = hostPhase (ppq, beats);
        else
        {
            if (kCheck && ! lfoARate.matches (rate, speed, osRate))
                rebuildLfoARate (rate, speed, osRate);
            lfoAPhase = advance (lfoAPhase, lfoARate.inc);
        }
        lfoA = 10.0f * (kCheck ? triSquare ((float) lfoAPhase, wave) : triSquareClamped ((float) lfoAPhase, lfoAMorph));
        return lfoA;
    }

    template <bool kCheck = true>
    float stepLfoB (float rate, float wave, float speed, bool sync, double ppq, float beats, float osRate)
    {
        if (sync)
            lfoBPhase = hostPhase (ppq, beats);
        else
        {
            if (kCheck && ! lfoBRate.matches (rate, speed, osRate))
                rebuildLfoBRate (rate, speed, osRate);
            lfoBPhase = advance (lfoBPhase, lfoBRate.inc);
        }
        lfoB = 10.0f * (kCheck ? triSquare ((float) lfoBPhase, wave) : triSquareClamped ((float) lfoBPhase, lfoBMorph));
        return lfoB;
    }

    // Advances the pulser; returns the clock output, +10 V or -10 V.
    template <bool kCheck = true>
    float stepPulser (float rateKnob, bool sync, double ppq, float beats, float osRate)
    {
        if (sync)
            pulserPhase = hostPhase (ppq, beats);
        else
        {
            if (kCheck && ! pulserRate.matches (rateKnob, 0.0f, osRate))
                rebuildPulserRate (rateKnob, osRate);
            pulserPhase = advance (pulserPhase, pulserRate.inc); // wrapped, or the clock would stick low
        }
        pulserSquare = pulserPhase < 0.5 ? 10.0f : 0.0f;
        return pulserSquare > 5.0f ? 10.0f : -10.0f;
    }

    // One sequencer step on the clock volts. stages is the "3|4|5" switch
    // position; levels and gates hold the five step knobs and switches.
    template <bool kCheck = true>
    void stepSequencer (float clock, float stages, const float* levels, const float* gates)
    {
        // A broken clock reads low; anything from 15 V up is high.
        const bool high = std::isfinite (clock) && (clock >= 15.0f || clock > 2.5f);
        if (kCheck)
            checkSeqCount (stages);
        const int32_t count = seqCount;

        if (high && ! seqClockHigh)
            seqStep = (seqStep + 1) % count;
        seqClockHigh = high;

        const int32_t step = std::clamp (seqStep, 0, 4);
        if (kCheck)
        {
            seqCv = 5.0f * clampf (levels[step], 0.0f, 1.0f);
            seqGate = high && gates[step] > 0.5f ? 10.0f : 0.0f;
        }
        else
        {
            seqCv = seqLevelVolts[step];
            seqGate = high && seqGateOn[step] ? 10.0f : 0.0f;
        }
    }

    // Preamp on its input volts with the gain knob 0..1; returns the audio.
    template <bool kCheck = true>
    float stepPreamp (float inVolts, float gainKnob)
    {
        if (kCheck && ! (gainKnob == lastGainKnob))
            rebuildPreampGain (gainKnob);
        preampSignal = inVolts * preampGain;
        if (std::fabs (preampSignal) > 1.0f)
            preampClip = true;
        return preampSignal;
    }

    // Follower on the preamp's magnitude; attack and release knobs 0..1.
    template <bool kCheck = true>
    void stepFollower (float attackKnob, float releaseKnob, float osRate)
    {
        if (kCheck)
            checkFollowerCoefs (attackKnob, releaseKnob, osRate);

        const float x = std::fabs (preampSignal);
        followerLevel += (x - followerLevel) * (x > followerLevel ? riseCoef : fallCoef);
        if (! std::isfinite (followerLevel))
            followerLevel = 0.0f;

        // Hysteresis: opens above 0.08, closes only below 0.04.
        if (! followerGate && followerLevel > 0.08f)
            followerGate = true;
        else if (followerGate && followerLevel < 0.04f)
            followerGate = false;
    }

    // The clocks alone over `samples` samples of `oversampling` sub-steps,
    // with the sequencer clocked by the pulser's own output: the phases, the
    // sequencer's step and the outputs of the last sub-step are bit for bit
    // those of stepLfoA, stepLfoB, stepPulser and stepSequencer run on every
    // sub-step (kCheck false, after prepareBlock), but a wave is shaped only
    // for the last one. Sample i plays at song position ppq + i * ppqPerSample.
    void restClocks (int samples, int oversampling, double ppq, double ppqPerSample, bool syncA, float beatsA,
                     bool syncB, float beatsB, bool syncPulser, float beatsPulser)
    {
        const double lastPpq = ppq + (double) (samples - 1) * ppqPerSample;
        const int substeps = samples * oversampling;
        // One loop for the free phases, which advance side by side; a synced
        // phase is the host's, set after it.
        double a = lfoAPhase, b = lfoBPhase, p = pulserPhase;
        const double incA = lfoARate.inc, incB = lfoBRate.inc, incP = pulserRate.inc;
        const int32_t count = seqCount;
        int32_t step = seqStep;
        bool clockHigh = seqClockHigh; // the clock is high in the first half of the pulser's period
        if (syncPulser)
        {
            for (int s = 0; s < substeps; ++s)
            {
                a = advance (a, incA);
                b = advance (b, incB);
            }
            // The sub-steps of a sample share its phase: only the first can see an edge.
            for (int i = 0; i < samples; ++i)
            {
                p = hostPhase (ppq + (double) i * ppqPerSample, beatsPulser);
                const bool high = p < 0.5;
                if (high && ! clockHigh)
                    step = (step + 1) % count;
                clockHigh = high;
            }
        }
        else
        {
            for (int s = 0; s < substeps; ++s)
            {
                a = advance (a, incA);
                b = advance (b, incB);
                p = advance (p, incP);
                const bool high = p < 0.5;
                if (high && ! clockHigh)
                    step = (step + 1) % count;
                clockHigh = high;
            }
        }
        lfoAPhase = syncA ? hostPhase (lastPpq, beatsA) : a;
        lfoBPhase = syncB ? hostPhase (lastPpq, beatsB) : b;
        pulserPhase = p;
        lfoA = 10.0f * triSquareClamped ((float) lfoAPhase, lfoAMorph);
        lfoB = 10.0f * triSquareClamped ((float) lfoBPhase, lfoBMorph);
        seqStep = step;
        seqClockHigh = clockHigh;
        pulserSquare = pulserPhase < 0.5 ? 10.0f : 0.0f;
        const int32_t shown = std::clamp (seqStep, 0, 4);
        seqCv = seqLevelVolts[shown];
        seqGate = clockHigh && seqGateOn[shown] ? 10.0f : 0.0f;
    }

private:
    void checkSeqCount (float stages)
    {
        uint32_t stagesBits;
        std::memcpy (&stagesBits, &stages, sizeof stagesBits);
        if (stagesBits != seqStagesKey || seqCount == 0)
            rebuildSeqCount (stages);
    }
    void checkFollowerCoefs (float attackKnob, float releaseKnob, float osRate)
    {
        const bool rateChanged = ! (osRate == lastRate);
        lastRate = osRate;
        if (rateChanged || ! (attackKnob == lastAttackKnob) || ! (releaseKnob == lastReleaseKnob))
            rebuildFollowerCoefs (attackKnob, releaseKnob, osRate, rateChanged);
    }

    // A free-running phase increment per sub-step, rebuilt only when its
    // knob, speed switch or the rate moves (NaN never matches, so the first
    // step computes it).
    struct RateCache
    {
        float knob = std::numeric_limits<float>::quiet_NaN();
        float speed = std::numeric_limits<float>::quiet_NaN();
        float osRate = std::numeric_limits<float>::quiet_NaN();
        double inc = 0.0;
        bool matches (float k, float s, float r) const { return k == knob && s == speed && r == osRate; }
    };
    RateCache lfoARate, lfoBRate, pulserRate;
    float lfoAMorph = 0.0f, lfoBMorph = 0.0f; // prepareBlock(): the waves, clamped
    float seqLevelVolts[5] {};                // prepareBlock(): each step's CV
    bool seqGateOn[5] {};                     // prepareBlock(): each step's gate switch
    [[gnu::noinline]] void rebuildLfoARate (float rate, float speed, float osRate);
    [[gnu::noinline]] void rebuildLfoBRate (float rate, float speed, float osRate);
    [[gnu::noinline]] void rebuildPulserRate (float rateKnob, float osRate);
    [[gnu::noinline]] void rebuildSeqCount (float stages);
    [[gnu::noinline]] void rebuildPreampGain (float gainKnob);
    [[gnu::noinline]] void rebuildFollowerCoefs (float attackKnob, float releaseKnob, float osRate, bool rateChanged);

    // Cached time-constant coefficients: rebuilt only when a knob or the rate moves.
    float lastGainKnob = std::numeric_limits<float>::quiet_NaN(), preampGain = 0.2f;
    float lastAttackKnob = std::numeric_limits<float>::quiet_NaN(), riseCoef = 0.0f;
    float lastReleaseKnob = std::numeric_limits<float>::quiet_NaN(), fallCoef = 0.0f;
    float lastRate = 0.0f;
    // The step count of the "3|4|5" switch, for the switch value it was read from (0: not read yet).
    uint32_t seqStagesKey = 0;
    int32_t seqCount = 0;
};

} // namespace nv
