#pragma once

#include "engine/foundation/valuetree/PropertyListener.h"
#include "scripting/components/dyncomp/Data.h"

namespace orvo::dyncomp
{

/** The base of the handlers that a Data keeps for nodes standing for engine data: it watches
    the node's entry in "Values". Created and deleted only by the Data, as the node enters and
    leaves the tree.
*/
class Data::SubDataHandler  : public ControlledObject
{
public:
    SubDataHandler (Data& d, const juce::ValueTree& node);
    ~SubDataHandler() override;

    /** A new value of the node's entry in "Values" (also the current one when listening starts). */
    virtual void onValueChange (const juce::Identifier& id, const juce::var& newValue);

    const juce::ValueTree& getNode() const noexcept     { return node; }
    const juce::Identifier& getId() const noexcept      { return id; }

protected:
    /** Listens to Values[id] synchronously and calls onValueChange with the current value. */
    void startValueListener();

    juce::Identifier id;
    juce::ValueTree node;
    juce::ValueTree values;
    valuetree::PropertyListener valueListener;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SubDataHandler)
};

} // namespace orvo::dyncomp
