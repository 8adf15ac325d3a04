// VCO A and B, their envelopes and VCAs inside the engine's sub-step.

#include "engine/Engine9.h"

#include <cmath>

namespace nv
{

namespace
{
// A switch or choice value rounded to its position (halves away from zero).
int nearestIndex (float value)
{
    if (! std::isfinite (value))
        return 0;
    const float v = clampf (value, -1.0e6f, 1.0e6f);
    return v >= 0.0f ? (int) (v + 0.5f) : -(int) (0.5f - v);
}
} // namespace

void Engine9::setupVcos()
{
    vcoOctaveA = nearestIndex (panel[vcoa_oct]);
    vcoWaveA = nearestIndex (panel[vcoa_wave]);
    vcoOctaveB = nearestIndex (panel[vcob_oct]);
    vcoWaveB = nearestIndex (panel[vcob_wave]);
    envLoopA = panel[ega_loop] > 0.5f;
    envLoopB = panel[egb_loop] > 0.5f;
    vcaHoldA = panel[ega_hold] > 0.5f;
    vcaHoldB = panel[egb_hold] > 0.5f;
    // The coefficients follow the knobs, which hold still for the whole call.
    envA.coefs (panel[ega_a], panel[ega_d], panel[ega_r], osRate);
    envB.coefs (panel[egb_a], panel[egb_d], panel[egb_r], osRate);
}

bool Engine9::gateStaysLow (int input) const
{
    if (holdsStill (input))
        return ! (jack (input) > 1.0f);
    // The keyboard's left gate stays at 0 V through a call in which no key
    // is held or latched and no recorded sequence plays.
    return jackRoute[input].volts == &jackVolts[jk9::kb_gatel] && keys.gatesStayOff();
}

void Engine9::chooseIdleEnvelopes()
{
    // An idle envelope whose gate stays low and that does not loop changes
    // nothing on a step: its level stays at the 0 it was set to on entering
    // idle, and its jack at the 0 V the step that entered idle wrote (or
    // prepare() did).
    envIdleA = ! envLoopA && envA.stage == Adsr9::idle && ! envA.gateHigh && gateStaysLow (jk9::ega_gate);
    envIdleB = ! envLoopB && envB.stage == Adsr9::idle && ! envB.gateHigh && gateStaysLow (jk9::egb_gate);
}

void Engine9::stepVcos (float& vcoOutA, float& vcoOutB, float& vcaA, float& vcaB)
{
    if (vcosResting)
    {
        vcoOutA = vcoOutB = 0.0f;
        // The VCAs only scale the resting VCOs' 0: any finite gain gives the
        // mixer the same +-0, which leaves its sums as they are.
        if (envIdleA && envIdleB)
            vcaA = vcaB = 0.0f;
        else
            stepEnvelopes (vcaA, vcaB);
        return;
    }
    // The SHAPE knob attenuates the shape CV: 10 V at full SHAPE adds 1 to PW.
    const float shapeA = clampf (panel[vcoa_pw] + panel[vcoa_shape] * jack (jk9::vcoa_shape) * 0.1f, 0.0f, 1.0f);
    vcoOutA = vcoA.process (vcoOctaveA, vcoWaveA, panel[vcoa_tune],
                            jack (jk9::vcoa_voct), jack (jk9::vcoa_fm), panel[vcoa_fm], shapeA, 0.0f, osRate);
    jackVolts[jk9::vcoa_out] = vcoOutA * 5.0f;

    // VCO B's FM input is normalled to vcoa_out, written just above.
    const float shapeB = clampf (panel[vcob_pw] + panel[vcob_shape] * jack (jk9::vcob_shape) * 0.1f, 0.0f, 1.0f);
    vcoOutB = vcoB.process (vcoOctaveB, vcoWaveB, panel[vcob_tune],
                            jack (jk9::vcob_voct), jack (jk9::vcob_fm), panel[vcob_fm], shapeB,
                            jack (jk9::vcob_sync), osRate);
    stepEnvelopes (vcaA, vcaB);
}

inline void Engine9::stepEnvelopes (float& vcaA, float& vcaB)
{
    if (! envIdleA)
    {
        envA.step (jack (jk9::ega_gate), envLoopA, panel[ega_s]);
        jackVolts[jk9::ega_out] = envA.level * 8.0f;
    }
    if (! envIdleB)
    {
        envB.step (jack (jk9::egb_gate), envLoopB, panel[egb_s]);
        jackVolts[jk9::egb_out] = envB.level * 8.0f;
    }

    // Unpatched, each VCA follows its own envelope through the jack normal.
    vcaA = vcaHoldA ? 1.0f : clampf (jack (jk9::ega_vca) / 8.0f, 0.0f, 1.2f);
    vcaB = vcaHoldB ? 1.0f : clampf (jack (jk9::egb_vca) / 8.0f, 0.0f, 1.2f);
}

void Engine9::finishVcos()
{
    // The envelope meters show the last sub-step of the call; level * 8 / 8
    // is level exactly (scaling by a power of two).
    modMeters[0] = envA.level;
    modMeters[1] = envB.level;
}

} // namespace nv
