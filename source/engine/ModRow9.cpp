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

void ModRow9::rebuildLfoARate (float rate, float speed, float osRate)
{
    // 0.02 Hz .. 5 Hz at x1 (2^7.965784 = 250)
    lfoARate = { rate, speed, osRate,
                 0.02 * fastExp2 (7.965784f * clampf (rate, 0.0f, 1.0f)) * speedMultiplier (speed) / (double) osRate };
}

void ModRow9::rebuildLfoBRate (float rate, float speed, float osRate)
{
    // 0.2 Hz .. 40 Hz at x1 (2^7.643856 = 200)
    lfoBRate = { rate, speed, osRate,
                 0.2 * fastExp2 (7.643856f * clampf (rate, 0.0f, 1.0f)) * speedMultiplier (speed) / (double) osRate };
}

void ModRow9::rebuildPulserRate (float rateKnob, float osRate)
{
    // 0.3 Hz .. 30 Hz (2^6.643856 = 100)
    pulserRate = { rateKnob, 0.0f, osRate, 0.3 * fastExp2 (6.643856f * clampf (rateKnob, 0.0f, 1.0f)) / (double) osRate };
}

void ModRow9::rebuildSeqCount (float stages)
{
    std::memcpy (&seqStagesKey, &stages, sizeof seqStagesKey);
    seqCount = std::clamp (switchPosition (stages, 2), -2, 2) + 3; // 3, 4 or 5 steps
}

void ModRow9::rebuildPreampGain (float gainKnob)
{
    lastGainKnob = gainKnob;
    preampGain = 0.2f * (float) std::pow (10.0, 2.0 * (double) gainKnob); // x1 .. x100 on 0.2 per volt
}

void ModRow9::rebuildFollowerCoefs (float attackKnob, float releaseKnob, float osRate, bool rateChanged)
{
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
}

double ModRow9::hostPhase (double ppq, float beats)
{
    const double cycles = ppq / std::max ((double) beats, 0.001);
    const double phase = cycles - std::floor (cycles);
    return phase < 1.0 ? phase : 0.0;
}

} // namespace nv
