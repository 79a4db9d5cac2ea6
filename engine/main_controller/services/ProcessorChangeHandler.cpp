#include "engine/main_controller/services/ProcessorChangeHandler.h"

namespace orvo
{

MainController::ProcessorChangeHandler::Listener::~Listener()
{
    masterReference.clear();
}

MainController::ProcessorChangeHandler::ProcessorChangeHandler (MainController& controller)
    : mc (controller)
{
}

MainController::ProcessorChangeHandler::~ProcessorChangeHandler()
{
    cancelPendingUpdate();
}

void MainController::ProcessorChangeHandler::sendProcessorChangeMessage (Processor* processor, int eventType, bool synchronous)
{
    pendingProcessor.store (processor);
    pendingEventType.store (eventType);

    if (synchronous)
        deliverPendingChange();
    else
        triggerAsyncUpdate();
}

void MainController::ProcessorChangeHandler::addProcessorChangeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);

    for (auto& l : listeners)
        if (l.get() == listener)
            return;

    listeners.add (listener);
}

void MainController::ProcessorChangeHandler::removeProcessorChangeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);

    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == listener)
            listeners.remove (i);
}

void MainController::ProcessorChangeHandler::handleAsyncUpdate()
{
    deliverPendingChange();
}

void MainController::ProcessorChangeHandler::deliverPendingChange()
{
    dispatch::RootObject::ScopedGlobalSuspender suspender (mc.getRootDispatcher(), dispatch::State::Paused,
                                                           dispatch::CharPtr ("processor added / removed"));

    if (auto* processor = pendingProcessor.load())
    {
        const auto eventType = pendingEventType.load();

        // The lock is held only to read the list, never during a call, so that listeners may
        // add or remove themselves; the count is read afresh for every step.
        for (int i = 0;; ++i)
        {
            Listener* listener = nullptr;

            {
                const juce::ScopedLock sl (listenerLock);

                if (i >= listeners.size())
                    break;

                listener = listeners.getReference (i).get();

                if (listener == nullptr)
                {
                    listeners.remove (i--);
                    continue;
                }
            }

            listener->onProcessorChange (processor, eventType);

            // A listener that removed itself shifted the rest down by one: stay at this index,
            // so that the next listener is not skipped.
            const juce::ScopedLock sl (listenerLock);

            if (i >= listeners.size() || listeners.getReference (i).get() != listener)
                --i;
        }
    }

    pendingProcessor.store (nullptr);
    pendingEventType.store (NoEvent);
}

} // namespace orvo
