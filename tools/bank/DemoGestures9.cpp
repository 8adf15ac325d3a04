/*
 * Parses a preset's drone key, note and panel move texts into DemoGestures9, then plays them into
 * the processor one block at a time. The key and note texts are parsed first and the moves second.
 * Each parser stops at the first bad token and writes a message about it to `error`.
 * DemoPerformer9 turns the notes into MIDI events stamped with sample positions, then hands them
 * out block by block through a cursor that only moves forward. As a result, prepareBlock only
 * hands out events that lie past the blocks already played.
 */
#include "DemoGestures9.h"

#include "processor/DRV9Processor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nv
{

namespace
{
// A non-negative number of seconds, or false.
bool parseSeconds (const juce::String& text, double& seconds)
{
    // Accepts digits with at most one dot and no sign or exponent, so a negative value or "1e3" is
    // rejected.
    if (text.isEmpty() || !text.containsOnly ("0123456789.") || text.indexOfChar ('.') != text.lastIndexOfChar ('.'))
        return false;
    seconds = text.getDoubleValue();
    return std::isfinite (seconds);
}
} // namespace

int midiNoteFromText9 (const juce::String& raw)
{
    const auto text = raw.trim();
    if (text.isEmpty())
        return -1;
    if (text.containsOnly ("0123456789"))
    {
        // Four or more digits map to 1000, so a long digit string is rejected instead of
        // overflowing getIntValue.
        const int n = text.length() <= 3 ? text.getIntValue() : 1000;
        return n <= 127 ? n : -1;
    }
    // Each entry is the letter's semitone within its octave counted from C, indexed by letter -
    // 'A'.
    static const int semitones[] = { 9, 11, 0, 2, 4, 5, 7 }; // A B C D E F G
    const auto letter = juce::CharacterFunctions::toUpperCase (text[0]);
    if (letter < 'A' || letter > 'G')
        return -1;
    int semis = semitones[letter - 'A'];
    int at = 1;
    if (text[at] == '#')
        ++semis, ++at;
    else if (text[at] == 'b')
        --semis, ++at;
    const auto octave = text.substring (at);
    const bool negative = octave.startsWithChar ('-');
    const auto digits = negative ? octave.substring (1) : octave;
    if (digits.isEmpty() || digits.length() > 2 || !digits.containsOnly ("0123456789"))
        return -1;
    // For example, "C4" gives 12 * (4 + 1) + 0 = 60, and "c-1" gives 12 * 0 + 0 = 0. "Cb-1" would
    // give -1, and "B#9" would give 132, so both are rejected below.
    const int n = 12 * ((negative ? -digits.getIntValue() : digits.getIntValue()) + 1) + semis;
    return n >= 0 && n <= 127 ? n : -1;
}

bool parseDemoGestures9 (const juce::String& keys, const juce::String& notes, DemoGestures9& out, juce::String& error)
{
    // Resetting clears `moves` too, so parseDemoMoves9 must run after this function.
    out = {};
    for (const auto& token : juce::StringArray::fromTokens (keys, " \t", ""))
    {
        if (token.isEmpty())
            continue;
        DemoKey9 k;
        const auto keyText = token.upToFirstOccurrenceOf ("@", false, false);
        // Only a single digit from 1 to 6 is a key. Anything else becomes 0, which fails the check
        // below.
        k.key = keyText.containsOnly ("123456") && keyText.length() == 1 ? keyText.getIntValue() : 0;
        bool ok = k.key >= 1;
        if (ok && token.containsChar ('@'))
        {
            const auto when = token.fromFirstOccurrenceOf ("@", false, false);
            ok = parseSeconds (when.upToFirstOccurrenceOf ("-", false, false), k.start);
            // The end must come strictly after the start, so "2@1-1" is rejected. Without "-",
            // `end` stays -1, which means the key is held until the end.
            if (ok && when.containsChar ('-'))
                ok = parseSeconds (when.fromFirstOccurrenceOf ("-", false, false), k.end) && k.end > k.start;
        }
        if (!ok)
        {
            error = "bad drone key \"" + token + "\" (expected K, K@T or K@T-U with K 1..6)";
            return false;
        }
        out.keys.push_back (k);
    }

    for (const auto& token : juce::StringArray::fromTokens (notes, " \t", ""))
    {
        if (token.isEmpty())
            continue;
        DemoNote9 n;
        auto body = token;
        bool ok = true;
        if (body.containsChar (':'))
        {
            // The velocity is split off at the last colon before the note and time are read. For
            // example, "C4@1+0.5:80" leaves the body "C4@1+0.5" with velocity 80.
            const auto v = body.fromLastOccurrenceOf (":", false, false);
            n.velocity = v.containsOnly ("0123456789") && v.length() <= 3 ? v.getIntValue() : 0;
            ok = n.velocity >= 1 && n.velocity <= 127;
            body = body.upToLastOccurrenceOf (":", false, false);
        }
        n.note = midiNoteFromText9 (body.upToFirstOccurrenceOf ("@", false, false));
        ok = ok && n.note >= 0;
        if (ok && body.containsChar ('@'))
        {
            const auto when = body.fromFirstOccurrenceOf ("@", false, false);
            ok = parseSeconds (when.upToFirstOccurrenceOf ("+", false, false), n.start);
            double length = 0.0;
            if (ok && when.containsChar ('+'))
            {
                // The duration must be positive, and it becomes an absolute end time.
                ok = parseSeconds (when.fromFirstOccurrenceOf ("+", false, false), length) && length > 0.0;
                n.end = n.start + length;
            }
        }
        if (!ok)
        {
            error = "bad note \"" + token + "\" (expected N, N@T or N@T+D, optionally :V)";
            return false;
        }
        out.notes.push_back (n);
    }
    return true;
}

bool parseDemoMoves9 (const juce::String& text, DemoGestures9& out, juce::String& error)
{
    out.moves.clear();
    for (const auto& token : juce::StringArray::fromTokens (text, " \t", ""))
    {
        if (token.isEmpty())
            continue;
        DemoMove9 m;
        const auto id = token.upToFirstOccurrenceOf ("@", false, false);
        // A token without "@", or with an id that gives a negative row, is rejected.
        m.row = token.containsChar ('@') ? panelIndex9 (id.toRawUTF8()) : -1;
        bool ok = m.row >= 0;
        if (ok)
        {
            const auto when = token.fromFirstOccurrenceOf ("@", false, false);
            ok = parseSeconds (when.upToFirstOccurrenceOf ("=", false, false), m.time);
            if (when.containsChar ('='))
            {
                double value = 0.0;
                ok = ok && parseSeconds (when.fromFirstOccurrenceOf ("=", false, false), value);
                const auto kind = panelParam9 (m.row).kind;
                // For kind 6 the largest allowed value is 5. For kinds below 2 it is 1. The lower
                // bound of 0 comes from parseSeconds.
                const double top = kind >= 2 ? (double) (kind - 1) : 1.0;
                ok = ok && value <= top;
                m.value = (float) value;
            }
            else
                m.value = std::numeric_limits<float>::quiet_NaN(); // the value the control has
        }
        // Two points of one row at the same time are rejected, which keeps the interpolation in
        // prepareBlock from dividing by zero.
        for (const auto& other : out.moves)
            ok = ok && !(other.row == m.row && other.time == m.time);
        if (!ok)
        {
            error = "bad move \"" + token +
                    "\" (expected ID@T=V or ID@T: a panel control, a time in seconds, a value in its range)";
            return false;
        }
        out.moves.push_back (m);
    }
    // Sorting puts each row's points together in time order, so prepareBlock finds a point's
    // successor at i + 1.
    std::stable_sort (out.moves.begin(), out.moves.end(),
                      [] (const DemoMove9& a, const DemoMove9& b)
                      { return a.row != b.row ? a.row < b.row : a.time < b.time; });
    return true;
}

bool demoGesturesOf9 (const juce::var& json, DemoGestures9& out, juce::String& error)
{
    // The && means the moves are parsed only when the keys and notes succeeded.
    return parseDemoGestures9 (json["demoKeys"].toString(), json["demoNotes"].toString(), out, error) &&
           parseDemoMoves9 (json["demoMoves"].toString(), out, error);
}

void endGesturesAt9 (DemoGestures9& g, double seconds)
{
    // An open or later end is moved to `seconds`, but never before the start. A key that starts
    // after `seconds` gets end == start and is therefore never held, and such a note gets its
    // note-off at the same sample as its note-on.
    for (auto& k : g.keys)
        if (k.end < 0.0 || k.end > seconds)
            k.end = std::max (seconds, k.start);
    for (auto& n : g.notes)
        if (n.end < 0.0 || n.end > seconds)
            n.end = std::max (seconds, n.start);
}

DemoPerformer9::DemoPerformer9 (DRV9Processor& p, DemoGestures9 g, double rate)
    : processor (p)
    , gestures (std::move (g))
    , sampleRate (rate)
{
    // Seconds are rounded to the nearest sample; for example, 0.5 s at 48000 Hz becomes sample
    // 24000.
    auto toSample = [this] (double seconds) { return (juce::int64) std::llround (seconds * sampleRate); };
    for (const auto& n : gestures.notes)
    {
        events.push_back ({ toSample (n.start), juce::MidiMessage::noteOn (1, n.note, (juce::uint8) n.velocity) });
        // Open-ended notes get no note-off here; releaseAll sends one.
        if (n.end >= 0.0)
            events.push_back ({ toSample (n.end), juce::MidiMessage::noteOff (1, n.note) });
    }
    // The stable sort keeps a note-on ahead of a note-off that lands on the same sample.
    std::stable_sort (events.begin(), events.end(),
                      [] (const Event& a, const Event& b) { return a.sample < b.sample; });

    // A point without a value holds what the control has now (the preset's value).
    for (auto& m : gestures.moves)
        if (std::isnan (m.value))
            m.value = processor.parameterTree().getRawParameterValue (panelParam9 (m.row).id)->load();
}

void DemoPerformer9::addMidi (const juce::MidiMessageSequence& sequence)
{
    for (int i = 0; i < sequence.getNumEvents(); ++i)
    {
        const auto& m = sequence.getEventPointer (i)->message;
        if (m.isMetaEvent() || m.isSysEx())
            continue;
        events.push_back ({ (juce::int64) std::llround (m.getTimeStamp() * sampleRate), m });
    }
    // Only the events not yet played are sorted. An added event that is earlier than the current
    // block is therefore sent at offset 0 of the next block.
    std::stable_sort (events.begin() + (std::ptrdiff_t) nextEvent, events.end(),
                      [] (const Event& a, const Event& b) { return a.sample < b.sample; });
}

void DemoPerformer9::prepareBlock (juce::int64 start, int numSamples, juce::MidiBuffer& midi)
{
    // Drone keys are held like the panel holds them, decided per block.
    const double t = (double) start / sampleRate;
    // All six keys are set on every block, so a key whose span has ended is released.
    bool held[6]{};
    for (const auto& k : gestures.keys)
        if (t >= k.start && (k.end < 0.0 || t < k.end))
            held[k.key - 1] = true;
    for (int k = 0; k < 6; ++k)
        processor.commands().holdDroneKey (k, held[k]);

    // Moves: each control's value on the line between the points around t.
    for (size_t i = 0; i < gestures.moves.size(); ++i)
    {
        const auto& m = gestures.moves[i];
        const bool lastOfRow = i + 1 == gestures.moves.size() || gestures.moves[i + 1].row != m.row;
        // A point that t has not yet reached is skipped. Before a row's first point the control is
        // therefore left at the preset's value.
        if (t < m.time)
            continue;
        if (lastOfRow)
            processor.setValue (m.row, m.value);
        else if (t < gestures.moves[i + 1].time)
        {
            const auto& next = gestures.moves[i + 1];
            // For example, with points at 10 s = 1 and 10.3 s = 0, at t = 10.15 a is 0.5 and the
            // value is 0.5. A point whose successor t has already passed sets nothing, because the
            // later pair covers it.
            const double a = (t - m.time) / (next.time - m.time);
            processor.setValue (m.row, (float) (m.value + a * (next.value - m.value)));
        }
    }

    midi.clear();
    const juce::int64 end = start + numSamples;
    while (nextEvent < events.size() && events[nextEvent].sample < end)
    {
        const auto& e = events[nextEvent++];
        // Events that fall before `start` are clamped to offset 0.
        midi.addEvent (e.message, (int) juce::jmax ((juce::int64) 0, e.sample - start));
    }
}

void DemoPerformer9::releaseAll (juce::MidiBuffer& midi)
{
    for (int k = 0; k < 6; ++k)
        processor.commands().holdDroneKey (k, false);
    midi.clear();
    // A note-off is sent for every note, including notes that have already ended.
    for (const auto& n : gestures.notes)
        midi.addEvent (juce::MidiMessage::noteOff (1, n.note), 0);
}

} // namespace nv
