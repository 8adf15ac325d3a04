#pragma once

// The left and right 12 dB filters with the distortion: two saturating
// trapezoidal state-variable filters (low-pass or band-pass), each followed by
// an asymmetric clipper crossfaded against the clean signal.

#include <cstdint>

namespace nv
{

// Panel and setting values the filter pair reads, all 0..1 (switches on above 0.5).
struct FilterControls9
{
    float freqL = 0.85f, resL = 0.15f, modL = 0.5f, bandPassL = 0.0f;
    float freqR = 0.85f, resR = 0.15f, modR = 0.5f, bandPassR = 0.0f;
    float link = 0.0f;
    float gain = 0.3f, dist = 0.0f;
    float mismatch = 0.5f;
};

struct Filter9
{
    // One side's integrators, one sample at a time: the plain form of what
    // step() computes for both sides at once.
    struct Side
    {
        float s1 = 0.0f, s2 = 0.0f;

        // One sub-step of input x with the prewarped gain g and damping k.
        // A state that turns non-finite resets both integrators, and that
        // step outputs 0 rather than the broken sample.
        float process (float x, float g, float k, bool bandPass);
    };

    // The two sides' integrators, next to each other so that a sub-step
    // loads and stores all four states in one go.
    alignas (16) Side left;
    Side right;

    // The last step's cutoffs (Hz, after the limits) and dampings.
    float cutoffL = 0.0f, cutoffR = 0.0f;
    float dampingL = 2.0f, dampingR = 2.0f;

    // One sub-step. cvL and cvR are the flt_cvl / flt_cvr volts.
    void step (float inL, float inR, float cvL, float cvR, const FilterControls9& c, float osRate, float& outL,
               float& outR);

    // The same in two parts, for a caller whose controls hold still for many
    // sub-steps: setControls() once when they may have changed, then
    // process() per sub-step gives exactly what step() with them gives.
    void setControls (const FilterControls9& c, float osRate);
    void process (float inL, float inR, float cvL, float cvR, float& outL, float& outR);

    // process() in two halves, for a caller that has other work to put
    // between them: begin() runs the first integrator, finish() the second
    // and the distortion, and together they give exactly what process()
    // gives. The integrators' states are a chain of latencies from one
    // sub-step to the next (a division and a saturator in each half); with
    // independent work after each half the processor runs it meanwhile
    // instead of waiting. Every begin() is followed by its finish() before
    // the next begin() or setControls().
    void begin (float inL, float inR, float cvL, float cvR);
    void finish (float& outL, float& outR);

    // tan(w) for w in [0, 0.42 pi] by a rational approximation.
    static float tanPade (float w);
    // The distortion on a filter output: gain and dist knobs 0..1.
    static float distort (float y, float gainKnob, float distKnob);

    // ---- Internals of step() (public only to keep the layout standard, which
    // the vector load of `left` and `right` relies on) ----
    // The coefficients are pure functions of the two cutoff exponents, the
    // mismatch, the rate and the two resonances, so a step whose inputs are
    // bit for bit those of the last computation reuses them.
    uint32_t coefKey[6] {};
    bool coefValid = false;
    // setControls(): the controls (all floats: compared as bytes) and their
    // per-sub-step forms.
    FilterControls9 controls;
    float controlRate = 0.0f;
    bool controlsSet = false;
    float controlResR = 0.0f;
    alignas (16) float baseExponent[4] {}; // 9.965784 freq, per side
    alignas (16) float modDepth[4] {};     // octaves per volt, per side
    alignas (16) int32_t bandPassMask[4] {};
    float driveGain = 1.0f; // 1 + 24 gain
    bool distortionOff = false; // DIST at +0 and the drive finite: the output is y (a zero as +0)
    alignas (16) float coefG16[4] {};   // 1.6 g: the integrators' gain
    alignas (16) float coefKG[4] {};    // k + g
    alignas (16) float coefDen[4] {};   // 1 + g (k + g)
    alignas (16) float coefBpGain[4] {}; // 0.6 k + 0.6: the band-pass output's level
    // Between begin() and finish(): the band-pass output, the new first
    // states and the second states the step started from.
    alignas (16) float halfBp[4] {};
    alignas (16) float halfS1[4] {};
    alignas (16) float halfS2[4] {};
    void updateCoefs (const float (&exponents)[2], float resR, const FilterControls9& c, float osRate);
};

} // namespace nv
