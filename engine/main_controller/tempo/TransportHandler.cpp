/*
 * Turns each rendered chunk's clock state into calls on the registered listeners.
 * updateTransport() takes a position from the host or the master clock, handleTransportCallbacks()
 * compares it with the stored one and calls the listeners, and only then is the stored position
 * replaced, so each change is measured against the chunk before. Tempo listeners hear tempo,
 * signature, transport and resync changes, while a second list hears beats and grid events. Both
 * lists change only under the audio lock.
 */
#include "engine/main_controller/tempo/TransportHandler.h"
#include "engine/foundation/helpers/AudioHotPath.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockHelpers.h"

namespace orvo
{

namespace
{
    // Stands in wherever no positive tempo is known: in the default position, for a new listener's
    // first call and when the host offset is converted to quarter notes.
    constexpr double fallbackBpm = 120.0;

    /** Asks the play head for its position; the result keeps its value when the host has none. */
    bool askPlayHead (juce::AudioPlayHead& playHead, TransportHandler::PositionInfo& result)
    {
        // The position struct is what the clock works with, so the legacy query fills it.
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        return playHead.getCurrentPosition (result);
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    }

    void addListener (MainController& mc, juce::Array<juce::WeakReference<TempoListener>>& list, TempoListener* l)
    {
        if (l == nullptr)
            return;

        LockHelpers::ScopedTypeLock sl (&mc, LockHelpers::AudioLock);
        // Registering twice leaves one entry, so a listener is not called twice for one change.
        list.addIfNotAlreadyThere (juce::WeakReference<TempoListener> (l));
    }

    void removeListener (MainController& mc, juce::Array<juce::WeakReference<TempoListener>>& list, TempoListener* l)
    {
        // Listeners leave from their destructors, which can neither throw nor leave the audio
        // thread a listener that is going: the wait is never given up.
        LockHelpers::ScopedTypeLock sl (&mc, LockHelpers::AudioLock, true, LockHelpers::ScopedTypeLock::IfCalledObjectGoes::wait);
        list.removeAllInstancesOf (juce::WeakReference<TempoListener> (l));
    }
}

TransportHandler::TransportHandler (MainController& mc) noexcept
    : controller (mc)
{
}

TransportHandler::PositionInfo TransportHandler::createDefaultPosition() noexcept
{
    PositionInfo p;
    p.resetToDefault();
    p.bpm = fallbackBpm;
    p.timeSigNumerator = 4;
    p.timeSigDenominator = 4;
    return p;
}

bool TransportHandler::isNewBarFromBeatIndex (int beatIndex, int numerator) noexcept
{
    // In 3/4 the beats 0, 3 and 6 open a bar. The test for a positive numerator comes first
    // because a modulo by zero is undefined.
    return numerator > 0 && beatIndex % numerator == 0;
}

//==============================================================================
void TransportHandler::addTempoListener (TempoListener* listener)
{
    if (listener == nullptr)
        return;

    // The audio thread writes the stored position and calls the listeners while it holds
    // this lock: the first calls happen under it too, so they never overlap the audio's.
    LockHelpers::ScopedTypeLock sl (&controller, LockHelpers::AudioLock);
    // Takes the audio lock a second time on this thread, so that lock has to stay re-entrant.
    addListener (controller, tempoListeners, listener);

    // The tempo comes from the controller rather than the stored position, because the applied
    // tempo is chosen from host and internal values and can differ from the position's own.
    const auto bpm = controller.getBpm();
    listener->onTempoChange (bpm > 0.0 ? bpm : fallbackBpm);
    listener->onSignatureChange (storedPosition.timeSigNumerator, storedPosition.timeSigDenominator);
    listener->onTransportChange (storedPosition.isPlaying, storedPosition.ppqPosition);
}

void TransportHandler::removeTempoListener (TempoListener* listener)
{
    removeListener (controller, tempoListeners, listener);
}

void TransportHandler::addMusicalUpdateListener (TempoListener* listener)
{
    addListener (controller, pulseListeners, listener);
}

void TransportHandler::removeMusicalUpdateListener (TempoListener* listener)
{
    removeListener (controller, pulseListeners, listener);
}

void TransportHandler::sendTransportMessage (bool isPlaying)
{
    LockHelpers::ScopedTypeLock sl (&controller, LockHelpers::AudioLock);
    // The stored position stays as it is, so the next chunk still compares against the state from
    // before this message.
    callEach (tempoListeners, [isPlaying] (TempoListener& l) { l.onTransportChange (isPlaying, 0.0); });
}

void TransportHandler::sendTempoChange (double bpm)
{
    callEach (tempoListeners, [bpm] (TempoListener& l) { l.onTempoChange (bpm); });
}

//==============================================================================
void TransportHandler::handleTransportCallbacks (const PositionInfo& newPosition, const GridInfo& gridInfo)
{
    // Restores the former value on every way out, including the early return below when nobody
    // listens for beats.
    const juce::ScopedValueSetter<bool> notifying (notifyingListeners, true);
    const auto ppq = newPosition.ppqPosition;

    if (gridInfo.resync)
        callEach (tempoListeners, [ppq] (TempoListener& l) { l.onResync (ppq); });

    // The first grid event of a playback sends the transport call even if the playing flag has not
    // changed since the last chunk.
    if (newPosition.isPlaying != storedPosition.isPlaying
         || (gridInfo.change && gridInfo.firstGridEventInPlayback))
    {
        const auto playing = newPosition.isPlaying;
        callEach (tempoListeners, [playing, ppq] (TempoListener& l) { l.onTransportChange (playing, ppq); });
    }

    if (newPosition.timeSigNumerator != storedPosition.timeSigNumerator
         || newPosition.timeSigDenominator != storedPosition.timeSigDenominator)
    {
        const auto num = newPosition.timeSigNumerator;
        const auto den = newPosition.timeSigDenominator;
        callEach (tempoListeners, [num, den] (TempoListener& l) { l.onSignatureChange (num, den); });
    }

    if (pulseListeners.isEmpty())
        return;

    // Beats per quarter note: 4/4 gives 1, 6/8 gives 2, so a position of 1.5 quarters in 6/8 is
    // beat 3.
    const auto d = (double) newPosition.timeSigDenominator / 4.0;
    const auto beat = (int) (ppq * d);
    // Scaled with the new denominator as well. With the old one, going from 4/4 to 6/8 at quarter
    // 2 would compare beat 2 with beat 4 and report a beat that never passed.
    const auto previousBeat = (int) (storedPosition.ppqPosition * d);

    if (beat != previousBeat)
    {
        const auto barStart = newPosition.ppqPositionOfLastBarStart;
        // A beat lasts 1 / d quarters. In 6/8 with a bar start at 3.0, position 3.2 lies within
        // the first 0.5 and opens the bar, while 3.5 does not. A bar start of 0.0 counts as not
        // given, and the beat index decides.
        const auto isNewBar = barStart != 0.0 ? (d > 0.0 && (ppq - barStart) < 1.0 / d)
                                              : isNewBarFromBeatIndex (beat, newPosition.timeSigNumerator);

        callEach (pulseListeners, [beat, isNewBar] (TempoListener& l) { l.onBeatChange (beat, isNewBar); });
    }

    if (gridInfo.change)
    {
        const auto index = gridInfo.gridIndex;
        const auto timestamp = (juce::uint16) gridInfo.timestamp;
        const auto first = gridInfo.firstGridEventInPlayback;
        callEach (pulseListeners, [=] (TempoListener& l) { l.onGridChange (index, timestamp, first); });
    }
}

void TransportHandler::handleClockChangeInsideChunk (const PositionInfo& newPosition, const GridInfo& gridInfo)
{
    // Must run before the store: once the stored position equals the new one, no change would be
    // found.
    handleTransportCallbacks (newPosition, gridInfo);
    storedPosition = newPosition;
}

ORVO_AUDIO_HOT_PATH void TransportHandler::updateTransport (juce::AudioPlayHead* playHead, int numSamples, double internalBpm, bool offlineRender)
{
    auto& clock = controller.getMasterClock();

    auto position = createDefaultPosition();
    bool hostPositionValid = false;
    // Marks the host tempo as not yet known; it is looked up further down if it still has this
    // value.
    double hostBpm = -1.0;

    if (clock.shouldUseHostPosition() && playHead != nullptr)
    {
        bool answered = false;

        if (! offlineRender)
        {
            answered = askPlayHead (*playHead, position);

            if (answered)
            {
                hostPositionValid = true;
                // Kept apart because the position may be replaced by the internal clock's below,
                // and the host's tempo would be lost with it.
                hostBpm = position.bpm;
            }
        }

        if (offlineRender || ! answered)
            position = clock.createInternalPlayHead();

        const auto sampleRate = controller.getProcessingSampleRate();

        if (hostPositionOffset != 0 && sampleRate > 0.0)
        {
            const auto bpm = position.bpm > 0.0 ? position.bpm : fallbackBpm;
            // At 120 bpm and 48000 Hz a quarter is 24000 samples, so an offset of 12000 adds 0.25
            // seconds and 0.5 quarters.
            const auto samplesPerQuarter = 60.0 / bpm * sampleRate;

            position.timeInSamples += hostPositionOffset;
            position.timeInSeconds += hostPositionOffset / sampleRate;
            position.ppqPosition += hostPositionOffset / samplesPerQuarter;
        }
    }

    if (offlineRender || clock.shouldCreateInternalInfo (position))
    {
        if (offlineRender)
            position.bpm = controller.getBpm();

        // Copied before the clock's position overwrites it, since the external stop check needs
        // both.
        const auto previous = position;
        const auto grid = clock.processAndCheckGrid (numSamples, position);
        position = clock.createInternalPlayHead();

        if (! offlineRender)
            clock.checkInternalClockForExternalStop (position, previous);

        handleTransportCallbacks (position, grid);
        storedPosition = position;
    }
    else
    {
        const auto grid = clock.updateFromExternalPlayHead (position, numSamples);

        if (hostPositionValid)
        {
            handleTransportCallbacks (position, grid);
            storedPosition = position;
        }
        else
        {
            // Calls no listener. The next chunk's changes are measured against a stopped 4/4
            // transport at position 0.
            storedPosition = createDefaultPosition();
        }
    }

    if (hostBpm == -1.0)
    {
        if (offlineRender)
        {
            hostBpm = storedPosition.bpm;
        }
        else if (playHead != nullptr)
        {
            // The host's tempo is asked for even when its position is not used. If it gives no
            // answer, the default 120 bpm remains.
            auto fallback = createDefaultPosition();
            askPlayHead (*playHead, fallback);
            hostBpm = fallback.bpm;
        }
    }

    // The properties exist from the controller's construction: assigning them allocates
    // nothing.
    if (auto* playHeadObject = controller.getPlayHeadObject())
    {
        playHeadObject->setProperty (isPlayingId, storedPosition.isPlaying);
        playHeadObject->setProperty (ppqPositionId, storedPosition.ppqPosition);
    }

    // Without a play head in a realtime chunk, the host tempo is still -1.0 here.
    const auto bpm = clock.getBpmToUse (hostBpm, internalBpm);

    // The controller tells the tempo listeners itself.
    if (bpm != controller.getBpm())
        controller.setCurrentBpm (bpm);
}

} // namespace orvo
