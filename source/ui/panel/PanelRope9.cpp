/*
 * Simulates a cable as a Verlet rope. layOut seeds the points at rest with a parabolic sag. Each
 * step pins the ends, moves the free points by damped velocity plus gravity, then pulls over-long
 * segments back for 24 rounds. The leftover motion is kept as energy, which asleep() compares with
 * kSleepEnergy. path() and dirtyBounds() only read the points.
 */
#include "ui/panel/PanelRope9.h"

#include <algorithm>
#include <cmath>

namespace nv
{

float PanelRope9::restSlack (juce::Point<float> a, juce::Point<float> b, float hang)
{
    // At hang 1 this is exactly |b - a| * 1.12 + 26.
    return a.getDistanceFrom (b) * (1.0f + 0.12f * hang) + 26.0f * hang;
}

void PanelRope9::layOut (juce::Point<float> a, juce::Point<float> b, float newSlack)
{
    slack = newSlack;
    for (int i = 0; i < kPoints; ++i)
    {
        const float u = (float) i / (float) (kPoints - 1);
        // 4u(1 - u) is 0 at both ends and peaks at 1 midway, so with slack 100 the middle sags
        // about 18 px.
        pts[(size_t) i] = a + (b - a) * u + juce::Point<float> (0.0f, (1.0f - u) * 4.0f * u * slack * 0.18f);
    }
    // prev equal to pts means zero velocity. Energy 1 is above kSleepEnergy, so the first steps
    // run.
    prev = pts;
    energy = 1.0f;
}

void PanelRope9::step (juce::Point<float> a, juce::Point<float> b, float dt)
{
    constexpr int last = kPoints - 1;
    pts[0] = a;
    pts[last] = b;
    // Verlet adds acceleration times dt squared; at dt = 1/60 that is 2400 / 3600, about 0.67 px
    // down per step.
    const juce::Point<float> fall (0.0f, kGravity * dt * dt);
    for (int i = 1; i < last; ++i)
    {
        auto& p = pts[(size_t) i];
        const auto v = (p - prev[(size_t) i]) * kDamping;
        prev[(size_t) i] = p;
        p += v + fall;
    }

    // The target length never falls below 1.01 times the straight span, so a short slack can't
    // pull against the pinned ends. Example: a 200 px span with slack 150 gives segment 202 / 21,
    // about 9.62 px.
    const float segment = std::max (1.01f * a.getDistanceFrom (b), slack) / (float) last;
    for (int round = 0; round < kRelaxRounds; ++round)
    {
        pts[0] = a;
        pts[last] = b;
        for (int k = 0; k < last; ++k)
        {
            const auto d = pts[(size_t) k + 1] - pts[(size_t) k];
            const float len = std::max (std::sqrt (d.x * d.x + d.y * d.y), 0.001f); // not hypot: 3000 of these a tick
            if (len <= segment)
                continue; // a rope resists stretching only
            const auto c = d * ((len - segment) / len);
            // The pinned end segments move only their free point by the full correction; inner
            // segments split it half to each point.
            if (k == 0)
                pts[1] -= c;
            else if (k == last - 1)
                pts[(size_t) last - 1] += c;
            else
            {
                pts[(size_t) k] += c * 0.5f;
                pts[(size_t) k + 1] -= c * 0.5f;
            }
        }
    }

    // The motion of this step as it ends, after gravity and relaxation: a
    // rope hanging still measures 0 even though gravity pulls on it.
    float moved = 0.0f;
    for (int i = 1; i < last; ++i)
    {
        const auto d = pts[(size_t) i] - prev[(size_t) i];
        moved += d.x * d.x + d.y * d.y;
    }
    energy = moved;
}

void PanelRope9::reverse()
{
    // Both arrays are reversed together, so each point keeps its velocity.
    std::reverse (pts.begin(), pts.end());
    std::reverse (prev.begin(), prev.end());
}

juce::Path PanelRope9::path() const
{
    juce::Path p;
    p.startNewSubPath (pts[0]);
    // Each interior point is a control point, and each curve ends at the midpoint of the next two
    // points, so the path stays smooth.
    for (int i = 0; i < kPoints - 2; ++i)
        p.quadraticTo (pts[(size_t) i + 1], (pts[(size_t) i + 1] + pts[(size_t) i + 2]) * 0.5f);
    p.lineTo (pts[kPoints - 1]);
    return p;
}

juce::Rectangle<float> PanelRope9::dirtyBounds() const
{
    float x0 = pts[0].x, x1 = x0, y0 = pts[0].y, y1 = y0;
    for (const auto& p : pts)
    {
        x0 = std::min (x0, p.x);
        x1 = std::max (x1, p.x);
        y0 = std::min (y0, p.y);
        y1 = std::max (y1, p.y);
    }
    return { x0 - 16.0f, y0 - 56.0f, x1 - x0 + 32.0f, y1 - y0 + 72.0f };
}

} // namespace nv
