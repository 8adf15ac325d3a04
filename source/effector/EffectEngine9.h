#pragma once

// One side of the dual effector: 13 cartridges of 3 programs each, turning one
// mono sample and the three controls x, y, z into one wet sample.
//
// Cartridges: 0 Cathedral, 1 Magic, 2 Time, 3 Vibrotrem, 4 Filter, 5 Vibe,
// 6 Pitch Shifter, 7 Infinity, 8 String Ringer, 9 Syntex-1, 10 Digital,
// 11 Generator, 12 Ochre. The program key is 3 * cartridge + program; every
// key above 35, and every negative one, runs Ochre.

#include "effector/DelayLine9.h"
#include "effector/Shifter9.h"
#include "effector/Verb9.h"

#include <cmath>
#include <cstdint>

namespace nv
{

struct EffectEngine9
{
    float sampleRate = 48000.0f; // host rate, Hz
    float xRatio = 1.0f;         // scales x before its clamp (right side: 1 + 0.03 * mismatch)
    int32_t cartridge = -1;      // 0..12; -1 until the engine's first program check
    int32_t program = -1;        // 0..2

    DelayLine9 delayLine; // main delay, 1.4 s; its programs read before they write
    DelayLine9 modLine;   // modulation delay, 50 ms; its programs write before they read
    DelayLine9 grainLine; // reverse grains, 4 s; written before it is read
    Verb9 verb;
    Shifter9 shifter1, shifter2;

    float svf[4]{};                                    // integrator states: s0, s1 (first filter), s2, s3 (second)
    float allpass[6]{};                                // phaser stages
    float feedback = 0.0f;                             // feedback sample kept from the previous call
    float glide = 0.0f;                                // smoothed oscillator frequency, Hz
    float envA = 0.0f;                                 // envelope follower A
    float envB = 0.0f;                                 // envelope follower B
    float heldRandom = 0.0f;                           // last random value drawn, 0..1
    float phaseB = 0.0f, phaseC = 0.0f, phaseD = 0.0f; // oscillator phases, 0..1
    float grainCount = 0.0f;                           // position inside the current reverse grain, samples
    float phaseA = 0.0f;                               // main LFO phase, 0..1
    float heldSample = 0.0f;                           // sample-and-hold output
    float outState = 0.0f;                             // output low-pass state
    float outCoef = 0.8f;                              // output low-pass coefficient (written by the engine)
    float magicAllpass[4]{};                           // Magic 3's diffusion all-passes
    int32_t gateCountdown = 0;                         // samples left in the current triggered grain
    int32_t holdCounter = 0;                           // samples since the last sample-and-hold capture
    uint32_t rngState = 99;                            // xorshift state

    // Coefficients that are pure functions of the controls and the rate, kept
    // for the running program: process() sets `knobsChanged` when p, y, z or
    // the program key change bits (or after prepare), and only then do the
    // programs compute them again, with the same expressions.
    bool knobsChanged = true;
    bool knobsValid = false;
    uint32_t knobBits[3]{}; // p, y, z as last seen
    uint32_t knobKey = 0;   // program key as last seen
    float knob[4]{};        // per program, see each program body
    int32_t knobPeriod = 0; // Digital 1's hold period

    EffectEngine9() = default;
    EffectEngine9 (const EffectEngine9&) = delete;
    EffectEngine9& operator= (const EffectEngine9&) = delete;

    // Sizes every buffer for the rate (the only allocation), clears the output
    // smoother and the state a program change keeps, then reset().
    void prepare (float sampleRate, float xRatio);
    // Silences the program memory: the lines' contents, the reverb tail, the
    // filters, feedback, followers A, oscillators B to D, grains and holds.
    void reset();
    // One sample. x, y, z arrive clamped to 0..1 (the right side's y may reach
    // 1.01). Returns the wet sample after the output low-pass.
    float process (float input, float x, float y, float z);
    // n samples of process() with the same controls, into out (which may be
    // in): the same bits, with the reverb's line reads taken a block at a time.
    void processBlock (const float* in, float* out, int n, float x, float y, float z);

    // ---- Shared primitives ------------------------------------------------
    // Advances an LFO phase by rate Hz (wrapping once) and returns sin(2 pi phase).
    float step (float& phase, float rate) const;
    // The same with the phase step (rate / sampleRate) given.
    static float stepBy (float& phase, float increment);
    // Filter gain of a frequency: clamped to 10 Hz .. 0.45 * sampleRate, then tan(pi f / sr).
    float filterGain (float hz) const;
    // t milliseconds in samples.
    float ms (float t) const { return t * 0.001f * sampleRate; }
    // A new value 0..1 from the xorshift state.
    float nextRandom();
    // One reverse grain of length g samples on grainLine, after this sample's
    // write; the read head runs backwards at normal speed. Ochre 3 adds an
    // LFO-swept delay of up to 16 ms * depth.
    float grainStep (float g, bool sweep, float depth);

    // ---- Primitives with no state ------------------------------------------
    // 2^((v - 0.5) * 2): an octave down at 0, unison at 0.5, an octave up at 1.
    static float pitchRatio (float v);
    // +0.5 for a positive value, else -0.5 (zero counts as negative).
    static float half (float v) { return v > 0.0f ? 0.5f : -0.5f; }
    // Rounds half away from zero.
    static float roundAway (float v);
    // tan(w) by a [7/6] Pade approximant.
    static float tanApprox (float w);

    // Trapezoidal state-variable filter; k is the damping (1/Q).
    struct SvfOut
    {
        float hp, bp, lp;
        float notch() const { return hp + lp; }
    };
    static SvfOut svfStep (float x, float g, float k, float& s1, float& s2);

    // First-order all-pass with coefficient a.
    static float allpassStep (float x, float a, float& s)
    {
        const float y = s - a * x;
        s = a * y + x;
        return y;
    }

    // Envelope follower: the attack coefficient while |x| is above it, else the release.
    static void follow (float& e, float x, float attack, float release)
    {
        const float ax = std::fabs (x);
        e += (ax - e) * (ax > e ? attack : release);
    }

private:
    // p = x after the ratio and clamp; notes whether p, y, z or the program
    // key changed bits since the last sample (knobsChanged).
    float conditionControls (float x, float y, float z, uint32_t key);
    // Programs over a block whose reverb reads beginBlock() took.
    void cathedralShimmerBlock (const float* in, float* out, int n, float x, float y, float z);
    void timeDelayVerbBlock (const float* in, float* out, int n, float x, float y, float z);

    // One program body per cartridge, in the Programs*.cpp files.
    float cathedral (int32_t prog, float in, float p, float y, float z);
    float magic (int32_t prog, float in, float p, float y, float z);
    float time (int32_t prog, float in, float p, float y, float z);
    float vibrotrem (int32_t prog, float in, float p, float y, float z);
    float filter (int32_t prog, float in, float p, float y, float z);
    float vibe (int32_t prog, float in, float p, float y, float z);
    float pitchShifter (int32_t prog, float in, float p, float y, float z);
    float infinity (int32_t prog, float in, float p, float y, float z);
    float stringRinger (int32_t prog, float in, float p, float y, float z);
    float syntex (int32_t prog, float in, float p, float y, float z);
    float digital (int32_t prog, float in, float p, float y, float z);
    float generator (int32_t prog, float in, float p, float y, float z);
    float ochre (int32_t prog, float in, float p, float y, float z);
};

} // namespace nv
