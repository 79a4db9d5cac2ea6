#include "lattix/core/containers/NodeContainerFactory.h"

#include "lattix/core/containers/ChainNode.h"
#include "lattix/core/containers/MidiChainNode.h"
#include "lattix/core/containers/ModulationChainNode.h"
#include "lattix/core/containers/NoMidiChainNode.h"
#include "lattix/core/containers/OfflineChainNode.h"
#include "lattix/core/containers/SoftBypassNode.h"

namespace lattix
{

NodeContainerFactory::NodeContainerFactory (DspNetwork* n)
    : NodeFactory (n)
{
    // The registration order of the container table; the parallel, block-size, resampling
    // and clone containers join at their places as they are built.
    registerNode<ChainNode>();
    registerNode<ModulationChainNode>();
    registerNode<MidiChainNode>();
    registerNode<OfflineChainNode>();
    registerNode<NoMidiChainNode>();
    registerNode<SoftBypassNode>();
}

} // namespace lattix
