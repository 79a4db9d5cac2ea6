/*
 * Reads and writes a component's position, visibility and parent, and works out global offsets,
 * child lists and showing state from them. The nesting of the property trees is the hierarchy, so
 * no separate parent or child pointers are kept; the parent content turns a tree back into its
 * component. Changes of visibility and parent arrive through handleHierarchyPropertyChange, which
 * repaints panels or moves the tree. Direct writes to the tree here hold propertyLock, while calls
 * on the audio thread hand their values over instead.
 */
#include "scripting/components/ScriptComponent.h"

namespace orvo::ScriptingApi
{

namespace ScriptComponentHierarchyHelpers
{
    const juce::Identifier xId { "x" }, yId { "y" }, widthId { "width" }, heightId { "height" };
    const juce::Identifier visibleId { "visible" };
    const juce::Identifier parentComponentId { "parentComponent" };
    // A parent tree of this type is another component; under a tree of any other type, or none, a
    // component counts as top level.
    const juce::Identifier typeComponent { "Component" };
    const juce::Identifier idId { "id" };

    // True at any depth, not just for direct children. A tree is not below itself, so callers test
    // for equality separately.
    bool isBelow (const juce::ValueTree& tree, const juce::ValueTree& root)
    {
        return tree.isAChildOf (root);
    }
}

using namespace ScriptComponentHierarchyHelpers;

//==============================================================================
void Content::ScriptComponent::setPosition (int x, int y, int width, int height)
{
    // A MIDI callback's position is stored by the message thread, as set() does.
    if (isOnAudioThread())
    {
        // The return below keeps the audio thread away from both the lock and the tree.
        handOverOnAudioThread (Properties::x, x, true);
        handOverOnAudioThread (Properties::y, y, true);
        handOverOnAudioThread (Properties::width, width, true);
        handOverOnAudioThread (Properties::height, height, true);
        return;
    }

    // Elsewhere only the older changes of the audio thread are dropped.
    for (const auto index : { Properties::x, Properties::y, Properties::width, Properties::height })
        handOverOnAudioThread (index, {}, true);

    // One lock spans the four writes, so a reader holding it never meets a new x with an old
    // width.
    const SpinReadWriteLock::ScopedWriteLock sl (*propertyLock);
    propertyTree.setProperty (xId, x, nullptr);
    propertyTree.setProperty (yId, y, nullptr);
    propertyTree.setProperty (widthId, width, nullptr);
    propertyTree.setProperty (heightId, height, nullptr);
}

juce::Rectangle<int> Content::ScriptComponent::getPosition() const
{
    return { (int) getScriptObjectProperty (xId), (int) getScriptObjectProperty (yId),
             getWidth(), getHeight() };
}

int Content::ScriptComponent::getWidth() const     { return (int) getScriptObjectProperty (widthId); }
int Content::ScriptComponent::getHeight() const    { return (int) getScriptObjectProperty (heightId); }

// Adds up the offsets of the whole parent chain: x 10 in a parent at 20, itself in one at 100,
// gives 130.
int Content::ScriptComponent::getGlobalPositionX() const
{
    const auto x = (int) getScriptObjectProperty (xId);

    if (auto* p = getParentScriptComponent())
        return x + p->getGlobalPositionX();

    return x;
}

int Content::ScriptComponent::getGlobalPositionY() const
{
    const auto y = (int) getScriptObjectProperty (yId);

    if (auto* p = getParentScriptComponent())
        return y + p->getGlobalPositionY();

    return y;
}

//==============================================================================
juce::Array<Content::ScriptComponent*> Content::ScriptComponent::getChildScriptComponents() const
{
    // Holds descendants of every depth, in the content's order, so callers reach the whole subtree
    // without recursing. Stays empty without a content.
    juce::Array<ScriptComponent*> children;

    if (auto* content = getParentContent())
    {
        for (int i = 0; i < content->getNumComponents(); ++i)
        {
            auto* c = content->getComponentByIndex (i);

            if (c != this && isBelow (c->getPropertyValueTree(), propertyTree))
                children.add (c);
        }
    }

    return children;
}

bool Content::ScriptComponent::hasParentComponent() const
{
    return propertyTree.getParent().hasType (typeComponent);
}

Content::ScriptComponent* Content::ScriptComponent::getParentScriptComponent() const
{
    const auto parentTree = propertyTree.getParent();

    if (! parentTree.hasType (typeComponent))
        return nullptr;

    if (auto* content = getParentContent())
        return content->getComponentById (juce::Identifier (parentTree[idId].toString()));

    return nullptr;
}

//==============================================================================
bool Content::ScriptComponent::isShowing (bool checkParents) const
{
    if (! (bool) getScriptObjectProperty (visibleId))
        return false;

    // The recursion passes true, so one hidden ancestor at any level hides the component; without
    // checkParents only its own flag counts.
    if (checkParents)
        if (auto* p = getParentScriptComponent())
            return p->isShowing (true);

    return true;
}

void Content::ScriptComponent::showControl (bool shouldBeVisible)
{
    // On the audio thread, as set() does: the message thread stores it.
    if (! handOverOnAudioThread (Properties::visible, shouldBeVisible, true))
        setScriptObjectPropertyWithChangeMessage (visibleId, shouldBeVisible, true);
}

void Content::ScriptComponent::repaintChildPanels()
{
    if (isPanel())
        repaint();

    for (auto* c : getChildScriptComponents())
        if (c->isPanel())
            c->repaint();
}

//==============================================================================
bool Content::ScriptComponent::handleHierarchyPropertyChange (const juce::Identifier& id, const juce::var& newValue, bool notify)
{
    if (id == visibleId)
    {
        // Read before the store, which overwrites it. Both sides are compared as bool: storing 1
        // over true still sets the property but repaints nothing.
        const auto wasVisible = (bool) getScriptObjectProperty (visibleId);
        setScriptObjectPropertyByIndex (Properties::visible, newValue, notify);

        if (wasVisible != (bool) newValue)
            repaintChildPanels();

        return true;
    }

    if (id == parentComponentId)
        return moveToParentComponent (newValue.toString());

    // Other ids need no work here and count as accepted; only a refused move returns false.
    return true;
}

// An empty id moves the component to the content's root. Its children travel along, being part of
// its tree, and a refused move changes nothing.
bool Content::ScriptComponent::moveToParentComponent (const juce::String& parentId)
{
    auto* content = getParentContent();

    if (content == nullptr)
        return false;

    // The trees' listeners (the views) are walked on this thread; the root is taken under the
    // lock a restore replaces it under.
    const SpinReadWriteLock::ScopedWriteLock sl (*propertyLock);
    auto root = content->getContentProperties();

    if (parentId.isNotEmpty())
    {
        auto newParent = Content::findComponentTree (root, parentId);

        // An unknown parent, or one at or below this component, would lose the tree or make a loop.
        if (! newParent.isValid() || newParent == propertyTree || isBelow (newParent, propertyTree))
            return false;

        // Setting the current parent again keeps the component's place among its siblings, as
        // appendChild would put it last.
        if (propertyTree.getParent() != newParent)
        {
            // A tree has one parent at a time, so it leaves the old one first; propertyTree keeps
            // it alive in between.
            propertyTree.getParent().removeChild (propertyTree, nullptr);
            newParent.appendChild (propertyTree, nullptr);
        }

        return true;
    }

    // A tree without a parent also differs from the root: the removal then does nothing and the
    // append attaches it.
    if (propertyTree.getParent() != root)
    {
        propertyTree.getParent().removeChild (propertyTree, nullptr);
        root.appendChild (propertyTree, nullptr);
    }

    return true;
}

} // namespace orvo::ScriptingApi
