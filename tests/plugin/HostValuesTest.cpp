// Which parameter values the processor announces to its host: JUCE's LV2
// wrapper sends an LV2 host the value of a parameter only when the
// parameter's listeners are called, and LV2 hosts know the values only from
// those messages. An LV2 instance therefore announces every value once it is
// prepared and after each state restore, from the message thread; other
// formats ask their hosts for the values and hear only real changes.

#include "processor/DRV9Processor.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>

namespace
{

// The parameters whose listeners were called on the message thread, with
// the value each heard last, and how many calls came from other threads.
struct HeardValues : juce::AudioProcessorListener
{
    std::map<int, float> onMessageThread;
    int elsewhere = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            onMessageThread[index] = value;
        else
            ++elsewhere;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void clear()
    {
        onMessageThread.clear();
        elsewhere = 0;
    }
};

std::unique_ptr<DRV9Processor> makeProcessor (juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto p = std::make_unique<DRV9Processor> (juce::File());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

// Long enough for a few ticks of the processor's 50 Hz message-thread timer.
void runMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (120);
}

int indexOf (const char* id)
{
    const int panel = nv::panelIndex9 (id);
    return panel >= 0 ? panel : nv::kPanelCount9 + nv::extIndex9 (id);
}

// Every parameter was heard, each with the value it holds.
void expectEveryValueHeard (DRV9Processor& p, const HeardValues& heard)
{
    const auto& params = p.getParameters();
    ASSERT_EQ ((int) heard.onMessageThread.size(), params.size());
    for (const auto& [index, value] : heard.onMessageThread)
        EXPECT_FLOAT_EQ (value, params[index]->getValue()) << params[index]->getName (40);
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
    for (const auto& c : { Case { juce::AudioProcessor::wrapperType_LV2, true },
                           Case { juce::AudioProcessor::wrapperType_VST3, false } })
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

TEST (HostValues, AStateRestoredOnAnotherThreadIsAnnouncedWhole)
{
    juce::ScopedJuceInitialiser_GUI init;
    // The saved state differs from "Init" in Master only.
    juce::MemoryBlock state;
    {
        auto source = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        source->apvts.getParameter ("master")->setValueNotifyingHost (0.3f);
        source->getStateInformation (state);
    }

    struct Case
    {
        juce::AudioProcessor::WrapperType type;
        size_t heardOnMessageThread;
    };
    for (const auto& c : { Case { juce::AudioProcessor::wrapperType_LV2, (size_t) nv::kParamCount9 },
                           Case { juce::AudioProcessor::wrapperType_VST3, 0 } })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (c.type));
        auto p = makeProcessor (c.type);
        p->prepareToPlay (48000.0, 512);
        runMessages();
        HeardValues heard;
        p->addListener (&heard);

        // Hosts restore from threads of their own; the parameter tree calls the
        // listeners of the one value that changed there.
        std::thread ([&] { p->setStateInformation (state.getData(), (int) state.getSize()); }).join();
        EXPECT_EQ (heard.elsewhere, 1);
        runMessages();

        EXPECT_EQ (heard.onMessageThread.size(), c.heardOnMessageThread);
        if (c.heardOnMessageThread > 0)
        {
            expectEveryValueHeard (*p, heard);
            EXPECT_NEAR (heard.onMessageThread[indexOf ("master")], 0.3f, 1.0e-6f);
        }
        p->removeListener (&heard);
    }
}
