#pragma once

// How the panel draws its patch cables: how opaque they are and how far they
// hang. A player's choice for the session, kept with the instrument's state
// (not a host parameter, not part of a preset). Message thread and host
// state calls; the members are plain percentages.

#include <juce_core/juce_core.h>

#include <cmath>

namespace nv
{

struct CableLook9
{
    // The ids the edit path and the settings page know the two values by.
    static constexpr const char* kOpacityId = "cable_opacity";
    static constexpr const char* kSlackId = "cable_slack";

    static constexpr float kMinOpacity = 25.0f, kMaxOpacity = 100.0f, kDefaultOpacity = 100.0f; // percent
    static constexpr float kMinSlack = 0.0f, kMaxSlack = 200.0f, kDefaultSlack = 100.0f;         // percent

    float opacity = kDefaultOpacity; // of the rope, percent; the plugs stay solid
    float slack = kDefaultSlack;     // percent of the usual hang: 0 taut, 100 as the rope hangs by default

    bool operator== (const CableLook9& o) const { return opacity == o.opacity && slack == o.slack; }
    bool operator!= (const CableLook9& o) const { return !(*this == o); }

    static bool isLookId (const juce::String& id) { return id == kOpacityId || id == kSlackId; }

    // Each member within its range.
    CableLook9 clamped() const
    {
        return { juce::jlimit (kMinOpacity, kMaxOpacity, opacity), juce::jlimit (kMinSlack, kMaxSlack, slack) };
    }

    // The value of one of the two ids (0 for any other id), and the look with it changed.
    float get (const juce::String& id) const { return id == kOpacityId ? opacity : id == kSlackId ? slack : 0.0f; }
    CableLook9 with (const juce::String& id, float value) const
    {
        auto look = *this;
        if (id == kOpacityId)
            look.opacity = value;
        else if (id == kSlackId)
            look.slack = value;
        return look.clamped();
    }

    // The opacity as an alpha, 0.25..1.
    float alpha() const { return opacity / 100.0f; }

    // A member as stored in a state: a plain decimal number; anything else
    // (missing, text, nan, inf) gives the default, a number out of range is clamped.
    static float readMember (const juce::String& text, float fallback, float lo, float hi)
    {
        const auto t = text.trim();
        if (t.isEmpty() || !t.containsOnly ("0123456789.+-eE") || !juce::CharacterFunctions::isDigit (t.getLastCharacter()))
            return fallback;
        const double v = t.getDoubleValue();
        return std::isfinite (v) ? (float) juce::jlimit ((double) lo, (double) hi, v) : fallback;
    }
};

} // namespace nv
