#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace orvo::valuetree
{

/** The order in which forEach visits a tree. */
enum class IterationType : int
{
    ParentFirst = 0,            ///< the tree, then each child's walk in order
    ParentFirstBackwards,       ///< the tree, then each child's walk from the last child
    ChildrenFirst,              ///< each child's walk, then the tree
    ChildrenFirstBackwards,     ///< each child's walk from the last child, then the tree
    OnlyChildren,               ///< each direct child, no recursion, not the tree
    OnlyChildrenBackwards       ///< each direct child from the last, not the tree
};

/** Calls f on the tree and its descendants in the given order; stops and returns true as soon
    as f returns true.
*/
bool forEach (juce::ValueTree v, const std::function<bool (juce::ValueTree&)>& f,
              IterationType type = IterationType::ParentFirst);

/** Calls f on the tree, then walks each child in order the same way; never stops early. */
void forEachParentFirst (juce::ValueTree tree, const std::function<void (juce::ValueTree&)>& f);

/** Calls f on the tree, then its parent and so on; returns true as soon as f does. */
bool forEachParent (juce::ValueTree tree, const std::function<bool (juce::ValueTree&)>& f);

/** The nearest ancestor of this type, or an invalid tree. */
juce::ValueTree findParentWithType (juce::ValueTree tree, const juce::Identifier& type);

/** True when possibleAncestor is the tree itself or one of its ancestors; false for an
    invalid tree.
*/
bool isChildOf (juce::ValueTree tree, juce::ValueTree possibleAncestor);

/** Converts a tree into an object: properties stay properties; children of one common type
    become the array "Children" with their type in "ChildId", other children become object
    properties named by their type.
*/
juce::var toJSON (const juce::ValueTree& tree);

/** Builds a tree of the given type from an object made by toJSON (with unwrap, from its
    property named by the type). Array properties are skipped.
*/
juce::ValueTree fromJSON (const juce::var& v, const juce::Identifier& type, bool unwrap = false);

} // namespace orvo::valuetree
