/*
 * Keeps this listener registered with the controller's expansion handler for exactly its own
 * lifetime, so the controller and that handler must outlive it; the load callback itself does
 * nothing.
 */
#include "engine/project/expansions/FullInstrumentDefaultHandler.h"

#include "engine/main_controller/MainController.h"

namespace orvo
{

FullInstrumentExpansion::DefaultHandler::DefaultHandler (MainController* mc)
    : ControlledObject (mc)
{
    mc->getExpansionHandler().addListener (this);
}

FullInstrumentExpansion::DefaultHandler::~DefaultHandler()
{
    getMainController()->getExpansionHandler().removeListener (this);
}

void FullInstrumentExpansion::DefaultHandler::expansionLoaded (Expansion* currentExpansion)
{
    juce::ignoreUnused (currentExpansion);
}

} // namespace orvo
