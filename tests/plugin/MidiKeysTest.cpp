// MIDI input, MIDI learn, touch plates and the keyboard requests, all through
// DRV9Processor::processBlock with real MIDI buffers.

#include "processor/DRV9Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

class MidiKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        p = std::make_unique<DRV9Processor> (juce::File()); // no user presets
        p->prepareToPlay (48000.0, 512);
    }

    // One block of n samples carrying these events (sample position, message).
    void block (std::vector<std::pair<int, juce::MidiMessage>> events = {}, int n = 256)
    {
        juce::AudioBuffer<float> buffer (2, n);
        buffer.clear();
        juce::MidiBuffer midi;
        for (const auto& [pos, message] : events)
            midi.addEvent (message, pos);
        p->processBlock (buffer, midi);
        EXPECT_TRUE (midi.isEmpty()) << "the processor consumes all MIDI";
    }

    void bypassedBlock()
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        p->processBlockBypassed (buffer, midi);
    }

    void set (const char* id, float plain) { p->setExtValue (id, plain); }
    float raw (const char* id) { return p->parameterTree().getRawParameterValue (id)->load(); }
    int combined (const char* id) { return p->parameterIds().indexOf (id); }

    void plate (int index, float pressure) { ASSERT_TRUE (p->commands().pushPlate (index, pressure)); }

    float jack (int j) const { return p->audioEngine().jackVolts[j]; }

    static juce::MidiMessage on (int ch, int note, int velocity) { return juce::MidiMessage::noteOn (ch, note, (juce::uint8) velocity); }
    static juce::MidiMessage off (int ch, int note) { return juce::MidiMessage::noteOff (ch, note); }
    static juce::MidiMessage cc (int ch, int number, int value) { return juce::MidiMessage::controllerEvent (ch, number, value); }

    juce::ScopedJuceInitialiser_GUI init;
    std::unique_ptr<DRV9Processor> p;
};

TEST_F (MidiKeys, NotesPlayTheKeyboardOnEveryChannel)
{
    struct Case
    {
        int channel, note, velocity;
        float volts, gateR;
    };
    const Case cases[] = {
        { 1, 60, 127, 1.0f, 10.0f },       // C4: 1 V, right-hand gate
        { 16, 59, 100, 0.9166667f, 0.0f }, // B3: left hand
        { 7, 48, 64, 0.0f, 0.0f },
        { 3, 84, 1, 3.0f, 10.0f },
    };
    for (const auto& c : cases)
    {
        block ({ { 0, on (c.channel, c.note, c.velocity) } });
        EXPECT_NEAR (jack (nv::jk9::kb_voct), c.volts, 1.0e-5f) << c.note;
        EXPECT_EQ (jack (nv::jk9::kb_gatel), 10.0f) << c.note;
        EXPECT_EQ (jack (nv::jk9::kb_gater), c.gateR) << c.note;
        ASSERT_EQ (p->audioEngine().keys.held.size(), 1u);
        EXPECT_EQ (p->audioEngine().keys.held[0].key, c.note - 48);
        EXPECT_FLOAT_EQ (p->audioEngine().keys.pressure, (float) c.velocity / 127.0f);

        // Note-off, and note-on with velocity 0, both release; on any channel.
        block ({ { 0, c.channel % 2 == 0 ? off (c.channel, c.note) : on (c.channel, c.note, 0) } });
        EXPECT_TRUE (p->audioEngine().keys.held.empty()) << c.note;
        EXPECT_EQ (jack (nv::jk9::kb_gatel), 0.0f);
    }
    EXPECT_TRUE (p->display().midiActivitySet());
}

TEST_F (MidiKeys, DroneKeyNotesFollowTheSetting)
{
    // "C1-F1" (the default): notes 24..29 hold drone keys 1..6 and skip the keyboard.
    ASSERT_EQ (raw ("midi_drone"), 1.0f);
    block ({ { 0, on (1, 26, 100) }, { 0, on (9, 29, 100) } });
    EXPECT_TRUE (p->midiDroneKeyHeld (2));
    EXPECT_TRUE (p->midiDroneKeyHeld (5));
    EXPECT_TRUE (p->audioEngine().droneKeyHeld[2]);
    EXPECT_TRUE (p->display().droneKeyLit (3));
    EXPECT_TRUE (p->display().droneKeyLit (6));
    EXPECT_TRUE (p->audioEngine().keys.held.empty());
    block ({ { 0, off (1, 26) }, { 0, off (2, 29) } });
    EXPECT_FALSE (p->midiDroneKeyHeld (2));
    EXPECT_FALSE (p->midiDroneKeyHeld (5));
    EXPECT_FALSE (p->display().droneKeyLit (3));

    // Notes 23 and 30 are keyboard notes either way.
    block ({ { 0, on (1, 23, 100) }, { 0, on (1, 30, 100) } });
    ASSERT_EQ (p->audioEngine().keys.held.size(), 2u);
    EXPECT_EQ (p->audioEngine().keys.held[0].key, -25);
    EXPECT_EQ (p->audioEngine().keys.held[1].key, -18);
    block ({ { 0, off (1, 23) }, { 0, off (1, 30) } });

    // "Off": note 26 plays keyboard key -22.
    set ("midi_drone", 0.0f);
    block ({ { 0, on (1, 26, 100) } });
    EXPECT_FALSE (p->midiDroneKeyHeld (2));
    ASSERT_EQ (p->audioEngine().keys.held.size(), 1u);
    EXPECT_EQ (p->audioEngine().keys.held[0].key, -22);
    EXPECT_NEAR (jack (nv::jk9::kb_voct), -22.0f / 12.0f, 1.0e-5f);
}

TEST_F (MidiKeys, NoteOffAlwaysLetsGoOfADroneKey)
{
    block ({ { 0, on (1, 24, 100) } });
    ASSERT_TRUE (p->midiDroneKeyHeld (0));

    // The setting goes off while drone key 1 is held; a keyboard key -24 is
    // also down (as if played before). Note 24 off releases both.
    set ("midi_drone", 0.0f);
    p->audioEngine().keys.press (-24, 1.0f, false, -1);
    p->audioEngine().keys.press (5, 1.0f, false, -1);
    block ({ { 0, off (4, 24) } });
    EXPECT_FALSE (p->midiDroneKeyHeld (0));
    EXPECT_FALSE (p->audioEngine().droneKeyHeld[0]);
    ASSERT_EQ (p->audioEngine().keys.held.size(), 1u);
    EXPECT_EQ (p->audioEngine().keys.held[0].key, 5);
}

TEST_F (MidiKeys, DroneKeyNoteOffDoesNotRetriggerTheKeyboard)
{
    set ("kb_legato", 0.0f);
    block ({ { 0, on (1, 60, 100) } });
    ASSERT_EQ (jack (nv::jk9::kb_gatel), 10.0f);
    block ({ { 0, on (1, 25, 100) } });

    // Watch the gate through every sample of the blocks after the drone key's note-off.
    block ({ { 0, off (1, 25) } }, 1);
    for (int i = 0; i < 200; ++i)
    {
        block ({}, 1);
        ASSERT_EQ (jack (nv::jk9::kb_gatel), 10.0f) << "sample " << i;
    }
}

TEST_F (MidiKeys, PitchBendBendsByTheRange)
{
    struct Case
    {
        int value;
        float range;
        float octaves;
    };
    const Case cases[] = {
        { 0x2000, 2.0f, 0.0f },
        { 0x3FFF, 2.0f, 8191.0f / 8192.0f * 2.0f / 12.0f },
        { 0, 2.0f, -2.0f / 12.0f },
        { 0, 12.0f, -1.0f },
        { 0x3FFF, 0.0f, 0.0f },
        { 0x1000, 7.0f, -0.5f * 7.0f / 12.0f },
    };
    block ({ { 0, on (1, 60, 100) } });
    for (const auto& c : cases)
    {
        set ("bend_range", c.range);
        block ({ { 0, juce::MidiMessage::pitchWheel (1 + c.value % 16, c.value) } });
        EXPECT_NEAR (p->audioEngine().keys.bend, c.octaves, 1.0e-6f) << c.value;
        EXPECT_NEAR (jack (nv::jk9::kb_voct), 1.0f + c.octaves, 1.0e-5f) << c.value;
    }
}

TEST_F (MidiKeys, LearnSkipsSustainAndChannelModeControllers)
{
    const int fxX = combined ("fx_x");
    const int resL = combined ("flt_res_l");
    p->midiLearn().assign (64, resL); // sustain already mapped, e.g. from a saved state

    p->startMidiLearn ("fx_x");
    EXPECT_TRUE (p->midiLearn().isArmed());
    EXPECT_EQ (p->midiLearn().target(), fxX);

    std::vector<std::pair<int, juce::MidiMessage>> ignored { { 0, cc (1, 64, 127) } };
    for (int number = 120; number <= 127; ++number)
        ignored.push_back ({ 0, cc (2, number, 0) });
    block (ignored);
    EXPECT_TRUE (p->midiLearn().isArmed()) << "64 and 120..127 are not captured";
    EXPECT_EQ (p->midiLearn().pendingController(), -1);
    EXPECT_FLOAT_EQ (raw ("flt_res_l"), 1.0f) << "64 still reaches its mapped parameter";

    // Controller 119 is captured; its value moves nothing.
    const float before = raw ("fx_x");
    block ({ { 3, cc (5, 119, 127) } });
    EXPECT_FALSE (p->midiLearn().isArmed());
    EXPECT_FLOAT_EQ (raw ("fx_x"), before);
    EXPECT_EQ (p->midiLearn().mapping (119), -1) << "mapped at the start of the next block";
    block();
    EXPECT_EQ (p->midiLearn().mapping (119), fxX);
    EXPECT_EQ (p->midiLearn().target(), fxX) << "the target keeps its value";
    EXPECT_EQ (p->midiLearnedCc ("fx_x"), 119);

    block ({ { 0, cc (16, 119, 127) } });
    EXPECT_FLOAT_EQ (raw ("fx_x"), 1.0f);
    block ({ { 0, cc (1, 119, 0) } });
    EXPECT_FLOAT_EQ (raw ("fx_x"), 0.0f);

    // Learning the same parameter again moves it to the new controller.
    p->startMidiLearn ("fx_x");
    block ({ { 0, cc (1, 21, 10) } });
    block();
    EXPECT_EQ (p->midiLearn().mapping (119), -1);
    EXPECT_EQ (p->midiLearn().mapping (21), fxX);
    EXPECT_EQ (p->midiLearnedCc ("fx_x"), 21);

    // Clearing removes every controller of the parameter, and only those.
    p->midiLearn().assign (30, fxX);
    p->clearMidiLearn ("fx_x");
    EXPECT_EQ (p->midiLearn().mapping (21), -1);
    EXPECT_EQ (p->midiLearn().mapping (30), -1);
    EXPECT_EQ (p->midiLearn().mapping (64), resL);
    EXPECT_EQ (p->midiLearnedCc ("fx_x"), -1);

    // An unknown id arms with no target: the controller is taken, nothing is mapped.
    p->startMidiLearn ("no_such_param");
    EXPECT_EQ (p->midiLearn().target(), -1);
    block ({ { 0, cc (1, 22, 10) } });
    block();
    EXPECT_FALSE (p->midiLearn().isArmed());
    EXPECT_EQ (p->midiLearn().mapping (22), -1);
}

TEST_F (MidiKeys, ModWheelMovesJoystickYUntilLearnedElsewhere)
{
    block ({ { 0, cc (1, 1, 127) } });
    EXPECT_FLOAT_EQ (raw ("joy_y"), 1.0f);
    block ({ { 0, cc (11, 1, 0) } });
    EXPECT_FLOAT_EQ (raw ("joy_y"), 0.0f);
    block(); // the engine reads the joystick at the start of each block
    EXPECT_FLOAT_EQ (p->audioEngine().joyY, 1.0f) << "joy_y 0 is the top: +1";

    p->startMidiLearn ("fx_y");
    block ({ { 0, cc (1, 1, 50) } });
    block();
    block ({ { 0, cc (1, 1, 127) } });
    EXPECT_FLOAT_EQ (raw ("fx_y"), 1.0f);
    EXPECT_FLOAT_EQ (raw ("joy_y"), 0.0f) << "the joystick no longer follows the wheel";
}

TEST_F (MidiKeys, LearnedControllerPicksTheNearestOfThirteenChoices)
{
    // A panel selector (FX cartridge) and a setting (bend range): both 13 choices.
    p->midiLearn().assign (20, combined ("fx_cart_l"));
    p->midiLearn().assign (21, combined ("bend_range"));
    struct Case
    {
        int value;
        float choice; // nearest to value / 127 * 12
    };
    const Case cases[] = { { 0, 0.0f }, { 5, 0.0f }, { 6, 1.0f }, { 64, 6.0f }, { 100, 9.0f }, { 122, 12.0f }, { 127, 12.0f } };
    for (const auto& c : cases)
    {
        block ({ { 0, cc (1, 20, c.value) }, { 0, cc (2, 21, c.value) } });
        EXPECT_FLOAT_EQ (raw ("fx_cart_l"), c.choice) << c.value;
        EXPECT_FLOAT_EQ (raw ("bend_range"), c.choice) << c.value;
    }
}

TEST_F (MidiKeys, AllNotesOffAndAllSoundOffReleaseEverythingButPointerKeys)
{
    for (const int number : { 123, 120 })
    {
        set ("kb_hold", 1.0f);
        p->commands().holdDroneKey (1, true);
        block ({ { 0, on (1, 60, 100) }, { 0, on (2, 64, 100) }, { 0, on (3, 27, 100) } });
        ASSERT_EQ (p->audioEngine().keys.held.size(), 2u);
        ASSERT_TRUE (p->midiDroneKeyHeld (3));

        block ({ { 0, cc (14, number, 0) } });
        EXPECT_TRUE (p->audioEngine().keys.held.empty()) << number;
        EXPECT_TRUE (p->audioEngine().keys.arpList.empty()) << "the HOLD latch too, " << number;
        EXPECT_FALSE (p->midiDroneKeyHeld (3));
        EXPECT_TRUE (p->audioEngine().droneKeyHeld[1]) << "pointer-held drone key stays";
        EXPECT_EQ (jack (nv::jk9::kb_gatel), 0.0f);
        p->commands().holdDroneKey (1, false);
    }
}

TEST_F (MidiKeys, NoteIsHandledBeforeTheSampleItFallsOn)
{
    // With legato (no start gap), Pressure mode and a 2 ms rise, the pressure
    // level after the block tells exactly how many sub-steps the gate was on.
    set ("kb_legato", 1.0f);
    set ("kb_press", 0.0f);
    set ("kb_rise", 0.0f);
    const int os = p->audioEngine().oversampling;
    const double c = 1.0 - std::exp (-1.0 / (0.002 * 48000.0 * os));
    auto level = [c] (int subSteps) { return 1.0 - std::pow (1.0 - c, subSteps); };

    block ({ { 5, on (1, 60, 127) } }, 32);
    EXPECT_NEAR (p->audioEngine().keys.pressureEnv, level (27 * os), 2.0e-4) << "gate on from sample 5";
    EXPECT_GT (std::fabs (level (27 * os) - level (28 * os)), 2.0e-3);
    EXPECT_GT (std::fabs (level (27 * os) - level (26 * os)), 2.0e-3);

    // Several events at one position are handled in buffer order.
    block ({ { 3, off (1, 60) } }, 32);
    block ({ { 7, on (1, 62, 127) }, { 7, off (1, 62) } }, 32);
    EXPECT_TRUE (p->audioEngine().keys.held.empty());
    block ({ { 7, off (1, 62) }, { 7, on (1, 62, 127) } }, 32);
    EXPECT_EQ (p->audioEngine().keys.held.size(), 1u);
}

TEST_F (MidiKeys, PlatesPlayTheScaleAndReleaseTheKeyTheyPressed)
{
    struct Case
    {
        float scale, root;
        int plate;
        float volts, gateR;
    };
    const Case cases[] = {
        { 5.0f, 0.0f, 0, 0.0f, 0.0f },    // plate 0 is the root
        { 1.0f, 0.0f, 7, 1.0f, 10.0f },   // Ionian plate 7: key 12
        { 11.0f, 0.0f, 11, 2.25f, 10.0f }, // Pentatonic minor plate 11: key 27
        { 0.0f, 2.0f, 5, 7.0f / 12.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        set ("kb_scale", c.scale);
        set ("kb_root", c.root);
        plate (c.plate, 0.7f);
        block();
        EXPECT_NEAR (jack (nv::jk9::kb_voct), c.volts, 1.0e-5f) << c.plate;
        EXPECT_EQ (jack (nv::jk9::kb_gater), c.gateR) << c.plate;
        EXPECT_FLOAT_EQ (p->audioEngine().keys.pressure, 0.7f);
        EXPECT_TRUE (p->display().plateLit (c.plate));

        // The scale changes while the plate is down: lifting it releases the key it played.
        set ("kb_scale", 18.0f);
        set ("kb_root", 9.0f);
        plate (c.plate, -1.0f);
        block();
        EXPECT_TRUE (p->audioEngine().keys.held.empty()) << c.plate;
        EXPECT_EQ (p->plateKey (c.plate), -1000);
        EXPECT_FALSE (p->display().plateLit (c.plate));
    }

    // A plate index outside 0..11 is ignored.
    plate (12, 1.0f);
    plate (-1, 1.0f);
    block();
    EXPECT_TRUE (p->audioEngine().keys.held.empty());
}

TEST_F (MidiKeys, RecordToggleAndPendingSequence)
{
    const int loaded[16] = { 4, -1, 7, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9 };
    KeySeqPatch9 seq;
    std::copy (std::begin (loaded), std::end (loaded), seq.steps.begin());
    seq.length = 4;
    p->commands().postKeySequence (seq);
    EXPECT_TRUE (p->commands().keySequencePending());
    block();
    EXPECT_FALSE (p->commands().keySequencePending());
    EXPECT_EQ (p->audioEngine().keySeqLength, 4);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (p->audioEngine().keySeq[i], loaded[i]);
    EXPECT_EQ (p->display().keySeqLength(), 4);

    // Recording on: the sequence is wiped and the next keys are stored.
    set ("kb_mode", 2.0f);
    p->commands().toggleKeyRecording();
    block();
    EXPECT_TRUE (p->audioEngine().seqRecording);
    EXPECT_TRUE (p->display().seqRecording());
    EXPECT_EQ (p->audioEngine().keySeqLength, 0);
    for (const int k : p->audioEngine().keySeq)
        EXPECT_EQ (k, -1);

    set ("kb_scale", 1.0f); // Ionian
    plate (2, 1.0f);
    block ({ { 10, on (1, 55, 90) } });
    plate (2, -1.0f);
    block ({ { 0, off (1, 55) } });
    EXPECT_EQ (p->audioEngine().keySeqLength, 2);
    EXPECT_EQ (p->audioEngine().keySeq[0], 4);
    EXPECT_EQ (p->audioEngine().keySeq[1], 7);
    EXPECT_EQ (p->display().keySeqLength(), 2);

    // Off again: the recording stays.
    p->commands().toggleKeyRecording();
    block();
    EXPECT_FALSE (p->audioEngine().seqRecording);
    EXPECT_FALSE (p->display().seqRecording());
    EXPECT_EQ (p->audioEngine().keySeqLength, 2);
    EXPECT_EQ (p->commands().keyRecordingToggleWaiting(), false);
}

TEST_F (MidiKeys, BypassReleasesHeldKeysOncePerBypassPeriod)
{
    block ({ { 0, on (1, 60, 100) }, { 0, on (1, 25, 100) } });
    ASSERT_EQ (p->audioEngine().keys.held.size(), 1u);
    ASSERT_TRUE (p->midiDroneKeyHeld (1));

    bypassedBlock();
    EXPECT_TRUE (p->audioEngine().keys.held.empty());
    EXPECT_FALSE (p->midiDroneKeyHeld (1));
    EXPECT_TRUE (p->releasedByBypass());

    // A key that goes down during the bypass period is not released again.
    p->audioEngine().keys.press (3, 1.0f, false, -1);
    bypassedBlock();
    EXPECT_EQ (p->audioEngine().keys.held.size(), 1u);

    // A normal block ends the period; the next bypass releases once more.
    block();
    EXPECT_FALSE (p->releasedByBypass());
    bypassedBlock();
    EXPECT_TRUE (p->audioEngine().keys.held.empty());
}

} // namespace

// A silent instrument sleeps (Engine9::sleeping) and plays from the sample of
// the note that wakes it: a drone key's note sounds within its block, silence
// exactly up to its position; a keyboard note wakes the engine in its block.
TEST_F (MidiKeys, ASleepingInstrumentWakesAtTheSampleOfANote)
{
    for (int note : { 24, 60 })
    {
        SCOPED_TRACE (note);
        SetUp();
        for (int b = 0; b < 200; ++b) // 2.1 s with no key
            block ({}, 512);
        ASSERT_TRUE (p->audioEngine().sleeping);

        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (on (1, note, 100), 300);
        p->processBlock (buffer, midi);
        EXPECT_FALSE (p->audioEngine().sleeping);
        EXPECT_EQ (buffer.getMagnitude (0, 300), 0.0f);
        if (note == 24)
        {
            EXPECT_GT (buffer.getMagnitude (300, 212), 0.0f);
        }
        block ({ { 0, off (1, note) } }, 512);
    }
}
