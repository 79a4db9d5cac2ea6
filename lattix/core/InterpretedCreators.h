#pragma once

#include "lattix/core/InterpretedNode.h"

namespace lattix
{

/** The creator a factory registers for a library object type T: T's id, and an interpreted
    node that wraps a new T.
*/
template <typename T>
struct Wrapped
{
    static juce::Identifier getStaticId()                               { return T::getStaticId(); }
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)      { return InterpretedNode::createNode<T> (n, d); }
};

/** The same for an object that reports a modulation value. */
template <typename T>
struct WrappedMod
{
    static juce::Identifier getStaticId()                               { return T::getStaticId(); }
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)      { return InterpretedModNode::createNode<T> (n, d); }
};

} // namespace lattix
