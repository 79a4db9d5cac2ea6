#pragma once

#include "lattix/nodes/dll/ProjectDll.h"

namespace lattix::dll
{

/** The node factory of a compiled node library: lists the library's node types by id and
    fills opaque nodes with them by index, forwarding every call to its ProjectDll.

    Without a library, or with one that was refused, it answers the defaults: no nodes, empty
    ids, no filled node, a hash of -1 without a library and 0 with a refused one.
*/
class DynamicLibraryHostFactory
{
public:
    explicit DynamicLibraryHostFactory (ProjectDll::Ptr library);
    ~DynamicLibraryHostFactory();

    int getNumNodes() const;
    juce::String getId (int index) const;

    /** Lets the library fill the node, then gives it the library's data slot counts; a node
        type with a polyphonic variant has its id listed as polyphonic.
    */
    bool initOpaqueNode (OpaqueNode* node, int index, bool polyphonic);

    int getNumDataObjects (int index, int dataType) const;

    /** 1 when the node is a modulation source. */
    int getWrapperType (int index) const;

    int getHash (int index) const;
    Error getError() const;
    void clearError();

    /** False for an index past the node count, without asking the library. */
    bool isThirdPartyNode (int index) const;

    /** Releases what initOpaqueNode attached, before the node is destroyed. */
    void deInitOpaqueNode (OpaqueNode* node);

    /** The ids of node types with a polyphonic variant met so far, each once. */
    const juce::StringArray& getPolyphonicNodeIds() const noexcept     { return polyphonicNodeIds; }

private:
    bool hasWorkingLibrary() const noexcept    { return projectDll != nullptr && projectDll->isOk(); }

    ProjectDll::Ptr projectDll;
    juce::StringArray polyphonicNodeIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicLibraryHostFactory)
};

} // namespace lattix::dll
