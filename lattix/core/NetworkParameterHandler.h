#pragma once

#include "lattix/core/NodeBase.h"
#include "language/interpreter/ScriptParameterHandler.h"

namespace lattix
{

/** The attributes of a processor that runs a network: the parameters of the network's root
    node, in their list order. A host writes a value straight to the parameter's target (in
    the parameter's own range, the stored "Value" stays) and reads back what it wrote.

    `setParameter` runs on the caller's thread (the audio thread for host automation) and
    drops a value that is no finite number.
*/
class NetworkParameterHandler  : public orvo::ScriptParameterHandler
{
public:
    NetworkParameterHandler() = default;

    /** The network sets its root here when it creates it. */
    void setRootNode (NodeBase* newRoot)        { root = newRoot; }

    juce::Identifier getParameterId (int index) const override;
    int getParameterIndexForIdentifier (const juce::Identifier& id) const override;
    int getNumParameters() const override;
    void setParameter (int index, float newValue) override;
    float getParameter (int index) const override;

private:
    Parameter* getParameterAt (int index) const;

    juce::WeakReference<NodeBase> root;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NetworkParameterHandler)
};

} // namespace lattix
