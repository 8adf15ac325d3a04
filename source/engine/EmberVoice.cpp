#include "engine/EmberVoice.h"

#include "engine/ClassicVoice.h"
#include "engine/Dsp9.h"
#include "engine/Lanes9.h"

#include <cmath>
#include <cstring>

namespace nv
{

void EmberVoice::prepare (float subStepRate, int slot)
{
    rate = subStepRate;
    incOctaves = std::numeric_limits<float>::quiet_NaN(); // the tone's step belongs to the old rate
    modInc = (double) modFreq / (double) rate;
    rng = kSeed[slot == 1 ? 1 : 0];
}

void EmberVoice::updateBlock()
{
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
        const float f = clampf (toneFreq * fastExp2 (octaves), 1.0f, 0.45f * rate);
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

namespace nv
{

namespace
{
using F = lanes::Float4;
using I = lanes::Int4;
typedef double Double2 __attribute__ ((vector_size (16)));

[[gnu::always_inline]] inline F loadF (const float* p)
{
    F v;
    lanes::load (p, v);
    return v;
}

[[gnu::always_inline]] inline I loadI (const int32_t* p)
{
    I v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void storeI (int32_t* p, const I& v)
{
    std::memcpy (p, &v, sizeof v);
}

[[gnu::always_inline]] inline F pick (const I& mask, const F& a, const F& b)
{
    F out;
    lanes::select<F, I> (mask, a, b, out);
    return out;
}

// Two voices' values in lanes {0, 1, 0, 1}.
[[gnu::always_inline]] inline F pair (float a, float b)
{
    return F{ a, b, a, b };
}

// clampf lane by lane, lo tested first as there.
[[gnu::always_inline]] inline F clampLanes (const F& x, const F& lo, const F& hi)
{
    return pick (x < lo, lo, pick (x > hi, hi, x));
}
} // namespace

void EmberBank9::load (const EmberVoice (&voices)[2])
{
    for (int lane = 0; lane < 4; ++lane)
    {
        const EmberVoice& v = voices[lane & 1];
        if (lane < 2)
        {
            modPhase[lane] = v.modPhase;
            modInc[lane] = v.modInc;
        }
        tonePhase[lane] = v.tonePhase;
        modSmooth[lane] = v.modSmooth;
        amSmooth[lane] = v.amSmooth;
        incOctaves[lane] = v.incOctaves;
        incToneFreq[lane] = v.incToneFreq;
        toneInc[lane] = v.toneInc;
        envState[lane] = v.envState;
        shOut[lane] = v.shOut;
        modOut[lane] = v.modOut;
        noise[lane] = v.noise;
        rng[lane] = v.rng;
        attackingMask[lane] = v.attacking ? -1 : 0;
        clockHighMask[lane] = v.clockHigh ? -1 : 0;
        sampledMask[lane] = v.sampled ? -1 : 0;
        divCoef[lane] = v.divCoef;
        fmAmount[lane] = v.fmAmount;
        toneFreq[lane] = v.toneFreq;
        maxFreq[lane] = 0.45f * v.rate;
        rate[lane] = v.rate;
        noiseMix[lane] = v.noiseMix;
        attackCoef[lane] = v.attackCoef;
        releaseCoef[lane] = v.releaseCoef;
        fmOnMask[lane] = v.fmOn ? -1 : 0;
        amOnMask[lane] = v.amOn ? -1 : 0;
        holdMask[lane] = v.hold ? -1 : 0;
    }
}

void EmberBank9::store (EmberVoice (&voices)[2]) const
{
    for (int lane = 0; lane < 2; ++lane)
    {
        EmberVoice& v = voices[lane];
        v.modPhase = modPhase[lane];
        v.tonePhase = tonePhase[lane];
        v.modSmooth = modSmooth[lane];
        v.amSmooth = amSmooth[lane];
        v.incOctaves = incOctaves[lane];
        v.incToneFreq = incToneFreq[lane];
        v.toneInc = toneInc[lane];
        v.envState = envState[lane];
        v.env = envState[lane];
        v.shOut = shOut[lane];
        v.modOut = modOut[lane];
        v.noise = noise[lane];
        v.rng = rng[lane];
        v.attacking = attackingMask[lane] != 0;
        v.clockHigh = clockHighMask[lane] != 0;
        v.sampled = sampledMask[lane] != 0;
    }
}

void EmberBank9::process (const float* gate, const float* fm, const float* shIn, const float* shClock, float* out)
{
    // 1. Modulator square (double phase, two lanes; the wrap is rare).
    Double2 mp;
    std::memcpy (&mp, modPhase, sizeof mp);
    Double2 mi;
    std::memcpy (&mi, modInc, sizeof mi);
    mp += mi;
    for (int lane = 0; lane < 2; ++lane)
        if (mp[lane] >= 1.0)
            mp[lane] -= std::floor (mp[lane]);
    std::memcpy (modPhase, &mp, sizeof mp);
    const F sq = pair (mp[0] < 0.5 ? 1.0f : 0.0f, mp[1] < 0.5 ? 1.0f : 0.0f);
    lanes::store (modOut, 12.0f * sq);

    // 2. Divider smoothing.
    F smooth = loadF (modSmooth);
    smooth += (sq - smooth) * loadF (divCoef);
    lanes::store (modSmooth, smooth);

    // 3, 4. Pitch; the phase step only where its inputs moved.
    const F base = 0.2f * pair (fm[0], fm[1]);
    const F octaves = pick (loadI (fmOnMask), base + (2.0f * smooth - 1.0f) * loadF (fmAmount) * 4.0f, base);
    const F tf = loadF (toneFreq);
    const I moved = ~((octaves == loadF (incOctaves)) & (tf == loadF (incToneFreq)));
    F inc = loadF (toneInc);
    if (moved[0] | moved[1])
    {
        F e;
        lanes::fastExp2<F, I> (octaves, e);
        const F f = clampLanes (tf * e, F{} + 1.0f, loadF (maxFreq));
        inc = pick (moved, f / loadF (rate), inc);
        lanes::store (toneInc, inc);
        lanes::store (incOctaves, pick (moved, octaves, loadF (incOctaves)));
        lanes::store (incToneFreq, pick (moved, tf, loadF (incToneFreq)));
    }

    // 5. Band-limited square: the corrections at phase p (lanes 0, 1) and
    // at the falling step q (lanes 2, 3) in one vector, as stepCorrection9.
    const F p = loadF (tonePhase);
    F q = p - 0.5f;
    q = pick (q < 0.0f, q + 1.0f, q);
    const F x = __builtin_shufflevector (p, q, 0, 1, 4, 5);
    const I rising = x < inc;
    const F u = pick (rising, x, x - 1.0f) / inc;
    const F uu = u * u, twoU = 2.0f * u;
    const F correction = pick (rising, twoU - uu - 1.0f, pick (x > 1.0f - inc, uu + twoU + 1.0f, F{}));
    const F atP = __builtin_shufflevector (correction, correction, 0, 1, 0, 1);
    const F atQ = __builtin_shufflevector (correction, correction, 2, 3, 2, 3);
    F tone = pick (p < 0.5f, F{} + 1.0f, F{} - 1.0f) + atP - atQ;
    const F next = p + inc;
    lanes::store (tonePhase, pick (next >= 1.0f, next - 1.0f, next));

    // 6. AM through the fixed smoother.
    const I amOn = loadI (amOnMask);
    const F amNow = loadF (amSmooth);
    const F am = amNow + (sq - amNow) * 0.02f;
    lanes::store (amSmooth, pick (amOn, am, amNow));
    tone = pick (amOn, tone * am, tone);

    // 7. White noise.
    lanes::UInt4 s;
    std::memcpy (&s, rng, sizeof s);
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    std::memcpy (rng, &s, sizeof s);
    const F white = __builtin_convertvector ((I) s, F) * (1.0f / 2147483648.0f);
    lanes::store (noise, white);

    // 8. Sample and hold on each rise of the clock above 1.5 V.
    const I high = pair (shClock[0], shClock[1]) > 1.5f;
    const I rise = high & ~loadI (clockHighMask);
    lanes::store (shOut, pick (rise, clampLanes (pair (shIn[0], shIn[1]), F{} - 5.0f, F{} + 5.0f), loadF (shOut)));
    storeI (sampledMask, rise);
    storeI (clockHighMask, high);

    // 9. Envelope (stepDroneEnvelope9, every branch computed and selected).
    const I hold = loadI (holdMask);
    const I gateOn = (pair (gate[0], gate[1]) > 1.0f) | hold;
    const F envNow = loadF (envState);
    const I attacking = gateOn & (loadI (attackingMask) | (envNow < 0.999f));
    const F attacked = envNow + (1.25f - envNow) * loadF (attackCoef);
    const I reached = attacked >= 1.0f;
    const F released = envNow - envNow * loadF (releaseCoef);
    const F env = pick (gateOn, pick (attacking, pick (reached, F{} + 1.0f, attacked), envNow),
                        pick (released < 1.0e-6f, F{}, released));
    lanes::store (envState, env);
    storeI (attackingMask, attacking & ~reached);

    const F mix = loadF (noiseMix);
    const F y = (white * mix * 1.2f + tone * (1.0f - 0.6f * mix)) * 0.45f * pick (hold, F{} + 1.0f, env);
    out[0] = y[0];
    out[1] = y[1];
}

} // namespace nv
