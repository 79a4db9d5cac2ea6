#pragma once

#include "lattix/core/DspNetwork.h"
#include "lattix/core/Error.h"
#include "lattix/core/NodeBase.h"
#include "lattix/nodes/properties/NodeProperty.h"
#include "lattix/nodes/voices/VoiceData.h"

#include <array>
#include <atomic>
#include <cstring>
#include <memory>

namespace lattix::routing
{
template <int NV> struct receive_base;
}

namespace lattix::cable
{

/** The buffer between a send and its receives: per voice one block of the prepared size per
    channel, a write position, and a frame store for frame processing. Each receive keeps its
    own read position (a ReadState), so receives of one send all hear the same samples however
    the host splits its blocks. Buffers are allocated in prepare only and never shrink; the
    audio thread only copies.
*/
template <int NV>
struct block_base
{
    static constexpr int maxChannels = 16;

    struct ChannelView
    {
        int size = 0;
        float* data = nullptr;
    };

    struct Element
    {
        std::array<ChannelView, maxChannels> channels {};
        int writePosition = 0;
        int capacity = 0;

        /** Counts the prepares and resets; a receive that sees a new count starts reading
            at startPosition, where the send's writing stood then.
        */
        uint32_t generation = 0;
        int startPosition = 0;
        std::unique_ptr<float[]> buffer;
        std::array<float, maxChannels> frame {};
    };

    /** One receive's place in one voice's buffer. */
    struct ReadState
    {
        int position = 0;
        uint32_t generation = 0;
        const block_base* cable = nullptr;
    };

    virtual ~block_base() = default;

    /** Takes the specs a receive was prepared with; the base ignores them. */
    virtual void setReceiveSpecs (PrepareSpecs specs)       { juce::ignoreUnused (specs); }

    virtual void prepare (PrepareSpecs specs)
    {
        numChannels = juce::jlimit (0, maxChannels, specs.numChannels);
        frameMode = specs.blockSize == 1;
        const auto blockSize = juce::jmax (0, specs.blockSize);
        const auto needed = numChannels * blockSize;

        for (auto& e : elements.getAll())
        {
            if (e.capacity < needed)
            {
                e.buffer.reset (new float[(size_t) needed]());
                e.capacity = needed;
            }

            for (int i = 0; i < maxChannels; ++i)
                e.channels[(size_t) i] = i < numChannels ? ChannelView { blockSize, e.buffer.get() + blockSize * i } : ChannelView {};

            e.writePosition = juce::jmin (e.writePosition, juce::jmax (0, blockSize - 1));
            e.startPosition = e.writePosition;
            ++e.generation;
        }

        elements.prepare (specs.voiceIndex);
    }

    virtual void initialise (NodeBase* node)                { juce::ignoreUnused (node); }

    virtual void reset()
    {
        // both stores: a network prepared for one sample may still hand over one-sample blocks
        for (auto& e : elements)
        {
            e.frame.fill (0.0f);

            if (e.capacity > 0)
                std::memset (e.buffer.get(), 0, sizeof (float) * (size_t) e.capacity);

            e.writePosition = 0;
            e.startPosition = 0;
            ++e.generation;
        }
    }

    virtual void connect (routing::receive_base<NV>& r);
    virtual void disconnect (routing::receive_base<NV>& r);

    /** Audio thread: copies the block into the current voice's buffer. */
    void write (const BlockData& d) noexcept
    {
        auto& e = elements.get();
        const auto size = e.channels[0].size;

        if (size <= 0)
            return;

        const auto numToWrite = juce::jmin (d.numChannels, numChannels);
        int remaining = d.numSamples, offset = 0;

        while (remaining > 0)
        {
            const auto k = juce::jmin (remaining, size - e.writePosition);

            for (int c = 0; c < numToWrite; ++c)
                std::memcpy (e.channels[(size_t) c].data + e.writePosition, d.channels[c] + offset, sizeof (float) * (size_t) k);

            e.writePosition += k;

            if (e.writePosition >= size)
                e.writePosition = 0;

            remaining -= k;
            offset += k;
        }
    }

    /** Audio thread: adds gain times the next samples of the current voice's buffer, read
        from the receive's own position in it.
    */
    void addTo (BlockData& d, float gain, ReadState& state) noexcept
    {
        auto& e = elements.get();
        const auto size = e.channels[0].size;

        if (e.capacity == 0 || size <= 0)
            return;

        if (state.cable != this || state.generation != e.generation || state.position >= size)
        {
            state.cable = this;
            state.generation = e.generation;
            state.position = e.startPosition;
        }

        const auto numToRead = juce::jmin (d.numChannels, numChannels);
        int remaining = d.numSamples, offset = 0;

        while (remaining > 0)
        {
            const auto k = juce::jmin (remaining, size - state.position);

            for (int c = 0; c < numToRead; ++c)
                juce::FloatVectorOperations::addWithMultiply (d.channels[c] + offset, e.channels[(size_t) c].data + state.position, gain, k);

            state.position += k;

            if (state.position >= size)
                state.position = 0;

            remaining -= k;
            offset += k;
        }
    }

    void writeFrame (const float* frame, int n) noexcept
    {
        auto& e = elements.get();

        for (int i = 0; i < n; ++i)
            e.frame[(size_t) i] = frame[i];
    }

    void addFrameTo (float* frame, int n, float gain) noexcept
    {
        auto& e = elements.get();

        for (int i = 0; i < n; ++i)
            frame[i] += gain * e.frame[(size_t) i];
    }

    VoiceData<Element, NV> elements;
    int numChannels = 0;
    bool frameMode = false;
    uint32_t colour = 0;
};

//==============================================================================
/** A send's cable: the buffer, the ids of its receives in the send's "Connection" property,
    and the check that the receives were prepared like the send.
*/
template <int NV>
struct dynamic_cable  : public block_base<NV>
{
    using Base = block_base<NV>;

    ~dynamic_cable() override;

    void initialise (NodeBase* node) override;

    void prepare (PrepareSpecs specs) override
    {
        sendSpecs = specs;
        checkSpecs();
        Base::prepare (specs);

        // receives named before they existed (a network being loaded) connect now
        if (connectionPending)
            applyConnections();
    }

    void setReceiveSpecs (PrepareSpecs specs) override
    {
        receiveSpecs = specs;
        checkSpecs();
    }

    void connect (routing::receive_base<NV>& r) override;
    void disconnect (routing::receive_base<NV>& r) override;

    /** The peaks of the first two channels of the first voice (the frame in frame mode). */
    std::array<float, 2> getPeakValues();

    /** Connects the receives the "Connection" text names and drops those it no longer names;
        true when one of them changed.
    */
    bool applyConnections();

    juce::String getConnectionText() const      { return connection.getValue(); }

private:
    static bool isComplete (const PrepareSpecs& s) noexcept { return s.sampleRate > 0.0 && s.blockSize > 0 && s.numChannels > 0; }

    /** The receive ids a "Connection" text lists: split at ";", trimmed, empty parts dropped. */
    static juce::StringArray parseConnectionIds (const juce::String& text);

    void checkSpecs();
    void rePrepare();
    void storeConnection (const juce::String& receiveId, bool add);

    template <typename F>
    void forEachReceive (F&& f);

    juce::WeakReference<NodeBase> owner;
    NodePropertyT<juce::String> connection { "Connection", juce::String() };
    PrepareSpecs sendSpecs, receiveSpecs;
    bool connectionPending = false;
    juce::Array<juce::WeakReference<routing::receive_base<NV>>> connected;
};

} // namespace lattix::cable
