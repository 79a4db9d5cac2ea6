/*
 * Checks how a display-buffer slot takes over a ring buffer, gives it the prepared rate and
 * channel count, and passes display values and index notifications on to it. The buffer may be
 * attached before or after prepare, and both orders must end with the prepared settings. The
 * buffer names one current writer, so a slot that is given another object or destroyed must take
 * itself out of the buffer it leaves. The tests hold the buffers in reference-counted pointers
 * declared ahead of the slots, so they outlive them.
 */
#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "lattix/core/data/display_buffer_base.h"

#include <gtest/gtest.h>

using namespace lattix;

namespace
{
using Slot = data::display_buffer_base<1>;
constexpr auto displayType = kurn::ExternalData::DataType::DisplayBuffer;

float firstSample (orvo::SimpleRingBuffer& b)
{
    return b.getWriteBuffer().getSample (0, 0);
}
}

TEST (DisplayBufferBase, ABufferAttachedAfterAPrepareTakesTheStoredChannelsAndRateAtOnce)
{
    Slot slot;
    slot.prepare ({ 48000.0, 512, 2, nullptr });

    orvo::SimpleRingBuffer::Ptr b (new orvo::SimpleRingBuffer());
    slot.setExternalData (displayType, b.get(), 0);

    EXPECT_EQ (b->getCurrentWriter(), &slot);
    EXPECT_EQ (b->propertyObjectClassIndex, Slot::modPlotterClassIndex);
    EXPECT_EQ (b->getWriteBuffer().getNumChannels(), 2);
    EXPECT_EQ (b->getSamplerate(), 48000.0);
}

TEST (DisplayBufferBase, ABufferAttachedBeforeAnyPrepareOnlyGetsItsWriterAndClassIndex)
{
    orvo::SimpleRingBuffer::Ptr b (new orvo::SimpleRingBuffer());
    // The defaults are read from the buffer itself, so the test holds whatever they are.
    const auto rateBefore = b->getSamplerate();
    const auto channelsBefore = b->getWriteBuffer().getNumChannels();

    Slot slot;
    slot.setExternalData (displayType, b.get(), 0);

    EXPECT_EQ (b->getCurrentWriter(), &slot);
    // The literal pins the value of Slot::modPlotterClassIndex, so changing that constant fails
    // here.
    EXPECT_EQ (b->propertyObjectClassIndex, 1000);
    EXPECT_EQ (b->getSamplerate(), rateBefore);
    EXPECT_EQ (b->getWriteBuffer().getNumChannels(), channelsBefore);

    // the first prepare sizes it
    slot.prepare ({ 44100.0, 64, 1, nullptr });
    EXPECT_EQ (b->getWriteBuffer().getNumChannels(), 1);
    EXPECT_EQ (b->getSamplerate(), 44100.0);
}

TEST (DisplayBufferBase, ReplacingTheBufferMovesTheWriterAndAnotherKindOfObjectDetaches)
{
    orvo::SimpleRingBuffer::Ptr first (new orvo::SimpleRingBuffer()), second (new orvo::SimpleRingBuffer());
    juce::ReferenceCountedObjectPtr<orvo::SampleLookupTable> table (new orvo::SampleLookupTable());

    Slot slot;
    slot.prepare ({ 44100.0, 512, 1, nullptr });
    slot.setExternalData (displayType, first.get(), 0);
    slot.setExternalData (displayType, second.get(), 0);

    EXPECT_EQ (first->getCurrentWriter(), nullptr);
    EXPECT_EQ (second->getCurrentWriter(), &slot);
    EXPECT_EQ (slot.getRingBuffer(), second.get());

    // The type argument still says display buffer, so the slot has to judge by the object itself:
    // a table is no ring buffer and leaves it with none.
    slot.setExternalData (displayType, table.get(), 0);
    EXPECT_EQ (second->getCurrentWriter(), nullptr);
    EXPECT_EQ (slot.getRingBuffer(), nullptr);

    slot.writeDisplayValue (0.5, 16);   // nothing to write into
    EXPECT_EQ (firstSample (*second), 0.0f);
}

TEST (DisplayBufferBase, ADisplayValueReachesOnlyAnActiveBufferOrOneThisSlotWrites)
{
    // A value is written when the buffer is active or this slot is its writer; only the case with
    // neither stays at 0.
    struct Case { bool active; bool ownWriter; bool written; };

    for (auto c : { Case { true, true, true }, Case { false, true, true },
                    Case { true, false, true }, Case { false, false, false } })
    {
        orvo::SimpleRingBuffer::Ptr b (new orvo::SimpleRingBuffer());
        Slot slot, other;
        slot.setExternalData (displayType, b.get(), 0);
        slot.prepare ({ 44100.0, 512, 1, nullptr });

        // Attaching made this slot the writer, so the other one can only be put in its place
        // afterwards. It never gets the buffer itself and just serves as a foreign writer.
        if (! c.ownWriter)
            b->setCurrentWriter (&other);

        b->setActive (c.active);
        slot.writeDisplayValue (0.75, 4);

        EXPECT_EQ (firstSample (*b), c.written ? 0.75f : 0.0f) << "active " << c.active << " own " << c.ownWriter;
    }
}

TEST (DisplayBufferBase, ADestroyedSlotLeavesNoWriterBehind)
{
    orvo::SimpleRingBuffer::Ptr b (new orvo::SimpleRingBuffer());

    {
        Slot slot;
        slot.setExternalData (displayType, b.get(), 0);
        // Without this the null writer expected at the end would prove nothing, since the slot
        // might never have been registered.
        ASSERT_EQ (b->getCurrentWriter(), &slot);
    }

    EXPECT_EQ (b->getCurrentWriter(), nullptr);
    // Only the test's own pointer is left, so the slot kept no reference behind.
    EXPECT_EQ (b->getReferenceCount(), 1);
}

TEST (DisplayBufferBase, DeferredNotificationsAreSentOnceWhenTheOutermostScopeEnds)
{
    orvo::SimpleRingBuffer::Ptr b (new orvo::SimpleRingBuffer());
    Slot slot;
    slot.setExternalData (displayType, b.get(), 0);
    // Reads what the buffer's updater last sent out, not what the slot has noted for later.
    auto lastSent = [&] { return b->getUpdater().getLastDisplayValue(); };

    slot.sendDisplayIndexNotification (3.0f, false);
    EXPECT_EQ (lastSent(), 3.0f) << "sent at once outside a scope";

    {
        const Slot::ScopedDeferredNotification outer (slot);
        // The index compared against is not the last one sent: 3 went out just before, yet 0
        // counts as unchanged and leaves nothing pending.
        slot.sendDisplayIndexNotification (0.0f, false);
        EXPECT_FALSE (slot.hasPendingNotification()) << "unforced and equal to the recorded index";

        slot.sendDisplayIndexNotification (5.0f, false);
        EXPECT_TRUE (slot.hasPendingNotification());

        {
            const Slot::ScopedDeferredNotification inner (slot);
            // Replaces the pending 5. The end of the inner scope must not send it, because the
            // outer one is still deferring.
            slot.sendDisplayIndexNotification (6.0f, false);
        }

        EXPECT_TRUE (slot.isDeferringNotifications()) << "the inner scope restores the outer's flag";
        EXPECT_EQ (lastSent(), 3.0f) << "nothing sent while deferred";
    }

    EXPECT_FALSE (slot.isDeferringNotifications());
    EXPECT_FALSE (slot.hasPendingNotification());
    // The latest deferred index wins, so the value after the outer scope is 6 and not 5.
    EXPECT_EQ (lastSent(), 6.0f);
}
