/*
 * Cuts a container's block into chunks or single frames for its children, and prepares a container
 * again when what its children see has changed. Both processing functions work in place on the
 * block's channels and leave it untouched when the channel count is outside what they handle.
 * Whether a container may be prepared at once rests on thread ids noted beforehand: one for the
 * message thread and a small table for the threads that process networks.
 */
#include "lattix/core/containers/BlockSizeHelpers.h"

#include "lattix/core/DspNetwork.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/core/containers/MeteredFrameChildren.h"

#include <juce_events/juce_events.h>

#include <optional>
#include <utility>

namespace lattix::blocksize
{

void processInChunks (SerialNode::DynamicSerialProcessor& obj, BlockData& d, int chunk) noexcept
{
    if (chunk <= 0 || d.numChannels > BlockData::maxChannels)
        return;

    if (d.numSamples < chunk)
    {
        obj.process (d);
        return;
    }

    float* pointers[BlockData::maxChannels];
    int eventIndex = 0;

    // With 100 samples and a chunk of 32 the starts are 0, 32, 64 and 96, and the last chunk is 4
    // samples long.
    for (int start = 0; start < d.numSamples; start += chunk)
    {
        const int length = juce::jmin (chunk, d.numSamples - start);
        auto cd = d.withOffset (pointers, start, length);

        // events before the chunk were handed to an earlier chunk or lie before the block
        while (eventIndex < d.numEvents && d.events[eventIndex].getTimeStamp() < start)
            ++eventIndex;

        // The search only moves forward from the previous chunk's last event, so it relies on
        // events sorted by timestamp.
        int end = eventIndex;

        while (end < d.numEvents && d.events[end].getTimeStamp() < start + length)
            ++end;

        cd.events = d.events + eventIndex;
        cd.numEvents = end - eventIndex;

        // The chunk shares the block's event list, so the shift is undone after the call: an event
        // at 70 reads 6 in the chunk starting at 64, then 70 again.
        for (int i = eventIndex; i < end; ++i)
            d.events[i].addToTimeStamp (-start);

        obj.process (cd);

        for (int i = eventIndex; i < end; ++i)
            d.events[i].addToTimeStamp (start);

        eventIndex = end;
    }
}

namespace
{
    // The fold stops at the first N + 1 that equals the channel count, so exactly one
    // instantiation runs: for 3 channels, processFrames<3>.
    template <int... N>
    void processFramesFor (std::integer_sequence<int, N...>, const ChildSnapshot& children, int numChannels, BlockData& d) noexcept
    {
        ((numChannels == N + 1 ? (children.processFrames<N + 1> (d.channels, d.numSamples), true) : false) || ...);
    }

    /** The frame loop with the channel count fixed, so that the copies in and out of the
        frame take no loop over it.
    */
    void processFramesOfChildren (const ChildSnapshot& children, int numChannels, BlockData& d) noexcept
    {
        processFramesFor (std::make_integer_sequence<int, ChildSnapshot::maxFrameChannels>(), children, numChannels, d);
    }
}

void processPerSample (SerialNode::DynamicSerialProcessor& obj, const NodeContainer& container, BlockData& d) noexcept
{
    constexpr int maxFrameChannels = 8;
    const int c = d.numChannels;

    if (c < 1 || c > maxFrameChannels)
        return;

    float frame[maxFrameChannels];
    // This refers to the array above, so refilling the array is enough to present the next sample.
    FrameSamples f { c, frame };
    const ChildSnapshot children (container, c);

    // Metering is tried first because the faster paths below gather no peaks; an incomplete
    // metered set falls through to them.
    if (container.asNode()->shouldMeasureSignal())
    {
        MeteredFrameChildren metered (container, c);

        if (metered.isComplete())
        {
            for (int i = 0; i < d.numSamples; ++i)
            {
                for (int ch = 0; ch < c; ++ch)
                    frame[ch] = d.channels[ch][i];

                metered.processFrame (f);

                for (int ch = 0; ch < c; ++ch)
                    d.channels[ch][i] = frame[ch];
            }

            metered.storePeaks();
            return;
        }
    }

    // The channel count was checked above, so only a container with more than 64 children gets
    // past this to the loop that goes through obj.
    if (children.complete)
    {
        processFramesOfChildren (children, c, d);
        return;
    }

    for (int i = 0; i < d.numSamples; ++i)
    {
        for (int ch = 0; ch < c; ++ch)
            frame[ch] = d.channels[ch][i];

        obj.processFrame (f);

        for (int ch = 0; ch < c; ++ch)
            d.channels[ch][i] = frame[ch];
    }
}

namespace
{
std::atomic<juce::Thread::ThreadID> messageThread { nullptr };
}

void rememberMessageThread()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        messageThread.store (juce::Thread::getCurrentThreadId());
}

// Answers false on every thread, the message thread included, until rememberMessageThread has run
// there.
bool isMessageThread() noexcept
{
    const auto id = messageThread.load();
    return id != nullptr && id == juce::Thread::getCurrentThreadId();
}

namespace
{
constexpr int maxAudioThreads = 8;
std::atomic<juce::Thread::ThreadID> audioThreads[maxAudioThreads] {};
}

void noteAudioThread() noexcept
{
    const auto id = juce::Thread::getCurrentThreadId();

    for (auto& slot : audioThreads)
    {
        auto current = slot.load (std::memory_order_relaxed);

        if (current == id)
            return;

        // The exchange succeeds only on an empty slot, so two threads racing for it can't both
        // take it; the loser tries the next one.
        if (current == nullptr && slot.compare_exchange_strong (current, id))
            return;

        if (current == id)
            return;
    }
}

bool mayPrepareOnThisThread() noexcept
{
    // Asked before the table, so the message thread may prepare even if it has processed a network
    // and holds a slot.
    if (isMessageThread())
        return true;

    const auto id = juce::Thread::getCurrentThreadId();

    for (auto& slot : audioThreads)
        if (slot.load (std::memory_order_relaxed) == id)
            return false;

    return true;
}

bool rePrepare (NodeBase& container, PrepareSpecs specs)
{
    auto* network = container.getRootNetwork();

    // Preparing allocates, and on the audio thread the holder's lock may be read-held by
    // this very thread; such a change waits for the next preparation instead.
    if (! mayPrepareOnThisThread())
        return false;

    {
        // Optional because a container without a network or holder has no lock to take; once
        // taken, it is held until the late initialisers have run.
        std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> sl;

        if (network != nullptr)
            if (auto* h = network->getParentHolder())
                sl.emplace (h->getConnectionLock(), network->isPrepared());

        try
        {
            container.prepare (specs);
        }
        catch (Error& e)
        {
            if (network != nullptr)
                network->getErrorHandler().addError (&container, e);
        }

        if (network != nullptr)
            network->runLateInitialisers();
    }

    // True means that preparing was attempted: an Error thrown on the way goes to the network's
    // error handler and doesn't change the result.
    return true;
}

} // namespace lattix::blocksize
