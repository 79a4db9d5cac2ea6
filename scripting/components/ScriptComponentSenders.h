#pragma once

#include "scripting/components/ScriptComponent.h"

#include "engine/main_controller/UpdateDispatcher.h"

#include <atomic>

namespace orvo::ScriptingApi
{

/** Delivers a component's control callback once per change: at once on the scripting thread,
    otherwise from the update dispatcher on the message thread, however often changed() ran in
    between.
*/
class Content::ScriptComponent::AsyncControlCallbackSender  : public UpdateDispatcher::Listener
{
public:
    AsyncControlCallbackSender (ScriptComponent* parentComponent, UpdateDispatcher* updateDispatcher);

    /** Marks the delivery pending and delivers now (scripting thread) or later; a second call
        before the delivery does nothing more.
    */
    void sendControlCallbackMessage();

    /** Drops a queued delivery and clears the pending mark. */
    void cancelMessage();

    bool isPending() const noexcept                     { return pending.load(); }

    void handleAsyncUpdate() override;

private:
    juce::WeakReference<ScriptComponent> component;
    std::atomic<int> componentIndex { -1 };
    std::atomic<bool> pending { false };

    JUCE_DECLARE_NON_COPYABLE (AsyncControlCallbackSender)
};

//==============================================================================
/** Moves a value-listener message that comes on the audio thread to the message thread.

    It posts itself to the main controller's update dispatcher: one atomic exchange and a push
    into its lock-free queue, so the audio thread neither waits nor allocates. Several values
    before the delivery give one message with the latest value.
*/
class Content::ScriptComponent::AsyncValueUpdater  : public UpdateDispatcher::Listener
{
public:
    AsyncValueUpdater (ScriptComponent& c, UpdateDispatcher* dispatcher)
        : UpdateDispatcher::Listener (dispatcher), component (c) {}

    void handleAsyncUpdate() override;

private:
    ScriptComponent& component;

    JUCE_DECLARE_NON_COPYABLE (AsyncValueUpdater)
};

//==============================================================================
/** Collects the sub-component changes of a component and hands them to its sub-component
    listeners, at once or on the message thread.
*/
class Content::ScriptComponent::SubComponentNotifier  : public juce::AsyncUpdater
{
public:
    explicit SubComponentNotifier (ScriptComponent& c) : component (c) {}

    /** Appends a change under the write lock. Any thread. */
    void add (ScriptComponent* subComponent, bool wasAdded);

    /** Takes the pending changes out and delivers them to the live listeners. */
    void handleAsyncUpdate() override;

private:
    struct Item
    {
        juce::WeakReference<ScriptComponent> subComponent;
        bool added = false;
    };

    ScriptComponent& component;
    SpinReadWriteLock lock;
    juce::Array<Item> pendingItems;

    JUCE_DECLARE_NON_COPYABLE (SubComponentNotifier)
};

} // namespace orvo::ScriptingApi
