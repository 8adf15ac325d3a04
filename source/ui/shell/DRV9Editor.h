#pragma once

// The plug-in's window: the top bar, the synth panel or the settings page,
// and the status bar, inside one content component drawn at its natural size
// and scaled as a whole; the manual opens over all of it.

#include "manual/ManualHost.h"
#include "ui/panel/ExtView9.h"
#include "ui/panel/KeyPlayer9.h"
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

    // One beat of the window's clock: the view on show takes its tick (the
    // panel every beat, the settings page every second one) and the status
    // bar every third; a hidden view does nothing, and nothing ticks while
    // the window is not on screen (unless `always`, for tests). The clock
    // runs at kBeatHz while anything moves and slows to kRestHz after a
    // second at rest (nothing repainted, no button held): a window at rest
    // wakes ten times a second. Every beat, on screen or not, also runs the
    // processor's controller notifier while it rests (it keeps no timer of
    // its own while an editor is open).
    void beat (bool always = false);
    static constexpr int kBeatHz = 40, kRestHz = 10;
    bool clockRunning() const { return clock.isTimerRunning(); }
    int clockIntervalMs() const { return clock.getTimerInterval(); }
    // A resize has rested after this long without a new size (ms).
    static constexpr double kResizeRestMs = 250.0;

    // The window sizes: natural, smallest, largest and at opening.
    static constexpr float kMinScale = 0.5f, kMaxScale = 1.4f, kInitialScale = 0.72f;

    // Members in the order they are built; they are destroyed in reverse:
    // the key player, the tooltip window, the manual, the lower bar, the settings page, the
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
    // The computer keyboard playing the plates and drone keys (the settings page's switch).
    nv::KeyPlayer9 keyPlayer{ proc, panelView, *this };
    int contentWidth = 0, contentHeight = 0;

private:
    // The window's one clock.
    struct Clock : juce::Timer
    {
        explicit Clock (DRV9Editor& e) : editor (e) {}
        void timerCallback() override { editor.beat(); }
        DRV9Editor& editor;
    };
    Clock clock{ *this };
    int restingBeats = 0; // beats in a row at which nothing moved
    int beats = 0;
    // What isShowing tells, with the window system asked at most once every
    // kMinimisedAskMs while the window is not minimised.
    bool onScreen();
    static constexpr juce::uint32 kMinimisedAskMs = 1000;
    const juce::ComponentPeer* minimisedPeer = nullptr;
    juce::uint32 minimisedAskedAt = 0;
    bool minimised = false;
    void startSnapshot (const nv::SnapshotSettings9& snapshot);
    void openManual();
    void rememberSize();
    juce::Rectangle<int> savedSize() const;

    bool sizeSettled = false; // the opening size is set: later sizes are remembered

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DRV9Editor)
};
