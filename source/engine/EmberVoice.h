#pragma once

// A noise drone voice: square modulator, tone oscillator, white noise and a
// sample and hold (drones 3 and 6).
//
// The slow square modulator sweeps the band-limited square tone (FM, through
// the divider's smoothing) or chops its level (AM); white noise crossfades
// against the tone; the sample and hold takes the shin input on each rise of
// its clock. The envelope is the classic drones' attack/release.

#include <cstdint>
#include <limits>

namespace nv
{

struct EmberVoice
{
    // Noise seeds of drones 3 and 6.
    static constexpr uint32_t kSeed[2] = { 13107u, 26214u };

    // ---- Block-rate inputs (copied from the panel and settings) -----------
    float modRate = 0.4f;                 // modulator rate knob, 0..1 (0.1 .. 30 Hz)
    float fmAmount = 0.35f;               // FM depth knob, 0..1 (up to +-4 octaves)
    float divider = 0.3f;                 // modulator smoothing knob, 0..1 (0.4 .. 350 ms)
    float pitch = 0.5f;                   // tone pitch knob, 0..1
    float noiseMix = 0.0f;                // noise against tone, 0..1
    float attack = 0.25f, release = 0.5f; // ATTACK, RELEASE knobs, 0..1
    bool x10 = false;                     // modulator ten times faster
    bool fmOn = true;                     // the modulator sweeps the tone's pitch
    bool amOn = false;                    // the modulator chops the tone's level
    bool hiRange = false;                 // tone range 130.81 Hz .. 2637 Hz
    bool hold = false;                    // HOLD: gate forced on, envelope bypassed
    float longRelease = 0.0f;             // 1 for the 30 s release range, else 0

    // ---- Outputs -------------------------------------------------------------
    float modOut = 0.0f;  // square modulator, 0 or 12 V
    float env = 0.0f;     // envelope level 0..1
    float shOut = 0.0f;   // held sample, -5..5 V
    float noise = 0.0f;   // latest white-noise sample, -1..1
    bool sampled = false; // true on the sub-step a sample was taken

    // ---- State ----------------------------------------------------------------
    float envState = 0.0f;
    bool attacking = false;
    uint32_t rng = kSeed[0]; // xorshift state of the white noise
    float rate = 48000.0f;   // sub-step rate, Hz
    float toneLimit = 21600.0f; // highest tone, 0.45 * rate, Hz
    double modPhase = 0.0;   // modulator phase, [0, 1); double, or a 0.1 Hz step
                             // of 5e-7 at 192 kHz would round up to 1.3 % off
    float tonePhase = 0.0f;  // tone phase, [0, 1)
    float modSmooth = 0.0f;  // modulator square through the divider
    float amSmooth = 0.0f;   // modulator square through the fixed AM smoother
    bool clockHigh = false;  // the S&H clock was above 1.5 V on the last step

    // Block-rate results.
    float modFreq = 1.0f;     // modulator, Hz
    double modInc = 0.0;      // modulator phase step per sub-step, modFreq / rate
    float divCoef = 1.0f;     // divider smoothing step per sub-step
    float toneFreq = 130.0f;  // tone at no modulation, Hz
    float attackCoef = 1.0f;  // envelope attack step per sub-step
    float releaseCoef = 1.0f; // envelope release step per sub-step

    // The tone's phase step, kept while its inputs hold still (the divider's
    // smoothing settles on a fixed value for most of each modulator half
    // cycle). NaN never compares equal, so the first step computes it.
    float incOctaves = std::numeric_limits<float>::quiet_NaN(); // octaves of sweep toneInc was computed for
    float incToneFreq = 0.0f;                                   // toneFreq it was computed for
    float toneInc = 0.0f;                                       // tone phase step per sub-step

    // Sub-step rate and the noise seed of noise slot 0 (drone 3) or 1 (drone 6).
    // The phases run on freely.
    void prepare (float subStepRate, int slot);

    // Rates and coefficients from the block-rate inputs.
    void updateBlock(); // kept while its inputs and the rate keep their bits
    float blockKey[10] {}; // the inputs updateBlock() last computed from
    bool blockKnown = false;

    // One sub-step. gate, fm (1 V = 0.2 octave), shIn and shClock in volts
    // from the voice's jacks. Returns audio.
    float process (float gate, float fm, float shIn, float shClock);
};

} // namespace nv
