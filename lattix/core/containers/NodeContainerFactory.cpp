#include "lattix/core/containers/NodeContainerFactory.h"

#include "lattix/core/containers/BlockSizeHelpers.h"
#include "lattix/core/containers/BranchNode.h"
#include "lattix/core/containers/CloneNode.h"
#include "lattix/core/containers/ChainNode.h"
#include "lattix/core/containers/DynamicBlockSizeNode.h"
#include "lattix/core/containers/FixedBlockNode.h"
#include "lattix/core/containers/FixedBlockXNode.h"
#include "lattix/core/containers/MidiChainNode.h"
#include "lattix/core/containers/MultiChannelNode.h"
#include "lattix/core/containers/ModulationChainNode.h"
#include "lattix/core/containers/NoMidiChainNode.h"
#include "lattix/core/containers/OfflineChainNode.h"
#include "lattix/core/containers/OversampleNode.h"
#include "lattix/core/containers/RepitchNode.h"
#include "lattix/core/containers/SidechainNode.h"
#include "lattix/core/containers/SingleSampleBlock.h"
#include "lattix/core/containers/SoftBypassNode.h"
#include "lattix/core/containers/SplitNode.h"

namespace lattix
{

NodeContainerFactory::NodeContainerFactory (DspNetwork* n)
    : NodeFactory (n)
{
    blocksize::rememberMessageThread();

    // The registration order of the container table.
    registerNode<ChainNode>();
    registerNode<SplitNode>();
    registerNode<MultiChannelNode>();
    registerNode<ModulationChainNode>();
    registerNode<MidiChainNode>();
    registerNode<SingleSampleBlock<1>>();
    registerNode<SingleSampleBlock<2>>();
    registerNode<SingleSampleBlockX>();
    registerNode<OversampleNode<2>>();
    registerNode<OversampleNode<4>>();
    registerNode<OversampleNode<8>>();
    registerNode<OversampleNode<16>>();
    registerNode<OversampleNode<-1>>();
    registerNode<FixedBlockNode<8>>();
    registerNode<FixedBlockNode<16>>();
    registerNode<FixedBlockNode<32>>();
    registerNode<FixedBlockNode<64>>();
    registerNode<FixedBlockNode<128>>();
    registerNode<FixedBlockNode<256>>();
    registerNode<FixedBlockXNode>();
    registerNode<DynamicBlockSizeNode>();
    registerNode<OfflineChainNode>();
    registerNode<RepitchNode>();
    registerNode<CloneNode>();
    registerNode<NoMidiChainNode>();
    registerNode<SoftBypassNode>();
    registerNode<SidechainNode>();
    registerNode<BranchNode>();
}

} // namespace lattix
