#pragma once

// One complete patch (all panel values, the settings that differ from their
// defaults, the cables and the recorded key sequence) and its JSON form, the
// format of preset files and of the factory library.

#include "engine/PatchBay9.h"
#include "processor/Params9.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace nv
{

// Recorded key-sequence entries are clamped into this range when read: it holds
// every key the keyboard can record (MIDI notes - 48, plate keys) and rests
// (negative entries), and keeps base + key far from integer overflow.
constexpr int kKeySeqMin9 = -128;
constexpr int kKeySeqMax9 = 127;
constexpr int kKeySeqSteps9 = 16;

// JSON text nested deeper than this is refused before parsing: the parser
// recurses once per level and a hostile file must not exhaust the stack.
constexpr int kMaxJsonDepth9 = 64;

struct Preset9
{
    juce::String name{ "Init" };
    juce::String category;
    float panel[kPanelCount9];     // plain values in P9 order (0..1, or a choice index)
    juce::NamedValueSet settings;  // settings id -> value, in insertion order
    std::vector<Cable9> cables;    // output jack -> input jack, in list order
    int32_t keySeq[kKeySeqSteps9]; // recorded keys; entries past keySeqLength are -1
    int32_t keySeqLength = 0;      // 0..16

    Preset9();
};

// The JSON object of a preset: "name", "category", "panel", "settings",
// "cables", "keyseq", in that order.
juce::var presetToJson9 (const Preset9& p);

// Reads any var: members of the wrong type are ignored, unknown ids and
// wrongly oriented cables are skipped, at most 16 key steps are kept.
Preset9 presetFromJson9 (const juce::var& json);

// The "cables" and "keyseq" arrays on their own (also used by the plug-in state).
juce::var cablesToJson9 (const std::vector<Cable9>& cables);
juce::var keySeqToJson9 (const int32_t* keySeq, int32_t length);

// Parses JSON text; text nested deeper than kMaxJsonDepth9, or that does not
// parse, gives a void var. Malformed UTF-8 is repaired first (see utf8Text9).
juce::var parseJson9 (const juce::String& text);

// Text from bytes that should be UTF-8: every malformed sequence becomes "?",
// so that nothing walking the text can step past its end. Stops at a zero byte.
juce::String utf8Text9 (const char* data, size_t size);

// Writes text to a temporary file beside target and moves it over target only
// when every byte was written; a failed write leaves target as it was and
// removes the temporary file. Line breaks are written as "\r\n", UTF-8 without
// a byte-order mark.
bool writeTextFileSafely9 (const juce::File& target, const juce::String& text);

} // namespace nv
