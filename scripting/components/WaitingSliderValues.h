#pragma once

#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/foundation/variant/VariantBuffer.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace orvo
{

/** The values a MIDI callback gives a slider pack that need new storage (an array of another
    length, or one the pack shares with another holder), waiting for the message thread to
    store them. Later writes of the same callbacks (one slider, all of them) change these
    waiting values instead of the storage that is about to be replaced, so the pack ends as if
    every write had run at once, in order.

    Two blocks of maxNumValues floats are made with the object: the audio thread writes one
    while the message thread may be storing the other, and it never allocates or waits. One
    audio thread writes at a time; one other thread at a time takes the values (the message
    thread, or a thread about to write the data; the owner serialises them).
*/
class WaitingSliderValues
{
public:
    /** The longest array a MIDI callback can give: a pack holds no more sliders. */
    static constexpr int maxNumValues = SliderPackData::maxNumSliders;

    WaitingSliderValues()
    {
        for (auto& s : slots)
            s.values.calloc ((size_t) maxNumValues);
    }

    /** True when no values wait. Any thread. */
    bool isEmpty() const noexcept                   { return newest.load() < 0; }

    //==============================================================================
    /** Audio thread: the sanitised elements of the array or buffer wait instead of any waiting
        values; the set number goes with them. False, changing nothing, for anything else or
        for more than maxNumValues elements.
    */
    bool setAll (const juce::var& v, juce::uint32 setNumber) noexcept
    {
        const auto* buffer = juce::VariantBuffer::getBuffer (v);
        const auto* array = v.getArray();
        const auto num = buffer != nullptr ? buffer->size : (array != nullptr ? array->size() : -1);

        return setEach (num, setNumber, [buffer, array] (int i)
        {
            auto f = buffer != nullptr ? (float) buffer->getSample (i) : (float) array->getReference (i);
            return FloatSanitizers::sanitizeFloatNumber (f);
        });
    }

    /** Audio thread: num values (1 to maxNumValues), valueAt (int index) each, wait instead of
        any waiting values; the set number goes with them. False, changing nothing, for another
        number.
    */
    template <typename Fn>
    bool setEach (int num, juce::uint32 setNumber, Fn&& valueAt) noexcept
    {
        if (num <= 0 || num > maxNumValues)
            return false;

        auto* s = claimNewest (false);

        if (s == nullptr)
            s = claimFree();

        if (s == nullptr)
        {
            jassertfalse;   // a slot is always free while the message thread stores the other
            return false;
        }

        for (int i = 0; i < num; ++i)
            s->values[i] = valueAt (i);

        s->num = num;
        s->setNumber = setNumber;
        publish (*s);
        return true;
    }

    /** Audio thread: the set number that went with the waiting values; false when none wait. */
    bool getSetNumber (juce::uint32& setNumber) const noexcept
    {
        const auto n = newest.load();

        if (n < 0)
            return false;

        setNumber = slots[n].setNumber;
        return true;
    }

    /** Audio thread: calls fn (float* values, int numValues) to change the waiting values;
        false, without calling it, when none wait.
    */
    template <typename Fn>
    bool change (Fn&& fn) noexcept
    {
        auto* s = claimNewest (true);

        if (s == nullptr)
            return false;

        fn (s->values.get(), s->num);
        publish (*s);
        return true;
    }

    /** Audio thread: the waiting values take the new count (1 to maxNumValues), as the data
        resizes: values past the old count take valueAt (int index). False when none wait.
    */
    template <typename Fn>
    bool resize (int newNum, Fn&& valueAt) noexcept
    {
        if (newNum <= 0 || newNum > maxNumValues)
            return false;

        auto* s = claimNewest (true);

        if (s == nullptr)
            return false;

        for (int i = s->num; i < newNum; ++i)
            s->values[i] = valueAt (i);

        s->num = newNum;
        publish (*s);
        return true;
    }

    /** Audio thread: calls fn (const float* values, int numValues) with the waiting values;
        false when none wait. Only the audio thread writes the values, so it reads them as
        they are, also while the message thread stores them.
    */
    template <typename Fn>
    bool read (Fn&& fn) const noexcept
    {
        const auto n = newest.load();

        if (n < 0)
            return false;

        fn (static_cast<const float*> (slots[n].values.get()), slots[n].num);
        return true;
    }

    //==============================================================================
    /** The taking thread: calls apply (const float* values, int numValues, juce::uint32 setNumber)
        for the waiting values, then for any that the audio thread changed meanwhile. Stops
        early while the audio thread writes them: it hands them over again once it is done.
    */
    template <typename Fn>
    void takeAll (Fn&& apply)
    {
        for (;;)
        {
            const auto n = newest.load();

            if (n < 0)
                return;

            auto& s = slots[n];
            auto expected = (int) pendingSlot;

            if (! s.state.compare_exchange_strong (expected, takingSlot))
                return;

            apply (static_cast<const float*> (s.values.get()), s.num, s.setNumber);

            // Changes made while these were stored went to the other slot, which is newest now.
            auto stillNewest = n;
            newest.compare_exchange_strong (stillNewest, -1);
            s.state.store (freeSlot);
        }
    }

private:
    enum State : int { freeSlot, writingSlot, pendingSlot, takingSlot };

    struct Slot
    {
        std::atomic<int> state { freeSlot };
        juce::HeapBlock<float> values;      // written by the audio thread alone
        int num = 0;
        juce::uint32 setNumber = 0;
    };

    /** The slot of the waiting values, claimed for writing; when the message thread is storing
        them, the other slot, holding a copy when keepValues is set. None when nothing waits.
    */
    Slot* claimNewest (bool keepValues) noexcept
    {
        const auto n = newest.load();

        if (n < 0)
            return nullptr;

        auto& s = slots[n];
        auto expected = (int) pendingSlot;

        if (s.state.compare_exchange_strong (expected, writingSlot))
            return &s;

        // The message thread stores them (or just did): what changes now must come after.
        auto& other = slots[1 - n];
        expected = (int) freeSlot;

        if (! other.state.compare_exchange_strong (expected, writingSlot))
        {
            jassertfalse;
            return nullptr;
        }

        if (keepValues)
        {
            std::copy (s.values.get(), s.values.get() + s.num, other.values.get());
            other.num = s.num;
            other.setNumber = s.setNumber;
        }

        return &other;
    }

    Slot* claimFree() noexcept
    {
        for (auto& s : slots)
        {
            auto expected = (int) freeSlot;

            if (s.state.compare_exchange_strong (expected, writingSlot))
                return &s;
        }

        return nullptr;
    }

    void publish (Slot& s) noexcept
    {
        newest.store (&s == &slots[0] ? 0 : 1);
        s.state.store (pendingSlot);
    }

    Slot slots[2];
    std::atomic<int> newest { -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaitingSliderValues)
};

} // namespace orvo
