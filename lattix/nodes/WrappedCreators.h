#pragma once

#include "lattix/core/InterpretedNode.h"

namespace lattix
{

/** The creator a node factory registers for a library type: the type behind its opaque node,
    which binds the type to the node at creation (and calls its `initialise`).
*/
template <typename T>
struct Wrapped
{
    static juce::Identifier getStaticId()                               { return T::getStaticId(); }
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)      { return InterpretedNode::createNode<T> (n, d); }
};

/** The same for a type that reports a modulation value. */
template <typename T>
struct WrappedMod
{
    static juce::Identifier getStaticId()                               { return T::getStaticId(); }
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)      { return InterpretedModNode::createNode<T> (n, d); }
};

} // namespace lattix
