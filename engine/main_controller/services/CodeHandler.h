#pragma once

#include "engine/foundation/notification/LockfreeAsyncUpdater.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/Dispatchable.h"
#include "engine/main_controller/threading/MultithreadedQueue.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace orvo
{

/** The console queue: collects console messages from any thread without blocking.

    The script thread pool posts script output here and the script "Console" object asks for
    clears. This system has no console view, so nothing drains the queue; a view attached later
    would take the messages and the clear request from here.
*/
class MainController::CodeHandler  : public Dispatchable,
                                     private LockfreeAsyncUpdater
{
public:
    /** One console line: its warning level, the processor that sent it and the text. */
    struct ConsoleMessage
    {
        int warningLevel = 0;
        juce::WeakReference<Processor> processor;
        juce::String message;
    };

    /** The room of the queue before it grows. */
    static constexpr int messageQueueCapacity = 8192;

    explicit CodeHandler (MainController& mc);
    ~CodeHandler() override;

    /** Queues a message; any thread, never blocks. */
    void postConsoleMessage (const juce::String& text, int warningLevel, Processor* p);

    /** Asks the console to clear itself; any thread. */
    void requestConsoleClear();

    /** Keeps a weak reference to the component that shows the console. */
    void attachConsoleView (juce::Component* view);

    bool hasPendingMessages() const noexcept                 { return pendingMessages.load(); }
    bool isClearRequested() const noexcept                   { return clearRequested.load(); }

    /** The queued messages, for whoever drains them. */
    MultithreadedQueue<ConsoleMessage>& getMessageQueue() noexcept  { return messageQueue; }

    /** The console's text, with undo switched off. */
    juce::CodeDocument& getConsoleData() noexcept            { return consoleData; }

    juce::Component* getConsoleView() const noexcept         { return consoleView.getComponent(); }

private:
    void handleAsyncUpdate() override;

    MultithreadedQueue<ConsoleMessage> messageQueue { messageQueueCapacity };

    std::atomic<bool> pendingMessages { false };
    std::atomic<bool> clearRequested { false };

    juce::CodeDocument consoleData;
    juce::Component::SafePointer<juce::Component> consoleView;

    MainController& mc;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CodeHandler)
};

} // namespace orvo
