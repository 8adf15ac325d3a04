#pragma once

// The standalone app as a JACK client: one MIDI input, the two outputs and
// the preamp's input pair, with the processor run from JACK's process
// callback.

#include <juce_audio_processors/juce_audio_processors.h>

#include <jack/jack.h>

#include <atomic>

namespace nv
{
class JackHost9
{
public:
    JackHost9() = default;
    ~JackHost9();

    // Connects to a running JACK server (never starts one) as a client of
    // this name (JACK adds a suffix when the name is taken). False when no
    // server answers.
    bool open (const juce::String& name);
    // Registers the ports, prepares the processor for the server's rate and
    // buffer size and starts processing. With connectOutputs, the outputs go
    // to the first two physical playback ports. False when JACK refuses.
    bool start (juce::AudioProcessor& processor, bool connectOutputs);
    // Stops processing and leaves the server (message thread).
    void close();

    bool isOpen() const { return client != nullptr; }
    // The server shut the client down (it stopped or dropped the client).
    bool serverGone() const { return gone.load(); }
    // The name the server gave the client.
    juce::String clientName() const;

    // Largest number of MIDI bytes (with the buffer's per-event header)
    // passed on per period; events beyond it are dropped.
    static constexpr int kMidiBytesPerPeriod = 64 * 1024;

private:
    static int processCallback (jack_nframes_t frames, void* self);
    static int bufferSizeCallback (jack_nframes_t frames, void* self);
    static int sampleRateCallback (jack_nframes_t rate, void* self);
    static void shutdownCallback (jack_status_t, const char*, void* self);

    void process (jack_nframes_t frames);
    // Prepares the processor for a new rate or period size. Runs on JACK's
    // notification thread (or the message thread before activation), never in
    // the process callback, which plays silence meanwhile.
    void prepare (double rate, int frames);

    jack_client_t* client = nullptr;
    jack_port_t* midiIn = nullptr;
    jack_port_t* audioIn[2] {};
    jack_port_t* audioOut[2] {};
    juce::AudioProcessor* processor = nullptr;

    // Held while the processor is prepared; the process callback only tries it.
    juce::SpinLock prepareLock;
    int preparedFrames = 0;     // largest period the processor is prepared for, samples
    double preparedRate = 0.0;  // Hz
    bool hasInput = false;      // the processor's input bus is enabled
    juce::MidiBuffer midi;      // the period's MIDI, sized in prepare
    juce::AudioBuffer<float> io; // refers to the output ports' buffers

    std::atomic<bool> gone { false };
};
} // namespace nv
