/*
 * Keeps the transport state and playing position that tell the instrument when it plays and when a
 * grid line falls into a block. changeState only stores a request, and the next
 * processAndCheckGrid carries it out while counting the internal clock in samples.
 * updateFromExternalPlayHead instead derives position and grid lines from the host's quarter-note
 * position and switches the state itself. Both paths share uptime, the current and next state and
 * the pending sync flag, so a takeover between host and internal clock continues from the same
 * fields. The grid length depends on tempo, sample rate and note value and is recomputed when one
 * of them is set.
 */
#include "engine/foundation/tempo/MasterClock.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include <limits>

namespace orvo
{

namespace
{
    int signOf (double x) noexcept
    {
        return (x > 0.0) - (x < 0.0);
    }
}

//==============================================================================
void MasterClock::setEnableGrid (bool shouldBeEnabled, int tempoIndex) noexcept
{
    const auto wasEnabled = gridEnabled;

    gridEnabled = shouldBeEnabled;
    clockGrid = tempoIndex;
    // Must follow the two stores above, which it reads, and precede the modulo below, which needs
    // the new length.
    updateGridDelta();

    // The grid is not counted while it is off: a running clock picks it up at the next line
    // after its position, as if the grid had been on since the start.
    if (gridEnabled && ! wasEnabled)
    {
        const auto passed = static_cast<int> (uptime % gridDelta);
        samplesToNextGrid = passed > 0 ? gridDelta - passed : 0;

        const auto linesBefore = (uptime + samplesToNextGrid) / gridDelta - 1;
        currentGridIndex = static_cast<int> (juce::jlimit ((juce::int64) -1, (juce::int64) std::numeric_limits<int>::max(), linesBefore));
    }
}

void MasterClock::prepareToPlay (double newSampleRate, int newBlockSize) noexcept
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    updateGridDelta();
}

// The distance already counted down to the next line is not rescaled here; the new length is added
// once that line has been reached.
void MasterClock::setBpm (double newBpm) noexcept
{
    bpm = TempoSyncer::sanitiseBpm (newBpm);
    updateGridDelta();
}

void MasterClock::updateGridDelta() noexcept
{
    // Never 0: the grid position is taken modulo this length.
    if (gridEnabled)
        gridDelta = juce::jmax (1, static_cast<int> (TempoSyncer::getTempoInSamples (bpm, sampleRate, clockGrid)));
}

//==============================================================================
bool MasterClock::changeState (int timestamp, bool internalClock, bool startPlayback) noexcept
{
    if (syncMode == Inactive)
        return false;

    // Remembered even if the request is refused below, so that the internal clock can take over
    // when the host stops.
    if (internalClock)
        internalClockIsRunning = startPlayback;

    const auto requested = ! startPlayback ? State::Idle
                                           : (internalClock ? State::InternalClockPlay : State::ExternalClockPlay);

    if (requested == currentState)
        return false;

    // A playing host has priority in the external modes.
    if (isExternalMode (syncMode) && internalClock && currentState == State::ExternalClockPlay)
        return false;

    if (isInternalMode (syncMode) && ! internalClock)
    {
        if (currentState == State::InternalClockPlay)
            return false;

        // In this mode the host supplies the position, but its stop does not end playback.
        if (syncMode == SyncInternal && ! startPlayback)
            return false;
    }

    nextTimestamp = timestamp;
    nextState = requested;

    // When the host stops, the internal clock takes over unless it should stop as well.
    if (! internalClock && ! startPlayback && internalClockIsRunning)
        nextState = stopInternalOnExternalStop ? State::Idle : State::InternalClockPlay;

    return true;
}

ORVO_AUDIO_HOT_PATH bool MasterClock::shouldCreateInternalInfo (const PositionInfo& hostPosition) const noexcept
{
    switch (syncMode)
    {
        case Inactive:
        case ExternalOnly:
            return false;

        // The state check keeps the block in which the host stops on the external path, where
        // updateFromExternalPlayHead makes the transition.
        case PreferExternal:
            return ! hostPosition.isPlaying && currentState != State::ExternalClockPlay;

        case InternalOnly:
        case PreferInternal:
        case SyncInternal:
            return true;
    }

    return false;
}

//==============================================================================
MasterClock::GridInfo MasterClock::processAndCheckGrid (int numSamples, const PositionInfo& hostPosition) noexcept
{
    if (hostPosition.bpm != bpm && (! linkBpmToSyncMode || ! isInternalMode (syncMode)))
        setBpm (hostPosition.bpm);

    GridInfo info;

    if (syncMode == Inactive)
        return info;

    // Position and distance are taken from the host at the block's start; if the clock is already
    // running, the counting below moves both to the block's end.
    if (syncMode == SyncInternal && hostPosition.isPlaying)
    {
        const auto hostSamplesPerQuarter = 60.0 / TempoSyncer::sanitiseBpm (hostPosition.bpm) * sampleRate;
        uptime = static_cast<juce::int64> (hostSamplesPerQuarter * hostPosition.ppqPosition);
        samplesToNextGrid = gridDelta - static_cast<int> (uptime % gridDelta);
    }

    if (nextState != currentState)
    {
        currentState = nextState;
        // The position at the block's end: a start at offset 100 in a block of 512 gives 412. With
        // a grid length of 22050, the next line is then 21638 samples after this block.
        uptime = numSamples - nextTimestamp;
        currentGridIndex = 0;

        if (currentState != State::Idle && gridEnabled)
        {
            info.change = true;
            info.firstGridEventInPlayback = true;
            info.timestamp = static_cast<juce::int16> (nextTimestamp);
            info.gridIndex = 0;

            // Counted from the end of this block, like every later step.
            samplesToNextGrid = gridDelta - static_cast<int> (uptime);
        }

        nextTimestamp = 0;
    }
    else if (currentState == State::Idle)
    {
        uptime = 0;
    }
    else
    {
        uptime += numSamples;

        if (gridEnabled)
            samplesToNextGrid -= numSamples;

        // Zero is not yet a tick, since that line is the first sample of the next block. With 100
        // samples left and a block of 512 the counter falls to -412, and adding 512 gives the
        // offset 100.
        if (samplesToNextGrid < 0 && gridEnabled)
        {
            ++currentGridIndex;

            info.change = true;
            info.gridIndex = currentGridIndex;
            info.timestamp = static_cast<juce::int16> (samplesToNextGrid + numSamples);
            info.firstGridEventInPlayback = gridSyncPending;

            samplesToNextGrid += gridDelta;
            gridSyncPending = false;
        }
    }

    return info;
}

MasterClock::PositionInfo MasterClock::createInternalPlayHead() const noexcept
{
    // Truncated to whole milliseconds, so the quarter position moves in millisecond steps. 22050
    // samples at 44100 Hz are 500 ms, which is 1.0 quarter at 120 bpm.
    const auto milliseconds = static_cast<int> (static_cast<double> (uptime) * 1000.0 / sampleRate);
    const auto millisecondsPerQuarter = 60000.0 / bpm;

    PositionInfo info;
    info.bpm = bpm;
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    info.timeInSamples = uptime;
    info.timeInSeconds = 0.0;
    info.editOriginTime = 0.0;
    info.ppqPosition = static_cast<double> (milliseconds) / millisecondsPerQuarter;
    info.ppqPositionOfLastBarStart = 0.0;
    info.frameRate = juce::AudioPlayHead::fps24;
    info.isPlaying = currentState != State::Idle;
    info.isRecording = false;
    info.ppqLoopStart = 0.0;
    info.ppqLoopEnd = 0.0;
    info.isLooping = false;
    return info;
}

// Reacts to the change from playing to stopped, not to a host that merely stands still. The state
// itself changes in the next processAndCheckGrid, so the position is marked here for the current
// block.
void MasterClock::checkInternalClockForExternalStop (PositionInfo& internalPosition, const PositionInfo& hostPosition) noexcept
{
    if (wasPlayingExternally && ! hostPosition.isPlaying)
    {
        nextState = State::Idle;
        internalPosition.isPlaying = false;
    }

    wasPlayingExternally = hostPosition.isPlaying;
}

ORVO_AUDIO_HOT_PATH MasterClock::GridInfo MasterClock::updateFromExternalPlayHead (const PositionInfo& hostPosition, int numSamples) noexcept
{
    GridInfo info;

    if (syncMode == Inactive)
        return info;

    const auto shouldPlayExternal = isExternalMode (syncMode) && hostPosition.isPlaying;
    const auto isExternal = currentState == State::ExternalClockPlay;
    const auto factor = static_cast<double> (TempoSyncer::getTempoFactor (clockGrid));

    if (shouldPlayExternal != isExternal)
    {
        const auto ignored = isInternalMode (syncMode)
                               && (currentState == State::InternalClockPlay
                                    || (syncMode == SyncInternal && ! shouldPlayExternal));

        if (! ignored)
        {
            // Host transitions take effect at the start of the block, which discards an offset
            // left by changeState.
            nextTimestamp = 0;

            if (shouldPlayExternal)
                nextState = State::ExternalClockPlay;
            else
                nextState = (internalClockIsRunning && ! stopInternalOnExternalStop) ? State::InternalClockPlay
                                                                                     : State::Idle;

            // The host takes over from the running internal clock, so a first event is reported
            // even with the grid off. If the host starts on a grid line, the index is replaced
            // below by that line's number.
            if (syncMode == PreferExternal && currentState == State::InternalClockPlay && nextState == State::ExternalClockPlay)
            {
                info.change = true;
                info.firstGridEventInPlayback = true;
                info.timestamp = 0;
                info.gridIndex = 0;
            }

            // Applied at once, so that processAndCheckGrid finds no pending difference and does
            // not start the clock a second time.
            currentState = nextState;

            if (currentState == State::ExternalClockPlay && gridEnabled)
            {
                if (std::abs (std::fmod (hostPosition.ppqPosition, factor)) <= gridTolerance)
                {
                    info.change = true;
                    info.firstGridEventInPlayback = true;
                    info.timestamp = 0;
                    info.gridIndex = juce::roundToInt (hostPosition.ppqPosition / factor);
                    gridSyncPending = false;
                }
                else
                {
                    gridSyncPending = true;
                }
            }
        }
    }

    const auto previousUptime = uptime;
    const auto hostSamplesPerQuarter = 60.0 / TempoSyncer::sanitiseBpm (hostPosition.bpm) * sampleRate;
    uptime = static_cast<juce::int64> (hostSamplesPerQuarter * hostPosition.ppqPosition);

    // Measured from the position of the previous call: with blocks of 512, moving backwards or
    // ahead by 1536 samples or more is a jump. A stopped host still updates uptime but reports no
    // resync.
    if (uptime < previousUptime || uptime >= previousUptime + maxBlocksBeforeResync * blockSize)
    {
        if (! hostPosition.isPlaying)
            return info;

        info.resync = true;
    }

    if (! hostPosition.isPlaying || ! gridEnabled)
        return info;

    const auto start = hostPosition.ppqPosition;
    const auto end = start + numSamples / getSamplesPerQuarter();
    const auto startLine = static_cast<int> (start / factor);
    const auto endLine = static_cast<int> (end / factor);

    // Truncation puts positions just before and just after 0 on the same line number, so the signs
    // are compared as well.
    if (startLine == endLine && signOf (start) == signOf (end))
        return info;

    // From quarter 1.98 with a factor of 0.5, the line at 2.0 is 0.02 quarters away, about 441
    // samples at 120 bpm and 44100 Hz.
    const auto distance = static_cast<float> (endLine * factor) - static_cast<float> (start);
    const auto timestamp = static_cast<int> (60.0 / bpm * distance * sampleRate);

    info.change = true;
    info.gridIndex = endLine;

    // A line exactly at the block's end would land one past the block's last sample.
    info.timestamp = static_cast<juce::int16> (juce::jlimit (0, juce::jmax (0, numSamples - 1), timestamp));

    // The early returns above leave the flag set, so it waits for the first block that contains a
    // line.
    if (gridSyncPending)
    {
        info.firstGridEventInPlayback = true;
        gridSyncPending = false;
    }

    return info;
}

//==============================================================================
ORVO_AUDIO_HOT_PATH double MasterClock::getBpmToUse (double hostBpm, double internalBpm) const noexcept
{
    const auto hostIsValid = hostBpm > 0.0;
    const auto internalIsValid = internalBpm > 0.0;

    if (! hostIsValid && ! internalIsValid)
        return TempoSyncer::defaultBpm;

    if (! hostIsValid)
        return internalBpm;

    if (! internalIsValid)
        return hostBpm;

    // With two valid tempos the host wins only if the link is on and the mode is not an internal
    // one.
    return (linkBpmToSyncMode && ! isInternalMode (syncMode)) ? hostBpm : internalBpm;
}

double MasterClock::getQuartersSince (int samplePosition) const noexcept
{
    if (syncMode == Inactive)
        return 0.0;

    // With uptime 44100, a position of 22050 lies 1.0 quarter back at 120 bpm and 44100 Hz.
    return static_cast<double> (uptime - samplePosition) / getSamplesPerQuarter();
}

void MasterClock::reset() noexcept
{
    gridEnabled = false;
    clockGrid = noGridIndex;
    syncMode = Inactive;
    uptime = 0;
    samplesToNextGrid = 0;
    currentGridIndex = 0;
    internalClockIsRunning = false;
    wasPlayingExternally = false;
    nextTimestamp = 0;
    currentState = State::Idle;
    // Cleared together with the current state, otherwise the next block would carry out an old
    // request.
    nextState = State::Idle;
    gridSyncPending = false;
}

} // namespace orvo
