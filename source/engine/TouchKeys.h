#pragma once

// The twelve-plate touch keyboard: keyboard, arpeggiator and key sequencer.

#include <vector>

namespace nv
{

struct TouchKeys
{
    struct Held
    {
        int key = 0;
        float pressure = 0.0f;
        bool right = false;
    };

    std::vector<Held> held;   // keys held, in press order
    std::vector<int> arpList; // keys the arpeggiator plays

    float pitchOut = 0.0f;    // V/oct
    float gateL = 0.0f, gateR = 0.0f;
    float pressureEnv = 0.0f; // 0..1
    int seqPos = 0;

    TouchKeys();
    void press (int key, float pressure, bool right, int plate);
    void release (int key);
    void clear();
};

} // namespace nv
