#include "ui/panel/PanelPhotos9.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace nv
{
namespace
{

struct Copy
{
    int width = 0, height = 0;
    juce::Image image;
};

struct Photo
{
    const void* bytes = nullptr; // the embedded JPEG it was decoded from
    juce::Image image;
    std::vector<Copy> copies;
};

struct Cache
{
    std::mutex lock;
    std::vector<Photo> photos;

    // Copies only the cache refers to go (a copy that is the photograph
    // itself is referred to twice by the cache), then photographs without
    // copies but the one from `keep` (the one a view is asking for: a view
    // that changes size lets go of its old copy first, and the photograph is
    // not decoded again for the new one).
    void trimLocked (const void* keep = nullptr)
    {
        for (auto& p : photos)
            p.copies.erase (std::remove_if (p.copies.begin(), p.copies.end(),
                                            [&p] (const Copy& c)
                                            {
                                                const int own = c.image == p.image ? 2 : 1;
                                                return c.image.getReferenceCount() <= own;
                                            }),
                            p.copies.end());
        photos.erase (std::remove_if (photos.begin(), photos.end(),
                                      [keep] (const Photo& p) { return p.copies.empty() && p.bytes != keep; }),
                      photos.end());
    }
};

Cache& cache()
{
    static Cache c;
    return c;
}

size_t bytesOf (const juce::Image& image)
{
    if (!image.isValid())
        return 0;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return (size_t) data.lineStride * (size_t) image.getHeight();
}

} // namespace

juce::Image PanelPhotos9::scaled (const Assets9& assets, int colour, int width, int height)
{
    if (colour < 0 || colour > 3 || width <= 0 || height <= 0)
        return {};
    const auto& file = assets.backgroundFiles[colour];
    if (file.data == nullptr || file.size <= 0)
        return {};
    auto& c = cache();
    const std::lock_guard<std::mutex> guard (c.lock);
    c.trimLocked (file.data);
    auto photo = std::find_if (c.photos.begin(), c.photos.end(), [&file] (const Photo& p) { return p.bytes == file.data; });
    if (photo == c.photos.end())
    {
        auto image = juce::ImageFileFormat::loadFrom (file.data, (size_t) file.size);
        if (!image.isValid())
            return {};
        c.photos.push_back ({ file.data, image, {} });
        photo = c.photos.end() - 1;
    }
    for (const auto& copy : photo->copies)
        if (copy.width == width && copy.height == height)
            return copy.image;

    juce::Image image = photo->image;
    if (width != image.getWidth() || height != image.getHeight())
    {
        // Resampled once per size: every later paint at this size is a plain copy.
        image = juce::Image (juce::Image::RGB, width, height, false);
        juce::Graphics g (image);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageTransformed (photo->image,
                                juce::AffineTransform::scale ((float) width / (float) photo->image.getWidth(),
                                                              (float) height / (float) photo->image.getHeight()));
    }
    photo->copies.push_back ({ width, height, image });
    return image;
}

void PanelPhotos9::trim()
{
    auto& c = cache();
    const std::lock_guard<std::mutex> guard (c.lock);
    c.trimLocked();
}

PanelPhotos9::Usage PanelPhotos9::usage()
{
    auto& c = cache();
    const std::lock_guard<std::mutex> guard (c.lock);
    Usage u;
    for (const auto& p : c.photos)
    {
        ++u.photos;
        u.bytes += bytesOf (p.image);
        for (const auto& copy : p.copies)
            if (copy.image != p.image)
            {
                ++u.copies;
                u.bytes += bytesOf (copy.image);
            }
    }
    return u;
}

} // namespace nv
