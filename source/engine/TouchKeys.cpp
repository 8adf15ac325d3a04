#include "engine/TouchKeys.h"

#include <algorithm>

namespace nv
{

TouchKeys::TouchKeys()
{
    held.reserve (128);
    arpList.reserve (128);
}

void TouchKeys::press (int key, float pressure, bool right, int)
{
    held.erase (std::remove_if (held.begin(), held.end(), [key] (const Held& h) { return h.key == key; }), held.end());
    if (held.size() < held.capacity())
        held.push_back ({ key, pressure, right });
    if (std::find (arpList.begin(), arpList.end(), key) == arpList.end() && arpList.size() < arpList.capacity())
        arpList.push_back (key);
}

void TouchKeys::release (int key)
{
    held.erase (std::remove_if (held.begin(), held.end(), [key] (const Held& h) { return h.key == key; }), held.end());
    arpList.erase (std::remove (arpList.begin(), arpList.end(), key), arpList.end());
}

void TouchKeys::clear()
{
    held.clear();
    arpList.clear();
}

} // namespace nv
