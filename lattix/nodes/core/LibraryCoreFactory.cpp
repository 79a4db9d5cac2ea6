#include "lattix/nodes/core/LibraryCoreFactory.h"

#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/core/FixDelayNode.h"

namespace lattix::core
{

namespace
{
    struct WrappedFixDelay
    {
        static juce::Identifier getStaticId()                               { return fix_delay::getStaticId(); }
        static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)      { return InterpretedNode::createNode<fix_delay> (n, d); }
    };
}

LibraryFactory::LibraryFactory (DspNetwork* n)
    : NodeFactory (n)
{
    registerNode<WrappedFixDelay>();
}

} // namespace lattix::core
