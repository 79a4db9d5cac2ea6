/*
 * Drives the editor controls of a clone container against a live network and checks the value
 * tree, the created nodes and the undo history they leave. A rig builds the network from a
 * generated tree and puts the button column on its clone container; tests press the buttons, then
 * read the tree back. Prompts are answered by a provider shared through static calls, so it has to
 * be set before a click and replaced or cleared afterwards. Tests that look at graph components
 * let the rig settle first, because a property change reaches them only through a rebuild.
 */
#include "lattix/editor/CloneOptionComponent.h"
#include "lattix/editor/ContainerParameterComponent.h"
#include "lattix/editor/DuplicateComponent.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "lattix/core/containers/CloneNode.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;

namespace
{
/** A clone container "cl" of chains "c0".. each with a gain "c<i>g"; the first chain
    modulates its own gain, so every copy must point at its own gain. Undo on.
*/
struct CloneRig  : public GraphRig
{
    explicit CloneRig (int numClones, bool showClones = true)
        : GraphRig (makeRoot (numClones, showClones))
    {
        // The history is emptied once the network stands, so undoing until nothing is left ends at
        // the built tree and never goes into its construction.
        network->setUndoEnabled (true);
        network->getUndoManager (true)->clearUndoHistory();
        options = std::make_unique<CloneOptionComponent> (clone());
        options->resized();
    }

    // Static because its result is an argument of the base constructor, which runs before the
    // rig's own members exist. With numClones = 2 the container holds c0 with gain c0g and c1 with
    // gain c1g.
    static juce::ValueTree makeRoot (int numClones, bool showClones)
    {
        auto clone = makeNode ("container.clone", "cl");
        clone.setProperty ("ShowClones", showClones, nullptr);
        // makeNode adds a "Nodes" child only when it is given children, so the empty clone
        // container needs its list created here.
        auto nodes = clone.getOrCreateChildWithName ("Nodes", nullptr);

        for (int i = 0; i < numClones; ++i)
        {
            const auto id = "c" + juce::String (i);
            auto chain = makeNode ("container.chain", id, { nettest::makeLinearGain (id + "g") });
            // The connection names its target by id, which is why a copied chain needs the stored
            // NodeId rewritten along with the id of its gain.
            juce::ValueTree connection ("Connection");
            connection.setProperty ("NodeId", id + "g", nullptr);
            connection.setProperty ("ParameterId", "Gain", nullptr);
            chain.getOrCreateChildWithName ("ModulationTargets", nullptr).addChild (connection, -1, nullptr);
            nodes.addChild (chain, -1, nullptr);
        }

        return makeNode ("container.chain", "net", { clone });
    }

    CloneNode* clone() const            { return dynamic_cast<CloneNode*> (node ("cl")); }
    juce::ValueTree cloneTree() const   { return clone()->getValueTree(); }
    juce::ValueTree clones() const      { return cloneTree().getChildWithName ("Nodes"); }
    // The whole network as text: comparing two of these catches any stored difference, not only
    // the clone count.
    juce::String tree() const           { return network->getValueTree().toXmlString(); }

    /** Clicks "duplicate" with the answer typed into the count prompt. */
    void duplicate (const juce::String& answer)
    {
        // The prompt has to be answered inside buttonClicked, as the provider is removed right
        // after it. Removing it also keeps the captured rig pointer from outliving the rig.
        orvo::MessageWithIcon::setAnswerProvider ([answer, this] (auto, const juce::String&, const juce::String& message)
        {
            prompts.add (message);
            return juce::var (answer);
        });
        options->buttonClicked (&options->duplicateButton);
        orvo::MessageWithIcon::setAnswerProvider ({});
    }

    std::unique_ptr<CloneOptionComponent> options;
    juce::StringArray prompts;
};
} // namespace

// The 20-pixel buttons stand 24 pixels apart (y = 2, 26, 50), with a 2-pixel margin on either side
// giving the width of 24.
TEST (CloneOptionComponent, StacksItsThreeButtonsInSquareRows)
{
    CloneRig rig (1);
    auto& o = *rig.options;
    EXPECT_EQ (o.getWidth(), 24);
    EXPECT_EQ (o.getHeight(), 90);
    EXPECT_EQ (o.duplicateButton.getBounds(), juce::Rectangle<int> (2, 2, 20, 20));
    EXPECT_EQ (o.hideButton.getBounds(), juce::Rectangle<int> (2, 26, 20, 20));
    EXPECT_EQ (o.deleteButton.getBounds(), juce::Rectangle<int> (2, 50, 20, 20));
    EXPECT_EQ (o.hideButton.getName(), "hide");

    // a clone container's parameter area carries these in place of the macro toolbar
    EXPECT_NE (dynamic_cast<CloneOptionComponent*> (createParameterToolbar (rig.clone()).get()), nullptr);
}

TEST (CloneOptionComponent, DuplicateReplacesTheClonesByFreshCopiesOfTheFirst)
{
    CloneRig rig (6);
    // Set beforehand so that its absence after the click proves that duplicating drops a stored
    // range.
    rig.cloneTree().setProperty ("DisplayedClones", "1-3", nullptr);
    rig.duplicate ("4");

    EXPECT_EQ (rig.prompts[0], "Enter the number of clones you want to create");
    EXPECT_FALSE (rig.cloneTree().hasProperty ("DisplayedClones"));
    ASSERT_EQ (rig.clones().getNumChildren(), 4);
    EXPECT_EQ (rig.clones().getChild (0)["ID"].toString(), "c0");

    juce::StringArray ids;

    // Each clone must have a chain id unlike those before it, and both its chain and its gain must
    // exist as nodes in the network, not just as trees.
    for (auto c : rig.clones())
    {
        const auto chainId = c["ID"].toString();
        const auto gainId = c.getChildWithName ("Nodes").getChild (0)["ID"].toString();
        EXPECT_FALSE (ids.contains (chainId));
        ids.add (chainId);
        ASSERT_NE (rig.network->findNodeById (chainId), nullptr) << chainId;
        ASSERT_NE (rig.network->findNodeById (gainId), nullptr) << gainId;

        // the copy's modulation points at the copy's own gain
        EXPECT_EQ (c.getChildWithName ("ModulationTargets").getChild (0)["NodeId"].toString(), gainId) << chainId;
    }

    // the former clones 1..5 (of which 1..3 keep their ids only if reused) are released later
    orvo::testing::runMessageLoopFor (30);
    // The removed nodes go asynchronously, so this lookup is valid only after the message loop has
    // run.
    EXPECT_EQ (rig.network->findNodeById ("c5"), nullptr);
}

// The count is held to 1..128, and text after a leading number is ignored: " 3 clones" gives 3.
// The tree and the node must agree on the result.
TEST (CloneOptionComponent, TheCountIsClampedAndAnythingButANumberLeavesTheFirstClone)
{
    struct Case { const char* answer; int clones; };

    for (auto c : { Case { "500", 128 }, Case { "0", 1 }, Case { "abc", 1 }, Case { "", 1 }, Case { "1", 1 }, Case { " 3 clones", 3 } })
    {
        CloneRig rig (3);
        rig.duplicate (c.answer);
        EXPECT_EQ (rig.clones().getNumChildren(), c.clones) << c.answer;
        EXPECT_EQ (rig.clone()->getTotalNumClones(), c.clones) << c.answer;
    }
}

TEST (CloneOptionComponent, UndoTakesBackTheCopiesButNeverTheRemovedClones)
{
    CloneRig rig (1);
    const auto first = rig.tree();
    rig.duplicate ("3");
    EXPECT_EQ (rig.clones().getNumChildren(), 3);

    while (rig.network->undo()) {}
    EXPECT_EQ (rig.tree(), first);

    CloneRig many (4);
    many.options->buttonClicked (&many.options->deleteButton);
    EXPECT_EQ (many.clones().getNumChildren(), 1);

    // Undoing everything still leaves one clone: the removal itself can't be undone.
    while (many.network->undo()) {}
    EXPECT_EQ (many.clones().getNumChildren(), 1);

    // copies made, then removed, then made again: undoing never reaches the removed ones'
    // recorded positions, so the clones now there stay as they are
    CloneRig again (1);
    again.duplicate ("3");
    // Transactions are split by hand so that each undo below takes back a single step.
    again.network->getUndoManager()->beginNewTransaction();
    again.options->buttonClicked (&again.options->deleteButton);
    again.network->getUndoManager()->beginNewTransaction();
    // A recognisable step between the removal and the second duplication; it shows below how far
    // back the history goes.
    again.cloneTree().setProperty ("ShowClones", false, again.network->getUndoManager());
    again.network->getUndoManager()->beginNewTransaction();
    again.duplicate ("2");
    // Read before undoing, since the copy is gone from the tree afterwards.
    const auto made = again.clones().getChild (1)["ID"].toString();

    // The first undo takes the second duplication back (2 clones to 1), the next restores
    // ShowClones, and the third finds nothing: the first duplication is out of reach.
    ASSERT_TRUE (again.network->undo());
    EXPECT_EQ (again.clones().getNumChildren(), 1);
    ASSERT_TRUE (again.network->undo());
    EXPECT_TRUE ((bool) again.cloneTree()["ShowClones"]);
    EXPECT_FALSE (again.network->undo());
    EXPECT_EQ (again.clones().getNumChildren(), 1);
    EXPECT_NE (made, again.clones().getChild (0)["ID"].toString());
}

TEST (CloneOptionComponent, HideTogglesShowClonesOneUndoStepEach)
{
    CloneRig rig (3);
    auto* um = rig.network->getUndoManager();
    const auto first = rig.tree();

    for (bool expected : { false, true })
    {
        um->beginNewTransaction();
        rig.options->hideButton.triggerClick();
        // triggerClick delivers the click through the message queue, so the property changes only
        // once the loop runs.
        orvo::testing::runMessageLoopFor (10);
        EXPECT_EQ ((bool) rig.cloneTree()["ShowClones"], expected);
    }

    EXPECT_EQ (rig.tree(), first);
    ASSERT_TRUE (rig.network->undo());
    EXPECT_FALSE ((bool) rig.cloneTree()["ShowClones"]);
    ASSERT_TRUE (rig.network->undo());
    EXPECT_TRUE ((bool) rig.cloneTree()["ShowClones"]);
}

// With ShowClones off, one of the five clones has a component and the display stands for the other
// 4.
TEST (DuplicateComponent, StandsForTheHiddenClonesAndEditsTheShownRange)
{
    CloneRig rig (5, false);
    auto* cl = dynamic_cast<ContainerComponent*> (rig.component ("cl"));
    ASSERT_NE (cl, nullptr);
    EXPECT_EQ (cl->getNumChildComponents(), 1);
    auto* ghosts = cl->getDuplicateDisplay();
    ASSERT_NE (ghosts, nullptr);
    EXPECT_EQ (ghosts->getNumHiddenClones(), 4);
    EXPECT_EQ (ghosts->getTooltip(), "Click to edit range of displayed clones");
    EXPECT_EQ (ghosts->getHeight(), 128);
    EXPECT_EQ (ghosts->getBottom(), cl->getHeight() - 24);

    juce::String asked;
    orvo::MessageWithIcon::setAnswerProvider ([&] (auto, const juce::String&, const juce::String& m) { asked = m; return juce::var ("1-3"); });
    ghosts->mouseDown (mouseAt (*ghosts, { 20.0f, 20.0f }, { 20.0f, 20.0f }));
    EXPECT_EQ (asked, "Enter the range of clones you want to display.  \n> Number of clones: **5**");
    EXPECT_EQ (rig.cloneTree()["DisplayedClones"].toString(), "1-3");

    // the graph rebuilds: the ranges count from 1, so three clones show and two stay hidden
    rig.settle();
    // Looked up again because the rebuild may have replaced the component the old pointer refers
    // to.
    cl = dynamic_cast<ContainerComponent*> (rig.component ("cl"));
    ASSERT_NE (cl, nullptr);
    EXPECT_EQ (cl->getNumChildComponents(), 3);
    ASSERT_NE (cl->getDuplicateDisplay(), nullptr);
    EXPECT_EQ (cl->getDuplicateDisplay()->getNumHiddenClones(), 2);

    // a cancelled prompt stores an empty range: only the first clone, undoably
    rig.network->getUndoManager()->beginNewTransaction();
    orvo::MessageWithIcon::setAnswerProvider ([] (auto, const juce::String&, const juce::String&) { return juce::var (juce::String()); });
    cl->getDuplicateDisplay()->mouseDown (mouseAt (*cl->getDuplicateDisplay(), { 20.0f, 20.0f }, { 20.0f, 20.0f }));
    orvo::MessageWithIcon::setAnswerProvider ({});
    // The property must exist but be empty, which differs from the missing property that
    // duplicating leaves.
    EXPECT_TRUE (rig.cloneTree().hasProperty ("DisplayedClones"));
    EXPECT_TRUE (rig.cloneTree()["DisplayedClones"].toString().isEmpty());
    rig.settle();
    EXPECT_EQ (dynamic_cast<ContainerComponent*> (rig.component ("cl"))->getNumChildComponents(), 1);

    ASSERT_TRUE (rig.network->undo());
    EXPECT_EQ (rig.cloneTree()["DisplayedClones"].toString(), "1-3");
}

TEST (DuplicateComponent, PaintsOneGhostSliceWithNoHiddenClones)
{
    CloneRig rig (1, false);
    // Built directly with a hidden count of 0, so painting is tested apart from the container that
    // would normally supply the number.
    DuplicateComponent none (rig.clone(), 0);
    none.setSize (200, 128);
    auto image = paint (none);

    // one slice fills the whole area: its title strip at the top, its body down to the bottom
    const auto title = image.getPixelAt (30, 15);
    const auto body = image.getPixelAt (30, 100);
    EXPECT_GT (title.getAlpha(), 0);
    EXPECT_GT (body.getAlpha(), 0);
    EXPECT_GT (title.getBrightness(), body.getBrightness());
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);   // outside the 10-pixel margin

    // several hidden clones stack slices: a gap line shows between them
    DuplicateComponent three (rig.clone(), 3);
    three.setSize (200, 128);
    auto stacked = paint (three);
    int titleRows = 0;

    // Scans one pixel column inside the 10-pixel margins (128 - 10 = 118) and counts the rows
    // about as bright as the title sampled from the single slice.
    for (int y = 10; y < 118; ++y)
        if (std::abs (stacked.getPixelAt (30, y).getBrightness() - title.getBrightness()) < 0.02f)
            ++titleRows;

    // One 24-row strip can't pass 34, so a second strip has to be visible.
    EXPECT_GT (titleRows, 24 + 10);   // more than one title strip
}
