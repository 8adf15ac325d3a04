// The processor itself under the call patterns hosts produce, without a
// plug-in wrapper in between (the host tests repeat them through VST3 and LV2).

#include "processor/DRV9Processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{

struct Player
{
    explicit Player (DRV9Processor& p) : processor (p) {}

    DRV9Processor& processor;
    juce::AudioBuffer<float> buffer { 2, 8192 };
    juce::MidiBuffer midi;
    int badSamples = 0;

    void block (int n)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
        view.clear();
        processor.processBlock (view, midi);
        midi.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < n; ++s)
                if (! std::isfinite (view.getSample (ch, s)) || std::abs (view.getSample (ch, s)) > 1.0f)
                    ++badSamples;
    }
};

std::vector<float> plainValues (DRV9Processor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}

void randomise (DRV9Processor& p, juce::Random& random, bool keepQuality = false)
{
    const int quality = nv::kPanelCount9 + nv::extIndex9 ("quality");
    int i = 0;
    for (auto* param : p.getParameters())
        if (! (keepQuality && i++ == quality))
            param->setValueNotifyingHost (random.nextFloat());
}

} // namespace

TEST (HostPatterns, PrepareAndBlockSequencesKeepTheOutputFiniteAndBounded)
{
    juce::ScopedJuceInitialiser_GUI init;
    struct Case
    {
        const char* name;
        std::function<void (DRV9Processor&, Player&)> run;
    };
    const Case cases[] = {
        { "blocks before any prepareToPlay", [] (DRV9Processor&, Player& pl) { pl.block (512); } },
        { "block twice the prepared size",
          [] (DRV9Processor& p, Player& pl) {
              p.prepareToPlay (48000.0, 256);
              pl.block (512);
          } },
        { "block of 4096 after preparing 64",
          [] (DRV9Processor& p, Player& pl) {
              p.prepareToPlay (48000.0, 64);
              pl.block (4096);
          } },
        { "sample-rate change without releaseResources",
          [] (DRV9Processor& p, Player& pl) {
              p.prepareToPlay (44100.0, 512);
              pl.block (512);
              p.prepareToPlay (192000.0, 128);
              pl.block (128);
          } },
        { "oversampling changed between blocks",
          [] (DRV9Processor& p, Player& pl) {
              p.prepareToPlay (48000.0, 512);
              for (const float q : { 0.0f, 1.0f, 0.5f })
              {
                  p.setExtValue ("quality", q * 2.0f);
                  pl.block (300);
              }
          } },
        { "release, then blocks without a new prepare",
          [] (DRV9Processor& p, Player& pl) {
              p.prepareToPlay (96000.0, 512);
              p.releaseResources();
              pl.block (512);
          } },
    };

    for (const auto& c : cases)
    {
        DRV9Processor processor { juce::File() }; // no user presets
        Player player (processor);
        player.midi.addEvent (juce::MidiMessage::noteOn (1, 24, (juce::uint8) 100), 0);
        player.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
        c.run (processor, player);
        for (int k = 0; k < 16; ++k)
            player.block (1 + (k * 397) % 1024);
        EXPECT_EQ (player.badSamples, 0) << c.name;
    }
}

// A 0-sample block returns at once: the MIDI stays in the buffer, the plate
// queue keeps its events, nothing is latched.
TEST (HostPatterns, AZeroSampleBlockTouchesNothing)
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor processor { juce::File() }; // no user presets
    processor.prepareToPlay (48000.0, 512);

    ASSERT_TRUE (processor.commands().pushPlate (3, 0.7f));

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    processor.processBlock (empty, midi);

    EXPECT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ (processor.commands().platesWaiting(), 1);
    EXPECT_FALSE (processor.display().midiActivitySet());
    EXPECT_FALSE (processor.display().plateLit (3));

    // The next real block takes both.
    juce::AudioBuffer<float> buffer (2, 64);
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (processor.commands().platesWaiting(), 0);
    EXPECT_TRUE (processor.display().midiActivitySet());
    EXPECT_TRUE (processor.display().plateLit (3));
}

// A host restoring sessions from a worker thread while the audio callback
// runs: the callbacks reach the user interface on the message thread only, no
// sample goes bad, and the last state wins.
TEST (HostPatterns, StateRestoreFromABackgroundThreadWhileAudioRuns)
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor processor { juce::File() }; // no user presets
    processor.prepareToPlay (48000.0, 256);

    std::atomic<int> uiCalls { 0 }, uiCallsOffMessageThread { 0 };
    auto onUi = [&] {
        ++uiCalls;
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++uiCallsOffMessageThread;
    };
    processor.setUiCallback (DRV9Processor::UiNotice::presetChanged, onUi);
    processor.setUiCallback (DRV9Processor::UiNotice::cablesChanged, onUi);

    juce::Random random (3);
    juce::MemoryBlock states[2];
    std::vector<float> expected[2];
    for (int s = 0; s < 2; ++s)
    {
        randomise (processor, random, true);
        processor.setCables ({ { nv::jk9::lfoa_out, nv::jk9::d1_cvin, "red" } });
        expected[s] = plainValues (processor);
        processor.getStateInformation (states[s]);
    }
    processor.setCables ({});
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    uiCalls = 0;

    std::atomic<bool> running { true };
    int badSamples = 0;
    std::thread audio ([&] {
        Player player (processor);
        for (int k = 0; running.load(); ++k)
        {
            if (k % 8 == 0)
                player.midi.addEvent (juce::MidiMessage::noteOn (1, 24 + k % 6, (juce::uint8) 90), 0);
            player.block (256);
        }
        badSamples = player.badSamples;
    });
    std::thread worker ([&] {
        for (int k = 0; k < 60; ++k)
        {
            const auto& state = states[k % 2];
            processor.setStateInformation (state.getData(), (int) state.getSize());
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });
    worker.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    running = false;
    audio.join();

    EXPECT_EQ (badSamples, 0);
    EXPECT_EQ (uiCallsOffMessageThread.load(), 0);
    const auto now = plainValues (processor);
    for (size_t i = 0; i < now.size(); ++i)
        EXPECT_NEAR (now[i], expected[1][i], 1.0e-6f) << processor.getParameters()[(int) i]->getName (100);

    // Where the state carries the cables, they come back, and the user
    // interface hears of it.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (states[1].getData(), (int) states[1].getSize());
    ASSERT_NE (xml, nullptr);
    if (xml->hasAttribute ("cables"))
    {
        EXPECT_GT (uiCalls.load(), 0);
        const auto cables = processor.cables();
        ASSERT_EQ (cables.size(), 1u);
        EXPECT_EQ (cables[0].dst, nv::jk9::d1_cvin);
        EXPECT_EQ (processor.cableStore().table()[(size_t) nv::jk9::d1_cvin], nv::jk9::lfoa_out);
    }
    processor.setUiCallback (DRV9Processor::UiNotice::presetChanged, nullptr);
    processor.setUiCallback (DRV9Processor::UiNotice::cablesChanged, nullptr);
}

// Hosts restoring a session often follow setStateInformation with a program
// change: to the program they stored with the session, or to the one the
// plug-in reports. That echo may not replace the restored patch; any other
// program is the user's choice and loads at once (an LV2 host restores a
// state when it makes the instance, and a preset picked right after must load).
TEST (HostPatterns, AfterAStateRestoreOnlyAnEchoOfTheRestoredProgramIsIgnored)
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor probe { juce::File() }; // no user presets
    const int reported = 3, other = 24;
    ASSERT_EQ (probe.getProgramName (other), "Sequenced Plates");

    // An edited patch that started from program 3, and a new instance's patch.
    juce::MemoryBlock editedState, newState;
    std::vector<float> edited;
    {
        DRV9Processor saved { juce::File() };
        saved.setCurrentProgram (reported);
        juce::Random random (19);
        randomise (saved, random);
        edited = plainValues (saved);
        saved.getStateInformation (editedState);
        DRV9Processor fresh { juce::File() };
        fresh.getStateInformation (newState);
    }
    struct Case
    {
        const char* name;
        const juce::MemoryBlock& state;
        std::vector<int> programChanges;
        bool keepsThePatch;       // else the last program's preset is loaded
        const char* presetName;
    };
    const Case cases[] = {
        { "echo of the program the plug-in reports", editedState, { -1 }, true, nullptr },
        { "echo of the program the host remembered", editedState, { reported }, true, nullptr },
        { "another program", editedState, { other }, false, "Sequenced Plates" },
        { "another program after a new instance's state", newState, { other }, false, "Sequenced Plates" },
        { "Init after a new instance's state (an echo)", newState, { 0 }, true, "Init" },
        { "the echo, then the same program again", editedState, { reported, reported }, false, nullptr },
    };
    for (const auto& c : cases)
    {
        DRV9Processor restored { juce::File() };
        restored.setStateInformation (c.state.getData(), (int) c.state.getSize());
        const auto before = plainValues (restored);
        const auto reportedName = restored.getCurrentPresetName();
        EXPECT_EQ (restored.getProgramName (restored.getCurrentProgram()), reportedName) << c.name;
        int last = -1;
        for (int program : c.programChanges)
        {
            last = program < 0 ? restored.getCurrentProgram() : program;
            restored.setCurrentProgram (last);
        }
        EXPECT_EQ (restored.getCurrentProgram(), last) << c.name;
        EXPECT_EQ (restored.getCurrentPresetName(), c.presetName != nullptr ? juce::String (c.presetName)
                                                                             : restored.getProgramName (last))
            << c.name;
        const auto now = plainValues (restored);
        if (c.keepsThePatch)
        {
            for (size_t i = 0; i < now.size(); ++i)
                EXPECT_EQ (now[i], before[i]) << c.name << ": " << restored.getParameters()[(int) i]->getName (100);
            if (&c.state == &editedState)
            {
                for (size_t i = 0; i < now.size(); ++i)
                    EXPECT_NEAR (now[i], edited[i], 1.0e-6f) << c.name;
            }
        }
        else
        {
            DRV9Processor loaded { juce::File() };
            loaded.setCurrentProgram (last);
            const auto expected = plainValues (loaded);
            // The preset sets every panel row; the system settings stay.
            for (int i = 0; i < nv::kPanelCount9; ++i)
                EXPECT_EQ (now[(size_t) i], expected[(size_t) i]) << c.name << ": " << restored.getParameters()[i]->getName (100);
        }
    }
}
