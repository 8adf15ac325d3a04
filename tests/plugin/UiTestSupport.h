#pragma once

// Helpers for interface tests without a display: synthesised mouse events,
// painting a component into an image, and a recorder of repaint requests.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace uitest
{

inline juce::MouseEvent mouse (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {},
                               juce::Point<float> downAt = { -1.0f, -1.0f }, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, downAt.x < 0.0f ? p : downAt, now, clicks, false);
}

inline juce::ModifierKeys leftButton()
{
    return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
}
inline juce::ModifierKeys rightButton()
{
    return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
}

// A left click: press and release at one point.
inline void click (juce::Component& c, juce::Point<float> p)
{
    c.mouseDown (mouse (c, p, leftButton()));
    c.mouseUp (mouse (c, p));
}

// A vertical drag from `from` by dy pixels (negative = up).
inline void dragBy (juce::Component& c, juce::Point<float> from, float dy, juce::ModifierKeys extra = {})
{
    const auto mods = leftButton().withFlags (extra.getRawFlags());
    c.mouseDown (mouse (c, from, mods));
    c.mouseDrag (mouse (c, from.translated (0.0f, dy * 0.5f), mods, from));
    c.mouseDrag (mouse (c, from.translated (0.0f, dy), mods, from));
    c.mouseUp (mouse (c, from.translated (0.0f, dy), extra, from));
}

// The component painted on its own into an image of its size (times scale).
inline juce::Image paintToImage (juce::Component& c, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, (int) std::lround ((float) c.getWidth() * scale)),
                       juce::jmax (1, (int) std::lround ((float) c.getHeight() * scale)), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paint (g);
    return image;
}

// Distance between two colours, 0..255 per channel (max of the three).
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()));
}

// Pixels in an area that are within `tolerance` of a colour.
inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 40)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (colourDistance (image.getPixelAt (x, y), colour) <= tolerance)
                ++n;
    return n;
}

// Records the repaint requests a component makes (installed as its cached
// image, which the component tells about every invalidated area).
struct RepaintRecorder : juce::CachedComponentImage
{
    int requests = 0;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++requests;
        return false;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++requests;
        return false;
    }
    void releaseResources() override {}
};

} // namespace uitest
