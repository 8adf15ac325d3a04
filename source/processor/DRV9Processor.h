#pragma once

// The plug-in core: host parameters, the engine, and every exchange between
// the user interface, the host and the audio thread.

#include "engine/Engine9.h"
#include "processor/CableLook9.h"
#include "processor/CableStore9.h"
#include "processor/Commands9.h"
#include "processor/Display9.h"
#include "processor/LoadedPatch9.h"
#include "processor/MidiLearn9.h"
#include "processor/Params9.h"
#include "processor/Preset9.h"
#include "processor/PresetLibrary9.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class DRV9Processor : public juce::AudioProcessor
{
public:
    using PresetEntry = PresetEntry9;
    using PresetList = PresetList9;

    // The user preset folder: "Application Support/Quendal/DRV9/Presets" in the
    // user's application-data folder.
    static juce::File defaultUserPresetFolder() { return PresetLibrary9::defaultUserFolder(); }

    // userPresetFolder is where user presets are listed and saved (tests and
    // tools pass their own; an empty File means no user presets).
    explicit DRV9Processor (const juce::File& userPresetFolder = defaultUserPresetFolder());
    ~DRV9Processor() override;

    //==========================================================================
    const juce::String getName() const override { return "DRV9"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 8.0; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==========================================================================
    // Parameters (message thread unless noted).
    // Writes a panel parameter's plain value through its host parameter.
    void setValue (int row, float plain);
    // Writes any parameter's plain value by id; unknown ids do nothing.
    void setExtValue (const juce::String& id, float plain);
    // Plain value of a panel row (any thread).
    float panelValue (int row) const { return panelRaw[row]->load (std::memory_order_relaxed); }
    // Plain value of a settings parameter (0 when the id has none; any thread).
    float extValue (const char* id) const;
    // The host parameter with this id, or null.
    juce::RangedAudioParameter* parameter (const juce::String& id) const { return apvts.getParameter (id); }
    // Every parameter id in host order (panel rows, then settings): the
    // combined index of a parameter is its place here.
    const juce::StringArray& parameterIds() const { return allParamIds; }
    // The parameter tree, for attachments and the state's own checks.
    juce::AudioProcessorValueTreeState& parameterTree() { return apvts; }

    //==========================================================================
    // What the user interface talks to besides the parameters.
    // What the audio thread publishes for display.
    Display9& display() { return displayBlock; }
    const Display9& display() const { return displayBlock; }
    // Requests from the user interface to the audio thread.
    Commands9& commands() { return uiCommands; }
    const Commands9& commands() const { return uiCommands; }
    // MIDI learn and the controller map.
    MidiLearn9& midiLearn() { return learn; }
    const MidiLearn9& midiLearn() const { return learn; }
    // True while the message thread's controller notifier ticks at its slow
    // rate (no controller moved for a while).
    bool controllerNotifierResting() const { return controllerNotifier.isResting(); }
    // An open editor's clock takes over the notifier's slow ticks: it calls
    // controllerNotifierBeat on every beat (message thread).
    void setControllerNotifierDriven (bool driven) { controllerNotifier.setDriven (driven); }
    void controllerNotifierBeat() { controllerNotifier.editorBeat(); }
    // The patch cables.
    const CableStore9& cableStore() const { return cableList; }

    // Replaces the cable list and hands the audio thread its table.
    void setCables (std::vector<nv::Cable9> newCables);
    // A copy of the cable list.
    std::vector<nv::Cable9> cables() const { return cableList.list(); }

    // One MIDI message, on the audio thread.
    void handleMidi (const juce::MidiMessage& message);

    // MIDI learn, from the user interface (message thread). Arms learning for
    // the parameter with this id; the next learnable controller is mapped to it
    // at the start of the following block.
    void startMidiLearn (const juce::String& paramId);
    // Removes every controller mapped to the parameter with this id.
    void clearMidiLearn (const juce::String& paramId);
    // The lowest controller mapped to the parameter with this id, or -1.
    int midiLearnedCc (const juce::String& paramId) const;

    //==========================================================================
    // Callbacks of the user interface, which run on the message thread.
    enum class UiNotice
    {
        presetChanged, // a preset load, a state restore or a save
        cablesChanged  // the cable list was replaced
    };
    // Sets or (with an empty function) clears a callback; message thread.
    void setUiCallback (UiNotice notice, std::function<void()> callback);
    bool hasUiCallback (UiNotice notice) const;
    // Runs the notice's callback on the message thread (any thread).
    void notifyUi (UiNotice notice);

    // Counts the times a preset load or a state restore replaced the whole
    // patch (any thread); the panel's undo history ends there.
    uint32_t patchReplacements() const { return patchReplaced.load(); }
    // Makes index the current program without loading it (an undone patch
    // change returns to the program it left).
    void setProgramIndex (int index) { currentProgram = index; }

    // The editor's last size in this session (0 x 0 = none yet); not part of
    // the state. Message thread.
    juce::Point<int> editorSize() const { return { editorWidth, editorHeight }; }
    void setEditorSize (int width, int height)
    {
        editorWidth = width;
        editorHeight = height;
    }
    // The standalone app's settings file, where the editor keeps its size,
    // when the app hosts the instrument itself (as a JACK client); null
    // otherwise (JUCE's standalone holder then has it). Message thread.
    juce::PropertySet* appSettings() const { return settingsFile; }
    // The manual's language last chosen in this session ("en", "es"; empty = none yet).
    const juce::String& manualLanguage() const { return manualLang; }
    void setManualLanguage (const juce::String& id) { manualLang = id; }
    // How the panel draws its cables; kept in the state, not a parameter.
    nv::CableLook9 cableLook() const { return { lookOpacity.load(), lookSlack.load() }; }
    void setCableLook (const nv::CableLook9& look)
    {
        const auto l = look.clamped();
        lookOpacity = l.opacity;
        lookSlack = l.slack;
    }
    void setAppSettings (juce::PropertySet* settings) { settingsFile = settings; }
    // The computer keyboard plays the touch plates and drone keys (the
    // settings page's switch). Kept in the state, not a host parameter; a
    // state without it means off. Any thread.
    bool computerKeys() const { return computerKeysOn.load(); }
    void setComputerKeys (bool on) { computerKeysOn = on; }

    //==========================================================================
    // Presets (message thread).
    // The preset list as it is now (any thread but the audio thread): a
    // snapshot that is never edited; a rescan replaces the whole list.
    std::shared_ptr<const PresetList> presetList() const { return library.list(); }
    // Replaces the whole preset list.
    void replacePresets (PresetList list) { library.replace (std::move (list)); }
    void rescanUserPresets() { library.rescan(); }
    void loadPreset (int index);
    void loadPresetData (const nv::Preset9& p);
    nv::Preset9 currentAsPreset (const juce::String& name, const juce::String& category) const;
    // Saves the running instrument as a user preset named name (trimmed);
    // false when nothing could be written (the old file, if any, is intact)
    // or when the name cannot name a file (see userPresetFile).
    bool saveUserPreset (const juce::String& name);
    // Longest preset name the save accepts, in characters.
    static constexpr int kMaxPresetName = PresetLibrary9::kMaxPresetName;
    // The file a user preset of this name (trimmed) is saved in; an empty
    // File when the name is longer than kMaxPresetName or leaves nothing but
    // dots or nothing at all once the characters a file name cannot hold are
    // removed. Different names can share a file ("A/B" and "AB").
    juce::File userPresetFile (const juce::String& name) const { return library.userPresetFile (name); }
    // Rolls new drone chords, characters and effects; keeps cables, mixer and settings.
    void randomizePanel();
    const juce::File& getUserPresetFolder() const { return library.folder(); }
    juce::String getCurrentPresetName() const { return library.currentName(); }
    // The preset library itself.
    const PresetLibrary9& presetLibrary() const { return library; }
    // True once the running patch (values, settings, cables, recorded keys)
    // differs from the one last loaded, saved or restored.
    bool patchModified() const;
    // The patch the modified mark compares with; an undo of a patch change
    // brings back the one before it.
    LoadedPatch9::Patch loadedPatch() const { return loaded.get(); }
    void setLoadedPatch (LoadedPatch9::Patch patch) { loaded.set (std::move (patch)); }

    // Parameters announced per timer tick. The wrapper writes one message
    // (72 bytes) per parameter into the next block's notify buffer, and hosts
    // may give that buffer less room than all parameters need at once (jalv
    // takes about 220): a few ticks' worth always fits.
    static constexpr int kAnnouncedPerTick = 32;

    //==========================================================================
    // The audio thread's own state, for offline renderers and for checks
    // that drive the processor from a single thread.
    nv::Engine9& audioEngine() { return engine; }
    // The free-running song position, beats.
    double songPosition() const { return beatPosition; }
    // The rate the last prepareToPlay gave.
    double renderRate() const { return sampleRate; }
    // The longest block the render buffers hold without growing.
    size_t blockCapacity() const { return std::min (outL.size(), inputBuf.size() / 2); }
    // True while MIDI note k (24 + k) holds drone key k + 1.
    bool midiDroneKeyHeld (int k) const { return midiDroneKeys[k]; }
    // True once a bypassed block let go of the held keys, until the next block.
    bool releasedByBypass() const { return bypassReleased; }
    // The key plate 0..11 sounds, or -1000 when none.
    int32_t plateKey (int plate) const { return plateNote[plate]; }

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    void applySettings();
    void applyPlateEvent (const PlateEvent& event);
    void publishDisplay();
    // The recorded key sequence: a loaded one the audio thread has not taken
    // yet, or the one it published.
    KeySeqPatch9 currentKeySequence() const;
    // The running patch becomes the one the modified mark compares with.
    void noteLoadedPatch() { loaded.set (LoadedPatch9::of (currentAsPreset ({}, {}))); }
    std::function<void()>& uiCallback (UiNotice notice)
    {
        return notice == UiNotice::presetChanged ? onPresetChanged : onCablesChanged;
    }
    // Audio thread: a controller's normalised value for the parameter at this
    // combined index, without taking the listeners' lock.
    void setFromController (int index, float normalised);
    // Message thread: passes the moves the controllers made to the host;
    // true when there were any.
    bool notifyControllerMoves();
    // Message thread: once announceAllPending is set, tells every parameter's
    // listeners its current value, kAnnouncedPerTick parameters per call;
    // true while values remain to be announced or some were announced.
    bool announceValuesIfPending();
    // Standalone app only: a console line when no audio device came up.
    void noticeMissingAudioDevice();

    // The settings the audio thread reads every block, by index into setting.
    enum class Setting : int
    {
        ambient,
        drift,
        mismatch,
        busDrive,
        vintage,
        chromatic,
        longRelease,
        syncLfoA,
        lfoABeats,
        syncLfoB,
        lfoBBeats,
        syncPulser,
        pulserDiv,
        kbClock,
        output,
        kbMode,
        kbScale,
        kbRoot,
        kbOctave,
        kbDirection,
        kbHold,
        kbDivision,
        kbTempo,
        kbPorta,
        kbLegato,
        kbVibDepth,
        kbVibSpeed,
        kbPressure,
        kbRise,
        kbFall,
        kbSeqLength,
        midiDrone,
        bendRange,
        quality,
        kSettingCount
    };
    // The parameter id of each Setting.
    static const char* settingId (Setting s);
    // Plain value of a setting (any thread).
    float setting (Setting s) const { return settingRaw[(size_t) s]->load (std::memory_order_relaxed); }

    //==========================================================================
    juce::AudioProcessorValueTreeState apvts;
    std::atomic<float>* panelRaw[nv::kPanelCount9] {};
    std::vector<std::atomic<float>*> extRaw;
    std::array<std::atomic<float>*, (size_t) Setting::kSettingCount> settingRaw{}; // resolved once, at construction
    juce::StringArray allParamIds;

    // ---- Audio thread (and prepareToPlay) ----------------------------------
    nv::Engine9 engine;
    float smoothed[nv::kPanelCount9] {};
    bool smoothedRow[nv::kPanelCount9] {}; // continuous rows, which glide to a new value
    // The raw values the last smoothing pass read, and whether that pass moved
    // no row: smoothing them again would write the same bits, so it is left
    // out until a raw value differs (a controller, a block's first look) or
    // the processor is prepared again.
    float panelTarget[nv::kPanelCount9] {};
    bool panelSettled = false;
    bool panelTargetsChanged() const;
    double sampleRate = 48000.0;
    int32_t blockSize = 512;
    double beatPosition = 0.0; // free-running song position, beats
    std::vector<float> outL, outR, inputBuf;
    int32_t plateNote[128];  // note sounding per plate, -1000 when none
    bool midiDroneKeys[6]{}; // drone keys held by MIDI notes
    bool bypassReleased = false;
    CableStore9::Table cableTable; // the table the audio thread renders with

    // ---- Shared with the user interface --------------------------------------
    Display9 displayBlock;
    Commands9 uiCommands;
    MidiLearn9 learn;
    CableStore9 cableList;
    PresetLibrary9 library;
    LoadedPatch9 loaded; // the patch the modified mark compares with

    // Set (in the LV2 plug-in only) when the host must hear every parameter's
    // value again: once the instance is prepared, after a preset load and
    // after a state restore. JUCE's LV2 wrapper sends a host the value of a
    // parameter only when the parameter's listeners are called, and hosts
    // learn LV2 parameter values only from those messages; the message thread
    // takes the flag.
    std::atomic<bool> announceAllPending { false };
    // Sets announceAllPending (any thread but the audio thread).
    void requestAnnounceAll();

    // ---- Message thread ------------------------------------------------------
    // Taken around every use of apvts.state off the audio thread: states are
    // saved and restored on any thread while the controller timer writes the
    // tree on the message thread.
    std::mutex stateTreeLock;
    std::atomic<int32_t> currentProgram { 0 };
    // The program the last restored state reports, until the next program
    // change, or -1: a program change to it is a host's echo (see
    // setCurrentProgram). States may arrive on any thread.
    std::atomic<int32_t> restoredProgram { -1 };
    std::function<void()> onCablesChanged, onPresetChanged;
    std::atomic<uint32_t> patchReplaced{ 0 };
    int editorWidth = 0, editorHeight = 0;
    juce::PropertySet* settingsFile = nullptr;
    // The manual's language last chosen in this session ("en", "es"; empty =
    // none yet); not part of the state.
    juce::String manualLang;
    // The cable look's two members (a host may save the state on its own thread).
    std::atomic<float> lookOpacity{ nv::CableLook9::kDefaultOpacity }, lookSlack{ nv::CableLook9::kDefaultSlack };
    std::atomic<bool> computerKeysOn{ false }; // see computerKeys()

    // Runs notifyControllerMoves and announceValuesIfPending on the message
    // thread: at 50 Hz while controllers move or values are being announced,
    // and at kRestHz once nothing has happened for kQuietTicks fast ticks, so
    // an idle instrument hardly wakes the message thread (with an editor
    // open, its clock runs the slow ticks). The first move after rest
    // reaches the host within one rest period.
    struct ControllerNotifier : juce::Timer
    {
        static constexpr int kBusyHz = 50, kRestHz = 5, kQuietTicks = 25;
        explicit ControllerNotifier (DRV9Processor& p) : processor (p) {}
        void timerCallback() override
        {
            const bool moved = processor.notifyControllerMoves();
            const bool announcing = processor.announceValuesIfPending();
            if (moved || announcing)
                wake();
            else if (! resting && ++quietTicks >= kQuietTicks)
            {
                resting = true;
                if (driven)
                    stopTimer();
                else
                    startTimerHz (kRestHz);
            }
        }
        // While an editor's clock beats, the resting notifier keeps no timer
        // of its own: the clock's beats run it (editorBeat), one wake of the
        // message thread fewer at rest.
        void setDriven (bool d)
        {
            driven = d;
            if (resting)
            {
                if (driven)
                    stopTimer();
                else
                    startTimerHz (kRestHz);
            }
        }
        void editorBeat()
        {
            if (! driven || ! resting)
                return;
            // At least kRestDrivenMs apart: every second beat of a clock at
            // rest (10 Hz), every sixth or seventh of a busy one.
            const auto now = juce::Time::getMillisecondCounter();
            if (now - lastDrivenTick >= kRestDrivenMs)
            {
                lastDrivenTick = now;
                timerCallback();
            }
        }
        // Back to the fast rate at once (message thread).
        void wake()
        {
            quietTicks = 0;
            if (resting || ! isTimerRunning())
            {
                resting = false;
                startTimerHz (kBusyHz);
            }
        }
        bool isResting() const { return resting; }
        static constexpr juce::uint32 kRestDrivenMs = 150;
        DRV9Processor& processor;
        int quietTicks = 0;
        bool resting = false;
        bool driven = false;
        juce::uint32 lastDrivenTick = 0;
    };
    ControllerNotifier controllerNotifier { *this };
    // The next parameter (combined index) announceValuesIfPending announces,
    // or -1 when all have been. Message thread.
    int announceNext = -1;

    std::atomic<bool> preparedOnce { false }; // set by the first prepareToPlay

    JUCE_DECLARE_WEAK_REFERENCEABLE (DRV9Processor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DRV9Processor)
};
