#pragma once

// A classic drone voice: five sawtooth relaxation oscillators, a light-sensitive
// orb and an attack/release envelope (drones 1, 2, 4 and 5).
//
// A common supply (VOLT) sets the relaxation threshold of all five
// oscillators, so it moves both their pitch and their wave shape; every
// discharge loads the supply (sag), which couples them. The orb follows the
// ambient light, the hand shadow and the red LED that the CV input lights;
// oscillators with MOD on run faster in the light.

#include <cstdint>

namespace nv
{

struct ClassicVoice
{
    // Frequency bounds of the five tune knobs, Hz: knob 0 gives kLo, knob 1 kHi.
    static constexpr float kLo[5] = { 16.35f, 61.74f, 146.83f, 329.63f, 783.99f };
    static constexpr float kHi[5] = { 98.0f, 196.0f, 493.88f, 1046.5f, 2349.3f };

    // Start phases and noise seeds of the four classic drones (slot 0..3 =
    // drones 1, 2, 4, 5), so that the instrument starts the same way every time.
    static constexpr float kStartPhase[4][5] = {
        { 0.00705f, 0.763876f, 0.435356f, 0.102178f, 0.027498f },
        { 0.01292f, 0.322508f, 0.34473f, 0.504042f, 0.087104f },
        { 0.01879f, 0.880985f, 0.00594f, 0.734009f, 0.913905f },
        { 0.024655f, 0.439613f, 0.213715f, 0.128063f, 0.971496f },
    };
    static constexpr uint32_t kSeed[4] = { 0x070A22D1u, 0x164C79AAu, 0xE9F5AC54u, 0xF8B3F72Fu };

    // ---- Block-rate inputs (copied from the panel and settings) -----------
    float tune[5] { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }; // TUNE knobs, 0..1
    bool mute[5] {};                                 // MUTE: silent but still running
    bool mod[5] {};                                  // MOD: the orb light speeds it up
    float volt = 0.15f;                              // VOLT knob, 0..1
    float attack = 0.25f, release = 0.5f;            // ATTACK, RELEASE knobs, 0..1
    float cvAmount = 0.5f;                           // CV knob, 0..1
    bool hold = false;                               // HOLD: gate forced on, envelope bypassed
    bool chromatic = false;                          // snap each oscillator to a semitone
    float drift = 0.3f;                              // pitch drift amount, 0..1
    float longRelease = 0.0f;                        // 1 for the 30 s release range, else 0

    // ---- Outputs and meters -----------------------------------------------
    float env = 0.0f;   // envelope level 0..1 (the env jack carries 10x)
    float light = 0.0f; // orb light level
    float led = 0.0f;   // red LED level 0..1.5

    // ---- State --------------------------------------------------------------
    // Per-oscillator state in lanes: oscillators 1..5 in lanes 0..4, padded
    // to one vector of eight. The padding lanes stand still (frequency 0).
    static constexpr int kLanes = 8;
    alignas (32) float phase[kLanes] {};       // oscillator phases, [0, 1)
    bool wrapped[5] {};                        // the oscillator passed 1 on the last step
    alignas (32) float driftTarget[kLanes] {}; // relative pitch offsets the drift glides to
    alignas (32) float driftValue[kLanes] {};  // current relative pitch offsets
    alignas (32) float freq[kLanes] {};        // base frequencies, Hz (at threshold ratio 0.4)
    float attackCoef = 1.0f;     // one-pole step of the attack per sub-step
    float releaseCoef = 1.0f;    // one-pole step of the release per sub-step
    uint32_t counter = 0;        // drift scheduler; unsigned so it wraps cleanly (2^32 is a multiple of 512)
    float envState = 0.0f;       // envelope level 0..1
    bool attacking = false;      // the envelope is rising towards 1
    uint32_t rng = kSeed[0];     // xorshift state for the drift
    float rate = 48000.0f;       // sub-step rate, Hz
    float lightRateScale = 1.0f; // 48000 / rate: the orb's speeds are given per 48 kHz sample
    float lightState = 0.0f;     // orb light follower
    float sag = 0.0f;            // supply sag accumulator
    float sagCoef = 0.0f;        // 2 ms decay of the sag per sub-step

    // Derived from the supply h, recomputed only when h changes.
    bool supplyKnown = false; // the values below belong to supplyH at this rate
    float supplyH = 0.0f;     // supply the values below were computed for
    float supplyK = 0.0f;     // its threshold ratio: a new supply with the same
                              // ratio (as at the clamps) keeps the values below
    float log2K = -1.0f;      // log2 of the threshold ratio k
    float shapeScale = 1.0f;  // 1 / (1 - k)
    float pitchScale = 0.0f;  // -ln 0.4 / ln k / rate

    // The light speed-up, recomputed only when the light level moves.
    bool boostKnown = false; // lightBoost belongs to boostLight
    float boostLight = 0.0f; // light level lightBoost was computed for
    float lightBoost = 1.0f; // 1 + 0.65 * light^0.8

    // Sub-step rate, start phases and drift seed of classic slot 0..3.
    // The envelope and the drift targets and scheduler keep their values.
    void prepare (float subStepRate, int slot);

    // Frequencies and envelope coefficients from the block-rate inputs
    // (kept while those inputs and the rate keep their bits).
    void updateBlock();
    float blockKey[10] {}; // the inputs updateBlock() last computed from
    bool blockKnown = false;

    // One sub-step. gate and cv in volts from the voice's jacks, ambient the
    // room light setting, shadow the hand over the orb (0..1). Returns audio.
    float process (float gate, float cv, float ambient, float shadow);

    // Threshold ratio of the relaxation oscillators at supply h, 0.02..0.9.
    static float thresholdRatio (float h);
};

inline float ClassicVoice::thresholdRatio (float h)
{
    // At or below 1.5 both terms of the ratio turn negative and it would come
    // out large and positive: a collapsed supply keeps the floor instead.
    if (h <= 1.5f)
        return 0.02f;
    const float k = (h - 9.0f) / (h - 1.5f);
    return k > 0.02f ? (k < 0.9f ? k : 0.9f) : 0.02f;
}

// One-pole envelope coefficient for a time constant of tau seconds at rate Hz
// (1 when the time constant is shorter than a sub-step can resolve).
float envelopeCoef9 (float tauSeconds, float rate);

// Attack and release time constants, seconds, of a drone's knobs 0..1.
float droneAttackTau9 (float attack);
float droneReleaseTau9 (float release, float longRelease);

// Band-limiting correction for a unit downward step at phase 0 of an
// oscillator at phase x advancing by inc per sub-step (0 away from the step).
inline float stepCorrection9 (float x, float inc)
{
    if (x < inc)
    {
        const float u = x / inc;
        return 2.0f * u - u * u - 1.0f;
    }
    if (x > 1.0f - inc)
    {
        const float u = (x - 1.0f) / inc;
        return u * u + 2.0f * u + 1.0f;
    }
    return 0.0f;
}

// The drone envelope: attacks towards 1.25 and stops at 1 while the gate is
// on; a level already at 0.999 or above stays; releases towards 0 otherwise.
inline void stepDroneEnvelope9 (bool gateOn, float attackCoef, float releaseCoef, float& envState, bool& attacking)
{
    if (gateOn)
    {
        if (! attacking && envState < 0.999f)
            attacking = true;
        if (attacking)
        {
            envState += (1.25f - envState) * attackCoef;
            if (envState >= 1.0f)
            {
                envState = 1.0f;
                attacking = false;
            }
        }
    }
    else
    {
        attacking = false;
        envState -= envState * releaseCoef;
        if (envState < 1.0e-6f)
            envState = 0.0f;
    }
}

} // namespace nv
