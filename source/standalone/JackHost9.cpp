#include "standalone/JackHost9.h"

#include <jack/midiport.h>

#include <cstdio>
#include <cstring>

namespace nv
{
namespace
{
// JACK's messages go to the console, except while the app only looks for a
// server: without one it uses the ALSA devices, and libjack's complaints
// about the missing server would read like faults.
std::atomic<bool> lookingForServer { false };

void printJackMessage (const char* message)
{
    if (! lookingForServer.load())
        std::fprintf (stderr, "JACK: %s\n", message);
}
} // namespace

JackHost9::~JackHost9()
{
    close();
}

bool JackHost9::open (const juce::String& name)
{
    close();
    jack_set_error_function (printJackMessage);
    jack_set_info_function (printJackMessage);
    jack_status_t status {};
    lookingForServer = true;
    client = jack_client_open (name.toRawUTF8(), JackNoStartServer, &status);
    lookingForServer = false;
    return client != nullptr;
}

juce::String JackHost9::clientName() const
{
    return client != nullptr ? juce::String::fromUTF8 (jack_get_client_name (client)) : juce::String();
}

bool JackHost9::start (juce::AudioProcessor& p, bool connectOutputs)
{
    if (client == nullptr)
        return false;
    processor = &p;

    midiIn = jack_port_register (client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    audioOut[0] = jack_port_register (client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    audioOut[1] = jack_port_register (client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    // The preamp's and external channel's input: the processor's optional
    // input bus, enabled here because JACK ports cost nothing unconnected.
    auto layout = p.getBusesLayout();
    if (layout.inputBuses.size() > 0)
    {
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        hasInput = p.setBusesLayout (layout);
    }
    if (hasInput)
    {
        audioIn[0] = jack_port_register (client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        audioIn[1] = jack_port_register (client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    if (midiIn == nullptr || audioOut[0] == nullptr || audioOut[1] == nullptr
        || (hasInput && (audioIn[0] == nullptr || audioIn[1] == nullptr)))
        return false;

    prepare ((double) jack_get_sample_rate (client), (int) jack_get_buffer_size (client));

    jack_set_process_callback (client, processCallback, this);
    jack_set_buffer_size_callback (client, bufferSizeCallback, this);
    jack_set_sample_rate_callback (client, sampleRateCallback, this);
    jack_on_info_shutdown (client, shutdownCallback, this);
    if (jack_activate (client) != 0)
        return false;

    if (connectOutputs)
    {
        if (const char** physical = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                                    JackPortIsPhysical | JackPortIsInput))
        {
            for (int i = 0; i < 2 && physical[i] != nullptr; ++i)
                jack_connect (client, jack_port_name (audioOut[i]), physical[i]);
            jack_free (physical);
        }
    }
    return true;
}

void JackHost9::close()
{
    if (client == nullptr)
        return;
    // After a shutdown the server is gone; closing still frees the client's
    // side of the connection.
    if (! gone.load())
        jack_deactivate (client);
    jack_client_close (client);
    client = nullptr;
    midiIn = nullptr;
    audioIn[0] = audioIn[1] = audioOut[0] = audioOut[1] = nullptr;
    if (processor != nullptr && preparedFrames > 0)
        processor->releaseResources();
    processor = nullptr;
    preparedFrames = 0;
}

void JackHost9::prepare (double rate, int frames)
{
    if (processor == nullptr || rate <= 0.0 || frames <= 0)
        return;
    const juce::SpinLock::ScopedLockType lock (prepareLock);
    if (rate == preparedRate && frames == preparedFrames)
        return;
    processor->setRateAndBufferSizeDetails (rate, frames);
    processor->prepareToPlay (rate, frames);
    midi.ensureSize ((size_t) kMidiBytesPerPeriod);
    preparedRate = rate;
    preparedFrames = frames;
}

int JackHost9::processCallback (jack_nframes_t frames, void* self)
{
    static_cast<JackHost9*> (self)->process (frames);
    return 0;
}

int JackHost9::bufferSizeCallback (jack_nframes_t frames, void* self)
{
    auto& host = *static_cast<JackHost9*> (self);
    host.prepare (host.preparedRate, (int) frames);
    return 0;
}

int JackHost9::sampleRateCallback (jack_nframes_t rate, void* self)
{
    auto& host = *static_cast<JackHost9*> (self);
    host.prepare ((double) rate, host.preparedFrames);
    return 0;
}

void JackHost9::shutdownCallback (jack_status_t, const char*, void* self)
{
    static_cast<JackHost9*> (self)->gone.store (true);
}

void JackHost9::process (jack_nframes_t frames)
{
    const int n = (int) frames;
    float* out[2] = { static_cast<float*> (jack_port_get_buffer (audioOut[0], frames)),
                      static_cast<float*> (jack_port_get_buffer (audioOut[1], frames)) };

    const juce::SpinLock::ScopedTryLockType lock (prepareLock);
    // While the processor is being prepared, or for a period longer than the
    // one it is prepared for (its buffers would grow here), it stays silent.
    if (! lock.isLocked() || n > preparedFrames || processor == nullptr)
    {
        std::memset (out[0], 0, sizeof (float) * frames);
        std::memset (out[1], 0, sizeof (float) * frames);
        return;
    }

    // MIDI with each event's frame within the period, as a plug-in host
    // hands it over. The buffer was sized in prepare: adding stays within
    // its storage.
    midi.clear();
    void* midiBuffer = jack_port_get_buffer (midiIn, frames);
    const auto count = jack_midi_get_event_count (midiBuffer);
    size_t bytes = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        jack_midi_event_t event;
        if (jack_midi_event_get (&event, midiBuffer, i) != 0 || event.size == 0)
            continue;
        // A MidiBuffer stores a 4-byte position and a 2-byte size per event.
        bytes += event.size + 6;
        if (bytes > (size_t) kMidiBytesPerPeriod)
            break;
        midi.addEvent (event.buffer, (int) event.size, (int) event.time);
    }

    // The processor works in place on the output ports' buffers, which take
    // the input pair's samples first.
    if (hasInput)
        for (int c = 0; c < 2; ++c)
            std::memcpy (out[c], jack_port_get_buffer (audioIn[c], frames), sizeof (float) * frames);
    io.setDataToReferTo (out, 2, n);
    processor->processBlock (io, midi);
}
} // namespace nv
