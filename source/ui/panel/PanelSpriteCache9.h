#pragma once

// Sprite cells resampled once to the pixel size they are shown at, then
// copied to whole device pixels: a full panel paint blits ~200 small
// pictures instead of resampling each from its sheet every time.
//
// Whole device pixels whatever the window's scale: the editor scales its
// content, so a view's origin can land between device pixels (46 px at 1.4
// is 64.4 device px), and the transform from a cached picture to the device
// is a translation only up to float rounding. JUCE's renderer copies a
// picture pixel for pixel only when that translation's fraction is under
// 1/8 px (63.99998 is not); otherwise it resamples the whole picture on every
// paint. Drawn with low resampling quality, a transform that is a translation
// within 0.002 is copied to the nearest whole device pixel, whatever the
// fraction.

#include "ui/panel/Assets9.h"

#include <map>
#include <tuple>

namespace nv
{

// Copies `devicePicture`, made at the device resolution of `g` (its
// physical pixel scale), with its top-left corner on the device pixel
// nearest to `topLeft` (the user coordinates of `g`). Leaves `g` at low
// resampling quality. A plain copy of pixels when `g` scales uniformly, as
// the editor and HiDPI screens do.
void drawAtDevicePixels9 (juce::Graphics& g, const juce::Image& devicePicture, juce::Point<float> topLeft);

class PanelSpriteCache9
{
public:
    // Draws like Assets9::draw: the cell of `frame` with its anchor on
    // `point` (view pixels) at `scale`, placed to the nearest device pixel.
    void draw (juce::Graphics& g, const Sprite9& sprite, juce::Point<float> point, int frame, float scale = 1.0f);

    size_t size() const { return cells.size(); }

    // While the window is being resized: cells made for another device scale
    // are drawn stretched (nearest pixel) instead of being resampled anew at
    // every step; the first paint after it resamples them once.
    void setLive (bool isLive) { live = isLive; }

    // About 10 MB of cells at the natural size.
    static constexpr size_t kMaxCells = 512;

private:
    // sheet pixels, frame, device pixels per sheet pixel in thousandths
    using Key = std::tuple<const void*, int, int>;
    std::map<Key, juce::Image> cells;
    float deviceScale = 0.0f;
    bool live = false;

    const juce::Image& cell (const Sprite9& sprite, int frame, float deviceScale, float scale);
};

} // namespace nv
