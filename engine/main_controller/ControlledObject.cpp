/*
 * Enters an object in its controller's shutdown list and takes it out again on destruction.
 */
#include "engine/main_controller/ControlledObject.h"
#include "engine/main_controller/MainController.h"

namespace orvo
{

ControlledObject::ControlledObject (MainController* controller, bool shouldRegisterForShutdown)
    : registeredForShutdown (shouldRegisterForShutdown && controller != nullptr),
      mainController (controller)
{
    jassert (mainController != nullptr);

    if (registeredForShutdown.load())
        mainController->addControlledObject (this);
}

ControlledObject::~ControlledObject()
{
    // Already false after sendShutdownNotifications(), so a dead controller isn't touched.
    if (registeredForShutdown.load())
        mainController->removeControlledObject (this);

    // Must follow the removal, which finds the entry through its still valid weak reference.
    masterReference.clear();
}

} // namespace orvo
