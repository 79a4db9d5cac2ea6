#include "scripting/processors/ControlHostHooks.h"

#include "engine/foundation/helpers/JsonReader.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "ui/controls/FloatingTilePopupHooks.h"
#include "ui/controls/panels/BorderPanel.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContainer.h"
#include "ui/floating_tiles/FloatingTileContent.h"
#include "ui/floating_tiles/FloatingTilePopup.h"

#include <map>
#include <set>

namespace orvo
{

namespace
{

/** Measures how deep the tiles of a script's popup data nest. Building a tile recurses once per
    level of "Content" lists, so an object that lists itself there, or a tree nested deeper than
    the stack allows, would overflow the stack; layout text is held to the same depth by the
    JSON reader. Only the lists the builder walks are measured: other properties are just stored.
    A tile listed in several places is measured once, and the walk stops at the limit, so the
    measuring itself stays cheap.
*/
struct TileDataDepth
{
    /** True when the tile tree holds no cycle and nests at most JsonReader::maxDepth levels
        of objects and lists deep.
    */
    static bool isBuildable (const juce::var& data)
    {
        TileDataDepth d;
        return d.heightOf (data, 1) >= 0;
    }

private:
    /** The levels from v down, 0 for what the builder does not enter; -1 for a cycle or too
        deep a nesting.
    */
    int heightOf (const juce::var& v, int depth)
    {
        if (auto* object = v.getDynamicObject())
        {
            return measure (object, depth, [&]
            {
                const auto children = object->getProperty (ContainerPropertyIds::Content);
                return children.isArray() ? heightOf (children, depth + 1) : 0;
            });
        }

        if (auto* list = v.getArray())
        {
            return measure (list, depth, [&]
            {
                int below = 0;

                // Only the objects of a list become tiles (an array counts as an object to var).
                for (const auto& child : *list)
                {
                    if (child.getDynamicObject() == nullptr)
                        continue;

                    const auto h = heightOf (child, depth + 1);

                    if (h < 0)
                        return -1;

                    below = juce::jmax (below, h);
                }

                return below;
            });
        }

        return 0;
    }

    template <typename HeightBelow>
    int measure (const void* key, int depth, HeightBelow&& heightBelow)
    {
        if (depth > JsonReader::maxDepth)
            return -1;

        if (auto known = heights.find (key); known != heights.end())
            return depth - 1 + known->second > JsonReader::maxDepth ? -1 : known->second;

        if (! onPath.insert (key).second)
            return -1;

        const auto below = heightBelow();
        onPath.erase (key);

        if (below < 0)
            return -1;

        heights[key] = below + 1;
        return below + 1;
    }

    std::map<const void*, int> heights;
    std::set<const void*> onPath;
};

juce::Component* showTilePopup (juce::Component& anchor, const juce::var& data, juce::Rectangle<int> area)
{
    if (! TileDataDepth::isBuildable (data))
        return nullptr;

    auto* enclosingTile = anchor.findParentComponentOfClass<FloatingTile>();

    if (enclosingTile == nullptr)
        return nullptr;

    // The popup's tile belongs to the controller of the interface the control is shown in.
    auto* root = enclosingTile->getRootFloatingTile();
    auto tile = std::make_unique<FloatingTile> (root->getMainController(), nullptr, data);
    tile->setOpaque (false);

    if (auto* content = tile->getContent())
        tile->setName (content->getBestTitle());

    tile->setSize (area.getWidth(), area.getHeight());
    return enclosingTile->showComponentInPopup (tile.release(), &anchor, area.getPosition());
}

void closeTilePopup (juce::Component& anchor, juce::Component& popup)
{
    auto* tilePopup = dynamic_cast<FloatingTilePopup*> (&popup);

    if (tilePopup == nullptr)
        return;

    auto* enclosingTile = anchor.findParentComponentOfClass<FloatingTile>();
    auto* root = enclosingTile != nullptr ? enclosingTile->getRootFloatingTile() : nullptr;

    // A popup the user detached is no longer the root's current one: closing the current one
    // would close another control's popup and leave this one open.
    if (root != nullptr && root->getCurrentPopup() == tilePopup)
        root->showComponentInPopup (nullptr, &anchor, {});
    else
        tilePopup->deleteAndClose();
}

bool isInsideTilePopup (juce::Component& c)
{
    return c.findParentComponentOfClass<FloatingTilePopup>() != nullptr;
}

void closePopupPanel (BorderPanel& panel)
{
    if (auto* content = panel.findParentComponentOfClass<ScriptContentComponent>())
        if (auto* sp = dynamic_cast<ScriptingApi::Content::ScriptPanel*> (content->getScriptComponentFor (&panel)))
            sp->closeAsPopup();
}

} // namespace

void ControlHostHooks::install()
{
    static const bool installed = []
    {
        FloatingTilePopupHooks::setFunctions ({ showTilePopup, closeTilePopup, isInsideTilePopup });
        BorderPanel::setCloseAction (closePopupPanel);
        return true;
    }();

    juce::ignoreUnused (installed);
}

} // namespace orvo
