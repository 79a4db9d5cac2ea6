/*
 * Checks the two icon factories by the paths they return for a name. Icons are compared through
 * dataOf(), which turns a path into bytes, so equal data means the same drawing. Names that share
 * an icon are tested apart from those that need one of their own.
 */
#include "lattix/editor/DspNetworkPathFactory.h"
#include "lattix/editor/NodeComponentFactory.h"

#include <gtest/gtest.h>

using namespace lattix;

namespace
{
// Serialises the path, so that two separately created icons can be compared by content.
juce::MemoryBlock dataOf (const juce::Path& p)
{
    juce::MemoryOutputStream out;
    p.writePathToStream (out);
    return out.getMemoryBlock();
}
} // namespace

TEST (DspNetworkPathFactory, ListsTheBarNamesButDrawsNone)
{
    DspNetworkPathFactory f;
    EXPECT_EQ (f.getId(), "Lattix Toolbar");

    const auto list = f.getDescriptionList();
    ASSERT_EQ (list.size(), 32);
    EXPECT_EQ (list[0].id, "probe");
    EXPECT_EQ (list[25].id, "export");
    // "export" stands in the list twice, at 25 and 30, so an id does not identify one entry.
    EXPECT_EQ (list[30].id, "export");
    EXPECT_EQ (list[31].description, "debug");

    EXPECT_TRUE (f.createPath ("zoom").isEmpty());
    EXPECT_TRUE (f.createPath ("not-listed").isEmpty());
}

TEST (NodeComponentFactory, EveryCallRegistersTheWholeTableOnce)
{
    NodeComponentFactory f;
    EXPECT_EQ (f.getId(), "Lattix");
    EXPECT_TRUE (f.createPath ("nothing-like-it").isEmpty());
    f.createPath ("on");

    // Several createPath() calls came before this, so a table that was added again on each call
    // would show up as more than 26 ids.
    EXPECT_EQ (f.getIds().size(), 26);
    EXPECT_EQ (f.getIds(), NodeComponentFactory::getTableNames());
    EXPECT_EQ (f.getDescriptionList().size(), 17);
}

TEST (NodeComponentFactory, SharedRowsGiveTheSameIconAndOthersTheirOwn)
{
    NodeComponentFactory f;

    EXPECT_EQ (dataOf (f.createPath ("soft_bypass")), dataOf (f.createPath ("on")));
    EXPECT_EQ (dataOf (f.createPath ("branch")), dataOf (f.createPath ("on")));
    EXPECT_EQ (dataOf (f.createPath ("drag")), dataOf (f.createPath ("goto")));
    EXPECT_NE (dataOf (f.createPath ("oldnode")), dataOf (f.createPath ("move")));

    // every table row draws something, and no two unshared rows draw the same
    juce::Array<juce::MemoryBlock> seen;

    for (auto& name : NodeComponentFactory::getTableNames())
    {
        const auto p = f.createPath (name);
        EXPECT_FALSE (p.isEmpty()) << name;

        // These three names are left out because they repeat the icons of "on" and "goto". That
        // leaves 26 - 3 = 23 drawings that must all differ.
        if (name != "soft_bypass" && name != "branch" && name != "drag")
        {
            EXPECT_FALSE (seen.contains (dataOf (p))) << name;
            seen.add (dataOf (p));
        }
    }
}

TEST (NodeComponentFactory, FixedBlockAndFrameIdsShareAnIconEach)
{
    NodeComponentFactory f;
    const auto fix = dataOf (f.createPath ("fix32_block"));

    // Without this check the comparisons below could pass with empty paths on both sides.
    EXPECT_FALSE (f.createPath ("fix32_block").isEmpty());
    EXPECT_EQ (dataOf (f.createPath ("fix_blockx")), fix);
    EXPECT_EQ (dataOf (f.createPath ("frame2_block")), dataOf (f.createPath ("midi_frame")));
    EXPECT_NE (dataOf (f.createPath ("frame2_block")), fix);
    EXPECT_EQ (dataOf (f.createPath ("Next")), dataOf (f.createPath ("next")));   // names are compared in link form
}
