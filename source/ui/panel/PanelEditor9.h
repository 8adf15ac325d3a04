#pragma once

// The plug-in window while it shows the synth panel alone: the panel scaled
// to fit the window, keeping its proportions.

#include "ui/panel/PanelView9.h"

#include <juce_audio_processors/juce_audio_processors.h>

class DRV9Processor;

namespace nv
{

class PanelEditor9 : public juce::AudioProcessorEditor
{
public:
    explicit PanelEditor9 (DRV9Processor& p);
    ~PanelEditor9() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    PanelView9& panel() { return view; }

private:
    DRV9Processor& proc;
    PanelView9 view;
    juce::TooltipWindow tooltips{ this, 600 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelEditor9)
};

} // namespace nv
