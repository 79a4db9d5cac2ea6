#pragma once

#include <juce_core/juce_core.h>

namespace lattix
{

class WrapperNode;
class ParameterSlider;

/** One output of a node with several modulation outputs, seen as the source of a cable drag. */
class MultiOutputDragSource
{
public:
    virtual ~MultiOutputDragSource() = default;

    /** The node that owns the outputs; null when it is of another kind. */
    virtual WrapperNode* getNode() const = 0;
    virtual int getOutputIndex() const = 0;
    virtual int getNumOutputs() const = 0;
    virtual bool isConnectedTo (ParameterSlider* slider) const = 0;

    /** The label of the output: its number, counted from 1, unless the owner says otherwise. */
    std::function<juce::String (int)> textFunction = [] (int index) { return juce::String (index + 1); };
};

} // namespace lattix
