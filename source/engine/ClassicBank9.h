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
//
// Resting voices: a voice whose envelope is closed and stays closed through
// the render call (gate held low, HOLD off) gives 0 whatever its oscillators
// do. load() may be told to rest such voices: their oscillators stand still
// (phases, drift values and the supply's sag keep their values) while the
// rest of the voice (light, LED, envelope, drift draws) runs on. The voices
// that sound take the first lanes (order[]); with at most two of them the
// AVX2 step packs their ten oscillators into two eight-lane vectors instead
// of three, and with none it skips the oscillators. The sounding voices keep
// their bits; a rested voice resumes from the phases it stopped with.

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

    // Takes the voices' block-rate values and state; bit v of restingVoices
    // rests voice v (see above: only for a voice whose envelope stays closed).
    void load (const ClassicVoice (&voices)[kVoices], int restingVoices = 0);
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

    // The envelope voice v left on the last sub-step.
    float envelope (int v) const { return envState[laneOf[v]]; }

    // Lane l carries voice order[l]: the sounding voices first.
    int order[kVoices] { 0, 1, 2, 3 };
    int laneOf[kVoices] { 0, 1, 2, 3 };
    bool inOrder = true; // order[] is 0, 1, 2, 3
    enum class Mode
    {
        all,    // every voice sounds
        masked, // some rest: every oscillator is stepped, the resting lanes keep their values
        packed, // at most two sound, in lanes 0 and 1: their oscillators alone (AVX2)
        silent, // every voice rests: no oscillator is stepped
    };
    Mode mode = Mode::all;

    // ---- Lanes: [oscillator][lane] ----------------------------------------
    alignas (32) float phase[kRows][kVoices]{};
    alignas (32) float driftValue[kRows][kVoices]{};
    alignas (32) float driftTarget[kRows][kVoices]{};
    alignas (32) float freq[kRows][kVoices]{};
    alignas (32) int32_t modMask[kRows][kVoices]{};  // all ones where MOD is on
    alignas (32) int32_t muteMask[kRows][kVoices]{}; // all ones where MUTE is on
    alignas (32) int32_t wrapMask[kRows][kVoices]{}; // all ones where it passed 1 on the last step
    alignas (32) float speedUp[kRows][kVoices]{};    // the light boost where MOD is on, else 1

    // The packed oscillators (Mode::packed): oscillator i of lane s (0 or 1)
    // at 2 i + s; lanes 10 to 15 stand still (frequency 0) and are never summed.
    static constexpr int kPacked = 16;
    alignas (32) float packedPhase[kPacked]{};
    alignas (32) float packedDriftValue[kPacked]{};
    alignas (32) float packedDriftTarget[kPacked]{};
    alignas (32) float packedFreq[kPacked]{};
    alignas (32) float packedSpeedUp[kPacked]{};
    alignas (32) int32_t packedMute[kPacked]{};
    alignas (32) int32_t packedWrap[kPacked]{};

    // ---- Lanes: [lane] -----------------------------------------------------
    alignas (16) int32_t restMask[kVoices]{}; // all ones where the lane's voice rests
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
    template <bool wide, Mode mode>
    void stepLanes (const float* gate, const float* cv, float ambient, const float* shadow, float* out);
    template <bool wide, Mode mode>
    void runSteps (int count, const float* gate, const float* cv, float ambient, const float* shadow,
                   float (*audio)[kVoices], float (*env)[kVoices]);
    void stepAvx2 (const float* gate, const float* cv, float ambient, const float* shadow, float* out);
    void stepsBaseline (int count, const float* gate, const float* cv, float ambient, const float* shadow,
                        float (*audio)[kVoices], float (*env)[kVoices]);
    void stepsAvx2 (int count, const float* gate, const float* cv, float ambient, const float* shadow,
                    float (*audio)[kVoices], float (*env)[kVoices]);
    void steps (int count, const float* gate, const float* cv, float ambient, const float* shadow,
                float (*audio)[kVoices], float (*env)[kVoices]);
};

} // namespace nv
