/*
 * Renders one preset offline. It reads the demo gestures and derives from them when the
 * performance starts and ends, then drives a real DRV9Processor block by block, with a
 * DemoPerformer9 supplying the MIDI, and appends each block's two channels to the render.
 */
#include "BankPlay9.h"

#include "processor/DRV9Processor.h"
#include "DemoGestures9.h"

namespace nv
{

bool playPreset9 (const juce::var& json, const juce::File& folder, const BankPlayOptions9& o, BankRender9& out,
                  juce::String& error)
{
    DemoGestures9 gestures;
    if (!demoGesturesOf9 (json, gestures, error))
        return false;
    // Held keys and notes are cut at releaseAt before any times are taken below, so the times
    // below see the cut ends.
    endGesturesAt9 (gestures, o.releaseAt);

    out = {};
    out.sampleRate = o.sampleRate;
    // The performance ends with its last gesture: a key or note let go, or a
    // hand leaving a control (a fader pulled down ends a patch that plays itself).
    const bool played = !gestures.keys.empty() || !gestures.notes.empty();
    if (played)
    {
        // 1e9 is a start that any real key or note undercuts; without keys or notes, firstGesture
        // stays 0.
        out.firstGesture = 1e9;
        for (const auto& k : gestures.keys)
            out.firstGesture = std::min (out.firstGesture, k.start);
        for (const auto& n : gestures.notes)
            out.firstGesture = std::min (out.firstGesture, n.start);
    }
    if (played || !gestures.moves.empty())
    {
        // The release starts at 0 and takes the latest key end, note end or move time; with no
        // gestures at all it stays -1.
        out.release = 0.0;
        for (const auto& k : gestures.keys)
            out.release = std::max (out.release, k.end);
        for (const auto& n : gestures.notes)
            out.release = std::max (out.release, n.end);
        for (const auto& m : gestures.moves)
            out.release = std::max (out.release, m.time);
    }

    DRV9Processor processor (folder);
    processor.loadPresetData (presetFromJson9 (json));
    // Oversampling 1 selects quality 0, 2 selects 1, and any other value selects 2.
    processor.setExtValue ("quality", o.oversampling == 1 ? 0.0f : (o.oversampling == 2 ? 1.0f : 2.0f));
    // The layout (no inputs, two outputs) is set before prepareToPlay, so that the processor
    // prepares for stereo output.
    processor.setPlayConfigDetails (0, 2, o.sampleRate, o.blockSize);
    processor.prepareToPlay (o.sampleRate, o.blockSize);
    DemoPerformer9 performer (processor, gestures, o.sampleRate);

    const auto total = (juce::int64) std::llround (o.seconds * o.sampleRate);
    out.left.reserve ((size_t) total);
    out.right.reserve ((size_t) total);
    juce::AudioBuffer<float> buffer (2, o.blockSize);
    juce::MidiBuffer midi;
    for (juce::int64 pos = 0; pos < total; pos += o.blockSize)
    {
        const int n = (int) std::min<juce::int64> (o.blockSize, total - pos);
        // The last block may be shorter: 10 s at 48 kHz is 480000 samples, which makes 937 blocks
        // of 512 and one of 256. setSize keeps the existing allocation.
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        performer.prepareBlock (pos, n, midi);
        processor.processBlock (buffer, midi);
        out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        out.right.insert (out.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
    }
    return true;
}

} // namespace nv
