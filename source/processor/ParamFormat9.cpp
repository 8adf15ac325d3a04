#include "processor/ParamFormat9.h"

#include "engine/ClassicVoice.h"

#include <cmath>

namespace nv
{

namespace
{
int nearestIndex (float value, int count)
{
    const long i = std::isfinite (value) ? std::lround (value) : 0;
    return (int) juce::jlimit (0L, (long) count - 1, i);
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
        return labels[nearestIndex (value, labels.size())];
    }

    if (id.contains ("_pan"))
    {
        const long pan = std::lround ((value - 0.5f) * 200.0f);
        if (pan == 0)
            return "C";
        return pan < 0 ? "L" + juce::String (-pan) : "R" + juce::String (pan);
    }

    if (id.startsWith ("seq_step"))
        return juce::String (value * 5.0f, 2) + " V";

    if (id.startsWith ("flt_freq"))
    {
        const double f = 20.0 * std::pow (1000.0, (double) value);
        if (f < 1000.0)
            return juce::String (f) + " Hz";
        return juce::String (f / 1000.0, 2) + " kHz";
    }

    if (id.contains ("_tune") && id.startsWith ("d"))
    {
        const int k = id.getLastCharacter() - '1';
        if (k >= 0 && k <= 4)
        {
            const double v = juce::jlimit (0.0, 1.0, (double) value);
            const double lo = ClassicVoice::kLo[k], hi = ClassicVoice::kHi[k];
            const double f = 1.0 / ((1.0 - v) * (1.0 / lo - 1.0 / hi) + 1.0 / hi);
            return juce::String (f, 1) + " Hz";
        }
    }

    return juce::String (value * 10.0f, 1);
}

juce::String formatExt9 (const ExtParam& param, float value)
{
    if (param.kind >= 1)
    {
        juce::StringArray labels;
        labels.addTokens (param.choices != nullptr ? param.choices : "", "|", "");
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

} // namespace nv
