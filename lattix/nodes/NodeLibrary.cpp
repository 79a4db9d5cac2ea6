#include "lattix/nodes/NodeLibrary.h"

#include "lattix/core/DspNetwork.h"
#include "lattix/core/WrapperNode.h"
#include "lattix/nodes/analysis/AnalyseFactory.h"
#include "lattix/nodes/analysis/AnalyserNode.h"
#include "lattix/nodes/control/ClockFactory.h"
#include "lattix/nodes/control/ControlFactory.h"
#include "lattix/nodes/core/LibraryCoreFactory.h"
#include "lattix/nodes/core/ModulationPlot.h"
#include "lattix/nodes/dynamics/DynamicsFactory.h"
#include "lattix/nodes/editors/ExtraComponentFactory.h"
#include "lattix/nodes/envelope/EnvelopeFactory.h"
#include "lattix/nodes/filters/FilterFactory.h"
#include "lattix/nodes/fx/FxFactory.h"
#include "lattix/nodes/jdsp/JdspFactory.h"
#include "lattix/nodes/math/MathFactory.h"
#include "lattix/nodes/project/FrontendHostFactory.h"
#include "lattix/nodes/routing/RoutingLibraryFactory.h"
#include "lattix/nodes/templates/TemplateNodeFactory.h"

namespace lattix
{

void NodeLibrary::registerFactories()
{
    // every spectrum, oscilloscope and goniometer buffer takes the analysers' properties from
    // the start, also those of the engine's modules, whatever ran first
    analyse::registerPropertyTypes();
    core::registerModulationPlotProperties();

    // in the order the network lists its factories: core, math, envelope, routing, analyse, fx, control, dynamics, filters, jdsp, project
    DspNetwork::addLibraryFactory ([] (DspNetwork* n) -> NodeFactory* { return new core::LibraryFactory (n); });
    DspNetwork::addLibraryFactory ([] (DspNetwork* n) -> NodeFactory* { return new math::Factory (n); });
    DspNetwork::addLibraryFactory ([] (DspNetwork* n) -> NodeFactory* { return new envelope::Factory (n); });
    DspNetwork::addLibraryFactory ([] (DspNetwork* n) -> NodeFactory* { return new routing::LibraryFactory (n); });
    DspNetwork::addLibraryFactory ([] (DspNetwork* n) -> NodeFactory* { return new analyse::Factory (n); });
    DspNetwork::addLibraryFactory ([] (DspNetwork* n) -> NodeFactory* { return new fx::Factory (n); });
    DspNetwork::addLibraryFactory ([] (DspNetwork* n) -> NodeFactory* { return new control::Factory (n); });
    DspNetwork::addLibraryFactory ([] (DspNetwork* n) -> NodeFactory* { return new control::ClockFactory (n); });
    DspNetwork::addLibraryFactory ([] (DspNetwork* n) -> NodeFactory* { return new dynamics::Factory (n); });
    DspNetwork::addLibraryFactory ([] (DspNetwork* n) -> NodeFactory* { return new filters::Factory (n); });
    DspNetwork::addLibraryFactory ([] (DspNetwork* n) -> NodeFactory* { return new jdsp::Factory (n); });

    // each network owns a compiled-node registry of its own through it
    DspNetwork::addLibraryFactory ([] (DspNetwork* n) -> NodeFactory* { return new orvo::FrontendHostFactory (n); });

    // the prebuilt graphs, which the network keeps apart from its factory list
    DspNetwork::setTemplateFactory ([] (DspNetwork* n) -> NodeFactory* { return new TemplateNodeFactory (n); });

    // the plain-node creators ask the shared overrides after taking their type's editor
    NodeEditorOverrides::setEntryFiller (ExtraComponentFactory::addEditorOverrides);

    // the node creators take their editors, and what each works on, from the library's editor
    // table: this is where every node class finds the editor of its type
    WrapperNode::setEditorLookup ([] (const juce::String& factoryPath, bool isModulationSource) -> WrapperNode::EditorEntry
    {
        juce::SharedResourcePointer<ExtraComponentFactory> editors;
        const auto target = ExtraComponentFactory::editsDataSlot (factoryPath) ? WrapperNode::EditorTarget::dataSlot
                                                                                : WrapperNode::EditorTarget::object;

        if (auto creator = editors->getCreator (factoryPath))
            return { creator, target };

        // a modulation source without an editor of its own shows just its drag handle
        if (isModulationSource)
            return { ExtraComponentFactory::createModulationHandle, target };

        return { nullptr, target };
    });
}

} // namespace lattix
