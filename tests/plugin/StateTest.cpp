// The plug-in state blob: layout, round trip, controller map, partial and
// hostile states.

#include "PresetTestSupport.h"

#include <cmath>
#include <cstring>

namespace
{
using State = TempPresetFolder;

// Wraps hand-written XML in the same header the processor writes: tag, length, then text. Tests
// can then feed any tree to setStateInformation.
juce::MemoryBlock blobOf (const juce::String& xml)
{
    juce::MemoryBlock block;
    DRV9Processor::copyXmlToBinary (*juce::parseXML (xml), block);
    return block;
}

// Every parameter's plain value, in host order.
std::vector<float> snapshot (DRV9Processor& p)
{
    // Values are compared with plain equality later, so a snapshot taken before and after a
    // rejected blob must match exactly.
    std::vector<float> values;
    for (const auto& id : p.parameterIds())
        values.push_back (p.parameterTree().getRawParameterValue (id)->load());
    return values;
}

void setState (DRV9Processor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}
} // namespace

// Preset 17 is loaded first so that the name and the cable list in the blob are not empty and can
// be checked.
TEST_F (State, BlobLayoutAndRootAttributes)
{
    auto& p = makeProcessor();
    p.loadPreset (17);
    p.midiLearn().assign (74, nv::flt_freq_l);
    p.midiLearn().assign (7, nv::master);
    // An extra parameter is addressed by its combined index, which counts on from the last panel
    // parameter.
    p.midiLearn().assign (20, nv::kPanelCount9 + nv::extIndex9 ("kb_bpm"));

    juce::MemoryBlock block;
    p.getStateInformation (block);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::string ((const char*) bytes, 4), "VC2!");
    // The blob is a 4-byte tag, a 4-byte little-endian length, the XML text and one terminating
    // zero byte. For a 1000-byte text the block is 1009 bytes.
    const uint32_t length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (block.getSize(), 8u + length + 1u);
    EXPECT_EQ (bytes[8 + length], 0);

    const auto xml = DRV9Processor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("DRV9"));
    // Exactly four root attributes in this order, so an added or reordered attribute fails here.
    ASSERT_EQ (xml->getNumAttributes(), 4);
    EXPECT_EQ (xml->getAttributeName (0), "presetName");
    EXPECT_EQ (xml->getAttributeName (1), "cables");
    EXPECT_EQ (xml->getAttributeName (2), "keyseq");
    EXPECT_EQ (xml->getAttributeName (3), "midiMap");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Berlin Five");
    // The map is written in ascending controller order using parameter ids, not in assignment
    // order: 74 was assigned first but comes last.
    EXPECT_EQ (xml->getStringAttribute ("midiMap"), "7=master,20=kb_bpm,74=flt_freq_l");
    EXPECT_EQ (xml->getStringAttribute ("keyseq"), "[]");
    EXPECT_TRUE (
        xml->getStringAttribute ("cables").startsWith (R"([{"src": "seq_cvout", "dst": "vcoa_voct", "color": "red"})"));
    // There is one PARAM child per parameter, panel and extra alike.
    EXPECT_EQ (xml->getNumChildElements(), nv::kParamCount9);
    auto* tune = xml->getChildByAttribute ("id", "d1_tune1");
    ASSERT_NE (tune, nullptr);
    EXPECT_TRUE (tune->hasTagName ("PARAM"));
    EXPECT_EQ (tune->getDoubleAttribute ("value"), 0.5);
}

TEST_F (State, RoundTripRestoresEverythingButTheProgram)
{
    auto& source = makeProcessor();
    source.loadPreset (24); // 16 key steps
    for (int row = 0; row < nv::kPanelCount9; ++row)
    {
        const auto& r = nv::panelParam9 (row);
        // Rows of kind 0 get a spread fraction: row 2 gives 106 % 97 = 9, so 9/96 = 0.09375. Other
        // rows get (row + 1) modulo kind, an integer below kind.
        source.setValue (row, r.kind == 0 ? (float) ((row * 53) % 97) / 96.0f : (float) ((row + 1) % (int) r.kind));
    }
    for (const auto& e : nv::extParams9())
        source.setExtValue (e.id, e.kind == 0 ? e.min + 0.37f * (e.max - e.min) : (float) (e.kind - 1));
    // The same source and destination pair appears twice with different colours. The target must
    // match whatever list the source kept.
    source.setCables ({ { nv::jk9::lfoa_out, nv::jk9::d1_cvin, "red" },
                        { nv::jk9::lfoa_out, nv::jk9::d1_cvin, "white" },
                        { nv::jk9::ef_env, nv::jk9::fx_cvz, "green" } });
    source.midiLearn().assign (1, nv::joy_x);
    source.midiLearn().assign (127, nv::kParamCount9 - 1);
    // The preset loaded here carries a name with non-ASCII and XML-special characters and a 5-step
    // sequence. Preset 24's 16 steps must therefore not come back.
    source.loadPresetData (
        [&]
        {
            auto r = source.currentAsPreset (juce::String (juce::CharPointer_UTF8 ("\xc3\x9cn\xc3\xaf"
                                                                                   "code & <name>")),
                                             "");
            r.keySeqLength = 5;
            const int steps[5] = { 12, -1, 0, 127, -48 };
            std::copy (std::begin (steps), std::end (steps), r.keySeq);
            return r;
        }());
    // Snapshots are taken after all setting, so the expected values include any adjustment the
    // processor made.
    const auto expected = snapshot (source);
    const auto expectedCables = source.cables();

    juce::MemoryBlock block;
    source.getStateInformation (block);

    // The target starts from a different preset, so every value it ends with must come from the
    // blob.
    DRV9Processor target (folder);
    target.loadPreset (7);
    setState (target, block);

    const auto restored = snapshot (target);
    ASSERT_EQ (restored.size(), 229u);
    for (size_t i = 0; i < restored.size(); ++i)
        EXPECT_FLOAT_EQ (restored[i], expected[i]) << target.parameterIds()[(int) i];
    EXPECT_EQ (target.getCurrentPresetName(), juce::String (juce::CharPointer_UTF8 ("\xc3\x9cn\xc3\xaf"
                                                                                    "code & <name>")));
    EXPECT_EQ (target.cables(), expectedCables);
    // The cable table is indexed by destination jack and holds the source jack.
    EXPECT_EQ (target.cableStore().table()[(size_t) nv::jk9::d1_cvin], nv::jk9::lfoa_out);
    EXPECT_EQ (target.cableStore().table()[(size_t) nv::jk9::fx_cvz], nv::jk9::ef_env);
    const auto seq = target.currentAsPreset ("", "");
    ASSERT_EQ (seq.keySeqLength, 5);
    EXPECT_EQ (seq.keySeq[3], 127);
    EXPECT_EQ (seq.keySeq[4], -48);
    for (int c = 0; c < 128; ++c)
        EXPECT_EQ (target.midiLearn().mapping (c), source.midiLearn().mapping (c)) << c;
    // The program number is not part of the state, so the target keeps the 7 it loaded.
    EXPECT_EQ (target.getCurrentProgram(), 7);
}

// Tokens are comma-separated controller=id pairs. A token that is malformed, outside 0..127 or
// names an unknown id is dropped on its own, while the rest still load.
TEST_F (State, ControllerMapTokens)
{
    struct Case
    {
        const char* text;
        std::vector<std::pair<int, int>> mapped; // controller, combined index
    };
    const int bpm = nv::kPanelCount9 + nv::extIndex9 ("kb_bpm");
    // "x" also reads as controller 0 and the later token wins, so controller 0 ends on width. Ids
    // are case-sensitive ("Master"), a number too large to read is dropped, and "7==master" names
    // an id that does not exist.
    const Case cases[] = {
        { "7=master,74=flt_freq_l", { { 7, nv::master }, { 74, nv::flt_freq_l } } },
        { "200=master,7=nothing,74=flt_freq_l", { { 74, nv::flt_freq_l } } },
        { "-1=master,128=master,127=kb_bpm", { { 127, bpm } } },
        { "=master,x=width", { { 0, nv::width } } }, // no number reads as controller 0
        { "5master,6=,7==master,8=Master", {} },
        { "99999999999999999999=master,3=master,4=master", { { 3, nv::master }, { 4, nv::master } } },
        { "", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto& p = makeProcessor();
        // The count check below proves this mapping is gone, so a loaded map replaces the old one
        // rather than merging with it.
        p.midiLearn().assign (50, nv::d1_tune1); // replaced by whatever the state holds
        setState (p, blobOf (juce::String ("<DRV9 midiMap=\"") + c.text + "\"/>"));
        int mappedCount = 0;
        for (int cc = 0; cc < 128; ++cc)
            mappedCount += p.midiLearn().mapping (cc) >= 0 ? 1 : 0;
        EXPECT_EQ (mappedCount, (int) c.mapped.size());
        for (const auto& [cc, index] : c.mapped)
            EXPECT_EQ (p.midiLearn().mapping (cc), index);
    }

    // A state without the attribute clears the map.
    auto& p = makeProcessor();
    p.midiLearn().assign (3, nv::master);
    setState (p, blobOf ("<DRV9/>"));
    EXPECT_EQ (p.midiLearn().mapping (3), -1);
}

// Parameters the state omits go back to their defaults instead of keeping current values: width
// 0.9 becomes 0.5, quality 2 becomes 1, output -12 becomes 0.
TEST_F (State, MissingAndNonFiniteParametersTakeTheirDefaults)
{
    auto& p = makeProcessor();
    p.setValue (nv::width, 0.9f);
    p.setValue (nv::fx_y, 0.9f);
    p.setExtValue ("quality", 2.0f);
    p.setExtValue ("output", -12.0f);
    p.setExtValue ("kb_bpm", 40.0f);

    // Only d1_tune1 holds a usable value and the unknown id is ignored. The missing cables and
    // keyseq attributes leave both empty.
    setState (p, blobOf (R"(<DRV9 presetName="Partial">
                              <PARAM id="d1_tune1" value="0.125"/>
                              <PARAM id="kb_bpm" value="nan"/>
                              <PARAM id="fx_y" value="inf"/>
                              <PARAM id="not_a_param" value="3"/>
                            </DRV9>)"));
    EXPECT_EQ (p.parameterTree().getRawParameterValue ("d1_tune1")->load(), 0.125f);
    EXPECT_FLOAT_EQ (p.parameterTree().getRawParameterValue ("width")->load(), 0.5f);
    EXPECT_EQ (p.parameterTree().getRawParameterValue ("quality")->load(), 1.0f); // system settings too
    EXPECT_EQ (p.parameterTree().getRawParameterValue ("output")->load(), 0.0f);
    EXPECT_EQ (p.parameterTree().getRawParameterValue ("lfoa_wave")->load(), 1.0f);
    for (const auto& id : p.parameterIds())
        EXPECT_TRUE (std::isfinite (p.parameterTree().getRawParameterValue (id)->load())) << id;
    // NaN and infinity give the defaults: 120 for kb_bpm and 0.5 for fx_y.
    EXPECT_EQ (p.parameterTree().getRawParameterValue ("kb_bpm")->load(), 120.0f);
    EXPECT_EQ (p.parameterTree().getRawParameterValue ("fx_y")->load(), 0.5f);
    EXPECT_EQ (p.getCurrentPresetName(), "Partial");
    EXPECT_TRUE (p.cables().empty());
    EXPECT_EQ (p.currentAsPreset ("", "").keySeqLength, 0);
}

// A stored value that is not a finite number gives the parameter its
// default; a finite one beyond the range, even one too large for a float, is
// clamped to the range. One parameter of each kind: "Keys Tempo" 10..300
// (default 120), "FX Y" 0..1 (0.5), "Keys Mode" three choices (index 0) and
// "LFO A Wave", whose stored default 2 lies beyond its 0..1 range.
TEST_F (State, NonFiniteAndHugeValuesHaveOneRestoredValueEach)
{
    struct Case
    {
        const char* text;
        float bpm, fxY, kbMode, lfoWave;
    };
    // 1e39 exceeds the float range but is a finite double, so it clamps to each maximum, e.g. 300
    // for the tempo and 2 for the last mode. 1e400 is beyond a double, so it reads as infinite and
    // takes the defaults.
    const Case cases[] = {
        { "nan", 120.0f, 0.5f, 0.0f, 1.0f },   { "NaN", 120.0f, 0.5f, 0.0f, 1.0f },
        { "inf", 120.0f, 0.5f, 0.0f, 1.0f },   { "-inf", 120.0f, 0.5f, 0.0f, 1.0f },
        { "1e39", 300.0f, 1.0f, 2.0f, 1.0f },  { "-1e39", 10.0f, 0.0f, 0.0f, 0.0f },
        { "1e308", 300.0f, 1.0f, 2.0f, 1.0f }, { "1e400", 120.0f, 0.5f, 0.0f, 1.0f },
    };
    // One processor serves every case, which is why each pass resets the four values first.
    auto& p = makeProcessor();
    for (const auto& c : cases)
    {
        // Start away from every expected value so that each one is a change.
        p.setExtValue ("kb_bpm", 40.0f);
        p.setValue (nv::fx_y, 0.25f);
        p.setExtValue ("kb_mode", 1.0f);
        p.setValue (nv::lfoa_wave, 0.3f);
        const juce::String v (c.text);
        setState (p, blobOf ("<DRV9><PARAM id=\"kb_bpm\" value=\"" + v + "\"/><PARAM id=\"fx_y\" value=\"" + v +
                             "\"/><PARAM id=\"kb_mode\" value=\"" + v + "\"/><PARAM id=\"lfoa_wave\" value=\"" + v +
                             "\"/></DRV9>"));
        EXPECT_EQ (p.parameterTree().getRawParameterValue ("kb_bpm")->load(), c.bpm) << c.text;
        EXPECT_EQ (p.parameterTree().getRawParameterValue ("fx_y")->load(), c.fxY) << c.text;
        EXPECT_EQ (p.parameterTree().getRawParameterValue ("kb_mode")->load(), c.kbMode) << c.text;
        EXPECT_EQ (p.parameterTree().getRawParameterValue ("lfoa_wave")->load(), c.lfoWave) << c.text;
        // The host sees the same value.
        EXPECT_EQ (p.parameterTree().getParameter ("kb_bpm")->convertFrom0to1 (
                       p.parameterTree().getParameter ("kb_bpm")->getValue()),
                   c.bpm)
            << c.text;
    }
}

// A malformed cable list or a connection from d1_cvin to lfoa_out, the reverse of the accepted
// one, yields no cables. The sequence is cut to 16 steps, and no step may exceed kKeySeqMax9.
TEST_F (State, CablesAndSequenceAttributes)
{
    struct Case
    {
        const char* cables;
        const char* keyseq;
        size_t numCables;
        int steps;
    };
    // A JSON object instead of an array gives no cables. "[1e99]" still yields one step, kept
    // within the maximum, and 18 steps are cut to 16.
    const Case cases[] = {
        { R"([{"src":"lfoa_out","dst":"d1_cvin"}])", "[1,2,3]", 1, 3 },
        { "not json", "{", 0, 0 },
        { R"([{"src":"d1_cvin","dst":"lfoa_out"}])", "[]", 0, 0 },
        { "", "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17]", 0, 16 },
        { R"({"src":"lfoa_out","dst":"d1_cvin"})", "[1e99]", 0, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cables);
        auto& p = makeProcessor();
        // Preset 24's 16 steps are pending, so an unreadable keyseq must leave zero steps rather
        // than keep them.
        p.loadPreset (24); // 16 steps pending
        auto xml = juce::parseXML ("<DRV9/>");
        xml->setAttribute ("presetName", "S");
        xml->setAttribute ("cables", c.cables);
        xml->setAttribute ("keyseq", c.keyseq);
        juce::MemoryBlock block;
        DRV9Processor::copyXmlToBinary (*xml, block);
        setState (p, block);
        EXPECT_EQ (p.cables().size(), c.numCables);
        const auto r = p.currentAsPreset ("", "");
        EXPECT_EQ (r.keySeqLength, c.steps);
        for (int i = 0; i < r.keySeqLength; ++i)
            EXPECT_LE (r.keySeq[i], nv::kKeySeqMax9);
    }
}

// Each bad blob must leave the parameters, cables, preset name and controller map as they were.
TEST_F (State, RejectedBlobsChangeNothing)
{
    auto& p = makeProcessor();
    p.loadPreset (17);
    p.setValue (nv::width, 0.9f);
    p.midiLearn().assign (9, nv::master);
    const auto before = snapshot (p);
    const auto cablesBefore = p.cables();

    juce::MemoryBlock good;
    {
        // A fresh processor supplies a valid blob. It is scoped so that only its bytes outlive it.
        DRV9Processor other (folder);
        other.getStateInformation (good);
    }

    // The cases are: header only, half a header, empty, wrong tag, zero length, a foreign root
    // element, truncated XML, and text that does not parse.
    std::vector<juce::MemoryBlock> blobs;
    blobs.emplace_back (good.getData(), 8); // 8 bytes: header only
    blobs.emplace_back (good.getData(), 4);
    blobs.emplace_back(); // empty
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    blobs.push_back (wrongMagic);
    auto zeroLength = good;
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    blobs.push_back (zeroLength);
    blobs.push_back (
        blobOf ("<OTHER presetName=\"x\"><PARAM id=\"width\" value=\"0.1\"/></OTHER>")); // not this instrument's tree
    blobs.emplace_back (good.getData(), good.getSize() / 2);                             // truncated XML
    juce::MemoryBlock garbage;
    garbage.append ("VC2!", 4);
    // The length is stored little-endian as the header requires, whatever the machine's byte
    // order.
    const uint32_t len = juce::ByteOrder::swapIfBigEndian ((uint32_t) 20);
    garbage.append (&len, 4);
    garbage.append ("<<<<not xml at all>>>", 20);
    blobs.push_back (garbage);

    for (size_t i = 0; i < blobs.size(); ++i)
    {
        SCOPED_TRACE (i);
        setState (p, blobs[i]);
        EXPECT_EQ (snapshot (p), before);
        EXPECT_EQ (p.cables(), cablesBefore);
        EXPECT_EQ (p.getCurrentPresetName(), "Berlin Five");
        EXPECT_EQ (p.midiLearn().mapping (9), (int) nv::master);
    }
    // A null pointer with a nonzero size is ignored too.
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (snapshot (p), before);
}

TEST_F (State, LengthBeyondTheBlobReadsWhatIsThere)
{
    // The stated length is capped by the bytes actually present.
    auto& p = makeProcessor();
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    // The stated length far exceeds the blob and there is no trailing zero byte, yet the XML that
    // is present is still read.
    const uint32_t huge = juce::ByteOrder::swapIfBigEndian (0xFFFFFFF0u);
    block.append (&huge, 4);
    const char* xml = R"(<DRV9 presetName="Long"><PARAM id="width" value="0.25"/></DRV9>)";
    block.append (xml, std::strlen (xml));
    setState (p, block);
    EXPECT_EQ (p.getCurrentPresetName(), "Long");
    EXPECT_EQ (p.parameterTree().getRawParameterValue ("width")->load(), 0.25f);
}
