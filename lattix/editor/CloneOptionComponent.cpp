/*
 * Offers three buttons for a clone container: show or hide the clones, rebuild them in a chosen
 * number, or cut them back to the first. The first button only writes a tree property, while the
 * other two change the child nodes under the connection lock of the network's holder. Creating
 * deletes first, so the number entered is the new total. Deleted clones leave the tree at once,
 * and the network is asked to drop their nodes in a later message.
 */
#include "lattix/editor/CloneOptionComponent.h"

#include "engine/project/ui/MessageWithIcon.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/NetworkHolder.h"

#include <optional>

namespace lattix
{

namespace
{
const juce::Identifier cloneShowClonesId ("ShowClones");
const juce::Identifier cloneDisplayedClonesId ("DisplayedClones");
const juce::Identifier cloneNodesId ("Nodes");

// The lock lives as long as the caller's optional, so declare that in the scope to be protected.
// Without a network or holder it stays empty and the caller goes on unlocked.
void lockStructure (std::optional<orvo::SpinReadWriteLock::ScopedWriteLock>& sl, DspNetwork* network)
{
    if (network != nullptr)
        if (auto* h = network->getParentHolder())
            sl.emplace (h->getConnectionLock());
}
} // namespace

CloneOptionComponent::CloneOptionComponent (NodeBase* cloneContainer)
    : node (cloneContainer)
{
    hideButton.setToggleModeWithColourChange (true);

    // A container without the stored property counts as showing its clones.
    if (cloneContainer != nullptr)
        hideButton.setToggleStateAndUpdateIcon ((bool) cloneContainer->getValueTree().getProperty (cloneShowClonesId, true), true);

    hideButton.setTooltip ("Show / hide the clones");
    duplicateButton.setTooltip ("Create clones");
    deleteButton.setTooltip ("Delete all clones but the first");

    addAndMakeVisible (hideButton);
    addAndMakeVisible (duplicateButton);
    addAndMakeVisible (deleteButton);
    setSize (24, 90);
}

// The shapes are laid out around a box of 100 by 100; an unknown name gives an empty path.
juce::Path CloneOptionComponent::createPath (const juce::String& name)
{
    juce::Path p;

    if (name == "hide")
    {
        // an eye
        p.startNewSubPath (0.0f, 50.0f);
        p.quadraticTo (50.0f, 0.0f, 100.0f, 50.0f);
        p.quadraticTo (50.0f, 100.0f, 0.0f, 50.0f);
        p.closeSubPath();
        p.addEllipse (35.0f, 35.0f, 30.0f, 30.0f);
        p.setUsingNonZeroWinding (false);
    }
    else if (name == "duplicate")
    {
        // two stacked boxes
        p.addRectangle (0.0f, 0.0f, 65.0f, 65.0f);
        p.addRectangle (10.0f, 10.0f, 45.0f, 45.0f);
        p.addRectangle (35.0f, 35.0f, 65.0f, 65.0f);
        p.setUsingNonZeroWinding (false);
    }
    else if (name == "delete")
    {
        // a cross
        p.addRectangle (0.0f, 42.0f, 100.0f, 16.0f);
        p.addRectangle (42.0f, 0.0f, 16.0f, 100.0f);
        // Turns the upright plus by 45 degrees about its centre.
        p.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi * 0.25f, 50.0f, 50.0f));
    }

    return p;
}

void CloneOptionComponent::resized()
{
    auto area = getLocalBounds();
    const auto rowHeight = getWidth();

    for (auto* b : { &duplicateButton, &hideButton, &deleteButton })
    {
        // Rows are squares of the component's width: at 24 by 90 they take 72 and leave 18 free at
        // the bottom. The limits keep rows and insets from going negative when there is less room.
        auto row = area.removeFromTop (juce::jmin (rowHeight, area.getHeight()));
        b->setBounds (row.reduced (juce::jmin (2, row.getWidth() / 2), juce::jmin (2, row.getHeight() / 2)));
    }
}

int CloneOptionComponent::parseCloneCount (const juce::String& answer)
{
    auto t = answer.trimStart();
    auto digits = t.initialSectionContainingOnly ("0123456789");

    // Only leading digits count: "12 clones" gives 12, while "abc" and an empty answer give 1.
    if (digits.isEmpty())
        return 1;

    // a long run of digits is clamped like any other large count
    if (digits.length() > 4)
        return 128;

    // "0" becomes 1 and "300" becomes 128.
    return juce::jlimit (1, 128, digits.getIntValue());
}

void CloneOptionComponent::buttonClicked (juce::Button* b)
{
    auto* n = node.get();

    if (n == nullptr)
        return;

    if (b == &hideButton)
    {
        n->getValueTree().setProperty (cloneShowClonesId, hideButton.getToggleState(), n->getUndoManager());
    }
    else if (b == &deleteButton)
    {
        deleteAllButFirst();
    }
    else if (b == &duplicateButton)
    {
        // Runs before the question is asked, so an answer that counts as 1 leaves just the first
        // clone.
        deleteAllButFirst();

        const auto answer = orvo::MessageWithIcon::getCustomName ("NumClones", "Enter the number of clones you want to create");
        makeClones (parseCloneCount (answer));
    }
}

void CloneOptionComponent::deleteAllButFirst()
{
    auto* n = node.get();

    if (n == nullptr)
        return;

    auto tree = n->getValueTree();
    tree.removeProperty (cloneDisplayedClonesId, n->getUndoManager());

    auto* network = n->getRootNetwork();
    juce::StringArray removedIds;

    {
        std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> sl;
        lockStructure (sl, network);
        auto nodes = tree.getChildWithName (cloneNodesId);

        // not undoable: the node objects are released below
        while (nodes.getNumChildren() > 1)
        {
            // The later children move up after each removal, so index 1 is always the next clone.
            // The id has to be read before its tree is taken out.
            removedIds.add (nodes.getChild (1)[PropertyIds::ID].toString());
            nodes.removeChild (1, nullptr);
        }
    }

    // With nothing removed, the recorded steps still fit and the undo history is kept.
    if (removedIds.isEmpty() || network == nullptr)
        return;

    // The steps recorded so far name clone positions that no longer exist: undoing them would
    // take out the wrong clones, so the history goes with the clones.
    if (auto* um = n->getUndoManager())
        um->clearUndoHistory();

    juce::WeakReference<DspNetwork> safeNetwork (network);

    // Captures the ids and a weak reference instead of this component, so the call does not depend
    // on the component and does nothing if the network is gone by then.
    juce::MessageManager::callAsync ([safeNetwork, removedIds]
    {
        if (auto* nw = safeNetwork.get())
            for (auto& id : removedIds)
                nw->removeNodeIfUnused (id);
    });
}

void CloneOptionComponent::makeClones (int numClones)
{
    auto* n = node.get();
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;

    if (network == nullptr)
        return;

    // Held until the method returns, so a thread that takes this lock finds either none of the new
    // clones or all of them.
    std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> sl;
    lockStructure (sl, network);
    auto nodes = n->getValueTree().getChildWithName (cloneNodesId);
    auto first = nodes.getChild (0);

    // A missing or empty node list ends here, as there is nothing to copy.
    if (! first.isValid())
        return;

    // Starts at 1 because the existing clone counts: 4 adds three copies, 1 adds none.
    for (int i = 1; i < numClones; ++i)
    {
        DspNetwork::IdChanges changes;
        auto copy = network->copyTreeWithNewIds (first, changes, true);
        // Comes before addChild(), so the network has handled the copy by the time listeners of
        // the node list hear of it.
        network->createFromValueTree (network->isPolyphonic(), copy, true);
        nodes.addChild (copy, -1, n->getUndoManager());
    }
}

} // namespace lattix
