#include "lattix/nodes/envelope/EnvelopeFactory.h"

#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/envelope/AhdsrNode.h"

namespace lattix::envelope
{

namespace
{
    /** An envelope behind its opaque node; its output list is bound to the node it lives in. */
    template <typename T>
    struct Wrapped
    {
        static juce::Identifier getStaticId()       { return T::getStaticId(); }

        static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)
        {
            auto* node = InterpretedModNode::createNode<T> (n, d);

            if (auto* mod = dynamic_cast<InterpretedModNode*> (node))
                static_cast<T*> (mod->getObjectPtr())->initialise (node);

            return node;
        }
    };
}

Factory::Factory (DspNetwork* n)
    : NodeFactory (n)
{
    registerPolyNode<Wrapped<ahdsr<1>>, Wrapped<ahdsr<256>>>();
}

} // namespace lattix::envelope
