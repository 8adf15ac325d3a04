#include "processor/Chunks9.h"
#include "processor/DRV9Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{

using Chunk = std::pair<int, int>;

struct Trace
{
    std::vector<Chunk> chunks;
    std::vector<std::pair<int, int>> events; // (note number, chunks rendered before it)
};

Trace trace (const juce::MidiBuffer& midi, int n)
{
    Trace t;
    nv::forEachChunk9 (
        midi, n,
        [&t] (const juce::MidiMessage& m) { t.events.push_back ({ m.getNoteNumber(), (int) t.chunks.size() }); },
        [&t] (int start, int end) { t.chunks.push_back ({ start, end }); });
    return t;
}

TEST (Chunks, LongBlockWithoutEventsSplitsIntoThirtyTwos)
{
    const auto t = trace ({}, 1000);
    ASSERT_EQ (t.chunks.size(), 32u);
    for (size_t i = 0; i < 31; ++i)
        EXPECT_EQ (t.chunks[i], Chunk ((int) i * 32, (int) i * 32 + 32));
    EXPECT_EQ (t.chunks.back(), Chunk (992, 1000));
}

TEST (Chunks, EventsCutChunksAndComeFirst)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 5);
    midi.addEvent (juce::MidiMessage::noteOn (1, 61, 1.0f), 40);
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, 1.0f), 40);
    midi.addEvent (juce::MidiMessage::noteOn (1, 63, 1.0f), 40);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 1.0f), 70); // beyond the block
    const auto t = trace (midi, 64);
    const std::vector<Chunk> expected { { 0, 5 }, { 5, 37 }, { 37, 40 }, { 40, 64 } };
    EXPECT_EQ (t.chunks, expected);
    // Note 60 before the chunk that starts at 5; 61..63 in buffer order
    // before the chunk at 40; 64 after the block.
    const std::vector<std::pair<int, int>> events { { 60, 1 }, { 61, 3 }, { 62, 3 }, { 63, 3 }, { 64, 4 } };
    EXPECT_EQ (t.events, events);
}

TEST (Chunks, EventAtZeroAndZeroLengthBlock)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 50, 1.0f), 0);
    auto t = trace (midi, 10);
    EXPECT_EQ (t.chunks, (std::vector<Chunk> { { 0, 10 } }));
    EXPECT_EQ (t.events, (std::vector<std::pair<int, int>> { { 50, 0 } }));

    t = trace (midi, 0);
    EXPECT_TRUE (t.chunks.empty());
    EXPECT_EQ (t.events.size(), 1u);
}

TEST (Chunks, LongMessagesAreSkipped)
{
    juce::MidiBuffer midi;
    const juce::uint8 sysex[] = { 0x01, 0x02, 0x03, 0x04 };
    midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, 4), 3);
    EXPECT_TRUE (trace (midi, 8).events.empty());
}

//==============================================================================
struct Processor : testing::Test
{
    juce::ScopedJuceInitialiser_GUI init;
    // No user presets; every parameter back at its table default rather than
    // the "Init" preset the instrument loads when it is built.
    static std::unique_ptr<DRV9Processor> atDefaults()
    {
        auto processor = std::make_unique<DRV9Processor> (juce::File());
        for (auto* param : processor->getParameters())
            param->setValueNotifyingHost (param->getDefaultValue());
        return processor;
    }

    std::unique_ptr<DRV9Processor> p = atDefaults();

    void set (const char* id, float plain) { p->setExtValue (id, plain); }

    // Mixer channel 4 alone, open filters, no effect: the input reaches the
    // output through the frame only.
    void inputOnly()
    {
        for (int k = 1; k <= 10; ++k)
            set (("mix_vol" + juce::String (k)).toRawUTF8(), 0.0f);
        set ("mix_vol4", 1.0f);
        set ("flt_freq_l", 1.0f);
        set ("flt_freq_r", 1.0f);
        set ("flt_res_l", 0.0f);
        set ("flt_res_r", 0.0f);
        set ("fx_blend", 0.0f);
        p->enableAllBuses();
    }

    // Renders `total` samples of a sine on the input in blocks of `block`.
    std::vector<float> render (int total, int block, int channels = 2)
    {
        std::vector<float> left;
        juce::MidiBuffer midi;
        for (int pos = 0; pos < total; pos += block)
        {
            const int n = std::min (block, total - pos);
            juce::AudioBuffer<float> buffer (std::max (channels, 2), n);
            for (int i = 0; i < n; ++i)
            {
                const float v = 0.01f * (float) std::sin (2.0 * nv::kPiD * 300.0 * (pos + i) / p->renderRate());
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    buffer.setSample (ch, i, v);
            }
            p->processBlock (buffer, midi);
            for (int i = 0; i < n; ++i)
                left.push_back (buffer.getSample (0, i));
        }
        return left;
    }
};

TEST_F (Processor, ZeroSampleBlockTouchesNothing)
{
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    p->processBlock (empty, midi);
    EXPECT_FALSE (midi.isEmpty());
    EXPECT_FALSE (p->display().midiActivitySet());
    EXPECT_EQ (p->songPosition(), 0.0);
    EXPECT_EQ (p->audioEngine().prepareCount, 0u);
}

TEST_F (Processor, FirstBlockPreparesWithoutPrepareToPlay)
{
    inputOnly();
    const auto out = render (4096, 4096);
    EXPECT_EQ (p->audioEngine().prepareCount, 1u);
    EXPECT_EQ (p->audioEngine().oversampling, 2); // "Oversampling" defaults to 2x
    float peak = 0.0f;
    for (float v : out)
        peak = std::max (peak, std::fabs (v));
    EXPECT_GT (peak, 0.005f);
}

TEST_F (Processor, BlockSizesDoNotChangeTheSound)
{
    inputOnly();
    p->prepareToPlay (48000.0, 512);
    const auto reference = render (8192, 8192);
    float peak = 0.0f;
    for (float v : reference)
        peak = std::max (peak, std::fabs (v));
    ASSERT_GT (peak, 0.005f);
    for (const int block : { 1, 31, 33, 512 })
    {
        // A fresh instrument each time: prepare keeps the filters', LFOs' and
        // envelopes' states, so a re-prepared one would not start from rest.
        p = atDefaults();
        inputOnly();
        p->prepareToPlay (48000.0, 512);
        const auto out = render (8192, block);
        ASSERT_EQ (out.size(), reference.size());
        float worst = 0.0f;
        for (size_t i = 0; i < out.size(); ++i)
            worst = std::max (worst, std::fabs (out[i] - reference[i]));
        EXPECT_LT (worst, 1.0e-6f) << block;
    }
}

TEST_F (Processor, SampleRateChangeThroughPrepareToPlay)
{
    inputOnly();
    p->prepareToPlay (44100.0, 256);
    render (4410, 256);
    p->prepareToPlay (96000.0, 1024); // no releaseResources in between
    EXPECT_FLOAT_EQ (p->audioEngine().sampleRate, 96000.0f);
    const auto out = render (19200, 1000);
    float peak = 0.0f;
    for (size_t i = out.size() / 2; i < out.size(); ++i)
        peak = std::max (peak, std::fabs (out[i]));
    // A centred channel at full volume: 1.4 * 0.7071 * 1.2 * 0.9.
    EXPECT_NEAR (peak, 0.01f * 1.4f * 0.70710678f * 1.2f * 0.9f, 0.01f * 0.03f);
}

TEST_F (Processor, NonFiniteInputIsZeroed)
{
    inputOnly();
    p->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    for (int i = 0; i < 256; ++i)
    {
        buffer.setSample (0, i, i % 2 ? std::numeric_limits<float>::quiet_NaN() : 0.0f);
        buffer.setSample (1, i, i % 3 ? std::numeric_limits<float>::infinity() : 0.0f);
    }
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), 0.0f);
    EXPECT_EQ (p->audioEngine().prepareCount, 1u); // the block itself was finite
}

TEST_F (Processor, NonFiniteBlockBecomesSilenceAndPreparesAgain)
{
    inputOnly();
    p->prepareToPlay (48000.0, 256);
    render (256, 256);
    const auto prepared = p->audioEngine().prepareCount;

    // A poisoned setting drives the mix to NaN: the filters reset and output
    // silence, so nothing non-finite reaches the output and nothing re-prepares.
    auto* drive = p->parameterTree().getRawParameterValue ("bus_drive");
    drive->store (std::numeric_limits<float>::quiet_NaN());
    auto out = render (256, 256);
    for (float v : out)
        ASSERT_TRUE (std::isfinite (v));
    for (const float x : p->audioEngine().osBufL) // the filters' outputs of the last chunk
        ASSERT_EQ (x, 0.0f);
    EXPECT_EQ (p->audioEngine().prepareCount, prepared);
    drive->store (0.35f);

    // A state past the filters that has turned non-finite: the block is
    // cleared and the engine prepared again.
    p->audioEngine().outDcL.y1 = std::numeric_limits<float>::quiet_NaN();
    out = render (256, 256);
    for (float v : out)
        ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (p->audioEngine().prepareCount, prepared + 1);

    out = render (2048, 256);
    float peak = 0.0f;
    for (float v : out)
    {
        ASSERT_TRUE (std::isfinite (v));
        peak = std::max (peak, std::fabs (v));
    }
    EXPECT_GT (peak, 0.005f);
    EXPECT_EQ (p->audioEngine().prepareCount, prepared + 1);
}

TEST_F (Processor, MonoOutputCarriesTheAverage)
{
    inputOnly();
    set ("mix_pan4", 0.0f); // left only: the mono channel gets half of it
    auto layout = p->getBusesLayout();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (p->setBusesLayout (layout));
    p->prepareToPlay (48000.0, 512);

    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        juce::AudioBuffer<float> buffer (1, 512);
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, 0.01f * (float) std::sin (2.0 * nv::kPiD * 300.0 * (block * 512 + i) / 48000.0));
        p->processBlock (buffer, midi);
        if (block >= 20)
            peak = std::max (peak, buffer.getMagnitude (0, 0, 512));
    }
    EXPECT_NEAR (peak, 0.5f * 0.01f * 1.4f * 1.2f * 0.9f, 0.01f * 0.02f);
}

TEST_F (Processor, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool ok;
    };
    const Case cases[] = {
        { Set::disabled(), Set::stereo(), true }, { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },       { Set::disabled(), Set::mono(), true },
        { Set::stereo(), Set::quadraphonic(), false }, { Set::create5point1(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p->checkBusesLayoutSupported (layout), c.ok) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
    EXPECT_EQ (p->getBus (true, 0)->getName(), "Audio In (Ext / Preamp)");
    EXPECT_FALSE (p->getBus (true, 0)->isEnabled());
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p->getTailLengthSeconds(), 8.0);
    EXPECT_EQ (p->getName(), "DRV9");
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
}

TEST_F (Processor, LongBlockWithInputCannotOverflow)
{
    inputOnly();
    p->prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 8192);
    buffer.clear();
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi); // a block far longer than prepared
    EXPECT_GE (p->blockCapacity(), 8192u);
}

TEST_F (Processor, SettingsReachTheEngine)
{
    set ("output", -6.0f);
    set ("kb_seqlen", 3.0f);
    set ("lfoa_beats", 5.0f);
    set ("pulser_div", 2.0f);
    set ("long_rel", 1.0f);
    set ("kb_bpm", 90.0f);
    set ("joy_x", 1.0f);
    set ("joy_y", 1.0f);
    render (32, 32);
    EXPECT_NEAR (p->audioEngine().outputGain, 0.5011872f, 1.0e-5f);
    EXPECT_EQ (p->audioEngine().kbSeqLength, 5);
    EXPECT_EQ (p->audioEngine().lfoABeats, 32.0f);
    EXPECT_FLOAT_EQ (p->audioEngine().pulserBeats, 1.0f / 3.0f);
    EXPECT_TRUE (p->audioEngine().longRelease);
    EXPECT_FALSE (p->audioEngine().chromatic);
    EXPECT_FLOAT_EQ (p->audioEngine().kbTempo, 90.0f);
    EXPECT_EQ (p->audioEngine().joyX, 1.0f);
    EXPECT_EQ (p->audioEngine().joyY, -1.0f); // the top of the joystick is positive
    set ("output", -24.0f);
    render (32, 32);
    EXPECT_NEAR (p->audioEngine().outputGain, 0.0630957f, 1.0e-6f);
}

// Each setting the audio thread reads every block reaches its own engine
// field: a value away from the default arrives at the next block.
TEST_F (Processor, EverySettingReachesItsEngineField)
{
    using Field = std::function<double (const nv::Engine9&)>;
    struct Row
    {
        const char* id;
        float plain;
        double expected;
        Field field;
    };
    const Row rows[] = {
        { "ambient", 0.6f, 0.6, [] (const nv::Engine9& e) { return e.ambient; } },
        { "drift", 0.7f, 0.7, [] (const nv::Engine9& e) { return e.drift; } },
        { "mismatch", 0.1f, 0.1, [] (const nv::Engine9& e) { return e.mismatch; } },
        { "bus_drive", 0.9f, 0.9, [] (const nv::Engine9& e) { return e.busDrive; } },
        { "vintage", 0.4f, 0.4, [] (const nv::Engine9& e) { return e.vintage; } },
        { "chromatic", 1.0f, 1.0, [] (const nv::Engine9& e) { return e.chromatic; } },
        { "long_rel", 1.0f, 1.0, [] (const nv::Engine9& e) { return e.longRelease; } },
        { "sync_lfoa", 1.0f, 1.0, [] (const nv::Engine9& e) { return e.syncLfoA; } },
        { "lfoa_beats", 1.0f, 2.0, [] (const nv::Engine9& e) { return e.lfoABeats; } },
        { "sync_lfob", 1.0f, 1.0, [] (const nv::Engine9& e) { return e.syncLfoB; } },
        { "lfob_beats", 4.0f, 4.0, [] (const nv::Engine9& e) { return e.lfoBBeats; } },
        { "sync_pulser", 1.0f, 1.0, [] (const nv::Engine9& e) { return e.syncPulser; } },
        { "pulser_div", 5.0f, 0.125, [] (const nv::Engine9& e) { return e.pulserBeats; } },
        { "kb_clock", 1.0f, 1.0, [] (const nv::Engine9& e) { return e.keysHostClock; } },
        { "output", -6.0f, 0.5011872, [] (const nv::Engine9& e) { return e.outputGain; } },
        { "kb_mode", 2.0f, 2.0, [] (const nv::Engine9& e) { return e.kbMode; } },
        { "kb_scale", 7.0f, 7.0, [] (const nv::Engine9& e) { return e.kbScale; } },
        { "kb_root", 5.0f, 5.0, [] (const nv::Engine9& e) { return e.kbRoot; } },
        { "kb_octave", 4.0f, 4.0, [] (const nv::Engine9& e) { return e.kbOctave; } },
        { "kb_dir", 3.0f, 3.0, [] (const nv::Engine9& e) { return e.kbDirection; } },
        { "kb_hold", 1.0f, 1.0, [] (const nv::Engine9& e) { return e.kbHold; } },
        { "kb_div", 1.0f, 1.0, [] (const nv::Engine9& e) { return e.kbDivision; } },
        { "kb_bpm", 200.0f, 200.0, [] (const nv::Engine9& e) { return e.kbTempo; } },
        { "kb_porta", 0.5f, 0.5, [] (const nv::Engine9& e) { return e.kbPorta; } },
        { "kb_legato", 1.0f, 1.0, [] (const nv::Engine9& e) { return e.kbLegato; } },
        { "kb_vib", 0.3f, 0.3, [] (const nv::Engine9& e) { return e.kbVibDepth; } },
        { "kb_vibspd", 0.9f, 0.9, [] (const nv::Engine9& e) { return e.kbVibSpeed; } },
        { "kb_press", 2.0f, 2.0, [] (const nv::Engine9& e) { return e.kbPressureMode; } },
        { "kb_rise", 0.8f, 0.8, [] (const nv::Engine9& e) { return e.kbRise; } },
        { "kb_fall", 0.1f, 0.1, [] (const nv::Engine9& e) { return e.kbFall; } },
        { "kb_seqlen", 6.0f, 8.0, [] (const nv::Engine9& e) { return e.kbSeqLength; } },
        { "quality", 2.0f, 4.0, [] (const nv::Engine9& e) { return e.oversampling; } },
    };
    render (32, 32);
    for (const auto& r : rows)
        ASSERT_GT (std::abs (r.field (p->audioEngine()) - r.expected), 1.0e-4) << r.id << " starts elsewhere";
    for (const auto& r : rows)
        set (r.id, r.plain);
    render (32, 32);
    for (const auto& r : rows)
        EXPECT_NEAR (r.field (p->audioEngine()), r.expected, 1.0e-5) << r.id;
}

TEST_F (Processor, SmoothingMovesAQuarterPerChunk)
{
    p->prepareToPlay (48000.0, 512);
    set ("master", 0.75f);
    render (32, 32);
    set ("master", 0.25f);
    render (32, 32); // one chunk
    EXPECT_NEAR (p->audioEngine().panel[nv::master], 0.75f - 0.5f * 0.25f, 1.0e-6f);
    render (64, 64); // two more chunks
    EXPECT_NEAR (p->audioEngine().panel[nv::master], 0.25f + 0.5f * 0.75f * 0.75f * 0.75f, 1.0e-6f);
    set ("fx_cart_l", 7.0f); // choices jump
    render (32, 32);
    EXPECT_EQ (p->audioEngine().panel[nv::fx_cart_l], 7.0f);
}

// Once the panel has settled (here with the engine asleep) a move still
// glides a quarter of the way per chunk from where the row stood, starting in
// the chunk it lands before: a value set between blocks from the first chunk,
// the mod wheel from the chunk its message cuts; a choice jumps. The engine
// wakes in that block.
TEST_F (Processor, ASettledPanelGlidesFromWhereItStoodWhenARowMoves)
{
    struct Move
    {
        const char* id;
        int row;
        float plain;
        int wheelAt; // >= 0: the mod wheel (to this plain value) at this sample, not a set value
    };
    const Move moves[] = {
        { "master", nv::master, 0.25f, -1 },
        { "flt_freq_l", nv::flt_freq_l, 0.9f, -1 },
        { "fx_cart_l", nv::fx_cart_l, 7.0f, -1 },
        { "joy_y", nv::joy_y, 100.0f / 127.0f, 100 }, // chunks 0..100 before it, 13 from it to 512
        { "flt_freq_l", nv::flt_freq_l, 0.3f, -1 },
    };
    p->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    const auto block = [&] (juce::MidiBuffer& midi) {
        buffer.clear();
        p->processBlock (buffer, midi);
    };
    auto& engine = p->audioEngine();
    for (const auto& m : moves)
    {
        SCOPED_TRACE (m.id);
        juce::MidiBuffer none;
        for (int k = 0; k < 200; ++k) // 2 s: settled and asleep
            block (none);
        ASSERT_TRUE (engine.sleeping);
        const float before = engine.panel[m.row];
        const bool glides = m.row != nv::fx_cart_l;

        juce::MidiBuffer midi;
        int chunksBefore = 0;
        if (m.wheelAt >= 0)
        {
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 100), m.wheelAt);
            chunksBefore = (m.wheelAt + 31) / 32;
        }
        else
            set (m.id, m.plain);
        block (midi);
        const float target = p->parameterTree().getRawParameterValue (m.id)->load();
        EXPECT_FLOAT_EQ (target, m.plain);
        float expected = before;
        for (int k = 0; k < 16 + (m.wheelAt > 0 ? 1 : 0) - chunksBefore; ++k)
            expected = glides ? expected + (target - expected) * 0.25f : target;
        EXPECT_FLOAT_EQ (engine.panel[m.row], expected);
        EXPECT_EQ (engine.sleeping, expected == before);
        block (none);
        for (int k = 0; k < 16; ++k)
            expected = glides ? expected + (target - expected) * 0.25f : target;
        EXPECT_FLOAT_EQ (engine.panel[m.row], expected);
    }
}

// A raw value that is not finite: a continuous row falls back to 0 (its step
// towards infinity is not finite), a choice row too, while the rows beside it,
// smoothed in the same pass, move as usual. The first rows and the last two
// (the cartridge choices) sit at both ends of the panel table.
TEST_F (Processor, NonFiniteRawValueFallsBackWithoutDisturbingItsNeighbours)
{
    set ("d1_tune1", 0.75f);
    set ("d1_tune3", 0.75f);
    set ("fx_cart_r", 4.0f);
    p->prepareToPlay (48000.0, 512); // smoothing starts from the present values
    set ("d1_tune1", 0.25f);
    set ("d1_tune3", 0.25f);
    set ("fx_cart_r", 5.0f);
    struct Poison
    {
        const char* id;
        float raw;
    };
    constexpr float inf = std::numeric_limits<float>::infinity();
    const Poison poisons[] = { { "d1_tune2", inf }, { "d1_tune4", std::numeric_limits<float>::quiet_NaN() },
                               { "fx_cart_l", -inf } };
    for (const auto& poison : poisons)
        p->parameterTree().getRawParameterValue (poison.id)->store (poison.raw);
    render (32, 32);
    const auto& panel = p->audioEngine().panel;
    EXPECT_EQ (panel[nv::d1_tune2], 0.0f);
    EXPECT_EQ (panel[nv::d1_tune4], 0.0f);
    EXPECT_EQ (panel[nv::fx_cart_l], 0.0f);
    EXPECT_NEAR (panel[nv::d1_tune1], 0.75f - 0.5f * 0.25f, 1.0e-6f);
    EXPECT_NEAR (panel[nv::d1_tune3], 0.75f - 0.5f * 0.25f, 1.0e-6f);
    EXPECT_EQ (panel[nv::fx_cart_r], 5.0f);
}

TEST_F (Processor, OversamplingChangePreparesOnceAtTheNextBlock)
{
    p->prepareToPlay (48000.0, 512);
    render (512, 512);
    const auto before = p->audioEngine().prepareCount;
    set ("quality", 2.0f);
    EXPECT_EQ (p->audioEngine().prepareCount, before);
    render (2048, 512);
    EXPECT_EQ (p->audioEngine().prepareCount, before + 1);
    EXPECT_EQ (p->audioEngine().oversampling, 4);
}

TEST_F (Processor, FreeRunningBeatPositionWithoutAHost)
{
    p->prepareToPlay (48000.0, 480);
    render (4800, 480);
    EXPECT_NEAR (p->songPosition(), 4800.0 * 120.0 / 60.0 / 48000.0, 1.0e-9);
    EXPECT_EQ (p->audioEngine().hostBpm, 120.0);
}

TEST_F (Processor, LaterCableIntoOneInputWins)
{
    using namespace nv::jk9;
    p->setCables ({ { lfoa_out, d1_cvin, "red" }, { lfob_out, d1_cvin, "blue" }, { joy_xout, flt_cvl, "white" } });
    EXPECT_EQ (p->cableStore().table()[(size_t) d1_cvin], lfob_out);
    EXPECT_EQ (p->cableStore().table()[(size_t) flt_cvl], joy_xout);
    EXPECT_EQ (p->cableStore().table()[(size_t) flt_cvr], -1);
    render (32, 32);
    EXPECT_EQ (p->audioEngine().cableSource[d1_cvin], lfob_out);
    p->setCables ({});
    EXPECT_EQ (p->cableStore().table()[(size_t) d1_cvin], -1);
}

TEST_F (Processor, NotifyUiRunsOnTheMessageThreadOnly)
{
    int calls = 0;
    p->setUiCallback (DRV9Processor::UiNotice::cablesChanged, [&calls] { ++calls; });
    p->setCables ({});
    EXPECT_EQ (calls, 1); // the test thread is the message thread: at once

    // From another thread the call is posted, and skipped once the
    // processor is gone.
    std::thread ([this] { p->notifyUi (DRV9Processor::UiNotice::cablesChanged); }).join();
    EXPECT_EQ (calls, 1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (calls, 2);

    std::thread ([this] { p->notifyUi (DRV9Processor::UiNotice::cablesChanged); }).join();
    p.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (calls, 2);
}

TEST_F (Processor, BypassReleasesHeldKeysOncePerPeriod)
{
    p->prepareToPlay (48000.0, 64);
    p->handleMidi (juce::MidiMessage::noteOn (1, 26, 1.0f)); // C1-F1 hold drone keys 1..6
    ASSERT_TRUE (p->midiDroneKeyHeld (2));
    p->audioEngine().keys.press (5, 1.0f, false, -1);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    p->processBlockBypassed (buffer, midi);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_FALSE (p->midiDroneKeyHeld (2));
    EXPECT_TRUE (p->audioEngine().keys.held.empty());
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);

    // Still bypassed: a key pressed now is left alone.
    p->audioEngine().keys.press (7, 1.0f, false, -1);
    p->processBlockBypassed (buffer, midi);
    EXPECT_EQ (p->audioEngine().keys.held.size(), 1u);

    // A normal block ends the period; the next bypass releases again.
    p->processBlock (buffer, midi);
    p->processBlockBypassed (buffer, midi);
    EXPECT_TRUE (p->audioEngine().keys.held.empty());
}

} // namespace
