#include "engine/TouchKeys.h"

#include "engine/Dsp9.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nv
{

namespace
{
uint32_t bitsOf (float x)
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}
} // namespace

const std::vector<Scale9>& scales9()
{
    static const std::vector<Scale9> table {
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
    return table;
}

int plateKey9 (int plate, int scale, int root)
{
    const auto& table = scales9();
    const auto& steps = table[(size_t) std::clamp (scale, 0, (int) table.size() - 1)].steps;
    const int n = (int) steps.size();
    const int p = std::max (plate, 0);
    return (p / n) * 12 + root + steps[(size_t) (p % n)];
}

TouchKeys::TouchKeys()
{
    // Room for every key there can be at once (each of the 128 MIDI notes and
    // every plate note, no key twice), so that pressing keys never allocates
    // on the audio thread, even when a sequencer leaves notes hanging.
    held.reserve (256);
    arpList.reserve (256);
    sortedList.reserve (256);
    // Build the scale table here, on the thread that makes the engine, not
    // on the audio thread at the first plate touch.
    (void) scales9();
}

void TouchKeys::press (int key, float newPressure, bool right, int)
{
    if (! std::isfinite (newPressure))
        newPressure = 0.0f;
    newPressure = clampf (newPressure, 0.0f, 1.0f);

    held.erase (std::remove_if (held.begin(), held.end(), [key] (const Held& h) { return h.key == key; }), held.end());
    held.push_back ({ key, newPressure, right });

    if (std::find (arpList.begin(), arpList.end(), key) == arpList.end())
        arpList.push_back (key);

    // The first key after every key was lifted replaces a latched chord.
    if (kbHold && allReleased)
    {
        arpList.clear();
        arpList.push_back (key);
    }
    // Any press ends "all released", also one made while HOLD was off, so that
    // switching HOLD on under held keys does not let the next key replace them.
    allReleased = false;

    if (seqRecording && keySeqLength >= 0 && keySeqLength <= 15)
        keySeq[keySeqLength++] = key;

    if (kbMode == kArpeggiator || kbMode == kSequencer)
    {
        // The first key of a phrase plays (almost) at once on the internal clock.
        if (held.size() == 1 && internalClock)
            clockPhase = 0.999;
    }
    else
    {
        currentNote = key;
        newNote = true;
    }

    pressure = newPressure;
}

void TouchKeys::release (int key)
{
    held.erase (std::remove_if (held.begin(), held.end(), [key] (const Held& h) { return h.key == key; }), held.end());
    if (! kbHold)
        arpList.erase (std::remove (arpList.begin(), arpList.end(), key), arpList.end());

    if (held.empty())
    {
        allReleased = true;
        return;
    }

    // Last-note priority: fall back to the latest key still held. Only a change
    // of the sounding note retriggers; lifting a silent key (or a MIDI drone
    // key's note) leaves the gate alone.
    if (kbMode != kArpeggiator && kbMode != kSequencer)
    {
        const int last = held.back().key;
        if (last != currentNote)
        {
            currentNote = last;
            if (! kbLegato)
                newNote = true;
        }
    }
}

void TouchKeys::clear()
{
    held.clear();
    arpList.clear();
}

bool TouchKeys::chooseNote (int& note)
{
    const bool active = ! held.empty() || (kbHold && ! arpList.empty());

    if (kbMode == kArpeggiator && active)
    {
        if (arpList.empty())
        {
            note = currentNote;
            return true;
        }
        const int n = (int) arpList.size();
        int index = 0;
        const std::vector<int>* list = &arpList;
        if (kbDirection == kOrder)
        {
            index = (arpIndex + 1) % n;
        }
        else
        {
            sortedList.assign (arpList.begin(), arpList.end());
            std::sort (sortedList.begin(), sortedList.end());
            list = &sortedList;

            switch (kbDirection)
            {
                case kBackward:
                    index = (arpIndex < 1 ? n : arpIndex) - 1;
                    break;
                case kRandom:
                    index = (int) ((float) n * unipolarNoise (rng)) % n;
                    break;
                case kPingPong:
                    if (n == 1)
                    {
                        index = 0;
                    }
                    else
                    {
                        index = arpIndex + pingDir;
                        if (index >= n)
                        {
                            index = n - 2;
                            pingDir = -1;
                        }
                        else if (index < 0)
                        {
                            index = 1;
                            pingDir = 1;
                        }
                    }
                    break;
                default: // Forward
                    index = (arpIndex + 1) % n;
                    break;
            }
        }
        arpIndex = index;
        note = (*list)[(size_t) std::clamp (index, 0, n - 1)];
        return true;
    }

    if (kbMode == kSequencer && keySeqLength >= 1 && (active || ! seqRecording))
    {
        const int length = std::clamp (std::min (std::max (kbSeqLength, 2), keySeqLength), 1, 16);
        seqPos = (std::max (seqPos, -1) + 1) % length;
        // The held key transposes the sequence so that its first step lands on it.
        const int base = held.empty() ? 0 : held.back().key - keySeq[0];
        if (keySeq[seqPos] < 0)
            return false; // a rest
        note = base + keySeq[seqPos];
        return true;
    }

    return false;
}

// The coefficients change only with their settings: the checks stay inline
// in step(), the exponentials in the functions below.
inline float TouchKeys::glideCoef (float osRate)
{
    if (kbPorta <= 0.0f)
        return 1.0f;
    if (kbPorta != glidePorta || osRate != glideRate)
        updateGlideCoef (osRate);
    return glideK;
}

void TouchKeys::updateGlideCoef (float osRate)
{
    glidePorta = kbPorta;
    glideRate = osRate;
    const double samples = std::max (1.2 * (double) kbPorta * (double) kbPorta * (double) osRate, 1.0e-5);
    glideK = (float) (1.0 - std::exp (-1.0 / samples));
}

inline float TouchKeys::envCoef (float time, float osRate, float& cachedTime, float& cachedRate, float& cachedCoef)
{
    if (time != cachedTime || osRate != cachedRate)
        updateEnvCoef (time, osRate, cachedTime, cachedRate, cachedCoef);
    return cachedCoef;
}

void TouchKeys::updateEnvCoef (float time, float osRate, float& cachedTime, float& cachedRate, float& cachedCoef)
{
    cachedTime = time;
    cachedRate = osRate;
    const double tau = 0.002 + 3.0 * (double) time * (double) time; // seconds
    const double exponent = std::max (-1.0 / (tau * (double) osRate), -99999.99999999999);
    cachedCoef = (float) (1.0 - std::exp (exponent));
}

void TouchKeys::prepareBlock (float osRate)
{
    // Every cached increment and coefficient is a pure function of its
    // settings and the rate: building them all now gives the bits each
    // sub-step's check would have built.
    const int division = std::clamp (kbDivision, 0, 3);
    const uint32_t tempoBits = bitsOf (kbTempo), rateBits = bitsOf (osRate);
    if (tempoBits != clockKeyTempo || rateBits != clockKeyRate || division != clockKeyDivision)
    {
        static constexpr double kDivisions[4] = { 1.0, 0.5, 0.25, 0.125 };
        clockKeyTempo = tempoBits;
        clockKeyRate = rateBits;
        clockKeyDivision = division;
        clockInc = std::max ((double) kbTempo, 1.0) / 60.0 / kDivisions[division] / (double) osRate;
    }
    if (! vibIncValid || bitsOf (kbVibSpeed) != vibKeySpeed || rateBits != vibKeyRate)
    {
        vibIncValid = true;
        vibKeySpeed = bitsOf (kbVibSpeed);
        vibKeyRate = rateBits;
        vibInc = (9.0f * kbVibSpeed + 0.5f) / osRate;
    }
    glideCoef (osRate);
    envCoef (kbRise, osRate, riseTime, riseRate, riseK);
    envCoef (kbFall, osRate, fallTime, fallRate, fallK);

    // The held keys only change between calls (a HOLD switched off rebuilds
    // the latch from them, which leaves `active` as it finds it).
    blockTwoSeconds = (int32_t) (2.0f * osRate);
    blockActive = ! held.empty() || (kbHold && ! arpList.empty());
    blockGateR = std::any_of (held.begin(), held.end(), [] (const Held& h) { return h.right; }) ? 10.0f : 0.0f;
}

void TouchKeys::step (float clk, float rst, float osRate, bool hostClock, double hostBpm, double ppq)
{
    stepImpl<true> (clk, rst, osRate, hostClock, hostBpm, ppq);
}

void TouchKeys::stepPrepared (float clk, float rst, float osRate, bool hostClock, double hostBpm, double ppq)
{
    stepImpl<false> (clk, rst, osRate, hostClock, hostBpm, ppq);
}

template <bool kCheck>
inline void TouchKeys::stepImpl (float clk, float rst, float osRate, bool hostClock, double hostBpm, double ppq)
{
    const float rate = osRate;

    // 1. Switching HOLD off replaces the latch by the keys actually held.
    if (prevHold && ! kbHold)
    {
        arpList.clear();
        for (const auto& h : held)
            if (std::find (arpList.begin(), arpList.end(), h.key) == arpList.end())
                arpList.push_back (h.key);
        if (held.empty())
            allReleased = true;
    }
    prevHold = kbHold;

    // 2. Tempo and step length (in beats).
    const double internalTempo = std::max ((double) kbTempo, 1.0);
    const double tempo = hostClock ? (hostBpm > 1.0 ? hostBpm : 1.0) : internalTempo;
    // 1 / 2^n is exact: the table holds the same doubles the division gives.
    static constexpr double kDivisions[4] = { 1.0, 0.5, 0.25, 0.125 };
    const int division = std::clamp (kbDivision, 0, 3);
    const double div = kDivisions[division];

    // 3. External clock: a rising edge is a step and silences the other
    // clocks for two seconds.
    bool tick = false;
    const bool clkHigh = clk > 1.5f;
    if (clkHigh && ! clockHigh)
    {
        extClockCount = 0;
        tick = true;
    }
    clockHigh = clkHigh;
    const int32_t twoSeconds = kCheck ? (int32_t) (2.0f * rate) : blockTwoSeconds;
    if (extClockCount < twoSeconds)
        ++extClockCount;

    // 4. Host grid or internal clock.
    if (extClockCount >= twoSeconds)
    {
        if (hostClock)
        {
            const auto g = (int64_t) std::floor (ppq / div);
            if (g != hostTick)
            {
                tick = tick || hostTick >= 0;
                hostTick = g;
            }
            internalClock = false;
        }
        else
        {
            const uint32_t tempoBits = bitsOf (kbTempo), rateBits = bitsOf (rate);
            if (kCheck && (tempoBits != clockKeyTempo || rateBits != clockKeyRate || division != clockKeyDivision))
            {
                clockKeyTempo = tempoBits;
                clockKeyRate = rateBits;
                clockKeyDivision = division;
                clockInc = internalTempo / 60.0 / div / (double) rate;
            }
            clockPhase += clockInc;
            if (clockPhase >= 1.0)
            {
                tick = true;
                clockPhase -= std::floor (clockPhase);
            }
            internalClock = true;
        }
    }

    // 5. Reset restarts the arpeggiator and the sequencer.
    const bool rstHigh = rst > 1.5f;
    if (rstHigh && ! resetHigh)
    {
        arpIndex = -1;
        seqPos = -1;
    }
    resetHigh = rstHigh;

    // 6, 7.
    gateCount = std::max (gateCount - 1, 0);
    const bool active = kCheck ? ! held.empty() || (kbHold && ! arpList.empty()) : blockActive;

    // 8. A step of the arpeggiator or the sequencer; the gate lasts half a step.
    if (tick)
    {
        int note = 0;
        if (chooseNote (note))
        {
            currentNote = note;
            newNote = true;
            gateCount = (int) std::floor ((double) rate * 0.5 * 60.0 / tempo * div);
        }
    }

    // 9. Pitch: portamento, vibrato, bend.
    const int targetKey = currentNote + 12 * kbOctave - 24;
    if (targetKey != glideTargetKey)
    {
        glideTargetKey = targetKey;
        glideTarget = (float) targetKey / 12.0f;
    }
    const float target = glideTarget;
    glide += (target - glide) * (kCheck ? glideCoef (rate) : (kbPorta <= 0.0f ? 1.0f : glideK));
    if (kCheck && (! vibIncValid || bitsOf (kbVibSpeed) != vibKeySpeed || bitsOf (rate) != vibKeyRate))
    {
        vibIncValid = true;
        vibKeySpeed = bitsOf (kbVibSpeed);
        vibKeyRate = bitsOf (rate);
        vibInc = (9.0f * kbVibSpeed + 0.5f) / rate;
    }
    vibPhase += vibInc;
    if (vibPhase >= 1.0f)
        vibPhase -= 1.0f;
    if (pitchWanted)
    {
        const float vibrato = kbVibDepth != 0.0f ? std::sin (2.0f * kPi * vibPhase) * kbVibDepth * 0.08f : 0.0f;
        pitchOut = vibrato + glide + bend;
    }

    // 10. Gates.
    bool gateOn = false;
    if (kbMode == kArpeggiator || kbMode == kSequencer)
    {
        gateOn = gateCount > 0 && active;
    }
    else
    {
        gateOn = ! held.empty();
        if (newNote && ! kbLegato)
            retrigCount = 0.002f * rate; // a 2 ms gap so the envelopes start again
    }
    newNote = false;
    if (retrigCount >= 1.0f)
    {
        retrigCount -= 1.0f;
        gateOn = false;
    }
    gateL = gateOn ? 10.0f : 0.0f;
    gateR = ! kCheck ? blockGateR
                     : std::any_of (held.begin(), held.end(), [] (const Held& h) { return h.right; }) ? 10.0f : 0.0f;

    // 11. Pressure envelope target.
    float f = 0.0f;
    switch (kbPressureMode)
    {
        case kAsr:
            f = gateOn ? 1.0f : 0.0f;
            break;
        case kAd:
            if (gateOn && ! prevGate)
                adActive = true;
            f = adActive ? 1.0f : 0.0f;
            if (pressureEnv > 0.98f)
                adActive = false;
            break;
        case kLoop:
            if (gateOn)
            {
                if (pressureEnv > 0.98f)
                {
                    adActive = false;
                    f = 0.0f;
                }
                else if (pressureEnv < 0.02f)
                {
                    adActive = true;
                    f = 1.0f;
                }
                else
                {
                    f = adActive ? 1.0f : 0.0f;
                }
            }
            break;
        case kRandomLevel:
            if (gateOn)
            {
                if (! prevGate)
                    randomPressure = unipolarNoise (rng);
                f = randomPressure;
            }
            break;
        default: // Pressure
            f = gateOn ? pressure : 0.0f;
            break;
    }

    // 12. One-pole towards the target, with separate rise and fall times.
    prevGate = gateOn;
    const float k = ! kCheck ? (f > pressureEnv ? riseK : fallK)
                    : f > pressureEnv ? envCoef (kbRise, rate, riseTime, riseRate, riseK)
                                      : envCoef (kbFall, rate, fallTime, fallRate, fallK);
    pressureEnv += (f - pressureEnv) * k;
}

} // namespace nv
