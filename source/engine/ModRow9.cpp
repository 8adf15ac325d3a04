#include "engine/ModRow9.h"

#include "engine/Dsp9.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nv
{

namespace
{
// Share of the way to the target per sub-step for a time constant in seconds.
float onePoleCoef (float tauSeconds, float rate)
{
    return (float) (1.0 - std::exp (-1.0 / std::max ((double) tauSeconds * (double) rate, 1.0e-5)));
}

// A switch value rounded to its position (halves away from zero); fallback when not finite.
int switchPosition (float value, int fallback)
{
    if (! std::isfinite (value))
        return fallback;
    const float v = clampf (value, -1.0e6f, 1.0e6f);
    return v >= 0.0f ? (int) (v + 0.5f) : -(int) (0.5f - v);
}
} // namespace

float ModRow9::speedMultiplier (float speedSwitch)
{
    const int position = switchPosition (speedSwitch, 1);
    return position == 0 ? 1.0f / 6.0f : (position == 2 ? 10.0f : 1.0f);
}

double ModRow9::hostPhase (double ppq, float beats)
{
    const double cycles = ppq / std::max ((double) beats, 0.001);
    const double phase = cycles - std::floor (cycles);
    return phase < 1.0 ? phase : 0.0;
}

float ModRow9::stepLfoA (float rate, float wave, float speed, bool sync, double ppq, float beats, float osRate)
{
    if (sync)
        lfoAPhase = hostPhase (ppq, beats);
    else
    {
        if (! lfoARate.matches (rate, speed, osRate)) // 0.02 Hz .. 5 Hz at x1 (2^7.965784 = 250)
            lfoARate = { rate, speed, osRate,
                         0.02 * fastExp2 (7.965784f * clampf (rate, 0.0f, 1.0f)) * speedMultiplier (speed)
                             / (double) osRate };
        lfoAPhase = advance (lfoAPhase, lfoARate.inc);
    }
    lfoA = 10.0f * triSquare ((float) lfoAPhase, wave);
    return lfoA;
}

float ModRow9::stepLfoB (float rate, float wave, float speed, bool sync, double ppq, float beats, float osRate)
{
    if (sync)
        lfoBPhase = hostPhase (ppq, beats);
    else
    {
        if (! lfoBRate.matches (rate, speed, osRate)) // 0.2 Hz .. 40 Hz at x1 (2^7.643856 = 200)
            lfoBRate = { rate, speed, osRate,
                         0.2 * fastExp2 (7.643856f * clampf (rate, 0.0f, 1.0f)) * speedMultiplier (speed)
                             / (double) osRate };
        lfoBPhase = advance (lfoBPhase, lfoBRate.inc);
    }
    lfoB = 10.0f * triSquare ((float) lfoBPhase, wave);
    return lfoB;
}

float ModRow9::stepPulser (float rateKnob, bool sync, double ppq, float beats, float osRate)
{
    if (sync)
        pulserPhase = hostPhase (ppq, beats);
    else
    {
        if (! pulserRate.matches (rateKnob, 0.0f, osRate)) // 0.3 Hz .. 30 Hz (2^6.643856 = 100)
            pulserRate = { rateKnob, 0.0f, osRate, 0.3 * fastExp2 (6.643856f * clampf (rateKnob, 0.0f, 1.0f)) / (double) osRate };
        pulserPhase = advance (pulserPhase, pulserRate.inc); // wrapped, or the clock would stick low
    }
    pulserSquare = pulserPhase < 0.5 ? 10.0f : 0.0f;
    return pulserSquare > 5.0f ? 10.0f : -10.0f;
}

void ModRow9::stepSequencer (float clock, float stages, const float* levels, const float* gates)
{
    // A broken clock reads low; anything from 15 V up is high.
    const bool high = std::isfinite (clock) && (clock >= 15.0f || clock > 2.5f);
    uint32_t stagesBits;
    std::memcpy (&stagesBits, &stages, sizeof stagesBits);
    if (stagesBits != seqStagesKey || seqCount == 0)
    {
        seqStagesKey = stagesBits;
        seqCount = std::clamp (switchPosition (stages, 2), -2, 2) + 3; // 3, 4 or 5 steps
    }
    const int32_t count = seqCount;

    if (high && ! seqClockHigh)
        seqStep = (seqStep + 1) % count;
    seqClockHigh = high;

    const int32_t step = std::clamp (seqStep, 0, 4);
    seqCv = 5.0f * clampf (levels[step], 0.0f, 1.0f);
    seqGate = high && gates[step] > 0.5f ? 10.0f : 0.0f;
}

float ModRow9::stepPreamp (float inVolts, float gainKnob)
{
    if (! (gainKnob == lastGainKnob))
    {
        lastGainKnob = gainKnob;
        preampGain = 0.2f * (float) std::pow (10.0, 2.0 * (double) gainKnob); // x1 .. x100 on 0.2 per volt
    }
    preampSignal = inVolts * preampGain;
    if (std::fabs (preampSignal) > 1.0f)
        preampClip = true;
    return preampSignal;
}

void ModRow9::stepFollower (float attackKnob, float releaseKnob, float osRate)
{
    const bool rateChanged = ! (osRate == lastRate);
    lastRate = osRate;
    if (rateChanged || ! (attackKnob == lastAttackKnob))
    {
        lastAttackKnob = attackKnob; // 0.5 ms .. 500 ms
        riseCoef = onePoleCoef (0.0005f * fastExp2 (9.965784f * clampf (attackKnob, 0.0f, 1.0f)), osRate);
    }
    if (rateChanged || ! (releaseKnob == lastReleaseKnob))
    {
        lastReleaseKnob = releaseKnob; // 5 ms .. 3 s
        fallCoef = onePoleCoef (0.005f * fastExp2 (9.228819f * clampf (releaseKnob, 0.0f, 1.0f)), osRate);
    }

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

} // namespace nv
