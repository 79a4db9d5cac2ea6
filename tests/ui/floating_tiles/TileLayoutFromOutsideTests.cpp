#include "ui/floating_tiles/FloatingTabComponent.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/ResizableFloatingTileContainer.h"

#include "engine/foundation/helpers/SanitizerBuild.h"

#include "tests/ui/floating_tiles/TileTestHelpers.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
/** The time a load may take: the faults these tests guard took 12 to 28 s in the debug build,
    and the sanitizer builds run the same work about three times slower. A sound load takes
    under a second alone and three on a machine loaded with builds, hence the margin.
*/
constexpr double loadTimeLimitMs = isSanitizerBuild ? 25000.0 : 8000.0;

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
        EXPECT_LT (elapsedMs, loadTimeLimitMs) << type;

        auto* innermost = findTileById (root, "innermost");
        ASSERT_NE (innermost, nullptr) << type;
        EXPECT_FALSE (innermost->getBounds().isEmpty()) << type;
    }
}

TEST (TileLayoutFromOutside, ContainersNestedHundredsDeepLoadInReasonableTime)
{
    // A script can hand its floating tile a layout of any depth. Each container refreshes the
    // containers below it when it is restored; finding them by searching its whole subtree
    // made a load cubic in the depth (700 levels took about 14 s).
    for (const auto* type : { "HorizontalTile", "Tabs" })
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();

        {
            FloatingTile root (nullptr, nullptr, parseLayout (nestedContainerLayout (type, 700)));
            root.setSize (900, 900);
            root.refreshRootLayout();
            EXPECT_NE (findTileById (root, "innermost"), nullptr) << type;
        }

        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, loadTimeLimitMs) << type;
    }
}

} // namespace orvo::testing

namespace orvo::testing
{
TEST (TileLayoutFromOutside, ContainersWithHundredsOfChildrenLoadInReasonableTime)
{
    // The layout runs once after the stored children were added, not after each of them.
    for (const auto* type : { "VerticalTile", "HorizontalTile", "Tabs" })
    {
        juce::String text;
        text << "{\"Type\": \"" << type << "\", \"Content\": [";

        for (int i = 0; i < 300; ++i)
            text << (i > 0 ? ", " : "") << "{\"Type\": \"Spacer\", \"LayoutData\": {\"ID\": \"c" << i << "\"}}";

        text << "]}";

        const auto start = juce::Time::getMillisecondCounterHiRes();

        FloatingTile root (nullptr, nullptr, parseLayout (text));
        root.setSize (1600, 1600);
        root.refreshRootLayout();

        const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;
        EXPECT_LT (elapsedMs, loadTimeLimitMs) << type;

        auto* container = containerOf (root);
        ASSERT_NE (container, nullptr) << type;
        ASSERT_EQ (container->getNumComponents(), 300) << type;
        EXPECT_EQ (container->getComponent (299)->getLayoutData().getID(), juce::Identifier ("c299")) << type;
    }
}

TEST (TileLayoutFromOutside, ARestoredRowLaysOutItsChildrenAsWhenTheyAreAddedOneByOne)
{
    const auto layout = parseLayout (R"({"Type": "VerticalTile", "Content": [
        {"Type": "Spacer", "LayoutData": {"Size": 60.0}}, {"Type": "Spacer"},
        {"Type": "Spacer", "LayoutData": {"Visible": false}}, {"Type": "Spacer", "LayoutData": {"Size": -0.25}}]})");

    FloatingTile root (nullptr, nullptr, layout);
    root.setSize (400, 300);
    root.resized();

    auto* restored = containerOf (root);
    ASSERT_NE (restored, nullptr);

    // 400 - 60 - 2 resizers of 4 = 332 pixels for the weights 0.5 and 0.25 (the hidden child
    // takes none and the last child no resizer); the title bar takes the top 20.
    const juce::Rectangle<int> expected[] = { { 0, 20, 60, 280 }, { 64, 20, 221, 280 }, {}, { 289, 20, 110, 280 } };

    for (int i = 0; i < 4; ++i)
    {
        auto* child = restored->getComponent (i);
        EXPECT_EQ (child->isVisible(), i != 2) << i;

        if (i != 2)
        {
            EXPECT_EQ (child->getBounds(), expected[i]) << i;
        }
    }
}
} // namespace orvo::testing

namespace orvo::testing
{
namespace
{
int countTiles (FloatingTile& tile)
{
    int count = 1;

    if (auto* container = containerOf (tile))
        for (int i = 0; i < container->getNumComponents(); ++i)
            count += countTiles (*container->getComponent (i));

    return count;
}

juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* object = new juce::DynamicObject();

    for (const auto& p : properties)
        object->setProperty (p.first, p.second);

    return juce::var (object);
}
} // namespace

TEST (TileLayoutFromOutside, DataThatRepeatsOneObjectInManyPlacesIsNotBuiltOutExponentially)
{
    // A script's popup data is a value, not text: it can list one object in two places, and
    // that object can list another twice, and so on. Thirty such levels would mean 2^30 tiles.
    auto shared = makeObject ({ { "Type", "Spacer" } });

    for (int i = 0; i < 30; ++i)
        shared = makeObject ({ { "Type", "HorizontalTile" }, { "Content", juce::Array<juce::var> { shared, shared } } });

    const auto start = juce::Time::getMillisecondCounterHiRes();

    {
        FloatingTile root (nullptr, nullptr, shared);
        root.setSize (400, 400);
        root.refreshRootLayout();
        EXPECT_LE (countTiles (root), FloatingTile::maxTilesFromData);
    }

    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, loadTimeLimitMs);
}

TEST (TileLayoutFromOutside, DataThatContainsItselfIsRefused)
{
    auto* container = new juce::DynamicObject();
    juce::var data (container);
    container->setProperty ("Type", "VerticalTile");
    container->setProperty ("Content", juce::Array<juce::var> { makeObject ({ { "Type", "Spacer" } }), data });

    {
        FloatingTile root (nullptr, nullptr, data);
        EXPECT_LE (countTiles (root), FloatingTile::maxTilesFromData);
    }

    // The cycle is the caller's; break it so the objects are released.
    container->removeProperty ("Content");
}

TEST (TileLayoutFromOutside, AnObjectListedTwiceWithinTheBoundStillGivesTwoTiles)
{
    auto spacer = makeObject ({ { "Type", "Spacer" } });
    FloatingTile root (nullptr, nullptr, makeObject ({ { "Type", "VerticalTile" },
                                                       { "Content", juce::Array<juce::var> { spacer, spacer } } }));
    EXPECT_EQ (countTiles (root), 3);
}
} // namespace orvo::testing

namespace orvo::testing
{
TEST (TileLayoutFromOutside, DataNestedDeeplyIsRefusedWithoutRunningOutOfStack)
{
    // A script builds such a chain in a loop; within the bound on tiles, each level was built
    // (and counted) by a call per level, and 100,000 levels overflowed the 8 MB of a main
    // thread. A layout as deep as the bound allows is built in full on such a stack.
    for (int depth : { FloatingTile::maxTileDepthFromData - 1, 2000, 100000 })
    {
        juce::var data = makeObject ({ { "Type", "Spacer" } });

        for (int i = 0; i < depth; ++i)
            data = makeObject ({ { "Type", "VerticalTile" }, { "Content", juce::Array<juce::var> { data } } });

        struct Builder  : public juce::Thread
        {
            explicit Builder (juce::var d) : juce::Thread ("Tiles", 8 * 1024 * 1024), data (std::move (d)) {}

            void run() override
            {
                const juce::MessageManagerLock lock (this);
                FloatingTile root (nullptr, nullptr, data);
                numTiles = countTiles (root);
            }

            juce::var data;
            int numTiles = -1;
        };

        Builder builder (data);
        ASSERT_TRUE (builder.startThread());

        while (builder.isThreadRunning())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        if (depth < FloatingTile::maxTileDepthFromData)
            EXPECT_EQ (builder.numTiles, depth + 1) << depth;
        else
            EXPECT_EQ (builder.numTiles, 1) << depth;

        // Released level by level: JUCE's own release of such a chain recurses per level.
        builder.data = juce::var();

        while (auto* object = data.getDynamicObject())
        {
            if (! object->hasProperty ("Content"))
                break;

            const auto next = object->getProperty ("Content")[0];
            object->removeProperty ("Content");
            data = next;
        }
    }
}
} // namespace orvo::testing
