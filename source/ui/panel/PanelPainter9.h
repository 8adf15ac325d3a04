#pragma once

// Draws the panel view in its layers: photograph, level bars, orbs, held
// plates, the keyboard display, the cartridge label, LEDs, controls, drone
// keys, the joystick cap, cables with their plugs, the drop target and the
// value bubble. A pure function of the view's model and the engine's
// published state; the only things it keeps are the photograph resampled to
// the current scale (shared, PanelPhotos9) and the resampled sprite cells.

#include "ui/panel/PanelSpriteCache9.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nv
{

class PanelView9;
struct PanelState9;

class PanelPainter9
{
public:
    // Reads the view's model and the gestures' state; changes neither.
    PanelPainter9 (const PanelView9& view, const PanelState9& state);
    ~PanelPainter9();

    void paint (juce::Graphics& g);

    // A light: a halo of 9 px radius and a small bright core; nothing at amount <= 0.01.
    static void glow (juce::Graphics& g, juce::Point<float> centre, juce::Colour colour, float amount);
    // One pass of a cable: its shadow, or its body with the highlight.
    static void drawCable (juce::Graphics& g, const juce::Path& path, const juce::String& colourWord, bool shadowPass);
    // The plug of that colour standing in a jack (black for an unknown colour).
    void drawPlug (juce::Graphics& g, int jack, const juce::String& colourWord);

    // The keyboard display's two lines for the current page.
    juce::String displayValue() const;
    // The cartridge label's text.
    juce::String cartridgeText() const;

    // The window is being resized: for the next `ms` milliseconds each paint
    // stretches the pictures it holds (nearest pixel) instead of resampling
    // them for every size passed through.
    void resizing (double ms);
    // A paint was stretched and the resize is over: the view wants one sharp
    // repaint (which resamples once for the final size).
    bool wantsSharpRepaint() const;
    void sharpRepaintRequested() { stretched = false; }

    // The resampled sprite cells, shared with the settings page.
    PanelSpriteCache9& spriteCache() { return sprites; }

private:
    const PanelView9& view;
    const PanelState9& state;
    juce::Image scaledBackground; // the photograph at the pixel size it is shown at (shared)
    int scaledColour = -1;
    double liveUntil = 0.0; // ms of the hi-res clock: stretch pictures until then
    bool stretched = false; // a paint stretched pictures since the last sharp one
    bool live() const;
    PanelSpriteCache9 sprites;

    // The photograph at the device's pixel size; false when it is missing.
    bool drawBackground (juce::Graphics& g, int colour);
    void drawBars (juce::Graphics& g) const;
    void drawOrbs (juce::Graphics& g) const;
    void drawPlates (juce::Graphics& g) const;
    void drawDisplay (juce::Graphics& g) const;
    void drawCartridge (juce::Graphics& g) const;
    void drawControls (juce::Graphics& g);
    void drawDroneKeys (juce::Graphics& g);
    void drawJoystick (juce::Graphics& g);
    void drawCables (juce::Graphics& g);
    void drawLearnMark (juce::Graphics& g) const;
    void drawFocusRing (juce::Graphics& g) const;
    void drawBubble (juce::Graphics& g) const;
};

} // namespace nv
