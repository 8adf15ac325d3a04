/*
 * Converts a patch between its in-memory form and JSON, and reads and writes JSON text.
 * presetToJson9 writes panel values keyed by row id, the settings as stored, cables as jack ids
 * and the key steps. presetFromJson9 starts from a default Preset9 and overrides only the members
 * it recognises. Text goes through parseJson9, which repairs bytes with utf8Text9, rejoins escaped
 * surrogate pairs and checks the nesting depth before JSON::parse sees it. writeTextFileSafely9
 * writes through a temporary file beside the target.
 */
#include "processor/Preset9.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

namespace nv
{

namespace
{
// A double as a float without undefined behaviour: finite values beyond the
// float range saturate, NaN and infinities pass through.
float toFloatSafely (double d)
{
    // Clamping first keeps the cast defined: 1e39 becomes FLT_MAX. NaN and infinities have exact
    // float forms and are cast as they are.
    if (std::isfinite (d))
        return (float) juce::jlimit ((double) -FLT_MAX, (double) FLT_MAX, d);
    return (float) d;
}

// A recorded key from any var, clamped into the key range (NaN reads as a rest).
int32_t keyFromVar (const juce::var& v)
{
    // Integer vars are read as 64-bit integers; any other var goes through the var's double
    // conversion.
    const double d = v.isInt() || v.isInt64() ? (double) (juce::int64) v : (double) v;
    if (std::isnan (d))
        return -1;
    // NaN is handled above because it would pass this clamp unchanged. The cast truncates toward
    // zero: 300.7 gives 127, -1e9 gives -128, 3.9 gives 3.
    return (int32_t) juce::jlimit ((double) kKeySeqMin9, (double) kKeySeqMax9, d);
}
} // namespace

Preset9::Preset9()
{
    // Every row starts at its table default, so rows missing from a JSON object keep their
    // defaults; the -1 fill keeps the rule that entries past keySeqLength are -1.
    for (int row = 0; row < kPanelCount9; ++row)
        panel[row] = panelParam9 (row).def;
    std::fill (std::begin (keySeq), std::end (keySeq), -1);
}

juce::var cablesToJson9 (const std::vector<Cable9>& cables)
{
    juce::Array<juce::var> list;
    for (const auto& c : cables)
    {
        auto* o = new juce::DynamicObject();
        // An index outside the jack table is written as an empty id.
        o->setProperty ("src", c.src >= 0 && c.src < jk9::kJackCount ? jk9::jacks[c.src].id : "");
        o->setProperty ("dst", c.dst >= 0 && c.dst < jk9::kJackCount ? jk9::jacks[c.dst].id : "");
        o->setProperty ("color", juce::String (c.color));
        list.add (juce::var (o));
    }
    return juce::var (list);
}

juce::var keySeqToJson9 (const int32_t* keySeq, int32_t length)
{
    juce::Array<juce::var> list;
    // The length is clamped to 0..16, so keySeq is never read past its end: a length of 20 writes
    // 16 entries, a negative one writes none.
    for (int i = 0; i < juce::jlimit (0, kKeySeqSteps9, (int) length); ++i)
        list.add ((int) keySeq[i]);
    return juce::var (list);
}

juce::var presetToJson9 (const Preset9& p)
{
    auto* root = new juce::DynamicObject();
    root->setProperty ("name", p.name);
    root->setProperty ("category", p.category);

    auto* panel = new juce::DynamicObject();
    // Rows are keyed by id, not by position, so reading matches them by id.
    for (int row = 0; row < kPanelCount9; ++row)
        panel->setProperty (panelParam9 (row).id, (double) p.panel[row]);
    root->setProperty ("panel", juce::var (panel));

    auto* settings = new juce::DynamicObject();
    for (const auto& entry : p.settings)
        settings->setProperty (entry.name, entry.value);
    root->setProperty ("settings", juce::var (settings));

    root->setProperty ("cables", cablesToJson9 (p.cables));
    root->setProperty ("keyseq", keySeqToJson9 (p.keySeq, p.keySeqLength));
    return juce::var (root);
}

Preset9 presetFromJson9 (const juce::var& json)
{
    Preset9 p;
    // Anything that is not an object yields the default preset.
    auto* object = json.getDynamicObject();
    if (object == nullptr)
        return p;

    if (object->hasProperty ("name"))
        p.name = object->getProperty ("name").toString();
    if (object->hasProperty ("category"))
        p.category = object->getProperty ("category").toString();

    if (auto* panel = object->getProperty ("panel").getDynamicObject())
    {
        for (const auto& member : panel->getProperties())
        {
            const int row = panelIndex9 (member.name.toString().toRawUTF8());
            if (row >= 0)
                p.panel[row] = toFloatSafely ((double) member.value);
        }
    }

    // Settings are taken as they are, with no check against extParams9.
    if (auto* settings = object->getProperty ("settings").getDynamicObject())
        p.settings = settings->getProperties();

    if (auto* cables = object->getProperty ("cables").getArray())
    {
        for (const auto& element : *cables)
        {
            const int src = jk9::jackIndex (element["src"].toString().toRawUTF8());
            const int dst = jk9::jackIndex (element["dst"].toString().toRawUTF8());
            // A cable is kept only when both ids name jacks and the source's direction code is 1
            // and the destination's is 0.
            if (src < 0 || dst < 0 || jk9::jacks[src].dir != 1 || jk9::jacks[dst].dir != 0)
                continue;
            Cable9 cable;
            cable.src = src;
            cable.dst = dst;
            // Without a "color" member the cable keeps the default colour of Cable9.
            const auto* colour = element.getDynamicObject();
            if (colour != nullptr && colour->hasProperty ("color"))
                cable.color = element["color"].toString().toStdString();
            p.cables.push_back (std::move (cable));
        }
    }

    if (auto* keys = object->getProperty ("keyseq").getArray())
        for (const auto& element : *keys)
        {
            // Steps beyond 16 are ignored; unfilled entries stay -1 from the constructor.
            if (p.keySeqLength >= kKeySeqSteps9)
                break;
            p.keySeq[p.keySeqLength++] = keyFromVar (element);
        }

    return p;
}

juce::String utf8Text9 (const char* data, size_t size)
{
    std::string out;
    out.reserve (size);
    const auto* b = reinterpret_cast<const unsigned char*> (data);
    // A sequence is copied only when its lead byte and every continuation byte lie in their
    // well-formed ranges; otherwise one "?" replaces the lead byte and scanning resumes at the
    // next byte. Bytes C3 28 give "?(", and leads C0, C1 and F5..FF leave n at 0 and are never
    // valid.
    for (size_t i = 0; i < size && b[i] != 0;)
    {
        const unsigned char c = b[i];
        size_t n = 0;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        if (c < 0x80)
            n = 1;
        else if (c >= 0xC2 && c <= 0xDF)
            n = 2;
        else if (c >= 0xE0 && c <= 0xEF)
        {
            n = 3;
            lo = c == 0xE0 ? 0xA0 : 0x80; // no overlong forms
            hi = c == 0xED ? 0x9F : 0xBF; // no surrogates
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            n = 4;
            // After F0 the second byte must be 90..BF (no overlong forms); after F4 it must be
            // 80..8F (nothing beyond U+10FFFF).
            lo = c == 0xF0 ? 0x90 : 0x80;
            hi = c == 0xF4 ? 0x8F : 0xBF;
        }
        // A sequence cut off by the end of the buffer is malformed.
        bool valid = n > 0 && i + n <= size;
        for (size_t k = 1; valid && k < n; ++k)
            valid = b[i + k] >= (k == 1 ? lo : 0x80) && b[i + k] <= (k == 1 ? hi : 0xBF);
        if (valid)
        {
            out.append (data + i, n);
            i += n;
        }
        else
        {
            out.push_back ('?');
            ++i;
        }
    }
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

namespace
{
// The framework's JSON writer escapes a character beyond U+FFFF as a pair of
// UTF-16 surrogates, which its reader takes as two broken characters: join
// each escaped pair into the character itself before parsing.
juce::String joinSurrogateEscapes (const juce::String& text)
{
    if (! text.contains ("\\u"))
        return text;
    auto hex4 = [] (const char* p, int& value) {
        value = 0;
        for (int i = 0; i < 4; ++i)
        {
            const int d = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) p[i]);
            if (d < 0)
                return false;
            value = value * 16 + d;
        }
        return true;
    };
    std::string out;
    const char* c = text.toRawUTF8();
    // Only escapes inside string literals are rewritten.
    bool inString = false;
    while (*c != 0)
    {
        if (! inString)
        {
            inString = *c == '"';
            out.push_back (*c++);
            continue;
        }
        if (*c == '"')
        {
            inString = false;
            out.push_back (*c++);
            continue;
        }
        // A backslash that ends the text is copied on its own.
        if (*c != '\\' || c[1] == 0)
        {
            out.push_back (*c++);
            continue;
        }
        int hi = 0, lo = 0;
        if (c[1] == 'u' && hex4 (c + 2, hi) && hi >= 0xD800 && hi <= 0xDBFF && c[6] == '\\' && c[7] == 'u'
            && hex4 (c + 8, lo) && lo >= 0xDC00 && lo <= 0xDFFF)
        {
            const auto code = (juce::juce_wchar) (0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00));
            out += juce::String::charToString (code).toStdString();
            // Skips both six-character escapes.
            c += 12;
            continue;
        }
        // Copying the escape as a pair keeps an escaped quote from ending the string; a lone
        // surrogate escape passes unchanged.
        out.push_back (*c++); // the backslash and the character it escapes
        out.push_back (*c++);
    }
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}
} // namespace

juce::var parseJson9 (const juce::String& rawText)
{
    const char* raw = rawText.toRawUTF8();
    // Repair comes first, so the surrogate join and the depth scan walk only well-formed UTF-8.
    const auto text = joinSurrogateEscapes (utf8Text9 (raw, std::strlen (raw)));

    int depth = 0;
    bool inString = false, escaped = false;
    // Brackets inside string literals are skipped, so a value such as "[[[" adds no depth.
    for (const char* c = text.toRawUTF8(); *c != 0; ++c)
    {
        const char ch = *c;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (ch == '\\')
                escaped = true;
            else if (ch == '"')
                inString = false;
        }
        else if (ch == '"')
            inString = true;
        else if (ch == '[' || ch == '{')
        {
            // The 65th nested opener refuses the text; 64 levels are accepted.
            if (++depth > kMaxJsonDepth9)
                return {};
        }
        else if (ch == ']' || ch == '}')
            --depth;
    }
    return juce::JSON::parse (text);
}

bool writeTextFileSafely9 (const juce::File& target, const juce::String& text)
{
    // Collapsing "\r\n" first keeps existing pairs from doubling: "a\r\nb" becomes "a\nb" and then
    // "a\r\nb" again.
    const auto crlf = text.replace ("\r\n", "\n").replace ("\n", "\r\n");
    juce::TemporaryFile temp (target);
    {
        juce::FileOutputStream out (temp.getFile());
        if (!out.openedOk())
            return false;
        // UTF-8 with no byte-order mark; a null line-ending argument leaves the line breaks as
        // they are.
        const bool written = out.writeText (crlf, false, false, nullptr);
        out.flush();
        // A full disk shows only here: a cut-off file must never replace a good one.
        if (!written || out.getStatus().failed())
            return false; // the temporary file is deleted with `temp`
    }
    // Comparing sizes catches a short file that the stream did not report as failed.
    const juce::int64 expected = (juce::int64) crlf.getNumBytesAsUTF8();
    if (temp.getFile().getSize() != expected)
        return false;
    // The temporary file replaces the target only here, after every check has passed.
    return temp.overwriteTargetFileWithTemporary();
}

} // namespace nv
