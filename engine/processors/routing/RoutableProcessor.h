#pragma once

#include "engine/foundation/notification/SafeChangeBroadcaster.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/processors/base/RestorableObject.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace orvo
{

class Processor;

/** The interface of every module that routes its internal channels to its parent's channels:
    sound generators and master effects.

    It owns the routing matrix and keeps four channel summaries (the left and right source
    channels and their destinations) that the matrix refreshes after every connection change,
    so that the audio path can read its stereo pair without walking the matrix.
*/
class RoutableProcessor
{
public:
    //==============================================================================
    /** The routing matrix: for each source channel one destination channel (or none) and,
        independently, one send destination (or none).

        It also keeps smoothed peak levels of both sides for the routing views and counts
        which views are open. Connection and channel-count changes take the spinning lock for
        writing; the audio thread reads single connections through the plain getters and the
        levels only through getGainValue(), which never waits. Saved as a "RoutingMatrix"
        child of its owner's state.
    */
    class MatrixData  : public RestorableObject,
                        public SafeChangeBroadcaster
    {
    public:
        /** The most channels on either side. */
        static constexpr int maxChannels = 16;

        /** The preset numbers that loadPreset() understands. */
        enum Preset
        {
            AllChannels = 10000,        ///< every source i to destination i
            FirstStereoPair = 10001,    ///< 0 -> 0 and 1 -> 1
            SecondStereoPair = 10002,   ///< 2 -> 2 and 3 -> 3
            ThirdStereoPair = 10003,    ///< 4 -> 4 and 5 -> 5
            AllChannelsToStereo = 10004 ///< every source i to destination i mod 2
        };

        explicit MatrixData (RoutableProcessor* owner);
        ~MatrixData() override;

        //==============================================================================
        /** The "RoutingMatrix" tree: the source channel count and each source's connection
            and send.
        */
        juce::ValueTree exportState() const override;

        /** Reads a "RoutingMatrix" tree; a tree of another type changes nothing. */
        void restoreState (const juce::ValueTree& matrixTree) override;

        //==============================================================================
        int getNumSourceChannels() const noexcept          { return numSourceChannels; }
        int getNumDestinationChannels() const noexcept     { return numDestinationChannels; }
        int getChannelCountLimit() const noexcept          { return channelCountLimit; }

        /** The destination of the source channel, -1 when it has none, when the index is
            invalid or when the stored destination lies beyond the destination channels.
            Audio-thread safe.
        */
        int getConnectionForSourceChannel (int sourceIndex) const noexcept;

        /** The send destination of the source channel, read like the connection. */
        int getSendForSourceChannel (int sourceIndex) const noexcept;

        /** True when the source channel has a connection or a send. */
        bool isUsed (int sourceIndex) const noexcept;

        /** True while at least one open view shows the channel index. */
        bool isEditorShown (int channelIndex) const noexcept;

        /** True while any channel is shown by a view; gates the level metering. */
        bool anyEditorShown() const noexcept                { return editorShown.load (std::memory_order_relaxed); }

        /** The smoothed level of a source or destination channel, 0 for a channel beyond the
            side's count. Never waits: while another thread writes, it answers 0.
            Audio-thread safe.
        */
        float getGainValue (int channelIndex, bool isSource) const noexcept;

        /** The source processor's id, or "Input" when the owner is not a processor. */
        juce::String getSourceName() const;

        /** "Output" when the owner is not a processor, else the target processor's id while
            it exists, else "ORVO Output".
        */
        juce::String getTargetName() const;

        bool isResizeAllowed() const noexcept               { return resizeAllowed; }
        bool getOptionFlag() const noexcept                 { return optionFlag; }

        /** The spinning lock, for callers that need a consistent view of several entries. */
        SpinReadWriteLock& getLock() const noexcept         { return lock; }

        //==============================================================================
        /** Connects the source to the destination (see the stereo rule of a channel-count
            limit of 2). Returns false when nothing changed.
        */
        bool addConnection (int sourceIndex, int destinationIndex);

        /** Removes the source's connection; a stereo matrix reconnects its default pair when
            fewer than two connections would remain. Returns false when nothing changed.
        */
        bool removeConnection (int sourceIndex, int destinationIndex);

        /** Removes the connection when the source goes to that destination, else adds it. */
        bool toggleConnection (int sourceIndex, int destinationIndex);

        bool addSendConnection (int sourceIndex, int destinationIndex);
        bool removeSendConnection (int sourceIndex, int destinationIndex);
        bool toggleSendConnection (int sourceIndex, int destinationIndex);

        /** Toggles channel -> same channel. */
        bool toggleDirectConnection (int channelIndex);
        bool toggleDirectSendConnection (int channelIndex);

        /** Sets the source channel count, clamped to 1..16. With sendNotification the owner's
            numSourceChannelsChanged() is called after the lock is released; setting the
            current count again does nothing at all.
        */
        void setNumSourceChannels (int newNumChannels, juce::NotificationType notifyOwner = juce::sendNotification);

        /** Sets the destination channel count, clamped to 1..16. With sendNotification the
            owner's numDestinationChannelsChanged() is called even when the count did not change.
        */
        void setNumDestinationChannels (int newNumChannels, juce::NotificationType notifyOwner = juce::sendNotification);

        /** Connections 0 -> 0 and 1 -> 1, nothing else, and the levels zeroed. */
        void resetToDefault();

        /** Removes every connection and send. */
        void clearAllConnections();

        /** Clears the matrix and adds the connections of one of the Preset numbers; other
            numbers leave it cleared.
        */
        void loadPreset (int presetNumber);

        /** 2 switches on the stereo rules; any other value adds no rule. */
        void setChannelCountLimit (int newLimit) noexcept   { channelCountLimit = newLimit; }

        /** Whether scripts may change the number of channels. */
        void setAllowResizing (bool shouldBeAllowed) noexcept { resizeAllowed = shouldBeAllowed; }

        /** An option some owners set for their views; the matrix does not read it. */
        void setOptionFlag (bool newValue) noexcept         { optionFlag = newValue; }

        /** The processor that names the destination side. */
        void setTargetProcessor (Processor* newTarget);

        /** The processor that names the source side; none means the owner itself. */
        void setSourceProcessor (Processor* newSource);

        /** Both coefficients are clamped to 0..1. */
        void setGainValueSmoothing (float attackCoefficient, float releaseCoefficient) noexcept;

        //==============================================================================
        /** Counts views for the given channel indexes up (shown) or down (not below 0). */
        void setEditorShown (const juce::Array<int>& channelIndexes, bool isShown);

        /** Measures the peaks of both buffers for the open views. Without destination values
            the source levels are used for the destination side as well.
            Audio-thread safe; does nothing while no view is open.
        */
        void updatePeakValues (const juce::AudioSampleBuffer& sourceBuffer,
                               const juce::AudioSampleBuffer& destinationBuffer,
                               bool hasDestinationValues);

        /** Smooths the given levels (one per channel of that side, maxChannels entries) into
            the stored ones. Audio-thread safe: the update is dropped while a writer holds the
            lock.
        */
        void setGainValues (const float* levels, bool isSource) noexcept;

    private:
        bool isMainSynthChainMatrix() const;
        int getNumConnected() const noexcept;

        bool addConnectionInternal (int* targetArray, int sourceIndex, int destinationIndex, bool acceptStereoDefault);
        bool removeConnectionInternal (int* targetArray, int sourceIndex, int destinationIndex);

        /** Writes the owner's channel summaries, calls its hook and posts a change message.
            Called inside the write lock.
        */
        void refreshSourceUseStates();

        int channelCountLimit = -1;
        int numSourceChannels = 2;
        int numDestinationChannels = 2;
        // The views set these and read the levels on the message thread while each block reads
        // the settings and writes the levels on the audio thread; the read lock that both sides
        // take keeps out only a writer of the routing, not each other.
        std::atomic<bool> editorShown { false };
        std::atomic<float> attack { 1.0f };
        std::atomic<float> release { 0.97f };
        mutable SpinReadWriteLock lock;
        juce::WeakReference<Processor> targetProcessor;
        RoutableProcessor* owner;
        Processor* sourceProcessor = nullptr;
        bool resizeAllowed = false;
        bool optionFlag = false;

        std::atomic<int> editorCounts[maxChannels] = {};
        std::atomic<float> sourceLevels[maxChannels] = {};
        std::atomic<float> destinationLevels[maxChannels] = {};
        int connections[maxChannels];
        int sends[maxChannels];

        JUCE_DECLARE_WEAK_REFERENCEABLE (MatrixData)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MatrixData)
    };

    //==============================================================================
    RoutableProcessor();
    virtual ~RoutableProcessor();

    /** Called when the matrix's source channel count changed with notification. */
    virtual void numSourceChannelsChanged() = 0;

    /** Called when the matrix's destination channel count was set with notification. */
    virtual void numDestinationChannelsChanged() = 0;

    /** Called inside the matrix's write lock after every connection change. */
    virtual void connectionChanged() {}

    MatrixData& getMatrix() noexcept                        { return routingMatrix; }
    const MatrixData& getMatrix() const noexcept            { return routingMatrix; }

    /** The summaries the matrix keeps: -1 when no such channel is connected. */
    int getLeftSourceChannel() const noexcept               { return leftSourceChannel; }
    int getRightSourceChannel() const noexcept              { return rightSourceChannel; }
    int getLeftDestinationChannel() const noexcept          { return leftDestinationChannel; }

private:
    friend class MatrixData;

    MatrixData routingMatrix;

    int leftSourceChannel = -1;
    int rightSourceChannel = -1;
    int leftDestinationChannel = -1;
    int rightDestinationChannel = -1;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RoutableProcessor)
    JUCE_DECLARE_NON_COPYABLE (RoutableProcessor)
};

} // namespace orvo
