#pragma once

// The twelve-plate touch keyboard: a monophonic keyboard with last-note
// priority, an arpeggiator over the held keys and a sixteen-step key sequencer,
// clocked internally, from the host's beat grid or from an external clock.
// It turns key presses into a 1 V/oct pitch, two gates and a pressure level.

#include <cstdint>
#include <vector>

namespace nv
{

// One scale of the keyboard: the semitone steps of one octave, from the root.
struct Scale9
{
    const char* name;
    std::vector<int> steps;
};

// The nineteen scales, indexed by the "kb_scale" setting.
const std::vector<Scale9>& scales9();

// The key a touch plate (0..11) plays: its scale step, octaves above the root
// once the plates run past the scale's length. A scale outside the table is
// clamped into it.
int plateKey9 (int plate, int scale, int root);

struct TouchKeys
{
    // Arpeggiator directions ("kb_dir").
    enum Direction
    {
        kForward,
        kBackward,
        kPingPong,
        kRandom,
        kOrder
    };
    // Keyboard modes ("kb_mode").
    enum Mode
    {
        kKeyboard,
        kArpeggiator,
        kSequencer
    };
    // Pressure envelope modes ("kb_press").
    enum PressureMode
    {
        kPressure,
        kAsr,
        kAd,
        kLoop,
        kRandomLevel
    };

    struct Held
    {
        int key = 0;           // semitones above the keyboard's zero (MIDI note 48)
        float pressure = 0.0f; // 0..1
        bool right = false;    // right-hand side: plates 6..11, MIDI notes from 60
    };

    // ---- Settings, written by the processor -------------------------------
    int kbMode = kKeyboard;
    int kbScale = 0;         // index into scales9()
    int kbRoot = 0;          // 0..11 semitones
    int kbOctave = 2;        // 0..6 for -2..+4 octaves
    int kbDirection = kForward;
    int kbPressureMode = kPressure;
    int kbSeqLength = 16;    // 2..16 steps
    bool kbHold = false;     // arpeggiator latch
    bool kbLegato = false;   // keyboard mode: no retrigger gap
    float kbPorta = 0.0f;    // 0..1; glide time constant 1.2 * porta^2 s
    float kbVibDepth = 0.0f; // 0..1 (0.08 V at 1)
    float kbVibSpeed = 0.4f; // 0..1 for 0.5..9.5 Hz
    float kbRise = 0.3f;     // 0..1; pressure rise time constant 0.002 + 3 * rise^2 s
    float kbFall = 0.4f;     // 0..1; pressure fall time constant 0.002 + 3 * fall^2 s
    float kbTempo = 120.0f;  // internal clock, BPM
    int kbDivision = 2;      // 0..3 for 1/4, 1/8, 1/16, 1/32 notes

    // ---- Recorded key sequence --------------------------------------------
    int keySeq[16] = { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 }; // keys; negative = rest
    int keySeqLength = 0;      // recorded steps, 0..16
    bool seqRecording = false; // presses are appended to keySeq

    // ---- Keys --------------------------------------------------------------
    std::vector<Held> held;       // in press order, no duplicate keys
    std::vector<int> arpList;     // keys the arpeggiator plays, in press order
    std::vector<int> sortedList;  // scratch: arpList sorted ascending

    // ---- Clock and sequence positions ---------------------------------------
    int seqPos = -1;               // sequencer step, -1 after reset
    int currentNote = 0;           // key the pitch aims at
    int arpIndex = -1;             // -1 after reset
    int pingDir = 1;               // ping-pong direction, +-1
    int gateCount = 0;             // sub-steps left of the arpeggiator/sequencer gate
    float retrigCount = 0.0f;      // sub-steps left of a keyboard retrigger gap
    int32_t extClockCount = 1 << 30; // sub-steps since the last external tick (saturates at 2 s)
    int64_t hostTick = -1;         // last host grid index
    double clockPhase = 0.0;       // internal clock, [0, 1)
    bool internalClock = true;     // the internal clock drove the last step

    // ---- Pitch and pressure -------------------------------------------------
    float glide = 0.0f;           // portamento output, V
    float vibPhase = 0.0f;        // [0, 1)
    float bend = 0.0f;            // MIDI pitch bend, V (octaves)
    float pressure = 0.8f;        // pressure of the last press, 0..1
    float randomPressure = 0.5f;  // level held by the Random mode for one gate
    float pressureEnv = 0.0f;     // 0..1
    bool adActive = false;        // AD/Loop envelope is rising
    bool prevGate = false;

    bool newNote = false;    // the pitch moved to a new note since the last sub-step
    bool clockHigh = false;  // kb_clkin above its threshold
    bool resetHigh = false;  // kb_reset above its threshold
    bool allReleased = false; // every key was lifted since the last press
    bool prevHold = false;
    uint32_t rng = 42;       // xorshift state (arpeggiator Random, Random pressure)

    // ---- Outputs -----------------------------------------------------------
    float pitchOut = 0.0f; // V/oct
    // false: a step may leave pitchOut as it stands (nothing reads it then;
    // the pitch's own state still moves on). The engine clears it while no
    // input reads kb_voct, except on the last sub-step of a call.
    bool pitchWanted = true;
    float gateL = 0.0f;    // 0 or 10 V
    float gateR = 0.0f;    // 0 or 10 V, any right-hand key held

    TouchKeys();

    // A key goes down (plate is 0..11, or -1 for MIDI).
    void press (int key, float pressure, bool right, int plate);
    // A key comes up; keys that are not held are harmless.
    void release (int key);
    // Lifts every key at once (all notes off, bypass).
    void clear();

    // One sub-step at osRate. clk and rst are the kb_clkin and kb_reset inputs
    // in volts; hostClock selects the host's beat grid, whose tempo and
    // position (quarter notes) at this sub-step are hostBpm and ppq.
    void step (float clk, float rst, float osRate, bool hostClock, double hostBpm, double ppq);
    // The same step for a render call whose settings and rate hold still:
    // prepareBlock (once per call, before the first sub-step) builds the
    // cached increments and coefficients, stepPrepared skips their checks.
    void prepareBlock (float osRate);
    // No key held or latched and no recorded sequence to play: the gates
    // stay at 0 V through the render call (keys change only between calls).
    bool gatesStayOff() const
    {
        return held.empty() && ! (kbHold && ! arpList.empty()) && ! (kbMode == kSequencer && keySeqLength >= 1);
    }
    void stepPrepared (float clk, float rst, float osRate, bool hostClock, double hostBpm, double ppq);

private:
    template <bool kCheck>
    void stepImpl (float clk, float rst, float osRate, bool hostClock, double hostBpm, double ppq);
    bool chooseNote (int& note);
    float glideCoef (float osRate);
    float envCoef (float time, float osRate, float& cachedTime, float& cachedRate, float& cachedCoef);
    [[gnu::noinline]] void updateGlideCoef (float osRate);
    [[gnu::noinline]] void updateEnvCoef (float time, float osRate, float& cachedTime, float& cachedRate,
                                          float& cachedCoef);

    float glidePorta = -1.0f, glideRate = 0.0f, glideK = 1.0f;

    // Per-sub-step increments of the internal clock and the vibrato, rebuilt
    // only when their inputs change (compared bit for bit: same inputs, same
    // bits, without three double divisions and a float one every sub-step).
    uint32_t clockKeyTempo = 0, clockKeyRate = 0;
    int clockKeyDivision = -1; // no division is -1: the first step computes
    double clockInc = 0.0;
    uint32_t vibKeySpeed = 0, vibKeyRate = 0;
    bool vibIncValid = false;
    float vibInc = 0.0f;
    int glideTargetKey = 0; // the key the glide aims at, and its volts (key 0 is 0 V)
    float glideTarget = 0.0f;
    float riseTime = -1.0f, riseRate = 0.0f, riseK = 1.0f;
    float fallTime = -1.0f, fallRate = 0.0f, fallK = 1.0f;
    // prepareBlock(): what holds still for a render call.
    int32_t blockTwoSeconds = 0;
    bool blockActive = false;
    float blockGateR = 0.0f;
};

} // namespace nv
