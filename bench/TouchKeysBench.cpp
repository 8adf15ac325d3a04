// Cost of one touch-keyboard sub-step, per mode, with three keys held,
// vibrato on and the AD pressure envelope running.

#include "engine/TouchKeys.h"

#include <benchmark/benchmark.h>

namespace
{

void touchKeysStep (benchmark::State& state)
{
    nv::TouchKeys k;
    k.kbMode = (int) state.range (0);
    k.kbDirection = nv::TouchKeys::kPingPong;
    k.kbVibDepth = 0.3f;
    k.kbPorta = 0.4f;
    k.kbPressureMode = nv::TouchKeys::kAd;
    k.kbTempo = 300.0f;
    k.kbDivision = 3;
    const int seq[4] = { 0, 3, -1, 7 };
    std::copy (seq, seq + 4, k.keySeq);
    k.keySeqLength = 4;
    for (const int key : { 7, 0, 4 })
        k.press (key, 0.8f, key > 3, -1);

    for (auto _ : state)
    {
        k.step (0.0f, 0.0f, 96000.0f, false, 120.0, 0.0);
        benchmark::DoNotOptimize (k.pitchOut);
        benchmark::DoNotOptimize (k.pressureEnv);
    }
    state.SetLabel (k.kbMode == 0 ? "keyboard" : (k.kbMode == 1 ? "arpeggiator" : "sequencer"));
}
BENCHMARK (touchKeysStep)->Arg (0)->Arg (1)->Arg (2);

} // namespace
