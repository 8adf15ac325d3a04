#include "engine/Vco9.h"

namespace nv
{

float Vco9::process (int, int, float, float, float, float, float, float, float)
{
    return 0.0f;
}

void Adsr9::coefs (float, float, float, float) {}

} // namespace nv
