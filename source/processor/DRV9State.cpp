// The plug-in state blob: the parameter tree as XML in the framework's binary
// wrapper, with the preset name, cables, key sequence and MIDI controller map
// as four attributes of the root.

#include "processor/DRV9Processor.h"

#include <cmath>
#include <set>

namespace
{
constexpr uint32_t kXmlMagic = 0x21324356; // "VC2!", the framework's XML-in-binary tag

// The decimal number at the start of text (0 when there is none), saturated
// so that a long run of digits cannot overflow.
int leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');
    juce::int64 value = 0;
    while (juce::CharacterFunctions::isDigit (*p))
    {
        value = std::min<juce::int64> (value * 10 + (p.getAndAdvance() - '0'), 1000000000);
    }
    return (int) (negative ? -value : value);
}
// False for XML text the parser must not see: elements nested deeper than
// maxDepth (the parser recurses once per level, and a hostile blob must not
// exhaust the stack; the instrument's own state is two levels deep), and a
// processing instruction inside an element (the parser's text reader backs up
// over it and never gets past it). The instrument never writes either.
bool xmlSafeToParse (const juce::String& text, int maxDepth)
{
    int depth = 0;
    bool inTag = false;
    char quote = 0;
    for (const char* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const char c = *p;
        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (inTag && (c == '"' || c == '\''))
            quote = c;
        else if (c == '<')
        {
            const char next = *(p + 1);
            inTag = true;
            if (next == '/')
                --depth;
            else if (next == '?' && depth > 0)
                return false;
            else if (next != '?' && next != '!' && ++depth > maxDepth)
                return false;
        }
        else if (c == '/' && *(p + 1) == '>')
            --depth;
        else if (c == '>')
            inTag = false;
    }
    return true;
}
} // namespace

void DRV9Processor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();

    const auto name = getCurrentPresetName();
    const auto p = currentAsPreset (name, {});
    state.setProperty ("presetName", getCurrentPresetName(), nullptr);
    state.setProperty ("cables", juce::JSON::toString (nv::cablesToJson9 (p.cables), true), nullptr);
    state.setProperty ("keyseq", juce::JSON::toString (nv::keySeqToJson9 (p.keySeq, p.keySeqLength), true), nullptr);

    juce::StringArray tokens;
    for (int c = 0; c < 128; ++c)
    {
        const int index = midiMap[c].load();
        if (index < 0)
            continue;
        tokens.add (juce::String (c) + "=" + (index < allParamIds.size() ? allParamIds[index] : juce::String()));
    }
    state.setProperty ("midiMap", tokens.joinIntoString (","), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void DRV9Processor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return;
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kXmlMagic)
        return;
    const uint32_t length = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length == 0)
        return;
    const auto textBytes = (size_t) std::min<juce::uint64> (length, (juce::uint64) sizeInBytes - 8);
    const auto text = nv::utf8Text9 (bytes + 8, textBytes);
    if (!xmlSafeToParse (text, 32))
        return;
    const auto xml = juce::parseXML (text);
    // Only a tree of this instrument is restored: anything else changes nothing.
    if (xml == nullptr || !xml->hasTagName (apvts.state.getType().toString()))
        return;
    auto tree = juce::ValueTree::fromXml (*xml);
    if (!tree.isValid())
        return;

    {
        const juce::SpinLock::ScopedLockType lock (presetNameLock);
        currentPresetName = tree.hasProperty ("presetName") ? tree["presetName"].toString() : juce::String ("Init");
    }

    auto* fragments = new juce::DynamicObject();
    fragments->setProperty ("cables", nv::parseJson9 (tree["cables"].toString()));
    fragments->setProperty ("keyseq", nv::parseJson9 (tree["keyseq"].toString()));
    const auto p = nv::presetFromJson9 (juce::var (fragments));

    for (auto& slot : midiMap)
        slot.store (-1);
    for (const auto& token : juce::StringArray::fromTokens (tree["midiMap"].toString(), ",", ""))
    {
        const int eq = token.indexOfChar ('=');
        const int controller = leadingInteger (eq >= 0 ? token.substring (0, eq) : token);
        const int index = eq >= 0 ? allParamIds.indexOf (token.substring (eq + 1)) : -1;
        if (index >= 0 && controller >= 0 && controller <= 127)
            midiMap[controller].store (index);
    }

    for (const char* attribute : { "presetName", "cables", "keyseq", "midiMap" })
        tree.removeProperty (attribute, nullptr);

    std::set<juce::String> present;
    for (const auto& child : tree)
        if (child.hasProperty ("id"))
            present.insert (child["id"].toString());

    apvts.replaceState (tree);

    // Parameters the state does not hold, or holds as a non-number, start from
    // their defaults.
    for (auto* param : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        if (ranged == nullptr)
            continue;
        const auto* raw = apvts.getRawParameterValue (ranged->paramID);
        const bool finite = std::isfinite (ranged->getValue()) && (raw == nullptr || std::isfinite (raw->load()));
        if (present.count (ranged->paramID) == 0 || !finite)
            ranged->setValueNotifyingHost (ranged->getDefaultValue());
    }

    for (int i = 0; i < nv::kKeySeqSteps9; ++i)
        pendingKeySeq[i] = p.keySeq[i];
    pendingKeySeqLength.store (p.keySeqLength, std::memory_order_release);

    setCables (p.cables);
    notifyUi (onPresetChanged);
}
