#pragma once

#include "lattix/core/NodeContainer.h"

namespace lattix
{

/** The base of the containers whose children sit side by side ("split", "multi", "branch"). */
class ParallelNode  : public NodeBase,
                      public NodeContainer
{
public:
    ParallelNode (DspNetwork* n, const juce::ValueTree& d);
    ~ParallelNode() override;

    NodeBase* asNode() override                         { return this; }
    bool forEach (const std::function<bool (NodeBase*)>& f) override;
    bool isPolyphonic() const override;

    /** Connects a macro parameter (its id as source) to a target parameter. */
    juce::var addModulationConnection (const juce::var& source, Parameter* target) override;

    /** Audio thread: resets every child. */
    void reset() override;
};

} // namespace lattix
