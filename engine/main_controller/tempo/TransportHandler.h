#pragma once

#include "engine/foundation/tempo/MasterClock.h"
#include "engine/main_controller/tempo/TempoListener.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo
{

class MainController;

/** The main controller's transport position and its tempo listeners.

    Once per rendered chunk the audio callback calls updateTransport(), which takes the position
    from the host's play head or the master clock, notifies the listeners of what changed and
    applies the tempo. Listeners register here (through the controller) under the audio lock,
    so registration never overlaps a rendered chunk.
*/
class TransportHandler
{
public:
    using PositionInfo = MasterClock::PositionInfo;
    using GridInfo = MasterClock::GridInfo;

    explicit TransportHandler (MainController& mc) noexcept;

    /** The play-head object's properties that the transport keeps current. */
    static inline const juce::Identifier isPlayingId { "isPlaying" };
    static inline const juce::Identifier ppqPositionId { "ppqPosition" };

    //==============================================================================
    /** Registers a listener (once) and tells it the current tempo, signature and transport. */
    void addTempoListener (TempoListener* listener);
    void removeTempoListener (TempoListener* listener);

    /** Registers a listener for beat and grid changes; no initial calls. */
    void addMusicalUpdateListener (TempoListener* listener);
    void removeMusicalUpdateListener (TempoListener* listener);

    /** Sends onTransportChange (isPlaying, 0.0) to every tempo listener (offline render start and end). */
    void sendTransportMessage (bool isPlaying);

    /** Notifies the listeners of the changes between the stored position and this one.
        The stored position is not replaced here. Audio thread: no allocation, no locks.
    */
    void handleTransportCallbacks (const PositionInfo& newPosition, const GridInfo& gridInfo);

    /** For a clock change applied in the middle of a rendered chunk (a script starting or
        stopping the internal clock from a MIDI callback): notifies as handleTransportCallbacks()
        does, then stores the position, so that the next chunk does not announce the change a
        second time. Audio thread, under the audio lock: no allocation, no locks.
    */
    void handleClockChangeInsideChunk (const PositionInfo& newPosition, const GridInfo& gridInfo);

    /** True while handleTransportCallbacks() calls the listeners. A clock change they ask for
        waits for the next chunk: applied at once, its notice would run them again inside their
        own call, and a listener that answers each change with another would nest without end.
        Audio thread.
    */
    bool isNotifyingListeners() const noexcept                  { return notifyingListeners; }

    /** The per-chunk step of the audio callback, which holds the audio lock.

        Takes the host position (or the clock's internal one), notifies the listeners, stores the
        position and applies the tempo chosen from the host's and internalBpm (the value of the
        global tempo setting). offlineRender is true while an offline render thread is registered.
        Audio thread: no allocation, no locks.
    */
    void updateTransport (juce::AudioPlayHead* playHead, int numSamples, double internalBpm, bool offlineRender);

    //==============================================================================
    /** The position stored by the last chunk. */
    const PositionInfo& getStoredPosition() const noexcept      { return storedPosition; }

    /** Samples added to the host's position before it is used. */
    void setHostPositionOffset (int numSamples) noexcept        { hostPositionOffset = numSamples; }
    int getHostPositionOffset() const noexcept                  { return hostPositionOffset; }

    /** 120 bpm, 4/4, every time and position 0, not playing, recording or looping. */
    static PositionInfo createDefaultPosition() noexcept;

    /** Whether a beat (counted in notes of the denominator's length from the start) opens a bar
        when the position carries no bar start: every numerator-th beat does.
    */
    static bool isNewBarFromBeatIndex (int beatIndex, int numerator) noexcept;

    /** Calls onTempoChange on every tempo listener, in list order. The caller holds the audio
        lock, under which the list changes.
    */
    void sendTempoChange (double bpm);

private:
    template <typename Callback>
    static void callEach (const juce::Array<juce::WeakReference<TempoListener>>& list, Callback&& f)
    {
        for (const auto& ref : list)
        {
            // Hold the weak reference's holder for the duration of the call.
            const juce::WeakReference<TempoListener> strong (ref);

            if (auto* l = strong.get())
                f (*l);
        }
    }

    MainController& controller;
    PositionInfo storedPosition = createDefaultPosition();
    int hostPositionOffset = 0;
    bool notifyingListeners = false;

    juce::Array<juce::WeakReference<TempoListener>> tempoListeners;
    juce::Array<juce::WeakReference<TempoListener>> pulseListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportHandler)
};

} // namespace orvo
