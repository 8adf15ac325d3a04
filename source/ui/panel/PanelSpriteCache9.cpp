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

const juce::Image& PanelSpriteCache9::cell (const Sprite9& s, int frame, float ds, float scale)
{
    const float k = scale * 0.5f * ds; // device pixels per sheet pixel
    const int i = ((frame % s.frames) + s.frames) % s.frames;
    const Key key{ s.identity(), i, juce::roundToInt (k * 1000.0f) };
    auto it = cells.find (key);
    if (it == cells.end())
    {
        // Knobs turned through their whole travel would keep every frame of
        // every sheet; a full cache starts again instead (one slow paint).
        if (cells.size() >= kMaxCells)
            cells.clear();
        const auto sheetCell = s.sheet().getClippedImage ({ (i % s.cols) * s.size, (i / s.cols) * s.size, s.size, s.size });
        const int n = (int) std::ceil ((float) s.size * k);
        juce::Image scaled (juce::Image::ARGB, n, n, true);
        {
            juce::Graphics cg (scaled);
            cg.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            cg.drawImageTransformed (sheetCell, juce::AffineTransform::scale (k));
        }
        it = cells.emplace (key, scaled).first;
    }
    return it->second;
}

void PanelSpriteCache9::draw (juce::Graphics& g, const Sprite9& s, juce::Point<float> point, int frame, float scale)
{
    if (!s.valid() || s.size <= 0 || s.frames <= 0 || s.cols <= 0 || g.getClipBounds().isEmpty())
        return;
    const juce::Point<float> topLeft (point.x - s.anchorX * scale * 0.5f, point.y - s.anchorY * scale * 0.5f);
    const float ds = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (ds != deviceScale)
    {
        if (live && deviceScale > 0.0f && !cells.empty())
        {
            // The cell of the scale the cache holds, stretched to this one.
            const auto& stretched = cell (s, frame, deviceScale, scale);
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            g.setOpacity (1.0f);
            g.drawImageTransformed (stretched,
                                    juce::AffineTransform::scale (1.0f / deviceScale).translated (topLeft.x, topLeft.y));
            return;
        }
        cells.clear();
        deviceScale = ds;
    }
    drawAtDevicePixels9 (g, cell (s, frame, ds, scale), topLeft);
}

} // namespace nv
