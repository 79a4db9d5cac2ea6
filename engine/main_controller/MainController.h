#pragma once

#include "engine/foundation/dispatch/RootObject.h"
#include "engine/foundation/dispatch/library/ProcessorHandler.h"
#include "engine/foundation/events/EventIdHandler.h"
#include "engine/foundation/events/OrvoEventBuffer.h"
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/foundation/tempo/MasterClock.h"

namespace orvo
{

/** The owner of the instrument's engine and of its global services.

    So far it holds the services that every engine object is built on: the one pooled
    interface updater, the dispatch root with the module-tree source manager, the master
    event buffer with its event-id handler and the master clock. The module tree, the
    audio-callback core and the remaining services grow from here.
*/
class MainController
{
public:
    MainController();
    virtual ~MainController();

    //==============================================================================
    /** The updater through which engine objects notify their views on the message thread. */
    PooledUIUpdater* getGlobalUIUpdater() noexcept                      { return &globalUIUpdater; }

    dispatch::RootObject& getRootDispatcher() noexcept                   { return rootDispatcher; }

    /** The source manager ("modules") that every module's dispatch source registers with. */
    dispatch::library::ProcessorHandler& getProcessorHandler() noexcept  { return processorHandler; }

    OrvoEventBuffer& getMasterEventBuffer() noexcept                     { return masterEventBuffer; }
    EventIdHandler& getEventHandler() noexcept                           { return *eventIdHandler; }

    MasterClock& getMasterClock() noexcept                               { return masterClock; }

private:
    // The order of these members is the order of construction that the services rely on:
    // the updater before the root, the root before its managers (which are destroyed first).
    PooledUIUpdater globalUIUpdater;
    dispatch::RootObject rootDispatcher { &globalUIUpdater };
    dispatch::library::ProcessorHandler processorHandler { rootDispatcher };

    OrvoEventBuffer masterEventBuffer;
    std::unique_ptr<EventIdHandler> eventIdHandler;

    MasterClock masterClock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainController)
};

} // namespace orvo
