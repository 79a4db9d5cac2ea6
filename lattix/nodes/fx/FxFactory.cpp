/*
 * Registers six effects, each as a monophonic and a polyphonic variant, while the factory is being
 * constructed. Five of them use the generic Wrapped adapter with voice counts of 1 and 256. The
 * reverb has no voice count to vary, so two local adapters supply its pair.
 */
#include "lattix/nodes/fx/FxFactory.h"

#include "lattix/core/IllegalPolyNode.h"
#include "lattix/core/InterpretedCreators.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/fx/BitcrushNode.h"
#include "lattix/nodes/fx/HaasNode.h"
#include "lattix/nodes/fx/PhaseDelayNode.h"
#include "lattix/nodes/fx/PitchShiftNode.h"
#include "lattix/nodes/fx/ReverbNode.h"
#include "lattix/nodes/fx/SampleAndHoldNode.h"

namespace lattix::fx
{

namespace
{
    struct WrappedReverb
    {
        static juce::Identifier getStaticId()                               { return reverb::getStaticId(); }
        static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)      { return InterpretedNode::createNode<reverb> (n, d); }
    };

    // A polyphonic network shows the reverb but cannot run it.
    struct WrappedIllegalPolyReverb
    {
        // Returns the same id as the monophonic wrapper, so the reverb keeps one name in both
        // kinds of network.
        static juce::Identifier getStaticId()                               { return reverb::getStaticId(); }
        static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)      { return InterpretedNode::createNode<wrap::illegal_poly<reverb>> (n, d); }
    };
}

Factory::Factory (DspNetwork* n)
    : NodeFactory (n)
{
    // Argument order matters: the monophonic type comes first, the polyphonic one second.
    registerPolyNode<WrappedReverb, WrappedIllegalPolyReverb>();
    registerPolyNode<Wrapped<sampleandhold<1>>, Wrapped<sampleandhold<256>>>();
    registerPolyNode<Wrapped<bitcrush<1>>, Wrapped<bitcrush<256>>>();
    registerPolyNode<Wrapped<haas<1>>, Wrapped<haas<256>>>();
    registerPolyNode<Wrapped<pitch_shift<1>>, Wrapped<pitch_shift<256>>>();
    registerPolyNode<Wrapped<phase_delay<1>>, Wrapped<phase_delay<256>>>();
}

} // namespace lattix::fx
