#include "ui/shell/DRV9Editor.h"

#include "processor/DRV9Processor.h"

#include <cmath>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
// The standalone wrapper's holder, for its settings file.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
// The standalone app's settings file, where the window size is kept; null in
// a plug-in (the host keeps the editor size there).
juce::PropertySet* standaloneSettings (const DRV9Processor& processor)
{
    if (processor.appSettings() != nullptr)
        return processor.appSettings();
    if (juce::PluginHostType::getPluginLoadedAs() != juce::AudioProcessor::wrapperType_Standalone)
        return nullptr;
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
        return holder->settings.get();
    return nullptr;
}

nv::manual::Theme editorTheme()
{
    nv::manual::Theme t;
    t.background = juce::Colour (0xFF15161A);
    t.surface = juce::Colour (0xFF1D1F24);
    t.ink = juce::Colour (0xFFE9E6DF);
    t.dim = juce::Colour (0xFF9A968E);
    t.accent = juce::Colour (0xFFEA8C3F);
    t.rule = juce::Colour (0x22FFFFFF);
    return t;
}
} // namespace

DRV9Editor::DRV9Editor (DRV9Processor& p)
    : DRV9Editor (p, nv::readSnapshotSettings9())
{
}

DRV9Editor::DRV9Editor (DRV9Processor& p, const nv::SnapshotSettings9& snapshot, nv::WorkArea9 workArea)
    : juce::AudioProcessorEditor (p)
    , proc (p)
    , topBar (p)
    , panelView (p)
    , extView (p)
    , lowerBar (p)
{
    setOpaque (true);
    setWantsKeyboardFocus (true);

    // One edit path and one undo history for the panel, the settings page
    // and the top bar's patch changes.
    topBar.setEditPath (&panelView.edits);
    extView.setEditPath (&panelView.edits);
    extView.setSpriteCache (&panelView.painter.spriteCache());

    // The views: the panel is half the photograph's size, the page the same.
    panelView.build();
    panelView.rebuildCables();
    extView.setSize (panelView.getWidth(), panelView.getHeight());
    extView.build();

    tooltips.setName ("tooltip");
    tooltips.setAlwaysOnTop (true);
    tooltips.setOpaque (true);

    contentWidth = panelView.getWidth();
    contentHeight = panelView.getHeight() + 76;

    addAndMakeVisible (content);
    content.setBounds (0, 0, contentWidth, contentHeight);
    content.addAndMakeVisible (topBar);
    topBar.setBounds (0, 0, contentWidth, 46);
    content.addAndMakeVisible (panelView);
    panelView.setTopLeftPosition (0, 46);
    content.addChildComponent (extView);
    extView.setTopLeftPosition (0, 46);
    content.addAndMakeVisible (lowerBar);
    lowerBar.setBounds (0, 46 + panelView.getHeight(), contentWidth, 30);

    topBar.onTab = [this] (int tab)
    {
        panelView.setVisible (tab == 0);
        extView.setVisible (tab == 1);
        beat (true); // the page shown catches up at once
    };
    topBar.onManual = [this] { toggleManual(); };
    addKeyListener (&keyPlayer);
    extView.onKeysSwitched = [this]
    {
        if (!proc.computerKeys())
            keyPlayer.releaseAll();
    };
    topBar.onZoom = [this] (float scale) { zoomTo (scale); };

    proc.setUiCallback (DRV9Processor::UiNotice::presetChanged,
                        [this]
                        {
                            topBar.refresh();
                            repaint();
                        });
    proc.setUiCallback (DRV9Processor::UiNotice::cablesChanged, [this] { panelView.rebuildCables(); });

    // Half to 1.4 times the natural size, at its aspect ratio, and never
    // past the work area of the screen the window is on.
    windowLimits.workArea = std::move (workArea);
    windowLimits.setSizeLimits (contentWidth / 2, contentHeight / 2, (int) ((float) contentWidth * kMaxScale),
                                (int) ((float) contentHeight * kMaxScale));
    windowLimits.setFixedAspectRatio ((double) contentWidth / (double) contentHeight);
    setConstrainer (&windowLimits);
    setResizable (true, true);

    const auto saved = savedSize();
    const auto size =
        windowLimits.fitted (!saved.isEmpty() ? saved.getBottomRight()
                                              : juce::Point<int> ((int) ((float) contentWidth * kInitialScale),
                                                                  (int) ((float) contentHeight * kInitialScale)));
    setSize (size.x, size.y);
    // Sizes passed through while the limits were being set are not the user's.
    sizeSettled = true;

    if (snapshot.path.isNotEmpty())
        startSnapshot (snapshot);
    clock.startTimerHz (kBeatHz);
    proc.setControllerNotifierDriven (true);
}

DRV9Editor::~DRV9Editor()
{
    // A host thread restoring a state posts its notifications; they find the
    // callbacks empty from here on.
    proc.setUiCallback (DRV9Processor::UiNotice::presetChanged, nullptr);
    proc.setUiCallback (DRV9Processor::UiNotice::cablesChanged, nullptr);
    clock.stopTimer();
    removeKeyListener (&keyPlayer);
    proc.setControllerNotifierDriven (false);
    // The resize corner and a window's peer let go of the constrainer, a member.
    setConstrainer (nullptr);
    // The bar outlives the panel, whose edit path it used.
    topBar.setEditPath (nullptr);
}

void DRV9Editor::paint (juce::Graphics& g)
{
    // The bars and the views paint every pixel of the content: fill only the
    // margins a host's other shape leaves (and the content's partly covered
    // edge pixels). The scaled content hides nothing from JUCE's own opaque
    // check, and a fill of the whole window is a fifth of a repaint at 1.4.
    g.excludeClipRegion (content.getBoundsInParent().reduced (1));
    g.fillAll (juce::Colour (0xFF0E0E0F));
}

bool DRV9Editor::onScreen()
{
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (!c->isVisible())
            return false;
    auto* peer = getPeer();
    if (peer == nullptr)
        return false;
    // Whether the window is minimised is a round trip to the X server (what
    // isShowing asks): a window on show asks once a second, a minimised one
    // every beat, so that it catches up as soon as it is restored.
    const auto now = juce::Time::getMillisecondCounter();
    if (minimised || peer != minimisedPeer || now - minimisedAskedAt >= kMinimisedAskMs)
    {
        minimised = peer->isMinimised();
        minimisedPeer = peer;
        minimisedAskedAt = now;
    }
    return !minimised;
}

void DRV9Editor::beat (bool always)
{
    proc.controllerNotifierBeat(); // on screen or not
    if (!always && !onScreen())
    {
        // Off screen nothing moves: the clock beats at its rest rate.
        restingBeats = kBeatHz + 1;
        if (clock.isTimerRunning() && clock.getTimerInterval() != 1000 / kRestHz)
            clock.startTimerHz (kRestHz);
        return;
    }
    const int n = beats++;
    panelView.edits.noteLearned(); // a controller learned since the last beat becomes a step
    bool moved = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    if (panelView.isVisible())
        moved = !panelView.tick().empty() || moved;
    else if (extView.isVisible() && (always || n % 2 == 0))
        extView.timerCallback();
    if (n % 3 == 0)
        lowerBar.timerCallback();
    if (n % 10 == 0)
        topBar.checkModified();

    restingBeats = moved ? 0 : restingBeats + 1;
    const int hz = restingBeats > kBeatHz ? kRestHz : kBeatHz;
    if (clock.isTimerRunning() && clock.getTimerInterval() != 1000 / hz)
        clock.startTimerHz (hz);
}

float DRV9Editor::contentScale() const
{
    if (contentWidth <= 0 || contentHeight <= 0)
        return 1.0f;
    return juce::jmin ((float) getWidth() / (float) contentWidth, (float) getHeight() / (float) contentHeight);
}

void DRV9Editor::resized()
{
    // A host may impose another shape: the content keeps its proportions and
    // is centred in what is left.
    const float scale = contentScale();
    // Whole pixels: a fractional offset would resample every picture drawn.
    const float dx = std::floor (((float) getWidth() - (float) contentWidth * scale) * 0.5f);
    const float dy = std::floor (((float) getHeight() - (float) contentHeight * scale) * 0.5f);
    content.setTransform (juce::AffineTransform::scale (scale).translated (dx, dy));
    // While the corner is dragged the panel stretches the pictures it has; it
    // resamples them for the final size once the resize has rested.
    if (sizeSettled)
        panelView.painter.resizing (kResizeRestMs);
    if (manualHost.view != nullptr)
        manualHost.view->setBounds (getLocalBounds());
    rememberSize();
}

void DRV9Editor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();
    const auto size = windowLimits.fitted ({ getWidth(), getHeight() });
    if (size != juce::Point<int> (getWidth(), getHeight()))
    {
        // A size the screen imposes is not the user's: a larger screen gets
        // the remembered one again.
        const juce::ScopedValueSetter<bool> imposed (sizeSettled, false);
        setSize (size.x, size.y);
    }
}

bool DRV9Editor::keyPressed (const juce::KeyPress& key)
{
    if (manualHost.isOpen())
    {
        if (key == juce::KeyPress::escapeKey)
        {
            manualHost.close();
            return true;
        }
        return manualHost.view->keyPressed (key);
    }
    if (key == juce::KeyPress::escapeKey && proc.midiLearn().isArmed())
    {
        proc.midiLearn().cancel();
        extView.repaint();
        panelView.refreshLearnMark(); // the waiting control's mark only
        return true;
    }
    // Undo and redo while the settings page shows: the panel keeps the one
    // history. While the panel shows it answers them itself, and its focus
    // keys (Tab, the arrows) too, even when the window has the keyboard.
    if (panelView.keyPressed (key))
    {
        if (extView.isVisible())
            extView.repaint();
        return true;
    }
    return false;
}

void DRV9Editor::zoomTo (float scale)
{
    const auto size = windowLimits.fitted (
        { juce::roundToInt ((float) contentWidth * scale), juce::roundToInt ((float) contentHeight * scale) });
    setSize (juce::jlimit (windowLimits.getMinimumWidth(), windowLimits.getMaximumWidth(), size.x),
             juce::jlimit (windowLimits.getMinimumHeight(), windowLimits.getMaximumHeight(), size.y));
}

void DRV9Editor::focusGained (FocusChangeType)
{
    if (manualHost.view != nullptr && manualHost.view->isShowing())
        manualHost.view->grabKeyboardFocus();
}

void DRV9Editor::toggleManual()
{
    if (manualHost.isOpen())
        manualHost.close();
    else
        openManual();
}

void DRV9Editor::openManual()
{
    // The language chosen last: in this session, else in the app's settings.
    auto* settings = standaloneSettings (proc);
    manualHost.chosenLanguage = proc.manualLanguage();
    if (manualHost.chosenLanguage.isEmpty() && settings != nullptr)
        manualHost.chosenLanguage = settings->getValue ("drv9ManualLanguage");
    manualHost.onLanguageChosen = [this] (const juce::String& id)
    {
        proc.setManualLanguage (id);
        if (auto* s = standaloneSettings (proc))
            s->setValue ("drv9ManualLanguage", id);
    };
    manualHost.open (*this, editorTheme());
}

//==============================================================================
juce::Rectangle<int> DRV9Editor::savedSize() const
{
    int w = proc.editorSize().x, h = proc.editorSize().y;
    if (auto* settings = standaloneSettings (proc))
    {
        w = settings->getIntValue ("drv9EditorWidth", w);
        h = settings->getIntValue ("drv9EditorHeight", h);
    }
    if (w <= 0 || h <= 0)
        return {};
    return { 0, 0, juce::jlimit (contentWidth / 2, (int) ((float) contentWidth * kMaxScale), w),
             juce::jlimit (contentHeight / 2, (int) ((float) contentHeight * kMaxScale), h) };
}

void DRV9Editor::rememberSize()
{
    if (!sizeSettled || getWidth() <= 0 || getHeight() <= 0)
        return;
    proc.setEditorSize (getWidth(), getHeight());
    if (auto* settings = standaloneSettings (proc))
    {
        settings->setValue ("drv9EditorWidth", getWidth());
        settings->setValue ("drv9EditorHeight", getHeight());
    }
}

//==============================================================================
juce::Image DRV9Editor::renderSnapshot()
{
    if (manualHost.view != nullptr && getWidth() > 0)
        return createComponentSnapshot (getLocalBounds(), true, 2.0f * (float) contentWidth / (float) getWidth());
    return content.createComponentSnapshot (content.getLocalBounds(), true, 2.0f);
}

void DRV9Editor::startSnapshot (const nv::SnapshotSettings9& s)
{
    juce::Component::SafePointer<DRV9Editor> safe (this);
    juce::Timer::callAfterDelay (800,
                                 [safe, s]
                                 {
                                     if (safe == nullptr)
                                         return;
                                     auto& p = safe->proc;
                                     if (s.preset >= 0)
                                         p.loadPreset (s.preset);
                                     if (s.panel >= 0)
                                         p.setExtValue ("panel", (float) s.panel);
                                     safe->topBar.selectTab (s.tab);
                                     if (s.manual != 0)
                                         safe->openManual();
                                     if (s.keys != 0)
                                     {
                                         p.commands().holdDroneKey (0, true);
                                         p.commands().holdDroneKey (3, true);
                                         p.commands().pushPlate (2, 0.8f);
                                     }
                                 });
    const juce::File target (s.path);
    juce::Timer::callAfterDelay (4000,
                                 [safe, target]
                                 {
                                     if (safe != nullptr)
                                         nv::writePngSafely9 (safe->renderSnapshot(), target);
                                 });
}
