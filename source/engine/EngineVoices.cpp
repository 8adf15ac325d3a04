// The six drone voices inside the engine's sub-step.

#include "engine/Engine9.h"

namespace nv
{

void Engine9::setupVoices()
{
    for (auto& voice : classic)
        voice.updateBlock();
    for (auto& voice : ember)
        voice.updateBlock();
}

void Engine9::stepDrones (float* droneOut)
{
    for (int d = 0; d < 6; ++d)
        droneOut[d] = 0.0f;
}

} // namespace nv
