/*
 * Turns panel and extended parameter values into display text and back, each parser inverting its
 * formatter. Choices go by label. Pan is shown as L/C/R. Steps are shown as volts. Filter
 * frequency runs exponentially from 20 Hz to 20 kHz. Drone tuning interpolates the period between
 * kLo and kHi. Other values are shown times ten. Parsed panel values are clamped to 0..1, and
 * extended ones to their own min..max.
 */
#include "processor/ParamFormat9.h"

#include "engine/ClassicVoice.h"

#include <cmath>
#include <cstdlib>

namespace nv
{

namespace
{
int nearestIndex (float value, int count)
{
    // Rounds to the nearest index: non-finite gives 0, and the result is clamped to 0..count-1, so
    // 2.6 with three labels gives 2.
    const long i = std::isfinite (value) ? std::lround (value) : 0;
    return (int) juce::jlimit (0L, (long) count - 1, i);
}

// A number followed by nothing but one of `units` (compared without case);
// the unit found is given back lowercase.
std::optional<double> readNumber (const juce::String& text, const juce::StringArray& units, juce::String& unit)
{
    auto t = text.trim();
    unit = {};
    // The first unit the text ends with wins, so "kHz" must come before "Hz". A text no longer
    // than its unit is left unstripped.
    for (const auto& u : units)
        if (t.endsWithIgnoreCase (u) && t.length() > u.length())
        {
            unit = u.toLowerCase();
            t = t.dropLastCharacters (u.length()).trimEnd();
            break;
        }
    // Allowing only digits, signs, points and e keeps strtod from accepting "inf", "nan" or hex
    // forms.
    if (t.isEmpty() || !t.containsOnly ("0123456789.+-eE") || !t.containsAnyOf ("0123456789"))
        return std::nullopt;
    // The whole text must be the number: "1-2" or "3e" are not values.
    const auto utf8 = t.toStdString();
    char* end = nullptr;
    const double v = std::strtod (utf8.c_str(), &end);
    // Rejects trailing junk, and overflow to infinity.
    if (end == utf8.c_str() || *end != 0 || !std::isfinite (v))
        return std::nullopt;
    return v;
}

std::optional<float> choiceIndex (const juce::StringArray& labels, const juce::String& text)
{
    const auto t = text.trim();
    // Labels are compared trimmed and ignoring case. With duplicates, the first one wins.
    for (int i = 0; i < labels.size(); ++i)
        if (labels[i].trim().equalsIgnoreCase (t))
            return (float) i;
    return std::nullopt;
}
} // namespace

juce::StringArray panelChoices9 (int row)
{
    juce::StringArray labels;
    const auto& p = panelParam9 (row);
    if (p.kind != 0)
        labels.addTokens (p.choices, "|", "");
    return labels;
}

juce::String formatPanel9 (int row, float value)
{
    const auto& p = panelParam9 (row);
    const juce::String id (p.id);

    if (p.kind != 0)
    {
        const auto labels = panelChoices9 (row);
        // For example, a value of 1.4 shows label 1.
        return labels[nearestIndex (value, labels.size())];
    }

    if (id.contains ("_pan"))
    {
        // 0..1 spans -100..100: 0.25 gives "L50", 0.5 gives "C".
        const long pan = std::lround ((value - 0.5f) * 200.0f);
        if (pan == 0)
            return "C";
        return pan < 0 ? "L" + juce::String (-pan) : "R" + juce::String (pan);
    }

    if (id.startsWith ("seq_step"))
        return juce::String (value * 5.0f, 2) + " V";

    if (id.startsWith ("flt_freq"))
    {
        // 0 gives 20 Hz, 1 gives 20 kHz, and 0.5 gives about 632 Hz.
        const double f = 20.0 * std::pow (1000.0, (double) value);
        if (f < 1000.0)
            return juce::String (f) + " Hz";
        return juce::String (f / 1000.0, 2) + " kHz";
    }

    if (id.contains ("_tune") && id.startsWith ("d"))
    {
        // A last digit of 1..5 picks slot 0..4. Any other id falls through to the generic scale.
        const int k = id.getLastCharacter() - '1';
        if (k >= 0 && k <= 4)
        {
            const double v = juce::jlimit (0.0, 1.0, (double) value);
            const double lo = ClassicVoice::kLo[k], hi = ClassicVoice::kHi[k];
            // The period moves linearly with v: v = 0 gives kLo, and v = 1 gives kHi.
            const double f = 1.0 / ((1.0 - v) * (1.0 / lo - 1.0 / hi) + 1.0 / hi);
            return juce::String (f, 1) + " Hz";
        }
    }

    // For example, 0.37 shows "3.7".
    return juce::String (value * 10.0f, 1);
}

juce::String formatExt9 (const ExtParam& param, float value)
{
    if (param.kind >= 1)
    {
        juce::StringArray labels;
        labels.addTokens (param.choices != nullptr ? param.choices : "", "|", "");
        // For extended choices, kind is the label count. An index past the labels gives empty
        // text.
        const int i = nearestIndex (value, param.kind);
        return i < labels.size() ? labels[i] : juce::String();
    }

    const juce::String id (param.id);
    if (id == "output")
        return (value >= 0.0f ? "+" : "") + juce::String (value, 1) + " dB";
    if (id == "kb_bpm")
        return juce::String ((double) value) + " BPM";
    return juce::String (value * 10.0f, 1);
}

std::optional<float> parsePanel9 (int row, const juce::String& text)
{
    const auto& p = panelParam9 (row);
    const juce::String id (p.id);
    // Choice rows accept labels only, not numbers.
    if (p.kind != 0)
        return choiceIndex (panelChoices9 (row), text);

    auto in01 = [] (double v) { return (float) juce::jlimit (0.0, 1.0, v); };
    juce::String unit;

    if (id.contains ("_pan"))
    {
        const auto t = text.trim();
        // "L30" gives 0.35, and a bare number reads as -100..100.
        if (t.equalsIgnoreCase ("C"))
            return 0.5f;
        const auto side = t.substring (0, 1).toUpperCase();
        if (side == "L" || side == "R")
        {
            const auto amount = readNumber (t.substring (1), {}, unit);
            if (!amount)
                return std::nullopt;
            return in01 (0.5 + (side == "L" ? -*amount : *amount) / 200.0);
        }
        const auto pan = readNumber (t, {}, unit); // -100 (left) .. 100 (right)
        if (!pan)
            return std::nullopt;
        return in01 (0.5 + *pan / 200.0);
    }

    if (id.startsWith ("seq_step"))
    {
        const auto volts = readNumber (text, { "V" }, unit);
        if (!volts)
            return std::nullopt;
        // 2.5 V gives 0.5, and out-of-range values are clamped.
        return in01 (*volts / 5.0);
    }

    const bool filter = id.startsWith ("flt_freq");
    const int tuneSlot = id.contains ("_tune") && id.startsWith ("d") ? id.getLastCharacter() - '1' : -1;
    if (filter || (tuneSlot >= 0 && tuneSlot <= 4))
    {
        auto hz = readNumber (text, { "kHz", "Hz" }, unit);
        if (!hz)
            return std::nullopt;
        const double f = *hz * (unit == "khz" ? 1000.0 : 1.0);
        if (filter)
            return f <= 20.0 ? 0.0f : in01 (std::log (f / 20.0) / std::log (1000.0));
        const double lo = ClassicVoice::kLo[tuneSlot], hi = ClassicVoice::kHi[tuneSlot];
        // Zero and negative frequencies also land here, before the reciprocal.
        if (f <= lo)
            return 0.0f;
        // Inverts the tuning formula, and frequencies above kHi clamp to 1.
        return in01 (1.0 - (1.0 / f - 1.0 / hi) / (1.0 / lo - 1.0 / hi));
    }

    const auto v = readNumber (text, {}, unit);
    if (!v)
        return std::nullopt;
    // "3.7" gives 0.37.
    return in01 (*v / 10.0);
}

std::optional<float> parseExt9 (const ExtParam& param, const juce::String& text)
{
    if (param.kind >= 1)
        return choiceIndex (juce::StringArray::fromTokens (param.choices != nullptr ? param.choices : "", "|", ""),
                            text);

    const juce::String id (param.id);
    juce::String unit;
    std::optional<double> v;
    if (id == "output")
        v = readNumber (text, { "dB" }, unit);
    else if (id == "kb_bpm")
        v = readNumber (text, { "BPM" }, unit);
    else if ((v = readNumber (text, {}, unit)))
        *v /= 10.0;
    if (!v)
        return std::nullopt;
    // Clamped to the parameter's plain range, with no normalising.
    return (float) juce::jlimit ((double) param.min, (double) param.max, *v);
}

} // namespace nv
