/*
 * Queues one plate gesture for the audio thread, which drains the ring with takePlates.
 */
#include "processor/Commands9.h"

bool Commands9::pushPlate (int plate, float pressure)
{
    if (plateFifo.getFreeSpace() < 1)
        return false;
    const auto scope = plateFifo.write (1);
    // The one reserved slot lies in whichever block is non-empty.
    if (scope.blockSize1 > 0)
        plateStorage[(size_t) scope.startIndex1] = { plate, pressure };
    else if (scope.blockSize2 > 0)
        plateStorage[(size_t) scope.startIndex2] = { plate, pressure };
    return scope.blockSize1 + scope.blockSize2 > 0;
}
