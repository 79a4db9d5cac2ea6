#include "engine/foundation/valuetree/ParentListener.h"
#include "engine/foundation/valuetree/RemoveListener.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvo::valuetree;

namespace
{
    struct RemoveFixture  : public ::testing::Test
    {
        RemoveFixture()
        {
            root.appendChild (middle, nullptr);
            middle.appendChild (leaf, nullptr);
        }

        RemoveListener::Callback callback()
        {
            return [this] (juce::ValueTree& t) { removed.add (t.getType().toString()); };
        }

        juce::ValueTree root { "Root" }, middle { "Middle" }, leaf { "Leaf" };
        juce::StringArray removed;
    };
}

TEST_F (RemoveFixture, FiresWhenTheTreeLeavesItsParent)
{
    RemoveListener l;
    l.setCallback (leaf, AsyncMode::Synchronously, false, callback());

    middle.appendChild (juce::ValueTree ("Other"), nullptr);
    middle.removeChild (1, nullptr);
    EXPECT_TRUE (removed.isEmpty());

    middle.removeChild (leaf, nullptr);
    EXPECT_EQ (removed, juce::StringArray ({ "Leaf" }));
}

TEST_F (RemoveFixture, RecursiveListenerFiresWhenAnAncestorIsRemoved)
{
    for (auto recursive : { false, true })
    {
        removed.clear();
        RemoveListener l;
        l.setCallback (leaf, AsyncMode::Synchronously, recursive, callback());

        root.removeChild (middle, nullptr);
        root.appendChild (middle, nullptr);

        EXPECT_EQ (removed, recursive ? juce::StringArray ({ "Middle" }) : juce::StringArray());
    }
}

TEST_F (RemoveFixture, AsynchronousRemovalReportsTheWatchedTreeLater)
{
    RemoveListener l;
    l.setCallback (leaf, AsyncMode::Asynchronously, true, callback());

    root.removeChild (middle, nullptr);
    EXPECT_TRUE (removed.isEmpty());

    orvo::testing::runMessageLoopFor (20);
    EXPECT_EQ (removed, juce::StringArray ({ "Leaf" }));
}

TEST_F (RemoveFixture, ATreeWithoutParentIsObservedOnlyAfterThePostedSetup)
{
    juce::ValueTree orphan ("Orphan");
    RemoveListener l;
    l.setCallback (orphan, AsyncMode::Synchronously, false, callback());

    root.appendChild (orphan, nullptr);
    root.removeChild (orphan, nullptr);
    EXPECT_TRUE (removed.isEmpty());

    root.appendChild (orphan, nullptr);
    orvo::testing::runMessageLoopFor (20);
    root.removeChild (orphan, nullptr);

    EXPECT_EQ (removed, juce::StringArray ({ "Orphan" }));
}

TEST_F (RemoveFixture, APostedSetupOfADeletedListenerDoesNothing)
{
    juce::ValueTree orphan ("Orphan");

    {
        RemoveListener l;
        l.setCallback (orphan, AsyncMode::Synchronously, false, callback());
    }

    root.appendChild (orphan, nullptr);
    orvo::testing::runMessageLoopFor (20);
    root.removeChild (orphan, nullptr);

    EXPECT_TRUE (removed.isEmpty());
}

//==============================================================================
TEST_F (RemoveFixture, ParentListenerReportsTheNewParent)
{
    for (auto mode : { AsyncMode::Synchronously, AsyncMode::Asynchronously })
    {
        juce::StringArray parents;
        ParentListener l;
        l.setCallback (leaf, mode, [&] (juce::ValueTree& p) { parents.add (p.isValid() ? p.getType().toString() : "none"); });

        middle.removeChild (leaf, nullptr);
        orvo::testing::runMessageLoopFor (20);
        root.appendChild (leaf, nullptr);
        orvo::testing::runMessageLoopFor (20);

        EXPECT_EQ (parents, juce::StringArray ({ "none", "Root" }));

        root.removeChild (leaf, nullptr);
        middle.appendChild (leaf, nullptr);
    }
}
