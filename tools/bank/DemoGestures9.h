#pragma once

// The way to play a factory preset, as its "demoKeys" and "demoNotes" texts
// say it, and a performer that plays those gestures into the processor block
// by block (used by the offline renderer and the factory preset tests).
//
// "demoKeys": drone keys separated by spaces, each "K", "K@T" or "K@T-U":
//   drone key K (1..6) held from T seconds (default 0) until U seconds
//   (default: the end).
// "demoNotes": notes separated by spaces, each "N", "N@T" or "N@T+D", with an
//   optional ":V" velocity (1..127, default 100): note N (a name such as "C4",
//   "F#3", "Bb2" with C4 = MIDI 60, or a MIDI number) from T seconds for D
//   seconds (default: until the end).
// "demoMoves": hands on the panel, separated by spaces, each "ID@T=V" or
//   "ID@T": the panel control ID (a panel parameter id such as "joy_x")
//   reaches the plain value V at T seconds; without "=V" the point is the
//   value the control has when the performer starts (the preset's). Between
//   two points of the same control the value moves in a straight line; before
//   its first point a control keeps the preset's value, after its last point
//   it stays there. "mix_vol5@10 mix_vol5@10.3=0" pulls a fader down at 10 s.

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

class DRV9Processor;

namespace nv
{

struct DemoKey9
{
    int key = 1;        // drone key 1..6
    double start = 0.0; // seconds
    double end = -1.0;  // seconds; negative = until the end
};

struct DemoNote9
{
    int note = 60;      // MIDI note
    double start = 0.0; // seconds
    double end = -1.0;  // seconds; negative = until the end
    int velocity = 100; // 1..127
};

struct DemoMove9
{
    int row = 0;        // panel parameter row (nv::P9)
    double time = 0.0;  // seconds
    float value = 0.0f; // plain value reached at `time`; NaN = the control's value when the performer starts
};

struct DemoGestures9
{
    std::vector<DemoKey9> keys;
    std::vector<DemoNote9> notes;
    std::vector<DemoMove9> moves; // sorted by row, then time
};

// Parses the two texts; false (with a message naming the bad token) when a
// token does not follow the forms above.
bool parseDemoGestures9 (const juce::String& keys, const juce::String& notes, DemoGestures9& out, juce::String& error);

// Parses a "demoMoves" text into out.moves (replacing them); false (with a
// message naming the bad token) for an unknown control, a value outside the
// control's range or two points of one control at the same time.
bool parseDemoMoves9 (const juce::String& moves, DemoGestures9& out, juce::String& error);

// All gestures of a preset object: its "demoKeys", "demoNotes" and "demoMoves".
bool demoGesturesOf9 (const juce::var& presetJson, DemoGestures9& out, juce::String& error);

// Ends every key and note still held at `seconds` (those without an end, and
// those that end later), so that a render can hear the release.
void endGesturesAt9 (DemoGestures9& gestures, double seconds);

// A MIDI note number from a name ("C4" = 60, "F#3", "Bb2", "c-1" = 0) or a
// number; -1 when the text is neither or the note is outside 0..127.
int midiNoteFromText9 (const juce::String& text);

// Plays gestures (and any extra MIDI) into a processor, one block at a time:
// drone keys through the processor's pointer-held keys, notes as MIDI, moves
// through the panel parameters (once per block, as a hand on the panel).
class DemoPerformer9
{
public:
    DemoPerformer9 (DRV9Processor& processor, DemoGestures9 gestures, double sampleRate);

    // Extra MIDI events (timestamps in seconds) played together with the gestures.
    void addMidi (const juce::MidiMessageSequence& sequence);

    // Sets the drone keys for the block starting at sample `start` and fills
    // `midi` with the events that fall inside it (at most `numSamples`).
    void prepareBlock (juce::int64 start, int numSamples, juce::MidiBuffer& midi);

    // Releases every key and note still held.
    void releaseAll (juce::MidiBuffer& midi);

private:
    struct Event
    {
        juce::int64 sample;
        juce::MidiMessage message;
    };

    DRV9Processor& processor;
    DemoGestures9 gestures;
    double sampleRate;
    std::vector<Event> events; // sorted by sample
    size_t nextEvent = 0;
};

} // namespace nv
