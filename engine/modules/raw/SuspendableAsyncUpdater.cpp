#include "engine/modules/raw/SuspendableAsyncUpdater.h"

#include "engine/main_controller/MainController.h"

namespace raw
{

SuspendableAsyncUpdater::SuspendableAsyncUpdater (orvo::MainController* mc)
    : ControlledObject (mc)
{
    if (mc != nullptr)
        setHandler (mc->getGlobalUIUpdater());

    addChangeListener (this);
}

SuspendableAsyncUpdater::~SuspendableAsyncUpdater()
{
    removeChangeListener (this);
}

void SuspendableAsyncUpdater::triggerAsyncUpdate()
{
    if (isHandlerInitialised())
        sendPooledChangeMessage();
    else
        triggerAsyncChangeMessage();
}

} // namespace raw
