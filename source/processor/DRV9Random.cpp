// The random patch: new drone chords, characters, filters and effects rolled
// from the current sound. Cables, mixer, modulation (other than the two LFO
// rates), key sequence and settings stay as they are.

#include "processor/DRV9Processor.h"

void DRV9Processor::randomizePanel()
{
    juce::Random random;
    random.setSeedRandomly();

    // Every call below is one draw; the order of the draws is part of the patch.
    auto U = [&random] { return juce::jmin (random.nextFloat(), 0.9999999f); };
    auto R = [&random] (int n) { return (float) random.nextInt (n); };

    auto p = currentAsPreset ("Random", {});

    // Classic drones 1, 2, 4, 5: each oscillator's tune, mute and modulation.
    constexpr int droneBase[4] = { nv::d1_tune1, nv::d2_tune1, nv::d4_tune1, nv::d5_tune1 };
    constexpr int switchBase[4] = { nv::d1_mute1, nv::d2_mute1, nv::d4_mute1, nv::d5_mute1 };
    for (int d = 0; d < 4; ++d)
        for (int i = 0; i < 5; ++i)
        {
            p.panel[droneBase[d] + i] = U();
            p.panel[switchBase[d] + 2 * i] = U() < 0.3f ? 1.0f : 0.0f;      // mute
            p.panel[switchBase[d] + 2 * i + 1] = U() < 0.25f ? 1.0f : 0.0f; // modulation
        }

    for (const int row : { nv::d1_volt, nv::d2_volt, nv::d4_volt, nv::d5_volt })
        p.panel[row] = 0.7f * U();

    for (const int row :
         { nv::d3_rate, nv::d3_fmamt, nv::d3_div, nv::d3_pitch, nv::d6_rate, nv::d6_fmamt, nv::d6_div, nv::d6_pitch })
        p.panel[row] = U();

    p.panel[nv::vcoa_wave] = R (6);
    p.panel[nv::vcob_wave] = R (6);
    p.panel[nv::flt_freq_l] = 0.45f + 0.5f * U();
    p.panel[nv::flt_freq_r] = 0.45f + 0.5f * U();
    p.panel[nv::flt_res_l] = 0.7f * U();
    p.panel[nv::flt_res_r] = 0.7f * U();
    p.panel[nv::fx_cart_l] = R (13);
    p.panel[nv::fx_cart_r] = R (13);
    p.panel[nv::fx_prog_l] = R (3);
    p.panel[nv::fx_prog_r] = R (3);
    p.panel[nv::fx_x] = U();
    p.panel[nv::fx_y] = U();
    p.panel[nv::fx_z] = U();
    p.panel[nv::fx_blend] = 0.2f + 0.6f * U();
    p.panel[nv::lfoa_rate] = U();
    p.panel[nv::lfob_rate] = U();

    // A random patch is a change to the loaded one, not a load.
    auto wasLoaded = loaded.get();
    loadPresetData (p);
    loaded.set (std::move (wasLoaded));
}
