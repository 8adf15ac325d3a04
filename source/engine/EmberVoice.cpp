#include "engine/EmberVoice.h"

namespace nv
{

float EmberVoice::process (float, float, float, float)
{
    sampled = false;
    return 0.0f;
}

} // namespace nv
