#include "engine/Vco9.h"

#include "engine/ClassicVoice.h"
#include "engine/Dsp9.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nv
{

namespace
{
uint32_t floatBits (float x)
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}
} // namespace

float Vco9::process (int octave, int wave, float tune, float voct, float fmIn, float fmAmount, float shape, float sync,
                     float rate)
{
    float e = tune - 0.5f + voct;
    if (e != e)
        e = 0.0f; // a NaN pitch would reach fastExp2's integer conversion

    // Linear FM: the factor can reach zero (standstill) and go negative
    // (the phase runs backwards).
    const float fmFactor = 1.0f + 0.4f * fmIn * fmAmount;
    const int oct = std::clamp (octave, 0, 7);
    const uint32_t pitchBits = floatBits (e), fmBits = floatBits (fmFactor), rateBits = floatBits (rate);
    if (! incKnown || oct != incOctave || pitchBits != incPitchBits || fmBits != incFmBits || rateBits != incRateBits)
    {
        incKnown = true;
        incOctave = oct;
        incPitchBits = pitchBits;
        incFmBits = fmBits;
        incRateBits = rateBits;
        if (! expKnown || pitchBits != expPitchBits)
        {
            expKnown = true;
            expPitchBits = pitchBits;
            expValue = fastExp2 (e);
        }
        float f = fmFactor * expValue * kOctBase[oct];
        const float limit = 0.45f * rate;
        f = std::isfinite (f) ? clampf (f, -limit, limit) : 0.0f;
        freq = f;
        inc = (double) f / (double) rate;
    }
    const float r = (float) std::fabs (inc);

    if (sync > 0.0f && ! syncHigh)
        phase = 0.0;
    syncHigh = sync > 0.0f;

    const float u = (float) phase;
    float y = 0.0f;
    switch (std::clamp (wave, 0, 5))
    {
        case sine:
            y = std::sin (2.0f * kPi * u);
            break;
        case triangle:
            y = u < 0.5f ? 4.0f * u - 1.0f : 3.0f - 4.0f * u;
            break;
        case sawtooth:
            y = 2.0f * u - 1.0f - stepCorrection9 (u, r);
            break;
        case pulse:
        {
            const float w = clampf (shape, 0.03f, 0.97f);
            float v = u - w;
            if (v < 0.0f)
                v += 1.0f;
            y = (u < w ? 1.0f : -1.0f) + stepCorrection9 (u, r) - stepCorrection9 (v, r);
            break;
        }
        case slopeTriangle:
        {
            const float w = clampf (shape, 0.02f, 0.98f);
            y = u < w ? 2.0f * u / w - 1.0f : 1.0f - 2.0f * (u - w) / (1.0f - w);
            break;
        }
        default: // sineTriangle
        {
            const float s = std::sin (2.0f * kPi * u);
            const float t = u < 0.25f ? 4.0f * u : (u < 0.75f ? 2.0f - 4.0f * u : 4.0f * u - 4.0f);
            y = s + clampf (shape, 0.0f, 1.0f) * (t - s);
            break;
        }
    }

    phase += inc;
    wrapped = false;
    if (phase >= 1.0)
    {
        phase -= 1.0;
        wrapped = true;
    }
    else if (phase < 0.0)
    {
        phase += 1.0;
        // A tiny negative phase plus 1 can round to exactly 1: keep it below 1.
        if (phase >= 1.0)
            phase = 0.0;
    }

    out = y;
    return y;
}

void Adsr9::coefs (float attackKnob, float decayKnob, float releaseKnob, float rate)
{
    const bool rateChanged = ! (rate == lastRate);
    lastRate = rate;

    // 1 - e^(-1 / (tau * rate)): the per-sub-step share of the way to the target.
    auto coefFor = [rate] (float tauSeconds) {
        return (float) (1.0 - std::exp (-1.0 / std::max ((double) tauSeconds * (double) rate, 1.0e-5)));
    };

    if (rateChanged || ! (attackKnob == lastAttack))
    {
        lastAttack = attackKnob;
        attackCoef = coefFor (0.00055f * fastExp2 (12.965784f * clampf (attackKnob, 0.0f, 1.0f)));
    }
    if (rateChanged || ! (decayKnob == lastDecay))
    {
        lastDecay = decayKnob;
        decayCoef = coefFor (0.0006f * fastExp2 (12.287712f * clampf (decayKnob, 0.0f, 1.0f)));
    }
    if (rateChanged || ! (releaseKnob == lastRelease))
    {
        lastRelease = releaseKnob;
        releaseCoef = coefFor (0.0006f * fastExp2 (12.287712f * clampf (releaseKnob, 0.0f, 1.0f)));
    }
}

float Adsr9::step (float gate, bool loop, float sustainLevel)
{
    const bool gateOn = gate > 1.0f;
    if (gateOn && ! gateHigh)
        stage = attack; // a rise restarts the attack from the current level
    else if (! gateOn && gateHigh && ! loop)
        stage = release;
    gateHigh = gateOn;

    if (loop && stage == idle)
        stage = attack;

    switch (stage)
    {
        case attack:
            // Aiming past 1 makes the attack reach the top in finite time.
            level += (1.2f - level) * attackCoef;
            if (level >= 1.0f)
            {
                level = 1.0f;
                stage = decay;
            }
            break;
        case decay:
        {
            const float target = loop ? 0.0f : sustainLevel;
            level += (target - level) * decayCoef;
            if (loop && level < 0.01f)
                stage = attack;
            else if (! loop && std::fabs (level - sustainLevel) < 1.0e-4f)
                stage = sustain;
            break;
        }
        case sustain:
            level += (sustainLevel - level) * 0.001f; // follows the SUSTAIN knob smoothly
            break;
        case release:
            level -= level * releaseCoef;
            if (level < 1.0e-6f)
            {
                level = 0.0f;
                stage = idle;
            }
            break;
        default:
            break;
    }
    return level;
}

} // namespace nv
