#pragma once

// The plug-in's window: the top bar, the synth panel or the settings page,
// and the status bar, inside one content component drawn at its natural size
// and scaled as a whole; the manual opens over all of it.

#include "manual/ManualHost.h"
#include "ui/panel/ExtView9.h"
#include "ui/panel/PanelView9.h"
#include "ui/shell/LowerBar9.h"
#include "ui/shell/Snapshot9.h"
#include "ui/shell/TopBar9.h"
#include "ui/shell/WindowLimits9.h"

#include <juce_audio_processors/juce_audio_processors.h>

class DRV9Processor;

class DRV9Editor : public juce::AudioProcessorEditor
{
public:
    explicit DRV9Editor (DRV9Processor& processor);
    // Snapshot settings and the screen's work area passed in (tests); the
    // constructor above reads the environment and the desktop.
    DRV9Editor (DRV9Processor& processor, const nv::SnapshotSettings9& snapshot,
                nv::WorkArea9 workArea = nv::desktopWorkArea9);
    ~DRV9Editor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // Escape cancels a MIDI learn that waits for a controller, or closes the manual.
    bool keyPressed (const juce::KeyPress&) override;
    // The keys belong to the manual while it is open.
    void focusGained (FocusChangeType) override;
    // In a window at last, or in another one: the size is brought inside its work area.
    void parentHierarchyChanged() override;

    // The content's scale: the smaller of the width and height ratios.
    float contentScale() const;
    // Opens the manual, or closes it when open.
    void toggleManual();
    // The window at `scale` times the natural size (a zoom step), inside the
    // screen's work area; remembered as a resize is.
    void zoomTo (float scale);
    // The snapshot's picture: the content at scale 2, or the whole editor
    // when the manual is open.
    juce::Image renderSnapshot();

    // The window sizes: natural, smallest, largest and at opening.
    static constexpr float kMinScale = 0.5f, kMaxScale = 1.4f, kInitialScale = 0.72f;

    // Members in the order they are built; they are destroyed in reverse:
    // the tooltip window, the manual, the lower bar, the settings page, the
    // panel view and the top bar (its look-and-feel released first).
    DRV9Processor& proc;
    nv::WindowLimits9 windowLimits{ *this }; // the editor's constrainer
    juce::Component content;
    nv::TopBar9 topBar;
    nv::PanelView9 panelView;
    nv::ExtView9 extView;
    nv::LowerBar9 lowerBar;
    nv::manual::ManualHost manualHost;
    juce::TooltipWindow tooltips{ this, 600 };
    int contentWidth = 0, contentHeight = 0;

private:
    void startSnapshot (const nv::SnapshotSettings9& snapshot);
    void openManual();
    void rememberSize();
    juce::Rectangle<int> savedSize() const;

    bool sizeSettled = false; // the opening size is set: later sizes are remembered

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DRV9Editor)
};
