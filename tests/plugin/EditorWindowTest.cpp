// The editor window, headless: its parts and sizes, scaling and resize limits,
// the page switch, the processor's callbacks, Escape during MIDI learn, the
// remembered size and the snapshot mode.

#include "PresetTestSupport.h"
#include "UiTestSupport.h"
#include "ui/shell/DRV9Editor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sys/resource.h>
#include <thread>

namespace
{

// Publishes a frame in which the LFO A light has flipped, as the audio thread would.
void flipLfoLight (DRV9Processor& p)
{
    Display9::Frame frame;
    frame.modMeters[2] = p.display().modMeter (2) > 0.5f ? 0.0f : 1.0f;
    p.display().publish (frame);
}

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

class EditorTest : public TempPresetFolder
{
protected:
    void SetUp() override
    {
        TempPresetFolder::SetUp();
        makeProcessor();
    }

    void TearDown() override
    {
        editor.reset();
        TempPresetFolder::TearDown();
    }

    DRV9Editor& open (const nv::SnapshotSettings9& snapshot = {})
    {
        editor = std::make_unique<DRV9Editor> (*processor, snapshot);
        return *editor;
    }

    // On a screen whose work area is `area`, whatever the display.
    DRV9Editor& openOnScreen (juce::Rectangle<int> area)
    {
        editor = std::make_unique<DRV9Editor> (*processor, nv::SnapshotSettings9{},
                                               [area] (juce::Rectangle<int>) { return area; });
        return *editor;
    }

    std::unique_ptr<DRV9Editor> editor;
};

TEST_F (EditorTest, PartsAndSizesFollowThePanelPhotograph)
{
    auto& e = open();
    EXPECT_EQ (e.contentWidth, 1527);
    EXPECT_EQ (e.contentHeight, 992 + 76);
    EXPECT_EQ (e.getWidth(), 1099);
    EXPECT_EQ (e.getHeight(), 768);

    auto* limits = e.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 763);
    EXPECT_EQ (limits->getMinimumHeight(), 534);
    EXPECT_EQ (limits->getMaximumWidth(), 2137);
    EXPECT_EQ (limits->getMaximumHeight(), 1495);
    EXPECT_DOUBLE_EQ (limits->getFixedAspectRatio(), 1527.0 / 1068.0);

    EXPECT_EQ (e.topBar.getBounds(), juce::Rectangle<int> (0, 0, 1527, 46));
    EXPECT_EQ (e.panelView.getBounds(), juce::Rectangle<int> (0, 46, 1527, 992));
    EXPECT_EQ (e.extView.getBounds(), juce::Rectangle<int> (0, 46, 1527, 992));
    EXPECT_EQ (e.lowerBar.getBounds(), juce::Rectangle<int> (0, 1038, 1527, 30));
    for (juce::Component* c : { (juce::Component*) &e.topBar, (juce::Component*) &e.panelView,
                                (juce::Component*) &e.extView, (juce::Component*) &e.lowerBar })
        EXPECT_EQ (c->getParentComponent(), &e.content);
    EXPECT_EQ (e.tooltips.getParentComponent(), &e);
    EXPECT_EQ (e.tooltips.getName(), "tooltip");
    EXPECT_TRUE (e.panelView.isVisible());
    EXPECT_FALSE (e.extView.isVisible());
    // One clock drives the window; the views keep no timers of their own.
    EXPECT_TRUE (e.clockRunning());
    EXPECT_FALSE (e.extView.isTimerRunning());
    EXPECT_FALSE (e.lowerBar.isTimerRunning());
    // The settings page is drawn, not assembled from widgets: its only
    // children are the screen reader's click-through stand-ins, one per item.
    EXPECT_EQ ((size_t) e.extView.getNumChildComponents(), e.extView.getItems().size());
    for (auto* child : e.extView.getChildren())
    {
        bool self = true, children = true;
        child->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children);
    }
}

// The content is scaled by the smaller of the two ratios, so that a shape the
// host imposes never pushes it out of the window.
TEST_F (EditorTest, ScaleFollowsTheSmallerRatio)
{
    auto& e = open();
    struct Row
    {
        int w, h;
        float scale;
    };
    const Row rows[] = {
        { 763, 534, 763.0f / 1527.0f },    // the minimum: 0.4997
        { 2137, 1495, 2137.0f / 1527.0f }, // the maximum: 1.3995
        { 1527, 1068, 1.0f },
        { 1527, 534, 0.5f },             // too flat: the height decides
        { 763, 1068, 763.0f / 1527.0f }, // too tall: the width decides
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.w) + " x " + juce::String (r.h));
        e.setSize (r.w, r.h);
        EXPECT_NEAR (e.contentScale(), r.scale, 1.0e-5f);
        const auto t = e.content.getTransform();
        EXPECT_NEAR (t.mat00, r.scale, 1.0e-5f);
        EXPECT_NEAR (t.mat11, r.scale, 1.0e-5f);
        // The scaled content lies inside the editor.
        const auto shown = e.content.getBoundsInParent().toFloat();
        EXPECT_GE (shown.getX(), -0.01f);
        EXPECT_GE (shown.getY(), -0.01f);
        EXPECT_LE (shown.getRight(), (float) r.w + 0.5f);
        EXPECT_LE (shown.getBottom(), (float) r.h + 0.5f);
    }
    e.setSize (763, 534);
    EXPECT_NEAR (e.contentScale(), 0.5f, 0.001f);
    e.setSize (2137, 1495);
    EXPECT_NEAR (e.contentScale(), 1.4f, 0.001f);
}

TEST_F (EditorTest, EveryPixelIsPaintedAtAnyShape)
{
    // The editor fills only the margins around its scaled content; the bars
    // and the views paint the rest. Nothing of what lay under the window may
    // show: not in the margins a host's other shape leaves, not along the
    // content's edges where they fall between pixels.
    auto& e = open();
    const juce::Point<int> sizes[] = { { 1527, 1400 }, { 2137, 1068 }, { 2137, 1495 }, { 763, 534 }, { 1099, 768 } };
    const juce::Colour under (0xFFFF00FF);
    for (const auto size : sizes)
    {
        SCOPED_TRACE (size.toString());
        e.setSize (size.x, size.y);
        juce::Image img (juce::Image::RGB, size.x, size.y, false);
        img.clear (img.getBounds(), under);
        {
            juce::Graphics g (img);
            e.paintEntireComponent (g, true);
        }
        int shown = 0;
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                shown += img.getPixelAt (x, y) == under ? 1 : 0;
        EXPECT_EQ (shown, 0);
    }
}

TEST_F (EditorTest, ResizingKeepsTheAspectRatioWithinTheLimits)
{
    auto& e = open();
    auto* limits = e.getConstrainer();
    const juce::Rectangle<int> requests[] = { { 0, 0, 1000, 300 }, { 0, 0, 3000, 3000 }, { 0, 0, 900, 900 },
                                              { 0, 0, 100, 100 },  { 0, 0, 1600, 1000 }, { 0, 0, 2137, 1495 } };
    for (auto r : requests)
    {
        SCOPED_TRACE (r.toString());
        limits->checkBounds (r, e.getBounds(), {}, false, false, true, true);
        EXPECT_GE (r.getWidth(), 763);
        EXPECT_LE (r.getWidth(), 2137);
        EXPECT_GE (r.getHeight(), 534);
        EXPECT_LE (r.getHeight(), 1495);
        EXPECT_NEAR ((double) r.getWidth() / (double) r.getHeight(), 1527.0 / 1068.0, 0.003);
        e.setBounds (r);
        EXPECT_NEAR (e.contentScale(), (float) r.getWidth() / 1527.0f, 0.002f);
    }
}

TEST_F (EditorTest, TabsShowOneViewAtATime)
{
    auto& e = open();
    e.topBar.settingsButton.onClick();
    EXPECT_FALSE (e.panelView.isVisible());
    EXPECT_TRUE (e.extView.isVisible());
    e.topBar.synthButton.onClick();
    EXPECT_TRUE (e.panelView.isVisible());
    EXPECT_FALSE (e.extView.isVisible());
}

// The window's clock ticks the view on show and nothing while the window is
// off screen: a hidden panel follows no light, a hidden settings page no value.
TEST_F (EditorTest, TheClockTicksOnlyTheViewOnShow)
{
    auto& e = open();
    int panelAreas = 0;
    e.panelView.onInvalidate = [&panelAreas] (juce::Rectangle<int>) { ++panelAreas; };
    e.beat (true);
    e.beat (true); // past the first tick's full repaint
    panelAreas = 0;

    struct Row
    {
        bool onScreen, settingsShown;
        int panelAreas;
        bool pageRepainted;
    };
    // Off screen nothing ticks; on screen only the view shown does.
    const Row rows[] = { { false, false, 0, false }, { true, false, 1, false }, { true, true, 0, true } };
    for (const auto& row : rows)
    {
        (row.settingsShown ? e.topBar.settingsButton : e.topBar.synthButton).onClick();
        e.beat (true); // the view shown catches up
        panelAreas = 0;
        auto* recorder = new uitest::RepaintRecorder();
        e.extView.setCachedComponentImage (recorder);
        flipLfoLight (*processor); // an LFO light
        processor->setExtValue ("kb_bpm", processor->extValue ("kb_bpm") + 1.0f);              // a setting
        for (int i = 0; i < 4; ++i)
            e.beat (row.onScreen);
        EXPECT_EQ (panelAreas, row.panelAreas) << row.onScreen << row.settingsShown;
        EXPECT_EQ (recorder->requests > 0, row.pageRepainted) << row.onScreen << row.settingsShown;
        e.extView.setCachedComponentImage (nullptr);
    }
}

// The clock beats 40 times a second while anything moves and 10 times after a
// second at rest; the first change brings it back.
TEST_F (EditorTest, TheClockSlowsDownAtRestAndSpeedsUpWhenSomethingMoves)
{
    auto& e = open();
    ASSERT_TRUE (e.clockRunning());
    EXPECT_EQ (e.clockIntervalMs(), 1000 / DRV9Editor::kBeatHz);
    struct Row
    {
        const char* what;
        int beats;
        bool lightChanges;
        int intervalMs;
    };
    const Row rows[] = {
        { "the first beats", 1, false, 25 },           { "under a second at rest", DRV9Editor::kBeatHz - 1, false, 25 },
        { "past a second at rest", 2, false, 100 },     { "a light changes", 1, true, 25 },
        { "rest again", DRV9Editor::kBeatHz + 1, false, 100 },
    };
    for (const auto& row : rows)
    {
        if (row.lightChanges)
            flipLfoLight (*processor);
        for (int i = 0; i < row.beats; ++i)
            e.beat (true);
        EXPECT_EQ (e.clockIntervalMs(), row.intervalMs) << row.what;
    }
}

// Switching the panel colour on the settings page repaints both views in it.
TEST_F (EditorTest, PanelColourSwitchRepaintsBothViews)
{
    auto& e = open();
    auto meanBrightness = [] (const juce::Image& image)
    {
        double sum = 0.0;
        int n = 0;
        for (int y = 0; y < image.getHeight(); y += 7)
            for (int x = 0; x < image.getWidth(); x += 7, ++n)
                sum += image.getPixelAt (x, y).getBrightness();
        return sum / n;
    };
    e.topBar.settingsButton.onClick();
    e.panelView.tick();
    e.extView.timerCallback();
    const double creamPanel = meanBrightness (uitest::paintToImage (e.panelView, 0.5f));

    auto* recorder = new uitest::RepaintRecorder();
    e.extView.setCachedComponentImage (recorder);
    const auto* panelList = e.extView.findItem ("panel");
    ASSERT_NE (panelList, nullptr);
    const auto grid = e.extView.gridOf (*panelList);
    uitest::click (e.extView, { panelList->x + 30.0f, panelList->y + grid.rowH * 1.5f });
    ASSERT_FLOAT_EQ (plain ("panel"), 1.0f);
    e.extView.timerCallback();
    EXPECT_GE (recorder->requests, 1);
    e.extView.setCachedComponentImage (nullptr);

    // The panel view repaints the whole of itself on its next tick.
    const auto repainted = e.panelView.tick();
    ASSERT_FALSE (repainted.empty());
    EXPECT_EQ (repainted.front(), e.panelView.getLocalBounds());
    const double blackPanel = meanBrightness (uitest::paintToImage (e.panelView, 0.5f));
    EXPECT_LT (blackPanel, creamPanel - 0.2) << creamPanel << " -> " << blackPanel;

    const auto page = uitest::paintToImage (e.extView);
    EXPECT_LE (uitest::colourDistance (page.getPixelAt (20, 500), juce::Colour (0xFF1E1E20)), 2);
}

TEST_F (EditorTest, PresetChangesReachTheTopBarAndCablesThePanel)
{
    auto& e = open();
    processor->loadPreset (3);
    EXPECT_EQ (e.topBar.presetButton.getButtonText(), "DRONE   Swarm");
    processor->loadPreset (17); // "Berlin Five": five cables
    EXPECT_EQ (e.topBar.presetButton.getButtonText(), "SEQUENCE   Berlin Five");
    EXPECT_EQ (e.panelView.cables.size(), 5u);
    processor->loadPreset (3);
    EXPECT_EQ (e.panelView.cables.size(), 0u);
}

TEST_F (EditorTest, EscapeCancelsAWaitingMidiLearn)
{
    auto& e = open();
    EXPECT_FALSE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    e.extView.applyMenuResult ("kb_bpm", 1);
    ASSERT_TRUE (processor->midiLearn().isArmed());
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (processor->midiLearn().isArmed());

    // A controller arriving afterwards is not learned.
    processor->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 30, 99), 0);
    processor->processBlock (buffer, midi);
    midi.clear();
    processor->processBlock (buffer, midi);
    EXPECT_EQ (processor->midiLearnedCc ("kb_bpm"), -1);
    processor->releaseResources();
}

TEST_F (EditorTest, EscapeTakesThePanelsWaitingMarkAwayAndRepaintsOnlyIt)
{
    auto& e = open();
    auto& panel = e.panelView;
    std::vector<juce::Rectangle<int>> repainted;
    panel.onInvalidate = [&repainted] (juce::Rectangle<int> r) { repainted.push_back (r); };
    const auto* volt = panel.model.find ("d1_volt");
    ASSERT_NE (volt, nullptr);
    const auto mark = panel.learnMarkArea (*volt).getSmallestIntegerContainer();

    panel.gestures.learnMenuResult ("d1_volt", 1); // "MIDI Learn"
    ASSERT_EQ (panel.learnCtl(), volt);
    EXPECT_EQ (repainted, std::vector<juce::Rectangle<int>> ({ mark }));

    repainted.clear();
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (panel.learnCtl(), nullptr);
    EXPECT_EQ (repainted, std::vector<juce::Rectangle<int>> ({ mark }));
    panel.onInvalidate = nullptr;
}

TEST_F (EditorTest, ClosingClearsTheCallbacksAndLateNotificationsFindNothing)
{
    open();
    EXPECT_TRUE (processor->hasUiCallback (DRV9Processor::UiNotice::presetChanged));
    EXPECT_TRUE (processor->hasUiCallback (DRV9Processor::UiNotice::cablesChanged));

    // A host thread restores a state while the window closes.
    juce::MemoryBlock state;
    processor->loadPreset (17);
    processor->getStateInformation (state);
    std::thread host ([&] { processor->setStateInformation (state.getData(), (int) state.getSize()); });
    host.join();
    editor.reset();
    EXPECT_FALSE (processor->hasUiCallback (DRV9Processor::UiNotice::presetChanged));
    EXPECT_FALSE (processor->hasUiCallback (DRV9Processor::UiNotice::cablesChanged));
    pump (50); // the posted notifications run against empty callbacks

    // Reopened, the window shows the restored preset.
    auto& e = open();
    EXPECT_EQ (e.topBar.presetButton.getButtonText(), "SEQUENCE   Berlin Five");
}

// Off the message thread a notification is always posted, and the callback is
// looked at only when the post runs on the message thread.
TEST_F (EditorTest, NotificationsFromOtherThreadsLookAtTheCallbackWhenTheyRun)
{
    int calls = 0;
    std::thread host ([&] { processor->notifyUi (DRV9Processor::UiNotice::presetChanged); });
    host.join();
    processor->setUiCallback (DRV9Processor::UiNotice::presetChanged, [&] { ++calls; }); // set after the thread called
    pump (50);
    EXPECT_EQ (calls, 1);

    std::thread again ([&] { processor->notifyUi (DRV9Processor::UiNotice::presetChanged); });
    again.join();
    processor->setUiCallback (DRV9Processor::UiNotice::presetChanged, nullptr); // cleared before the post runs
    pump (50);
    EXPECT_EQ (calls, 1);
}

TEST_F (EditorTest, TheWindowSizeIsRememberedWithoutTouchingTheState)
{
    juce::MemoryBlock before;
    processor->getStateInformation (before);
    {
        auto& e = open();
        e.setSize (1300, 909);
        editor.reset();
    }
    auto& again = open();
    EXPECT_EQ (again.getWidth(), 1300);
    EXPECT_EQ (again.getHeight(), 909);
    juce::MemoryBlock after;
    processor->getStateInformation (after);
    EXPECT_EQ (before, after);

    // A size out of range (an older, larger screen) is brought into the limits.
    editor.reset();
    processor->setEditorSize (5000, 4000);
    auto& big = open();
    EXPECT_EQ (big.getWidth(), 2137);
    EXPECT_EQ (big.getHeight(), 1495);
}

// A 1920 x 1200 screen, with and without a panel: a remembered size taller
// than the work area opens at the largest size inside it, at the aspect ratio.
TEST_F (EditorTest, ARememberedSizeTooLargeForTheScreenOpensInsideItsWorkArea)
{
    struct Row
    {
        juce::Rectangle<int> workArea;
        int savedW, savedH, w, h;
    };
    const Row rows[] = {
        { { 0, 0, 1920, 1200 }, 1824, 1304, 1715, 1200 },  // the size a larger window left behind
        { { 0, 32, 1920, 1168 }, 1824, 1304, 1669, 1168 }, // a panel at the top
        { { 0, 0, 1920, 1200 }, 1300, 909, 1300, 909 },    // fits: kept
        { { 0, 0, 1280, 1024 }, 1300, 909, 1279, 895 },    // too wide for a smaller screen
        { { 0, 0, 800, 500 }, 1300, 909, 763, 534 },       // smaller than the smallest size: the smallest
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.workArea.toString() + " " + juce::String (r.savedW) + " x " + juce::String (r.savedH));
        editor.reset();
        processor->setEditorSize (r.savedW, r.savedH);
        auto& e = openOnScreen (r.workArea);
        EXPECT_EQ (e.getWidth(), r.w);
        EXPECT_EQ (e.getHeight(), r.h);
        EXPECT_NEAR (e.contentScale(), (float) r.w / 1527.0f, 0.001f);
        // The remembered size stays the user's choice, for a larger screen.
        EXPECT_EQ (processor->editorSize().x, r.savedW);
        EXPECT_EQ (processor->editorSize().y, r.savedH);
    }
}

// The resize corner dragged far past the screen's edge: the window (its
// title bar included) stops at the work area's edges.
TEST_F (EditorTest, TheResizeCornerStopsAtTheWorkAreasEdge)
{
    struct Row
    {
        juce::Rectangle<int> workArea;
        juce::Point<int> windowAt;
        int dragX, dragY, w, h;
    };
    const Row rows[] = {
        // 1920 x 1200, the window at (100, 40) with a 28-pixel title bar:
        // 1200 - 40 - 28 = 1132 pixels below the title bar.
        { { 0, 0, 1920, 1200 }, { 100, 40 }, 2000, 2000, 1618, 1132 },
        // Dragged to the right only, past the right edge: 1920 - 1300 = 620 wide at most.
        { { 0, 0, 1920, 1200 }, { 1300, 40 }, 3000, 0, 763, 534 },
        // A second display to the right, with a panel at its bottom.
        { { 1920, 0, 2560, 1400 }, { 2000, 0 }, 5000, 5000, 1961, 1372 },
        // Room enough: the largest size holds.
        { { 0, 0, 3840, 2160 }, { 0, 0 }, 5000, 5000, 2137, 1495 },
        // A drag inwards is not touched.
        { { 0, 0, 1920, 1200 }, { 100, 40 }, -200, -140, 899, 629 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.workArea.toString() + " window at " + r.windowAt.toString());
        editor.reset();
        processor->setEditorSize (0, 0); // opens at its first size
        auto& e = openOnScreen (r.workArea);
        ASSERT_EQ (e.getWidth(), 1099);
        juce::Component window; // a window around the editor: a title bar of 28 pixels
        window.setBounds (r.windowAt.x, r.windowAt.y, e.getWidth(), e.getHeight() + 28);
        window.addAndMakeVisible (e);
        e.setTopLeftPosition (0, 28);

        juce::Component* corner = nullptr; // the editor's resize corner, dragged as the mouse does
        for (auto* child : e.getChildren())
            if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
                corner = child;
        ASSERT_NE (corner, nullptr);
        const juce::Point<float> grip (8.0f, 8.0f);
        corner->mouseDown (uitest::mouse (*corner, grip, uitest::leftButton()));
        corner->mouseDrag (uitest::mouse (*corner, grip + juce::Point<float> ((float) r.dragX, (float) r.dragY),
                                          uitest::leftButton(), grip));
        corner->mouseUp (uitest::mouse (*corner, grip));
        EXPECT_EQ (e.getWidth(), r.w);
        EXPECT_EQ (e.getHeight(), r.h);
        EXPECT_NEAR ((double) e.getWidth() / (double) e.getHeight(), 1527.0 / 1068.0, 0.003);
        const auto onScreen = e.getScreenBounds().withTop (r.windowAt.y);
        EXPECT_TRUE (r.workArea.contains (onScreen) || r.w == 763) << onScreen.toString();
        window.removeChildComponent (&e);
    }
}

// Keys that reach the editor while the manual is open (a resize gave it the
// focus) still work the manual: Escape closes it.
TEST_F (EditorTest, EscapeClosesTheManualAfterAResize)
{
    auto& e = open();
    e.toggleManual();
    ASSERT_TRUE (e.manualHost.isOpen());
    e.setSize (1300, 909);
    EXPECT_EQ (e.manualHost.view->getBounds(), e.getLocalBounds());
    const int top = e.manualHost.view->viewport.getViewPositionY();
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::pageDownKey)));
    EXPECT_GT (e.manualHost.view->viewport.getViewPositionY(), top);
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (e.manualHost.isOpen());
    EXPECT_FALSE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}

// The manual's language: kept for the session by the processor, and in the
// app's settings (with the window size) for the next start.
TEST_F (EditorTest, TheManualsLanguageIsRememberedInTheSessionAndTheSettings)
{
    juce::PropertySet settings;
    processor->setAppSettings (&settings);
    {
        auto& e = open();
        e.toggleManual();
        ASSERT_TRUE (e.manualHost.isOpen());
        e.manualHost.view->esButton.onClick();
        e.toggleManual();
        EXPECT_EQ (processor->manualLanguage(), "es");
        EXPECT_EQ (settings.getValue ("drv9ManualLanguage"), "es");
        e.toggleManual();
        EXPECT_EQ (e.manualHost.view->language, "es");
        editor.reset();
    }
    // A new editor of the session.
    auto& again = open();
    again.toggleManual();
    EXPECT_EQ (again.manualHost.view->language, "es");
    editor.reset();

    // The next start: a new instrument, the same settings.
    processor->setAppSettings (nullptr);
    makeProcessor();
    processor->setAppSettings (&settings);
    EXPECT_TRUE (processor->manualLanguage().isEmpty());
    auto& next = open();
    next.toggleManual();
    EXPECT_EQ (next.manualHost.view->language, "es");
    next.manualHost.view->enButton.onClick();
    EXPECT_EQ (settings.getValue ("drv9ManualLanguage"), "en");
    editor.reset();
    processor->setAppSettings (nullptr);
}

// The zoom steps of the top bar's right-click menu: the window at that share
// of the natural size, within the work area, remembered for the next opening.
TEST_F (EditorTest, ZoomStepsSizeTheWindowAndAreRemembered)
{
    auto& e = openOnScreen ({ 0, 0, 3840, 2160 });
    const auto menu = e.topBar.zoomMenu (e.contentScale());
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID != 0)
            items.add (it.getItem().text + (it.getItem().isTicked ? " ticked" : ""));
    EXPECT_EQ (items, juce::StringArray ({ "50 %", "75 %", "100 %", "125 %", "140 %" }));

    struct Row
    {
        int item, w, h;
    };
    const Row rows[] = {
        { 20000, 764, 534 }, { 20001, 1145, 801 }, { 20002, 1527, 1068 }, { 20003, 1909, 1335 }, { 20004, 2137, 1495 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.item);
        e.topBar.zoomMenuResult (r.item);
        EXPECT_EQ (e.getWidth(), r.w);
        EXPECT_EQ (e.getHeight(), r.h);
        EXPECT_EQ (processor->editorSize().x, r.w);
        EXPECT_EQ (processor->editorSize().y, r.h);
    }
    // The current step is ticked.
    e.topBar.zoomMenuResult (20003);
    const auto again = e.topBar.zoomMenu (e.contentScale());
    int ticked = 0;
    for (juce::PopupMenu::MenuItemIterator it (again); it.next();)
    {
        if (it.getItem().itemID != 0 && it.getItem().isTicked)
        {
            EXPECT_EQ (it.getItem().text, "125 %");
            ++ticked;
        }
    }
    EXPECT_EQ (ticked, 1);
    editor.reset();
    auto& reopened = openOnScreen ({ 0, 0, 3840, 2160 });
    EXPECT_EQ (reopened.getWidth(), 1909);
    EXPECT_EQ (reopened.getHeight(), 1335);

    // On a 1920 x 1200 screen, 140 % stops at the work area.
    editor.reset();
    auto& small = openOnScreen ({ 0, 0, 1920, 1200 });
    small.topBar.zoomMenuResult (20004);
    EXPECT_EQ (small.getWidth(), 1715);
    EXPECT_EQ (small.getHeight(), 1200);
}

TEST (Snapshot9, SettingsReadLikeAtoiWithDefaults)
{
    struct Row
    {
        std::map<std::string, juce::String> env;
        nv::SnapshotSettings9 expected;
    };
    const Row rows[] = {
        { {}, { "", 0, -1, 0, 0, -1 } },
        { { { "DRV9_SNAPSHOT", "/tmp/a.png" } }, { "/tmp/a.png", 0, -1, 0, 0, -1 } },
        { { { "DRV9_SNAPSHOT", "x.png" }, { "DRV9_PRESET", "17" }, { "DRV9_TAB", "1" }, { "DRV9_PANEL", "3" } },
          { "x.png", 0, 17, 1, 0, 3 } },
        { { { "DRV9_MANUAL", "2abc" }, { "DRV9_KEYS", " 1" }, { "DRV9_PRESET", "abc" }, { "DRV9_PANEL", "-2" } },
          { "", 2, 0, 0, 1, -2 } },
    };
    for (const auto& r : rows)
    {
        const auto s = nv::readSnapshotSettings9 (
            [&r] (const char* name)
            {
                const auto found = r.env.find (name);
                return found != r.env.end() ? found->second : juce::String();
            });
        EXPECT_EQ (s.path, r.expected.path);
        EXPECT_EQ (s.manual, r.expected.manual);
        EXPECT_EQ (s.preset, r.expected.preset);
        EXPECT_EQ (s.tab, r.expected.tab);
        EXPECT_EQ (s.keys, r.expected.keys);
        EXPECT_EQ (s.panel, r.expected.panel);
    }
}

// An old picture is replaced only by a complete new one.
TEST_F (EditorTest, SnapshotFileIsReplacedOnlyWhenTheNewOneIsWritten)
{
    const auto target = folder.getChildFile ("shot.png");
    juce::Image small (juce::Image::RGB, 8, 8, true);
    ASSERT_TRUE (nv::writePngSafely9 (small, target));
    const auto old = target.getSize();

    juce::Image big (juce::Image::RGB, 600, 600, true);
    juce::Random random (7);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 600; ++x)
            big.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xFF000000u));
    {
        // The file system fills up while writing.
        const auto previous = std::signal (SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit (RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        limited.rlim_cur = 4096;
        setrlimit (RLIMIT_FSIZE, &limited);
        EXPECT_FALSE (nv::writePngSafely9 (big, target));
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previous);
    }
    EXPECT_EQ (target.getSize(), old);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 1);
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (target).getWidth(), 8);

    ASSERT_TRUE (nv::writePngSafely9 (big, target));
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (target).getWidth(), 600);
    EXPECT_FALSE (nv::writePngSafely9 (big, folder.getChildFile ("no/such/folder/shot.png")));
}

// The snapshot mode end to end, without a screen: the page switched, the
// panel colour set, the picture written at twice the natural size.
TEST_F (EditorTest, SnapshotModeWritesThePageAtTwiceItsSize)
{
    const auto target = folder.getChildFile ("settings.png");
    nv::SnapshotSettings9 s;
    s.path = target.getFullPathName();
    s.tab = 1;
    s.panel = 1;
    s.preset = 17;
    s.keys = 1;
    auto& e = open (s);
    pump (1200);
    EXPECT_EQ (e.topBar.tab, 1);
    EXPECT_TRUE (e.topBar.settingsButton.getToggleState());
    EXPECT_TRUE (e.extView.isVisible());
    EXPECT_FLOAT_EQ (plain ("panel"), 1.0f);
    EXPECT_EQ (processor->getCurrentProgram(), 17);
    EXPECT_TRUE (processor->commands().droneKeyHeld (0));
    EXPECT_TRUE (processor->commands().droneKeyHeld (3));
    EXPECT_EQ (processor->commands().platesWaiting(), 1);
    EXPECT_FALSE (target.exists());
    pump (3300);
    ASSERT_TRUE (target.existsAsFile());
    const auto image = juce::ImageFileFormat::loadFrom (target);
    EXPECT_EQ (image.getWidth(), 3054);
    EXPECT_EQ (image.getHeight(), 2136);
    // The black card of the settings page, at twice the size.
    EXPECT_LE (uitest::colourDistance (image.getPixelAt (40, 2 * (46 + 500)), juce::Colour (0xFF1E1E20)), 3);

    // Closed before its time, the editor writes nothing.
    target.deleteFile();
    editor.reset();
    auto& again = open (s);
    juce::ignoreUnused (again);
    pump (300);
    editor.reset();
    pump (4000);
    EXPECT_FALSE (target.exists());
}

} // namespace
