#pragma once

// Sprite cells resampled once to the pixel size they are shown at, then
// copied to whole device pixels: a full panel paint blits ~200 small
// pictures instead of resampling each from its sheet every time.

#include "ui/panel/Assets9.h"

#include <map>
#include <tuple>

namespace nv
{

class PanelSpriteCache9
{
public:
    // Draws like Assets9::draw: the cell of `frame` with its anchor on
    // `point` (view pixels) at `scale`, placed to the nearest device pixel.
    void draw (juce::Graphics& g, const Sprite9& sprite, juce::Point<float> point, int frame, float scale = 1.0f);

    size_t size() const { return cells.size(); }

    // About 10 MB of cells at the natural size.
    static constexpr size_t kMaxCells = 512;

private:
    // sheet pixels, frame, device pixels per sheet pixel in thousandths
    using Key = std::tuple<const void*, int, int>;
    std::map<Key, juce::Image> cells;
    float deviceScale = 0.0f;
};

} // namespace nv
