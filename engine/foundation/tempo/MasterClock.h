#pragma once

#include "engine/foundation/tempo/TempoSyncer.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo
{

/** The engine's transport clock.

    The main controller owns one as a plain member and runs it once per audio block: the clock
    decides whether the instrument follows the host's transport, its own internal clock or a mix
    of both, keeps the playing position in samples and reports grid events (a tick at every grid
    line of a chosen note value) for sample-accurate timing in scripts and the MIDI player.

    Everything runs on the audio thread without allocation or locks; the setters are plain
    stores that scripts call between blocks.
*/
class MasterClock
{
public:
    /** The script constants carry these names and values. */
    enum SyncModes
    {
        Inactive = 0,
        ExternalOnly,
        InternalOnly,
        PreferInternal,
        PreferExternal,
        SyncInternal
    };

    enum class State
    {
        Idle = 0,
        InternalClockPlay,
        ExternalClockPlay
    };

    /** What one block produced. At most one grid event is reported per block. */
    struct GridInfo
    {
        bool change = false;                    // a grid event falls into this block
        bool firstGridEventInPlayback = false;  // the first one after a start or a requested resync
        bool resync = false;                    // the host position jumped
        juce::int16 timestamp = 0;              // sample offset of the event in the block
        int gridIndex = 0;                      // grid lines since the start
    };

    using PositionInfo = juce::AudioPlayHead::CurrentPositionInfo;

    /** The grid's tempo index before one is chosen: outside the table, so a quarter note. */
    static constexpr int noGridIndex = 19;

    /** A host position this many blocks ahead of the expected one counts as a jump. */
    static constexpr int maxBlocksBeforeResync = 3;

    //==============================================================================
    void setSyncMode (SyncModes newSyncMode) noexcept     { syncMode = newSyncMode; }
    SyncModes getSyncMode() const noexcept                { return syncMode; }

    /** Switches the grid and chooses its note value (a tempo index). Switched on while the
        clock runs, the grid ticks on the lines of the running position, numbered from the start.
    */
    void setEnableGrid (bool shouldBeEnabled, int tempoIndex) noexcept;
    bool isGridEnabled() const noexcept                   { return gridEnabled; }
    int getClockGrid() const noexcept                     { return clockGrid; }

    void prepareToPlay (double newSampleRate, int newBlockSize) noexcept;

    /** Stores the tempo; 0 bpm or below is stored as 120 bpm. */
    void setBpm (double newBpm) noexcept;

    /** With the link, an internal mode keeps its own tempo even when the host reports another. */
    void setLinkBpmToSyncMode (bool shouldLink) noexcept                { linkBpmToSyncMode = shouldLink; }
    void setStopInternalClockOnExternalStop (bool shouldStop) noexcept  { stopInternalOnExternalStop = shouldStop; }

    /** Flags the next grid event as the first of a playback. */
    void sendGridSyncOnNextCallback() noexcept            { gridSyncPending = true; }

    /** Requests a start or stop of the internal or the external clock at a sample offset of the
        next block. Returns whether the request was accepted.
    */
    bool changeState (int timestamp, bool internalClock, bool startPlayback) noexcept;

    bool isPlaying() const noexcept                       { return currentState != State::Idle; }

    /** True in the modes where the internal clock may run. */
    bool allowsInternalClock() const noexcept             { return isInternalMode (syncMode); }

    /** The owner asks the host for its position only when this is true. */
    bool shouldUseHostPosition() const noexcept           { return syncMode != InternalOnly; }

    /** Whether this block runs on the internal clock rather than following the host. */
    bool shouldCreateInternalInfo (const PositionInfo& hostPosition) const noexcept;

    //==============================================================================
    /** Advances the internal clock by one block. Audio thread. */
    GridInfo processAndCheckGrid (int numSamples, const PositionInfo& hostPosition) noexcept;

    /** The internal clock's position, as a host would report it. */
    PositionInfo createInternalPlayHead() const noexcept;

    /** Stops the internal clock when the host, which was playing, has stopped; the internal
        position of this block is then marked as not playing.
    */
    void checkInternalClockForExternalStop (PositionInfo& internalPosition, const PositionInfo& hostPosition) noexcept;

    /** Follows the host's transport for one block. Audio thread. */
    GridInfo updateFromExternalPlayHead (const PositionInfo& hostPosition, int numSamples) noexcept;

    /** The tempo to apply, from the host's and the internal (global setting) tempo. */
    double getBpmToUse (double hostBpm, double internalBpm) const noexcept;

    /** Quarter notes from a sample position to the current one; 0 while inactive. */
    double getQuartersSince (int samplePosition) const noexcept;

    /** Back to Idle without grid in mode Inactive; tempo, rate, block size and options stay. */
    void reset() noexcept;

private:
    static bool isInternalMode (SyncModes mode) noexcept
    {
        return mode == InternalOnly || mode == PreferInternal || mode == SyncInternal;
    }

    static bool isExternalMode (SyncModes mode) noexcept
    {
        return mode == ExternalOnly || mode == PreferExternal;
    }

    void updateGridDelta() noexcept;
    double getSamplesPerQuarter() const noexcept          { return 60.0 / bpm * sampleRate; }

    //==============================================================================
    double gridTolerance = 0.0;
    bool gridEnabled = false;
    int clockGrid = noGridIndex;
    SyncModes syncMode = Inactive;
    juce::int64 uptime = 0;
    int samplesToNextGrid = 0;
    int gridDelta = 1;
    int currentGridIndex = 0;
    int blockSize = 512;
    bool internalClockIsRunning = false;
    bool stopInternalOnExternalStop = false;
    bool wasPlayingExternally = false;
    bool linkBpmToSyncMode = false;
    double sampleRate = 44100.0;
    double bpm = TempoSyncer::defaultBpm;
    int nextTimestamp = 0;
    State currentState = State::Idle;
    State nextState = State::Idle;
    bool gridSyncPending = false;
};

} // namespace orvo
