#pragma once

// The panel photographs as the views draw them, shared by every view of
// every editor in the process: a photograph is decoded from its embedded
// bytes only while some view shows its colour, and resampled once per pixel
// size. What no view holds any more is let go at the next look-up or trim().
//
// The panel painter and the settings page each hold the copy of the size
// they draw (device pixels of the view), so two editors at the same size and
// colour share one decoded photograph and one copy.

#include "ui/panel/Assets9.h"

#include <cstddef>

namespace nv
{

struct PanelPhotos9
{
    // The photograph of panel colour 0..3 of `assets` resampled to width x
    // height pixels (the photograph itself at its own size); null when it is
    // missing. Message thread (or one painting thread at a time).
    static juce::Image scaled (const Assets9& assets, int colour, int width, int height);

    // Lets go of every photograph and copy no view holds.
    static void trim();

    // What the cache holds now: decoded photographs, resampled copies and
    // their pixel bytes.
    struct Usage
    {
        int photos = 0, copies = 0;
        size_t bytes = 0;
    };
    static Usage usage();
};

} // namespace nv
