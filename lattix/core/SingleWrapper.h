#pragma once

#include "lattix/core/parameter/ParameterData.h"

namespace lattix
{

class NodeBase;

/** The part of a node-object wrapper that holds the one object it wraps (an `OpaqueNode` or
    another wrapper) and initialises it against the node that hosts it.
*/
template <typename T>
class SingleWrapper
{
public:
    SingleWrapper() = default;
    virtual ~SingleWrapper() = default;

    /** Appends the wrapped object's parameter descriptions; nothing here, the wrapper forms
        that pass them on fill it in.
    */
    virtual void createParameters (parameter::data::List& descriptions)    { juce::ignoreUnused (descriptions); }

    /** Initialises the wrapped object against its node, when its type has that step. */
    virtual void initialise (NodeBase* node)                               { obj.initialise (node); }

    T& getWrappedObject() noexcept                      { return obj; }
    const T& getWrappedObject() const noexcept          { return obj; }

protected:
    T obj;

private:
    JUCE_DECLARE_NON_COPYABLE (SingleWrapper)
};

} // namespace lattix
