#pragma once

#include "engine/foundation/dispatch/Listener.h"
#include "engine/main_controller/MainController.h"

#include <juce_events/juce_events.h>

namespace orvo
{

/** Tells its listeners that modules were added to the module tree or that the tree was cleared.

    A change is sent either at once on the calling thread or asynchronously on the message
    thread. While the listeners are told, the controller's event dispatch is paused, so that
    the changes the listeners make are published together afterwards.
*/
class MainController::ProcessorChangeHandler  : private juce::AsyncUpdater
{
public:
    /** The kinds of change sent in this system. */
    enum EventType
    {
        ProcessorsAdded = 2,    ///< modules were created (or the global routing manager appeared)
        TreeCleared = 3,        ///< the module tree was cleared; sent with the main chain
        NoEvent = 4             ///< nothing is pending
    };

    /** Receives the changes; held by weak reference. */
    class Listener  : public dispatch::ListenerOwner
    {
    public:
        ~Listener() override;

        virtual void onProcessorChange (Processor* processor, int eventType) = 0;

    private:
        friend class juce::WeakReference<Listener>;
        juce::WeakReference<Listener>::Master masterReference;
    };

    explicit ProcessorChangeHandler (MainController& mc);
    ~ProcessorChangeHandler() override;

    /** Stores the processor and the kind; delivers at once on the calling thread when
        synchronous, else on the message thread.
    */
    void sendProcessorChangeMessage (Processor* processor, int eventType, bool synchronous);

    void addProcessorChangeListener (Listener* listener);
    void removeProcessorChangeListener (Listener* listener);

    /** The kind of the change that waits for delivery, NoEvent when none does. */
    int getPendingEventType() const noexcept       { return pendingEventType.load(); }

private:
    void handleAsyncUpdate() override;
    void deliverPendingChange();

    MainController& mc;

    std::atomic<Processor*> pendingProcessor { nullptr };
    std::atomic<int> pendingEventType { NoEvent };

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorChangeHandler)
};

} // namespace orvo
