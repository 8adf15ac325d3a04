#pragma once

// The whole instrument's sound: patch bay, voices, modulation row, touch
// keyboard, mixer, filters, oversampling and the dual effector.
//
// The processor writes the input fields before every render() call (chunks of
// at most 32 samples) and publishes the meters afterwards. Everything from the
// modulation row to the filters runs once per oversampled sub-step; the
// effector and the output stage once per host sample.

#include "effector/EffectEngine9.h"
#include "engine/ClassicBank9.h"
#include "engine/ClassicVoice.h"
#include "engine/Decimator.h"
#include "engine/Dsp9.h"
#include "engine/EmberVoice.h"
#include "engine/Filter9.h"
#include "engine/ModRow9.h"
#include "engine/PatchBay9.h"
#include "engine/TouchKeys.h"
#include "engine/Vco9.h"
#include "processor/Params9.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace nv
{

struct Engine9
{
    // ---- Inputs, written by the processor before each render() ----------
    float panel[kPanelCount9] {}; // every panel value, indexed by P9 (plain values)

    float ambient = 0.18f, drift = 0.3f, mismatch = 0.5f, busDrive = 0.35f, vintage = 0.0f;
    float outputGain = 1.0f; // linear gain of the "Output" setting
    bool chromatic = false, longRelease = false;
    bool syncLfoA = false, syncLfoB = false, syncPulser = false, keysHostClock = false;
    float lfoABeats = 8.0f, lfoBBeats = 1.0f, pulserBeats = 0.25f; // cycle lengths, quarter notes

    double hostBpm = 120.0; // beats per minute
    double hostPpq = 0.0;   // song position at the first sample of this call, quarter notes

    // Touch keyboard settings, recorded sequence and pitch bend: they live in
    // `keys` (below), which reads them when a key is pressed between calls.

    int8_t cableSource[jk9::kJackCount]; // per input jack: the output jack its cable comes from, or -1
    bool droneKeyHeld[6] {};             // drone keys 1..6
    float orbShadow[4] {};               // hand shadow over the orbs of drones 1, 2, 4, 5 (0..1)
    float joyX = 0.0f, joyY = 0.0f;      // joystick, -1..1, up positive

    // ---- Rates ------------------------------------------------------------
    float sampleRate = 48000.0f;
    int oversampling = 0; // 0 until prepared: the first block always prepares
    uint32_t prepareCount = 0; // how many times prepare() has run
    float osRate = 48000.0f;

    // ---- Modules ----------------------------------------------------------
    ClassicVoice classic[4]; // drones 1, 2, 4, 5
    EmberVoice ember[2];     // drones 3, 6
    Vco9 vcoA, vcoB;
    Adsr9 envA, envB;
    ModRow9 mod;
    TouchKeys keys;

    // The processor's names for the keyboard's settings and sequence (see TouchKeys).
    int& kbMode = keys.kbMode;
    int& kbScale = keys.kbScale;
    int& kbRoot = keys.kbRoot;
    int& kbOctave = keys.kbOctave;
    int& kbDirection = keys.kbDirection;
    int& kbPressureMode = keys.kbPressureMode;
    int& kbSeqLength = keys.kbSeqLength;
    bool& kbHold = keys.kbHold;
    bool& kbLegato = keys.kbLegato;
    float& kbPorta = keys.kbPorta;
    float& kbVibDepth = keys.kbVibDepth;
    float& kbVibSpeed = keys.kbVibSpeed;
    float& kbRise = keys.kbRise;
    float& kbFall = keys.kbFall;
    float& kbTempo = keys.kbTempo;
    int& kbDivision = keys.kbDivision;
    bool& seqRecording = keys.seqRecording;
    int (&keySeq)[16] = keys.keySeq;
    int& keySeqLength = keys.keySeqLength;
    Filter9 filters;
    Decimator decimL, decimR;
    EffectEngine9 fxL, fxR;
    Verb9::LfoSine verbSine; // the two sides' reverbs share their LFO's sine

    // ---- Signal state -----------------------------------------------------
    float jackVolts[jk9::kJackCount] {}; // latest voltage of every output jack, V
    std::vector<float> osBufL, osBufR;   // filter outputs at osRate awaiting decimation
    DcBlocker9 droneDc[6];               // drones 1..6
    DcBlocker9 outDcL, outDcR;
    float panL[10] {}, panR[10] {}, volGain[10] {}; // mixer channels 1..10
    float masterGain = 0.9f, dryGain = 1.0f, wetGain = 0.0f; // output stage, per call
    float fxCvX = 0.0f, fxCvY = 0.0f, fxCvZ = 0.0f;  // effector CV inputs, V
    float extIn = 0.0f;                              // current audio input, mono
    uint32_t noiseState = 0x2545F491u;               // effector noise (never 0)
    int fxCartL = -1, fxProgL = -1, fxCartR = -1, fxProgR = -1;

    // ---- Meters -----------------------------------------------------------
    float droneEnvMeter[7] {};
    float droneLightMeter[7] {};
    float droneLedMeter[7] {};
    bool droneSampleBlink[7] {};
    float modMeters[4] {}; // env A / 8, env B / 8, LFO A / 10, LFO B / 10
    float followerLevel = 0.0f;
    bool followerGate = false;
    bool preampClip = false;
    int seqStep = 0;
    float seqGate = 0.0f;

    // ---- Sleep -------------------------------------------------------------
    // When nothing can start a sound by itself (no cable, no drone key, no
    // key or pattern on the touch keyboard, no looping envelope, the input
    // below kWakeInput) and the output has stayed below kQuietLevel for
    // kQuietSeconds with every panel value and setting still, render() writes
    // silence and runs only the modulation row (its lights stay live). The
    // first call that brings a key, a note, an input signal, a cable or a
    // moved control runs the whole engine again from the state it stopped in
    // (everything in it was inaudible).
    static constexpr float kQuietLevel = 1.0e-5f;  // output magnitude, -100 dBFS
    static constexpr float kWakeInput = 1.0e-6f;   // input magnitude that wakes the engine, -120 dBFS
    static constexpr float kQuietSeconds = 1.0f;   // quiet output before sleeping, s
    bool allowSleep = true; // false: every call runs every module (no sleep, no resting voices)
    bool sleeping = false;  // the last render() call slept

    Engine9();
    // The keyboard names above refer into this engine's own `keys`: a copy
    // would refer into the original.
    Engine9 (const Engine9&) = delete;
    Engine9& operator= (const Engine9&) = delete;

    void prepare (double sampleRate, int blockSize, int oversampling);
    void render (float* outL, float* outR, const float* inL, const float* inR, int n);

    // The voltage seen by input jack j: its cable, else its normal, else 0 V.
    float readJack (int j) const;

private:
    // Sub-step stages, in evaluation order. Each writes its output jacks.
    void setupVoices();                   // block rate: panel values into the voices
    void prepareVoices();                 // rates, start phases and seeds of the drones, then setupVoices()
    void stepModulation (double ppq, bool preampResting); // LFOs, joystick, pulser, sequencer, preamp, follower
    bool preampAtRest() const; // no input and the follower at rest: the preamp's step may be left out for a host sample
    void stepModClocks (double ppq);      // its LFOs, pulser and sequencer
    void stepModPreamp();                 // its preamp and follower
    void stepKeys (double ppq);           // touch keyboard
    void stepDrones (float* droneOut);    // drones 1..6 (slot d - 1), before DC blocking
    void stepVcos (float& vcoOutA, float& vcoOutB, float& vcaA, float& vcaB);
    void stepEnvelopes (float& vcaA, float& vcaB); // envelopes A, B and the VCA gains (inside stepVcos)
    void takeFilterInputs (float inL, float inR, float (&in)[4]); // the filter pair's inputs and CVs (render() runs it)
    void setupVcos();    // block rate: switch positions, envelope coefficients
    void setupFilters(); // block rate: the filter pair's panel values
    void setupModulation();  // block rate: the joystick's jacks
    void finishModulation(); // after the last sub-step: the modulation row's meters
    // Sample i of the audio input (mono sum; no right channel copies the left)
    // into extIn and its jack volts.
    void takeInput (const float* inL, const float* inR, int i)
    {
        const float inLi = inL != nullptr ? inL[i] : 0.0f;
        const float inRi = inR != nullptr ? inR[i] : inLi;
        extIn = 0.5f * inLi + 0.5f * inRi;
        extInVolts = 5.0f * extIn;
    }
    void finishDrones();     // after the last sub-step: the noise drones' meters
    void finishVcos();       // after the last sub-step: the envelopes' meters

    // Block-rate values of the VCOs and filters (the panel cannot change inside a render call).
    int vcoOctaveA = 4, vcoWaveA = 2, vcoOctaveB = 4, vcoWaveB = 2;
    bool envLoopA = false, envLoopB = false, vcaHoldA = false, vcaHoldB = false;
    FilterControls9 filterControls;
    float readCable (int source) const;

    // Where each input jack reads from during one render call: cables and
    // normals cannot change inside a call, so they are resolved once at its
    // start (routeJacks) and a sub-step's read is one load. A cable's volts
    // are checked and clamped as readJack does; a normal is read as it is.
    // The noise and audio-input normals (5 V per unit) read the slots below,
    // which the engine fills with 5 x the value just before any read of it.
    struct JackRoute9
    {
        const float* volts = nullptr;
        bool cable = false;
    };
    JackRoute9 jackRoute[jk9::kJackCount];
    float noiseVolts[2] {}; // 5 x the noise of drones 3 and 6, as their shin normals see it
    float extInVolts = 0.0f; // 5 x extIn
    void routeJacks();
    // What the routes were built from: the next call reuses them while the
    // cables and held drone keys are the same.
    int8_t routedCables[jk9::kJackCount] {};
    bool routedKeys[6] {};
    bool routesValid = false;
    // The mixer's pan gains, rebuilt only for a pan knob that moved (bit for bit).
    uint32_t panKey[10] {};
    bool panValid = false;

    // Sleep bookkeeping: output samples since the last one at or above
    // kQuietLevel, and the controls of the last call (a moved control wakes).
    int64_t quietSamples = 0;
    float stillPanel[kPanelCount9] {};
    float stillSettings[16] {};
    bool mayRest (const float* inL, const float* inR, int n); // nothing can start a sound in this call
    void countQuiet (const float* outL, const float* outR, int n);
    void restModulation (const float* inL, const float* inR, int n); // the modulation row alone, for a sleeping call
    bool restClocksOnly (const float* inL, const float* inR, int n) const; // restModulation() may step the clocks alone

    // Voices that cannot be heard and feed nothing rest for a render call:
    // a noise drone that is silent (its gate and sample-and-hold clock fixed
    // for the call, the gate off, its envelope closed, HOLD off, no clock
    // rise) with its mixer channel at 0 and no input reading its jacks; the
    // two VCOs while both their channels are at 0 and nothing but VCO B reads
    // VCO A's output. A resting voice's state stands still; the mixer would
    // only have added its +-0. It runs again from the first call that opens
    // its channel, gates it or patches one of its jacks.
    // The classic drones' oscillators rest too while their envelope is closed
    // and their gate held low through the call, whatever their channel
    // (ClassicBank9), but only in a call that cannot be counted towards sleep
    // and moves no control: in a quiet engine they run on until it sleeps, and
    // a call that changes the patch runs them as it always did.
    bool quietCall = false;     // mayRest() held for this call
    bool controlsMoved = false; // a control moved since the last call
    bool jackRead[jk9::kJackCount] {}; // some input's route reads this jack (VCO B's FM input left out)
    bool keysPitchReadBeyondVcos = false; // an input other than the VCOs' V/oct reads kb_voct
    bool emberResting[2] {};
    bool vcosResting = false;
    void chooseResting(); // block rate, after chooseClassicPath()
    // Envelopes that stay idle through the call (no loop, the gate low and
    // held low) are not stepped: a step would change no bit.
    bool envIdleA = false, envIdleB = false;
    bool gateStaysLow (int input) const; // the input stays at or below 1 V through the call
    void chooseIdleEnvelopes();          // block rate, after routeJacks(), setupVcos() and keys.prepareBlock()

    // The classic drones run as one bank for a whole render call unless a
    // cable takes one classic drone's env jack into another's gate or CV:
    // then each must see the one before it in the same sub-step, so they run
    // one by one.
    ClassicBank9 classicBank;
    bool classicAsBank = false;
    void chooseClassicPath (int subSteps); // block rate, after routeJacks() and setupModulation()
    void stepClassicBank (float* droneOut);
    void finishClassicBank();           // the bank's state back into the voices
    // When none of the bank's eight gate and CV inputs moves within the call
    // (each reads a fixed voltage: unpatched on a drone key, or cabled from a
    // joystick jack, which is written before the first sub-step), the bank
    // runs up to kClassicBatch sub-steps ahead in one go, and each sub-step
    // takes its audio and env volts from those rows. The env jacks get the
    // same value at the same point of the sub-step as before, so readers of
    // them (before or after the drones) see the same bits.
    static constexpr int kClassicBatch = 64;
    bool classicBatched = false;
    int classicStepsLeft = 0;               // sub-steps of this call not yet run by the bank
    int classicBatchAt = 0, classicBatchCount = 0; // next row to hand out, rows filled
    // Gate volts of drones 1, 2, 4, 5 then their CV volts: the fixed inputs
    // read once per call; the moving ones (slot and jack in classicMoving)
    // are read again on every sub-step.
    alignas (16) float classicIn[8] {};
    struct ClassicInput
    {
        int slot, jack;
    };
    ClassicInput classicMoving[8] {};
    int classicMovingCount = 0;
    // The noise drones' gate, FM, S&H input and S&H clock volts, kept the
    // same way: fixed inputs read once per call, the moving ones per sub-step.
    float emberIn[2][4] {};
    ClassicInput emberMoving[2][4] {};
    int emberMovingCount[2] {};
    alignas (16) float classicAudio[kClassicBatch][4] {};
    alignas (16) float classicEnv[kClassicBatch][4] {};
    bool holdsStill (int input) const; // the input's route reads a voltage fixed for the call
    // readJack through the routes of the current render call.
    float jack (int j) const
    {
        // A normal's value is the load itself (its old form, 1 x the value,
        // has the same bits: every source is an arithmetic result, never a
        // signalling NaN, and a denormal only exists where nothing flushes it).
        const JackRoute9& r = jackRoute[j];
        const float v = *r.volts;
        if (__builtin_expect (r.cable, 0))
            return std::isfinite (v) ? clampf (v, -15.0f, 15.0f) : 0.0f;
        return v;
    }
};

} // namespace nv
