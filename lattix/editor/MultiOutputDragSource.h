#pragma once

#include "lattix/core/WrapperNode.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace lattix
{

class ParameterSlider;

/** One output of a node with a list of outputs, as the graph sees it: a drag source whose
    cables run to the parameters the output drives, coloured by its index.
*/
class MultiOutputDragSource
{
public:
    virtual ~MultiOutputDragSource() = default;

    /** The node that owns the output list (null when it is of another kind). */
    virtual WrapperNode* getNode() const = 0;
    virtual int getOutputIndex() const = 0;
    virtual int getNumOutputs() const = 0;

    /** Whether this output has a connection to the slider's parameter. */
    virtual bool isConnectedTo (ParameterSlider* slider) const = 0;

    /** The handle's label for an output index. */
    std::function<juce::String (int)> textFunction = [] (int index) { return juce::String (index + 1); };
};

} // namespace lattix
