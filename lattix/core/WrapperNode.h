#pragma once

#include "lattix/core/NodeBase.h"
#include "lattix/core/parameter/ParameterData.h"

namespace lattix
{

/** The base of nodes whose DSP lives in an object they wrap: the node's parameters are
    built from the descriptions that object supplies, and a node with several outputs
    (its "SwitchTargets") connects each output to parameters of the network.
*/
class WrapperNode  : public NodeBase
{
public:
    WrapperNode (DspNetwork* n, const juce::ValueTree& d);
    ~WrapperNode() override;

    /** The descriptions of the wrapped object's parameters; none in the base. */
    virtual parameter::data::List createInternalParameterList() const     { return {}; }

    /** The wrapped object's address; none in the base. */
    virtual void* getObjectPtr()                                          { return nullptr; }

    /** The source descriptor is the output index: finds or creates the connection in that
        output's "Connections" for the target parameter.
    */
    juce::var addModulationConnection (const juce::var& source, Parameter* target) override;

    /** The node tree's "ModulationTargets", created undoably when missing. */
    juce::ValueTree getModulationTargetTree();

    /** Builds one parameter per description. A "Parameters" list stored in another order than
        the descriptions is reported (error 8, with both lists) when checked; the parameters are
        still found by id and bound to their own setters.
    */
    void initParameters (const parameter::data::List& descriptions, bool checkStoredList = true);

    /** The text recorded for a stored parameter list that doesn't match the descriptions. */
    static juce::String getWrongParameterListMessage (const juce::String& nodeId, const juce::ValueTree& stored,
                                                      const parameter::data::List& descriptions);

    JUCE_DECLARE_NON_COPYABLE (WrapperNode)
};

} // namespace lattix
