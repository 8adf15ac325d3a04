#include "engine/ClassicBank9.h"

#include "engine/Dsp9.h"
#include "engine/Lanes9.h"
#include "engine/Simd9.h"

#include <cmath>

namespace nv
{

namespace
{
using F = lanes::Float4;
using I = lanes::Int4;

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

[[gnu::always_inline]] inline F pick (const I& mask, const F& a, const F& b)
{
    F out;
    lanes::select<F, I> (mask, a, b, out);
    return out;
}
} // namespace

void ClassicBank9::load (const ClassicVoice (&voices)[kVoices])
{
    for (int v = 0; v < kVoices; ++v)
    {
        const ClassicVoice& voice = voices[v];
        for (int i = 0; i < kOscillators; ++i)
        {
            phase[i][v] = voice.phase[i];
            driftValue[i][v] = voice.driftValue[i];
            driftTarget[i][v] = voice.driftTarget[i];
            freq[i][v] = voice.freq[i];
            modMask[i][v] = voice.mod[i] ? -1 : 0;
            muteMask[i][v] = voice.mute[i] ? -1 : 0;
            wrapMask[i][v] = voice.wrapped[i] ? -1 : 0;
        }
        volt[v] = voice.volt;
        cvAmount[v] = voice.cvAmount;
        hold[v] = voice.hold;
        holdGain[v] = voice.hold ? 1.0f : 0.0f;
        led[v] = voice.led;
        lightState[v] = voice.lightState;
        lightRateScale[v] = voice.lightRateScale;
        sag[v] = voice.sag;
        sagCoef[v] = voice.sagCoef;
        supplyKnown[v] = voice.supplyKnown;
        supplyH[v] = voice.supplyH;
        log2K[v] = voice.log2K;
        shapeScale[v] = voice.shapeScale;
        pitchScale[v] = voice.pitchScale;
        boostKnown[v] = voice.boostKnown;
        boostLight[v] = voice.boostLight;
        lightBoost[v] = voice.lightBoost;
        anyMod[v] = voice.mod[0] || voice.mod[1] || voice.mod[2] || voice.mod[3] || voice.mod[4];
        envState[v] = voice.envState;
        attacking[v] = voice.attacking;
        attackCoef[v] = voice.attackCoef;
        releaseCoef[v] = voice.releaseCoef;
        rate[v] = voice.rate;
        drift[v] = voice.drift;
        counter[v] = voice.counter;
        rng[v] = voice.rng;
    }
}

void ClassicBank9::store (ClassicVoice (&voices)[kVoices]) const
{
    for (int v = 0; v < kVoices; ++v)
    {
        ClassicVoice& voice = voices[v];
        for (int i = 0; i < kOscillators; ++i)
        {
            voice.phase[i] = phase[i][v];
            voice.driftValue[i] = driftValue[i][v];
            voice.driftTarget[i] = driftTarget[i][v];
            voice.wrapped[i] = wrapMask[i][v] != 0;
        }
        voice.led = led[v];
        voice.lightState = lightState[v];
        voice.light = lightState[v];
        voice.sag = sag[v];
        voice.supplyKnown = supplyKnown[v];
        voice.supplyH = supplyH[v];
        voice.log2K = log2K[v];
        voice.shapeScale = shapeScale[v];
        voice.pitchScale = pitchScale[v];
        voice.boostKnown = boostKnown[v];
        voice.boostLight = boostLight[v];
        voice.lightBoost = lightBoost[v];
        voice.envState = envState[v];
        voice.env = envState[v];
        voice.attacking = attacking[v];
        voice.counter = counter[v];
        voice.rng = rng[v];
    }
}

[[gnu::always_inline]] inline void ClassicBank9::stepLanes (const float* gate, const float* cv, float ambient,
                                                            const float* shadow, float* out)
{

    // 1. The CV lights the red LED past 0.8 V (cv x amount).
    const F cvTerm = loadF (cv) * loadF (cvAmount) * 2.0f - 1.6f;
    const F ledLevel = pick (cvTerm > 0.0f, pick (cvTerm < 9.0f, cvTerm / 6.0f, F{} + 1.5f), F{});
    lanes::store (led, ledLevel);

    // 2. Supply and relaxation threshold; the logarithm only where it moved.
    const F v = loadF (volt);
    const F h = 14.0f - 4.4f * v - 5.2f * pick (v > 0.5f, v - 0.5f, F{}) * loadF (sag);
    for (int lane = 0; lane < kVoices; ++lane)
    {
        if (supplyKnown[lane] && h[lane] == supplyH[lane])
            continue;
        supplyH[lane] = h[lane];
        supplyKnown[lane] = true;
        const float k = ClassicVoice::thresholdRatio (h[lane]);
        const float logK = std::log (k);
        log2K[lane] = logK * 1.442695f;
        shapeScale[lane] = 1.0f / (1.0f - k);
        pitchScale[lane] = (-0.9162907f / logK) / rate[lane]; // 1 at k = 0.4
    }

    // 3. Orb light: quick to brighten, slow to fade.
    const F lightNow = loadF (lightState);
    const F target = ambient * (1.0f - loadF (shadow)) + ledLevel;
    const F r = pick (target > lightNow, F{} + 0.0045f, F{} + 0.00016f);
    const F light = lightNow + (target - lightNow) * r * loadF (lightRateScale);
    lanes::store (lightState, light);

    // 4. Light speed-up of the MOD oscillators, only where the light moved.
    for (int lane = 0; lane < kVoices; ++lane)
    {
        if (!anyMod[lane] || (boostKnown[lane] && light[lane] == boostLight[lane]))
            continue;
        boostKnown[lane] = true;
        boostLight[lane] = light[lane];
        const float l = light[lane];
        lightBoost[lane] = 1.0f + 0.65f * fastExp2 (0.8f * std::log2 (l > 1.0e-6f ? l : 1.0e-6f));
    }

    // 5. Drift targets: oscillator i of a voice draws a new one when
    // (counter + 1 + i) mod 512 == 97 i, that is when (counter + 1) mod 512
    // is 96 i: at most one oscillator per sub-step, rarely any.
    lanes::UInt4 counters;
    std::memcpy (&counters, counter, sizeof counters);
    const lanes::UInt4 slot = (counters + 1u) % 512u;
    const I due = (slot == 0) | (slot == 96) | (slot == 192) | (slot == 288) | (slot == 384);
    if (due[0] | due[1] | due[2] | due[3])
        for (int lane = 0; lane < kVoices; ++lane)
            if (due[lane] != 0)
                driftTarget[slot[lane] / 96][lane] =
                    (float) (int32_t) xorshift32 (rng[lane]) * (1.0f / 2147483648.0f) * drift[lane] * 0.006f;
    counters += 5u;
    std::memcpy (counter, &counters, sizeof counters);

    // The oscillators, one vector per oscillator index, summed in order.
    const F boost = loadF (lightBoost), scale = loadF (pitchScale), exponent = loadF (log2K);
    const F shape = loadF (shapeScale);
    F sum = F{};
    I wraps = I{};
    for (int i = 0; i < kOscillators; ++i)
    {
        F drifted = loadF (driftValue[i]);
        drifted += (loadF (driftTarget[i]) - drifted) * 2.0e-5f;
        lanes::store (driftValue[i], drifted);

        F inc = (drifted + 1.0f) * scale * loadF (freq[i]) * pick (loadI (modMask[i]), boost, F{} + 1.0f);
        lanes::clamp<F, I> (inc, 0.0f, 0.45f);

        const F p = loadF (phase[i]);
        const F uRise = p / inc;
        const F uFall = (p - 1.0f) / inc;
        const F b = pick (p < inc, 2.0f * uRise - uRise * uRise - 1.0f,
                          pick (p > 1.0f - inc, uFall * uFall + 2.0f * uFall + 1.0f, F{}));

        const F next = p + inc;
        const I wrapped = next >= 1.0f;
        lanes::store (phase[i], pick (wrapped, next - 1.0f, next));
        std::memcpy (wrapMask[i], &wrapped, sizeof wrapped);
        wraps -= wrapped;

        F kPower;
        lanes::fastExp2<F, I> (p * exponent, kPower);
        const F w = (1.0f - kPower) * shape;
        // A muted oscillator adds +0, which leaves the sum as it is.
        sum += pick (loadI (muteMask[i]), F{}, 2.0f * w - 1.0f - b);
    }

    // 7. Every discharge loads the supply.
    lanes::store (sag, (__builtin_convertvector(wraps, F) * 0.35f + loadF (sag)) * loadF (sagCoef));

    // 8. Envelope, voice by voice.
    for (int lane = 0; lane < kVoices; ++lane)
        stepDroneEnvelope9 (gate[lane] > 1.0f || hold[lane], attackCoef[lane], releaseCoef[lane], envState[lane],
                            attacking[lane]);

    const F env = loadF (envState);
    lanes::store (out, sum * 0.3f * pick (loadF (holdGain) > 0.0f, F{} + 1.0f, env));
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
[[gnu::target ("avx2")]] void ClassicBank9::stepAvx2 (const float* gate, const float* cv, float ambient,
                                                      const float* shadow, float* out)
{
    stepLanes (gate, cv, ambient, shadow, out);
}
#endif

void ClassicBank9::process (const float* gate, const float* cv, float ambient, const float* shadow, float* out)
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    if (detail::useAvx2)
    {
        stepAvx2 (gate, cv, ambient, shadow, out);
        return;
    }
#endif
    stepLanes (gate, cv, ambient, shadow, out);
}

} // namespace nv
