#include "processor/DRV9Processor.h"
#include "ui/shell/DRV9Editor.h"

#include "processor/Chunks9.h"
#include "processor/ParamFormat9.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
float finiteOr (float value, float fallback)
{
    return std::isfinite (value) ? value : fallback;
}

typedef float Float4 __attribute__ ((vector_size (16)));
typedef int32_t Int4 __attribute__ ((vector_size (16)));

// One chunk's smoothing of the panel rows, into `smoothed` and the engine's
// panel: a continuous row moves a quarter of the way to its raw value, a
// choice row takes it, and a result that is not finite falls back to the raw
// value (or 0). Four rows at a time, the same operations lane by lane; a
// group with a result that is not finite goes row by row. The raw values
// read are left in `target`; returns true when no row's bits moved (a pass
// on the same raw values would then write the same bits again).
bool smoothPanel (std::atomic<float>* const* raw, const bool* glides, float* smoothed, float* panel, float* target)
{
    constexpr int n = nv::kPanelCount9;
    for (int row = 0; row < n; ++row)
        target[row] = raw[row]->load (std::memory_order_relaxed);
    Int4 moved = {};

    const auto smoothRow = [&] (int row) {
        const float t = target[row];
        float s = glides[row] ? smoothed[row] + (t - smoothed[row]) * 0.25f : t;
        if (! std::isfinite (s))
            s = finiteOr (t, 0.0f);
        moved[0] |= std::memcmp (&s, smoothed + row, sizeof s) != 0;
        smoothed[row] = s;
        panel[row] = s;
    };

    int row = 0;
    for (; row + 4 <= n; row += 4)
    {
        Float4 t, s;
        std::memcpy (&t, target + row, sizeof t);
        std::memcpy (&s, smoothed + row, sizeof s);
        const Int4 glide = { glides[row], glides[row + 1], glides[row + 2], glides[row + 3] };
        const Float4 next = glide != 0 ? s + (t - s) * 0.25f : t;
        const Int4 finite = next - next == 0.0f;
        if (finite[0] & finite[1] & finite[2] & finite[3])
        {
            Int4 before, after;
            std::memcpy (&before, &s, sizeof s);
            std::memcpy (&after, &next, sizeof next);
            moved |= before != after;
            std::memcpy (smoothed + row, &next, sizeof next);
            std::memcpy (panel + row, &next, sizeof next);
        }
        else
            for (int k = row; k < row + 4; ++k)
                smoothRow (k);
    }
    for (; row < n; ++row)
        smoothRow (row);
    return (moved[0] | moved[1] | moved[2] | moved[3]) == 0;
}

int nearest (float raw)
{
    return std::isfinite (raw) ? (int) std::lround (raw) : 0;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout DRV9Processor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int row = 0; row < nv::kPanelCount9; ++row)
    {
        const auto& p = nv::panelParam9 (row);
        const juce::ParameterID id { p.id, 1 };
        if (p.kind == 0)
        {
            layout.add (std::make_unique<juce::AudioParameterFloat> (
                id, p.name, juce::NormalisableRange<float> (0.0f, 1.0f), juce::jlimit (0.0f, 1.0f, p.def),
                juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                    [row] (float value, int) { return nv::formatPanel9 (row, value); })));
        }
        else
        {
            layout.add (std::make_unique<juce::AudioParameterChoice> (id, p.name, nv::panelChoices9 (row), (int) p.def));
        }
    }

    for (const auto& e : nv::extParams9())
    {
        const juce::ParameterID id { e.id, 1 };
        if (e.kind == 0)
        {
            layout.add (std::make_unique<juce::AudioParameterFloat> (
                id, e.name, juce::NormalisableRange<float> (e.min, e.max), juce::jlimit (e.min, e.max, e.def),
                juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                    [&e] (float value, int) { return nv::formatExt9 (e, value); })));
        }
        else
        {
            layout.add (std::make_unique<juce::AudioParameterChoice> (
                id, e.name, juce::StringArray::fromTokens (e.choices, "|", ""), (int) e.def));
        }
    }
    return layout;
}

DRV9Processor::DRV9Processor (const juce::File& userFolder)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Audio In (Ext / Preamp)", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, "DRV9", createLayout())
    , cableTable (CableStore9::tableFor ({}))
    , library (userFolder)
{
    std::fill (std::begin (plateNote), std::end (plateNote), -1000);

    for (int row = 0; row < nv::kPanelCount9; ++row)
    {
        const char* id = nv::panelParam9 (row).id;
        panelRaw[row] = apvts.getRawParameterValue (id);
        smoothed[row] = panelRaw[row]->load();
        smoothedRow[row] = nv::panelParam9 (row).kind == 0;
        allParamIds.add (id);
    }
    for (const auto& e : nv::extParams9())
    {
        extRaw.push_back (apvts.getRawParameterValue (e.id));
        allParamIds.add (e.id);
    }
    static std::atomic<float> missing{ 0.0f };
    for (int s = 0; s < (int) Setting::kSettingCount; ++s)
    {
        const int i = nv::extIndex9 (settingId ((Setting) s));
        jassert (i >= 0);
        settingRaw[(size_t) s] = i >= 0 && extRaw[(size_t) i] != nullptr ? extRaw[(size_t) i] : &missing;
    }

    outL.assign ((size_t) blockSize + 64, 0.0f);
    outR.assign ((size_t) blockSize + 64, 0.0f);
    inputBuf.assign (2 * (size_t) blockSize + 128, 0.0f);

    if (! presetList()->empty())
        loadPreset (0);

    if (wrapperType == wrapperType_Standalone)
        noticeMissingAudioDevice();

    controllerNotifier.wake();
}

DRV9Processor::~DRV9Processor()
{
    controllerNotifier.stopTimer();
}

juce::AudioProcessorEditor* DRV9Processor::createEditor()
{
    return new DRV9Editor (*this);
}

bool DRV9Processor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto out = layout.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::stereo() && out != juce::AudioChannelSet::mono())
        return false;
    if (layout.inputBuses.size() > 0)
    {
        const auto in = layout.getMainInputChannelSet();
        if (! in.isDisabled() && in != juce::AudioChannelSet::stereo() && in != juce::AudioChannelSet::mono())
            return false;
    }
    return true;
}

const char* DRV9Processor::settingId (Setting s)
{
    static constexpr const char* ids[(size_t) Setting::kSettingCount] = {
        "ambient",   "drift",      "mismatch",  "bus_drive",  "vintage",     "chromatic",  "long_rel",
        "sync_lfoa", "lfoa_beats", "sync_lfob", "lfob_beats", "sync_pulser", "pulser_div", "kb_clock",
        "output",    "kb_mode",    "kb_scale",  "kb_root",    "kb_octave",   "kb_dir",     "kb_hold",
        "kb_div",    "kb_bpm",     "kb_porta",  "kb_legato",  "kb_vib",      "kb_vibspd",  "kb_press",
        "kb_rise",   "kb_fall",    "kb_seqlen", "midi_drone", "bend_range",  "quality",
    };
    return ids[(size_t) s];
}

float DRV9Processor::extValue (const char* id) const
{
    const int i = nv::extIndex9 (id);
    return i >= 0 && extRaw[(size_t) i] != nullptr ? extRaw[(size_t) i]->load() : 0.0f;
}

void DRV9Processor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate;
    blockSize = std::max (samplesPerBlock, 64);
    engine.prepare (sampleRate, blockSize, nv::oversamplingFor9 (setting (Setting::quality)));
    for (int row = 0; row < nv::kPanelCount9; ++row)
        smoothed[row] = panelRaw[row]->load();
    panelSettled = false;
    outL.assign ((size_t) blockSize + 64, 0.0f);
    outR.assign ((size_t) blockSize + 64, 0.0f);
    inputBuf.assign (2 * (size_t) blockSize + 128, 0.0f);
    preparedOnce = true;
    // The LV2 wrapper prepares a new instance once its parameter messages are
    // set up: the values the constructor loaded ("Init") reach the host now.
    if (wrapperType == wrapperType_LV2)
        requestAnnounceAll();
}

void DRV9Processor::applySettings()
{
    using S = Setting;
    auto flag = [this] (Setting s) { return setting (s) > 0.5f; };

    engine.ambient = setting (S::ambient);
    engine.drift = setting (S::drift);
    engine.mismatch = setting (S::mismatch);
    engine.busDrive = setting (S::busDrive);
    engine.vintage = setting (S::vintage);
    engine.chromatic = flag (S::chromatic);
    engine.longRelease = flag (S::longRelease);
    engine.syncLfoA = flag (S::syncLfoA);
    engine.lfoABeats = nv::beatsFor9 (nv::kLfoABeats, setting (S::lfoABeats));
    engine.syncLfoB = flag (S::syncLfoB);
    engine.lfoBBeats = nv::beatsFor9 (nv::kLfoBBeats, setting (S::lfoBBeats));
    engine.syncPulser = flag (S::syncPulser);
    engine.pulserBeats = nv::beatsFor9 (nv::kPulserBeats, setting (S::pulserDiv));
    engine.keysHostClock = flag (S::kbClock);
    const float db = setting (S::output);
    engine.outputGain = db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
    engine.kbMode = nearest (setting (S::kbMode));
    engine.kbScale = nearest (setting (S::kbScale));
    engine.kbRoot = nearest (setting (S::kbRoot));
    engine.kbOctave = nearest (setting (S::kbOctave));
    engine.kbDirection = nearest (setting (S::kbDirection));
    engine.kbHold = flag (S::kbHold);
    engine.kbDivision = nearest (setting (S::kbDivision));
    engine.kbTempo = setting (S::kbTempo);
    engine.kbPorta = setting (S::kbPorta);
    engine.kbLegato = flag (S::kbLegato);
    engine.kbVibDepth = setting (S::kbVibDepth);
    engine.kbVibSpeed = setting (S::kbVibSpeed);
    engine.kbPressureMode = nearest (setting (S::kbPressure));
    engine.kbRise = setting (S::kbRise);
    engine.kbFall = setting (S::kbFall);
    engine.kbSeqLength = nearest (setting (S::kbSeqLength)) + 2;
}

void DRV9Processor::applyPlateEvent (const PlateEvent& event)
{
    const int plate = event.plate;
    if (plate < 0 || plate > 11)
        return;

    // A plate plays its step of the current scale; the key is remembered so
    // that lifting the plate releases it even if the scale or root changed.
    const int note = nv::plateKey9 (plate, engine.kbScale, engine.kbRoot);
    if (event.pressure >= 0.0f)
    {
        engine.keys.press (note, event.pressure, plate >= 6, plate);
        plateNote[plate] = note;
    }
    else
    {
        engine.keys.release (plateNote[plate] >= -999 ? plateNote[plate] : note);
        plateNote[plate] = -1000;
    }
}

void DRV9Processor::handleMidi (const juce::MidiMessage& message)
{
    const juce::uint8* data = message.getRawData();
    const int size = message.getRawDataSize();
    if (size < 1)
        return;

    const int type = data[0] & 0xF0; // every channel alike
    const int d1 = size > 1 ? data[1] & 0x7F : 0;
    const int d2 = size > 2 ? data[2] & 0x7F : 0;
    const bool droneNotes = setting (Setting::midiDrone) > 0.5f;
    const bool droneNote = d1 >= 24 && d1 <= 29; // C1..F1: drone keys 1..6

    if (type == 0x90 && d2 > 0)
    {
        if (droneNotes && droneNote)
            midiDroneKeys[d1 - 24] = true;
        else
            engine.keys.press (d1 - 48, (float) d2 / 127.0f, d1 >= 60, -1);
    }
    else if (type == 0x80 || type == 0x90)
    {
        // A drone key is let go whatever the setting is now, so switching
        // "MIDI Drone Keys" off while one is held cannot leave it stuck.
        if (droneNote)
            midiDroneKeys[d1 - 24] = false;
        engine.keys.release (d1 - 48);
    }
    else if (type == 0xB0)
    {
        const int cc = d1;
        if (cc == 120 || cc == 123)
        {
            engine.keys.clear();
            std::fill (std::begin (midiDroneKeys), std::end (midiDroneKeys), false);
            return;
        }
        if (learn.capture (cc))
            return;

        const int target = learn.route (cc);
        if (target >= 0 && target < nv::kParamCount9)
            setFromController (target, (float) d2 / 127.0f);
        else if (cc == 1)
            setFromController (nv::joy_y, (float) d2 / 127.0f); // the mod wheel, until learned elsewhere
    }
    else if (type == 0xE0)
    {
        const int bend = ((d2 << 7) | d1) - 8192;
        engine.keys.bend = (float) bend / 8192.0f * setting (Setting::bendRange) / 12.0f; // octaves = volts
    }
}

void DRV9Processor::setFromController (int index, float normalised)
{
    // Parameters are registered in combined-index order.
    const auto& params = getParameters();
    if (index < 0 || index >= params.size())
        return;
    auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[index]);
    auto* raw = index < nv::kPanelCount9 ? panelRaw[index] : extRaw[(size_t) (index - nv::kPanelCount9)];
    if (param == nullptr || raw == nullptr)
        return;
    // The parameter's value and the plain value the engine reads change at
    // once; setValueNotifyingHost would also call the listeners, under a
    // mutex, so they hear of it from the message thread instead.
    param->setValue (normalised);
    raw->store (param->convertFrom0to1 (param->getValue()));
    if (index < nv::kPanelCount9)
        panelSettled = false;
    learn.markMoved (index);
}

bool DRV9Processor::notifyControllerMoves()
{
    const auto& params = getParameters();
    bool any = false;
    learn.takeMoved (
        [&] (int index)
        {
            any = true;
            auto* param = index < params.size() ? dynamic_cast<juce::RangedAudioParameter*> (params[index]) : nullptr;
            if (param == nullptr)
                return;
            // The host, the editor's attachments and the parameter tree's own
            // listener hear of the value the parameter holds now. The tree's
            // listener finds its plain value already current and writes
            // nothing, so the saved tree is brought up to date here.
            param->sendValueChangedMessageToListeners (param->getValue());
            // A state may be saved or restored on another thread meanwhile.
            const std::lock_guard<std::mutex> lock (stateTreeLock);
            auto child = apvts.state.getChildWithProperty ("id", param->paramID);
            if (child.isValid())
                child.setProperty ("value", apvts.getRawParameterValue (param->paramID)->load(), nullptr);
        });
    return any;
}

void DRV9Processor::requestAnnounceAll()
{
    announceAllPending = true;
    // On the message thread the notifier leaves its rest at once; from other
    // threads its next slow tick finds the flag.
    if (juce::MessageManager::existsAndIsCurrentThread())
        controllerNotifier.wake();
}

bool DRV9Processor::announceValuesIfPending()
{
    // A new request starts again from the first parameter.
    if (announceAllPending.exchange (false))
        announceNext = 0;
    if (announceNext < 0)
        return false;
    // Each listener hears the value its parameter already holds: the LV2
    // wrapper marks the parameter and sends its value in the next block, the
    // parameter tree and the editor find nothing new.
    const auto& params = getParameters();
    const int end = std::min (announceNext + kAnnouncedPerTick, params.size());
    for (; announceNext < end; ++announceNext)
        params[announceNext]->sendValueChangedMessageToListeners (params[announceNext]->getValue());
    if (announceNext >= params.size())
        announceNext = -1;
    return true;
}

void DRV9Processor::startMidiLearn (const juce::String& paramId)
{
    learn.start (allParamIds.indexOf (paramId));
}

void DRV9Processor::clearMidiLearn (const juce::String& paramId)
{
    learn.clear (allParamIds.indexOf (paramId));
}

int DRV9Processor::midiLearnedCc (const juce::String& paramId) const
{
    return learn.learnedCc (allParamIds.indexOf (paramId));
}

void DRV9Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    if (n <= 0)
        return;

    const double startMs = juce::Time::getMillisecondCounterHiRes();
    bypassReleased = false;

    const int factor = nv::oversamplingFor9 (setting (Setting::quality));
    if (factor != engine.oversampling)
        engine.prepare (sampleRate, blockSize, factor);

    // The only allocations on the audio thread: a block longer than any before.
    if ((size_t) n > outL.size())
    {
        outL.resize ((size_t) n);
        outR.resize ((size_t) n);
    }
    if (2 * (size_t) n > inputBuf.size())
        inputBuf.resize (2 * (size_t) n);

    if (! midi.isEmpty())
        displayBlock.noteMidiActivity();

    // MIDI learn: the controller the handler saw while learning was armed.
    learn.applyCaptured();

    applySettings();

    // The newest cable table, taken whole.
    cableList.take (cableTable);
    std::copy (cableTable.begin(), cableTable.end(), std::begin (engine.cableSource));
    for (int k = 0; k < 4; ++k)
        engine.orbShadow[k] = uiCommands.orbShadow (k);
    engine.joyX = 2.0f * panelRaw[nv::joy_x]->load() - 1.0f;
    engine.joyY = 1.0f - 2.0f * panelRaw[nv::joy_y]->load();

    // Keyboard command from the panel's display.
    if (uiCommands.takeKeyRecordingToggle())
    {
        engine.seqRecording = ! engine.seqRecording;
        if (engine.seqRecording)
        {
            std::fill (std::begin (engine.keySeq), std::end (engine.keySeq), -1);
            engine.keySeqLength = 0;
        }
    }

    // A key sequence from a preset or a restored state, taken whole.
    if (KeySeqPatch9 seq; uiCommands.takeKeySequence (seq))
    {
        engine.keySeqLength = seq.length;
        std::copy (seq.steps.begin(), seq.steps.end(), std::begin (engine.keySeq));
    }

    uiCommands.takePlates ([this] (const PlateEvent& event) { applyPlateEvent (event); });

    double bpm = 120.0;
    double start = beatPosition;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            if (const auto tempo = position->getBpm())
                bpm = *tempo;
            if (position->getIsPlaying())
                start = position->getPpqPosition().orFallback (0.0);
        }
    }
    beatPosition = start + (double) n * bpm / 60.0 / sampleRate;
    engine.hostBpm = bpm;

    const float* inLeft = nullptr;
    const float* inRight = nullptr;
    if (getBusCount (true) > 0)
    {
        const auto* inBus = getBus (true, 0);
        if (inBus != nullptr && inBus->isEnabled() && ! inBus->getCurrentLayout().isDisabled())
        {
            auto input = getBusBuffer (buffer, true, 0);
            if (input.getNumChannels() > 0)
            {
                const float* src0 = input.getReadPointer (0);
                const float* src1 = input.getReadPointer (input.getNumChannels() > 1 ? 1 : 0);
                for (int i = 0; i < n; ++i)
                {
                    inputBuf[(size_t) i] = finiteOr (src0[i], 0.0f);
                    inputBuf[(size_t) (n + i)] = finiteOr (src1[i], 0.0f);
                }
                inLeft = inputBuf.data();
                inRight = inputBuf.data() + n;
            }
        }
    }

    // Settled rows are smoothed again once a raw value moved; one look per
    // block (a value set on another thread meanwhile is seen in the next).
    if (panelSettled && panelTargetsChanged())
        panelSettled = false;

    nv::forEachChunk9 (
        midi, n, [this] (const juce::MidiMessage& message) { handleMidi (message); },
        [&] (int pos, int end) {
            for (int k = 0; k < 6; ++k)
                engine.droneKeyHeld[k] = uiCommands.droneKeyHeld (k) || midiDroneKeys[k];

            if (! panelSettled)
                panelSettled = smoothPanel (panelRaw, smoothedRow, smoothed, engine.panel, panelTarget);

            engine.hostPpq = start + (double) pos * bpm / 60.0 / sampleRate;
            engine.render (outL.data() + pos, outR.data() + pos, inLeft != nullptr ? inLeft + pos : nullptr,
                           inRight != nullptr ? inRight + pos : nullptr, end - pos);
        });
    midi.clear();

    // The last line of defence: a non-finite block becomes silence and the
    // engine starts again from a clean state.
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += outL[(size_t) i] + outR[(size_t) i];
    if (! std::isfinite (sum))
    {
        std::fill (outL.begin(), outL.begin() + n, 0.0f);
        std::fill (outR.begin(), outR.begin() + n, 0.0f);
        engine.prepare (sampleRate, blockSize, engine.oversampling);
    }

    auto output = getBusBuffer (buffer, false, 0);
    const int outChannels = output.getNumChannels();
    if (outChannels >= 2)
    {
        output.copyFrom (0, 0, outL.data(), n);
        output.copyFrom (1, 0, outR.data(), n);
    }
    else if (outChannels == 1)
    {
        float* dst = output.getWritePointer (0);
        for (int i = 0; i < n; ++i)
            dst[i] = 0.5f * outL[(size_t) i] + 0.5f * outR[(size_t) i];
    }
    const int used = juce::jmin (outChannels, 2);
    for (int ch = used; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, n);

    publishDisplay();

    const double elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - startMs) * 0.001;
    const float load = (float) (elapsedSeconds / ((double) n / sampleRate));
    displayBlock.addBlockLoad (load);
}

bool DRV9Processor::panelTargetsChanged() const
{
    uint32_t differ = 0;
    for (int row = 0; row < nv::kPanelCount9; ++row)
    {
        const float raw = panelRaw[row]->load (std::memory_order_relaxed);
        uint32_t a, b;
        std::memcpy (&a, &raw, sizeof a);
        std::memcpy (&b, panelTarget + row, sizeof b);
        differ |= a ^ b;
    }
    return differ != 0;
}

void DRV9Processor::publishDisplay()
{
    Display9::Frame f;
    for (int d = 0; d < 7; ++d)
    {
        f.droneEnv[d] = engine.droneEnvMeter[d];
        f.droneLight[d] = engine.droneLightMeter[d];
        f.droneLed[d] = engine.droneLedMeter[d];
        f.droneSampleBlink[d] = engine.droneSampleBlink[d];
        engine.droneSampleBlink[d] = false;
    }
    for (int m = 0; m < 4; ++m)
        f.modMeters[m] = engine.modMeters[m];
    f.followerLevel = engine.followerLevel;
    f.followerGate = engine.followerGate;
    f.preampClip = engine.preampClip;
    engine.preampClip = false;
    f.seqStep = engine.seqStep;
    f.seqGate = engine.seqGate;
    f.keysPressure = engine.keys.pressureEnv;
    f.seqRecording = engine.seqRecording;
    f.keysSeqStep = engine.keys.seqPos;
    for (int p = 0; p < 12; ++p)
        f.plateLit[p] = plateNote[p] >= -999;
    f.droneKeyLit[0] = false;
    for (int k = 0; k < 6; ++k)
        f.droneKeyLit[k + 1] = engine.droneKeyHeld[k];
    std::copy (std::begin (engine.keySeq), std::end (engine.keySeq), f.keySeq.steps.begin());
    f.keySeq.length = engine.keySeqLength;
    displayBlock.publish (f);
}

void DRV9Processor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (! buffer.hasBeenCleared())
        buffer.clear();
    if (! bypassReleased)
    {
        engine.keys.clear();
        std::fill (std::begin (midiDroneKeys), std::end (midiDroneKeys), false);
        bypassReleased = true;
    }
    midi.clear();
}

void DRV9Processor::setValue (int row, float plain)
{
    if (row < 0 || row >= nv::kPanelCount9)
        return;
    setExtValue (nv::panelParam9 (row).id, plain);
}

void DRV9Processor::setExtValue (const juce::String& id, float plain)
{
    if (auto* p = apvts.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
}

void DRV9Processor::setCables (std::vector<nv::Cable9> newCables)
{
    cableList.set (std::move (newCables));
    notifyUi (UiNotice::cablesChanged);
}

void DRV9Processor::setUiCallback (UiNotice notice, std::function<void()> callback)
{
    uiCallback (notice) = std::move (callback);
}

bool DRV9Processor::hasUiCallback (UiNotice notice) const
{
    return notice == UiNotice::presetChanged ? (bool) onPresetChanged : (bool) onCablesChanged;
}

void DRV9Processor::notifyUi (UiNotice notice)
{
    auto& callback = uiCallback (notice);
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        if (callback)
            callback();
        return;
    }
    // Off the message thread the editor may be setting or clearing the
    // callback right now: always post, and look at it only there.
    juce::WeakReference<DRV9Processor> weak (this);
    auto* member = &callback;
    juce::MessageManager::callAsync ([weak, member] {
        if (weak.get() != nullptr && *member)
            (*member)();
    });
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DRV9Processor();
}
