#include "lattix/nodes/envelope/EnvelopeFactory.h"

#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/envelope/AhdsrNode.h"
#include "lattix/nodes/envelope/ExtraModGateNode.h"
#include "lattix/nodes/envelope/FlexAhdsrNode.h"
#include "lattix/nodes/envelope/GlobalModGateNode.h"
#include "lattix/nodes/envelope/SilentKillerNode.h"
#include "lattix/nodes/envelope/VoiceManagerNode.h"
#include "lattix/nodes/envelope/SimpleArNode.h"

namespace lattix::envelope
{

namespace
{
    /** An envelope behind its opaque node, which binds its outputs to the node at creation. */
    template <typename T>
    struct Wrapped
    {
        static juce::Identifier getStaticId()                               { return T::getStaticId(); }
        static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)      { return InterpretedModNode::createNode<T> (n, d); }
    };

    /** A node without modulation output behind its opaque node. */
    template <typename T>
    struct WrappedPlain
    {
        static juce::Identifier getStaticId()                               { return T::getStaticId(); }
        static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)      { return InterpretedNode::createNode<T> (n, d); }
    };
}

Factory::Factory (DspNetwork* n)
    : NodeFactory (n)
{
    registerPolyNode<Wrapped<simple_ar<1>>, Wrapped<simple_ar<256>>>();
    registerPolyNode<Wrapped<ahdsr<1>>, Wrapped<ahdsr<256>>>();
    registerPolyNode<Wrapped<flex_ahdsr_node<1>>, Wrapped<flex_ahdsr_node<256>>>();
    registerNode<WrappedPlain<voice_manager>>();
    registerPolyNode<Wrapped<global_mod_gate<1>>, Wrapped<global_mod_gate<256>>>();
    registerPolyNode<Wrapped<extra_mod_gate<1>>, Wrapped<extra_mod_gate<256>>>();
    registerPolyNode<WrappedPlain<silent_killer<1>>, WrappedPlain<silent_killer<256>>>();
}

} // namespace lattix::envelope
