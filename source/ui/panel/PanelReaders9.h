#pragma once

// Screen reader stand-ins: one empty, click-through component over each
// control and jack of the panel, reporting its name and value (a control's
// display text, a jack's cables) and acting like the control when a screen
// reader presses or sets it.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace nv
{

class PanelView9;
struct PanelCtl9;

juce::Component* makeControlReader9 (PanelView9& view, const PanelCtl9& ctl);
juce::Component* makeJackReader9 (PanelView9& view, int jack);

// What a screen reader hears for a jack: its name and where its cables go.
juce::String jackDescription9 (const PanelView9& view, int jack);

} // namespace nv
