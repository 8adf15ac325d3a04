#pragma once

// The bodies of the fuzz targets, shared by the libFuzzer programs and by the
// ordinary tests that replay the crafted corpus.

#include "processor/DRV9Processor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace nv::fuzz
{

// Any bytes as preset text: read, write back and read again. The second read
// must give the same record as the first.
inline void presetJson (const uint8_t* data, size_t size)
{
    const auto text =
        juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) std::min<size_t> (size, 1 << 24));
    const auto first = nv::presetFromJson9 (nv::parseJson9 (text));
    if (first.keySeqLength < 0 || first.keySeqLength > kKeySeqSteps9)
        std::abort();
    for (int i = 0; i < first.keySeqLength; ++i)
        if (first.keySeq[i] < kKeySeqMin9 || first.keySeq[i] > kKeySeqMax9)
            std::abort();
    for (const auto& c : first.cables)
        if (c.src < 0 || c.src >= jk9::kJackCount || jk9::jacks[c.src].dir != 1 || c.dst < 0 ||
            c.dst >= jk9::kJackCount || jk9::jacks[c.dst].dir != 0)
            std::abort();

    const auto second =
        nv::presetFromJson9 (juce::JSON::parse (juce::JSON::toString (nv::presetToJson9 (first), false)));
    if (second.cables != first.cables || second.keySeqLength != first.keySeqLength)
        std::abort();
}

// Any bytes as a state blob: bytes that begin with the blob's magic "VC2!" are
// the blob itself (lying lengths, truncation); anything else is taken as the
// XML text inside a well-formed header, so the fuzzer reaches the tree. The
// instrument must stay usable.
inline void stateBlob (DRV9Processor& p, const uint8_t* data, size_t size)
{
    juce::MemoryBlock blob;
    if (size >= 4 && std::memcmp (data, "VC2!", 4) == 0)
        blob.append (data, size);
    else
    {
        const uint32_t length = juce::ByteOrder::swapIfBigEndian ((uint32_t) size);
        blob.append ("VC2!", 4);
        blob.append (&length, 4);
        blob.append (data, size);
    }

    p.setStateInformation (blob.getData(), (int) blob.getSize());
    for (int i = 0; i < p.getParameters().size(); ++i)
        if (!std::isfinite (p.getParameters()[i]->getValue()))
            std::abort();
    const auto seq = p.currentAsPreset ({}, {});
    if (seq.keySeqLength < 0 || seq.keySeqLength > kKeySeqSteps9)
        std::abort();

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    if (saved.getSize() <= 8)
        std::abort();
}

} // namespace nv::fuzz
