// JackHost9's MIDI timing on a real JACK server: a stand-in processor notes
// the absolute frame of every note-on it is handed (frames processed before
// the block plus the event's position in it). A looping sequencer plays one
// note every LOOP frames, a length that is no multiple of the period, so
// notes fall at a different offset in each period: passed on with their
// offsets they arrive exactly LOOP frames apart; dropped to the period's
// start they would be off by up to a period.
//
// Usage: drv9_jack_midi_timing CLIENT_NAME LOOP_FRAMES NOTES
// Opens the JACK client, waits (up to 20 s) for NOTES note-ons on its port
// CLIENT_NAME:midi_in and prints "CHECK midi-sample-accurate ok|FAIL ...".

#include "standalone/JackHost9.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
class NoteFrames : public juce::AudioProcessor
{
public:
    NoteFrames() : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo())) {}

    const juce::String getName() const override { return "NoteFrames"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        for (const auto event : midi)
            if (event.getMessage().isNoteOn() && count.load() < kMax)
            {
                frames[count.load()] = position + event.samplePosition;
                count.fetch_add (1);
            }
        position += buffer.getNumSamples();
        buffer.clear();
    }
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    static constexpr int kMax = 64;
    int64_t frames[kMax] {}; // absolute frame of each note-on, written before count grows
    std::atomic<int> count { 0 };
    int64_t position = 0;    // frames processed so far
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: %s CLIENT_NAME LOOP_FRAMES NOTES\n", argv[0]);
        return 2;
    }
    const int loop = std::atoi (argv[2]);
    const int notes = std::min (std::atoi (argv[3]), NoteFrames::kMax);
    juce::ScopedJuceInitialiser_GUI juce;
    NoteFrames processor;
    nv::JackHost9 host;
    if (! host.open (argv[1]) || ! host.start (processor, false))
    {
        std::printf ("CHECK midi-sample-accurate FAIL no JACK client\n");
        return 1;
    }
    for (int i = 0; i < 200 && processor.count.load() < notes; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    const int got = processor.count.load();
    host.close();

    std::string intervals;
    bool exact = got >= notes;
    for (int i = 1; i < got; ++i)
    {
        const auto d = processor.frames[i] - processor.frames[i - 1];
        intervals += " " + std::to_string (d);
        exact = exact && d == loop;
    }
    std::printf ("CHECK midi-sample-accurate %s %d note-ons, frames apart:%s (loop %d)\n", exact ? "ok" : "FAIL", got,
                 intervals.c_str(), loop);
    return exact ? 0 : 1;
}
