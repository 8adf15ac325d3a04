/*
 * Computes the envelope's one-pole coefficients from its three knobs and the sub-step rate,
 * recomputing each coefficient only when its knob or the rate has changed.
 */
#include "engine/Vco9.h"

#include "engine/ClassicVoice.h"
#include "engine/Dsp9.h"

#include <algorithm>
#include <cmath>

namespace nv
{

void Adsr9::coefs (float attackKnob, float decayKnob, float releaseKnob, float rate)
{
    const bool rateChanged = ! (rate == lastRate);
    lastRate = rate;

    // 1 - e^(-1 / (tau * rate)): the per-sub-step share of the way to the target.
    auto coefFor = [rate] (float tauSeconds) {
        // The floor on tau times rate keeps the division finite at a zero rate. There the
        // coefficient becomes 1 and the level jumps straight to its target. Example: tau 1 ms at
        // 48000 Hz gives 1 - e^(-1/48), about 0.0206.
        return (float) (1.0 - std::exp (-1.0 / std::max ((double) tauSeconds * (double) rate, 1.0e-5)));
    };

    if (rateChanged || ! (attackKnob == lastAttack))
    {
        lastAttack = attackKnob;
        // The time constant runs from 0.55 ms at knob 0 to about 4.4 s at knob 1, since
        // 2^12.965784 is about 8000.
        attackCoef = coefFor (0.00055f * fastExp2 (12.965784f * clampf (attackKnob, 0.0f, 1.0f)));
    }
    if (rateChanged || ! (decayKnob == lastDecay))
    {
        lastDecay = decayKnob;
        // From 0.6 ms to about 3 s, since 2^12.287712 is about 5000. Release uses the same curve.
        decayCoef = coefFor (0.0006f * fastExp2 (12.287712f * clampf (decayKnob, 0.0f, 1.0f)));
    }
    if (rateChanged || ! (releaseKnob == lastRelease))
    {
        lastRelease = releaseKnob;
        releaseCoef = coefFor (0.0006f * fastExp2 (12.287712f * clampf (releaseKnob, 0.0f, 1.0f)));
    }
}

} // namespace nv
