#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/core/NodeEditorOverrides.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace lattix
{

/** The editors that node types show below their header, by the node's factory path. Shared
    through juce::SharedResourcePointer: the first holder fills the table, the last one's
    release destroys it. The table is not changed after it was filled.
*/
class ExtraComponentFactory
{
public:
    /** Makes an editor for the node object (may be null); the caller owns it. */
    using CreateFunction = juce::Component* (*) (void* nodeObject, orvo::PooledUIUpdater* updater);

    ExtraComponentFactory();

    /** The creator registered for the path, or null (the node keeps its own editor). */
    CreateFunction getCreator (const juce::String& factoryPath) const;

    juce::StringArray getFactoryPaths() const;

    /** True for the node types whose editor works on the node's first data slot; the editors
        of all others get the node object (its mothernode part when it has one).
    */
    static bool editsDataSlot (const juce::String& factoryPath);

    /** The editors that replace the default (none) of some plain node types: the entries of
        every `NodeEditorOverrides`.
    */
    static void addEditorOverrides (NodeEditorOverrides::Entries& entries);

    /** The editor of a modulation source that has none of its own: the bare drag handle of its
        output.
    */
    static juce::Component* createModulationHandle (void* nodeObject, orvo::PooledUIUpdater* updater);

    /** Installs the editor of the local cables, which the network editor's area holds (it is
        given the cable's mothernode part). Until one is installed, a local cable shows the drag
        handle of its output. Message thread, set once.
    */
    static void setLocalCableEditorCreator (CreateFunction creator) noexcept;

private:
    struct NaturalOrder
    {
        bool operator() (const juce::String& a, const juce::String& b) const   { return a.compareNatural (b, true) < 0; }
    };

    std::map<juce::String, CreateFunction, NaturalOrder> creators;

    JUCE_DECLARE_NON_COPYABLE (ExtraComponentFactory)
};

/** The creator for the node tree's "FactoryPath"; null when the registry has none, and the
    node's creator installs its default editor instead.
*/
ExtraComponentFactory::CreateFunction lookupEditorFactory (const ExtraComponentFactory& registry, const juce::ValueTree& nodeTree);

} // namespace lattix
