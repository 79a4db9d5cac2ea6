#pragma once

#include "lattix/core/OpaqueNode.h"

#include <memory>

namespace lattix::dll
{

/** The registry of compiled networks that a network host module chooses from by id.

    The instrument's own compiled networks register one creator for their factory once at
    start-up; every host then makes a factory of its own from it. Without a registered
    creator a host has no factory and runs no network.
*/
class FactoryBase
{
public:
    virtual ~FactoryBase() = default;

    virtual int getNumNodes() const = 0;

    /** The network id at the index, empty outside the range. */
    virtual juce::String getNodeId (int index) const = 0;

    /** Builds the network at the index into the node: the polyphonic build when asked for and
        present, else the monophonic one. False when neither exists.
    */
    virtual bool initOpaqueNode (OpaqueNode* node, int index, bool polyphonic) = 0;

    /** The number of audio channels the network at the index processes. */
    virtual int getNumChannels (int index) const = 0;

    /** Whether the network's output rings on after its input stops. */
    virtual bool hasTail (int index) const                  { juce::ignoreUnused (index); return false; }

    /** Whether a host may skip the network while its input stays silent. */
    virtual bool isSuspendedOnSilence (int index) const     { juce::ignoreUnused (index); return true; }

    /** A hash of the network's build; -1 when the factory keeps none. */
    virtual int getHash (int index) const                   { juce::ignoreUnused (index); return -1; }

    /** Called with every node the factory initialised before the host destroys it. */
    virtual void deInitOpaqueNode (OpaqueNode* node)        { juce::ignoreUnused (node); }

    //==============================================================================
    using Creator = std::unique_ptr<FactoryBase> (*)();

    /** Sets the creator of the compiled-network factory (null removes it). */
    static void registerCompiledNetworkFactory (Creator creator) noexcept;

    /** A new factory from the registered creator; null when none is registered. */
    static std::unique_ptr<FactoryBase> createCompiledNetworkFactory();
};

} // namespace lattix::dll
