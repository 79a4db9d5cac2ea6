#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** The path routines with which stored module data is taken out of module trees and put back.

    A path names a property inside a tree by the types of the trees that lead to it, joined
    with ":" (e.g. "Processor:Processor:Bypassed"). The module state manager uses them to keep
    chosen properties apart from the module trees it stores. Message thread or loading thread;
    nothing here is audio-safe.
*/
struct ModuleDataPaths
{
    /** The separator of the names of a path. */
    static constexpr const char* separator = ":";

    /** Moves the property out of the tree and out of every tree below it: each value found is
        stored under its path (prefix, the trees' types, then the property id) in the values
        and the property is removed from its tree (without undo).
    */
    static void collect (const juce::String& prefix, juce::ValueTree tree, const juce::Identifier& propertyId,
                         juce::NamedValueSet& values);

    /** Applies a value along a path given as its names, the last one the property id: the
        property is set (or, without shouldSet, removed) on every tree reached through trees of
        the path's types. The path list is emptied afterwards.
    */
    static void applyAlongPath (juce::ValueTree tree, juce::StringArray& path, const juce::var& value, bool shouldSet);

    /** Sets the cached value's property to its default text when the tree lacks it. */
    static void setDefaultWhenMissing (juce::ValueTree tree, const juce::CachedValue<juce::String>& cachedValue);

    /** Adds a child of the type whose "value" property holds the value; answers the child. */
    static juce::ValueTree addChildWithValue (juce::ValueTree tree, const juce::Identifier& childType, const juce::var& value);
};

} // namespace orvo
