#pragma once

#include "lattix/core/ContainerNode.h"

namespace lattix
{

/** The base of the containers whose children sit side by side ("split", "multi", "branch"). */
class ParallelNode  : public ContainerNode
{
public:
    ParallelNode (DspNetwork* n, const juce::ValueTree& d);
    ~ParallelNode() override;


    /** Audio thread: resets every child. */
    void reset() override;
};

} // namespace lattix
