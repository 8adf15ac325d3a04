/*
 * Checks the text shown for parameter values: panel rows through formatPanel9, settings through
 * formatExt9, and the same strings through the host-facing parameters of a processor. Each case
 * pairs a value with its expected text. Some values lie past a row's range, and the cases expect
 * them to read like the nearest end or a fixed label. One test pins the point where the filter
 * frequency display changes from Hz to kHz.
 */
#include "processor/DRV9Processor.h"
#include "processor/ParamFormat9.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

const nv::ExtParam& ext (const char* id)
{
    return nv::extParams9()[(size_t) nv::extIndex9 (id)];
}

TEST (Format, PanelValues)
{
    struct Case
    {
        int row;
        float value;
        const char* text;
    };
    // The filter rows read 20 * 1000^v Hz, so 0.5 gives 20 * 31.62 = 632.456 Hz. The out-of-range
    // d5_tune5 value 3.0 is expected to read as at 1.0.
    const Case cases[] = {
        { nv::mix_pan3, 0.35f, "L30" },
        { nv::mix_pan3, 0.499f, "C" },
        { nv::mix_pan3, 0.503f, "R1" },
        { nv::mix_pan1, 0.0f, "L100" },
        { nv::mix_pan1, 1.0f, "R100" },
        { nv::seq_step3, 0.5f, "2.50 V" },
        { nv::seq_step1, 1.0f, "5.00 V" },
        { nv::flt_freq_l, 0.0f, "20 Hz" },
        { nv::flt_freq_r, 0.5f, "632.456 Hz" },
        { nv::flt_freq_l, 1.0f, "20.00 kHz" },
        { nv::d2_tune3, 0.5f, "226.4 Hz" },
        { nv::d1_tune1, 0.0f, "16.4 Hz" },
        { nv::d1_tune1, 1.0f, "98.0 Hz" },
        { nv::d5_tune5, 1.0f, "2349.3 Hz" },
        { nv::d5_tune5, 3.0f, "2349.3 Hz" },
        { nv::vcoa_tune, 0.5f, "5.0" },
        { nv::lfoa_wave, 1.0f, "10.0" },
        { nv::master, 0.75f, "7.5" },
        { nv::vcoa_oct, 4.0f, "8'" },
        { nv::vcoa_oct, 7.6f, "1'" },
        { nv::vcoa_oct, -3.0f, "LO" },
        { nv::vcob_wave, 5.0f, "morph" },
        { nv::d3_hold, 1.0f, "On" },
        { nv::fx_cart_r, 6.0f, "Pitch Shifter" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (nv::formatPanel9 (c.row, c.value), c.text) << nv::panelParam9 (c.row).id << " " << c.value;
}

TEST (Format, FilterFrequencySwitchesToKilohertzAtOneThousand)
{
    // 20 * 1000^v reaches 1000 Hz where 1000^v = 50, that is at v = ln 50 / ln 1000.
    const double edge = std::log (50.0) / std::log (1000.0); // about 0.5663
    EXPECT_NEAR (edge, 0.5663, 1.0e-4);
    const float below = std::nextafter ((float) edge, 0.0f);
    EXPECT_TRUE (nv::formatPanel9 (nv::flt_freq_l, below).endsWith (" Hz"));
    EXPECT_FALSE (nv::formatPanel9 (nv::flt_freq_l, below).endsWith ("kHz"));
    // Rounding edge to float can land just under 1000 Hz, so step up one float at a time until the
    // formula reaches 1000, and check the first value that does.
    float atOrAbove = (float) edge;
    while (20.0 * std::pow (1000.0, (double) atOrAbove) < 1000.0)
        atOrAbove = std::nextafter (atOrAbove, 1.0f);
    EXPECT_EQ (nv::formatPanel9 (nv::flt_freq_l, atOrAbove), "1.00 kHz");
}

TEST (Format, SettingsValues)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { "output", -6.0f, "-6.0 dB" },  { "output", 0.0f, "+0.0 dB" },     { "output", -24.0f, "-24.0 dB" },
        { "output", 6.0f, "+6.0 dB" },   { "kb_seqlen", 14.0f, "16" },      { "kb_seqlen", 0.0f, "2" },
        { "kb_bpm", 10.0f, "10 BPM" },   { "kb_bpm", 120.0f, "120 BPM" },   { "kb_bpm", 97.5f, "97.5 BPM" },
        { "ambient", 0.18f, "1.8" },     { "quality", 2.0f, "4x" },         { "quality", 9.0f, "4x" },
        { "kb_scale", 18.0f, "Whole tone" }, { "midi_drone", 1.0f, "C1-F1" }, { "panel", -1.0f, "Cream" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (nv::formatExt9 (ext (c.id), c.value), c.text) << c.id << " " << c.value;
}

TEST (Format, HostParametersShowTheSameText)
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor processor { juce::File() }; // no user presets
    auto* freq = processor.parameterTree().getParameter ("flt_freq_l");
    // getText takes the host's 0..1 value, so the plain value is converted first. The text must
    // match formatPanel9 for the same plain value.
    EXPECT_EQ (freq->getText (freq->convertTo0to1 (0.5f), 32), "632.456 Hz");
    auto* out = processor.parameterTree().getParameter ("output");
    EXPECT_EQ (out->getText (out->convertTo0to1 (-6.0f), 32), "-6.0 dB");
    auto* oct = processor.parameterTree().getParameter ("vcoa_oct");
    EXPECT_EQ (oct->getCurrentValueAsText(), "8'");
}

} // namespace
