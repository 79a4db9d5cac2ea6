#pragma once

#include "lattix/core/hosts/FactoryBase.h"
#include "lattix/nodes/dll/ProjectDll.h"

namespace lattix::dll
{

/** The node factory of a compiled node library: lists the library's node types by id and
    fills opaque nodes with them by index, forwarding every call to its ProjectDll.

    Without a library, or with one that was refused, it answers the defaults: no nodes, empty
    ids, no filled node, a hash of -1 without a library and 0 with a refused one.
*/
class DynamicLibraryHostFactory  : public FactoryBase
{
public:
    explicit DynamicLibraryHostFactory (ProjectDll::Ptr library);
    ~DynamicLibraryHostFactory() override;

    int getNumNodes() const override;
    juce::String getId (int index) const override;

    /** Lets the library fill the node, then gives it the library's data slot counts; a node
        type with a polyphonic variant has its id listed as polyphonic.
    */
    bool initOpaqueNode (OpaqueNode* node, int index, bool polyphonic) override;

    int getNumDataObjects (int index, int dataType) const override;

    /** 1 when the node is a modulation source. */
    int getWrapperType (int index) const override;

    int getHash (int index) const override;
    Error getError() const override;
    void clearError() override;

    /** False for an index past the node count, without asking the library. */
    bool isThirdPartyNode (int index) const override;

    /** Releases what initOpaqueNode attached, before the node is destroyed. */
    void deInitOpaqueNode (OpaqueNode* node) override;

    /** The ids of node types with a polyphonic variant met so far, each once. */
    const juce::StringArray& getPolyphonicNodeIds() const noexcept     { return polyphonicNodeIds; }

private:
    bool hasWorkingLibrary() const noexcept    { return projectDll != nullptr && projectDll->isOk(); }

    ProjectDll::Ptr projectDll;
    juce::StringArray polyphonicNodeIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicLibraryHostFactory)
};

} // namespace lattix::dll
