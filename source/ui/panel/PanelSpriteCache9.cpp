#include "ui/panel/PanelSpriteCache9.h"

#include <cmath>

namespace nv
{

void drawAtDevicePixels9 (juce::Graphics& g, const juce::Image& picture, juce::Point<float> topLeft)
{
    const float ds = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The corner in device pixels of the user space, rounded here; the small
    // bias keeps float rounding of the full transform (63.99998 for 64) on
    // the same whole pixel the renderer rounds to.
    const float x = std::round (topLeft.x * ds) + 0.01f, y = std::round (topLeft.y * ds) + 0.01f;
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setOpacity (1.0f);
    g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / ds).translated (x / ds, y / ds));
}

void PanelSpriteCache9::draw (juce::Graphics& g, const Sprite9& s, juce::Point<float> point, int frame, float scale)
{
    if (!s.image.isValid() || s.size <= 0 || s.frames <= 0 || s.cols <= 0 || g.getClipBounds().isEmpty())
        return;
    const float ds = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (ds != deviceScale)
    {
        cells.clear();
        deviceScale = ds;
    }
    const float k = scale * 0.5f * ds; // device pixels per sheet pixel
    const int i = ((frame % s.frames) + s.frames) % s.frames;
    const Key key{ s.image.getPixelData(), i, juce::roundToInt (k * 1000.0f) };
    auto it = cells.find (key);
    if (it == cells.end())
    {
        // Knobs turned through their whole travel would keep every frame of
        // every sheet; a full cache starts again instead (one slow paint).
        if (cells.size() >= kMaxCells)
            cells.clear();
        const auto cell = s.image.getClippedImage ({ (i % s.cols) * s.size, (i / s.cols) * s.size, s.size, s.size });
        const int n = (int) std::ceil ((float) s.size * k);
        juce::Image scaled (juce::Image::ARGB, n, n, true);
        {
            juce::Graphics cg (scaled);
            cg.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            cg.drawImageTransformed (cell, juce::AffineTransform::scale (k));
        }
        it = cells.emplace (key, scaled).first;
    }
    drawAtDevicePixels9 (g, it->second, { point.x - s.anchorX * scale * 0.5f, point.y - s.anchorY * scale * 0.5f });
}

} // namespace nv
