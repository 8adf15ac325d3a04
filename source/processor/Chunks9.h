#pragma once

// Splitting a host block into engine chunks of at most 32 samples, cut where
// MIDI events fall, so every event is handled before the sample it lands on.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace nv
{

constexpr int kMaxChunk9 = 32;

// Calls onEvent (message) for each channel message and onChunk (start, end)
// for each chunk of [0, n), in time order. Events at or beyond n come last.
// System-exclusive and other long messages are skipped.
template <typename OnEvent, typename OnChunk>
void forEachChunk9 (const juce::MidiBuffer& midi, int n, OnEvent&& onEvent, OnChunk&& onChunk)
{
    auto it = midi.cbegin();
    const auto last = midi.cend();

    auto handle = [&] (const juce::MidiMessageMetadata& meta) {
        // Channel messages fit the message's inline storage: no allocation.
        if (meta.numBytes >= 1 && meta.numBytes <= 3)
            onEvent (juce::MidiMessage (meta.data, meta.numBytes, meta.samplePosition));
    };

    int pos = 0;
    while (pos < n)
    {
        int end = std::min (pos + kMaxChunk9, n);
        for (; it != last && (*it).samplePosition <= pos; ++it)
            handle (*it);
        if (it != last)
            end = std::min (end, std::max ((*it).samplePosition, pos + 1));
        onChunk (pos, end);
        pos = end;
    }
    for (; it != last; ++it)
        handle (*it);
}

} // namespace nv
