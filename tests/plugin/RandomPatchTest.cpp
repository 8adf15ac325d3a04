// The random patch: what it rolls, the ranges it rolls in, and what it keeps.

#include "PresetTestSupport.h"

#include <cmath>
#include <set>

namespace
{
using RandomPatch = TempPresetFolder;

// Rows the random patch may change.
std::set<int> rolledRows()
{
    // The roll may change only these rows. KeepsCablesMixerSequenceAndSettings checks every other
    // panel row for equality, so a row the roll touches but this set leaves out makes that test
    // fail.
    std::set<int> rows;
    // Each drone has five tune rows in a row, from its first tune row on. For example, d1 covers
    // d1_tune1 to d1_tune1 + 4.
    for (int base : { nv::d1_tune1, nv::d2_tune1, nv::d4_tune1, nv::d5_tune1 })
        for (int i = 0; i < 5; ++i)
            rows.insert (base + i);
    // Each drone has ten flag rows, two per oscillator. EveryRolledValueIsInRange reads base + 2i
    // as the mute flag and base + 2i + 1 as the modulation flag.
    for (int base : { nv::d1_mute1, nv::d2_mute1, nv::d4_mute1, nv::d5_mute1 })
        for (int i = 0; i < 10; ++i)
            rows.insert (base + i);
    for (int row :
         { nv::d1_volt,    nv::d2_volt,    nv::d4_volt,   nv::d5_volt,   nv::d3_rate,   nv::d3_fmamt,  nv::d3_div,
           nv::d3_pitch,   nv::d6_rate,    nv::d6_fmamt,  nv::d6_div,    nv::d6_pitch,  nv::vcoa_wave, nv::vcob_wave,
           nv::flt_freq_l, nv::flt_freq_r, nv::flt_res_l, nv::flt_res_r, nv::fx_cart_l, nv::fx_cart_r, nv::fx_prog_l,
           nv::fx_prog_r,  nv::fx_x,       nv::fx_y,      nv::fx_z,      nv::fx_blend,  nv::lfoa_rate, nv::lfob_rate })
        rows.insert (row);
    return rows;
}
} // namespace

TEST_F (RandomPatch, KeepsCablesMixerSequenceAndSettings)
{
    auto& p = makeProcessor();
    // Preset 24 brings a key sequence, and later checks expect its length to be 16. After the roll
    // the program index must still be 24 while the name becomes "Random".
    p.loadPreset (24); // a key sequence and settings
    p.setCables ({ { nv::jk9::lfoa_out, nv::jk9::d1_cvin, "red" }, { nv::jk9::ega_out, nv::jk9::flt_cvl, "white" } });
    // The mixer rows get a ramp of 0, 0.05, 0.10 and so on, so each row holds its own value. They
    // lie outside rolledRows and must come back unchanged.
    for (int row = nv::mix_pan1; row <= nv::mix_vol10; ++row)
        p.setValue (row, 0.05f * (float) (row - nv::mix_pan1));
    p.setValue (nv::master, 0.41f);
    p.setValue (nv::width, 0.77f);
    p.setValue (nv::flt_dist, 0.33f);
    p.setValue (nv::seq_step2, 0.9f);
    // Settings of kind 0 are set to 61 % of their range. For example, a range of 0..2 gives 1.22.
    for (const auto& e : nv::extParams9())
        if (e.kind == 0)
            p.setExtValue (e.id, e.min + 0.61f * (e.max - e.min));
    p.setExtValue ("quality", 0.0f);
    p.setExtValue ("panel", 2.0f);
    // Audio runs before the snapshot, so the comparison covers the state as it stands after
    // processing.
    p.prepareToPlay (48000.0, 128);
    renderBlocks (p, 128, 128);

    const auto before = p.currentAsPreset ("", "");
    std::vector<float> settingsBefore;
    for (const auto& e : nv::extParams9())
        settingsBefore.push_back (p.extValue (e.id));

    int presetChanged = 0;
    // The counter must reach exactly 1: the roll sends one presetChanged notice.
    p.setUiCallback (DRV9Processor::UiNotice::presetChanged, [&] { ++presetChanged; });
    p.randomizePanel();
    EXPECT_EQ (presetChanged, 1);
    EXPECT_EQ (p.getCurrentPresetName(), "Random");
    EXPECT_EQ (p.getCurrentProgram(), 24);

    const auto after = p.currentAsPreset ("", "");
    const auto rolled = rolledRows();
    for (int row = 0; row < nv::kPanelCount9; ++row)
    {
        // Rolled rows may differ, so only the rows the roll keeps are compared.
        if (rolled.count (row) == 0)
        {
            EXPECT_EQ (after.panel[row], before.panel[row]) << nv::panelParam9 (row).id;
        }
    }
    EXPECT_EQ (after.cables, before.cables);
    ASSERT_EQ (after.keySeqLength, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (after.keySeq[i], before.keySeq[i]);
    for (size_t i = 0; i < nv::extParams9().size(); ++i)
        EXPECT_EQ (p.extValue (nv::extParams9()[i].id), settingsBefore[i]) << nv::extParams9()[i].id;
}

TEST_F (RandomPatch, EveryRolledValueIsInRange)
{
    auto& p = makeProcessor();
    int muted = 0, modulated = 0, oscillators = 0;
    std::set<int> carts, waves;
    // The set keeps distinct values only. 200 rolls of 20 tune rows make 4000 draws, and more than
    // 3000 distinct values show that each roll draws fresh values.
    std::set<float> tunes;
    for (int roll = 0; roll < 200; ++roll)
    {
        p.randomizePanel();
        auto v = [&] (int row) { return p.panelValue (row); };
        for (int base : { nv::d1_tune1, nv::d2_tune1, nv::d4_tune1, nv::d5_tune1 })
            for (int i = 0; i < 5; ++i)
            {
                EXPECT_GE (v (base + i), 0.0f);
                // Tunes must fall in [0, 1), so the upper bound sits just below 1.
                EXPECT_LE (v (base + i), 0.9999999f);
                tunes.insert (v (base + i));
            }
        for (int base : { nv::d1_mute1, nv::d2_mute1, nv::d4_mute1, nv::d5_mute1 })
            for (int i = 0; i < 5; ++i)
            {
                ++oscillators;
                // A flag counts as set above 0.5.
                muted += v (base + 2 * i) > 0.5f ? 1 : 0;
                modulated += v (base + 2 * i + 1) > 0.5f ? 1 : 0;
            }
        for (int row : { nv::d1_volt, nv::d2_volt, nv::d4_volt, nv::d5_volt, nv::flt_res_l, nv::flt_res_r })
        {
            EXPECT_GE (v (row), 0.0f);
            // The 1e-6 allows for float rounding at the top of the range.
            EXPECT_LE (v (row), 0.7f + 1e-6f);
        }
        for (int row : { nv::flt_freq_l, nv::flt_freq_r })
        {
            EXPECT_GE (v (row), 0.45f);
            EXPECT_LE (v (row), 0.95f + 1e-6f);
        }
        EXPECT_GE (v (nv::fx_blend), 0.2f);
        EXPECT_LE (v (nv::fx_blend), 0.8f + 1e-6f);
        for (int row : { nv::vcoa_wave, nv::vcob_wave, nv::fx_cart_l, nv::fx_cart_r, nv::fx_prog_l, nv::fx_prog_r })
        {
            const float x = v (row);
            // Choice rows must hold whole indices from 0 up to one below the row's kind.
            EXPECT_EQ (x, std::floor (x));
            EXPECT_GE (x, 0.0f);
            EXPECT_LT (x, (float) nv::panelParam9 (row).kind);
        }
        carts.insert ((int) v (nv::fx_cart_l));
        waves.insert ((int) v (nv::vcoa_wave));
    }
    // About 30 % muted and 25 % modulated (4000 oscillators: several sigma of slack).
    EXPECT_NEAR ((double) muted / oscillators, 0.30, 0.04);
    // 4000 oscillators come from 200 rolls × 4 drones × 5. One sigma is about 0.0068 at 0.25, so
    // 0.04 leaves about six sigma.
    EXPECT_NEAR ((double) modulated / oscillators, 0.25, 0.04);
    EXPECT_EQ (carts.size(), 13u);   // any cartridge
    EXPECT_EQ (waves.size(), 6u);    // any waveform, both "morph" entries included
    EXPECT_GT (tunes.size(), 3000u); // a fresh draw each time
}

TEST_F (RandomPatch, SavingARandomPatchStoresItsValues)
{
    auto& p = makeProcessor();
    p.randomizePanel();
    const auto rolled = p.currentAsPreset ("", "");
    // The random patch is saved under its current name, so the file is Random.json.
    ASSERT_TRUE (p.saveUserPreset (p.getCurrentPresetName()));
    EXPECT_TRUE (folder.getChildFile ("Random.json").existsAsFile());
    // Loading program 0 first replaces the panel. The next load must then read the values back
    // from the saved file, which is the last program.
    p.loadPreset (0);
    p.loadPreset (p.getNumPrograms() - 1);
    EXPECT_EQ (p.getCurrentPresetName(), "Random");
    const auto back = p.currentAsPreset ("", "");
    for (int row = 0; row < nv::kPanelCount9; ++row)
        EXPECT_FLOAT_EQ (back.panel[row], rolled.panel[row]) << nv::panelParam9 (row).id;
}
