// The preset record and its JSON form: defaults, failure rules, key order and
// round trips.

#include "processor/Preset9.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Parses the text with juce::JSON::parse before reading it, so text that fails to parse reaches
// the reader as a void var and is treated like any value that is not an object.
nv::Preset9 fromText (const char* text)
{
    return nv::presetFromJson9 (juce::JSON::parse (juce::String (text)));
}

// Checks every field of the record against its default: the name "Init", an empty category, each
// panel row at its parameter's def, no settings or cables, a length of zero and all key steps at
// -1, the value the reader also gives a NaN step.
void expectDefaultRecord (const nv::Preset9& p)
{
    EXPECT_EQ (p.name, "Init");
    EXPECT_TRUE (p.category.isEmpty());
    for (int row = 0; row < nv::kPanelCount9; ++row)
        EXPECT_EQ (p.panel[row], nv::panelParam9 (row).def) << nv::panelParam9 (row).id;
    EXPECT_EQ (p.settings.size(), 0);
    EXPECT_TRUE (p.cables.empty());
    EXPECT_EQ (p.keySeqLength, 0);
    for (int v : p.keySeq)
        EXPECT_EQ (v, -1);
}
} // namespace

TEST (PresetFormat, EmptyObjectAndNonObjectsGiveTheDefaultRecord)
{
    // {} and anything that is not an object (a failed parse is void).
    for (const char* text : { "{}", "", "[1,2,3]", "42", "\"panel\"", "null", "{\"name\": " })
    {
        SCOPED_TRACE (text);
        expectDefaultRecord (fromText (text));
    }
    // A void var passed straight in, with no parse, takes the same path as the failed parses
    // above.
    expectDefaultRecord (nv::presetFromJson9 (juce::var()));
    // The LFO wave rows keep their stored default of 2 in the record: the
    // parameter range clamps it only when the preset is applied.
    EXPECT_EQ (nv::Preset9().panel[nv::lfoa_wave], 2.0f);
}

TEST (PresetFormat, MembersOfTheWrongTypeAreIgnored)
{
    // Each member has a type the reader does not take: panel is an array instead of an object,
    // settings a string, cables a single object instead of an array, keyseq an object. Each of
    // these is dropped whole, so d1_tune1 keeps its default of 0.5. Only the numeric name is still
    // read.
    const auto p = fromText (R"({"name": 5, "category": ["x"], "panel": [1, 2], "settings": "kb_mode",
                                 "cables": {"src": "lfoa_out", "dst": "d1_cvin"}, "keyseq": {"0": 3}})");
    EXPECT_EQ (p.name, "5"); // converted to a string
    EXPECT_EQ (p.panel[nv::d1_tune1], 0.5f);
    EXPECT_EQ (p.settings.size(), 0);
    EXPECT_TRUE (p.cables.empty());
    EXPECT_EQ (p.keySeqLength, 0);
}

TEST (PresetFormat, PanelValuesByIdStoredUnclamped)
{
    // Panel rows are looked up by exact id, and ids that match no row are skipped. A matched value
    // is stored as given, with no range check: 1.7 and 4 stay beyond their rows' ranges, "0.25"
    // parses, "wide" reads 0 and true reads 1.
    const auto p = fromText (R"({"panel": {"d1_tune1": 1.7, "D1_TUNE2": 0.1, "nonsense": 3, "vcoa_wave": 4,
                                           "master": "0.25", "width": "wide", "fx_x": true}})");
    EXPECT_FLOAT_EQ (p.panel[nv::d1_tune1], 1.7f); // clamped later, by the parameter
    EXPECT_EQ (p.panel[nv::d1_tune2], 0.5f);       // ids are case sensitive
    EXPECT_EQ (p.panel[nv::vcoa_wave], 4.0f);
    EXPECT_FLOAT_EQ (p.panel[nv::master], 0.25f); // numeric string
    EXPECT_EQ (p.panel[nv::width], 0.0f);         // non-numeric string
    EXPECT_EQ (p.panel[nv::fx_x], 1.0f);
}

TEST (PresetFormat, SettingsAreCopiedWhateverTheirKeys)
{
    const auto p = fromText (R"({"settings": {"kb_mode": 2, "zzz": 1, "quality": 2}})");
    // All three keys are kept, the unknown "zzz" included, and in the order they were written, so
    // zzz sits at index 1 between the others.
    ASSERT_EQ (p.settings.size(), 3);
    EXPECT_EQ (p.settings.getName (0).toString(), "kb_mode");
    EXPECT_EQ (p.settings.getName (1).toString(), "zzz");
    EXPECT_EQ ((int) p.settings["kb_mode"], 2);
}

TEST (PresetFormat, CableOrientationRules)
{
    // One cable element as JSON text, whether the reader keeps it, and the colour expected when it
    // does; every kept case joins lfoa_out to d1_cvin, so the jack checks below hold for all of
    // them.
    struct Case
    {
        const char* element;
        bool kept;
        const char* colour;
    };
    const Case cases[] = {
        { R"({"src": "lfoa_out", "dst": "d1_cvin"})", true, "red" }, // no colour: red
        { R"({"src": "lfoa_out", "dst": "d1_cvin", "color": "blue"})", true, "blue" },
        { R"({"src": "lfoa_out", "dst": "d1_cvin", "color": "mauve"})", true, "mauve" }, // any string
        { R"({"src": "d1_cvin", "dst": "lfoa_out"})", false, "" },                       // input to output
        { R"({"src": "lfoa_out", "dst": "lfob_out"})", false, "" },                      // output to output
        { R"({"src": "d1_cvin", "dst": "d2_cvin"})", false, "" },                        // input to input
        { R"({"src": "lfoa_out", "dst": "nowhere"})", false, "" },                       // unknown jack
        { R"({"src": "LFOA_OUT", "dst": "d1_cvin"})", false, "" },                       // case sensitive
        { R"({"dst": "d1_cvin"})", false, "" },
        { R"("lfoa_out")", false, "" }, // not an object
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.element);
        // Wraps the element as the only entry of a cables array, for example {"cables": [{"dst":
        // "d1_cvin"}]}.
        const auto p = fromText ((juce::String ("{\"cables\": [") + c.element + "]}").toRawUTF8());
        ASSERT_EQ (p.cables.size(), c.kept ? 1u : 0u);
        if (c.kept)
        {
            EXPECT_EQ (p.cables[0].src, nv::jk9::lfoa_out);
            EXPECT_EQ (p.cables[0].dst, nv::jk9::d1_cvin);
            EXPECT_EQ (p.cables[0].color, c.colour);
        }
    }

    // Duplicates, two cables into one input and one output feeding many all pass, in order.
    const auto p = fromText (R"({"cables": [
        {"src": "lfoa_out", "dst": "d1_cvin", "color": "red"},
        {"src": "lfoa_out", "dst": "d1_cvin", "color": "red"},
        {"src": "lfob_out", "dst": "d1_cvin", "color": "green"},
        {"src": "lfoa_out", "dst": "d2_cvin", "color": "white"}]})");
    // Nothing is merged or limited per input: four entries in give four cables out, in the order
    // they were written.
    ASSERT_EQ (p.cables.size(), 4u);
    EXPECT_EQ (p.cables[2].src, nv::jk9::lfob_out);
    EXPECT_EQ (p.cables[3].dst, nv::jk9::d2_cvin);
}

TEST (PresetFormat, KeySequenceCapAndClamp)
{
    // Twenty entries give a length of 16, and the first sixteen values are kept in order.
    const auto twenty = fromText (R"({"keyseq": [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19]})");
    EXPECT_EQ (twenty.keySeqLength, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (twenty.keySeq[i], i);

    // Entries are clamped into the key range so that base + key stays defined.
    const auto wild = fromText (R"({"keyseq": [1e300, -1e300, 2147483648, -5, "7", 3.9, null]})");
    // The length counts every entry, null included. 1e300 and 2147483648 clamp to the maximum and
    // -1e300 to the minimum. "7" parses to 7, 3.9 truncates to 3 and null reads 0. Slot 7 lies
    // past the length and stays a rest at -1.
    ASSERT_EQ (wild.keySeqLength, 7);
    EXPECT_EQ (wild.keySeq[0], nv::kKeySeqMax9);
    EXPECT_EQ (wild.keySeq[1], nv::kKeySeqMin9);
    EXPECT_EQ (wild.keySeq[2], nv::kKeySeqMax9);
    EXPECT_EQ (wild.keySeq[3], -5);
    EXPECT_EQ (wild.keySeq[4], 7);
    EXPECT_EQ (wild.keySeq[5], 3);
    EXPECT_EQ (wild.keySeq[6], 0);
    EXPECT_EQ (wild.keySeq[7], -1);

    // JSON text cannot hold NaN or infinity, so the var is built directly; infinity clamps to the
    // maximum like a huge number.
    juce::Array<juce::var> nan{ std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() };
    auto* o = new juce::DynamicObject();
    o->setProperty ("keyseq", nan);
    const auto p = nv::presetFromJson9 (juce::var (o));
    EXPECT_EQ (p.keySeq[0], -1); // NaN reads as a rest
    EXPECT_EQ (p.keySeq[1], nv::kKeySeqMax9);
}

TEST (PresetFormat, WrittenKeysInOrder)
{
    nv::Preset9 p;
    // One setting is set so that the settings object is not empty. Each key is found at its first
    // occurrence and must come after the one before; starting from -1 also requires every key to
    // be present.
    p.settings.set ("kb_mode", 2.0);
    const auto text = juce::JSON::toString (nv::presetToJson9 (p), false);
    const char* keys[] = { "\"name\"", "\"category\"", "\"panel\"", "\"settings\"", "\"cables\"", "\"keyseq\"" };
    int last = -1;
    for (const char* key : keys)
    {
        const int at = text.indexOf (key);
        EXPECT_GT (at, last) << key;
        last = at;
    }
    // Every panel row is written, defaults included, in row order.
    const auto json = nv::presetToJson9 (p);
    // Every row is written even though none was changed from its default: the count matches the
    // panel size and the names follow row order.
    const auto& panel = json["panel"].getDynamicObject()->getProperties();
    ASSERT_EQ (panel.size(), nv::kPanelCount9);
    for (int row = 0; row < nv::kPanelCount9; ++row)
        EXPECT_EQ (panel.getName (row).toString(), nv::panelParam9 (row).id);
    // A zero-length sequence is still written, as an empty array rather than left out.
    EXPECT_TRUE (json["keyseq"].isArray());
    EXPECT_EQ (json["keyseq"].size(), 0);
}

TEST (PresetFormat, WrittenRecordReadsBackEqual)
{
    nv::Preset9 p;
    // Quotes and a two-byte UTF-8 character test escaping and decoding both ways; the assert after
    // the round trip first confirms that the literal really ends in U+00E9.
    p.name = juce::String (juce::CharPointer_UTF8 ("Round \"Trip\" \xc3\xa9")); // ends in U+00E9
    p.category = "Drone";
    // Continuous rows (kind 0) get distinct fractions, for example row 3 gives (111 % 101) / 100 +
    // 0.001 = 0.101; stepped rows get row % kind, a whole value below kind. Both are compared
    // exactly after the round trip.
    for (int row = 0; row < nv::kPanelCount9; ++row)
        p.panel[row] = nv::panelParam9 (row).kind == 0 ? (float) ((row * 37) % 101) / 100.0f + 0.001f
                                                       : (float) (row % (int) nv::panelParam9 (row).kind);
    p.settings.set ("kb_mode", 2.0);
    p.settings.set ("kb_bpm", 118.0);
    p.cables.push_back ({ nv::jk9::seq_cvout, nv::jk9::vcoa_voct, "red" });
    p.cables.push_back ({ nv::jk9::ega_out, nv::jk9::flt_cvl, "white" });
    p.keySeqLength = 5;
    // All seven values are copied in, but with a length of 5 only 0, 3, -1, 7 and 12 are written;
    // 99 and 98 come back as -1.
    const int steps[] = { 0, 3, -1, 7, 12, 99, 98 }; // entries past the length are not written
    std::copy (std::begin (steps), std::end (steps), p.keySeq);

    const auto text = juce::JSON::toString (nv::presetToJson9 (p), false);
    const auto q = nv::presetFromJson9 (juce::JSON::parse (text));

    ASSERT_EQ (p.name.getLastCharacter(), (juce::juce_wchar) 0xe9);
    EXPECT_EQ (q.name, p.name);
    EXPECT_EQ (q.category, p.category);
    for (int row = 0; row < nv::kPanelCount9; ++row)
        EXPECT_EQ (q.panel[row], p.panel[row]) << nv::panelParam9 (row).id;
    EXPECT_EQ (q.settings, p.settings);
    EXPECT_EQ (q.cables, p.cables);
    EXPECT_EQ (q.keySeqLength, 5);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (q.keySeq[i], i < 5 ? steps[i] : -1);
}

TEST (PresetFormat, UnknownMembersSuchAsDemoGesturesAreIgnored)
{
    // Members outside the record's keys are skipped whole, even the nested "panel" inside "extra",
    // so d1_tune1 stays at 0.5.
    const auto p = fromText (R"({"name": "X", "demoKeys": "1 2", "demoNotes": "C3", "extra": {"panel": 1}})");
    EXPECT_EQ (p.name, "X");
    EXPECT_EQ (p.panel[nv::d1_tune1], 0.5f);
}

TEST (PresetFormat, DeeplyNestedTextIsRefusedBeforeParsing)
{
    // Text nested this deeply is refused and returns void without being parsed. A depth of four
    // still parses, and brackets inside a string are not counted, so 500 of them come back as a
    // 500-character name.
    EXPECT_TRUE (nv::parseJson9 (juce::String::repeatedString ("[", 100000)).isVoid());
    EXPECT_TRUE (nv::parseJson9 (juce::String::repeatedString ("{\"a\":", 5000)).isVoid());
    // Brackets inside strings do not count towards the depth.
    const auto ok = nv::parseJson9 ("{\"name\": \"" + juce::String::repeatedString ("[", 500) + "\"}");
    EXPECT_EQ (ok["name"].toString().length(), 500);
    EXPECT_TRUE (nv::parseJson9 ("[[[[1]]]]").isArray());
}
