#pragma once

#include "lattix/core/ConnectionSourceManager.h"
#include "lattix/core/WrapperNode.h"
#include "lattix/core/parameter/dynamic_base_holder.h"

namespace lattix
{

/** A wrapper node with one modulation output. Its outgoing connections are the node tree's
    "ModulationTargets"; the output's target is built from them at the first `prepare` and
    afterwards on every change of that list.
*/
class ModulationSourceNode  : public WrapperNode,
                              public ConnectionSourceManager
{
public:
    ModulationSourceNode (DspNetwork* n, const juce::ValueTree& d);
    ~ModulationSourceNode() override;

    void prepare (PrepareSpecs specs) override;

    /** A node with "SwitchTargets" connects one of its outputs; otherwise the single output. */
    juce::var addModulationConnection (const juce::var& source, Parameter* target) override;

    /** Whether the output sends 0..1 values that connections scale into their targets' ranges. */
    virtual bool isUsingNormalisedRange() const                         { return true; }

    /** The holder the node's DSP code calls with each modulation value; none in the base. */
    virtual parameter::dynamic_base_holder* getParameterHolder()        { return nullptr; }

    /** Installs the output's target built from "ModulationTargets" (after the first prepare). */
    void rebuildCallback() override;

    bool isPrepared() const noexcept                                    { return prepared; }

private:
    bool prepared = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModulationSourceNode)
    JUCE_DECLARE_NON_COPYABLE (ModulationSourceNode)
};

} // namespace lattix
