// The touch keyboard inside the engine's sub-step.

#include "engine/Engine9.h"

namespace nv
{

void Engine9::stepKeys (double ppq)
{
    keys.stepPrepared (jack (jk9::kb_clkin), jack (jk9::kb_reset), osRate, keysHostClock, hostBpm, ppq);
    jackVolts[jk9::kb_voct] = keys.pitchOut;
    jackVolts[jk9::kb_gatel] = keys.gateL;
    jackVolts[jk9::kb_gater] = keys.gateR;
    jackVolts[jk9::kb_press] = 8.0f * keys.pressureEnv;
}

} // namespace nv
