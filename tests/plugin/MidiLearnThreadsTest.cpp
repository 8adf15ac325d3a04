// MIDI learn as it really runs: the editor arms, clears and reads learns on
// the message thread while the audio thread captures controllers, completes
// learns and plays the learned controllers. Under ThreadSanitizer (the
// DRV9_TSAN build, which runs this suite) any unsynchronised access between
// the two stops the test.

#include "processor/DRV9Processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

TEST (MidiLearnAcrossThreads, LearnsArmedOnTheMessageThreadCompleteOnTheAudioThread)
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor processor{ juce::File() };
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop{ false };
    std::atomic<long> blocks{ 0 };
    std::thread audio (
        [&]
        {
            juce::Random random (5);
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            midi.ensureSize (1024);
            while (!stop)
            {
                for (int e = 0; e < 4; ++e)
                    midi.addEvent (juce::MidiMessage::controllerEvent (1 + random.nextInt (16), random.nextInt (128),
                                                                       random.nextInt (128)),
                                   random.nextInt (256));
                processor.processBlock (buffer, midi);
                midi.clear();
                ++blocks;
            }
        });

    // The settings page and the panel: arm a learn, read what is learned,
    // clear one, save the state; and let the controllers' moves reach the
    // host between them.
    const juce::StringArray ids{ "fx_x", "master", "d1_tune1", "kb_bpm", "kb_mode", "width", "joy_y" };
    int completed = 0;
    for (int round = 0; round < 400 && completed < 20; ++round)
    {
        const auto& id = ids[round % ids.size()];
        processor.startMidiLearn (id);
        const long armedAt = blocks.load();
        while (processor.midiLearn().isArmed() && blocks.load() < armedAt + 200)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        // The learn completes at the start of the block after the capture.
        const long capturedAt = blocks.load();
        while (blocks.load() < capturedAt + 2)
            std::this_thread::yield();
        if (processor.midiLearnedCc (id) >= 0)
            ++completed;
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        if (round % 3 == 0)
            processor.clearMidiLearn (ids[(round + 1) % ids.size()]);
    }
    stop = true;
    audio.join();
    EXPECT_GE (completed, 20);

    // One learn end to end, with the audio thread's side on a thread of its own.
    processor.startMidiLearn ("fx_x");
    std::thread learn (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            for (int block = 0; block < 2; ++block) // captured; then mapped, and controller 20 moves "FX X"
            {
                midi.addEvent (juce::MidiMessage::controllerEvent (9, 20, 5), 0);
                processor.processBlock (buffer, midi);
            }
        });
    learn.join();
    EXPECT_EQ (processor.midiLearnedCc ("fx_x"), 20);
    EXPECT_FLOAT_EQ (processor.panelValue (nv::fx_x), 5.0f / 127.0f);
}

// At rest the controller notifier ticks slowly (on its own, or from an open
// editor's clock); a controller's move wakes it, reaches the parameter's
// listeners within a rest period, and the notifier rests again once the
// controllers are still.
TEST (MidiLearnAcrossThreads, AMoveAfterRestReachesTheListeners)
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor processor{ juce::File() };
    processor.prepareToPlay (48000.0, 256);

    struct Heard : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float v) override
        {
            value = v;
            ++calls;
        }
        void parameterGestureChanged (int, bool) override {}
        float value = -1.0f;
        int calls = 0;
    } heard;
    auto* param = processor.getParameters()[nv::fx_x];
    param->addListener (&heard);

    auto runUntil = [] (auto&& done, int limitMs)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
        while (!done() && juce::Time::getMillisecondCounter() < until)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        return done();
    };

    // Controller 20 (channel 9) learns "FX X" on the audio thread.
    auto play = [&] (int value, int blocks)
    {
        std::thread (
            [&]
            {
                juce::AudioBuffer<float> buffer (2, 256);
                juce::MidiBuffer midi;
                for (int block = 0; block < blocks; ++block)
                {
                    midi.addEvent (juce::MidiMessage::controllerEvent (9, 20, value), 0);
                    processor.processBlock (buffer, midi);
                    midi.clear();
                }
            })
            .join();
    };
    processor.startMidiLearn ("fx_x");
    play (5, 2);
    ASSERT_EQ (processor.midiLearnedCc ("fx_x"), 20);

    // Without an editor the notifier's own slow timer finds the move; with
    // one open (off screen here) the editor's clock runs the resting notifier.
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    for (const bool editorOpen : { false, true })
    {
        SCOPED_TRACE (editorOpen ? "editor open" : "no editor");
        if (editorOpen)
            editor.reset (processor.createEditorIfNeeded());
        ASSERT_TRUE (runUntil ([&] { return processor.controllerNotifierResting(); }, 3000));
        heard.calls = 0;

        for (const int value : { 32, 96 })
        {
            const float target = (float) value / 127.0f;
            play (value, 1);
            // At most a rest period (200 ms) and a fast tick; the bound leaves
            // room for a loaded machine.
            ASSERT_TRUE (runUntil ([&] { return heard.calls > 0; }, 1000));
            EXPECT_FLOAT_EQ (heard.value, param->getValue());
            EXPECT_NEAR (heard.value, target, 1.0e-6f);
            EXPECT_FALSE (processor.controllerNotifierResting());
            ASSERT_TRUE (runUntil ([&] { return processor.controllerNotifierResting(); }, 3000));
            heard.calls = 0;
        }
    }
    editor.reset();
    param->removeListener (&heard);
}
