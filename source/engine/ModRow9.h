#pragma once

// The modulation row: LFO A and B, joystick, pulser, five-step sequencer,
// preamp and envelope follower.

namespace nv
{

struct ModRow9
{
    float lfoA = 0.0f, lfoB = 0.0f; // outputs, 0..10 V
    float preampSignal = 0.0f;      // preamp audio output
};

} // namespace nv
