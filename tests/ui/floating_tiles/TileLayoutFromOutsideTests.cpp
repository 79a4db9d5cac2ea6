#include "ui/floating_tiles/FloatingTabComponent.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/ResizableFloatingTileContainer.h"

#include "tests/ui/floating_tiles/TileTestHelpers.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
/** A layout of containers of one type nested to the depth, around one "Spacer". */
juce::String nestedContainerLayout (const juce::String& containerType, int depth)
{
    juce::String text;

    for (int i = 0; i < depth; ++i)
        text << "{\"Type\": \"" << containerType << "\", \"Content\": [";

    text << "{\"Type\": \"Spacer\", \"LayoutData\": {\"ID\": \"innermost\"}}";

    for (int i = 0; i < depth; ++i)
        text << "]}";

    return text;
}

FloatingTile* findTileById (FloatingTile& tile, const juce::Identifier& id)
{
    if (tile.getLayoutData().getID() == id)
        return &tile;

    if (auto* container = containerOf (tile))
        for (int i = 0; i < container->getNumComponents(); ++i)
            if (auto* found = findTileById (*container->getComponent (i), id))
                return found;

    return nullptr;
}
} // namespace

TEST (TileLayoutFromOutside, DeeplyNestedContainersLoadAndLayOutInLinearTime)
{
    // Stored layouts come from projects and presets; a few dozen nested rows must not hang
    // the editor (each container is laid out once per refresh, not once per ancestor).
    for (const auto* type : { "HorizontalTile", "VerticalTile", "Tabs" })
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();

        FloatingTile root (nullptr, nullptr, parseLayout (nestedContainerLayout (type, 22)));
        root.setSize (900, 900);
        root.refreshRootLayout();

        const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;
        EXPECT_LT (elapsedMs, 3000.0) << type;

        auto* innermost = findTileById (root, "innermost");
        ASSERT_NE (innermost, nullptr) << type;
        EXPECT_FALSE (innermost->getBounds().isEmpty()) << type;
    }
}

} // namespace orvo::testing
