// The editor in a real window (run by tests/apps/editor_window_xvfb.sh with an
// X server and window manager of its own; skipped without a display): opened
// and closed repeatedly while the audio thread plays, each time closed with
// something still open on it — the preset menu, the save dialog, the settings
// page's learn menu, the manual.

#include "PresetTestSupport.h"
#include "UiTestSupport.h"
#include "ui/shell/DRV9Editor.h"
#include "ui/shell/FontFallback9.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace
{

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Runs the message loop until `done` holds (at most ten seconds): the window
// system's focus events arrive when they do.
bool pumpUntil (const std::function<bool()>& done)
{
    for (int i = 0; i < 200 && !done(); ++i)
        pump (50);
    return done();
}

int openModals()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

class EditorInAWindow : public TempPresetFolder
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        {
            if (juce::SystemStats::getEnvironmentVariable ("DRV9_REQUIRE_DISPLAY", {}).isNotEmpty())
                FAIL() << "DRV9_REQUIRE_DISPLAY is set but there is no DISPLAY";
            GTEST_SKIP() << "no display";
        }
        TempPresetFolder::SetUp();
    }
};

TEST_F (EditorInAWindow, OpensAndClosesRepeatedlyWithAudioRunning)
{
    auto& p = makeProcessor();
    p.prepareToPlay (48000.0, 256);
    std::atomic<bool> running{ true };
    std::atomic<int> badSamples{ 0 }, blocks{ 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            for (int k = 0; running.load(); ++k)
            {
                midi.clear();
                if (k % 40 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 48 + k % 12, (juce::uint8) 90), 0);
                if (k % 40 == 20)
                    midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
                buffer.clear();
                p.processBlock (buffer, midi);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        if (!std::isfinite (buffer.getSample (c, i)))
                            ++badSamples;
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        auto* e = dynamic_cast<DRV9Editor*> (editor.get());
        ASSERT_NE (e, nullptr);
        {
            juce::DocumentWindow window ("DRV9", juce::Colours::black, juce::DocumentWindow::closeButton);
            window.setUsingNativeTitleBar (true);
            window.setContentNonOwned (editor.get(), true);
            window.setVisible (true);
            pump (300);
            ASSERT_TRUE (e->isShowing());

            if (round == 0)
            {
                // The settings page at the smallest size, then the largest.
                e->topBar.settingsButton.triggerClick();
                pump (100);
                EXPECT_TRUE (e->extView.isShowing());
                e->setSize (763, 534);
                pump (100);
                EXPECT_NEAR (e->contentScale(), 0.5f, 0.001f);
                e->setSize (2137, 1495);
                pump (100);
                EXPECT_NEAR (e->contentScale(), 1.4f, 0.001f);
            }
            else if (round == 1)
            {
                // Checked at once: a menu left alone in a window without the
                // pointer may dismiss itself before the editor closes.
                e->topBar.presetButton.onClick();
                EXPECT_GE (openModals(), 1) << "the preset menu is open";
                pump (100);
            }
            else if (round == 2)
            {
                // A save through the real dialog windows: the name, then the
                // question before replacing it.
                auto* bar = &e->topBar;
                const auto file = folder.getChildFile ("Window Test.json");
                for (int attempt = 0; attempt < 2; ++attempt)
                {
                    bar->saveButton.triggerClick();
                    pump (200);
                    ASSERT_NE (bar->getOpenDialog(), nullptr);
                    EXPECT_TRUE (bar->getOpenDialog()->isShowing());
                    ASSERT_NE (bar->getOpenDialog()->getTextEditor ("name"), nullptr);
                    bar->getOpenDialog()->getTextEditor ("name")->setText ("Window Test");
                    bar->getOpenDialog()->triggerButtonClick ("Save");
                    pump (200);
                    if (attempt == 1)
                    {
                        ASSERT_NE (bar->getOpenDialog(), nullptr) << "asks before replacing";
                        bar->getOpenDialog()->triggerButtonClick ("Replace");
                        pump (200);
                    }
                    EXPECT_EQ (bar->getOpenDialog(), nullptr);
                    EXPECT_TRUE (file.existsAsFile());
                    EXPECT_EQ (p.getCurrentPresetName(), "Window Test");
                }
                EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 1);
                bar->saveButton.triggerClick();
                pump (200);
                ASSERT_NE (bar->getOpenDialog(), nullptr);
                EXPECT_TRUE (bar->getOpenDialog()->isShowing());
            }
            else
            {
                e->topBar.settingsButton.triggerClick();
                pump (100);
                const auto* item = e->extView.findItem ("kb_bpm");
                ASSERT_NE (item, nullptr);
                const juce::Point<float> at (item->x + 24.0f, item->y + 24.0f);
                e->extView.mouseDown (uitest::mouse (e->extView, at, uitest::rightButton()));
                EXPECT_GE (openModals(), 1) << "the learn menu is open";
                pump (100);
                e->topBar.manualButton.triggerClick();
                pump (200);
                EXPECT_TRUE (e->manualHost.isOpen());
            }
            // The host closes the window with all of it still open.
            window.clearContentComponent();
        }
        // As a host's wrapper does before it deletes the editor.
        p.editorBeingDeleted (editor.get());
        editor.reset();
        pump (300);
        EXPECT_EQ (openModals(), 0) << "menus and dialogs went with the editor";
        EXPECT_EQ (p.getActiveEditor(), nullptr);
        EXPECT_FALSE (p.hasUiCallback (DRV9Processor::UiNotice::presetChanged));
    }

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 100);
    EXPECT_EQ (badSamples.load(), 0);
    p.releaseResources();
}

// The editor in a window of its own, as a standalone or host shows it.
struct ShownEditor
{
    explicit ShownEditor (DRV9Processor& p)
        : editor (p.createEditorIfNeeded())
        , window ("DRV9", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        window.toFront (true);
        pumpUntil ([this] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); });
    }
    ~ShownEditor()
    {
        window.clearContentComponent();
        if (auto* p = editor->getAudioProcessor())
            p->editorBeingDeleted (editor.get());
    }
    DRV9Editor& e() { return *dynamic_cast<DRV9Editor*> (editor.get()); }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::DocumentWindow window;
};

// A key as the window system delivers it: to the focused component of the
// window that has the focus.
void typeKey (juce::Component& inWindow, const juce::KeyPress& key)
{
    auto* peer = inWindow.getPeer();
    ASSERT_NE (peer, nullptr);
    peer->handleKeyPress (key);
    pump (100);
}

// The manual keeps the keys through a resize of the window: the resize
// corner's press gives the focus to the editor (as a press on the window's
// border gives it to the window), and Escape still closes the manual.
TEST_F (EditorInAWindow, TheManualKeepsTheKeysThroughAResize)
{
    auto& p = makeProcessor();
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        ShownEditor shown (p);
        auto& e = shown.e();
        ASSERT_TRUE (e.isShowing());
        ASSERT_TRUE (shown.window.getPeer()->isFocused()) << "the window system gave the window the focus";
        e.topBar.manualButton.triggerClick();
        ASSERT_TRUE (pumpUntil ([&e] { return e.manualHost.isOpen(); }));
        EXPECT_TRUE (pumpUntil ([&e] { return e.manualHost.view->hasKeyboardFocus (true); }));

        // The press that starts the resize takes the focus.
        if (round == 0)
            e.grabKeyboardFocus();
        else
            shown.window.grabKeyboardFocus();
        const int width = e.getWidth() + 100; // a size of its own each round
        e.setSize (width, (int) std::lround (width * 1068.0 / 1527.0));
        EXPECT_TRUE (pumpUntil ([&e] { return e.manualHost.view->hasKeyboardFocus (true); }));

        const int top = e.manualHost.view->viewport.getViewPositionY();
        typeKey (e, juce::KeyPress (juce::KeyPress::pageDownKey));
        EXPECT_GT (e.manualHost.view->viewport.getViewPositionY(), top);
        typeKey (e, juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_FALSE (e.manualHost.isOpen());
    }
}

// At rest the window's clock asks the window system whether the window is
// minimised only now and then; a light that changes at rest is still
// repainted.
TEST_F (EditorInAWindow, AtRestALightThatChangesIsRepainted)
{
    auto& p = makeProcessor();
    ShownEditor shown (p);
    auto& e = shown.e();
    ASSERT_TRUE (e.isShowing());
    int panelAreas = 0;
    e.panelView.onInvalidate = [&panelAreas] (juce::Rectangle<int>) { ++panelAreas; };
    ASSERT_TRUE (pumpUntil ([&e] { return e.clockIntervalMs() == 1000 / DRV9Editor::kRestHz; }))
        << "the clock comes to rest";
    panelAreas = 0;
    Display9::Frame frame;
    frame.modMeters[2] = p.display().modMeter (2) > 0.5f ? 0.0f : 1.0f; // the LFO A light flips
    p.display().publish (frame);
    EXPECT_TRUE (pumpUntil ([&panelAreas] { return panelAreas > 0; }));
    e.panelView.onInvalidate = nullptr;
}

// The save dialog takes what is typed at once: the name field has the focus.
TEST_F (EditorInAWindow, TheSaveDialogTakesTypingAtOnce)
{
    auto& p = makeProcessor();
    ShownEditor shown (p);
    auto& bar = shown.e().topBar;
    bar.saveButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&bar] { return bar.getOpenDialog() != nullptr; }));
    auto* dialog = bar.getOpenDialog();
    auto* field = dialog->getTextEditor ("name");
    ASSERT_NE (field, nullptr);
    const bool focused = pumpUntil ([field] { return field->hasKeyboardFocus (false); });
    const auto* focus = juce::Component::getCurrentlyFocusedComponent();
    EXPECT_TRUE (focused) << "the dialog's window has the system's focus: "
                          << (dialog->getPeer() != nullptr && dialog->getPeer()->isFocused())
                          << ", the focus is on: " << (focus != nullptr ? typeid (*focus).name() : "nothing");
    // The name there is selected: typing replaces it.
    EXPECT_EQ (field->getHighlightedText(), "Init");
    for (const auto c : juce::String ("Deep"))
        typeKey (*dialog, juce::KeyPress ((int) c, 0, c));
    EXPECT_EQ (field->getText(), "Deep");
    typeKey (*dialog, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (bar.getOpenDialog(), nullptr);
    EXPECT_TRUE (folder.getChildFile ("Deep.json").existsAsFile());
    EXPECT_EQ (p.getCurrentPresetName(), "Deep");

    // A name in Japanese: the field draws it with a font that has it.
    bar.saveButton.triggerClick();
    pump (300);
    ASSERT_NE (bar.getOpenDialog(), nullptr);
    field = bar.getOpenDialog()->getTextEditor ("name");
    ASSERT_NE (field, nullptr);
    const auto name = juce::String::fromUTF8 ("\xe9\x9b\xa8\xe3\x81\xae Drone");
    field->setText (name, true);
    pump (100); // the field tells of its change afterwards
    EXPECT_TRUE (nv::fontCovers9 (field->getFont(), name)) << field->getFont().getTypefaceName();
    bar.getOpenDialog()->triggerButtonClick ("Cancel");
    pump (200);
}

} // namespace
