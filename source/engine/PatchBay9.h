#pragma once

// The patch bay: 62 jacks with their fixed internal connections (normals),
// and the cables a user plugs between them.

#include <string>

namespace nv
{
namespace jk9
{

// Normal codes beyond the jack indices 0..61.
constexpr int kDroneKeyNormal = 1000; // + k: 10 V while drone key k + 1 is held
constexpr int kNoise3Normal = 1006;   // drone 3's own white noise x 5 V
constexpr int kNoise6Normal = 1007;   // drone 6's own white noise x 5 V
constexpr int kAudioInNormal = 1008;  // the audio input (mono) x 5 V

// Jack indices, in table order.
enum Jack : int
{
    d1_gate,
    d1_env,
    d1_cvin,
    d2_gate,
    d2_env,
    d2_cvin,
    d4_gate,
    d4_env,
    d4_cvin,
    d5_gate,
    d5_env,
    d5_cvin,
    d3_modout,
    d3_fmin,
    d3_gate,
    d3_env,
    d3_shin,
    d3_shclk,
    d3_shout,
    d6_modout,
    d6_fmin,
    d6_gate,
    d6_env,
    d6_shin,
    d6_shclk,
    d6_shout,
    vcoa_voct,
    vcoa_fm,
    vcoa_shape,
    vcoa_out,
    vcob_voct,
    vcob_fm,
    vcob_shape,
    vcob_sync,
    ega_gate,
    ega_out,
    ega_vca,
    egb_gate,
    egb_out,
    egb_vca,
    fx_cvx,
    fx_cvy,
    fx_cvz,
    flt_cvl,
    flt_cvr,
    lfoa_out,
    joy_xout,
    joy_yout,
    seq_clkout,
    seq_clkin,
    seq_cvout,
    seq_gateout,
    pre_in,
    ef_env,
    ef_gate,
    lfob_out,
    kb_clkin,
    kb_voct,
    kb_gatel,
    kb_gater,
    kb_press,
    kb_reset,};

constexpr int kJackCount = 62;

struct JackRow
{
    const char* id;
    int dir;    // 0 = input, 1 = output
    int normal; // -1 none, a jack index, or one of the normal codes above
    float x, y; // centre on the panel, mm
};

inline constexpr JackRow jacks[kJackCount] = {
    { "d1_gate",     0, kDroneKeyNormal + 0, 12.8f, 109.1f },
    { "d1_env",      1, -1, 38.2f, 109.1f },
    { "d1_cvin",     0, -1, 50.9f, 109.1f },
    { "d2_gate",     0, kDroneKeyNormal + 1, 94.1f, 109.1f },
    { "d2_env",      1, -1, 119.5f, 109.1f },
    { "d2_cvin",     0, -1, 132.2f, 109.1f },
    { "d4_gate",     0, kDroneKeyNormal + 3, 337.9f, 109.1f },
    { "d4_env",      1, -1, 363.3f, 109.1f },
    { "d4_cvin",     0, -1, 376.0f, 109.1f },
    { "d5_gate",     0, kDroneKeyNormal + 4, 419.2f, 109.1f },
    { "d5_env",      1, -1, 444.6f, 109.1f },
    { "d5_cvin",     0, -1, 457.3f, 109.1f },
    { "d3_modout",   1, -1, 23.5f, 145.9f },
    { "d3_fmin",     0, -1, 44.6f, 145.9f },
    { "d3_gate",     0, kDroneKeyNormal + 2, 12.8f, 172.6f },
    { "d3_env",      1, -1, 38.2f, 172.6f },
    { "d3_shin",     0, kNoise3Normal, 50.9f, 172.6f },
    { "d3_shclk",    0, -1, 63.6f, 172.6f },
    { "d3_shout",    1, -1, 76.3f, 172.6f },
    { "d6_modout",   1, -1, 429.9f, 145.9f },
    { "d6_fmin",     0, -1, 451.0f, 145.9f },
    { "d6_gate",     0, kDroneKeyNormal + 5, 419.2f, 172.6f },
    { "d6_env",      1, -1, 444.6f, 172.6f },
    { "d6_shin",     0, kNoise6Normal, 457.3f, 172.6f },
    { "d6_shclk",    0, -1, 470.0f, 172.6f },
    { "d6_shout",    1, -1, 482.7f, 172.6f },
    { "vcoa_voct",   0, kb_voct, 94.1f, 172.6f },
    { "vcoa_fm",     0, -1, 116.9f, 172.6f },
    { "vcoa_shape",  0, -1, 134.7f, 172.6f },
    { "vcoa_out",    1, -1, 157.8f, 172.6f },
    { "vcob_voct",   0, kb_voct, 338.1f, 172.6f },
    { "vcob_fm",     0, vcoa_out, 360.9f, 172.6f },
    { "vcob_shape",  0, -1, 378.7f, 172.6f },
    { "vcob_sync",   0, -1, 401.8f, 172.6f },
    { "ega_gate",    0, kb_gatel, 182.5f, 175.4f },
    { "ega_out",     1, -1, 198.7f, 175.4f },
    { "ega_vca",     0, ega_out, 215.0f, 175.4f },
    { "egb_gate",    0, kb_gatel, 280.0f, 175.4f },
    { "egb_out",     1, -1, 296.2f, 175.4f },
    { "egb_vca",     0, egb_out, 312.5f, 175.4f },
    { "fx_cvx",      0, -1, 174.4f, 57.6f },
    { "fx_cvy",      0, -1, 198.7f, 57.6f },
    { "fx_cvz",      0, -1, 223.1f, 57.6f },
    { "flt_cvl",     0, -1, 218.5f, 99.2f },
    { "flt_cvr",     0, flt_cvl, 276.6f, 99.2f },
    { "lfoa_out",    1, -1, 28.3f, 192.4f },
    { "joy_xout",    1, -1, 93.2f, 187.4f },
    { "joy_yout",    1, -1, 93.2f, 197.5f },
    { "seq_clkout",  1, -1, 152.5f, 187.3f },
    { "seq_clkin",   0, seq_clkout, 152.5f, 197.5f },
    { "seq_cvout",   1, -1, 306.7f, 187.3f },
    { "seq_gateout", 1, -1, 306.7f, 197.5f },
    { "pre_in",      0, kAudioInNormal, 325.0f, 192.4f },
    { "ef_env",      1, -1, 409.8f, 192.4f },
    { "ef_gate",     1, -1, 425.0f, 192.4f },
    { "lfob_out",    1, -1, 458.0f, 192.4f },
    { "kb_clkin",    0, -1, 184.1f, 234.7f },
    { "kb_voct",     1, -1, 196.7f, 237.8f },
    { "kb_gatel",    1, -1, 209.5f, 241.0f },
    { "kb_gater",    1, -1, 285.8f, 241.0f },
    { "kb_press",    1, -1, 298.2f, 237.8f },
    { "kb_reset",    0, -1, 311.0f, 234.7f },};

// Index of a jack id, or -1. Ids compare byte for byte.
int jackIndex (const char* id);

} // namespace jk9

// A patch cable from an output jack to an input jack.
struct Cable9
{
    int src = -1;              // output jack index
    int dst = -1;              // input jack index
    std::string color = "red"; // plug and cable colour name

    bool operator== (const Cable9& other) const
    {
        return src == other.src && dst == other.dst && color == other.color;
    }
};

} // namespace nv
