#pragma once

#include "lattix/core/ConnectionSourceManager.h"
#include "lattix/core/NodeContainer.h"
#include "lattix/core/parameter/dynamic_base_holder.h"

namespace lattix
{

/** A container's own parameter that drives the parameters it is connected to (its
    "Connections" child). Every value goes through a holder whose target is rebuilt whenever
    a connection or a range changes.
*/
class NodeContainer::MacroParameter  : public Parameter,
                                       public ConnectionSourceManager
{
public:
    MacroParameter (NodeBase* parentNode, const juce::ValueTree& parameterTree);
    ~MacroParameter() override;

    void rebuildCallback() override;

    parameter::dynamic_base_holder* getHolder() const noexcept     { return holder.get(); }

private:
    parameter::dynamic_base_holder::Ptr holder;
    orvo::valuetree::PropertyListener macroRangeListener;
    bool rangeListenerReady = false;
};

} // namespace lattix
