#pragma once

#include "lattix/core/WrapperNode.h"

#include <map>

namespace lattix
{

/** The editors that replace the default editor of some plain node types, by the node's whole
    "FactoryPath" (case-sensitive). Shared process-wide through juce::SharedResourcePointer: the
    first reference fills it from the node library's entries, the last one deletes it. Only the
    creators of plain nodes consult it.
*/
class NodeEditorOverrides
{
public:
    using EditorFactory = WrapperNode::EditorCreator;
    using Entries = std::map<juce::String, EditorFactory>;

    /** Adds the node library's entries to a new registry. */
    using EntryFiller = void (*) (Entries& entries);

    NodeEditorOverrides();

    /** A copy of the factory stored under the tree's "FactoryPath"; empty when none is. */
    EditorFactory getEditorFactory (const juce::ValueTree& nodeTree) const;

    juce::StringArray getFactoryPaths() const;

    /** Installs what fills every registry made afterwards; set once, before networks are built
        (the node library does, as it holds the editors).
    */
    static void setEntryFiller (EntryFiller filler) noexcept;

private:
    Entries factories;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodeEditorOverrides)
};

} // namespace lattix
