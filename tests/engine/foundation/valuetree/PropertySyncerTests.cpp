/*
 * Checks that a PropertySyncer first copies the listed properties from the first tree to the
 * second, then carries later changes both ways and leaves unlisted ones alone.
 */
#include "engine/foundation/valuetree/PropertySyncer.h"

#include <gtest/gtest.h>

using namespace orvo::valuetree;

namespace
{
    const juce::Identifier a ("a"), b ("b");
}

TEST (PropertySyncer, CopiesDifferingValuesThenKeepsBothTreesInStep)
{
    juce::ValueTree ta ("A"), tb ("B");
    ta.setProperty (a, 1, nullptr);
    ta.setProperty (b, 2, nullptr);
    tb.setProperty (b, 3, nullptr);
    juce::UndoManager um;

    PropertySyncer syncer;
    syncer.setPropertiesToSync (ta, tb, { a }, &um);
    EXPECT_EQ ((int) tb[a], 1);
    EXPECT_EQ ((int) tb[b], 3);

    ta.setProperty (a, 5, nullptr);
    EXPECT_EQ ((int) tb[a], 5);

    tb.setProperty (a, 6, nullptr);
    EXPECT_EQ ((int) ta[a], 6);

    ta.setProperty (b, 7, nullptr);
    EXPECT_EQ ((int) tb[b], 3);
}

TEST (PropertySyncer, CopiesGoThroughTheUndoManager)
{
    juce::ValueTree ta ("A"), tb ("B");
    juce::UndoManager um;
    PropertySyncer syncer;
    syncer.setPropertiesToSync (ta, tb, { a }, &um);

    um.beginNewTransaction();
    // This store bypasses the undo manager, so the transaction holds only the syncer's copy.
    // Undoing it removes a from tb, which had no such property before.
    ta.setProperty (a, 5, nullptr);
    EXPECT_EQ ((int) tb[a], 5);

    um.undo();
    EXPECT_FALSE (tb.hasProperty (a));
}
