#pragma once

// The snapshot mode: with DRV9_SNAPSHOT set to a file path, the editor sets
// itself up from a few more variables and writes a PNG picture of itself, for
// the documentation.

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace nv
{

struct SnapshotSettings9
{
    juce::String path; // DRV9_SNAPSHOT; empty = no snapshot
    int manual = 0;    // DRV9_MANUAL: not 0 = open the manual
    int preset = -1;   // DRV9_PRESET: the preset to load, or -1
    int tab = 0;       // DRV9_TAB: 0 = synth panel, 1 = settings page
    int keys = 0;      // DRV9_KEYS: not 0 = hold drone keys 1 and 4 and touch plate 2
    int panel = -1;    // DRV9_PANEL: the panel colour 0..3, or -1
};

// Reads the six variables through `lookup` (the process environment by
// default); a missing variable takes its default, numbers are read like atoi.
SnapshotSettings9 readSnapshotSettings9 (const std::function<juce::String (const char*)>& lookup = {});

// Writes the picture as PNG into a temporary file beside `target`, then moves
// it into place: an old picture is replaced only by a complete new one.
bool writePngSafely9 (const juce::Image& image, const juce::File& target);

} // namespace nv
