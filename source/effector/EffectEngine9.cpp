#include "effector/EffectEngine9.h"

namespace nv
{

void EffectEngine9::prepare (float, float ratio)
{
    xRatio = ratio;
    reset();
}

void EffectEngine9::reset() {}

float EffectEngine9::process (float, float, float, float)
{
    return 0.0f;
}

} // namespace nv
