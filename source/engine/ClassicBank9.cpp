#include "engine/ClassicBank9.h"

#include "engine/Dsp9.h"
#include "engine/Lanes9.h"
#include "engine/Simd9.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <xmmintrin.h>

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

// Sub-steps before the first one on which some lane draws a drift target,
// the lanes' counters being `counters` now: the smallest n >= 0 with
// (counter + 5 n + 1) mod 512 in { 0, 96, 192, 288, 384 } for some lane. 205 is
// the inverse of 5 modulo 512, so n = (slot - counter - 1) * 205 mod 512.
int ClassicBank9::subStepsToNextDraw (const lanes::UInt4& counters)
{
    uint32_t best = 511;
    for (int lane = 0; lane < kVoices; ++lane)
        for (uint32_t slot = 0; slot <= 384; slot += 96)
            best = std::min (best, ((slot - counters[lane] - 1u) * 205u) & 511u);
    return (int) best;
}

void ClassicBank9::load (const ClassicVoice (&voices)[kVoices], int restingVoices)
{
    // The sounding voices first, each group in voice order.
    int lanesTaken = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int v = 0; v < kVoices; ++v)
            if (((restingVoices >> v & 1) != 0) == (pass == 1))
                order[lanesTaken++] = v;
    const int sounding = kVoices - __builtin_popcount ((unsigned) restingVoices & 0xfu);
    inOrder = true;
    for (int lane = 0; lane < kVoices; ++lane)
    {
        laneOf[order[lane]] = lane;
        inOrder = inOrder && order[lane] == lane;
        restMask[lane] = lane < sounding ? 0 : -1;
    }
    mode = sounding == kVoices ? Mode::all
         : sounding == 0       ? Mode::silent
         : sounding <= 2 && detail::useAvx2 ? Mode::packed
                                            : Mode::masked;

    for (int v = 0; v < kVoices; ++v)
    {
        const ClassicVoice& voice = voices[order[v]];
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
        holdMask[v] = voice.hold ? -1 : 0;
        holdGain[v] = voice.hold ? 1.0f : 0.0f;
        supplyBase[v] = 14.0f - 4.4f * voice.volt;
        sagSlope[v] = 5.2f * (voice.volt > 0.5f ? voice.volt - 0.5f : 0.0f);
        supplyUnknownMask[v] = voice.supplyKnown ? 0 : -1;
        led[v] = voice.led;
        lightState[v] = voice.lightState;
        lightRateScale[v] = voice.lightRateScale;
        sag[v] = voice.sag;
        sagCoef[v] = voice.sagCoef;
        supplyKnown[v] = voice.supplyKnown;
        supplyH[v] = voice.supplyH;
        supplyK[v] = voice.supplyK;
        log2K[v] = voice.log2K;
        shapeScale[v] = voice.shapeScale;
        pitchScale[v] = voice.pitchScale;
        boostKnown[v] = voice.boostKnown;
        boostLight[v] = voice.boostLight;
        lightBoost[v] = voice.lightBoost;
        anyMod[v] = voice.mod[0] || voice.mod[1] || voice.mod[2] || voice.mod[3] || voice.mod[4];
        anyModMask[v] = anyMod[v] ? -1 : 0;
        boostKnownMask[v] = voice.boostKnown ? -1 : 0;
        for (int i = 0; i < kRows; ++i)
            speedUp[i][v] = i < kOscillators && voice.mod[i] ? voice.lightBoost : 1.0f;
        envState[v] = voice.envState;
        attackingMask[v] = voice.attacking ? -1 : 0;
        attackCoef[v] = voice.attackCoef;
        releaseCoef[v] = voice.releaseCoef;
        rate[v] = voice.rate;
        drift[v] = voice.drift;
        counter[v] = voice.counter;
        rng[v] = voice.rng;
    }
    if (mode == Mode::packed)
    {
        for (int i = 0; i < kPacked; ++i)
        {
            // With one voice sounding, lane 1's oscillators stand still and
            // add +0 (frequency 0, muted), like the padding.
            const int row = i / 2, lane = i % 2;
            const bool oscillator = row < kOscillators && restMask[lane] == 0;
            packedPhase[i] = oscillator ? phase[row][lane] : 0.0f;
            packedDriftValue[i] = oscillator ? driftValue[row][lane] : 0.0f;
            packedDriftTarget[i] = oscillator ? driftTarget[row][lane] : 0.0f;
            packedFreq[i] = oscillator ? freq[row][lane] : 0.0f;
            packedSpeedUp[i] = oscillator ? speedUp[row][lane] : 1.0f;
            packedMute[i] = oscillator ? muteMask[row][lane] : -1;
            packedWrap[i] = oscillator ? wrapMask[row][lane] : 0;
        }
    }

    lanes::UInt4 counters;
    std::memcpy (&counters, counter, sizeof counters);
    driftWait = subStepsToNextDraw (counters);
    // The first sub-step's supply (later ones are formed at the end of the
    // sub-step before).
    updateSupply (loadF (sag));
}

void ClassicBank9::store (ClassicVoice (&voices)[kVoices]) const
{
    for (int v = 0; v < kVoices; ++v)
    {
        ClassicVoice& voice = voices[order[v]];
        const bool packedLane = mode == Mode::packed && v < 2 && restMask[v] == 0;
        for (int i = 0; i < kOscillators; ++i)
        {
            voice.phase[i] = packedLane ? packedPhase[2 * i + v] : phase[i][v];
            voice.driftValue[i] = packedLane ? packedDriftValue[2 * i + v] : driftValue[i][v];
            voice.driftTarget[i] = driftTarget[i][v];
            voice.wrapped[i] = (packedLane ? packedWrap[2 * i + v] : wrapMask[i][v]) != 0;
        }
        voice.led = led[v];
        voice.lightState = lightState[v];
        voice.light = lightState[v];
        voice.sag = sag[v];
        voice.supplyKnown = supplyKnown[v];
        voice.supplyH = supplyH[v];
        voice.supplyK = supplyK[v];
        voice.log2K = log2K[v];
        voice.shapeScale = shapeScale[v];
        voice.pitchScale = pitchScale[v];
        voice.boostKnown = boostKnown[v];
        voice.boostLight = boostLight[v];
        voice.lightBoost = lightBoost[v];
        voice.envState = envState[v];
        voice.env = envState[v];
        voice.attacking = attackingMask[v] != 0;
        voice.counter = counter[v];
        voice.rng = rng[v];
    }
}

namespace
{
using F8 = lanes::Float8;
using I8 = lanes::Int8;

// Four voices' values in both halves of an eight-lane vector.
// (Out by reference: an eight-lane return value would need the AVX ABI.)
[[gnu::always_inline]] inline void twice (const F& v, F8& out)
{
    out = __builtin_shufflevector (v, v, 0, 1, 2, 3, 0, 1, 2, 3);
}

[[gnu::always_inline]] inline F low (const F8& v)
{
    return __builtin_shufflevector (v, v, 0, 1, 2, 3);
}

[[gnu::always_inline]] inline F high (const F8& v)
{
    return __builtin_shufflevector (v, v, 4, 5, 6, 7);
}

[[gnu::always_inline]] inline I lowI (const I8& v)
{
    return __builtin_shufflevector (v, v, 0, 1, 2, 3);
}

[[gnu::always_inline]] inline I highI (const I8& v)
{
    return __builtin_shufflevector (v, v, 4, 5, 6, 7);
}

// Where one vector of oscillators lives: a row or two of the [oscillator][lane]
// arrays, or eight of the packed lanes.
struct OscillatorLanes
{
    float* phase;
    float* driftValue;
    const float* driftTarget;
    const float* freq;
    const float* speedUp;
    const int32_t* mute;
    int32_t* wrap;
};

// One sub-step of the oscillators in one vector: a row of four lanes
// (FV = Float4), two rows, or eight packed lanes (FV = Float8). The voice
// values come in the vector's layout. term is each oscillator's
// contribution, +0 where it is muted; wrapped is all ones where it passed 1.
// With `masked`, the lanes where `rest` is all ones keep their phase, drift
// value and wrap, and add +0.
template <typename FV, typename IV, bool masked>
[[gnu::always_inline]] inline void stepRows (const OscillatorLanes& at, const FV& scale, const FV& exponent,
                                             const FV& shape, const IV& rest, FV& term, IV& wrapped)
{
    FV drifted, target, freq, p;
    IV mute;
    lanes::load (at.driftValue, drifted);
    lanes::load (at.driftTarget, target);
    lanes::load (at.freq, freq);
    lanes::load (at.phase, p);
    std::memcpy (&mute, at.mute, sizeof mute);

    const FV driftedBefore = drifted;
    drifted += (target - drifted) * 2.0e-5f;
    if constexpr (masked)
    {
        FV kept;
        lanes::select<FV, IV> (rest, driftedBefore, drifted, kept);
        lanes::store (at.driftValue, kept);
        mute |= rest;
    }
    else
        lanes::store (at.driftValue, drifted);

    FV speedUp;
    lanes::load (at.speedUp, speedUp);
    FV inc = (drifted + 1.0f) * scale * freq * speedUp;
    lanes::clampMinMax<FV> (inc, 0.0f, 0.45f);

    // Band-limiting correction (stepCorrection9). A lane uses u only near a
    // step, rising (p / inc) or falling ((p - 1) / inc): choosing the
    // numerator first gives the same quotient with one division, not two.
    const IV rising = p < inc;
    FV numerator;
    lanes::select<FV, IV> (rising, p, p - 1.0f, numerator);
    const FV u = numerator / inc;
    const FV uu = u * u, twoU = 2.0f * u;
    FV b;
    lanes::select<FV, IV> (p > 1.0f - inc, uu + twoU + 1.0f, FV{}, b);
    lanes::select<FV, IV> (rising, twoU - uu - 1.0f, b, b);

    const FV next = p + inc;
    wrapped = next >= 1.0f;
    FV nextPhase;
    lanes::select<FV, IV> (wrapped, next - 1.0f, next, nextPhase);
    if constexpr (masked)
    {
        lanes::select<FV, IV> (rest, p, nextPhase, nextPhase);
        IV wrappedBefore;
        std::memcpy (&wrappedBefore, at.wrap, sizeof wrappedBefore);
        wrapped = (rest & wrappedBefore) | (~rest & wrapped);
    }
    lanes::store (at.phase, nextPhase);
    std::memcpy (at.wrap, &wrapped, sizeof wrapped);

    // Charge curve from 0 to 1: (1 - k^p) / (1 - k).
    FV kPower;
    // The eight-lane loops are AVX functions: their clamp may use minps/maxps.
    lanes::fastExp2<FV, IV, sizeof (FV) == 32> (p * exponent, kPower);
    const FV w = (1.0f - kPower) * shape;
    // A muted oscillator adds +0, which leaves the sum as it is.
    lanes::select<FV, IV> (mute, FV{}, 2.0f * w - 1.0f - b, term);
}
} // namespace

// Supply and relaxation threshold for a sub-step, from the sag it starts
// with: ClassicVoice::process step 2 lane by lane, the logarithm only where
// the threshold moved.
[[gnu::always_inline]] inline void ClassicBank9::updateSupply (const lanes::Float4& sagNow)
{
    // 14 - 4.4 v - 5.2 max (v - 0.5, 0) sag, its block-rate parts formed in load().
    const F h = loadF (supplyBase) - loadF (sagSlope) * sagNow;
    const I supplyMoved = (h != loadF (supplyH)) | loadI (supplyUnknownMask);
    // ClassicVoice::thresholdRatio, lane by lane and only in the lanes whose
    // supply moved (with the supply sagging that is usually one or two of
    // the four): scalar steps are the lane steps, so the bits are the same,
    // and the library logarithm is called with few vector values live around
    // it. The results go into the vectors in registers (constant lane
    // numbers) and to memory as whole vectors: a vector load right after a
    // scalar store to the same bytes would wait for the store to retire.
    F kNow = loadF (supplyK), log2Now = loadF (log2K), shape = loadF (shapeScale), scale = loadF (pitchScale);
    const int moved = _mm_movemask_ps ((__m128) supplyMoved);
    if (moved != 0)
    {
        const auto visit = [&] (auto laneConstant) {
            constexpr int lane = decltype (laneConstant)::value;
            if ((moved & 1 << lane) == 0)
                return;
            const float hl = h[lane];
            const float ratio = (hl - 9.0f) / (hl - 1.5f);
            const float k = hl <= 1.5f ? 0.02f : (ratio > 0.02f ? (ratio < 0.9f ? ratio : 0.9f) : 0.02f);
            if (k != kNow[lane] || ! supplyKnown[lane])
            {
                const float logK = std::log (k);
                kNow[lane] = k;
                log2Now[lane] = logK * 1.442695f;
                shape[lane] = 1.0f / (1.0f - k);
                scale[lane] = (-0.9162907f / logK) / rate[lane]; // 1 at k = 0.4
            }
            supplyKnown[lane] = true;
        };
        visit (std::integral_constant<int, 0>{});
        visit (std::integral_constant<int, 1>{});
        visit (std::integral_constant<int, 2>{});
        visit (std::integral_constant<int, 3>{});
        lanes::store (supplyK, kNow);
        lanes::store (log2K, log2Now);
        lanes::store (shapeScale, shape);
        lanes::store (pitchScale, scale);
        lanes::store (supplyH, pick (supplyMoved, h, loadF (supplyH)));
        const I known = I{};
        std::memcpy (supplyUnknownMask, &known, sizeof known);
    }
}

template <bool wide, ClassicBank9::Mode mode>
[[gnu::always_inline]] inline void ClassicBank9::stepLanes (const float* gate, const float* cv, float ambient,
                                                            const float* shadow, float* out)
{

    // 1. The CV lights the red LED past 0.8 V (cv x amount).
    const F cvTerm = loadF (cv) * loadF (cvAmount) * 2.0f - 1.6f;
    const F ledLevel = pick (cvTerm > 0.0f, pick (cvTerm < 9.0f, cvTerm / 6.0f, F{} + 1.5f), F{});
    lanes::store (led, ledLevel);

    // 2. Supply and relaxation threshold: already formed by updateSupply()
    // at the end of the last sub-step (or in load()).

    // 3. Orb light: quick to brighten, slow to fade.
    const F lightNow = loadF (lightState);
    const F target = ambient * (1.0f - loadF (shadow)) + ledLevel;
    const F r = pick (target > lightNow, F{} + 0.0045f, F{} + 0.00016f);
    const F light = lightNow + (target - lightNow) * r * loadF (lightRateScale);
    lanes::store (lightState, light);

    // 4. Light speed-up of the MOD oscillators, only where the light moved.
    // The lanes to recompute, as bits: MOD on and the light not the one the
    // boost was computed for (a lane whose boost is not known yet always).
    const I boostDue = loadI (anyModMask) & ~(loadI (boostKnownMask) & (light == loadF (boostLight)));
    for (int due = _mm_movemask_ps ((__m128) boostDue); due != 0; due &= due - 1)
    {
        const int lane = __builtin_ctz ((unsigned) due);
        boostKnown[lane] = true;
        boostKnownMask[lane] = -1;
        boostLight[lane] = light[lane];
        const float l = light[lane];
        lightBoost[lane] = 1.0f + 0.65f * fastExp2 (0.8f * std::log2 (l > 1.0e-6f ? l : 1.0e-6f));
        for (int row = 0; row < kOscillators; ++row)
            if (modMask[row][lane] != 0)
            {
                speedUp[row][lane] = lightBoost[lane];
                if (mode == Mode::packed && lane < 2)
                    packedSpeedUp[2 * row + lane] = lightBoost[lane];
            }
    }

    // 5. Drift targets: oscillator i of a voice draws a new one when
    // (counter + 1 + i) mod 512 == 97 i, that is when (counter + 1) mod 512
    // is 96 i: at most one oscillator per sub-step, rarely any.
    lanes::UInt4 counters;
    std::memcpy (&counters, counter, sizeof counters);
    if (driftWait > 0)
        --driftWait; // no lane draws on this sub-step
    else
    {
        const lanes::UInt4 slot = (counters + 1u) % 512u;
        const I due = (slot == 0) | (slot == 96) | (slot == 192) | (slot == 288) | (slot == 384);
        if (due[0] | due[1] | due[2] | due[3])
            for (int lane = 0; lane < kVoices; ++lane)
                if (due[lane] != 0)
                {
                    const int row = (int) (slot[lane] / 96);
                    driftTarget[row][lane] =
                        (float) (int32_t) xorshift32 (rng[lane]) * (1.0f / 2147483648.0f) * drift[lane] * 0.006f;
                    if (mode == Mode::packed && lane < 2)
                        packedDriftTarget[2 * row + lane] = driftTarget[row][lane];
                }
        driftWait = subStepsToNextDraw (counters + 5u);
    }
    counters += 5u;
    std::memcpy (counter, &counters, sizeof counters);

    // 6. The oscillators, summed in order.
    const F scale = loadF (pitchScale), exponent = loadF (log2K), shape = loadF (shapeScale);
    const I rest = loadI (restMask);
    constexpr bool masked = mode == Mode::masked;
    const auto rows = [this] (int row) {
        return OscillatorLanes { phase[row], driftValue[row], driftTarget[row], freq[row],
                                 speedUp[row], muteMask[row], wrapMask[row] };
    };
    F sum = F{};
    I wraps = I{};
    if constexpr (mode == Mode::silent)
    {
    }
    else if constexpr (mode == Mode::packed)
    {
        static_assert (wide, "the packed oscillators are eight-lane vectors");
        // Lanes 0 and 1 sound: their ten oscillators as two vectors, oscillator
        // i in lanes 2 i and 2 i + 1. Each row goes back to lanes 0 and 1 of a
        // four-lane term (+0 in the resting lanes) and is summed in order.
        const F8 scale8 = __builtin_shufflevector (scale, scale, 0, 1, 0, 1, 0, 1, 0, 1);
        const F8 exponent8 = __builtin_shufflevector (exponent, exponent, 0, 1, 0, 1, 0, 1, 0, 1);
        const F8 shape8 = __builtin_shufflevector (shape, shape, 0, 1, 0, 1, 0, 1, 0, 1);
        F8 termA, termB;
        I8 wrappedA, wrappedB;
        stepRows<F8, I8, false> ({ packedPhase, packedDriftValue, packedDriftTarget, packedFreq, packedSpeedUp,
                                   packedMute, packedWrap },
                                 scale8, exponent8, shape8, I8{}, termA, wrappedA);
        stepRows<F8, I8, false> ({ packedPhase + 8, packedDriftValue + 8, packedDriftTarget + 8, packedFreq + 8,
                                   packedSpeedUp + 8, packedMute + 8, packedWrap + 8 },
                                 scale8, exponent8, shape8, I8{}, termB, wrappedB);
        const F8 zero = F8{};
        const I8 none = I8{};
        sum += __builtin_shufflevector (termA, zero, 0, 1, 8, 8);
        sum += __builtin_shufflevector (termA, zero, 2, 3, 8, 8);
        sum += __builtin_shufflevector (termA, zero, 4, 5, 8, 8);
        sum += __builtin_shufflevector (termA, zero, 6, 7, 8, 8);
        sum += __builtin_shufflevector (termB, zero, 0, 1, 8, 8);
        const I8 wrappedAll = wrappedA + __builtin_shufflevector (wrappedB, none, 0, 1, 8, 8, 8, 8, 8, 8);
        wraps -= __builtin_shufflevector (wrappedAll, none, 0, 1, 8, 8) + __builtin_shufflevector (wrappedAll, none, 2, 3, 8, 8)
                 + __builtin_shufflevector (wrappedAll, none, 4, 5, 8, 8) + __builtin_shufflevector (wrappedAll, none, 6, 7, 8, 8);
    }
    else if constexpr (wide)
    {
        // Rows 0+1, 2+3 and 4+padding; the padding half is never summed.
        F8 scale8, exponent8, shape8;
        twice (scale, scale8);
        twice (exponent, exponent8);
        twice (shape, shape8);
        const I8 rest8 = __builtin_shufflevector (rest, rest, 0, 1, 2, 3, 0, 1, 2, 3);
        I8 wraps8 = I8{};
        for (int row = 0; row < kRows; row += 2)
        {
            F8 term;
            I8 wrapped;
            stepRows<F8, I8, masked> (rows (row), scale8, exponent8, shape8, rest8, term, wrapped);
            wraps8 -= wrapped;
            sum += low (term);
            if (row + 1 < kOscillators)
                sum += high (term);
        }
        wraps = lowI (wraps8) + highI (wraps8);
    }
    else
    {
        for (int row = 0; row < kOscillators; ++row)
        {
            F term;
            I wrapped;
            stepRows<F, I, masked> (rows (row), scale, exponent, shape, rest, term, wrapped);
            wraps -= wrapped;
            sum += term;
        }
    }

    // 7. Every discharge loads the supply; a resting voice's stands still.
    F sagNext = (__builtin_convertvector(wraps, F) * 0.35f + loadF (sag)) * loadF (sagCoef);
    if constexpr (mode != Mode::all)
        sagNext = pick (rest, loadF (sag), sagNext);
    lanes::store (sag, sagNext);

    // 8. Envelope: stepDroneEnvelope9 lane by lane, every branch computed
    // and the right one selected.
    const I gateOn = (loadF (gate) > 1.0f) | loadI (holdMask);
    const F envNow = loadF (envState);
    const I rising = gateOn & (loadI (attackingMask) | (envNow < 0.999f));
    const F attacked = envNow + (1.25f - envNow) * loadF (attackCoef);
    const I reached = attacked >= 1.0f;
    const F released = envNow - envNow * loadF (releaseCoef);
    const F env = pick (gateOn, pick (rising, pick (reached, F{} + 1.0f, attacked), envNow),
                        pick (released < 1.0e-6f, F{}, released));
    lanes::store (envState, env);
    const I stillRising = rising & ~reached;
    std::memcpy (attackingMask, &stillRising, sizeof stillRising);

    lanes::store (out, sum * 0.3f * pick (loadI (holdMask), F{} + 1.0f, env));

    // 9. The next sub-step's supply, from the sag just formed (nothing else
    // it depends on changes before then). Its logarithm and divisions are a
    // long chain of latencies; started here, nothing of this sub-step waits
    // for them.
    updateSupply (sagNext);
}

template <bool wide, ClassicBank9::Mode mode>
[[gnu::always_inline]] inline void ClassicBank9::runSteps (int count, const float* gate, const float* cv, float ambient,
                                                           const float* shadow, float (*audio)[kVoices],
                                                           float (*env)[kVoices])
{
    for (int k = 0; k < count; ++k)
    {
        stepLanes<wide, mode> (gate, cv, ambient, shadow, audio[k]);
        std::memcpy (env[k], envState, sizeof envState);
    }
}

void ClassicBank9::stepsBaseline (int count, const float* gate, const float* cv, float ambient, const float* shadow,
                                  float (*audio)[kVoices], float (*env)[kVoices])
{
    switch (mode)
    {
        case Mode::all: runSteps<false, Mode::all> (count, gate, cv, ambient, shadow, audio, env); break;
        case Mode::silent: runSteps<false, Mode::silent> (count, gate, cv, ambient, shadow, audio, env); break;
        case Mode::masked:
        case Mode::packed: runSteps<false, Mode::masked> (count, gate, cv, ambient, shadow, audio, env); break;
    }
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
[[gnu::target ("avx2")]] void ClassicBank9::stepAvx2 (const float* gate, const float* cv, float ambient,
                                                      const float* shadow, float* out)
{
    switch (mode)
    {
        case Mode::all: stepLanes<true, Mode::all> (gate, cv, ambient, shadow, out); break;
        case Mode::masked: stepLanes<true, Mode::masked> (gate, cv, ambient, shadow, out); break;
        case Mode::packed: stepLanes<true, Mode::packed> (gate, cv, ambient, shadow, out); break;
        case Mode::silent: stepLanes<true, Mode::silent> (gate, cv, ambient, shadow, out); break;
    }
}

[[gnu::target ("avx2")]] void ClassicBank9::stepsAvx2 (int count, const float* gate, const float* cv, float ambient,
                                                       const float* shadow, float (*audio)[kVoices],
                                                       float (*env)[kVoices])
{
    switch (mode)
    {
        case Mode::all: runSteps<true, Mode::all> (count, gate, cv, ambient, shadow, audio, env); break;
        case Mode::masked: runSteps<true, Mode::masked> (count, gate, cv, ambient, shadow, audio, env); break;
        case Mode::packed: runSteps<true, Mode::packed> (count, gate, cv, ambient, shadow, audio, env); break;
        case Mode::silent: runSteps<true, Mode::silent> (count, gate, cv, ambient, shadow, audio, env); break;
    }
}
#endif

void ClassicBank9::steps (int count, const float* gate, const float* cv, float ambient, const float* shadow,
                          float (*audio)[kVoices], float (*env)[kVoices])
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // The packed lanes exist only where load() found AVX2; they stay with it.
    if (detail::useAvx2 || mode == Mode::packed)
    {
        stepsAvx2 (count, gate, cv, ambient, shadow, audio, env);
        return;
    }
#endif
    stepsBaseline (count, gate, cv, ambient, shadow, audio, env);
}

void ClassicBank9::process (const float* gate, const float* cv, float ambient, const float* shadow, float* out)
{
    if (! inOrder)
    {
        float audio[1][kVoices], env[1][kVoices];
        processSteps (1, gate, cv, ambient, shadow, audio, env);
        std::memcpy (out, audio[0], sizeof audio[0]);
        return;
    }
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    if (detail::useAvx2 || mode == Mode::packed)
    {
        stepAvx2 (gate, cv, ambient, shadow, out);
        return;
    }
#endif
    switch (mode)
    {
        case Mode::all: stepLanes<false, Mode::all> (gate, cv, ambient, shadow, out); break;
        case Mode::silent: stepLanes<false, Mode::silent> (gate, cv, ambient, shadow, out); break;
        case Mode::masked:
        case Mode::packed: stepLanes<false, Mode::masked> (gate, cv, ambient, shadow, out); break;
    }
}

void ClassicBank9::processSteps (int count, const float* gate, const float* cv, float ambient, const float* shadow,
                                 float (*audio)[kVoices], float (*env)[kVoices])
{
    if (inOrder)
    {
        steps (count, gate, cv, ambient, shadow, audio, env);
        return;
    }
    // Into lane order and back.
    float laneGate[kVoices], laneCv[kVoices], laneShadow[kVoices];
    for (int lane = 0; lane < kVoices; ++lane)
    {
        laneGate[lane] = gate[order[lane]];
        laneCv[lane] = cv[order[lane]];
        laneShadow[lane] = shadow[order[lane]];
    }
    steps (count, laneGate, laneCv, ambient, laneShadow, audio, env);
    for (int k = 0; k < count; ++k)
    {
        float a[kVoices], e[kVoices];
        for (int lane = 0; lane < kVoices; ++lane)
        {
            a[order[lane]] = audio[k][lane];
            e[order[lane]] = env[k][lane];
        }
        std::memcpy (audio[k], a, sizeof a);
        std::memcpy (env[k], e, sizeof e);
    }
}

} // namespace nv
