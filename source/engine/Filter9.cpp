#include "engine/Filter9.h"

namespace nv
{

void Filter9::step (float inL, float inR, float& outL, float& outR)
{
    outL = inL;
    outR = inR;
}

} // namespace nv
