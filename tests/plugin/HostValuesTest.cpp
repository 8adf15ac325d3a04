// Which parameter values the processor announces to its host: JUCE's LV2
// wrapper sends an LV2 host the value of a parameter only when the
// parameter's listeners are called, and LV2 hosts know the values only from
// those messages. An LV2 instance therefore announces every value once it is
// prepared and after each state restore, from the message thread; other
// formats ask their hosts for the values and hear only real changes.

#include "processor/DRV9Processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace
{

// The parameters whose listeners were called on the message thread, with
// the value each heard last, and how many calls came from other threads.
struct HeardValues : juce::AudioProcessorListener
{
    std::map<int, float> onMessageThread;
    int elsewhere = 0;
    // Calls on the message thread in bursts, one burst per message the
    // message thread handles (one timer tick's work): the first call of a
    // burst posts a marker that ends it once that message is done.
    std::vector<int> bursts;
    std::shared_ptr<bool> inBurst = std::make_shared<bool> (false);

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            ++elsewhere;
            return;
        }
        onMessageThread[index] = value;
        if (!*inBurst)
        {
            bursts.push_back (0);
            *inBurst = true;
            juce::MessageManager::callAsync ([flag = inBurst] { *flag = false; });
        }
        ++bursts.back();
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // A fresh flag: a marker still queued from before the clear ends the
    // burst it belongs to, and a call that comes first starts a new one.
    void clear()
    {
        onMessageThread.clear();
        elsewhere = 0;
        bursts.clear();
        inBurst = std::make_shared<bool> (false);
    }
};

std::unique_ptr<DRV9Processor> makeProcessor (juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto p = std::make_unique<DRV9Processor> (juce::File());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

// Long enough for the processor's 50 Hz message-thread timer to announce
// every parameter, kAnnouncedPerTick at a time (8 ticks).
void runMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
}

int indexOf (const char* id)
{
    const int panel = nv::panelIndex9 (id);
    return panel >= 0 ? panel : nv::kPanelCount9 + nv::extIndex9 (id);
}

// Every parameter was heard, each with the value it holds, a few at a time:
// never more in one tick than a host's notify buffer surely holds.
void expectEveryValueHeard (DRV9Processor& p, const HeardValues& heard)
{
    const auto& params = p.getParameters();
    ASSERT_EQ ((int) heard.onMessageThread.size(), params.size());
    for (const auto& [index, value] : heard.onMessageThread)
        EXPECT_FLOAT_EQ (value, params[index]->getValue()) << params[index]->getName (40);
    ASSERT_FALSE (heard.bursts.empty());
    EXPECT_LE (*std::max_element (heard.bursts.begin(), heard.bursts.end()), DRV9Processor::kAnnouncedPerTick);
}

} // namespace

TEST (HostValues, AnLv2InstanceAnnouncesEveryValueOnceWhenPrepared)
{
    juce::ScopedJuceInitialiser_GUI init;
    struct Case
    {
        juce::AudioProcessor::WrapperType type;
        bool announces;
    };
    for (const auto& c :
         { Case{ juce::AudioProcessor::wrapperType_LV2, true }, Case{ juce::AudioProcessor::wrapperType_VST3, false } })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (c.type));
        auto p = makeProcessor (c.type);
        HeardValues heard;
        p->addListener (&heard);
        p->prepareToPlay (48000.0, 512);
        EXPECT_TRUE (heard.onMessageThread.empty()); // not from the preparing thread itself
        runMessages();

        if (c.announces)
        {
            expectEveryValueHeard (*p, heard);
            // "Init": Master 0.664, Output 0 dB in its -24..6 dB range.
            EXPECT_NEAR (heard.onMessageThread[indexOf ("master")], 0.664f, 1.0e-6f);
            EXPECT_NEAR (heard.onMessageThread[indexOf ("output")], 24.0f / 30.0f, 1.0e-6f);
        }
        else
        {
            EXPECT_TRUE (heard.onMessageThread.empty());
        }

        // Once: the timer's later ticks announce nothing more.
        heard.clear();
        runMessages();
        EXPECT_TRUE (heard.onMessageThread.empty());
        p->removeListener (&heard);
    }
}

TEST (HostValues, AnLv2InstanceAnnouncesEveryValueAfterAStateRestoreOrAPresetLoad)
{
    juce::ScopedJuceInitialiser_GUI init;
    // A saved state that differs from "Init" in Master only.
    juce::MemoryBlock state;
    {
        auto source = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        source->parameterTree().getParameter ("master")->setValueNotifyingHost (0.3f);
        source->getStateInformation (state);
    }
    const int fluteLead = 20;

    struct Case
    {
        juce::AudioProcessor::WrapperType type;
        bool restore; // a state restore on a host's thread, or a preset load
        float master, vibratoSpeed;
    };
    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_LV2, true, 0.3f, 0.4f },
        { juce::AudioProcessor::wrapperType_LV2, false, 0.576f, 0.5f },
        { juce::AudioProcessor::wrapperType_VST3, true, 0.3f, 0.4f },
        { juce::AudioProcessor::wrapperType_VST3, false, 0.576f, 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (juce::AudioProcessor::getWrapperTypeDescription (c.type)) +
                      (c.restore ? " restore" : " preset"));
        auto p = makeProcessor (c.type);
        ASSERT_EQ (p->getProgramName (fluteLead), "Flute Lead");
        p->prepareToPlay (48000.0, 512);
        runMessages();
        HeardValues heard;
        p->addListener (&heard);

        if (c.restore)
        {
            // The parameter tree calls the listeners of the one value that
            // changed, on the restoring thread.
            std::thread ([&] { p->setStateInformation (state.getData(), (int) state.getSize()); }).join();
            EXPECT_EQ (heard.elsewhere, 1);
        }
        else
        {
            // The preset load itself calls the listeners of every parameter a
            // preset holds (all but the system settings) at once. A timer
            // tick comes due first, so its message is already queued when
            // the load posts its burst marker.
            juce::Thread::sleep (50);
            p->setCurrentProgram (fluteLead);
            const auto& ext = nv::extParams9();
            const auto system = std::count_if (ext.begin(), ext.end(), [] (const auto& e) { return e.system; });
            EXPECT_EQ ((int) heard.onMessageThread.size(), nv::kParamCount9 - (int) system);
            heard.clear();
        }
        runMessages();

        if (c.type == juce::AudioProcessor::wrapperType_LV2)
        {
            expectEveryValueHeard (*p, heard);
            EXPECT_NEAR (heard.onMessageThread[indexOf ("master")], c.master, 1.0e-6f);
            EXPECT_NEAR (heard.onMessageThread[indexOf ("kb_vibspd")], c.vibratoSpeed, 1.0e-6f);
        }
        else
        {
            EXPECT_TRUE (heard.onMessageThread.empty());
        }
        p->removeListener (&heard);
    }
}
