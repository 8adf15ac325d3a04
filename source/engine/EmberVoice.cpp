#include "engine/EmberVoice.h"

#include "engine/ClassicVoice.h"
#include "engine/Dsp9.h"

#include <cmath>
#include <cstring>

namespace nv
{

void EmberVoice::prepare (float subStepRate, int slot)
{
    rate = subStepRate;
    toneLimit = 0.45f * rate;
    incOctaves = std::numeric_limits<float>::quiet_NaN(); // the tone's step belongs to the old rate
    modInc = (double) modFreq / (double) rate;
    rng = kSeed[slot == 1 ? 1 : 0];
    blockKnown = false;
}

void EmberVoice::updateBlock()
{
    const float key[10] = { divider, modRate, x10 ? 1.0f : 0.0f, pitch, hiRange ? 1.0f : 0.0f, attack, release,
                            longRelease, rate, 0.0f };
    if (blockKnown && std::memcmp (key, blockKey, sizeof key) == 0)
        return;
    std::memcpy (blockKey, key, sizeof key);
    blockKnown = true;
    const float div = clampf (divider, 0.0f, 1.0f);
    const double divSteps = std::fmax ((0.35 * div * div + 0.0004) * (double) rate, 1.0e-5);
    divCoef = (float) (1.0 - std::exp (-1.0 / divSteps));

    modFreq = 0.1f * fastExp2 (8.228819f * clampf (modRate, 0.0f, 1.0f)) * (x10 ? 10.0f : 1.0f);
    modInc = (double) modFreq / (double) rate;

    const float p = clampf (pitch, 0.0f, 1.0f);
    toneFreq = hiRange ? 130.81f * fastExp2 (4.333353f * p) : 16.35f * fastExp2 (6.000138f * p);

    attackCoef = envelopeCoef9 (droneAttackTau9 (attack), rate);
    releaseCoef = envelopeCoef9 (droneReleaseTau9 (release, longRelease), rate);
}

float EmberVoice::process (float gate, float fm, float shIn, float shClock)
{
    // 1. Modulator square.
    modPhase += modInc;
    if (modPhase >= 1.0)
        modPhase -= std::floor (modPhase);
    const float sq = modPhase < 0.5 ? 1.0f : 0.0f;
    modOut = 12.0f * sq;

    // 2. The divider smooths the square before it sweeps the pitch.
    modSmooth += (sq - modSmooth) * divCoef;

    // 3, 4. Pitch: 0.2 octave per volt at the FM input, +-4 octaves of sweep.
    float octaves = 0.2f * fm;
    if (fmOn)
        octaves += (2.0f * modSmooth - 1.0f) * fmAmount * 4.0f;
    if (! (octaves == incOctaves && toneFreq == incToneFreq))
    {
        // Compared by value: only +-0 differ in bits yet compare equal, and
        // fastExp2 gives 1 for both.
        incOctaves = octaves;
        incToneFreq = toneFreq;
        const float f = clampf (toneFreq * fastExp2 (octaves), 1.0f, toneLimit);
        toneInc = f / rate;
    }
    const float inc = toneInc;

    // 5. Band-limited square: a step up at phase 0, a step down at phase 0.5.
    const float p = tonePhase;
    float q = p - 0.5f;
    if (q < 0.0f)
        q += 1.0f;
    float tone = (p < 0.5f ? 1.0f : -1.0f) + stepCorrection9 (p, inc) - stepCorrection9 (q, inc);
    float next = p + inc;
    if (next >= 1.0f)
        next -= 1.0f;
    tonePhase = next;

    // 6. AM follows the raw square through a fixed smoother, not the divider.
    if (amOn)
    {
        amSmooth += (sq - amSmooth) * 0.02f;
        tone *= amSmooth;
    }

    // 7. White noise.
    noise = bipolarNoise (rng);

    // 8. Sample and hold: one sample per rise of the clock above 1.5 V.
    sampled = false;
    const bool high = shClock > 1.5f;
    if (high && ! clockHigh)
    {
        shOut = clampf (shIn, -5.0f, 5.0f);
        sampled = true;
    }
    clockHigh = high;

    // 9. Envelope.
    stepDroneEnvelope9 (gate > 1.0f || hold, attackCoef, releaseCoef, envState, attacking);
    env = envState;

    return (noise * noiseMix * 1.2f + tone * (1.0f - 0.6f * noiseMix)) * 0.45f * (hold ? 1.0f : envState);
}

} // namespace nv
