/*
 * Connects a target to the controller's runtime sources or disconnects it, with one walk for both
 * directions so that they visit sources in the same order. The routing manager comes first, then a
 * container found in the module tree, then the neural networks. Each source makes a fresh
 * connection object, and the connect flag goes to the target unchanged.
 */
#include "engine/main_controller/MainController.h"

#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

namespace orvo
{

namespace
{
/** Offers the target a connection of the object when it is a source, or of each of its
    sources when it lists several.
*/
void offerSources (runtime_target::source_base* asSource, runtime_target::source_list* asList,
                   runtime_target::hook& target, bool connect)
{
    // The list wins: an object that is both a list and a source is offered only through its list.
    if (asList != nullptr)
    {
        asList->forEachRuntimeSource ([&] (runtime_target::source_base& s)
        {
            target.connectToRuntimeTarget (connect, s.createConnection());
        });
    }
    else if (asSource != nullptr)
    {
        target.connectToRuntimeTarget (connect, asSource->createConnection());
    }
}
}

void MainController::connectToRuntimeTargets (runtime_target::hook& target, bool connect)
{
    if (isBeingDeleted())
        return;

    if (auto* manager = getGlobalRoutingManager())
        offerSources (dynamic_cast<runtime_target::source_base*> (manager),
                      dynamic_cast<runtime_target::source_list*> (manager), target, connect);

    if (auto* root = getMainSynthChain())
    {
        static const juce::Identifier containerType ("GlobalModulatorContainer");
        ProcessorIterator<Processor> it (root);

        while (auto* p = it.next())
        {
            if (p->getType() != containerType)
                continue;

            offerSources (dynamic_cast<runtime_target::source_base*> (p),
                          dynamic_cast<runtime_target::source_list*> (p), target, connect);
            // Only the first container in iteration order is offered; later ones are not looked
            // at.
            break;
        }
    }

    for (auto* network : neuralNetworks.networks)
        if (network != nullptr)
            target.connectToRuntimeTarget (connect, network->createConnection());
}

} // namespace orvo
