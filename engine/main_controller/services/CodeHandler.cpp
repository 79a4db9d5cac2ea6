/*
 * Collects console messages and clear requests as a queue and two atomic flags, each followed by
 * an async update.
 */
#include "engine/main_controller/services/CodeHandler.h"

#include "engine/processors/base/Processor.h"

namespace orvo
{

MainController::CodeHandler::CodeHandler (MainController& controller)
    : mc (controller)
{
    consoleData.getUndoManager().setMaxNumberOfStoredUnits (0, 0);
}

MainController::CodeHandler::~CodeHandler()
{
    cancelPendingUpdate();
}

void MainController::CodeHandler::postConsoleMessage (const juce::String& text, int warningLevel, Processor* p)
{
    ConsoleMessage m;
    m.warningLevel = warningLevel;
    // Held weakly, as the message may outlast its processor; null marks a message without a
    // sender, as compileAllScripts() posts.
    m.processor = p;
    m.message = text;

    // Raised before the push, so a reader may see the flag shortly before the message is in the
    // queue.
    pendingMessages.exchange (true);
    messageQueue.push (std::move (m));
    triggerAsyncUpdate();
}

void MainController::CodeHandler::requestConsoleClear()
{
    clearRequested.store (true);
    triggerAsyncUpdate();
}

void MainController::CodeHandler::attachConsoleView (juce::Component* view)
{
    consoleView = view;
}

void MainController::CodeHandler::handleAsyncUpdate()
{
    // Without a console view there is nothing to show the messages in: they stay queued.
}

} // namespace orvo
