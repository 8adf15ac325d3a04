#pragma once

// The plug-in core: host parameters, the engine, and every exchange between
// the user interface, the host and the audio thread.

#include "engine/Engine9.h"
#include "processor/Handover9.h"
#include "processor/Params9.h"
#include "processor/Preset9.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A touch-plate gesture from the panel.
struct PlateEvent
{
    int32_t plate = 0;     // 0..11
    float pressure = 0.0f; // 0..1 press, negative = release
};

// A recorded key sequence as a preset load or a state restore hands it to the
// audio thread.
struct KeySeqPatch9
{
    std::array<int32_t, nv::kKeySeqSteps9> steps {}; // keys; negative = rest
    int32_t length = 0;                              // 0..kKeySeqSteps9
};

class DRV9Processor : public juce::AudioProcessor
{
public:
    // One entry of the preset list: an embedded factory preset or a user file.
    struct PresetEntry
    {
        juce::String name;
        juce::String category; // factory category, or "User"
        juce::var json;        // the parsed preset object
        bool isFactory = false;
        juce::File file;       // the user preset's file; empty for factory presets
    };
    // Factory presets, then user presets.
    using PresetList = std::vector<PresetEntry>;

    // The user preset folder: "Application Support/Quendal/DRV9/Presets" in the
    // user's application-data folder.
    static juce::File defaultUserPresetFolder();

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
    // Writes a panel parameter's plain value through its host parameter.
    void setValue (int row, float plain);
    // Writes any parameter's plain value by id; unknown ids do nothing.
    void setExtValue (const juce::String& id, float plain);
    // Replaces the cable list and rebuilds the audio thread's cable table.
    void setCables (std::vector<nv::Cable9> newCables);
    // Runs a user interface callback on the message thread.
    void notifyUi (std::function<void()>& callback);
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

    // Plain value of a settings parameter (0 when the id has none).
    float extValue (const char* id) const;

    //==========================================================================
    // Presets (message thread).
    // The preset list as it is now (any thread but the audio thread): a
    // snapshot that is never edited; a rescan replaces the whole list.
    std::shared_ptr<const PresetList> presetList() const;
    // Replaces the whole preset list.
    void replacePresets (PresetList list);
    void rescanUserPresets();
    void loadPreset (int index);
    void loadPresetData (const nv::Preset9& p);
    nv::Preset9 currentAsPreset (const juce::String& name, const juce::String& category) const;
    // Saves the running instrument as a user preset named name (trimmed);
    // false when nothing could be written (the old file, if any, is intact)
    // or when the name cannot name a file (see userPresetFile).
    bool saveUserPreset (const juce::String& name);
    // Longest preset name the save accepts, in characters.
    static constexpr int kMaxPresetName = 64;
    // The file a user preset of this name (trimmed) is saved in; an empty
    // File when the name is longer than kMaxPresetName or leaves nothing but
    // dots or nothing at all once the characters a file name cannot hold are
    // removed. Different names can share a file ("A/B" and "AB").
    juce::File userPresetFile (const juce::String& name) const;
    // Rolls new drone chords, characters and effects; keeps cables, mixer and settings.
    void randomizePanel();
    const juce::File& getUserPresetFolder() const { return userPresetFolder; }
    juce::String getCurrentPresetName() const;

    //==========================================================================
    juce::AudioProcessorValueTreeState apvts;
    std::atomic<float>* panelRaw[nv::kPanelCount9] {};
    std::vector<std::atomic<float>*> extRaw;
    juce::StringArray allParamIds;

    // ---- Audio thread (and prepareToPlay) ----------------------------------
    nv::Engine9 engine;
    float smoothed[nv::kPanelCount9] {};
    bool smoothedRow[nv::kPanelCount9] {}; // continuous rows, which glide to a new value
    double sampleRate = 48000.0;
    int32_t blockSize = 512;
    double beatPosition = 0.0; // free-running song position, beats
    std::vector<float> outL, outR, inputBuf;
    int32_t plateNote[128];    // note sounding per plate, -1000 when none
    bool midiDroneKeys[6] {};  // drone keys held by MIDI notes
    bool bypassReleased = false;

    // ---- User interface -> audio thread ------------------------------------
    std::atomic<bool> uiDroneKeys[6] {};       // drone keys held with the pointer
    std::atomic<float> orbShadow[4] {};        // pointer shadow over the orbs, 0..0.95
    juce::AbstractFifo plateFifo { 64 };       // one producer (panel), one consumer (audio)
    PlateEvent plateStorage[64];
    std::atomic<int32_t> keysCommand { 0 };    // 1 = toggle sequence recording; taken by exchange
    Handover9<KeySeqPatch9> keySeqHandover;    // the key sequence of a loaded preset or restored state
    std::atomic<int8_t> cableSource[nv::jk9::kJackCount]; // written only by setCables, under cablesLock
    std::atomic<int32_t> midiMap[128];         // controller -> combined parameter index, or -1
    std::atomic<bool> learnArmed { false };         // waiting for a controller to learn
    std::atomic<int32_t> learnTarget { -1 };        // combined index being learned; stored before learnArmed
    std::atomic<int32_t> pendingLearnedCc { -1 };   // captured controller, mapped at the next block

    // ---- Audio thread -> message thread ------------------------------------
    // Parameters a MIDI controller moved (one bit per combined index): the
    // audio thread writes the value and sets the bit, the message thread takes
    // the bits and tells the host and the parameter's listeners.
    std::atomic<uint32_t> controllerMoved[(nv::kParamCount9 + 31) / 32] {};
    // Set (in the LV2 plug-in only) when the host must hear every parameter's
    // value again: once the instance is prepared, after a preset load and
    // after a state restore. JUCE's LV2 wrapper sends a host the value of a
    // parameter only when the parameter's listeners are called, and hosts
    // learn LV2 parameter values only from those messages; the message thread
    // takes the flag.
    std::atomic<bool> announceAllPending { false };

    // ---- Audio thread -> user interface: the display block ---------------
    std::atomic<float> droneEnvMeter[7] {};
    std::atomic<float> droneLightMeter[7] {};
    std::atomic<float> droneLedMeter[7] {};
    std::atomic<bool> droneSampleBlink[7] {}; // latch, cleared by the panel
    std::atomic<float> modMeters[4] {};
    std::atomic<float> followerLevel { 0.0f };
    std::atomic<bool> followerGate { false };
    std::atomic<bool> preampClip { false };   // latch, cleared by the panel
    std::atomic<int32_t> seqStep { 0 };
    std::atomic<float> seqGate { 0.0f };
    std::atomic<float> keysPressureLevel { 0.0f };
    std::atomic<bool> seqRecording { false };
    std::atomic<int32_t> keysSeqStep { 0 };
    std::atomic<int32_t> keySeqLength { 0 };
    std::atomic<bool> plateLit[12] {};
    std::atomic<bool> droneKeyLit[7] {};
    std::atomic<float> cpuLoad { 0.0f };
    std::atomic<bool> midiActivity { false }; // latch, cleared by the lower bar

    // ---- Message thread ------------------------------------------------------
    juce::String currentPresetName { "Init" };
    juce::SpinLock presetNameLock;
    std::vector<nv::Cable9> cables;
    juce::SpinLock cablesLock;    // cables and the writes of cableSource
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
    // Counts the times a preset load or a state restore replaced the whole
    // patch (any thread); the panel's undo history ends there.
    std::atomic<uint32_t> patchReplaced { 0 };
    // The editor's last size in this session (0 = none yet); not part of the state.
    int editorWidth = 0, editorHeight = 0;
    // The manual's language last chosen in this session ("en", "es"; empty = none yet); not part of the state.
    juce::String manualLanguage;
    // The standalone app's settings file, where the editor keeps its size,
    // when the app hosts the instrument itself (as a JACK client); null
    // otherwise (JUCE's standalone holder then has it). Message thread.
    juce::PropertySet* appSettings = nullptr;

    // The recorded key sequence as the audio thread last published it: the
    // version is odd while the steps are being written.
    std::atomic<int32_t> publishedKeySeq[nv::kKeySeqSteps9] {};
    std::atomic<int32_t> publishedKeySeqLength { 0 };
    std::atomic<uint32_t> publishedKeySeqVersion { 0 };

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    void applySettings();
    void applyPlateEvent (const PlateEvent& event);
    void publishDisplay();
    void publishKeySeq();
    // Audio thread: a controller's normalised value for the parameter at this
    // combined index, without taking the listeners' lock.
    void setFromController (int index, float normalised);
    // Message thread: passes the moves marked in controllerMoved to the host.
    void notifyControllerMoves();
    // Message thread: once announceAllPending is set, tells every parameter's
    // listeners its current value, kAnnouncedPerTick parameters per call.
    void announceValuesIfPending();
    void buildFactoryPresets();
    int programNamed (const juce::String& name) const; // the first program of that name, or -1
    // Standalone app only: a console line when no audio device came up.
    void noticeMissingAudioDevice();

    juce::File userPresetFolder;

    // The preset list; read and replaced under presetsLock, never edited.
    std::shared_ptr<const PresetList> presets = std::make_shared<const PresetList>();
    mutable std::mutex presetsLock;

    // Runs notifyControllerMoves and announceValuesIfPending on the message thread.
    struct ControllerNotifier : juce::Timer
    {
        explicit ControllerNotifier (DRV9Processor& p) : processor (p) {}
        void timerCallback() override
        {
            processor.notifyControllerMoves();
            processor.announceValuesIfPending();
        }
        DRV9Processor& processor;
    };
    ControllerNotifier controllerNotifier { *this };
    // The next parameter (combined index) announceValuesIfPending announces,
    // or -1 when all have been. Message thread.
    int announceNext = -1;

public:
    // Parameters announced per timer tick. The wrapper writes one message
    // (72 bytes) per parameter into the next block's notify buffer, and hosts
    // may give that buffer less room than all parameters need at once (jalv
    // takes about 220): a few ticks' worth always fits.
    static constexpr int kAnnouncedPerTick = 32;

private:
    std::atomic<bool> preparedOnce { false }; // set by the first prepareToPlay

    JUCE_DECLARE_WEAK_REFERENCEABLE (DRV9Processor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DRV9Processor)
};
