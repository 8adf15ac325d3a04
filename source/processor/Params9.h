#pragma once

// The instrument's parameter tables: every knob, switch and selector of the
// front panel (194 rows) and every setting (35 rows). Hosts index parameters
// in this order: rows are never inserted, removed or reordered.

#include <cstdint>
#include <vector>

namespace nv
{

// One row of the panel table.
struct PanelParam
{
    const char* id;      // host parameter id, preset key, MIDI-map key
    const char* name;    // host-visible name
    uint32_t kind;       // 0 = continuous 0..1, n >= 2 = choice among n labels
    float def;           // default: 0..1 value, or a choice index
    const char* choices; // labels joined with "|", empty when continuous
};

// The panel rows in table order; a row index is a P9.
enum P9 : int
{
    d1_tune1,
    d1_tune2,
    d1_tune3,
    d1_tune4,
    d1_tune5,
    d1_volt,
    d1_att,
    d1_rls,
    d1_cv,
    d2_tune1,
    d2_tune2,
    d2_tune3,
    d2_tune4,
    d2_tune5,
    d2_volt,
    d2_att,
    d2_rls,
    d2_cv,
    d4_tune1,
    d4_tune2,
    d4_tune3,
    d4_tune4,
    d4_tune5,
    d4_volt,
    d4_att,
    d4_rls,
    d4_cv,
    d5_tune1,
    d5_tune2,
    d5_tune3,
    d5_tune4,
    d5_tune5,
    d5_volt,
    d5_att,
    d5_rls,
    d5_cv,
    d3_rate,
    d3_fmamt,
    d3_div,
    d3_pitch,
    d3_att,
    d3_rls,
    d3_noise,
    d6_rate,
    d6_fmamt,
    d6_div,
    d6_pitch,
    d6_att,
    d6_rls,
    d6_noise,
    vcoa_fm,
    vcoa_oct,
    vcoa_tune,
    vcoa_shape,
    vcoa_wave,
    vcoa_pw,
    vcob_fm,
    vcob_oct,
    vcob_tune,
    vcob_shape,
    vcob_wave,
    vcob_pw,
    ega_a,
    ega_d,
    ega_s,
    ega_r,
    egb_a,
    egb_d,
    egb_s,
    egb_r,
    fx_x,
    fx_y,
    fx_z,
    flt_mod_l,
    flt_mod_r,
    fx_blend,
    master,
    width,
    flt_freq_l,
    flt_res_l,
    flt_dist,
    flt_gain,
    flt_freq_r,
    flt_res_r,
    mix_pan1,
    mix_vol1,
    mix_pan2,
    mix_vol2,
    mix_pan3,
    mix_vol3,
    mix_pan4,
    mix_vol4,
    mix_pan5,
    mix_vol5,
    mix_pan6,
    mix_vol6,
    mix_pan7,
    mix_vol7,
    mix_pan8,
    mix_vol8,
    mix_pan9,
    mix_vol9,
    mix_pan10,
    mix_vol10,
    lfoa_wave,
    lfoa_rate,
    joy_offx,
    joy_offy,
    seq_pulser,
    seq_step1,
    seq_step2,
    seq_step3,
    seq_step4,
    seq_step5,
    pre_gain,
    ef_att,
    ef_rls,
    lfob_wave,
    lfob_rate,
    d1_mute1,
    d1_mod1,
    d1_mute2,
    d1_mod2,
    d1_mute3,
    d1_mod3,
    d1_mute4,
    d1_mod4,
    d1_mute5,
    d1_mod5,
    d1_hold,
    d2_mute1,
    d2_mod1,
    d2_mute2,
    d2_mod2,
    d2_mute3,
    d2_mod3,
    d2_mute4,
    d2_mod4,
    d2_mute5,
    d2_mod5,
    d2_hold,
    d4_mute1,
    d4_mod1,
    d4_mute2,
    d4_mod2,
    d4_mute3,
    d4_mod3,
    d4_mute4,
    d4_mod4,
    d4_mute5,
    d4_mod5,
    d4_hold,
    d5_mute1,
    d5_mod1,
    d5_mute2,
    d5_mod2,
    d5_mute3,
    d5_mod3,
    d5_mute4,
    d5_mod4,
    d5_mute5,
    d5_mod5,
    d5_hold,
    d3_x10,
    d3_fm,
    d3_am,
    d3_hi,
    d3_hold,
    d6_x10,
    d6_fm,
    d6_am,
    d6_hi,
    d6_hold,
    ega_hold,
    ega_loop,
    egb_hold,
    egb_loop,
    flt_bp_l,
    flt_link,
    flt_bp_r,
    fx_prog_l,
    fx_prog_r,
    lfoa_speed,
    seq_stages,
    seq_gate1,
    seq_gate2,
    seq_gate3,
    seq_gate4,
    seq_gate5,
    lfob_speed,
    joy_x,
    joy_y,
    fx_cart_l,
    fx_cart_r,};

constexpr int kPanelCount9 = 194;
constexpr int kExtCount9 = 35;
constexpr int kParamCount9 = kPanelCount9 + kExtCount9;

// The constant row record of panel row 0..193.
const PanelParam& panelParam9 (int row);

// One row of the settings table.
struct ExtParam
{
    const char* id;
    const char* name;
    int kind;            // 0 = continuous, n >= 2 = n choices
    float min, max;      // range; 0 and n - 1 for choices
    float def;           // default value or choice index
    const char* choices; // labels joined with "|", null when continuous
    bool system;         // instrument-wide: never stored in or loaded from presets
};

// The 35 settings rows in table order.
const std::vector<ExtParam>& extParams9();

// Index of a settings id in extParams9(), or -1. Ids compare byte for byte.
int extIndex9 (const char* id);

// Index of a panel id, or -1.
int panelIndex9 (const char* id);

// Cycle lengths in quarter-note beats, indexed by the lfoa_beats, lfob_beats
// and pulser_div choices.
inline constexpr float kLfoABeats[6] = { 1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f };
inline constexpr float kLfoBBeats[6] = { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f };
inline constexpr float kPulserBeats[6] = { 1.0f, 0.5f, 1.0f / 3.0f, 0.25f, 1.0f / 6.0f, 0.125f };

// Oversampling factor per "Oversampling" choice.
inline constexpr int kOversampling9[3] = { 1, 2, 4 };

// Oversampling factor for a raw "quality" value (truncated, clamped to 0..2).
int oversamplingFor9 (float quality);

// Beat-table lookup for a raw choice value (rounded, clamped to 0..5).
float beatsFor9 (const float (&table)[6], float choice);

} // namespace nv
