#include "engine/Decimator.h"

namespace nv
{

void Decimator::prepare (int oversampling)
{
    stageCount = oversampling > 7 ? 3 : (oversampling >= 4 ? 2 : (oversampling >= 2 ? 1 : 0));
}

void Decimator::process (const float* in, float* out, int n)
{
    const int factor = 1 << stageCount;
    for (int i = 0; i < n; ++i)
        out[i] += in[i * factor + factor - 1];
}

} // namespace nv
