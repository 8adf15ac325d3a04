// The filter pair inside the engine's sub-step.

#include "engine/Engine9.h"

namespace nv
{

void Engine9::stepFilters (float inL, float inR, float& outL, float& outR)
{
    filters.step (inL, inR, outL, outR);
}

} // namespace nv
