#pragma once

#include "lattix/core/Error.h"
#include "lattix/core/OpaqueNode.h"

#include <memory>

namespace lattix::dll
{

/** The interface of every factory that fills opaque nodes with compiled node types by index:
    the program's own registry (StaticLibraryHostFactory) and a node library loaded at run time
    (DynamicLibraryHostFactory). Networks and network host modules use nothing else of them.

    The instrument's own compiled networks register one creator for their factory once at
    start-up; every host then makes a factory of its own from it. Without a registered
    creator a host has no factory and runs no network.
*/
class FactoryBase
{
public:
    virtual ~FactoryBase() = default;

    virtual int getNumNodes() const = 0;

    /** The node type's id at the index, empty outside the range. */
    virtual juce::String getId (int index) const = 0;

    /** Fills the node with the type at the index; false when nothing was created. */
    virtual bool initOpaqueNode (OpaqueNode* node, int index, bool polyphonic) = 0;

    /** The number of complex-data slots of the type (0 table ... 4 display buffer). */
    virtual int getNumDataObjects (int index, int dataType) const = 0;

    /** 1 when the node is a modulation source, else 0. */
    virtual int getWrapperType (int index) const = 0;

    /** A hash of the node's compiled code; -1 when the factory keeps none. */
    virtual int getHash (int index) const = 0;

    virtual Error getError() const = 0;
    virtual void clearError() = 0;
    virtual bool isThirdPartyNode (int index) const = 0;

    /** Releases what initOpaqueNode attached, before the node is destroyed. */
    virtual void deInitOpaqueNode (OpaqueNode* node) = 0;

    //==============================================================================
    using Creator = std::unique_ptr<FactoryBase> (*)();

    /** Sets the creator of the compiled-network factory (null removes it). */
    static void registerCompiledNetworkFactory (Creator creator) noexcept;

    /** A new factory from the registered creator; null when none is registered. */
    static std::unique_ptr<FactoryBase> createCompiledNetworkFactory();
};

} // namespace lattix::dll
