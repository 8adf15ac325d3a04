#include "engine/ClassicVoice.h"

namespace nv
{

float ClassicVoice::process (float, float, float, float)
{
    return 0.0f;
}

} // namespace nv
