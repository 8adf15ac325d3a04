#include "ui/panel/PanelSpriteCache9.h"

#include <cmath>

namespace nv
{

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
    // The cell's corner in device pixels, rounded; the small bias keeps the
    // renderer's own rounding on the same whole pixel, so it copies the cell.
    const float x = std::round ((point.x - s.anchorX * scale * 0.5f) * ds);
    const float y = std::round ((point.y - s.anchorY * scale * 0.5f) * ds);
    g.setOpacity (1.0f);
    g.drawImageTransformed (it->second,
                            juce::AffineTransform::scale (1.0f / ds).translated ((x + 0.01f) / ds, (y + 0.01f) / ds));
}

} // namespace nv
