#pragma once

#include <juce_events/juce_events.h>

namespace orvo
{

/** Carries the instrument's user-facing error and information state: a state number and a text.

    A base of the main controller. Engine code and scripts set the state from any thread; the
    front end's overlay and the script error handler listen and are told on the message thread,
    once for every burst of changes. A critical custom error is sticky: once it is set, nothing
    replaces it for the life of the controller.
*/
class OverlayMessageBroadcaster
{
public:
    /** The states; scripts see them under these names. */
    enum State
    {
        AppDataDirectoryNotFound = 0,
        CriticalCustomErrorMessage = 8,
        SamplesNotInstalled = 9,
        SamplesNotFound = 10,
        IllegalBufferSize = 11,
        CustomErrorMessage = 12,
        CustomInformation = 13
    };

    /** Hears about state changes on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener();

        virtual void overlayMessageSent (int state, const juce::String& message) = 0;

    private:
        friend class juce::WeakReference<Listener>;
        juce::WeakReference<Listener>::Master masterReference;
    };

    OverlayMessageBroadcaster();
    virtual ~OverlayMessageBroadcaster();

    //==============================================================================
    /** Stores the state and its text and notifies the listeners asynchronously; does nothing
        once the critical custom error is shown. Any thread.
    */
    void setOverlayMessage (int state, const juce::String& message = {});

    /** Puts the state back to its initial value, without telling the listeners, when it is
        still the given one with the given text: called once the user has dismissed it or its
        cause is fixed, so that an overlay built later does not show it again. A notification
        still on its way then tells nobody. A critical error stays. Any thread.
    */
    void resetOverlayMessage (int stateThatWasHandled, const juce::String& messageThatWasHandled);

    int getCurrentOverlayState() const noexcept;
    juce::String getCurrentOverlayMessage() const;

    /** The fixed text of a state; empty for the states that show the custom message. */
    static juce::String getOverlayTextMessage (int state);

    //==============================================================================
    void addOverlayListener (Listener* listener);
    void removeOverlayListener (Listener* listener);

    /** Whether the front end shows its own overlay; a script error handler switches it off. */
    bool isUsingDefaultOverlay() const noexcept                { return useDefaultOverlay; }
    void setUseDefaultOverlay (bool shouldUseDefaultOverlay) noexcept  { useDefaultOverlay = shouldUseDefaultOverlay; }

private:
    struct InternalAsyncUpdater  : public juce::AsyncUpdater
    {
        explicit InternalAsyncUpdater (OverlayMessageBroadcaster& o) : owner (o) {}
        void handleAsyncUpdate() override;

        OverlayMessageBroadcaster& owner;
    };

    void sendToListeners();

    std::atomic<bool> useDefaultOverlay { true };

    // The state and its text change together, on any thread, and are read together on the
    // message thread, so they share one small lock.
    mutable juce::SpinLock stateLock;
    int currentState = 0;
    juce::String customMessage;
    bool stateWasReset = false;     // until the next state is set: the initial state is no news

    InternalAsyncUpdater internalUpdater { *this };

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverlayMessageBroadcaster)
};

} // namespace orvo
