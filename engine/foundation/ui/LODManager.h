#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** A component that can lower the drawing detail of everything inside it: the network editor
    does so when it is zoomed out, so that large networks stay quick to draw. Level 0 is full
    detail; higher levels let editors skip grids, fills and rounded shapes.

    Message thread.
*/
class LODManager
{
public:
    virtual ~LODManager() = default;

    int getLODLevel() const noexcept                { return lodLevel; }
    void setLODLevel (int newLevel) noexcept        { lodLevel = newLevel; }

    /** The level of the nearest parent of c (c itself excluded) that is an LODManager; 0 when
        there is none.
    */
    static int getLevelOfDetail (const juce::Component* c) noexcept
    {
        if (c == nullptr)
            return 0;

        for (auto* p = c->getParentComponent(); p != nullptr; p = p->getParentComponent())
            if (auto* m = dynamic_cast<const LODManager*> (p))
                return m->getLODLevel();

        return 0;
    }

private:
    int lodLevel = 0;
};

} // namespace orvo
