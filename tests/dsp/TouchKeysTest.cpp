/*
 * Unit tests, run with GoogleTest, for the keyboard model nv::TouchKeys and for its wiring inside
 * nv::Engine9. The helpers drive a keyboard one sub-step at a time at 48 kHz through step(), read
 * a gate as on above 5 V, and collect the note at each gate start or count gate-off sub-steps. The
 * tests cover the scale table and plate mapping, pitch and gates, the retrigger gap, the
 * arpeggiator and sequencer, the clock and reset sources, portamento and vibrato, the pressure
 * envelopes, initial state and list storage, and the engine's jacks and cables. Expected timings
 * come from 48000 sub-steps a second: 2 ms is 96 sub-steps, and a 1/16 step at 120 BPM is 6000.
 */
#include "engine/Engine9.h"
#include "engine/TouchKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Sample rate passed to every step(); it must agree with kSecond below, or the worked sub-step
// counts in the tests no longer hold.
constexpr float kRate = 48000.0f;
// Sub-steps in one second at kRate; used for run lengths and the external-clock suspension window.
constexpr int kSecond = 48000;

// Passes false as the fourth argument (the argument the host-clock tests set true), with 120 BPM
// and position 0. Clock and reset volts default to 0, so no external edge or reset happens unless
// a test asks for one.
void run (nv::TouchKeys& k, int steps, float clk = 0.0f, float rst = 0.0f)
{
    for (int i = 0; i < steps; ++i)
        k.step (clk, rst, kRate, false, 120.0, 0.0);
}

// 5 V is halfway between the 0 V and 10 V gate levels the tests expect, so any in-between value is
// still classed one way.
bool gateOn (const nv::TouchKeys& k) { return k.gateL > 5.0f; }

// Steps the internal clock until `count` gates have started; returns the note
// each one played.
std::vector<int> gateNotes (nv::TouchKeys& k, int count)
{
    // If fewer than `count` gates start within 60 seconds the loop ends anyway, so a silent
    // keyboard returns a short list instead of hanging.
    std::vector<int> notes;
    // Starting from the present gate state means a gate that is already on is not counted as a new
    // start.
    bool was = gateOn (k);
    for (int i = 0; i < 60 * kSecond && (int) notes.size() < count; ++i)
    {
        run (k, 1);
        // currentNote is read on the very sub-step the gate rises, so it is the note that gate
        // plays.
        if (gateOn (k) && ! was)
            notes.push_back (k.currentNote);
        was = gateOn (k);
    }
    return notes;
}

// Counts the sub-steps the gate stays off within the next `steps`.
int offSteps (nv::TouchKeys& k, int steps)
{
    // Used straight after an action to measure the retrigger gap; the window must be longer than
    // the gap (96 sub-steps) to see all of it.
    int off = 0;
    for (int i = 0; i < steps; ++i)
    {
        run (k, 1);
        off += gateOn (k) ? 0 : 1;
    }
    return off;
}

// The table's index is the scale setting that plateKey9 takes, so both the order and the steps
// matter.
TEST (TouchKeysScales, TableHoldsTheNineteenScalesInSettingOrder)
{
    struct Row
    {
        const char* name;
        std::vector<int> steps;
    };
    const std::vector<Row> expected {
        { "Semitones", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { "Ionian", { 0, 2, 4, 5, 7, 9, 11 } },
        { "Dorian", { 0, 2, 3, 5, 7, 9, 10 } },
        { "Phrygian", { 0, 1, 3, 5, 7, 8, 10 } },
        { "Lydian", { 0, 2, 4, 6, 7, 9, 11 } },
        { "Mixolydian", { 0, 2, 4, 5, 7, 9, 10 } },
        { "Aeolian", { 0, 2, 3, 5, 7, 8, 10 } },
        { "Locrian", { 0, 1, 3, 5, 6, 8, 10 } },
        { "Blues major", { 0, 2, 3, 4, 7, 9 } },
        { "Blues minor", { 0, 3, 5, 6, 7, 10 } },
        { "Pentatonic major", { 0, 2, 4, 7, 9 } },
        { "Pentatonic minor", { 0, 3, 5, 7, 10 } },
        { "Folk", { 0, 1, 3, 4, 5, 7, 8, 10 } },
        { "Japanese", { 0, 1, 5, 7, 8 } },
        { "Gamelan", { 0, 1, 3, 7, 8 } },
        { "Gypsy", { 0, 2, 3, 6, 7, 8, 11 } },
        { "Arabian", { 0, 1, 4, 5, 7, 8, 11 } },
        { "Flamenco", { 0, 1, 4, 5, 7, 8, 10 } },
        { "Whole tone", { 0, 2, 4, 6, 8, 10 } },
    };
    const auto& table = nv::scales9();
    ASSERT_EQ (table.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Converting to std::string compares the text, not the pointer; the streamed index names
        // the failing row.
        EXPECT_EQ (std::string (table[i].name), expected[i].name) << i;
        EXPECT_EQ (table[i].steps, expected[i].steps) << expected[i].name;
    }
}

// A plate beyond the scale's length wraps into the next octave: plate 11 in pentatonic minor (5
// steps) is 2 × 5 + 1, so two octaves plus step 1 (3) gives key 27, and pitchOut here is key / 12
// = 2.25 V.
TEST (TouchKeysScales, PlatesPlayScaleStepsAndPitchFollows)
{
    struct Case
    {
        int plate, scale, root, key;
        // The Japanese case adds root 2 to step 8 at plate 4, giving key 10. Scale 99 clamps to
        // whole tone (plate 3 → 6), and -5 clamps to semitones (plate 3 → 3).
        float volts; // kb_voct at octave "0"
    };
    const Case cases[] = {
        { 0, 0, 0, 0, 0.0f },       // plate 0 is the root in every scale
        { 0, 11, 0, 0, 0.0f },
        { 0, 18, 0, 0, 0.0f },
        { 7, 1, 0, 12, 1.0f },      // Ionian, seven steps: plate 7 starts the next octave
        { 11, 11, 0, 27, 2.25f },   // Pentatonic minor, five steps: 2 * 12 + 3
        { 11, 0, 0, 11, 11.0f / 12.0f },
        { 4, 13, 2, 10, 10.0f / 12.0f }, // Japanese step 8 above root D
        { 6, 18, 0, 12, 1.0f },     // whole tone, six steps
        { 3, 99, 0, 6, 0.5f },      // out-of-range scale clamps to the last one (whole tone)
        { 3, -5, 0, 3, 0.25f },     // and below the first one to semitones
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (nv::plateKey9 (c.plate, c.scale, c.root), c.key) << "plate " << c.plate << " scale " << c.scale;

        nv::TouchKeys k;
        // Plates 6 and up are pressed as right-hand keys. One sub-step is enough to read the pitch
        // because, with kbPorta left alone, the pitch jumps at once, as the portamento test also
        // checks.
        k.press (c.key, 1.0f, c.plate >= 6, c.plate);
        run (k, 1);
        EXPECT_NEAR (k.pitchOut, c.volts, 1.0e-5f) << "plate " << c.plate << " scale " << c.scale;
    }
}

// Key 12 at octave setting 2 is 1 V, and each octave step moves the pitch by 1 V. So key 0 at
// octave 0 is -2 V, at octave 6 it is +4 V, and key -24 at octave 2 is -2 V. Bend adds directly in
// volts: 2/12 is two semitones.
TEST (TouchKeysKeyboard, PitchOctaveBendAndRightHandGate)
{
    struct Case
    {
        int key;
        bool right;
        int octave;
        float bend;
        // gateR is 10 V only for right-hand keys, while gateL opens for any key.
        float volts, gateR;
    };
    const Case cases[] = {
        { 12, true, 2, 0.0f, 1.0f, 10.0f },             // MIDI 60
        { 11, false, 2, 0.0f, 0.9166667f, 0.0f },       // MIDI 59
        { 0, false, 0, 0.0f, -2.0f, 0.0f },             // octave "-2"
        { 0, false, 6, 0.0f, 4.0f, 0.0f },              // octave "+4"
        { 12, true, 2, 2.0f / 12.0f, 1.0f + 2.0f / 12.0f, 10.0f },
        { -24, false, 2, 0.0f, -2.0f, 0.0f },           // MIDI 24 played as a key
    };
    for (const auto& c : cases)
    {
        nv::TouchKeys k;
        k.kbOctave = c.octave;
        k.bend = c.bend;
        k.press (c.key, 1.0f, c.right, -1);
        // 200 sub-steps is more than the 96 of the start gap, so gateL has opened by now.
        run (k, 200); // past the 2 ms start gap
        EXPECT_NEAR (k.pitchOut, c.volts, 1.0e-4f) << c.key;
        EXPECT_EQ (k.gateL, 10.0f) << c.key;
        EXPECT_EQ (k.gateR, c.gateR) << c.key;
        // Release closes both gates within one sub-step, but pitchOut keeps the last note.
        k.release (c.key);
        run (k, 1);
        EXPECT_EQ (k.gateL, 0.0f);
        EXPECT_EQ (k.gateR, 0.0f);
        EXPECT_NEAR (k.pitchOut, c.volts, 1.0e-4f) << "pitch holds after release";
    }
}

// Key 7 is pressed last, so it sounds. The gap comes only when the action changes the sounding
// note, and legato removes it even then. Releasing the silent key 0, or a key that was never
// pressed, keeps key 7 at 7/12 V with no gap.
TEST (TouchKeysKeyboard, RetriggerGapOnlyWhenTheSoundingNoteChanges)
{
    // Held: key 0 first, then key 7 (sounding). Then one more action.
    struct Case
    {
        const char* what;
        bool legato;
        std::function<void (nv::TouchKeys&)> action;
        // 0.002 × 48000 = 96.
        int gapSteps;   // 2 ms at 48 kHz = 96 sub-steps
        float volts;
    };
    const std::vector<Case> cases {
        { "later key released: back to the first with a gap", false, [] (nv::TouchKeys& k) { k.release (7); }, 96, 0.0f },
        { "later key released with legato: no gap", true, [] (nv::TouchKeys& k) { k.release (7); }, 0, 0.0f },
        { "earlier, silent key released: no gap", false, [] (nv::TouchKeys& k) { k.release (0); }, 0, 7.0f / 12.0f },
        { "a key never pressed released (MIDI drone note-off)", false, [] (nv::TouchKeys& k) { k.release (-24); }, 0, 7.0f / 12.0f },
        { "a third key pressed", false, [] (nv::TouchKeys& k) { k.press (4, 1.0f, false, -1); }, 96, 4.0f / 12.0f },
        { "a third key pressed with legato", true, [] (nv::TouchKeys& k) { k.press (4, 1.0f, false, -1); }, 0, 4.0f / 12.0f },
    };
    for (const auto& c : cases)
    {
        nv::TouchKeys k;
        k.kbLegato = c.legato;
        k.press (0, 1.0f, false, -1);
        run (k, 200);
        k.press (7, 1.0f, false, -1);
        run (k, 200);
        // The gate must already be on before the action, so that any off sub-steps counted
        // afterwards belong to the gap alone.
        ASSERT_TRUE (gateOn (k)) << c.what;

        c.action (k);
        // A 300 sub-step window holds the whole 96 sub-step gap and some margin.
        EXPECT_EQ (offSteps (k, 300), c.gapSteps) << c.what;
        EXPECT_NEAR (k.pitchOut, c.volts, 1.0e-5f) << c.what;
    }
}

TEST (TouchKeysKeyboard, GapIsTwoMillisecondsAtEveryOversamplingRate)
{
    // The gap is whole sub-steps, floored: 44100 gives 88.2 → 88, 96000 gives 192, and 192000
    // gives 384. The loop runs 10 ms, which holds any of these.
    for (const float rate : { 44100.0f, 96000.0f, 192000.0f })
    {
        nv::TouchKeys k;
        k.press (3, 1.0f, false, -1);
        int off = 0;
        for (int i = 0; i < (int) (0.01f * rate); ++i)
        {
            k.step (0.0f, 0.0f, rate, false, 120.0, 0.0);
            off += gateOn (k) ? 0 : 1;
        }
        EXPECT_EQ (off, (int) std::floor (0.002f * rate)) << rate; // whole sub-steps
    }
}

// Keys are pressed 7, 0, 4. Forward plays them sorted upward, Order plays them in press order,
// Backward plays them sorted downward, and PingPong turns at each end without repeating the end
// note (0 4 7 4 0).
TEST (TouchKeysArpeggiator, DirectionsOverSevenZeroFour)
{
    struct Case
    {
        int direction;
        std::vector<int> notes;
    };
    const Case cases[] = {
        { nv::TouchKeys::kForward, { 0, 4, 7, 0, 4, 7, 0 } },
        { nv::TouchKeys::kOrder, { 7, 0, 4, 7, 0, 4, 7 } },
        { nv::TouchKeys::kPingPong, { 0, 4, 7, 4, 0, 4, 7, 4, 0 } },
        { nv::TouchKeys::kBackward, { 7, 4, 0, 7, 4, 0, 7 } },
    };
    for (const auto& c : cases)
    {
        nv::TouchKeys k;
        k.kbMode = nv::TouchKeys::kArpeggiator;
        k.kbDirection = c.direction;
        for (const int key : { 7, 0, 4 })
            k.press (key, 1.0f, false, -1);
        EXPECT_EQ (gateNotes (k, (int) c.notes.size()), c.notes) << "direction " << c.direction;
    }
}

// Over 60 notes each of the three keys expects about 20; the test only asks for at least 8 of
// each. The seed rng starts at 42 (see the state test), so the run repeats exactly.
TEST (TouchKeysArpeggiator, RandomStaysInsideTheListAndVisitsAllOfIt)
{
    nv::TouchKeys k;
    k.kbMode = nv::TouchKeys::kArpeggiator;
    k.kbDirection = nv::TouchKeys::kRandom;
    for (const int key : { 7, 0, 4 })
        k.press (key, 1.0f, false, -1);
    const auto notes = gateNotes (k, 60);
    ASSERT_EQ (notes.size(), 60u);
    int seen[3] = {};
    for (const int n : notes)
    {
        ASSERT_TRUE (n == 0 || n == 4 || n == 7) << n;
        // Maps the notes 0, 4 and 7 to the counter slots 0, 1 and 2.
        seen[n == 0 ? 0 : (n == 4 ? 1 : 2)]++;
    }
    for (const int s : seen)
        EXPECT_GE (s, 8); // roughly a third each
}

// With HOLD on, releasing every key leaves the chord latched, and the arpeggiator keeps playing 0,
// 4 with nothing held.
TEST (TouchKeysArpeggiator, HoldLatchesUntilANewChordOrHoldOff)
{
    nv::TouchKeys k;
    k.kbMode = nv::TouchKeys::kArpeggiator;
    k.kbHold = true;
    k.press (0, 1.0f, false, -1);
    k.press (4, 1.0f, false, -1);
    k.release (0);
    k.release (4);
    // Latched: keeps playing with no key down.
    EXPECT_EQ (gateNotes (k, 4), (std::vector<int> { 0, 4, 0, 4 }));

    // A key after all were lifted replaces the latched chord; the next keys join it.
    k.press (7, 1.0f, false, -1);
    // The first key pressed after all keys were lifted clears the latch, not adds to it.
    EXPECT_EQ (k.arpList, (std::vector<int> { 7 }));
    k.press (9, 1.0f, false, -1);
    EXPECT_EQ (k.arpList, (std::vector<int> { 7, 9 }));
    k.release (7);
    EXPECT_EQ (k.arpList, (std::vector<int> { 7, 9 })) << "HOLD keeps lifted keys";

    // HOLD off: the latch becomes the keys actually held.
    k.kbHold = false;
    // The list is rebuilt from the held keys on the next step, not when kbHold is assigned, so one
    // sub-step is run before the check.
    run (k, 1);
    EXPECT_EQ (k.arpList, (std::vector<int> { 9 }));
    // Resetting the index makes the next gate start from the head of the list.
    k.arpIndex = -1;
    EXPECT_EQ (gateNotes (k, 3), (std::vector<int> { 9, 9, 9 }));

    // Everything lifted with HOLD off: silence.
    k.release (9);
    // With HOLD off, releasing the last key empties the list at once, without a step, and a second
    // of running then gives no gate.
    EXPECT_TRUE (k.arpList.empty());
    run (k, kSecond);
    EXPECT_FALSE (gateOn (k));
}

TEST (TouchKeysArpeggiator, HoldSwitchedOnUnderHeldKeysKeepsThemInTheChord)
{
    // Keys lifted earlier with HOLD off must not make the next key replace
    // keys that are still held when HOLD goes on.
    nv::TouchKeys k;
    k.kbMode = nv::TouchKeys::kArpeggiator;
    // Key 2 is pressed and lifted while HOLD is off, then 0 and 4 stay down as HOLD turns on
    // across a step. Pressing 7 must then join 0 and 4 rather than replace them.
    k.press (2, 1.0f, false, -1);
    k.release (2);
    k.press (0, 1.0f, false, -1);
    k.press (4, 1.0f, false, -1);
    run (k, 1);
    k.kbHold = true;
    run (k, 1);
    k.press (7, 1.0f, false, -1);
    EXPECT_EQ (k.arpList, (std::vector<int> { 0, 4, 7 }));
}

// Step length is 60 / bpm × 2^-division seconds and the gate is half of it. For 120 BPM at 1/16
// that is 0.5 × 0.25 × 48000 = 6000 sub-steps with a 3000 sub-step gate, and for 300 BPM at 1/8 it
// is 0.2 × 0.5 × 48000 = 4800.
TEST (TouchKeysClock, InternalTempoSetsStepAndGateLength)
{
    struct Case
    {
        float bpm;
        int division;
        int stepSubSteps, gateSubSteps;
    };
    const Case cases[] = {
        { 120.0f, 2, 6000, 3000 },   // 1/16: a step every 0.125 s, gate 62.5 ms
        { 120.0f, 0, 24000, 12000 }, // 1/4: 0.5 s, gate 250 ms
        { 60.0f, 3, 6000, 3000 },    // 1/32 at 60 BPM
        { 300.0f, 1, 4800, 2400 },   // 1/8 at 300 BPM: 0.1 s
    };
    for (const auto& c : cases)
    {
        nv::TouchKeys k;
        k.kbMode = nv::TouchKeys::kArpeggiator;
        k.kbTempo = c.bpm;
        k.kbDivision = c.division;
        k.press (0, 1.0f, false, -1);

        std::vector<int> rises, falls;
        bool was = false;
        // Four steps plus 100 sub-steps is enough room for at least four gate rises.
        for (int i = 0; i < 4 * c.stepSubSteps + 100; ++i)
        {
            run (k, 1);
            if (gateOn (k) != was)
                (gateOn (k) ? rises : falls).push_back (i);
            was = gateOn (k);
        }
        ASSERT_GE (rises.size(), 4u) << c.bpm;
        // For a 6000 sub-step step, the first gate must rise by sub-step 7.
        EXPECT_LE (rises[0], c.stepSubSteps / 1000 + 1) << "the first key plays almost at once";
        for (size_t r = 1; r < rises.size(); ++r)
            EXPECT_NEAR (rises[r] - rises[r - 1], c.stepSubSteps, 1) << c.bpm;
        ASSERT_GE (falls.size(), 1u);
        EXPECT_EQ (falls[0] - rises[0], c.gateSubSteps) << c.bpm;
    }
}

TEST (TouchKeysClock, HostGridTicksOnEveryDivisionCrossing)
{
    nv::TouchKeys k;
    k.kbMode = nv::TouchKeys::kArpeggiator;
    k.kbDivision = 2; // 0.25 beats
    k.kbTempo = 40.0f; // ignored on the host clock
    k.press (0, 1.0f, false, -1);

    const double bpm = 90.0;
    // 90 / 60 / 48000 = 3.125e-5 beats each sub-step, so 2 s covers 3 beats: from ppq 0.9 to 3.9.
    const double perStep = bpm / 60.0 / kRate;
    double ppq = 0.9;
    std::vector<double> risePpq;
    std::vector<int> gateLengths;
    bool was = false;
    int riseAt = 0;
    for (int i = 0; i < 2 * kSecond; ++i)
    {
        k.step (0.0f, 0.0f, kRate, true, bpm, ppq);
        if (gateOn (k) && ! was)
        {
            risePpq.push_back (ppq);
            riseAt = i;
        }
        if (! gateOn (k) && was)
            gateLengths.push_back (i - riseAt);
        was = gateOn (k);
        ppq += perStep;
    }
    // No tick at the first grid index seen (0.9 is inside 0.75..1.0), then one
    // per 1/16 line: 1.0, 1.25, ... 3.75 in 2 s at 90 BPM.
    ASSERT_EQ (risePpq.size(), 12u);
    for (size_t r = 0; r < risePpq.size(); ++r)
    {
        const double line = 1.0 + 0.25 * (double) r;
        // Each rise must land on the first sub-step at or after its grid line, that is, less than
        // one sub-step past it.
        EXPECT_GE (risePpq[r], line);
        EXPECT_LT (risePpq[r], line + perStep);
    }
    // Half a step at the host's tempo: 0.125 beats at 90 BPM.
    ASSERT_FALSE (gateLengths.empty());
    // Half a 0.25-beat step at 90 BPM: floor(48000 × 0.5 × 60 / 90 × 0.25) = 4000 sub-steps.
    EXPECT_EQ (gateLengths[0], (int) std::floor (kRate * 0.5 * 60.0 / bpm * 0.25));
    // After running on host ticks, internalClock is false.
    EXPECT_FALSE (k.internalClock);
}

TEST (TouchKeysClock, HostTempoBelowOneCountsAsOne)
{
    nv::TouchKeys k;
    k.kbMode = nv::TouchKeys::kArpeggiator;
    k.press (0, 1.0f, false, -1);
    // With 0 BPM counted as 1, the gate is half a 0.25-beat step: floor(48000 × 0.5 × 60 × 0.25) =
    // 360000 sub-steps.
    k.step (0.0f, 0.0f, kRate, true, 0.0, 0.1);
    k.step (0.0f, 0.0f, kRate, true, 0.0, 0.3); // crosses 0.25
    EXPECT_TRUE (gateOn (k));
    EXPECT_EQ (k.gateCount, (int) std::floor (kRate * 0.5 * 60.0 / 1.0 * 0.25));
}

TEST (TouchKeysClock, ExternalTickSuspendsTheOtherClocksForTwoSeconds)
{
    // Covers both the internal clock (host false) and the host grid (host true). The pulse is 5 V
    // for 100 sub-steps at half a second in.
    for (const bool host : { false, true })
    {
        nv::TouchKeys k;
        k.kbMode = nv::TouchKeys::kArpeggiator;
        k.press (0, 1.0f, false, -1);
        k.press (5, 1.0f, false, -1);

        const double perStep = 120.0 / 60.0 / kRate;
        double ppq = 0.0;
        std::vector<int> rises;
        bool was = false;
        const int pulseAt = kSecond / 2;
        for (int i = 0; i < 3 * kSecond; ++i)
        {
            // Only the pulse's first sub-step is a rising edge; the 99 sub-steps after it are high
            // but are not new edges.
            const float clk = (i >= pulseAt && i < pulseAt + 100) ? 5.0f : 0.0f;
            k.step (clk, 0.0f, kRate, host, 120.0, ppq);
            ppq += perStep;
            if (gateOn (k) && ! was)
                rises.push_back (i);
            was = gateOn (k);
        }
        // The pulse's own step, then nothing until two seconds after it, then
        // the 1/16 steps again (every 6000 sub-steps).
        auto it = std::find (rises.begin(), rises.end(), pulseAt);
        ASSERT_NE (it, rises.end()) << "external rising edge steps at once, host " << host;
        ASSERT_NE (it + 1, rises.end());
        const int resumed = *(it + 1);
        // The next rise comes no earlier than two seconds after the pulse (less one sub-step) and
        // no later than one 1/16 step after that.
        EXPECT_GE (resumed, pulseAt + 2 * kSecond - 1) << host;
        EXPECT_LE (resumed, pulseAt + 2 * kSecond + 6000) << host;
        ASSERT_NE (it + 2, rises.end());
        if (host)
        {
            // Back on the 1/16 grid lines (every 6000 sub-steps at 120 BPM).
            const int offGrid = *(it + 2) % 6000;
            EXPECT_LE (std::min (offGrid, 6000 - offGrid), 1);
        }
        else
        {
            // The internal clock resumes its 6000 sub-step spacing, counted from the rise where it
            // resumed.
            EXPECT_NEAR (*(it + 2) - resumed, 6000, 1);
        }
        EXPECT_GT (rises.front(), 0);
        // A rise before the pulse shows that the clock was running before any external edge
        // arrived.
        EXPECT_LT (rises.front(), pulseAt) << "the clock ran before the pulse";
    }
}

// The same keyboard runs both pulse levels in turn. The 2 V pulses step 0, 4, 7, 0, 4, one note
// for each rising edge, sampled on the edge's sub-step.
TEST (TouchKeysClock, ExternalClockAloneStepsTheSequenceOnRisingEdges)
{
    nv::TouchKeys k;
    k.kbMode = nv::TouchKeys::kArpeggiator;
    for (const int key : { 0, 4, 7 })
        k.press (key, 1.0f, false, -1);
    std::vector<int> notes;
    // Pulses every 1000 sub-steps, 200 high: 2 V (above 1.5 V) and 1 V (below).
    for (const float high : { 2.0f, 1.0f })
    {
        notes.clear();
        int ticksSeen = 0;
        for (int i = 0; i < 5000; ++i)
        {
            const float clk = (i % 1000) < 200 ? high : 0.0f;
            // A tick is detected as any change of arpIndex during the sub-step.
            const int before = k.arpIndex;
            k.step (clk, 0.0f, kRate, false, 120.0, 0.0);
            if (k.arpIndex != before)
                ++ticksSeen;
            if (i % 1000 == 0 && high > 1.5f)
                notes.push_back (k.currentNote);
        }
        if (high > 1.5f)
            EXPECT_EQ (notes, (std::vector<int> { 0, 4, 7, 0, 4 }));
        else
            EXPECT_EQ (ticksSeen, 0) << "1 V pulses are below the threshold; the internal clock stays silenced";
    }
}

TEST (TouchKeysClock, ResetRestartsArpeggiatorAndSequencer)
{
    {
        nv::TouchKeys k;
        k.kbMode = nv::TouchKeys::kArpeggiator;
        for (const int key : { 0, 4, 7 })
            k.press (key, 1.0f, false, -1);
        EXPECT_EQ (gateNotes (k, 2), (std::vector<int> { 0, 4 }));
        // Reset is held high for 11 sub-steps in total; arpIndex -1 means the next note starts the
        // list again, at 0 rather than at 7.
        run (k, 1, 0.0f, 5.0f);
        run (k, 10, 0.0f, 5.0f); // a held reset is one reset
        EXPECT_EQ (k.arpIndex, -1);
        EXPECT_EQ (gateNotes (k, 3), (std::vector<int> { 0, 4, 7 }));
    }
    {
        nv::TouchKeys k;
        k.kbMode = nv::TouchKeys::kSequencer;
        // std::copy loads the steps straight into keySeq, and keySeqLength says how many are used.
        const int seq[4] = { 0, 3, 5, 7 };
        std::copy (seq, seq + 4, k.keySeq);
        k.keySeqLength = 4;
        k.press (0, 1.0f, false, -1);
        EXPECT_EQ (gateNotes (k, 3), (std::vector<int> { 0, 3, 5 }));
        // A 2 V reset also sets the sequencer back to -1, so it plays from step 0 again.
        run (k, 1, 0.0f, 2.0f);
        EXPECT_EQ (k.seqPos, -1);
        EXPECT_EQ (gateNotes (k, 2), (std::vector<int> { 0, 3 }));
    }
}

TEST (TouchKeysSequencer, PlaysRecordedStepsWithRestsAndTransposes)
{
    // Returns a fresh keyboard set to sequence 0, 3, rest (-1), 7.
    auto makeKeys = [] {
        nv::TouchKeys k;
        k.kbMode = nv::TouchKeys::kSequencer;
        const int seq[4] = { 0, 3, -1, 7 };
        std::copy (seq, seq + 4, k.keySeq);
        k.keySeqLength = 4;
        return k;
    };

    // No key held, not recording: the steps move the pitch (0, 3, rest, 7) with no gate.
    {
        nv::TouchKeys k;
        k.kbMode = nv::TouchKeys::kSequencer;
        const int seq[4] = { 0, 3, -1, 7 };
        std::copy (seq, seq + 4, k.keySeq);
        k.keySeqLength = 4;
        // currentNote starts at 11, a value the sequence never plays, so the first recorded pitch
        // must come from the first step.
        k.currentNote = 11;
        std::vector<int> perStep;
        int lastPos = k.seqPos;
        // Five 6000 sub-step steps plus 10 sub-steps, so the wrap back to step 0 is seen. The rest
        // keeps the pitch at 3.
        for (int i = 0; i < 5 * 6000 + 10; ++i)
        {
            run (k, 1);
            EXPECT_FALSE (gateOn (k));
            if (k.seqPos != lastPos)
            {
                perStep.push_back (k.currentNote);
                lastPos = k.seqPos;
            }
        }
        EXPECT_EQ (perStep, (std::vector<int> { 0, 3, 3, 7, 0 })) << "the rest keeps the pitch";
    }

    // Key 5 held: 5, 8, rest, 12, and the rest has no gate.
    {
        auto k = makeKeys();
        k.press (5, 1.0f, false, -1);
        // Each entry is the note of one step, marked true if a gate rose during that step.
        std::vector<std::pair<int, bool>> perStep; // note, a gate started in this step
        int lastPos = -1;
        bool was = false;
        // 100 sub-steps short of five full steps, so the fifth step is counted without starting a
        // sixth.
        for (int i = 0; i < 5 * 6000 - 100; ++i) // five steps
        {
            run (k, 1);
            if (k.seqPos != lastPos)
            {
                perStep.push_back ({ k.currentNote, false });
                lastPos = k.seqPos;
            }
            if (gateOn (k) && ! was)
                perStep.back().second = true;
            was = gateOn (k);
        }
        const std::vector<std::pair<int, bool>> expected { { 5, true }, { 8, true }, { 8, false }, { 12, true }, { 5, true } };
        EXPECT_EQ (perStep, expected) << "5, 8, rest (no gate), 12, 5";
    }

    // The length setting shortens the loop to its first steps.
    {
        auto k = makeKeys();
        // kbSeqLength 2 loops over only the first two recorded steps, 0 and 3.
        k.kbSeqLength = 2;
        k.press (0, 1.0f, false, -1);
        EXPECT_EQ (gateNotes (k, 5), (std::vector<int> { 0, 3, 0, 3, 0 }));
    }
}

TEST (TouchKeysSequencer, RecordingStoresPressedKeysUpToSixteen)
{
    nv::TouchKeys k;
    k.kbMode = nv::TouchKeys::kSequencer;
    k.seqRecording = true;
    // Twenty keys, 1, 3, … 39, are pressed and released with 100 sub-steps each way. Only the
    // first 16 are stored.
    for (int key = 0; key < 20; ++key)
    {
        k.press (key * 2 + 1, 1.0f, false, -1);
        run (k, 100);
        k.release (key * 2 + 1);
        run (k, 100);
    }
    EXPECT_EQ (k.keySeqLength, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (k.keySeq[i], i * 2 + 1);

    // While recording with no key down the sequence does not run.
    const int pos = k.seqPos;
    // While recording with no key down, a whole second passes without seqPos moving.
    run (k, kSecond);
    EXPECT_EQ (k.seqPos, pos);

    // Recording off: it plays back from the start.
    k.seqRecording = false;
    k.seqPos = -1;
    // seqPos is set to -1 so playback starts at the first step, and key 1 plays the recorded steps
    // as they are: 1, 3, 5.
    k.press (1, 1.0f, false, -1);
    EXPECT_EQ (gateNotes (k, 3), (std::vector<int> { 1, 3, 5 }));
}

TEST (TouchKeysPitch, PortamentoTimeConstantAndVibrato)
{
    // kbPorta 0 jumps in one sub-step; kbPorta 1 glides with a 1.2 s time constant.
    {
        nv::TouchKeys k;
        k.press (12, 1.0f, false, -1);
        run (k, 1);
        EXPECT_FLOAT_EQ (k.pitchOut, 1.0f);
    }
    {
        nv::TouchKeys k;
        k.kbPorta = 1.0f;
        k.press (12, 1.0f, false, -1);
        run (k, (int) (1.2f * kRate));
        // After one 1.2 s time constant the glide has covered 1 - e^-1 ≈ 0.632 of the way to key
        // 12 (1 V).
        EXPECT_NEAR (k.glide, 1.0f - std::exp (-1.0f), 2.0e-3f);
        k.kbPorta = 0.5f; // 0.3 s
        k.press (0, 1.0f, false, -1);
        const float from = k.glide;
        run (k, (int) (0.3f * kRate));
        // The glide back to key 0 with a 0.3 s time constant keeps e^-1 of the value it started
        // from.
        EXPECT_NEAR (k.glide, from * std::exp (-1.0f), 2.0e-3f);
    }

    // Vibrato: 0.08 V at full depth, 0.5 Hz at speed 0 and 9.5 Hz at speed 1.
    for (const float speed : { 0.0f, 1.0f })
    {
        nv::TouchKeys k;
        k.kbVibDepth = 1.0f;
        k.kbVibSpeed = speed;
        k.press (12, 1.0f, false, -1);
        float peak = 0.0f, prev = 0.0f;
        // Counts the sub-steps where the vibrato crosses upward through zero. Over 4 s that is 2
        // at 0.5 Hz and 38 at 9.5 Hz, with one allowed either way.
        int upCrossings = 0;
        for (int i = 0; i < 4 * kSecond; ++i)
        {
            run (k, 1);
            const float v = k.pitchOut - 1.0f;
            peak = std::max (peak, std::fabs (v));
            upCrossings += (prev < 0.0f && v >= 0.0f) ? 1 : 0;
            prev = v;
        }
        // Full depth swings ±0.08 V around the 1 V of key 12.
        EXPECT_NEAR (peak, 0.08f, 1.0e-4f);
        EXPECT_NEAR (upCrossings, speed > 0.5f ? 38 : 2, 1) << speed;
    }
}

// A keyboard whose pitch is not wanted for a while (nothing reads kb_voct)
// moves its glide and vibrato on as before: the first wanted step's pitch has
// the bits of a keyboard that computed it on every step.
TEST (TouchKeysPitch, PitchLeftOutWhileUnwantedComesBackWithTheSameBits)
{
    struct Case
    {
        float porta, vibDepth, vibSpeed;
        int unwantedFrom, unwantedTo; // steps without pitch
    } const cases[] = {
        { 0.0f, 1.0f, 0.7f, 10, 5000 },   // vibrato only
        { 0.8f, 0.5f, 0.2f, 0, 20000 },   // a glide under way all through
        { 0.3f, 0.0f, 0.0f, 100, 101 },   // no vibrato, one step left out
    };
    for (const auto& c : cases)
    {
        nv::TouchKeys always, sometimes;
        for (nv::TouchKeys* k : { &always, &sometimes })
        {
            k->kbPorta = c.porta;
            k->kbVibDepth = c.vibDepth;
            k->kbVibSpeed = c.vibSpeed;
            k->press (19, 1.0f, false, -1);
        }
        for (int i = 0; i < c.unwantedTo + 200; ++i)
        {
            // Set before each step, so `sometimes` skips its pitch output for exactly the steps
            // [unwantedFrom, unwantedTo).
            sometimes.pitchWanted = ! (i >= c.unwantedFrom && i < c.unwantedTo);
            run (always, 1);
            run (sometimes, 1);
            if (sometimes.pitchWanted)
            {
                // The floats are compared as raw bits, so even a one-bit difference fails the
                // test.
                uint32_t a, b;
                std::memcpy (&a, &always.pitchOut, sizeof a);
                std::memcpy (&b, &sometimes.pitchOut, sizeof b);
                ASSERT_EQ (a, b) << "step " << i << ", left out " << c.unwantedFrom << ".." << c.unwantedTo;
            }
        }
        // Checks that the compared pitch is not a trivial zero on both keyboards.
        EXPECT_NE (always.pitchOut, 0.0f);
    }
}

// Runs one key held for `seconds` with legato (no start gap) and records the
// pressure envelope.
std::vector<float> pressureRun (nv::TouchKeys& k, float seconds, float velocity = 1.0f)
{
    // Legato turns off the start gap, so the envelope begins on the first sub-step. Called again
    // on the same keyboard, it presses key 0 again.
    k.kbLegato = true;
    k.press (0, velocity, false, -1);
    std::vector<float> env;
    for (int i = 0; i < (int) (seconds * kRate); ++i)
    {
        run (k, 1);
        env.push_back (k.pressureEnv);
    }
    return env;
}

TEST (TouchKeysPressure, RiseAndFallTimeConstants)
{
    nv::TouchKeys k;
    k.kbPressureMode = nv::TouchKeys::kAsr;
    k.kbRise = 0.0f; // 2 ms
    k.kbFall = 1.0f; // 3.002 s
    const auto env = pressureRun (k, 0.5f);
    // kbRise 0 is a 2 ms time constant. env[95] is the 96th sub-step, which is 2 ms, so the
    // envelope is at 1 - e^-1 ≈ 0.632.
    EXPECT_NEAR (env[95], 1.0f - std::exp (-1.0f), 2.0e-3f) << "after 2 ms";
    EXPECT_NEAR (env.back(), 1.0f, 1.0e-4f) << "ASR holds while the gate is on";
    k.release (0);
    run (k, (int) (3.002f * kRate));
    // kbFall 1 is a 3.002 s time constant, so after that long the envelope falls from about 1 to
    // e^-1 ≈ 0.368.
    EXPECT_NEAR (k.pressureEnv, std::exp (-1.0f), 2.0e-3f);
}

TEST (TouchKeysPressure, PressureModeFollowsTheVelocity)
{
    nv::TouchKeys k;
    k.kbRise = 0.0f;
    k.kbFall = 0.0f;
    // The mode is left at its default. With 2 ms time constants, 0.1 s is fifty time constants, so
    // the envelope has settled on the velocity, 0.5.
    const auto env = pressureRun (k, 0.1f, 0.5f);
    EXPECT_NEAR (env.back(), 0.5f, 1.0e-3f);
    k.release (0);
    run (k, kSecond / 10);
    EXPECT_NEAR (k.pressureEnv, 0.0f, 1.0e-3f);
}

TEST (TouchKeysPressure, AdRisesToAbout098ThenFallsUnderTheGate)
{
    nv::TouchKeys k;
    k.kbPressureMode = nv::TouchKeys::kAd;
    k.kbRise = 0.1f; // 32 ms
    k.kbFall = 0.1f;
    // The 32 ms rise peaks between 0.98 and 0.99, then falls below 1e-3 within 2 s while gateL is
    // still at 10 V.
    const auto env = pressureRun (k, 2.0f);
    const float peak = *std::max_element (env.begin(), env.end());
    EXPECT_GT (peak, 0.98f);
    EXPECT_LT (peak, 0.99f);
    EXPECT_LT (env.back(), 1.0e-3f);
    EXPECT_EQ (k.gateL, 10.0f) << "the gate is still on";
}

TEST (TouchKeysPressure, LoopCyclesWhileTheGateIsOn)
{
    nv::TouchKeys k;
    k.kbPressureMode = nv::TouchKeys::kLoop;
    k.kbRise = 0.1f;
    k.kbFall = 0.1f;
    // Each way takes ln(0.98 / 0.02) = ln 49 ≈ 3.9 time constants, or about 0.125 s at 32 ms, so a
    // cycle is about 0.25 s. That is about eight upward crossings of 0.5 in 2 s, and 6 to 9 are
    // accepted.
    const auto env = pressureRun (k, 2.0f);
    int rises = 0;
    for (size_t i = 1; i < env.size(); ++i)
        rises += (env[i - 1] < 0.5f && env[i] >= 0.5f) ? 1 : 0;
    // Each way takes about ln(0.98 / 0.02) time constants: ~0.25 s a cycle.
    EXPECT_GE (rises, 6);
    EXPECT_LE (rises, 9);
    // Top and bottom are measured only over the second half of the run, after the start-up has
    // passed.
    const float top = *std::max_element (env.begin() + kSecond, env.end());
    const float bottom = *std::min_element (env.begin() + kSecond, env.end());
    EXPECT_GT (top, 0.98f);
    EXPECT_LT (bottom, 0.02f);
    k.release (0);
    run (k, kSecond);
    EXPECT_LT (k.pressureEnv, 1.0e-3f) << "no gate, no loop";
}

TEST (TouchKeysPressure, RandomHoldsOneLevelPerGate)
{
    nv::TouchKeys k;
    k.kbPressureMode = nv::TouchKeys::kRandomLevel;
    k.kbRise = 0.0f;
    k.kbFall = 0.0f;
    std::vector<float> levels;
    // Each pass is a new gate on the same keyboard, and each gate takes a level in [0, 1) that
    // holds from the middle of the gate to its end.
    for (int gate = 0; gate < 6; ++gate)
    {
        const auto env = pressureRun (k, 0.2f);
        const float level = k.randomPressure;
        EXPECT_GE (level, 0.0f);
        EXPECT_LT (level, 1.0f);
        EXPECT_NEAR (env.back(), level, 1.0e-3f);
        EXPECT_NEAR (env[env.size() / 2], level, 1.0e-3f) << "held for the whole gate";
        levels.push_back (level);
        k.release (0);
        run (k, kSecond / 10);
        EXPECT_LT (k.pressureEnv, 1.0e-3f);
    }
    std::sort (levels.begin(), levels.end());
    // After sorting, unique returns end() only if no two of the six levels are equal.
    EXPECT_EQ (std::unique (levels.begin(), levels.end()), levels.end()) << "a new level for each gate";
}

TEST (TouchKeysState, InitialValuesAndNoAllocationWhilePlaying)
{
    nv::TouchKeys k;
    EXPECT_EQ (k.arpIndex, -1);
    EXPECT_EQ (k.pingDir, 1);
    EXPECT_EQ (k.seqPos, -1);
    EXPECT_EQ (k.hostTick, -1);
    // extClockCount starts above two seconds' worth of sub-steps at the highest tested rate (192
    // kHz). The cable test expects it below two seconds at 48 kHz just after an external tick.
    EXPECT_GT (k.extClockCount, 2 * 192000);
    EXPECT_TRUE (k.internalClock);
    EXPECT_EQ (k.rng, 42u);
    EXPECT_FLOAT_EQ (k.pressure, 0.8f);
    EXPECT_FLOAT_EQ (k.randomPressure, 0.5f);
    // The lists start with room for 32 keys; the loop below keeps 32 down at once.
    EXPECT_GE (k.held.capacity(), 32u);
    EXPECT_GE (k.arpList.capacity(), 32u);
    EXPECT_GE (k.sortedList.capacity(), 32u);

    // 32 keys down at once, in every mode, move no list storage.
    for (const int mode : { 0, 1, 2 })
    {
        k.kbMode = mode;
        k.kbDirection = nv::TouchKeys::kRandom;
        const auto* heldData = k.held.data();
        const auto* arpData = k.arpList.data();
        const auto* sortedData = k.sortedList.data();
        for (int key = 0; key < 32; ++key)
        {
            k.press (31 - key, 1.0f, key % 2 == 0, -1);
            run (k, 500);
        }
        for (int key = 0; key < 32; ++key)
            k.release (key);
        k.clear();
        // An unchanged data() pointer means the vector was not reallocated while playing.
        EXPECT_EQ (k.held.data(), heldData) << mode;
        EXPECT_EQ (k.arpList.data(), arpData) << mode;
        EXPECT_EQ (k.sortedList.data(), sortedData) << mode;
    }
}

// ---- Inside the engine ---------------------------------------------------

TEST (TouchKeysEngine, JacksCarryPitchGatesAndPressure)
{
    // Oversampling factors 1, 2 and 4. The gap is 2 ms at any rate, so the first 32 samples (0.67
    // ms) are still inside it, while 128 samples (2.67 ms) are past it.
    for (const int factor : { 1, 2, 4 })
    {
        nv::Engine9 e;
        e.prepare (48000.0, 64, factor);
        e.kbPressureMode = nv::TouchKeys::kAsr;
        // Key 12 is pressed as a right-hand key, so kb_gater reads 10 V at once, before the gap
        // ends.
        e.keys.press (12, 1.0f, true, -1);
        float outL[32], outR[32];

        e.render (outL, outR, nullptr, nullptr, 32);
        EXPECT_FLOAT_EQ (e.jackVolts[nv::jk9::kb_voct], 1.0f) << factor;
        EXPECT_EQ (e.jackVolts[nv::jk9::kb_gatel], 0.0f) << "inside the 2 ms start gap, " << factor;
        EXPECT_EQ (e.jackVolts[nv::jk9::kb_gater], 10.0f);

        for (int i = 0; i < 3; ++i)
            e.render (outL, outR, nullptr, nullptr, 32); // 128 samples: past 96
        EXPECT_EQ (e.jackVolts[nv::jk9::kb_gatel], 10.0f) << factor;
        EXPECT_GT (e.keys.pressureEnv, 0.0f);
        // The pressure jack carries 8 V times the envelope.
        EXPECT_FLOAT_EQ (e.jackVolts[nv::jk9::kb_press], 8.0f * e.keys.pressureEnv);
    }
}

TEST (TouchKeysEngine, ProcessorNamesReachTheKeyboard)
{
    nv::Engine9 e;
    // Settings written through the engine's names show up in e.keys, and a key recorded through
    // e.keys shows up in the engine's keySeqLength and keySeq.
    e.kbMode = 2;
    e.kbHold = true;
    e.keySeq[3] = 9;
    e.keySeqLength = 4;
    e.seqRecording = true;
    EXPECT_EQ (e.keys.kbMode, 2);
    EXPECT_TRUE (e.keys.kbHold);
    EXPECT_EQ (e.keys.keySeq[3], 9);
    EXPECT_EQ (e.keys.keySeqLength, 4);
    e.keys.press (5, 1.0f, false, -1); // recorded
    EXPECT_EQ (e.keySeqLength, 5);
    EXPECT_EQ (e.keySeq[4], 5);
}

TEST (TouchKeysEngine, ClockAndResetJacksAreReadThroughCables)
{
    // kb_gatel patched into kb_clkin: the keyboard's own gate clocks it, and
    // that external tick silences the internal clock.
    nv::Engine9 e;
    e.prepare (48000.0, 64, 1);
    // cableSource maps a destination jack to the jack that feeds it. Eight 32-sample renders (256
    // samples) pass the 96-sample gap, so the gate has risen and reached the clock input.
    e.cableSource[nv::jk9::kb_clkin] = (int8_t) nv::jk9::kb_gatel;
    e.keys.press (0, 1.0f, false, -1);
    float outL[32], outR[32];
    for (int i = 0; i < 8; ++i)
        e.render (outL, outR, nullptr, nullptr, 32);
    EXPECT_LT (e.keys.extClockCount, 2 * 48000);
    EXPECT_TRUE (e.keys.clockHigh);

    // kb_gatel into kb_reset restarts the arpeggiator at every step.
    nv::Engine9 a;
    a.prepare (48000.0, 64, 1);
    // Each gate rise resets the arpeggiator, so every note played is the first in the list, 0.
    a.cableSource[nv::jk9::kb_reset] = (int8_t) nv::jk9::kb_gatel;
    a.kbMode = nv::TouchKeys::kArpeggiator;
    for (const int key : { 0, 4, 7 })
        a.keys.press (key, 1.0f, false, -1);
    std::vector<int> notes;
    bool was = false;
    // One second in 32-sample blocks is 1500 renders.
    for (int i = 0; i < 48000 / 32; ++i)
    {
        a.render (outL, outR, nullptr, nullptr, 32);
        const bool on = a.jackVolts[nv::jk9::kb_gatel] > 5.0f;
        if (on && ! was)
            notes.push_back (a.keys.currentNote);
        was = on;
    }
    ASSERT_GE (notes.size(), 4u);
    for (const int n : notes)
        EXPECT_EQ (n, 0);
}

} // namespace
