// The built plug-ins as a host sees them: scanning, buses, parameters, any
// sample rate and block size, state recall, programs, bypass and the call
// patterns real hosts are known to produce.

#include "AudioThreadWatch.h"
#include "HostSupport.h"
#include "processor/Params9.h"

#include <gtest/gtest.h>

// The VST3 factory interface, to read the class ids the bundle declares.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/base/ipluginbase.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <cmath>
#include <thread>

using drv9host::Format;

namespace
{

constexpr int kParamCount = 229;

int combinedIndex (const char* id)
{
    for (int i = 0; i < nv::kPanelCount9; ++i)
        if (juce::String (nv::panelParam9 (i).id) == id)
            return i;
    const int e = nv::extIndex9 (id);
    return e >= 0 ? nv::kPanelCount9 + e : -1;
}

// The instrument's own parameters, in table order, as the host sees them.
// Left out: what a wrapper adds (the bypass switch, the VST3 program selector
// and the VST3 wrapper's MIDI controller slots, which hosts cannot automate).
// LV2 has no parameter order (JUCE's host sorts them by URI): they are put
// back into table order by their URI; unknown ones go to the end.
std::vector<juce::AudioProcessorParameter*> instrumentParams (juce::AudioPluginInstance& instance)
{
    std::vector<juce::AudioProcessorParameter*> result;
    for (auto* p : instance.getParameters())
        if (p != instance.getBypassParameter() && p->isAutomatable() && p->getName (100) != "Program")
            result.push_back (p);

    const auto prefix = juce::String (DRV9_LV2_URI) + ":";
    const auto rank = [&prefix] (juce::AudioProcessorParameter* p) {
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        if (hosted == nullptr || ! hosted->getParameterID().contains (prefix))
            return -1;
        const int i = combinedIndex (hosted->getParameterID().fromFirstOccurrenceOf (prefix, false, false).toRawUTF8());
        return i >= 0 ? i : 100000;
    };
    if (! result.empty() && rank (result.front()) >= 0)
        std::stable_sort (result.begin(), result.end(), [&rank] (auto* a, auto* b) { return rank (a) < rank (b); });
    return result;
}

// The host-side (normalised) default of combined parameter i. A continuous
// default passes through the parameter's range (the LFO waves store 2 and
// start at 1).
float expectedDefault (int i)
{
    if (i < nv::kPanelCount9)
    {
        const auto& row = nv::panelParam9 (i);
        return row.kind == 0 ? juce::jlimit (0.0f, 1.0f, row.def) : row.def / (float) (row.kind - 1);
    }
    const auto& e = nv::extParams9()[(size_t) (i - nv::kPanelCount9)];
    return (e.def - e.min) / (e.max - e.min);
}

// The value a new instance reports: the table default, or the "Init" preset's
// own value where it sets one (master 0.664, mixer volumes 1 and 2 at 0.6 and
// 3 to 10 at 0).
float startValue (int i)
{
    const juce::String id = i < nv::kPanelCount9 ? nv::panelParam9 (i).id : "";
    if (id == "master")
        return 0.664f;
    if (id == "mix_vol1" || id == "mix_vol2")
        return 0.6f;
    if (id.startsWith ("mix_vol"))
        return 0.0f;
    return expectedDefault (i);
}

const char* expectedName (int i)
{
    return i < nv::kPanelCount9 ? nv::panelParam9 (i).name : nv::extParams9()[(size_t) (i - nv::kPanelCount9)].name;
}

// Steps of combined parameter i: 0 for continuous parameters.
int choiceCount (int i)
{
    return i < nv::kPanelCount9 ? (int) nv::panelParam9 (i).kind : nv::extParams9()[(size_t) (i - nv::kPanelCount9)].kind;
}

// A value a host may send: any 0..1 value, or an exact choice position.
float randomValueFor (int i, juce::Random& random)
{
    const int n = choiceCount (i);
    if (n >= 2)
        return (float) random.nextInt (n) / (float) (n - 1);
    return random.nextFloat();
}

struct Renderer
{
    juce::AudioPluginInstance& instance;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    float peak = 0.0f;
    int badSamples = 0;

    explicit Renderer (juce::AudioPluginInstance& i) : instance (i) {}

    int channels() const
    {
        return juce::jmax (2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    }

    // One block: the buffer starts with a quiet input signal (the input bus,
    // where enabled, is the instrument's external input).
    void block (int n, bool bypassed = false)
    {
        buffer.setSize (channels(), juce::jmax (n, 1), false, false, true);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int s = 0; s < n; ++s)
                buffer.setSample (ch, s, 0.1f * std::sin (0.05f * (float) s));
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
        // A host bypasses through the plug-in's bypass parameter where it
        // has one (JUCE's LV2 hosting leaves that to the host).
        if (auto* bypass = instance.getBypassParameter())
            if ((bypass->getValue() >= 0.5f) != bypassed)
                bypass->setValue (bypassed ? 1.0f : 0.0f);
        if (bypassed)
            instance.processBlockBypassed (view, midi);
        else
            instance.processBlock (view, midi);
        midi.clear();
        for (int ch = 0; ch < instance.getTotalNumOutputChannels(); ++ch)
            for (int s = 0; s < n; ++s)
            {
                const float x = view.getSample (ch, s);
                if (! std::isfinite (x) || std::abs (x) > 1.0f)
                    ++badSamples;
                else
                    peak = juce::jmax (peak, std::abs (x));
            }
    }
};

// A burst of playing: drone keys 1 and 2 (notes 24, 25), keyboard notes,
// bend, the mod wheel and a controller, at random positions in the block.
void addRandomMidi (juce::MidiBuffer& midi, int n, juce::Random& random)
{
    const int events = random.nextInt (6);
    for (int e = 0; e < events; ++e)
    {
        const int pos = random.nextInt (juce::jmax (1, n));
        const int channel = 1 + random.nextInt (16);
        switch (random.nextInt (6))
        {
            case 0: midi.addEvent (juce::MidiMessage::noteOn (channel, 36 + random.nextInt (60), (juce::uint8) (1 + random.nextInt (127))), pos); break;
            case 1: midi.addEvent (juce::MidiMessage::noteOff (channel, 36 + random.nextInt (60)), pos); break;
            case 2: midi.addEvent (juce::MidiMessage::pitchWheel (channel, random.nextInt (16384)), pos); break;
            case 3: midi.addEvent (juce::MidiMessage::controllerEvent (channel, 1, random.nextInt (128)), pos); break;
            case 4: midi.addEvent (juce::MidiMessage::controllerEvent (channel, 74, random.nextInt (128)), pos); break;
            default: midi.addEvent (juce::MidiMessage::noteOn (channel, 24 + random.nextInt (6), (juce::uint8) 100), pos); break;
        }
    }
}

// The instrument's own state (what its getStateInformation writes) inside the
// host's state: JUCE's VST3 host keeps it in base64 in its XML (IComponent,
// followed by the wrapper's private data), JUCE's LV2 host in base64 in the
// Turtle text it saves (the plug-in's StateString property).
struct InnerState
{
    juce::MemoryBlock outer;
    juce::String base64; // the wrapped state as the host stores it
    int64_t begin = -1;  // where base64 starts in the LV2 text

    explicit InnerState (juce::AudioPluginInstance& instance)
    {
        instance.getStateInformation (outer);
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (outer.getData(), (int) outer.getSize()))
        {
            if (auto* component = xml->getChildByName ("IComponent"))
                base64 = component->getAllSubText().trim();
            return;
        }
        const auto text = outer.toString();
        const int key = text.indexOf ("StateString>");
        const int open = key >= 0 ? text.indexOfChar (key, '"') : -1;
        const int close = open >= 0 ? text.indexOfChar (open + 1, '"') : -1;
        if (close > open)
        {
            begin = open + 1;
            base64 = text.substring (open + 1, close);
        }
    }

    juce::MemoryBlock blob() const
    {
        juce::MemoryBlock b;
        b.fromBase64Encoding (base64);
        return b;
    }

    std::unique_ptr<juce::XmlElement> xml() const
    {
        const auto b = blob();
        return juce::AudioProcessor::getXmlFromBinary (b.getData(), (int) b.getSize());
    }

    // The host's state with the instrument's state replaced by `inner` (the
    // VST3 wrapper's private data after it kept).
    juce::MemoryBlock replacedBy (const juce::XmlElement& inner) const
    {
        juce::MemoryBlock ours;
        juce::AudioProcessor::copyXmlToBinary (inner, ours);
        const auto old = blob();
        juce::MemoryBlock result;
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (outer.getData(), (int) outer.getSize()))
        {
            const auto oldLength = old.getSize() >= 8 ? (size_t) juce::ByteOrder::littleEndianInt ((const char*) old.getData() + 4) + 9 : old.getSize();
            if (oldLength < old.getSize())
                ours.append ((const char*) old.getData() + oldLength, old.getSize() - oldLength);
            auto* component = xml->getChildByName ("IComponent");
            component->deleteAllTextElements();
            component->addTextElement (ours.toBase64Encoding());
            juce::AudioProcessor::copyXmlToBinary (*xml, result);
            return result;
        }
        const auto text = outer.toString();
        const auto replaced = text.substring (0, (int) begin) + ours.toBase64Encoding()
                              + text.substring ((int) begin + base64.length());
        result.append (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8() + 1);
        return result;
    }
};

// The instrument's own parameter values (plain, by id), read from the state it
// hands the host. JUCE's VST3 hosting keeps its own copy of every value and
// does not refresh it when the plug-in changes its patch itself (a program
// change), so program tests look at the plug-in's side.
std::map<juce::String, float> pluginSideValues (juce::AudioPluginInstance& instance)
{
    std::map<juce::String, float> result;
    if (auto tree = InnerState (instance).xml())
        for (auto* child : tree->getChildIterator())
            if (child->hasAttribute ("id"))
                result[child->getStringAttribute ("id")] = (float) child->getDoubleAttribute ("value");
    return result;
}

class HostTest : public testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
    {
        auto instance = drv9host::instantiate (GetParam(), sampleRate, blockSize);
        EXPECT_NE (instance, nullptr) << "cannot instantiate the " << drv9host::formatName (GetParam()) << " plug-in";
        return instance;
    }

    static void settle (juce::AudioPluginInstance& instance)
    {
        // Parameter changes and state reach hosted plug-ins with the next
        // processed block and the next turn of the message loop.
        Renderer r (instance);
        r.block (64);
        drv9host::pump();
    }

    static std::vector<float> values (juce::AudioPluginInstance& instance)
    {
        std::vector<float> v;
        for (auto* p : instrumentParams (instance))
            v.push_back (p->getValue());
        return v;
    }
};

std::string formatLabel (const testing::TestParamInfo<Format>& info)
{
    return drv9host::formatName (info.param);
}

} // namespace

TEST_P (HostTest, ScanFindsExactlyOneInstrumentInTheBundle)
{
    const auto found = drv9host::scan (GetParam());
    ASSERT_EQ (found.size(), 1);
    const auto& d = *found[0];
    EXPECT_EQ (d.name, "DRV9");
    EXPECT_EQ (d.manufacturerName, "Quendal");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_TRUE (d.numOutputChannels == 2 || d.numOutputChannels == 1) << d.numOutputChannels;

    if (GetParam() == Format::lv2)
    {
        // Every LV2 plug-in the host can see: ours is there exactly once.
        auto& lv2 = drv9host::format (Format::lv2);
        const auto all = lv2.searchPathsForPlugins (lv2.getDefaultLocationsToSearch(), true, false);
        int ours = 0;
        for (const auto& uri : all)
            ours += uri == DRV9_LV2_URI ? 1 : 0;
        EXPECT_EQ (ours, 1);
    }
}

TEST_P (HostTest, AcceptsMidiPlaysStereoAndTakesAnOptionalInput)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());

    const auto layout = instance->getBusesLayout();
    ASSERT_GE (layout.outputBuses.size(), 1);
    const auto out = layout.getMainOutputChannelSet();
    EXPECT_TRUE (out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono()) << out.getDescription();

    if (GetParam() == Format::lv2)
    {
        // JUCE's LV2 wrapper reads the input ports on every run, so the
        // bundle declares them required and hosts always connect them.
        ASSERT_GE (layout.inputBuses.size(), 1);
        EXPECT_EQ (layout.getMainInputChannelSet(), juce::AudioChannelSet::stereo());
    }
    // The input bus is optional: a host may run the instrument without it.
    else if (layout.inputBuses.size() > 0)
    {
        auto noInput = layout;
        noInput.inputBuses.getReference (0) = juce::AudioChannelSet::disabled();
        EXPECT_TRUE (instance->checkBusesLayoutSupported (noInput));
        auto stereoIn = layout;
        stereoIn.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        EXPECT_TRUE (instance->checkBusesLayoutSupported (stereoIn));
    }
}

// VST3 hosts list the parameters by index; LV2 hosts by URI (order is not
// part of LV2), so there the test checks names and defaults id by id.
TEST_P (HostTest, ShowsTheParametersInTableOrderWithTheirDefaults)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto params = instrumentParams (*instance);
    ASSERT_EQ ((int) params.size(), kParamCount);

    for (int i = 0; i < kParamCount; ++i)
    {
        EXPECT_EQ (params[(size_t) i]->getName (100), juce::String (expectedName (i))) << "parameter " << i;
        // A new instance plays "Init". LV2 hosts take their first values from
        // the bundle's declared defaults, which are therefore Init's values.
        const float declared = GetParam() == Format::lv2 ? startValue (i) : expectedDefault (i);
        EXPECT_NEAR (params[(size_t) i]->getDefaultValue(), declared, 1.0e-5f) << expectedName (i);
        EXPECT_NEAR (params[(size_t) i]->getValue(), startValue (i), 1.0e-5f) << expectedName (i);
    }

    // A few rows as the documentation states them (LV2 declares Init's 0.664
    // for Master).
    struct Row
    {
        int index;
        const char* name;
        float normalisedDefault;
    };
    const Row rows[] = {
        { 0, "Drone 1 Tune 1", 0.5f },
        { 76, "Master", GetParam() == Format::lv2 ? 0.664f : 0.75f },
        { 104, "LFO A Wave", 1.0f },
        { 192, "FX Cartridge L", 0.0f },
        { 193, "FX Cartridge R", 2.0f / 12.0f },
        { 194, "Ambient Light", 0.18f },
        { 215, "Keys Tempo", (120.0f - 10.0f) / 290.0f },
        { 226, "Oversampling", 0.5f },
        { 227, "Output", 24.0f / 30.0f },
        { 228, "Panel Colour", 0.0f },
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ (params[(size_t) row.index]->getName (100), row.name);
        EXPECT_NEAR (params[(size_t) row.index]->getDefaultValue(), row.normalisedDefault, 1.0e-5f) << row.name;
    }
}

TEST_P (HostTest, ChoiceParametersShowTheirLabels)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto params = instrumentParams (*instance);
    ASSERT_EQ ((int) params.size(), kParamCount);

    struct Case
    {
        const char* id;
        int index;
        const char* label;
    };
    const Case cases[] = {
        { "quality", 0, "1x" },       { "quality", 2, "4x" },
        { "panel", 3, "Blue" },       { "kb_scale", 11, "Pentatonic minor" },
        { "fx_cart_r", 12, "Ochre" }, { "vcoa_wave", 1, "tri" },
        { "kb_seqlen", 14, "16" },    { "long_rel", 1, "30 s" },
    };
    for (const auto& c : cases)
    {
        const int i = combinedIndex (c.id);
        ASSERT_GE (i, 0) << c.id;
        const float normalised = (float) c.index / (float) (choiceCount (i) - 1);
        EXPECT_EQ (params[(size_t) i]->getText (normalised, 100), c.label) << c.id << " choice " << c.index;
    }
}

// Any rate, any block size up to 4096, notes and automation on every block:
// the output stays finite and inside +-1.
TEST_P (HostTest, SurvivesEverySampleRateBlockSizeAndAutomationStorm)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto params = instrumentParams (*instance);
    ASSERT_EQ ((int) params.size(), kParamCount);

    juce::Random random (9001);
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        instance->releaseResources();
        instance->prepareToPlay (rate, 4096);
        Renderer r (*instance);
        r.midi.addEvent (juce::MidiMessage::noteOn (1, 24, (juce::uint8) 100), 0);
        r.midi.addEvent (juce::MidiMessage::noteOn (1, 25, (juce::uint8) 100), 0);

        int rendered = 0;
        while (rendered < (int) rate * 2)
        {
            const int n = 1 + random.nextInt (4096);
            for (int k = 0; k < 8; ++k)
            {
                const int i = random.nextInt (kParamCount);
                params[(size_t) i]->setValue (randomValueFor (i, random));
            }
            addRandomMidi (r.midi, n, random);
            r.block (n);
            rendered += n;
        }
        EXPECT_EQ (r.badSamples, 0) << "at " << rate << " Hz";
    }
}

TEST_P (HostTest, StateRestoresEveryParameterInANewInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    auto params = instrumentParams (*first);
    ASSERT_EQ ((int) params.size(), kParamCount);

    juce::Random random (77);
    for (int i = 0; i < kParamCount; ++i)
        params[(size_t) i]->setValue (randomValueFor (i, random));
    settle (*first);
    const auto saved = values (*first);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 8u);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    settle (*second);
    const auto restored = values (*second);

    ASSERT_EQ (restored.size(), saved.size());
    for (int i = 0; i < kParamCount; ++i)
        EXPECT_NEAR (restored[(size_t) i], saved[(size_t) i], 1.0e-4f) << expectedName (i);
}

// The host's program list is the preset list, and selecting "Init" brings
// back the Init patch while the system settings stay. VST3 hosts see the
// programs in list order; LV2 has no order (its presets are found by URI).
TEST_P (HostTest, ProgramChangeLoadsTheFactoryPreset)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_EQ (instance->getNumPrograms(), 29);

    juce::StringArray names;
    for (int k = 0; k < instance->getNumPrograms(); ++k)
        names.add (instance->getProgramName (k));
    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (names[0], "Init");
        EXPECT_EQ (names[1], "Cathedral of A");
        EXPECT_EQ (names[28], "Crushed Choir");
    }
    for (const char* name : { "Init", "Cathedral of A", "Sequenced Plates", "Crushed Choir" })
        EXPECT_TRUE (names.contains (name)) << name;
    const int init = names.indexOf ("Init"), other = names.indexOf ("Cathedral of A");
    ASSERT_GE (init, 0);
    ASSERT_GE (other, 0);

    const auto params = instrumentParams (*instance);
    params[(size_t) combinedIndex ("master")]->setValue (0.1f);
    params[(size_t) combinedIndex ("output")]->setValue (0.5f); // -9 dB, a system setting
    settle (*instance);

    instance->setCurrentProgram (other);
    settle (*instance);
    instance->setCurrentProgram (init);
    settle (*instance);

    EXPECT_EQ (instance->getCurrentProgram(), init);
    auto v = pluginSideValues (*instance);
    EXPECT_NEAR (v["master"], 0.664f, 1.0e-4f);
    EXPECT_NEAR (v["mix_vol1"], 0.6f, 1.0e-4f);
    EXPECT_NEAR (v["mix_vol3"], 0.0f, 1.0e-4f);
    EXPECT_NEAR (v["output"], -9.0f, 1.0e-3f);
}

// Hosts restoring a session often follow the state with a program change, to
// the program they remember or the one the plug-in reports: that echo keeps
// the restored patch. Any other program is the user's choice and loads at
// once (the LV2 host restores a state when it makes an instance, and a preset
// picked right after must load). LV2 hosts apply a preset as a state that
// names the program; JUCE's LV2 host reports the last preset it applied.
TEST_P (HostTest, AfterAStateRestoreOnlyAnEchoOfTheRestoredProgramIsIgnored)
{
    // JUCE's LV2 host orders the presets differently in every instance.
    const auto programIndex = [] (juce::AudioPluginInstance& instance, const char* name) {
        for (int k = 0; k < instance.getNumPrograms(); ++k)
            if (instance.getProgramName (k) == name)
                return k;
        ADD_FAILURE() << "no program " << name;
        return 0;
    };
    auto first = load();
    ASSERT_NE (first, nullptr);
    first->setCurrentProgram (programIndex (*first, "Low Choir"));
    settle (*first);
    auto params = instrumentParams (*first);
    ASSERT_EQ ((int) params.size(), kParamCount);
    juce::Random random (5);
    for (int i = 0; i < kParamCount; ++i)
        if (i != combinedIndex ("quality"))
            params[(size_t) i]->setValue (randomValueFor (i, random));
    settle (*first);
    const auto edited = pluginSideValues (*first);
    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_EQ (InnerState (*first).xml()->getStringAttribute ("presetName"), "Low Choir");

    // What "Sequenced Plates" sets, from an instance that only loaded it.
    auto reference = load();
    ASSERT_NE (reference, nullptr);
    reference->setCurrentProgram (programIndex (*reference, "Sequenced Plates"));
    settle (*reference);
    const auto plates = pluginSideValues (*reference);

    struct Case
    {
        const char* name;
        const char* program; // nullptr: the one the host reports after the restore
        bool keepsThePatch;
    };
    const Case cases[] = {
        { "the program the host reports", nullptr, true },
        { "the program the session remembered", "Low Choir", true },
        { "another program", "Sequenced Plates", false },
    };
    for (const auto& c : cases)
    {
        if (c.program == nullptr && GetParam() == Format::lv2)
            continue; // JUCE's LV2 host reports its own last preset, not the plug-in's program
        auto second = load();
        ASSERT_NE (second, nullptr);
        second->setStateInformation (state.getData(), (int) state.getSize());
        settle (*second);
        second->setCurrentProgram (c.program == nullptr ? second->getCurrentProgram() : programIndex (*second, c.program));
        settle (*second);
        const auto now = pluginSideValues (*second);
        const auto presetName = InnerState (*second).xml()->getStringAttribute ("presetName");
        ASSERT_EQ (now.size(), edited.size());
        if (c.keepsThePatch)
        {
            EXPECT_EQ (presetName, "Low Choir") << c.name;
            for (const auto& [id, value] : edited)
                EXPECT_NEAR (now.at (id), value, 1.0e-4f * juce::jmax (1.0f, std::abs (value))) << c.name << ": " << id;
        }
        else
        {
            EXPECT_EQ (presetName, "Sequenced Plates") << c.name;
            // The preset's panel; the system settings stay as restored.
            for (int i = 0; i < nv::kPanelCount9; ++i)
            {
                const juce::String id = nv::panelParam9 (i).id;
                EXPECT_NEAR (now.at (id), plates.at (id), 1.0e-4f * juce::jmax (1.0f, std::abs (plates.at (id)))) << c.name << ": " << id;
            }
            EXPECT_NEAR (now.at ("output"), edited.at ("output"), 1.0e-3f) << c.name;
        }
    }
}

// The call sequences hosts produce around preparation and bypass. After each
// the instrument keeps rendering finite, bounded output.
TEST_P (HostTest, SurvivesTheKnownHostCallPatterns)
{
    struct Pattern
    {
        const char* name;
        std::function<void (juce::AudioPluginInstance&, Renderer&)> run;
    };
    const Pattern patterns[] = {
        { "sample-rate change without releaseResources",
          [] (juce::AudioPluginInstance& p, Renderer& r) {
              p.prepareToPlay (96000.0, 512);
              r.block (512);
              p.prepareToPlay (44100.0, 256);
          } },
        { "release and re-prepare",
          [] (juce::AudioPluginInstance& p, Renderer& r) {
              r.block (512);
              p.releaseResources();
              p.prepareToPlay (48000.0, 1024);
          } },
        { "0-sample block", [] (juce::AudioPluginInstance&, Renderer& r) { r.block (0); } },
        { "block twice the prepared size",
          [] (juce::AudioPluginInstance& p, Renderer& r) {
              // VST3 forbids blocks above the prepared maximum, and JUCE's VST3
              // wrapper hands the plug-in scratch channels of exactly that
              // length: no plug-in survives it. Other formats may do it.
              if (p.getPluginDescription().pluginFormatName == "VST3")
                  return;
              p.prepareToPlay (48000.0, 256);
              r.block (512);
          } },
        { "bypass and back",
          [] (juce::AudioPluginInstance&, Renderer& r) {
              for (int k = 0; k < 4; ++k)
                  r.block (256, true);
          } },
    };

    for (const auto& pattern : patterns)
    {
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (48000.0, 512);
        Renderer r (*instance);
        r.midi.addEvent (juce::MidiMessage::noteOn (1, 24, (juce::uint8) 100), 0);
        r.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        r.block (512);
        pattern.run (*instance, r);
        for (int k = 0; k < 8; ++k)
            r.block (256);
        EXPECT_EQ (r.badSamples, 0) << pattern.name;
        drv9host::pump();
    }
}

TEST_P (HostTest, BypassedBlocksAreSilent)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);
    Renderer r (*instance);
    r.midi.addEvent (juce::MidiMessage::noteOn (1, 24, (juce::uint8) 100), 0);
    r.block (512);
    r.block (512, true);
    for (int ch = 0; ch < instance->getTotalNumOutputChannels(); ++ch)
        EXPECT_EQ (r.buffer.getMagnitude (ch, 0, 512), 0.0f) << "channel " << ch;
}

// A host that restores a session from a worker thread while the audio
// callback runs: no crash, no bad sample, and the last state wins.
TEST_P (HostTest, StateRestoreFromABackgroundThreadWhileAudioRuns)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);
    const auto params = instrumentParams (*instance);
    ASSERT_EQ ((int) params.size(), kParamCount);

    // Two different states, taken from the same instance.
    juce::Random random (31);
    juce::MemoryBlock states[2];
    std::vector<float> expected[2];
    for (int s = 0; s < 2; ++s)
    {
        for (int i = 0; i < kParamCount; ++i)
            if (i != combinedIndex ("quality"))
                params[(size_t) i]->setValue (randomValueFor (i, random));
        settle (*instance);
        expected[s] = values (*instance);
        instance->getStateInformation (states[s]);
    }

    std::atomic<bool> running { true }, workerDone { false };
    std::atomic<int> badSamples { 0 };
    std::thread audio ([&] {
        Renderer r (*instance);
        int k = 0;
        while (running.load())
        {
            if (k++ % 8 == 0)
                r.midi.addEvent (juce::MidiMessage::noteOn (1, 24 + (k % 6), (juce::uint8) 90), 0);
            r.block (256);
        }
        badSamples = r.badSamples;
    });
    std::thread worker ([&] {
        for (int k = 0; k < 40; ++k)
        {
            const auto& state = states[k % 2];
            instance->setStateInformation (state.getData(), (int) state.getSize());
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        workerDone = true;
    });
    // The message thread keeps running meanwhile, as in any host: hosted
    // plug-ins may need it to apply a state.
    while (! workerDone.load())
        drv9host::pump (5);
    worker.join();
    drv9host::pump (50);
    running = false;
    audio.join();

    EXPECT_EQ (badSamples.load(), 0);
    settle (*instance);
    const auto now = values (*instance);
    for (int i = 0; i < kParamCount; ++i)
        EXPECT_NEAR (now[(size_t) i], expected[1][(size_t) i], 1.0e-4f) << expectedName (i);
}

// A host opens the editor in a window of its own, lets it run, closes it and
// opens it again, with audio running meanwhile. It needs a display and a
// window manager: the ctest entry host_editor_under_xvfb provides both and
// sets DRV9_REQUIRE_DISPLAY; without a display the test is skipped.
TEST_P (HostTest, EditorOpensAndClosesInAWindow)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        if (juce::SystemStats::getEnvironmentVariable ("DRV9_REQUIRE_DISPLAY", {}).isNotEmpty())
            FAIL() << "DRV9_REQUIRE_DISPLAY is set but there is no DISPLAY";
        GTEST_SKIP() << "no display";
    }

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    instance->prepareToPlay (48000.0, 512);

    std::atomic<bool> running { true };
    std::atomic<int> badSamples { 0 };
    std::thread audio ([&] {
        Renderer r (*instance);
        r.midi.addEvent (juce::MidiMessage::noteOn (1, 24, (juce::uint8) 100), 0);
        while (running.load())
            r.block (512);
        badSamples = r.badSamples;
    });

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (instance->getActiveEditor(), editor.get());
        {
            juce::DocumentWindow window ("DRV9", juce::Colours::black, juce::DocumentWindow::closeButton);
            window.setUsingNativeTitleBar (true);
            window.setContentNonOwned (editor.get(), true);
            window.setVisible (true);
            drv9host::pump (400);
            EXPECT_TRUE (editor->isShowing());
            EXPECT_GT (editor->getWidth(), 0);
            EXPECT_GT (editor->getHeight(), 0);
            window.clearContentComponent();
        }
        editor.reset();
        drv9host::pump (100);
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }

    running = false;
    audio.join();
    EXPECT_EQ (badSamples.load(), 0);
    instance->releaseResources();
}

// What hosts store in their sessions to find the plug-in again: the VST3
// classes carry the manufacturer code Qndl and the plug-in code Drv9 in the
// last eight bytes of their class ids (JUCE's layout), the LV2 plug-in is
// known by its URI. (The bundle id audio.quendal.drv9 is written into macOS
// bundles only: neither Linux format carries it.)
TEST_P (HostTest, CarriesTheIdentityHostsStoreInTheirSessions)
{
    const auto found = drv9host::scan (GetParam());
    ASSERT_EQ (found.size(), 1);
    if (GetParam() == Format::lv2)
    {
        EXPECT_EQ (found[0]->fileOrIdentifier, "https://quendal.audio/plugins/drv9");
        return;
    }

    void* module = dlopen (DRV9_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    using EntryFn = bool (*) (void*);
    using ExitFn = bool (*)();
    using FactoryFn = Steinberg::IPluginFactory* (*)();
    const auto entry = (EntryFn) dlsym (module, "ModuleEntry");
    const auto exit = (ExitFn) dlsym (module, "ModuleExit");
    const auto getFactory = (FactoryFn) dlsym (module, "GetPluginFactory");
    ASSERT_TRUE (entry != nullptr && exit != nullptr && getFactory != nullptr);
    ASSERT_TRUE (entry (module));
    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);

    Steinberg::PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Quendal");
    const int classes = factory->countClasses();
    EXPECT_GE (classes, 2); // the audio component and its edit controller
    int components = 0;
    for (int k = 0; k < classes; ++k)
    {
        Steinberg::PClassInfo c;
        ASSERT_EQ (factory->getClassInfo (k, &c), Steinberg::kResultOk);
        EXPECT_EQ (std::string (c.cid + 8, 4), "Qndl") << c.name << " " << c.category;
        EXPECT_EQ (std::string (c.cid + 12, 4), "Drv9") << c.name << " " << c.category;
        if (std::strcmp (c.category, "Audio Module Class") == 0)
        {
            ++components;
            EXPECT_STREQ (c.name, "DRV9");
        }
    }
    EXPECT_EQ (components, 1);
    factory->release();
    exit();
    dlclose (module);
}

// Everything a session holds besides the parameters travels through the
// wrapper into a new instance: the cables, the recorded key sequence, the
// MIDI controller map and the preset name; the map works there.
TEST_P (HostTest, TheWholeStateReachesANewInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    settle (*first);
    auto inner = InnerState (*first).xml();
    ASSERT_NE (inner, nullptr);
    const juce::String cables =
        R"([{"src": "seq_cvout", "dst": "vcoa_voct", "color": "red"}, {"src": "ega_out", "dst": "flt_cvl", "color": "white"}])";
    const juce::String keySeq = "[0, 3, 7, 10, 12, 10, 7, 3]";
    const juce::String midiMap = "7=master,74=flt_freq_l";
    const juce::String presetName = "Night Drive \u00e9dit\u00e9e";
    inner->setAttribute ("presetName", presetName);
    inner->setAttribute ("cables", cables);
    inner->setAttribute ("keyseq", keySeq);
    inner->setAttribute ("midiMap", midiMap);
    const auto edited = InnerState (*first).replacedBy (*inner);
    first->setStateInformation (edited.getData(), (int) edited.getSize());
    settle (*first);

    juce::MemoryBlock session;
    first->getStateInformation (session);
    first.reset();
    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (session.getData(), (int) session.getSize());
    settle (*second);

    const auto restored = InnerState (*second).xml();
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getStringAttribute ("presetName"), presetName);
    EXPECT_EQ (restored->getStringAttribute ("cables"), cables);
    EXPECT_EQ (restored->getStringAttribute ("keyseq"), keySeq);
    EXPECT_EQ (restored->getStringAttribute ("midiMap"), midiMap);

    // Controller 7 at 127 turns Master (a 0..1 knob, 0.664 in Init) fully up.
    // Through LV2 only: JUCE 7.0.5's VST3 host turns controllers into changes
    // of the plug-in's controller parameters, and in this host that change
    // never left the host (its "MIDI CC 0|7" parameter stayed at 0).
    if (GetParam() == Format::lv2)
    {
        ASSERT_NEAR (pluginSideValues (*second).at ("master"), 0.664f, 1.0e-6f);
        Renderer r (*second);
        r.midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 0);
        r.block (256);
        settle (*second);
        EXPECT_NEAR (pluginSideValues (*second).at ("master"), 1.0f, 1.0e-6f);
    }
}

// After the first block a hosted DRV9 allocates nothing on the audio thread
// while the host automates every parameter, the oversampling factor included
// (a new factor re-designs the decimators inside processBlock), and plays
// notes, bends and controllers. The allocation functions this program
// replaces are exported, so the loaded bundle's allocations are counted too.
TEST_P (HostTest, NoAllocationOnTheAudioThreadAfterTheFirstBlock)
{
    if (! drv9test::countsMalloc())
        GTEST_SKIP() << "AddressSanitizer owns the allocator in this build";
    ASSERT_EQ (dlsym (RTLD_DEFAULT, "malloc"), (void*) &malloc) << "the bundle would not bind to the counted malloc";

    auto instance = load (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);
    const auto params = instrumentParams (*instance);
    ASSERT_EQ ((int) params.size(), kParamCount);
    const int quality = combinedIndex ("quality");

    Renderer r (*instance);
    r.midi.ensureSize (4096);
    r.midi.addEvent (juce::MidiMessage::noteOn (1, 24, (juce::uint8) 100), 0);
    r.block (512); // the first block may set things up
    drv9host::pump();

    juce::Random random (4242);
    drv9test::resetAudioThreadCounts();
    for (int b = 0; b < 240; ++b)
    {
        // Every parameter takes a random value every 8 blocks; the factor
        // steps 1x, 2x, 4x, 2x, ... every 4 blocks.
        for (int i = b % 8; i < kParamCount; i += 8)
            if (i != quality)
                params[(size_t) i]->setValue (randomValueFor (i, random));
        if (b % 4 == 0)
            params[(size_t) quality]->setValue (std::abs (((b / 4) % 4) - 2) == 2 ? 0.0f : (((b / 4) % 4) == 2 ? 1.0f : 0.5f));
        addRandomMidi (r.midi, 512, random);
        {
            drv9test::AudioThreadWatch watch;
            r.block (1 + random.nextInt (512));
        }
        if (b % 16 == 15)
            drv9host::pump (5); // the host's message thread runs as well
    }
    const auto counts = drv9test::audioThreadCounts();
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.frees, 0);
    EXPECT_EQ (r.badSamples, 0);
    // The automation reached the plug-in: the last factor set was 2x.
    EXPECT_EQ (pluginSideValues (*instance).at ("quality"), 1.0f);
}

// The loaded bundles look for user presets in this program's temporary home
// folder (HostMain.cpp), never in the user's: a preset saved there is listed
// after the 29 factory presets. (VST3 hosts list the plug-in's programs; an
// LV2 host lists the bundle's presets, which are the factory ones.)
TEST (HostHome, TheVst3PluginListsUserPresetsFromTheTestsHomeFolder)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                            .getChildFile (".config/Application Support/Quendal/DRV9/Presets");
    ASSERT_TRUE (folder.getFullPathName().contains ("drv9-host-home-")) << folder.getFullPathName();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Host Home Test.json");
    ASSERT_TRUE (file.replaceWithText (R"({"name": "Host Home Test", "panel": {"master": 0.25}})"));

    {
        auto instance = drv9host::instantiate (Format::vst3);
        ASSERT_NE (instance, nullptr);
        ASSERT_EQ (instance->getNumPrograms(), 30);
        EXPECT_EQ (instance->getProgramName (29), "Host Home Test");
    }
    ASSERT_TRUE (folder.getParentDirectory().deleteRecursively());
    auto instance = drv9host::instantiate (Format::vst3);
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getNumPrograms(), 29);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostTest, testing::Values (Format::vst3, Format::lv2), formatLabel);
