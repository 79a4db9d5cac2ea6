#pragma once

#include "lattix/core/NetworkHolder.h"
#include "lattix/editor/DspNetworkGraph.h"
#include "lattix/nodes/NodeLibrary.h"
#include "scripting/processors/modules/JavascriptMasterEffect.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/scripting/processors/modules/ScriptModuleInstrument.h"

namespace edtest
{

/** A script effect whose modulation query for every attribute is one the test sets, and which
    records the attribute indexes it is asked for.
*/
struct QueryEffect  : public orvo::JavascriptMasterEffect
{
    using JavascriptMasterEffect::JavascriptMasterEffect;

    orvo::ModulationDisplayValue::QueryFunction::Ptr getModulationQueryFunction (int index) const override
    {
        askedIndexes.add (index);
        return query;
    }

    orvo::ModulationDisplayValue::QueryFunction::Ptr query;
    mutable juce::Array<int> askedIndexes;
};

/** A network that a script effect of an instrument holds (so its processor is a real module),
    built from a root tree and shown in a graph view.
*/
struct ProcessorNetworkRig
{
    explicit ProcessorNetworkRig (juce::ValueTree root)
    {
        lattix::NodeLibrary::registerFactories();
        fx = new QueryEffect (&instrument.instrument, "NetFX");
        instrument.getChain (orvo::testing::ScriptModuleInstrument::Place::effectChain)->getHandler()->add (fx, nullptr);

        auto* holder = dynamic_cast<lattix::NetworkHolder*> (static_cast<orvo::Processor*> (fx));
        network = holder->getOrCreate (nettest::makeNetwork ("net", root));
        graph = std::make_unique<lattix::DspNetworkGraph> (network);
    }

    ~ProcessorNetworkRig()      { graph = nullptr; }

    lattix::NodeComponent* component (lattix::NodeBase* n) const    { return graph->findNodeComponent (n); }

    orvo::testing::ScriptModuleInstrument instrument;
    QueryEffect* fx = nullptr;
    lattix::DspNetwork* network = nullptr;
    std::unique_ptr<lattix::DspNetworkGraph> graph;
};

} // namespace edtest
