#include "engine/ClassicVoice.h"

#include "engine/Dsp9.h"
#include "engine/Lanes9.h"
#include "engine/Simd9.h"

#include <cmath>
#include <cstring>

namespace nv
{

namespace
{
// What one sub-step of the five oscillators hands back to the voice.
struct OscillatorStep
{
    alignas (32) float term[ClassicVoice::kLanes];   // each oscillator's contribution before MUTE
    alignas (32) int32_t wrap[ClassicVoice::kLanes]; // all ones where the oscillator passed 1
};

// One sub-step of every oscillator lane, N lanes at a time, without
// branches: every candidate value is computed and the right one selected.
// boost is the light speed-up of each lane (1 where MOD is off).
template <int N>
[[gnu::always_inline]] inline void stepOscillators (ClassicVoice& v, const float* boost, OscillatorStep& out)
{
    using F = typename lanes::Lanes<N>::F;
    using I = typename lanes::Lanes<N>::I;

    for (int lane = 0; lane < ClassicVoice::kLanes; lane += N)
    {
        F driftValue, driftTarget, freq, speedUp, p;
        lanes::load (v.driftValue + lane, driftValue);
        lanes::load (v.driftTarget + lane, driftTarget);
        lanes::load (v.freq + lane, freq);
        lanes::load (boost + lane, speedUp);
        lanes::load (v.phase + lane, p);

        driftValue += (driftTarget - driftValue) * 2.0e-5f;
        lanes::store (v.driftValue + lane, driftValue);
        F inc = (driftValue + 1.0f) * v.pitchScale * freq * speedUp;
        lanes::clamp<F, I> (inc, 0.0f, 0.45f);

        // Band-limiting correction (stepCorrection9).
        const F uRise = p / inc;
        const F uFall = (p - 1.0f) / inc;
        const F bRise = 2.0f * uRise - uRise * uRise - 1.0f;
        const F bFall = uFall * uFall + 2.0f * uFall + 1.0f;
        F b;
        lanes::select<F, I> (p > 1.0f - inc, bFall, F {}, b);
        lanes::select<F, I> (p < inc, bRise, b, b);

        const F next = p + inc;
        const I wrapped = next >= 1.0f;
        F nextPhase;
        lanes::select<F, I> (wrapped, next - 1.0f, next, nextPhase);
        lanes::store (v.phase + lane, nextPhase);
        std::memcpy (out.wrap + lane, &wrapped, sizeof wrapped);

        // Charge curve from 0 to 1: (1 - k^p) / (1 - k).
        F kPower;
        lanes::fastExp2<F, I> (p * v.log2K, kPower);
        const F w = (1.0f - kPower) * v.shapeScale;
        lanes::store (out.term + lane, 2.0f * w - 1.0f - b);
    }
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
[[gnu::target ("avx2")]] void stepOscillatorsAvx2 (ClassicVoice& v, const float* boost, OscillatorStep& out)
{
    stepOscillators<8> (v, boost, out);
}
#endif

void stepOscillatorsBaseline (ClassicVoice& v, const float* boost, OscillatorStep& out)
{
    stepOscillators<4> (v, boost, out);
}
} // namespace

float envelopeCoef9 (float tauSeconds, float rate)
{
    const double steps = (double) tauSeconds * (double) rate;
    const double exponent = steps > 1.0e-5 ? -1.0 / steps : -99999.99999999999;
    return (float) (1.0 - std::exp (exponent));
}

float droneAttackTau9 (float attack)
{
    // 1 ms .. 5 s: 0.001 * 5000^attack.
    return 0.001f * fastExp2 (12.287712f * clampf (attack, 0.0f, 1.0f));
}

float droneReleaseTau9 (float release, float longRelease)
{
    // 2 ms .. 3.2 s (1600x), or .. 12 s (6000x) in the long range.
    const float log2Range = longRelease > 0.5f ? 12.550747f : 10.643856f;
    return 0.005f * 0.4f * fastExp2 (log2Range * clampf (release, 0.0f, 1.0f));
}

void ClassicVoice::prepare (float subStepRate, int slot)
{
    const int s = slot < 0 ? 0 : (slot > 3 ? 3 : slot);
    rate = subStepRate;
    lightRateScale = 48000.0f / subStepRate;
    sagCoef = (float) std::exp (-1.0 / (0.002 * (double) subStepRate));
    for (int i = 0; i < 5; ++i)
    {
        phase[i] = kStartPhase[s][i];
        wrapped[i] = false;
        driftValue[i] = 0.0f;
    }
    lightState = 0.0f;
    light = 0.0f;
    sag = 0.0f;
    supplyKnown = false;
    boostKnown = false;
    rng = kSeed[s];
    blockKnown = false;
}

void ClassicVoice::updateBlock()
{
    const float key[10] = { tune[0], tune[1], tune[2], tune[3], tune[4], attack, release, longRelease,
                            chromatic ? 1.0f : 0.0f, rate };
    if (blockKnown && std::memcmp (key, blockKey, sizeof key) == 0)
        return;
    std::memcpy (blockKey, key, sizeof key);
    blockKnown = true;
    for (int i = 0; i < 5; ++i)
    {
        // The knob moves the period linearly between the two bounds.
        const double t = clampf (tune[i], 0.0f, 1.0f);
        double f = 1.0 / ((1.0 - t) * (1.0 / (double) kLo[i] - 1.0 / (double) kHi[i]) + 1.0 / (double) kHi[i]);
        if (chromatic)
        {
            const double n = std::round (12.0 * std::log2 (f / 440.0)); // halves away from zero
            f = 440.0 * std::exp2 (n / 12.0);
        }
        freq[i] = (float) f;
    }
    attackCoef = envelopeCoef9 (droneAttackTau9 (attack), rate);
    releaseCoef = envelopeCoef9 (droneReleaseTau9 (release, longRelease), rate);
}

float ClassicVoice::process (float gate, float cv, float ambient, float shadow)
{
    // 1. The CV lights the red LED past 0.8 V (cv x amount).
    const float cvTerm = cv * cvAmount * 2.0f - 1.6f;
    led = cvTerm > 0.0f ? (cvTerm < 9.0f ? cvTerm / 6.0f : 1.5f) : 0.0f;

    // 2. Supply and relaxation threshold.
    const float h = 14.0f - 4.4f * volt - 5.2f * (volt > 0.5f ? volt - 0.5f : 0.0f) * sag;
    if (! supplyKnown || h != supplyH)
    {
        // The logarithm only when the threshold moves (the supply stays put
        // below VOLT 0.5, and a sagging supply can sit at a clamp of k).
        const float k = thresholdRatio (h);
        if (! supplyKnown || k != supplyK)
        {
            supplyK = k;
            const float logK = std::log (k);
            log2K = logK * 1.442695f;
            shapeScale = 1.0f / (1.0f - k);
            pitchScale = (-0.9162907f / logK) / rate; // 1 at k = 0.4
        }
        supplyH = h;
        supplyKnown = true;
    }

    // 3. Orb light: quick to brighten, slow to fade.
    const float target = ambient * (1.0f - shadow) + led;
    const float r = target > lightState ? 0.0045f : 0.00016f;
    lightState += (target - lightState) * r * lightRateScale;
    light = lightState;

    // 4. Light speed-up of the MOD oscillators: 0.65 * light^0.8, only
    // recomputed when the light moves (it settles on a fixed value).
    alignas (32) float boost[kLanes] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    if (mod[0] || mod[1] || mod[2] || mod[3] || mod[4])
    {
        if (! boostKnown || ! (light == boostLight))
        {
            boostKnown = true;
            boostLight = light;
            lightBoost = 1.0f + 0.65f * fastExp2 (0.8f * std::log2 (light > 1.0e-6f ? light : 1.0e-6f));
        }
        for (int i = 0; i < 5; ++i)
            boost[i] = mod[i] ? lightBoost : 1.0f;
    }

    // 5. The five oscillators. Each draws a new drift target once every 512
    // sub-steps, at its own moment (never two in one sub-step); counter is
    // unsigned, so the schedule runs on unchanged when it wraps.
    // (counter + 1 + i) mod 512 == 97 i  <=>  (counter + 1) mod 512 == 96 i.
    const uint32_t slot = (counter + 1u) % 512u;
    if (slot % 96u == 0u && slot / 96u < 5u)
    {
        const int i = (int) (slot / 96u);
        driftTarget[i] = (float) (int32_t) xorshift32 (rng) * (1.0f / 2147483648.0f) * drift * 0.006f;
    }

    OscillatorStep step;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    if (detail::useAvx2)
        stepOscillatorsAvx2 (*this, boost, step);
    else
#endif
        stepOscillatorsBaseline (*this, boost, step);

    // Summed in oscillator order; a muted oscillator keeps running silently.
    float sum = 0.0f;
    int wraps = 0;
    for (int i = 0; i < 5; ++i)
    {
        wrapped[i] = step.wrap[i] != 0;
        wraps += wrapped[i] ? 1 : 0;
        if (! mute[i])
            sum += step.term[i];
    }
    counter += 5u;

    // 7. Every discharge loads the supply.
    sag = ((float) wraps * 0.35f + sag) * sagCoef;

    // 8. Envelope.
    stepDroneEnvelope9 (gate > 1.0f || hold, attackCoef, releaseCoef, envState, attacking);
    env = envState;

    return sum * 0.3f * (hold ? 1.0f : envState);
}

} // namespace nv
