// The plug-in state blob: the parameter tree as XML in the framework's binary
// wrapper, with the preset name, cables, key sequence and MIDI controller map
// as four attributes of the root; the cable look's members that differ
// from their defaults as two more, and "computerKeys" while the computer
// keyboard plays the instrument.

#include "processor/DRV9Processor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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
// True only for plain, well-formed element markup: an optional declaration
// before the root, elements with quoted attributes, text, and nothing nested
// deeper than maxDepth. Everything else is refused before the parser sees it:
// the parser recurses once per level (a hostile blob must not exhaust the
// stack), and it loops forever on some malformed markup (a processing
// instruction inside an element, a '<' inside a tag). The instrument never
// writes comments, CDATA, doctypes or processing instructions.
bool xmlSafeToParse (const juce::String& text, int maxDepth)
{
    auto isNameStart = [] (char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; };

    int depth = 0;
    bool seenRoot = false;
    const char* p = text.toRawUTF8();
    while (*p != 0)
    {
        if (*p != '<')
        {
            ++p; // text
            continue;
        }
        const char next = p[1];
        if (next == '?')
        {
            // Only the declaration, before the root element.
            if (seenRoot || depth != 0)
                return false;
            const char* close = std::strstr (p + 2, "?>");
            if (close == nullptr)
                return false;
            p = close + 2;
            continue;
        }
        if (next == '/')
        {
            p += 2;
            while (*p != 0 && *p != '>' && *p != '<')
                ++p;
            if (*p != '>' || --depth < 0)
                return false;
            ++p;
            continue;
        }
        if (! isNameStart (next))
            return false;
        if (++depth > maxDepth)
            return false;
        seenRoot = true;
        // Inside the tag: attributes with quoted values, up to '>' or '/>'.
        p += 2;
        char quote = 0;
        for (;; ++p)
        {
            const char c = *p;
            if (c == 0)
                return false;
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
                continue;
            }
            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '<')
                return false;
            else if (c == '/' && p[1] == '>')
            {
                --depth;
                p += 2;
                break;
            }
            else if (c == '>')
            {
                ++p;
                break;
            }
        }
    }
    return depth == 0;
}
} // namespace

void DRV9Processor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state;
    {
        const std::lock_guard<std::mutex> lock (stateTreeLock);
        state = apvts.copyState();
    }
    // A controller's move reaches the tree only when the message thread passes
    // it on; the plain values the engine reads are always current.
    for (auto child : state)
        if (auto* raw = apvts.getRawParameterValue (child["id"].toString()))
            child.setProperty ("value", raw->load(), nullptr);

    const auto name = getCurrentPresetName();
    const auto p = currentAsPreset (name, {});
    state.setProperty ("presetName", getCurrentPresetName(), nullptr);
    state.setProperty ("cables", juce::JSON::toString (nv::cablesToJson9 (p.cables), true), nullptr);
    state.setProperty ("keyseq", juce::JSON::toString (nv::keySeqToJson9 (p.keySeq, p.keySeqLength), true), nullptr);

    juce::StringArray tokens;
    for (int c = 0; c < 128; ++c)
    {
        const int index = learn.mapping (c);
        if (index < 0)
            continue;
        tokens.add (juce::String (c) + "=" + (index < allParamIds.size() ? allParamIds[index] : juce::String()));
    }
    state.setProperty ("midiMap", tokens.joinIntoString (","), nullptr);
    // Written only when on: a state of the switch's default reads as before.
    if (computerKeysOn.load())
        state.setProperty ("computerKeys", 1, nullptr);

    // The cable look, only where it differs from the default: an untouched
    // instrument writes the same four attributes as ever.
    const auto look = cableLook();
    if (look.opacity != nv::CableLook9::kDefaultOpacity)
        state.setProperty ("cableOpacity", juce::String (look.opacity), nullptr);
    if (look.slack != nv::CableLook9::kDefaultSlack)
        state.setProperty ("cableSlack", juce::String (look.slack), nullptr);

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

    library.setCurrentName (tree.hasProperty ("presetName") ? tree["presetName"].toString() : juce::String ("Init"));

    auto* fragments = new juce::DynamicObject();
    fragments->setProperty ("cables", nv::parseJson9 (tree["cables"].toString()));
    fragments->setProperty ("keyseq", nv::parseJson9 (tree["keyseq"].toString()));
    const auto p = nv::presetFromJson9 (juce::var (fragments));

    learn.clearAll();
    for (const auto& token : juce::StringArray::fromTokens (tree["midiMap"].toString(), ",", ""))
    {
        const int eq = token.indexOfChar ('=');
        const int controller = leadingInteger (eq >= 0 ? token.substring (0, eq) : token);
        const int index = eq >= 0 ? allParamIds.indexOf (token.substring (eq + 1)) : -1;
        if (index >= 0 && controller >= 0 && controller <= 127)
            learn.assign (controller, index);
    }

    // The cable look, member by member: one missing or unreadable takes its default.
    using Look = nv::CableLook9;
    setCableLook ({ Look::readMember (tree["cableOpacity"].toString(), Look::kDefaultOpacity, Look::kMinOpacity,
                                      Look::kMaxOpacity),
                    Look::readMember (tree["cableSlack"].toString(), Look::kDefaultSlack, Look::kMinSlack,
                                      Look::kMaxSlack) });

    computerKeysOn = (int) tree["computerKeys"] == 1;

    for (const char* attribute : { "presetName", "cables", "keyseq", "midiMap", "cableOpacity", "cableSlack", "computerKeys" })
        tree.removeProperty (attribute, nullptr);

    // Each stored value is read as a double: a value that is not a number or
    // not finite (nan, inf, -inf) gives the parameter its default, and a
    // finite value outside the range is clamped to it here, before it is
    // narrowed to float (so 1e39 is the range's top, not a float infinity).
    std::set<juce::String> present;
    for (auto child : tree)
    {
        if (!child.hasProperty ("id"))
            continue;
        const auto id = child["id"].toString();
        present.insert (id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (apvts.getParameter (id));
        if (ranged == nullptr || !child.hasProperty ("value"))
            continue;
        const double stored = (double) child["value"];
        const auto& range = ranged->getNormalisableRange();
        const double plain = std::isfinite (stored) ? juce::jlimit ((double) range.start, (double) range.end, stored)
                                                    : (double) ranged->convertFrom0to1 (ranged->getDefaultValue());
        child.setProperty ("value", (float) plain, nullptr);
    }

    {
        const std::lock_guard<std::mutex> lock (stateTreeLock);
        apvts.replaceState (tree);
    }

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

    KeySeqPatch9 seq;
    std::copy (std::begin (p.keySeq), std::end (p.keySeq), seq.steps.begin());
    seq.length = p.keySeqLength;
    uiCommands.postKeySequence (seq);

    setCables (p.cables);
    // The restored patch reports the program its preset name names (or the
    // one reported before); a program change to it is an echo.
    if (const int named = library.indexOf (getCurrentPresetName()); named >= 0)
        currentProgram = named;
    restoredProgram = currentProgram.load();
    // The tree announced only the values that changed; an LV2 host hears all.
    if (wrapperType == wrapperType_LV2)
        requestAnnounceAll();
    noteLoadedPatch();
    patchReplaced.fetch_add (1);
    notifyUi (UiNotice::presetChanged);
}
