#pragma once

#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/expansions/FullInstrumentExpansion.h"

namespace orvo
{

/** Listens to the expansion handler on behalf of the main controller, which owns it in the
    "Full" expansion mode (and deletes it when the expansion code installs another).
*/
class FullInstrumentExpansion::DefaultHandler  : public ControlledObject,
                                                 public ExpansionHandler::Listener
{
public:
    /** Registers with the controller's expansion handler. */
    explicit DefaultHandler (MainController* mc);
    ~DefaultHandler() override;

    /** A full-instrument expansion has its presets ready (scripts restored) once it is
        initialised: a change of the current expansion needs nothing more of this handler.
    */
    void expansionLoaded (Expansion* currentExpansion) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DefaultHandler)
};

} // namespace orvo
