#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/core/PrepareSpecs.h"

#include <atomic>

namespace lattix::data
{

template <int NumDisplayBuffers> class display_buffer_base;

/** The display-buffer slot of a node that shows its signal or state: it keeps the ring buffer
    it was given, names itself as that buffer's writer, sizes it from the last specs and writes
    into it from the audio thread without waiting.

    The ring buffer holds its writer only as a weak reference and the slot lets it go on detach,
    so a buffer never points at a node that is gone.
*/
template <>
class display_buffer_base<1>  : public orvo::SimpleRingBuffer::WriterBase
{
public:
    /** The property object of a plain modulation plot. */
    static constexpr int modPlotterClassIndex = 1000;

    display_buffer_base() = default;

    ~display_buffer_base() override
    {
        setExternalData (kurn::ExternalData::DataType::DisplayBuffer, nullptr, -1);
    }

    /** Leaves the old buffer and writes into the new one (a ring buffer, else none); a buffer
        attached after a prepare gets the stored specs at once. Not on the audio thread: the
        node's data slot calls it with the network's render kept out (or for a node without
        network holder, before it renders).
    */
    virtual void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* data, int /*index*/)
    {
        if (t != kurn::ExternalData::DataType::DisplayBuffer)
            return;

        orvo::SimpleRingBuffer::Ptr newBuffer (orvo::SimpleRingBuffer::fromComplexData (data));

        // A refresh of the buffer this node writes already (its content events) changes nothing
        // the node holds; it may come beside a prepare or a render, which it must not meet.
        if (newBuffer != nullptr && newBuffer == rb && rb->getCurrentWriter() == this)
            return;

        if (rb != nullptr && rb->getCurrentWriter() == this)
            rb->setCurrentWriter (nullptr);
        current.store (newBuffer.get(), std::memory_order_release);
        rb = newBuffer;

        if (rb != nullptr)
        {
            {
                const orvo::SimpleRingBuffer::ScopedPropertyRefresh refresh (rb.get());
                rb->setCurrentWriter (this);
                initialiseRingBuffer (rb);
            }

            if (lastSpecs.sampleRate > 0.0)
                prepare (lastSpecs);
        }
    }

    /** Keeps the specs; a buffer takes their channel count at its current length, and their
        rate. Not on the audio thread.
    */
    virtual void prepare (PrepareSpecs specs)
    {
        lastSpecs = specs;

        if (rb != nullptr)
        {
            rb->setRingBufferSize (specs.numChannels, rb->getWriteBuffer().getNumSamples(), true);
            rb->setSamplerate (specs.sampleRate);
        }
    }

    /** Chooses the property object that formats the buffer: a modulation plot here. */
    virtual void initialiseRingBuffer (orvo::SimpleRingBuffer::Ptr b)
    {
        b->propertyObjectClassIndex = modPlotterClassIndex;
    }

    /** Writes numSamples copies of the value when the buffer is active or written by this slot.
        Audio thread: tries the data lock once and never waits.
    */
    void writeDisplayValue (double value, int numSamples) noexcept
    {
        auto* b = current.load (std::memory_order_acquire);

        if (b == nullptr || numSamples <= 0)
            return;

        const orvo::SpinReadWriteLock::ScopedTryReadLock sl (b->getDataLock());

        if (b->isActive() || b->getCurrentWriter() == this)
            b->write (value, numSamples);
    }

    //==============================================================================
    /** Tells the buffer's displays that the drawing changed (a display-index event, delivered
        asynchronously). While deferred it is only recorded; unforced, only when the index
        differs from the one recorded.
    */
    void sendDisplayIndexNotification (float index, bool force) noexcept
    {
        if (deferNotifications)
        {
            if (force || index != pendingDisplayIndex)
            {
                pendingNotification = 1;
                pendingDisplayIndex = index;
            }

            return;
        }

        if (auto* b = getCurrentRingBuffer())
            b->getUpdater().sendDisplayIndexMessage (index, juce::sendNotificationAsync, force);
    }

    /** Defers the slot's display notifications for its scope: a change recorded meanwhile is
        sent once when the outermost scope ends.
    */
    class ScopedDeferredNotification
    {
    public:
        explicit ScopedDeferredNotification (display_buffer_base& s) noexcept
            : slot (s), previous (s.deferNotifications)
        {
            slot.deferNotifications = true;
        }

        ~ScopedDeferredNotification()
        {
            slot.deferNotifications = previous;

            if (! previous && slot.pendingNotification != 0)
            {
                slot.pendingNotification = 0;
                slot.sendDisplayIndexNotification (slot.pendingDisplayIndex, true);
            }
        }

    private:
        display_buffer_base& slot;
        const bool previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedDeferredNotification)
    };

    bool isDeferringNotifications() const noexcept  { return deferNotifications; }
    bool hasPendingNotification() const noexcept    { return pendingNotification != 0; }

    //==============================================================================
    orvo::SimpleRingBuffer* getRingBuffer() const noexcept  { return rb.get(); }

    /** The buffer the audio thread writes into (the one attached last). */
    orvo::SimpleRingBuffer* getCurrentRingBuffer() const noexcept  { return current.load (std::memory_order_acquire); }

    PrepareSpecs lastSpecs;

protected:
    orvo::SimpleRingBuffer::Ptr rb;

private:
    std::atomic<orvo::SimpleRingBuffer*> current { nullptr };
    bool deferNotifications = false;
    int pendingNotification = 0;
    float pendingDisplayIndex = 0.0f;
};

} // namespace lattix::data
