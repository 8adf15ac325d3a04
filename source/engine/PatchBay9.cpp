/*
 * Finds a jack's index by scanning the jacks table in order and comparing ids with strcmp; an
 * unknown id gives -1.
 */
#include "engine/PatchBay9.h"

#include <cstring>

namespace nv::jk9
{

int jackIndex (const char* id)
{
    for (int i = 0; i < kJackCount; ++i)
        if (std::strcmp (jacks[i].id, id) == 0)
            return i;
    return -1;
}

} // namespace nv::jk9
