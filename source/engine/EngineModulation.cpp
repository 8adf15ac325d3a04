// The modulation row inside the engine's sub-step. It runs first, so its
// jacks reach every destination in the same sub-step.

#include "engine/Engine9.h"

namespace nv
{

static_assert (seq_step5 == seq_step1 + 4 && seq_gate5 == seq_gate1 + 4, "the sequencer reads its knobs as two rows");

void Engine9::stepModulation (double ppq, bool preampResting)
{
    stepModClocks (ppq);
    if (! preampResting)
        stepModPreamp();
}

bool Engine9::preampAtRest() const
{
    // With no input and the follower at rest the preamp and follower steps
    // change no bit: 0 V in gives 0 out (a zero of either sign, which no
    // mixer sum and no reader tells apart), the follower stays at 0 and its
    // jacks at the 0 V they were last given.
    return extInVolts == 0.0f && mod.preampSignal == 0.0f && mod.followerLevel == 0.0f && ! mod.followerGate
           && cableSource[jk9::pre_in] < 0;
}

inline void Engine9::stepModClocks (double ppq)
{
    jackVolts[jk9::lfoa_out] = mod.stepLfoA<false> (panel[lfoa_rate], panel[lfoa_wave], panel[lfoa_speed], syncLfoA, ppq,
                                             lfoABeats, osRate);
    jackVolts[jk9::lfob_out] = mod.stepLfoB<false> (panel[lfob_rate], panel[lfob_wave], panel[lfob_speed], syncLfoB, ppq,
                                             lfoBBeats, osRate);

    jackVolts[jk9::seq_clkout] = mod.stepPulser<false> (panel[seq_pulser], syncPulser, ppq, pulserBeats, osRate);

    // seq_clkin is normalled to seq_clkout, written just above.
    mod.stepSequencer<false> (jack (jk9::seq_clkin), panel[seq_stages], &panel[seq_step1], &panel[seq_gate1]);
    jackVolts[jk9::seq_cvout] = mod.seqCv;
    jackVolts[jk9::seq_gateout] = mod.seqGate;
}

inline void Engine9::stepModPreamp()
{
    mod.stepPreamp<false> (jack (jk9::pre_in), panel[pre_gain]);
    mod.stepFollower<false> (panel[ef_att], panel[ef_rls], osRate);
    jackVolts[jk9::ef_env] = clampf (10.0f * mod.followerLevel, 0.0f, 10.0f);
    jackVolts[jk9::ef_gate] = mod.followerGate ? 8.0f : 0.0f;
}

bool Engine9::restClocksOnly (const float* inL, const float* inR, int n) const
{
    // The sequencer must hear the pulser through its normal, and every input
    // sample must be a zero (the preamp then stays at rest throughout).
    if (cableSource[jk9::seq_clkin] >= 0 || jk9::jacks[jk9::seq_clkin].normal != jk9::seq_clkout)
        return false;
    if (! (mod.preampSignal == 0.0f && mod.followerLevel == 0.0f && ! mod.followerGate && cableSource[jk9::pre_in] < 0))
        return false;
    for (const float* in : { inL, inR })
        if (in != nullptr)
            for (int i = 0; i < n; ++i)
                if (in[i] != 0.0f)
                    return false;
    return true;
}

void Engine9::restModulation (const float* inL, const float* inR, int n)
{
    // The modulation row runs on while the engine sleeps, sub-step by
    // sub-step as in render(): its lights keep moving with the host and the
    // free clocks, and its phases are those of an engine that never slept.
    // The preamp and follower rest as in render().
    setupModulation();
    routeJacks();
    const double ppqPerSample = hostBpm / 60.0 / (double) sampleRate;
    if (restClocksOnly (inL, inR, n))
    {
        // Silence in and the preamp at rest: only the clocks move, and only
        // the last sub-step's values reach the jacks and the lights.
        mod.restClocks (n, oversampling, hostPpq, ppqPerSample, syncLfoA, lfoABeats, syncLfoB, lfoBBeats, syncPulser,
                        pulserBeats);
        takeInput (inL, inR, n - 1);
        jackVolts[jk9::lfoa_out] = mod.lfoA;
        jackVolts[jk9::lfob_out] = mod.lfoB;
        jackVolts[jk9::seq_clkout] = mod.pulserSquare > 5.0f ? 10.0f : -10.0f;
        jackVolts[jk9::seq_cvout] = mod.seqCv;
        jackVolts[jk9::seq_gateout] = mod.seqGate;
        finishModulation();
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        takeInput (inL, inR, i);
        const double ppq = hostPpq + (double) i * ppqPerSample;
        const bool preampResting = preampAtRest();
        for (int s = 0; s < oversampling; ++s)
            stepModulation (ppq, preampResting);
    }
    finishModulation();
}

void Engine9::setupModulation()
{
    // The joystick and its offsets hold still for a render call: its jacks
    // are written once, before the first sub-step reads them.
    jackVolts[jk9::joy_xout] = 5.0f * joyX + 10.0f * (panel[joy_offx] - 0.5f);
    jackVolts[jk9::joy_yout] = 5.0f * joyY + 10.0f * (panel[joy_offy] - 0.5f);

    // The row's cached rates and coefficients, checked once for the call.
    mod.prepareBlock (panel[lfoa_rate], panel[lfoa_speed], syncLfoA, panel[lfob_rate], panel[lfob_speed], syncLfoB,
                      panel[seq_pulser], syncPulser, panel[seq_stages], panel[pre_gain], panel[ef_att], panel[ef_rls],
                      osRate, panel[lfoa_wave], panel[lfob_wave], &panel[seq_step1], &panel[seq_gate1]);
    keys.prepareBlock (osRate);
}

void Engine9::finishModulation()
{
    // The meters show the last sub-step of the call.
    modMeters[2] = mod.lfoA / 10.0f;
    modMeters[3] = mod.lfoB / 10.0f;
    followerLevel = mod.followerLevel;
    followerGate = mod.followerGate;
    seqStep = mod.seqStep;
    seqGate = mod.seqGate;
    // The clip meter latches until the processor clears it after publishing
    // (the row's own flag stays set from the clipping sub-step until here).
    if (mod.preampClip)
        preampClip = true;
    mod.preampClip = false;
}

} // namespace nv
