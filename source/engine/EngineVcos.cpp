// VCO A and B, their envelopes and VCAs inside the engine's sub-step.

#include "engine/Engine9.h"

namespace nv
{

void Engine9::stepVcos (float& vcoOutA, float& vcoOutB, float& vcaA, float& vcaB)
{
    vcoOutA = vcoOutB = 0.0f;
    vcaA = vcaB = 0.0f;
}

} // namespace nv
