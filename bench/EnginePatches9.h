#pragma once

// The patches the engine benchmarks play, set straight on a prepared engine.

#include "engine/Engine9.h"

namespace nv::bench
{

// Drones 1 and 2 held on the default panel: the instrument as it starts.
inline void defaultDrones (Engine9& e)
{
    e.droneKeyHeld[0] = true;
    e.droneKeyHeld[1] = true;
}

// Every voice open: drones 1..6 held (two of them with VOLT past the sag
// point and MOD switches on), both VCOs gated through the keyboard, every
// mixer channel up, audio at the input (so the preamp and follower work),
// resonant filters with distortion, two cables, the shimmer reverb on the
// left and the two-voice harmonizer on the right.
inline void densePatch (Engine9& e)
{
    for (int k = 0; k < 10; ++k)
        e.panel[mix_vol1 + 2 * k] = 0.6f;
    for (bool& held : e.droneKeyHeld)
        held = true;

    e.panel[d1_volt] = 0.7f;
    e.panel[d4_volt] = 0.9f;
    e.panel[d2_mod1] = 1.0f;
    e.panel[d2_mod3] = 1.0f;
    e.panel[d5_mod2] = 1.0f;
    e.panel[d3_noise] = 0.3f;
    e.panel[d6_am] = 1.0f;

    e.panel[vcoa_wave] = 2.0f; // saw
    e.panel[vcob_wave] = 3.0f; // pulse
    e.panel[vcob_fm] = 0.3f;
    e.panel[ega_s] = 0.7f;
    e.panel[egb_s] = 0.7f;
    e.keys.press (12, 0.8f, false, -1); // kb_gatel opens both envelopes

    e.panel[pre_gain] = 0.3f;
    e.panel[flt_res_l] = 0.6f;
    e.panel[flt_res_r] = 0.5f;
    e.panel[flt_dist] = 0.3f;
    e.vintage = 0.2f;

    e.cableSource[jk9::flt_cvl] = (int8_t) jk9::lfoa_out;
    e.cableSource[jk9::d1_cvin] = (int8_t) jk9::seq_cvout;

    e.panel[fx_cart_l] = 0.0f; // Cathedral 1: reverb, two shifters
    e.panel[fx_prog_l] = 0.0f;
    e.panel[fx_cart_r] = 6.0f; // Pitch Shifter 3: two shifters
    e.panel[fx_prog_r] = 2.0f;
    e.panel[fx_blend] = 0.5f;
}

} // namespace nv::bench
