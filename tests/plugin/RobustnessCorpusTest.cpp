// The crafted corpus of the fuzz targets, replayed as ordinary tests: hostile
// preset text and state blobs must neither crash nor leave a broken instrument.

#include "../fuzz/FuzzTargets9.h"
#include "PresetTestSupport.h"

#include <cstring>

namespace
{
void replayPreset (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    nv::fuzz::presetJson (reinterpret_cast<const uint8_t*> (utf8.data()), utf8.size());
}

juce::String repeated (const char* s, int n)
{
    return juce::String::repeatedString (s, n);
}
} // namespace

TEST (RobustnessCorpus, PresetText)
{
    const juce::String cases[] = {
        // truncated
        R"({"name": "T", "panel": {"d1_tu)",
        R"({"cables": [{"src": "lfoa_out", "dst")",
        "{",
        "[",
        "\"",
        "",
        // wrong types everywhere
        R"({"name": {}, "category": [], "panel": "x", "settings": 1, "cables": "lfoa_out", "keyseq": "0,1"})",
        R"({"panel": {"d1_tune1": [], "master": {}, "width": null, "fx_x": "1e5"}, "cables": [1, "a", [], null]})",
        R"({"cables": [{"src": 5, "dst": 2.5, "color": {}}], "keyseq": [[1], {"a": 1}, "x"]})",
        // numbers out of every range, and the non-numbers JSON has no words for
        R"({"panel": {"d1_tune1": 1e308, "d1_tune2": -1e308, "master": 1e999, "width": -1e999}, "keyseq": [1e999, -1e999, 9223372036854775807, -9223372036854775808]})",
        R"({"panel": {"d1_tune1": NaN, "master": Infinity}, "keyseq": [NaN, -Infinity]})",
        R"({"settings": {"kb_bpm": 1e400, "kb_mode": -1e400, "": 3}})",
        // huge arrays
        "{\"keyseq\": [" + repeated ("2147483647,", 50000) + "1]}",
        "{\"cables\": [" + repeated (R"({"src": "lfoa_out", "dst": "d1_cvin"},)", 20000) + "{}]}",
        "{\"panel\": {" + repeated (R"("d1_tune1": 0.1, )", 20000) + "\"master\": 0.5}}",
        // deep nesting, at the top and inside members
        repeated ("[", 200000),
        repeated ("{\"a\":", 100000),
        "{\"panel\": " + repeated ("[", 100000) + "}",
        "{\"keyseq\": [" + repeated ("[", 60) + repeated ("]", 60) + "]}",
        // odd text
        juce::String (juce::CharPointer_UTF8 ("{\"name\": \"\\u0000\\ud800\xe2\x82\xac\", \"cables\": [{\"src\": "
                                              "\"lfoa_out\\u0000\", \"dst\": \"d1_cvin\"}]}")),
    };
    for (const auto& text : cases)
    {
        SCOPED_TRACE (text.substring (0, 80).toStdString());
        replayPreset (text);
    }

    // What the reader made of two of them.
    const auto huge = nv::presetFromJson9 (nv::parseJson9 (cases[12]));
    EXPECT_EQ (huge.keySeqLength, 16);
    EXPECT_EQ (huge.keySeq[15], nv::kKeySeqMax9);
    const auto many = nv::presetFromJson9 (nv::parseJson9 (cases[13]));
    EXPECT_EQ (many.cables.size(), 20000u);
}

TEST (RobustnessCorpus, MalformedUtf8)
{
    // Lead bytes without their continuation bytes, at the very end of the text
    // (found by the fuzzer: walking such text stepped past its end), overlong
    // forms and surrogates.
    const std::string cases[] = {
        "\xe4\xe4\xe4"
        "egb_l\xe4\xe4",
        "{\"name\": \"\xc3\"}",
        "{\"name\": \"abc\xf0\x9f\x98",
        "{\"panel\": {\"d1_tune1\xe4\": 1}, \"cables\": [{\"src\": \"lfoa_out\xc0\xaf\", \"dst\": \"d1_cvin\"}]}",
        "{\"name\": \"\xed\xa0\x80\xff\xfe\"}",
    };
    for (const auto& c : cases)
        nv::fuzz::presetJson (reinterpret_cast<const uint8_t*> (c.data()), c.size());

    EXPECT_EQ (nv::utf8Text9 ("a\xe4", 2), "a?");
    EXPECT_EQ (nv::utf8Text9 ("\xc3\xa9t\xc3", 4), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t?")));
    EXPECT_EQ (nv::utf8Text9 ("\xc0\xaf", 2), "??");
    const auto named = nv::presetFromJson9 (nv::parseJson9 (
        juce::String::fromUTF8 ("{\"name\": \"Caf\xe9\"}", (int) std::strlen ("{\"name\": \"Caf\xe9\"}"))));
    EXPECT_EQ (named.name, "Caf?"); // a Latin-1 byte survives as a mark, the rest of the preset reads

    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor p{ juce::File() };
    const std::string blob = "<DRV9 presetName=\"x\xe4\xe4\"><PARAM id=\"width\" value=\"0.25\"/></DRV9>\xe4";
    nv::fuzz::stateBlob (p, reinterpret_cast<const uint8_t*> (blob.data()), blob.size());
    EXPECT_EQ (p.getCurrentPresetName(), "x??");
    EXPECT_EQ (p.parameterTree().getRawParameterValue ("width")->load(), 0.25f);
}

TEST (RobustnessCorpus, StateBlobs)
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor p{ juce::File() };
    p.loadPreset (17);

    std::vector<std::string> cases = {
        "",
        "V",
        "VC2!",
        "VC2!\x05\x00\x00\x00<DRV9",
        "VC2!\xff\xff\xff\xff<DRV9/>",
        std::string ("VC2!\x00\x00\x00\x00<DRV9/>", 15),
        "<DRV9",
        "<DRV9><PARAM id=\"width\" value=",
        "<NOT_DRV9 presetName=\"x\"/>",
        R"(<DRV9 presetName="n" cables="[[[[[[[[[[" keyseq="[1e999, NaN]" midiMap="7=master,7=width,-5=x,1000000000000000000000=master"/>)",
        R"(<DRV9><PARAM id="width" value="nan"/><PARAM id="master" value="-inf"/><PARAM id="quality" value="1e39"/><PARAM value="1"/><PARAM id="width" value="0.1"/></DRV9>)",
        "<DRV9 midiMap=\"" + std::string (100000, ',') + "\"/>",
        "<DRV9 keyseq=\"[" + std::string (100000, '[') + "\"/>",
        "<DRV9>" + std::string (3000, '<').append ("a>") + "</DRV9>",
    };
    // Found by the fuzzer: a processing instruction left open inside the tree.
    cases.emplace_back ("\x56\x43\x32\x21\xd1\x00\x00\x00\x3c\x44\x52\x56\x39\x20\x70\x72\x65\x73\x65\x74\x4e\x61\x6d\x65\x3d\x22\x53\xa2\x65\x64\x22\x20\x63\x61\x62\x6c\x65\x73\x3d\x27\x5b\x3a\x22\x73\x72\x63\x22\x3a\x20\x22\x6c\x66\x6f\x61\x5f\x6f\x75\x74\x22\x2c\x20\x22\x64\x73\x27\x20\x6b\x61\x79\x73\x65\x71\x3d\x22\x5b\x30\x2c\x33\x2c\x37\x5d\x22\x20\x6d\x69\x64\x69\x4d\x61\x70\x3d\x22\x34\x3d\x6d\x61\x73\x74\x65\x72\x2c\x37\x34\x2d\x66\x6c\x74\x5f\x66\x3b\x72\x65\x71\x5f\x6c\x22\x3e\x3c\x50\x41\x52\x41\x4d\x20\x69\x64\x3d\x22\x77\x69\x64\x74\x68\x22\x20\x76\x61\x6c\x75\x65\x3d\x22\x30\x2e\x31\x22\x2f\x3e\x3c\x50\x41\x52\x41\x4d\x20\x69\x64\x3d\x22\x6b\x62\x5f\x62\x70\x6d\x22\x20\x76\x61\x6b\x61\x79\x73\x6c\xc3\x65\x3d\x22\x38\x39\x22\x2f\x52\x2f\x3e\x3c\xcb\x56\x44\x34\xcb\xcb\xcb\xcb\xcb\xcb\xcb\x3e\xcb\xcb\x00", 201);
    // Found by the fuzzer: a '<' inside a tag sends the parser into a loop.
    cases.emplace_back ("\x3c\x44\x52\x56\x39\x20\x70\x72\x65\x73\x65\x74\x4e\x61\x6d\x65\x3d\x22\x53\x65\x65\x64\x22\x20\x63\x61\x62\x6c\x65\x73\x3d\x27\x5b\x7b\x22\x76\x69\x6e\x22\x64\x31\x5f\x63\x76\x69\x6e\x22\x2c\x20\x22\x63\x4d\x61\x70\x3d\x6f\x6c\x6f\x72\x22\x3a\x20\xff\xff\xff\x22\x72\x65\x64\x22\x7d\x5d\x27\x20\x6b\x65\x79\x73\x65\x71\x61\x70\x3d\x22\x37\x3d\x6d\x61\x73\x74\x65\x72\x2c\x37\x34\x3d\x66\x6c\x74\x5f\x66\x72\x65\x71\x5f\x6c\x22\x3e\x3c\x50\x41\x52\x41\x4d\x20\x69\x5f\x62\x70\x6d\x22\x20\x76\x3c\xcb\x43\x61\x6c\x75\x65\x3d\x22\x39\x30\x22\x2f\x3e\x3c\x2f\x44\x52\x39\x20\x70\x72\x3f\x3f\x3e\x3f\x65\x73\x65\x74\x4e\x61\x6d\x65\x3d\x22\x53\x65\x65\x64\x22\x20\x63\x61\x62\xbe\x65\x73\x3d\x27\x5b\x7b\x3f\x3f\x3f\x3f\x22\x73\x72\x56\x39\x2a\xa9\x43\x3e\x3c\x01\x00\x00\x00\x56", 194);
    // Markup the instrument never writes.
    cases.emplace_back ("<DRV9><!-- note --></DRV9>");
    cases.emplace_back ("<DRV9><![CDATA[x]]></DRV9>");
    cases.emplace_back ("<DRV9 presetName=\"a\"><PARAM id=\"width\" value=\"0.1\" <x/></DRV9>");
    std::string deep = "<DRV9>";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    cases.push_back (deep);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.substr (0, 80));
        nv::fuzz::stateBlob (p, reinterpret_cast<const uint8_t*> (c.data()), c.size());
    }

    // The instrument still saves and restores itself afterwards.
    p.loadPreset (17);
    juce::MemoryBlock block;
    p.getStateInformation (block);
    DRV9Processor q{ juce::File() };
    q.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (q.cables().size(), 5u);
    EXPECT_EQ (q.getCurrentPresetName(), "Berlin Five");
}
