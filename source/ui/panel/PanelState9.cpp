#include "ui/panel/PanelState9.h"

namespace nv
{

const juce::Path& PanelCableView9::shape() const
{
    if (!shapeMade || shapePts != pts)
    {
        // The path keeps its storage: a moving rope is drawn without allocating.
        cachedShape.clear();
        cachedShape.startNewSubPath (pts[0]);
        for (int i = 0; i < kPoints - 2; ++i)
            cachedShape.quadraticTo (pts[(size_t) i + 1], (pts[(size_t) i + 1] + pts[(size_t) i + 2]) * 0.5f);
        cachedShape.lineTo (pts[kPoints - 1]);
        shapePts = pts;
        shapeMade = true;
    }
    return cachedShape;
}

} // namespace nv
