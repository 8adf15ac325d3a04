// The touch keyboard inside the engine's sub-step.

#include "engine/Engine9.h"

namespace nv
{

void Engine9::stepKeys() {}

} // namespace nv
