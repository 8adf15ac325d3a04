#pragma once

// The four classic drones (drones 1, 2, 4, 5) stepped together: the
// arithmetic of ClassicVoice::process, with voice v in lane v of a
// four-lane vector and the twenty oscillators as five such vectors
// (oscillator i of every voice). Each lane does exactly what the voice does
// on its own, so the output bits are the same.
//
// The ClassicVoice objects stay the instrument's state: the engine copies
// them in at the start of a render call (after updateBlock) and back out at
// its end.
//
// The oscillator rows are padded to six, so that the AVX2 step takes them as
// three eight-lane vectors (oscillators 1+2, 3+4, 5+padding). The padding row
// stands still (frequency 0) and is never summed.

#include "engine/ClassicVoice.h"
#include "engine/Lanes9.h"

#include <cstdint>

namespace nv
{

struct ClassicBank9
{
    static constexpr int kVoices = 4;
    static constexpr int kOscillators = 5;
    static constexpr int kRows = 6; // kOscillators and a padding row

    // Takes the voices' block-rate values and state.
    void load (const ClassicVoice (&voices)[kVoices]);
    // Hands the state back, outputs and meters included.
    void store (ClassicVoice (&voices)[kVoices]) const;

    // One sub-step of the four voices: gate and cv in volts and the hand
    // shadow per voice, the ambient light setting. Writes each voice's audio
    // into out[v].
    void process (const float* gate, const float* cv, float ambient, const float* shadow, float* out);
    // `count` sub-steps with inputs that hold still across them: the same
    // as calling process() count times. Sub-step k's audio goes to audio[k],
    // the envelopes it leaves (envState) to env[k]. Back to back, one
    // sub-step's carried chain overlaps the next one's independent work.
    void processSteps (int count, const float* gate, const float* cv, float ambient, const float* shadow,
                       float (*audio)[kVoices], float (*env)[kVoices]);

    // ---- Lanes: [oscillator][voice] ---------------------------------------
    alignas (32) float phase[kRows][kVoices]{};
    alignas (32) float driftValue[kRows][kVoices]{};
    alignas (32) float driftTarget[kRows][kVoices]{};
    alignas (32) float freq[kRows][kVoices]{};
    alignas (32) int32_t modMask[kRows][kVoices]{};  // all ones where MOD is on
    alignas (32) int32_t muteMask[kRows][kVoices]{}; // all ones where MUTE is on
    alignas (32) int32_t wrapMask[kRows][kVoices]{}; // all ones where it passed 1 on the last step
    alignas (32) float speedUp[kRows][kVoices]{};    // the light boost where MOD is on, else 1

    // ---- Lanes: [voice] ----------------------------------------------------
    alignas (16) float volt[kVoices]{}, cvAmount[kVoices]{};
    alignas (16) float holdGain[kVoices]{}; // 1 with HOLD on (the envelope is bypassed), else 0
    alignas (16) float led[kVoices]{}, lightState[kVoices]{}, lightRateScale[kVoices]{};
    alignas (16) float sag[kVoices]{}, sagCoef[kVoices]{};
    alignas (16) float supplyH[kVoices]{}, supplyK[kVoices]{}, log2K[kVoices]{}, shapeScale[kVoices]{}, pitchScale[kVoices]{};
    alignas (16) float lightBoost[kVoices]{};
    alignas (16) float envState[kVoices]{};
    alignas (16) float supplyBase[kVoices]{}, sagSlope[kVoices]{}; // 14 - 4.4 volt; 5.2 max (volt - 0.5, 0)
    alignas (16) int32_t supplyUnknownMask[kVoices]{};             // all ones where not supplyKnown
    float rate[kVoices]{}, drift[kVoices]{}, boostLight[kVoices]{};
    float attackCoef[kVoices]{}, releaseCoef[kVoices]{};
    alignas (16) uint32_t counter[kVoices]{};
    uint32_t rng[kVoices]{};
    alignas (16) int32_t holdMask[kVoices]{};      // all ones with HOLD on
    alignas (16) int32_t attackingMask[kVoices]{}; // all ones while the envelope rises
    alignas (16) int32_t anyModMask[kVoices]{};    // all ones where some oscillator has MOD on
    alignas (16) int32_t boostKnownMask[kVoices]{}; // all ones where boostKnown
    bool supplyKnown[kVoices]{}, boostKnown[kVoices]{}, anyMod[kVoices]{};
    int driftWait = 0; // sub-steps on which no lane draws a drift target before the next that may

private:
    static int subStepsToNextDraw (const lanes::UInt4& counters);
    void updateSupply (const lanes::Float4& sagNow);
    // The sub-step itself, compiled for baseline x86-64 and for AVX2 (the
    // same four-lane arithmetic in shorter instruction sequences).
    template <bool wide> void stepLanes (const float* gate, const float* cv, float ambient, const float* shadow, float* out);
    void stepAvx2 (const float* gate, const float* cv, float ambient, const float* shadow, float* out);
    void stepsAvx2 (int count, const float* gate, const float* cv, float ambient, const float* shadow,
                    float (*audio)[kVoices], float (*env)[kVoices]);
};

} // namespace nv
