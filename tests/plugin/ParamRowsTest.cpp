// Every one of the 229 host parameters against its documented row: index,
// id, name, kind (continuous or the exact choice labels), range, default and
// the system flag. The rows live in ParamRows9.inc, transcribed from the
// documentation; nothing here reads the instrument's own table to build the
// expectation.

#include "processor/DRV9Processor.h"
#include "processor/ParamFormat9.h"

#include <gtest/gtest.h>

namespace
{

struct DocumentedRow
{
    int index;
    const char* id;
    const char* name;
    const char* choices; // labels joined with "|", "" for a continuous parameter
    float min, max;      // plain range
    float def;           // the stored default, before the range clamps it
    bool system;
};

const DocumentedRow kRows[] = {
#include "ParamRows9.inc"
};

} // namespace

TEST (ParamRows, EveryHostParameterMatchesItsDocumentedRow)
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor processor{ juce::File() };
    const auto& params = processor.getParameters();
    ASSERT_EQ (std::size (kRows), 229u);
    ASSERT_EQ (params.size(), 229);

    for (const auto& row : kRows)
    {
        SCOPED_TRACE (row.id);
        const auto choices = juce::StringArray::fromTokens (row.choices, "|", "");
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[row.index]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), juce::String (row.id));
        EXPECT_EQ (p->getName (1000), juce::String (row.name));
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (processor.parameterIds()[row.index], juce::String (row.id));
        EXPECT_EQ (p->getNormalisableRange().start, row.min);
        EXPECT_EQ (p->getNormalisableRange().end, row.max);
        // The host's default is the stored one, clamped to the range and, for
        // a choice, truncated to an index.
        const float hostDefault = juce::jlimit (row.min, row.max, choices.isEmpty() ? row.def : std::trunc (row.def));
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), hostDefault);

        if (choices.isEmpty())
        {
            auto* f = dynamic_cast<juce::AudioParameterFloat*> (p);
            ASSERT_NE (f, nullptr);
            EXPECT_EQ (f->range.interval, 0.0f);
            EXPECT_EQ (f->range.skew, 1.0f);
        }
        else
        {
            auto* c = dynamic_cast<juce::AudioParameterChoice*> (p);
            ASSERT_NE (c, nullptr);
            EXPECT_EQ (c->choices, choices);
        }

        // The JUCE-free tables the engine, presets and panel use.
        if (row.index < nv::kPanelCount9)
        {
            const auto& panel = nv::panelParam9 (row.index);
            EXPECT_STREQ (panel.id, row.id);
            EXPECT_STREQ (panel.name, row.name);
            EXPECT_EQ ((int) panel.kind, choices.size());
            EXPECT_EQ (panel.def, row.def);
            EXPECT_EQ (nv::panelChoices9 (row.index), choices);
            EXPECT_FALSE (row.system);
        }
        else
        {
            const auto& ext = nv::extParams9()[(size_t) (row.index - nv::kPanelCount9)];
            EXPECT_STREQ (ext.id, row.id);
            EXPECT_STREQ (ext.name, row.name);
            EXPECT_EQ (ext.kind, choices.size());
            EXPECT_EQ (ext.min, row.min);
            EXPECT_EQ (ext.max, row.max);
            EXPECT_EQ (ext.def, row.def);
            EXPECT_EQ (ext.system, row.system);
            if (choices.isEmpty())
                EXPECT_EQ (ext.choices, nullptr);
            else
                EXPECT_STREQ (ext.choices, row.choices);
        }
    }
}
