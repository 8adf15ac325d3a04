/*
 * Hosts the panel view at its built size, scaled uniformly to the editor's size.
 */
#include "ui/panel/PanelEditor9.h"

#include "processor/DRV9Processor.h"

namespace nv
{

PanelEditor9::PanelEditor9 (DRV9Processor& p)
    : juce::AudioProcessorEditor (p)
    , proc (p)
    , view (p)
{
    // Built first, because its width and height set the resize limits and aspect ratio below.
    view.build();
    view.rebuildCables();
    addAndMakeVisible (view);
    // Cleared in the destructor, so the processor never calls back into a destroyed view.
    proc.onCablesChanged = [this] { view.rebuildCables(); };

    const int w = view.getWidth(), h = view.getHeight();
    setResizable (true, true);
    // From a third to double the panel's size; the initial size below is 80 percent.
    setResizeLimits (w / 3, h / 3, w * 2, h * 2);
    if (auto* c = getConstrainer())
        c->setFixedAspectRatio ((double) w / (double) h);
    setSize (juce::roundToInt (w * 0.8), juce::roundToInt (h * 0.8));
}

PanelEditor9::~PanelEditor9()
{
    proc.onCablesChanged = nullptr;
}

void PanelEditor9::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void PanelEditor9::resized()
{
    // The smaller ratio keeps the whole panel visible: a 1000x500 panel in an 800x500 window gives
    // s = 0.8.
    const float s =
        std::min ((float) getWidth() / (float) view.getWidth(), (float) getHeight() / (float) view.getHeight());
    view.setTransform (juce::AffineTransform::scale (s));
}

} // namespace nv
