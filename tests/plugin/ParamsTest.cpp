/*
 * Checks the host parameters the processor registers against rows written out by hand. The panel
 * section comes first and the settings table (extParams9) follows it. The Instrument fixture
 * builds a processor and puts every parameter back to its host default. Sampled rows from each
 * section are then compared with the registered JUCE parameters by index, id, name, kind, range
 * and default. Further tests check that ids are unique and that the order of parameterIds()
 * matches both tables, then exercise the choice-label, beat and oversampling helpers.
 */
#include "processor/DRV9Processor.h"
#include "processor/ParamFormat9.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

struct Instrument : testing::Test
{
    // Declared before `processor`, so JUCE is initialised before the processor is built and torn
    // down after it is destroyed.
    juce::ScopedJuceInitialiser_GUI init;
    // No user presets; every parameter back at its table default rather than
    // the "Init" preset the instrument loads when it is built.
    std::unique_ptr<DRV9Processor> processor = [] {
        auto p = std::make_unique<DRV9Processor> (juce::File());
        // getDefaultValue() is normalised to 0..1, which is the unit setValueNotifyingHost
        // expects.
        for (auto* param : p->getParameters())
            param->setValueNotifyingHost (param->getDefaultValue());
        return p;
    }();
};

struct PanelRow
{
    int row;
    const char* id;
    const char* name;
    // Otherwise the number of labels, which is also what AudioParameterChoice::choices holds.
    int choices; // 0 = continuous
    float def;   // as the host reports it (plain)
};

// Rows across every section of the table, including the section boundaries.
const PanelRow kPanelRows[] = {
    { 0, "d1_tune1", "Drone 1 Tune 1", 0, 0.5f },        { 5, "d1_volt", "Drone 1 Volt", 0, 0.15f },
    { 35, "d5_cv", "Drone 5 CV", 0, 0.5f },              { 36, "d3_rate", "Drone 3 Rate", 0, 0.4f },
    { 42, "d3_noise", "Drone 3 Noise", 0, 0.0f },        { 49, "d6_noise", "Drone 6 Noise", 0, 0.0f },
    { 51, "vcoa_oct", "VCO A Octave", 8, 4.0f },         { 54, "vcoa_wave", "VCO A Wave", 6, 2.0f },
    { 62, "ega_a", "Env A Attack", 0, 0.05f },           { 75, "fx_blend", "FX Blend", 0, 0.35f },
    { 76, "master", "Master", 0, 0.75f },                { 78, "flt_freq_l", "Filter Freq L", 0, 0.85f },
    { 84, "mix_pan1", "Mixer Drone 1 Pan", 0, 0.3f },    { 91, "mix_vol4", "Mixer Ext In Volume", 0, 0.0f },
    { 103, "mix_vol10", "Mixer Drone 6 Volume", 0, 0.0f }, { 104, "lfoa_wave", "LFO A Wave", 0, 1.0f },
    { 117, "lfob_wave", "LFO B Wave", 0, 1.0f },         { 118, "lfob_rate", "LFO B Rate", 0, 0.55f },
    { 119, "d1_mute1", "Drone 1 Mute 1", 2, 0.0f },      { 162, "d5_hold", "Drone 5 Hold", 2, 0.0f },
    { 163, "d3_x10", "Drone 3 x1 0", 2, 0.0f },          { 164, "d3_fm", "Drone 3 FM", 2, 1.0f },
    { 180, "fx_prog_l", "FX Program L", 3, 0.0f },       { 182, "lfoa_speed", "LFO A Speed", 3, 1.0f },
    { 183, "seq_stages", "Seq Stages", 3, 2.0f },        { 188, "seq_gate5", "Seq Gate 5", 2, 1.0f },
    { 190, "joy_x", "Joystick X", 0, 0.5f },             { 192, "fx_cart_l", "FX Cartridge L", 13, 0.0f },
    { 193, "fx_cart_r", "FX Cartridge R", 13, 2.0f },
};

TEST_F (Instrument, RegistersPanelRowsInOrder)
{
    const auto& params = processor->getParameters();
    ASSERT_EQ (params.size(), 229);
    for (const auto& c : kPanelRows)
    {
        // Indexing by `row` checks that host parameter order equals panel table order.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[c.row]);
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_EQ (p->getParameterID(), c.id);
        EXPECT_EQ (p->getName (100), c.name);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (nv::panelIndex9 (c.id), c.row);
        if (c.choices == 0)
        {
            ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr) << c.id;
            EXPECT_EQ (p->getNormalisableRange().start, 0.0f);
            EXPECT_EQ (p->getNormalisableRange().end, 1.0f);
        }
        else
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p);
            ASSERT_NE (choice, nullptr) << c.id;
            EXPECT_EQ (choice->choices.size(), c.choices) << c.id;
        }
        // This holds only because the fixture has reset every parameter, so the processor's plain
        // value and the host default must agree.
        EXPECT_NEAR (processor->panelValue (c.row), c.def, 1.0e-6f) << c.id;
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), c.def, 1.0e-6f) << c.id;
    }
}

TEST_F (Instrument, RegistersSettingsAfterThePanel)
{
    // `index` counts from the start of the settings table, not from the start of the host list.
    struct SettingRow
    {
        int index;
        const char* id;
        const char* name;
        int choices;
        float min, max, def;
        bool system;
    };
    const SettingRow rows[] = {
        { 0, "ambient", "Ambient Light", 0, 0.0f, 1.0f, 0.18f, false },
        { 5, "chromatic", "Drone Tuning", 2, 0.0f, 1.0f, 0.0f, false },
        { 8, "lfoa_beats", "LFO A Cycle", 6, 0.0f, 5.0f, 3.0f, false },
        { 15, "kb_scale", "Keys Scale", 19, 0.0f, 18.0f, 0.0f, false },
        { 21, "kb_bpm", "Keys Tempo", 0, 10.0f, 300.0f, 120.0f, false },
        { 29, "kb_seqlen", "Keys Seq Length", 15, 0.0f, 14.0f, 14.0f, false },
        { 30, "midi_drone", "MIDI Drone Keys", 2, 0.0f, 1.0f, 1.0f, true },
        { 31, "bend_range", "Pitch Bend Range", 13, 0.0f, 12.0f, 2.0f, true },
        { 32, "quality", "Oversampling", 3, 0.0f, 2.0f, 1.0f, true },
        { 33, "output", "Output", 0, -24.0f, 6.0f, 0.0f, true },
        { 34, "panel", "Panel Colour", 4, 0.0f, 3.0f, 0.0f, true },
    };
    const auto& table = nv::extParams9();
    // With 35 settings and 229 parameters in all, the panel section has 194 rows, so the last
    // panel row is 193 (fx_cart_r).
    ASSERT_EQ (table.size(), 35u);
    int systemCount = 0;
    for (const auto& e : table)
        systemCount += e.system ? 1 : 0;
    // The sample marks settings 30 to 34 as system, so a count of 5 means no other setting is a
    // system one.
    EXPECT_EQ (systemCount, 5);

    const auto& params = processor->getParameters();
    for (const auto& c : rows)
    {
        const auto& e = table[(size_t) c.index];
        EXPECT_STREQ (e.id, c.id);
        EXPECT_STREQ (e.name, c.name);
        EXPECT_EQ (e.kind, c.choices);
        EXPECT_EQ (e.min, c.min);
        EXPECT_EQ (e.max, c.max);
        EXPECT_EQ (e.system, c.system);
        // Settings are registered straight after the panel, at host index kPanelCount9 + index.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[nv::kPanelCount9 + c.index]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), c.id);
        EXPECT_EQ (p->getName (100), c.name);
        EXPECT_NEAR (processor->extValue (c.id), c.def, 1.0e-4f) << c.id;
        // Only continuous ranges are checked here; for choices, EveryRowIsConsistent requires max
        // to equal kind - 1.
        if (c.choices == 0)
        {
            EXPECT_EQ (p->getNormalisableRange().start, c.min);
            EXPECT_EQ (p->getNormalisableRange().end, c.max);
        }
    }
}

TEST_F (Instrument, EveryRowIsConsistent)
{
    // One set covers both tables, so an id repeated between panel and settings fails as well.
    std::set<juce::String> ids;
    for (int row = 0; row < nv::kPanelCount9; ++row)
    {
        const auto& p = nv::panelParam9 (row);
        EXPECT_TRUE (ids.insert (p.id).second) << p.id;
        EXPECT_EQ (nv::panelChoices9 (row).size(), (int) p.kind) << p.id;
        if (p.kind != 0)
        {
            // A choice default has to be a whole label index, e.g. 4.0 for vcoa_oct and never 4.5.
            EXPECT_EQ (p.def, std::trunc (p.def)) << p.id;
        }
        EXPECT_EQ (processor->parameterIds()[row], p.id);
    }
    for (size_t i = 0; i < nv::extParams9().size(); ++i)
    {
        const auto& e = nv::extParams9()[i];
        EXPECT_TRUE (ids.insert (e.id).second) << e.id;
        EXPECT_EQ (processor->parameterIds()[nv::kPanelCount9 + (int) i], e.id);
        if (e.kind != 0)
        {
            EXPECT_EQ (juce::StringArray::fromTokens (e.choices, "|", "").size(), e.kind) << e.id;
            // For example, kb_scale has 19 labels, so its max is 18.
            EXPECT_EQ (e.max, (float) (e.kind - 1));
        }
    }
    EXPECT_EQ (processor->parameterIds().size(), 229);
    // An unknown id yields -1, and lookup does not fold case.
    EXPECT_EQ (nv::panelIndex9 ("D1_TUNE1"), -1); // ids are case sensitive
}

TEST (Params, ChoiceLabels)
{
    struct Case
    {
        int row;
        const char* joined;
    };
    const Case cases[] = {
        { nv::vcoa_oct, "LO,64',32',16',8',4',2',1'" },
        { nv::vcob_wave, "sin,tri,saw,sqr,morph,morph" },
        { nv::d1_mute1, "Off,On" },
        { nv::fx_prog_r, "1,2,3" },
        { nv::lfob_speed, "/6,x1,x10" },
        { nv::seq_stages, "3,4,5" },
        { nv::fx_cart_l,
          "Cathedral,Magic,Time,Vibrotrem,Filter,Vibe,Pitch Shifter,Infinity,String Ringer,Syntex-1,Digital,Generator,Ochre" },
        { nv::d1_tune1, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (nv::panelChoices9 (c.row).joinIntoString (","), c.joined) << c.row;
}

TEST (Params, BeatAndOversamplingTables)
{
    EXPECT_EQ (nv::beatsFor9 (nv::kLfoABeats, 3.0f), 8.0f);
    EXPECT_EQ (nv::beatsFor9 (nv::kLfoBBeats, 2.4f), 1.0f);
    EXPECT_EQ (nv::beatsFor9 (nv::kPulserBeats, 2.6f), 0.25f);
    EXPECT_FLOAT_EQ (nv::beatsFor9 (nv::kPulserBeats, 4.0f), 1.0f / 6.0f);
    EXPECT_EQ (nv::beatsFor9 (nv::kLfoABeats, 9.0f), 32.0f);
    // Indices past either end (9 and -3) still return a table entry rather than failing.
    EXPECT_EQ (nv::beatsFor9 (nv::kLfoBBeats, -3.0f), 0.25f);
    // 1.9 gives 2 while 2.0 gives 4, so the index is truncated, not rounded, and then clamped: 7
    // behaves like 2 and -1 like 0.
    EXPECT_EQ (nv::oversamplingFor9 (0.0f), 1);
    EXPECT_EQ (nv::oversamplingFor9 (1.9f), 2);
    EXPECT_EQ (nv::oversamplingFor9 (2.0f), 4);
    EXPECT_EQ (nv::oversamplingFor9 (7.0f), 4);
    EXPECT_EQ (nv::oversamplingFor9 (-1.0f), 1);
}

} // namespace
