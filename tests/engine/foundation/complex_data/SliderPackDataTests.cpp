/*
 * Checks a pack of slider values that is edited, resized, saved as text and shared with scripts
 * and audio code. The single-threaded tests settle what counts as a storable value, which calls
 * may change the number of sliders and which leave it alone. A second theme is the storage behind
 * the values: whether a call writes into the present block or replaces it, who is told, and how
 * long an old block stays readable. Listeners compare block pointers, counts and the storage
 * generation for this. The concurrency tests then let editors, voices and in-place writers meet on
 * one pack and count every value that nobody wrote.
 */
#include "engine/foundation/complex_data/SliderPackData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{

TEST (SliderPackData, ValuesStayInsideTheRangeAndOutsideIndexesChangeNothing)
{
    SliderPackData d;
    d.setRange (0.0, 2.0, 0.5);

    struct Case { int index; float value; float expected; };
    // With the range 0..2, 1.5 is stored as it is, -3 is raised to 0 and 9 is lowered to 2.
    const Case cases[] = { { 0, 1.5f, 1.5f }, { 1, -3.0f, 0.0f }, { 2, 9.0f, 2.0f } };

    for (const auto& c : cases)
    {
        d.setValue (c.index, c.value, juce::dontSendNotification);
        EXPECT_EQ (d.getValue (c.index), c.expected) << c.index;
    }

    // 16 is the first index past the sixteen sliders a new pack has. Neither this call nor the one
    // with -1 may add a slider.
    d.setValue (16, 0.5f, juce::dontSendNotification);
    d.setValue (-1, 0.5f, juce::dontSendNotification);
    EXPECT_EQ (d.getNumSliders(), 16);
    EXPECT_EQ (d.getValue (16), 1.0f) << "outside the sliders: the value of a new slider";
}

TEST (SliderPackData, ResizingKeepsTheValuesAndTheTextRestoresThemAll)
{
    SliderPackData d;
    d.setValue (2, 0.25f, juce::dontSendNotification);
    // Growing from 16 to 40 keeps the sliders 0..15 and adds 16..39.
    d.setNumSliders (40);

    EXPECT_EQ (d.getNumSliders(), 40);
    EXPECT_EQ (d.getValue (2), 0.25f);
    EXPECT_EQ (d.getValue (39), 1.0f) << "new sliders start at 1";

    // The last slider gets a value of its own, so the copy below proves that the text covers all
    // 40 sliders and not just the first sixteen.
    d.setValue (39, 0.75f, juce::dontSendNotification);

    SliderPackData copy;
    ASSERT_TRUE (copy.fromBase64String (d.toBase64String()));
    EXPECT_EQ (copy.getNumSliders(), 40);
    EXPECT_EQ (copy.getValue (2), 0.25f);
    EXPECT_EQ (copy.getValue (39), 0.75f);
    EXPECT_EQ (copy.toBase64String(), d.toBase64String());

    EXPECT_TRUE (copy.fromBase64String ({})) << "empty text: nothing to restore, the pack keeps its sliders";
    // Two bytes are less than one float of four bytes. The text is refused, and the checks below
    // show that the pack was not touched by the attempt.
    EXPECT_FALSE (copy.fromBase64String (juce::MemoryBlock ("ab", 2).toBase64Encoding())) << "no whole value";
    EXPECT_EQ (copy.getNumSliders(), 40);
    EXPECT_EQ (copy.getValue (39), 0.75f);
}

TEST (SliderPackData, AnEditWithUndoCanBeUndone)
{
    juce::UndoManager um;
    SliderPackData d;
    d.setUndoManager (&um);

    // The last argument asks for the edit to be recorded by the undo manager set above.
    d.setValue (5, 0.5f, juce::dontSendNotification, true);
    EXPECT_EQ (d.getValue (5), 0.5f);

    um.undo();
    EXPECT_EQ (d.getValue (5), 1.0f);

    // The undo above left nothing to undo, so if canUndo() were true afterwards, it would have to
    // come from this edit.
    d.setValue (6, 0.5f, juce::dontSendNotification, false);
    EXPECT_EQ (d.getValue (6), 0.5f);
    EXPECT_FALSE (um.canUndo()) << "an edit without undo is not recorded";
}

TEST (SliderPackData, ANewPackHasSixteenSlidersAtOneInTheUnitRange)
{
    SliderPackData d;
    EXPECT_EQ (d.getNumSliders(), 16);
    EXPECT_EQ (d.getRange(), juce::Range<double> (0.0, 1.0));
    EXPECT_EQ (d.getStepSize(), 0.01);

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (d.getValue (i), 1.0f) << i;

    EXPECT_TRUE (d.isFlashActive());
    EXPECT_TRUE (d.isValueOverlayShown());
    EXPECT_EQ (d.getNextIndexToDisplay(), -1);
}

TEST (SliderPackData, ARangeWhoseMaximumIsBelowItsMinimumCollapsesToTheMinimum)
{
    SliderPackData d;
    // The lower end wins: the range becomes 1..1, which is empty, rather than being swapped to
    // 0..1.
    EXPECT_EQ (d.setRange (1.0, 0.0, 0.1), 1.0);
    EXPECT_EQ (d.getRange(), juce::Range<double> (1.0, 1.0));
}

TEST (SliderPackData, NegativeCountsChangeNothingAndShrinkingDropsTheTail)
{
    SliderPackData d;
    d.setValue (3, 0.5f, juce::dontSendNotification);

    d.setNumSliders (-5);
    EXPECT_EQ (d.getNumSliders(), 16);

    d.setNumSliders (4);
    EXPECT_EQ (d.getNumSliders(), 4);
    EXPECT_EQ (d.getValue (3), 0.5f);
    EXPECT_EQ (d.getValue (4), 1.0f) << "past the end: the default value";

    // Without a limit this would ask for 2^30 floats, which is 4 GiB.
    d.setNumSliders (1 << 30);
    EXPECT_EQ (d.getNumSliders(), SliderPackData::maxNumSliders) << "the count is limited";

    d.setNumSliders (0);
    EXPECT_EQ (d.getNumSliders(), SliderPackData::maxNumSliders) << "0 changes nothing";
    EXPECT_EQ (d.getValue (3), 0.5f);
    // The refused 0 must leave a pack that still works, so it is edited and saved once more.
    d.setValue (0, 0.5f, juce::dontSendNotification);
    EXPECT_TRUE (d.toBase64().isNotEmpty());
}

// A script's slider amount below 1 and a module whose setting has no bands leave the pack as
// it is: its listeners hear nothing and its buffer stays.
TEST (SliderPackData, ACountOfZeroOrLessKeepsTheBufferAndTellsNoListener)
{
    // Counts just the events that announce new storage. Other event types pass without a trace.
    struct Counter  : public ComplexDataUIUpdaterBase::EventListener
    {
        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var) override
        {
            redirects += t == ComplexDataUIUpdaterBase::EventType::ContentRedirected ? 1 : 0;
        }

        int redirects = 0;
    };

    for (auto count : { 0, -1 })
    {
        SliderPackData d;
        Counter counter;
        d.getUpdater().addEventListener (&counter);
        // Comparing the address as well as the count catches a call that allocates a new buffer of
        // the same size.
        const auto* before = d.getCachedData();

        d.setNumSliders (count);

        EXPECT_EQ (d.getNumSliders(), 16) << count;
        EXPECT_EQ (d.getCachedData(), before) << count;
        EXPECT_EQ (counter.redirects, 0) << count;
        // The counter is destroyed before the pack, so it has to be taken off the pack's listeners
        // first.
        d.getUpdater().removeEventListener (&counter);
    }
}

TEST (SliderPackData, ValuesThatAreNoPlayableNumbersAreStoredAsZero)
{
    SliderPackData d;
    // The range reaches below 0 so that sanitising can be told from limiting: negative infinity
    // limited to this range would be -1, and positive infinity 1, but both must be stored as 0.
    d.setRange (-1.0, 1.0, 0.01);

    // 1e-40f is a denormal, below the smallest normal float of about 1.18e-38. Such numbers can
    // slow down audio arithmetic a lot.
    const float cases[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 1e-40f };

    for (auto v : cases)
    {
        // Starting from 0.5 shows that the bad value is stored as 0 and not simply ignored.
        d.setValue (0, 0.5f, juce::dontSendNotification);
        d.setValue (0, v, juce::dontSendNotification);
        EXPECT_EQ (d.getValue (0), 0.0f) << v;
    }
}

TEST (SliderPackData, AFloatArrayFillsOnlyTheSlidersBothHave)
{
    SliderPackData d;
    d.setNumSliders (8);

    juce::Array<float> four { 0.1f, 0.2f, 0.3f, std::numeric_limits<float>::quiet_NaN() };
    // Four values go into eight sliders: 0..3 are written and 4..7 keep their 1. The array is
    // cleaned in place, so the caller sees its NaN turned into 0 as well.
    d.setFromFloatArray (four, juce::dontSendNotification);
    EXPECT_EQ (d.getNumSliders(), 8);
    EXPECT_EQ (d.getValue (2), 0.3f);
    EXPECT_EQ (d.getValue (3), 0.0f) << "sanitised";
    EXPECT_EQ (four[3], 0.0f) << "in the caller's array too";
    EXPECT_EQ (d.getValue (4), 1.0f);

    juce::Array<float> twelve;

    for (int i = 0; i < 12; ++i)
        twelve.add (0.05f * (float) i);

    // The longer array does not make the pack grow. Values 0..7 are used, the last being 0.05 * 7
    // = 0.35, and the other four are dropped.
    d.setFromFloatArray (twelve, juce::dontSendNotification);
    EXPECT_EQ (d.getNumSliders(), 8);
    EXPECT_EQ (d.getValue (7), 0.35f);
}

TEST (SliderPackData, AWholeArrayUndoRestoresEveryValueOfBefore)
{
    juce::UndoManager um;
    SliderPackData d (&um);
    d.setNumSliders (4);
    d.setValue (1, 0.25f, juce::dontSendNotification);

    juce::Array<float> values { 0.0f, 0.0f, 0.0f, 0.0f };
    // The whole array is one undo step. The edit of slider 1 above was made without undo, so a
    // single undo goes back to the state after it: 1, 0.25, 1, 1.
    d.setFromFloatArray (values, juce::dontSendNotification, true);
    EXPECT_EQ (d.getValue (1), 0.0f);

    um.undo();
    EXPECT_EQ (d.getValue (0), 1.0f);
    EXPECT_EQ (d.getValue (1), 0.25f);
    EXPECT_EQ (d.getValue (3), 1.0f);
}

TEST (SliderPackData, ATextOfThreeFloatsMakesAThreeSliderPackAndSaysSo)
{
    struct Counter  : public SliderPackData::Listener
    {
        void sliderPackChanged (SliderPackData*, int) override {}
        void sliderAmountChanged (SliderPackData* d, juce::var) override   { ++numAmountChanges; lastData = d; }
        int numAmountChanges = 0;
        SliderPackData* lastData = nullptr;
    };

    SliderPackData d;
    Counter counter;
    d.addListener (&counter);

    // Twelve bytes make three floats, so the pack shrinks from 16 sliders to 3. The values are
    // powers of two and need no rounding.
    const float values[] = { 0.5f, 0.25f, 0.125f };
    EXPECT_TRUE (d.fromBase64String (juce::MemoryBlock (values, sizeof (values)).toBase64Encoding()));
    EXPECT_EQ (d.getNumSliders(), 3);
    EXPECT_EQ (d.getValue (2), 0.125f);
    // The new count is announced once for the whole text, not once per slider.
    EXPECT_EQ (counter.numAmountChanges, 1);
    EXPECT_EQ (counter.lastData, &d);

    EXPECT_TRUE (d.fromBase64String ({})) << "empty text: unchanged, and the pack has sliders";
    EXPECT_EQ (d.getNumSliders(), 3);
    d.removeListener (&counter);
}

TEST (SliderPackData, RestoredTextIsSanitisedAndItsCountIsLimited)
{
    // A damaged preset: values that are no numbers, and a count of values past any pack.
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e-40f, 0.5f };
    SliderPackData d;
    // Slider 3 holds the one usable value and keeps it. The other three sliders become 0, and the
    // bad values do not make the text as a whole fail.
    d.fromBase64 (juce::MemoryBlock (bad, sizeof (bad)).toBase64Encoding());

    ASSERT_EQ (d.getNumSliders(), 4);
    EXPECT_EQ (d.getValue (0), 0.0f);
    EXPECT_EQ (d.getValue (1), 0.0f);
    EXPECT_EQ (d.getValue (2), 0.0f);
    EXPECT_EQ (d.getValue (3), 0.5f);

    // 100 values more than a pack can hold: the surplus is cut off and the rest is still restored.
    std::vector<float> many ((size_t) SliderPackData::maxNumSliders + 100, 0.5f);
    d.fromBase64 (juce::MemoryBlock (many.data(), many.size() * sizeof (float)).toBase64Encoding());
    EXPECT_EQ (d.getNumSliders(), SliderPackData::maxNumSliders);

    // In JUCE's encoding the number before the dot is the size in bytes. Here it claims 4000000000
    // bytes with three characters of data, so it has to be checked against the text before memory
    // is reserved for it.
    d.fromBase64 ("4000000000.abc");
    EXPECT_EQ (d.getNumSliders(), SliderPackData::maxNumSliders) << "a byte count the text cannot hold is refused";

    auto arr = SliderPackData::base64ToArray (juce::MemoryBlock (bad, sizeof (bad)).toBase64Encoding());
    ASSERT_EQ (arr.size(), 4);
    EXPECT_EQ ((float) arr[3], 0.5f);
    EXPECT_TRUE (SliderPackData::base64ToArray ({}).isVoid());
    // The static conversions keep the values as they are. The NaN, the infinity and the denormal
    // survive the way to an array and back, unlike in fromBase64, which sanitises them.
    EXPECT_EQ (SliderPackData::arrayToBase64 (arr), juce::MemoryBlock (bad, sizeof (bad)).toBase64Encoding());
}

TEST (SliderPackData, APreallocatedLengthLimitsTheCountAndKeepsTheBlocksValues)
{
    SliderPackData d;
    d.setNumSliders (8);

    for (int i = 0; i < 8; ++i)
        d.setValue (i, 0.1f * (float) i, juce::dontSendNotification);

    // From here on the block of eight is the limit, so the request for 16 below ends at 8.
    d.setUsePreallocatedLength (8);
    d.setNumSliders (16);
    EXPECT_EQ (d.getNumSliders(), 8);

    // Shrinking inside a preallocated block changes the count but leaves the memory alone. That is
    // why slider 6 has its 0.6 back after growing again, whereas a pack without such a block gives
    // new sliders the value 1.
    d.setNumSliders (4);
    EXPECT_EQ (d.getNumSliders(), 4);

    d.setNumSliders (8);
    EXPECT_EQ (d.getNumSliders(), 8);
    EXPECT_EQ (d.getValue (6), 0.6f) << "the block still held it";

    // A length of 0 gives up the preallocated block. The values move along, and the count is no
    // longer limited to 8.
    d.setUsePreallocatedLength (0);
    EXPECT_EQ (d.getNumSliders(), 8);
    EXPECT_EQ (d.getValue (7), 0.7f);
    d.setNumSliders (20);
    EXPECT_EQ (d.getNumSliders(), 20);
}

TEST (SliderPackData, ABufferAScriptHoldsKeepsItsValuesWhenThePackReplacesItsBlock)
{
    // A script's buffer object of the pack refers into the preallocated block; replacing or
    // giving up the block must not free the memory the script still reads.
    struct Case { int firstLength; int secondLength; };
    // The three ways to leave a block of eight: without a new one, for a larger one and for a
    // smaller one.
    const Case cases[] = { { 8, 0 }, { 8, 16 }, { 8, 4 } };

    for (const auto& c : cases)
    {
        SliderPackData d;
        d.setNumSliders (8);
        d.setUsePreallocatedLength (c.firstLength);

        for (int i = 0; i < 8; ++i)
            d.setValue (i, 0.1f * (float) (i + 1), juce::dontSendNotification);

        // This var shares the pack's buffer and must stay readable for as long as it lives,
        // whatever the pack does next.
        auto held = d.getDataArray();
        d.setUsePreallocatedLength (c.secondLength);

        // Memory freed by the pack would be handed out again here.
        std::vector<std::unique_ptr<float[]>> others;

        for (int i = 0; i < 64; ++i)
        {
            // Eight floats is the size of the first block, so an allocator would be likely to
            // reuse that memory here. A value of -1 in the held buffer would give it away.
            others.emplace_back (new float[8]);
            std::fill_n (others.back().get(), 8, -1.0f);
        }

        auto* b = juce::VariantBuffer::getBuffer (held);
        ASSERT_NE (b, nullptr);
        // The held buffer keeps its own size of 8, even in the case where the pack has moved to a
        // block of four.
        ASSERT_EQ (b->size, 8);

        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (b->buffer.getSample (0, i), 0.1f * (float) (i + 1)) << c.secondLength << ", " << i;

        // Slider 3 exists in every case, including the block of four, and holds 0.1 * 4.
        EXPECT_EQ (d.getValue (3), 0.4f) << "the pack keeps its values";
    }
}

// A holder of the pack's block (a node handed the pack, reading it on the audio thread) refers
// to the old block until it is told of the new one: every way of replacing the block keeps the
// old one alive while the listeners are told. Checked by AddressSanitizer, which reports the
// read of a freed block.
TEST (SliderPackData, TheBlockItReplacesLivesUntilItsListenersAreTold)
{
    // Stands in for a node that stored the block's address. When told of new storage it reads the
    // old block one last time, which is valid only while the pack still keeps that block alive.
    struct Holder  : public ComplexDataUIUpdaterBase::EventListener
    {
        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var) override
        {
            if (t == ComplexDataUIUpdaterBase::EventType::ContentRedirected && block != nullptr)
            {
                // Read atomically, as an audio thread would have to read a value that an editor
                // may be writing.
                sum += std::atomic_ref<const float> (block[0]).load();
                ++told;
            }
        }

        const float* block = nullptr;
        float sum = 0.0f;
        int told = 0;
    };

    using Replace = void (*) (SliderPackData&);
    // A larger count, a smaller count and a restored text. The text comes from a new pack with the
    // same 16 sliders, so even an unchanged count has to announce its new storage.
    const Replace replacements[] = {
        [] (SliderPackData& d) { d.setNumSliders (40); },
        [] (SliderPackData& d) { d.setNumSliders (3); },
        [] (SliderPackData& d) { d.fromBase64 (SliderPackData().toBase64()); },
    };

    for (auto replace : replacements)
    {
        SliderPackData d;
        d.setValue (0, 0.5f, juce::dontSendNotification);

        Holder holder;
        // The address is taken before the replacement and is not renewed, so the event handler
        // reads the block that is being given up.
        holder.block = d.getCachedData();
        d.getUpdater().addEventListener (&holder);

        replace (d);

        EXPECT_EQ (holder.told, 1);
        // The sum is the old slider 0, read once. The new block would give 1 in the third case,
        // where the restored pack has its default values.
        EXPECT_EQ (holder.sum, 0.5f);
        d.getUpdater().removeEventListener (&holder);
    }
}

// A pack with a preallocated block given values of another count without notification (a
// script's setValue): the block stays, but its holders' records still give the old count and
// the old storage generation, so they must be told, or they never read the pack again.
TEST (SliderPackData, APreallocatedPackGivenAnotherCountWithoutNotificationTellsItsHolders)
{
    // Keeps a record of the count and the storage generation, and renews it only when new storage
    // is announced. Without that event the record would stay out of date.
    struct Holder  : public ComplexDataUIUpdaterBase::EventListener
    {
        explicit Holder (SliderPackData& d) : data (d) {}

        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var) override
        {
            if (t != ComplexDataUIUpdaterBase::EventType::ContentRedirected)
                return;

            ++told;
            count = data.getNumSliders();
            generation = data.getStorageGeneration();
        }

        SliderPackData& data;
        int told = 0, count = 0;
        std::uint64_t generation = 0;
    };

    const auto makeArray = [] (int n, float v)
    {
        juce::Array<juce::var> values;

        for (int i = 0; i < n; ++i)
            values.add (v);

        return juce::var (values);
    };

    const auto makeBuffer = [] (int n, float v)
    {
        // The var made from the pointer takes a reference of its own, so the buffer outlives this
        // local Ptr.
        juce::VariantBuffer::Ptr b (new juce::VariantBuffer (n));
        juce::FloatVectorOperations::fill (b->buffer.getWritePointer (0), v, n);
        return juce::var (b.get());
    };

    struct Case { int blockLength; int count; int newCount; bool asBuffer; int expectedCount; };
    // The new count is limited to the block: 40 values in a block of 16 give 16 sliders, and 16
    // values in a block of 8 give 8. The cases cover shrinking and growing, with arrays and with
    // buffers.
    const Case cases[] = {
        { 16, 16, 8, false, 8 },
        { 16, 16, 8, true, 8 },
        { 16, 8, 40, false, 16 },     // limited to the block
        { 8, 4, 16, true, 8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.count) + " -> " + juce::String (c.newCount) + (c.asBuffer ? " buffer" : " array"));
        SliderPackData d;
        // The block comes first, since the count set next may not exceed its length.
        d.setUsePreallocatedLength (c.blockLength);
        d.setNumSliders (c.count);

        Holder holder (d);
        d.getUpdater().addEventListener (&holder);
        // Taken after the setup, which may itself change the generation, so that a difference
        // below can come only from setFromVar.
        const auto before = d.getStorageGeneration();

        d.setFromVar (c.asBuffer ? makeBuffer (c.newCount, 0.25f) : makeArray (c.newCount, 0.25f), false);

        EXPECT_EQ (d.getNumSliders(), c.expectedCount);
        // The last slider is checked because it is the one missed if the values were copied for
        // the old count.
        EXPECT_EQ (d.getValue (c.expectedCount - 1), 0.25f);
        EXPECT_NE (d.getStorageGeneration(), before);
        EXPECT_EQ (holder.told, 1) << "the holders of the old count are told";
        EXPECT_EQ (holder.count, c.expectedCount);
        EXPECT_EQ (holder.generation, d.getStorageGeneration());
        d.getUpdater().removeEventListener (&holder);
    }
}

TEST (SliderPackData, AVarArrayBecomesTheValuesAndABufferIsShared)
{
    SliderPackData d;
    // Unlike a float array, a var array sets the count: the pack goes from 16 sliders to 3. Its
    // NaN is stored as 0.
    d.setFromVar (juce::Array<juce::var> { 0.5, std::numeric_limits<double>::quiet_NaN(), 0.25 });
    EXPECT_EQ (d.getNumSliders(), 3);
    EXPECT_EQ (d.getValue (1), 0.0f);

    auto shared = d.getDataArray();
    ASSERT_TRUE (juce::VariantBuffer::isBuffer (shared));
    // The edit goes into the buffer that was handed out before, so a script holding it sees the
    // new value without asking again.
    d.setValue (0, 0.75f, juce::dontSendNotification);
    EXPECT_EQ (juce::VariantBuffer::getBuffer (shared)->buffer.getSample (0, 0), 0.75f) << "the same buffer, not a copy";

    d.setFromVar ("text");
    EXPECT_EQ (d.getNumSliders(), 3) << "anything else is ignored";
}

// The audio thread's whole-array write: only an array of the pack's length goes in, into the
// buffer the holders have (no new storage, no event), sanitised.
TEST (SliderPackData, OnlyAnArrayOfThePacksLengthIsWrittenInPlace)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* name;
        juce::var value;
        bool written;
    };

    const Case cases[] = {
        { "same length",  juce::Array<juce::var> { 0.5, nan, 0.25 },        true },
        { "shorter",      juce::Array<juce::var> { 0.5, 0.5 },              false },
        { "longer",       juce::Array<juce::var> { 0.5, 0.5, 0.5, 0.5 },    false },
        { "a number",     0.5,                                              false },
    };

    for (const auto& c : cases)
    {
        SliderPackData d;
        d.setNumSliders (3);

        // Counts events of any type, because a write in place must stay silent towards the
        // listeners.
        struct Counter  : public ComplexDataUIUpdaterBase::EventListener
        {
            void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType, juce::var) override    { ++count; }
            int count = 0;
        } counter;

        d.getUpdater().addEventListener (&counter);
        const auto* storage = d.getCachedData();
        const auto generation = d.getStorageGeneration();

        EXPECT_EQ (d.setFromArrayInPlace (c.value), c.written) << c.name;
        EXPECT_EQ (d.getNumSliders(), 3) << c.name;
        EXPECT_EQ (d.getStorageGeneration(), generation) << c.name;
        // A refused array must leave the sliders at their initial 1 and not write the part that
        // would have fitted.
        EXPECT_EQ (d.getValue (0), c.written ? 0.5f : 1.0f) << c.name;
        EXPECT_EQ (d.getValue (1), c.written ? 0.0f : 1.0f) << c.name << ": NaN is stored as 0";
        EXPECT_EQ (d.getCachedData(), storage) << c.name << ": the same buffer";
        EXPECT_EQ (counter.count, 0) << c.name;
        d.getUpdater().removeEventListener (&counter);
    }
}

// A buffer another pack or a script holds as well keeps its values: the array has to become
// new storage of this pack alone, which the audio thread can't make.
TEST (SliderPackData, ABufferHeldElsewhereIsNotWrittenInPlace)
{
    SliderPackData d;
    d.setNumSliders (3);
    const juce::var threeHalves (juce::Array<juce::var> { 0.5, 0.5, 0.5 });

    {
        // This var is a second reference to the pack's buffer. The inner scope ends it, after
        // which the same array is accepted.
        const auto holder = d.getDataArray();
        EXPECT_FALSE (d.setFromArrayInPlace (threeHalves));

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (juce::VariantBuffer::getBuffer (holder)->buffer.getSample (0, i), 1.0f) << "slider " << i;
    }

    EXPECT_TRUE (d.setFromArrayInPlace (threeHalves)) << "the data alone holds it again";
    EXPECT_EQ (d.getValue (2), 0.5f);
}

// A set that a newer one overtook: the storage stays as the newer one left it.
TEST (SliderPackData, AnArrayThatIsNoLongerWantedLeavesTheStorageAlone)
{
    SliderPackData d;
    const auto generation = d.getStorageGeneration();

    // The last argument is asked whether the values are still wanted. On false, neither the count
    // nor the generation may change, so holders have no reason to look at the pack again.
    d.setFromVar (juce::Array<juce::var> { 0.5, 0.5 }, true, [] { return false; });
    EXPECT_EQ (d.getNumSliders(), SliderPackData::defaultNumSliders);
    EXPECT_EQ (d.getStorageGeneration(), generation);

    // The same array with a true answer goes in, which shows that the refusal above came from the
    // answer and not from the array.
    d.setFromVar (juce::Array<juce::var> { 0.5, 0.5 }, true, [] { return true; });
    EXPECT_EQ (d.getNumSliders(), 2);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST (SliderPackDataConcurrency, AValueEditedWhileAnotherThreadReadsItIsReadWhole)
{
    // The sliders start at 1, so the reader accepts that value besides the two the editor writes.
    // Anything else would be a mix of two writes.
    SliderPackData d;
    d.setNumSliders (128);
    std::atomic<bool> done { false };

    // An editor moves every slider between two values while a voice reads them.
    std::thread editor ([&]
    {
        for (int round = 0; round < 200; ++round)
            for (int i = 0; i < 128; ++i)
                d.setValue (i, (round % 2) == 0 ? 0.25f : 0.75f, juce::dontSendNotification);

        done = true;
    });

    // Touched by this thread alone, so it needs no atomic.
    int numWrong = 0;

    while (! done)
    {
        for (int i = 0; i < 128; ++i)
        {
            const auto v = d.getValue (i);

            if (v != 0.25f && v != 0.75f && v != 1.0f)
                ++numWrong;
        }
    }

    editor.join();
    EXPECT_EQ (numWrong, 0);
}

TEST (SliderPackDataConcurrency, TheNumberOfSlidersIsReadWholeWhileAnotherThreadChangesIt)
{
    // A step sequencer asks for the count on the audio thread while the step count is edited.
    SliderPackData d;
    std::atomic<bool> done { false };

    std::thread editor ([&]
    {
        for (int round = 0; round < 2000; ++round)
        {
            d.setNumSliders ((round % 2) == 0 ? 512 : 3);
            // Seven floats are restored, so the count goes 512, 7, 3, 7 and so on. MemoryBlock
            // copies the bytes, and the temporary vector lives until the end of the whole
            // expression, so its pointer is valid long enough.
            d.fromBase64String (juce::MemoryBlock (std::vector<float> (7, 0.5f).data(), 7 * sizeof (float)).toBase64Encoding());
        }

        done = true;
    });

    int numWrong = 0;

    while (! done)
    {
        const auto n = d.getNumSliders();

        // 16 is the count before the first edit. The other three are the ones the editor sets, so
        // any other number would be a count read half changed.
        if (n != 16 && n != 512 && n != 3 && n != 7)
            ++numWrong;
    }

    editor.join();
    EXPECT_EQ (numWrong, 0);
    // Every round ends with the restored text, so 7 is the count once the editor has finished.
    EXPECT_EQ (d.getNumSliders(), 7);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST (SliderPackDataConcurrency, AVoiceReadsWrittenValuesWhileThePackMovesBetweenBlocks)
{
    // The message thread moves the pack into and out of preallocated blocks and restores it,
    // while a voice reads every value and a script reads the buffer it was handed.
    SliderPackData d;
    d.setNumSliders (8);
    // All eight sliders start at 0.5, the value the restored text has too, so moving between
    // blocks should not bring in any other slider value.
    juce::Array<float> halves;
    halves.insertMultiple (0, 0.5f, 8);
    d.setFromFloatArray (halves, juce::dontSendNotification);

    const auto text = juce::MemoryBlock (std::vector<float> (12, 0.5f).data(), 12 * sizeof (float)).toBase64Encoding();
    std::atomic<bool> done { false };
    // Atomic, because the voice thread counts while the result is read on the main thread.
    std::atomic<int> numWrong { 0 };

    std::thread editor ([&]
    {
        // Blocks of several lengths alternate with 0, which gives the block up, so the pack
        // changes between both kinds of storage. With a block of 4 or 8 the twelve restored values
        // don't all fit.
        const int lengths[] = { 8, 16, 0, 4, 0 };

        for (int round = 0; round < 400; ++round)
        {
            d.setUsePreallocatedLength (lengths[round % 5]);
            d.fromBase64 (text);
            d.setNumSliders (round % 3 == 0 ? 6 : 12);
        }

        done = true;
    });

    std::thread voice ([&]
    {
        while (! done)
        {
            // Reads up to index 19, past the twelve restored sliders, so that the limit check is
            // exercised while the count changes.
            for (int i = 0; i < 20; ++i)
            {
                // Written values, the default outside the pack, or the zeros of a grown block.
                const auto v = d.getValue (i);

                if (v != 0.5f && v != 1.0f && v != 0.0f)
                    ++numWrong;
            }
        }
    });

    while (! done)
    {
        // Each pass takes a reference to the current buffer and drops it at the end of the loop
        // body. By then the pack may have moved on, and this can be the last reference to the old
        // buffer.
        const auto held = d.getDataArray();
        std::this_thread::yield();
        juce::ignoreUnused (held);
    }

    editor.join();
    voice.join();
    EXPECT_EQ (numWrong.load(), 0);
}

// The audio thread writes whole arrays in place while an editor reads the values on another
// thread and a third stores arrays of other lengths: every value read is one that was
// written, never a torn one, and ThreadSanitizer finds no unguarded access.
TEST (SliderPackDataConcurrency, AnArrayWrittenInPlaceIsReadValueByValueWhileTheStorageIsReplaced)
{
    SliderPackData d;
    d.setNumSliders (64);
    std::atomic<bool> done { false };
    std::atomic<int> numWritten { 0 };

    std::thread audio ([&]
    {
        juce::Array<juce::var> low, high;

        for (int i = 0; i < 64; ++i)
        {
            low.add (0.25);
            high.add (0.75);
        }

        // Both arrays are built before the loop, so the rounds below do nothing but write them.
        const juce::var arrays[] = { juce::var (low), juce::var (high) };

        // A loaded machine may leave the resizer paused on a short storage for all the rounds:
        // go on until some writes met the pack's own length, or a generous time is up.
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;

        for (int round = 0; round < 20000 || (numWritten.load() < 100 && juce::Time::getMillisecondCounter() < deadline); ++round)
            if (d.setFromArrayInPlace (arrays[round % 2]))
                numWritten.fetch_add (1);

        done = true;
    });

    std::thread resizer ([&]
    {
        for (int round = 0; ! done; ++round)
        {
            juce::Array<juce::var> values;

            for (int i = 0; i < ((round % 2) == 0 ? 64 : 32); ++i)
                values.add (0.5);

            // The round is captured by value, and every third round is turned down as no longer
            // wanted. Rounds 1 and 5 store 32 values, rounds 2 and 4 store 64, and rounds 0 and 3
            // leave the storage alone.
            d.setFromVar (values, false, [round] { return (round % 3) != 0; });
        }
    });

    int numWrong = 0;
    juce::Array<float> all;

    while (! done)
    {
        for (int i = 0; i < 64; ++i)
        {
            const auto v = d.getValue (i);

            // 0.25 and 0.75 come from the audio thread and 0.5 from the resizer. 1 is both the
            // initial value and the answer for an index past the end, which happens for 32..63
            // while the pack is short.
            if (v != 0.25f && v != 0.75f && v != 0.5f && v != 1.0f)
                ++numWrong;
        }

        // Empties the array but keeps its memory for the next pass. The loop below goes by what
        // was delivered, as the pack may have 32 or 64 sliders at that moment.
        all.clearQuick();
        d.writeToFloatArray (all);

        for (auto v : all)
            if (v != 0.25f && v != 0.75f && v != 0.5f && v != 1.0f)
                ++numWrong;
    }

    audio.join();
    resizer.join();
    EXPECT_EQ (numWrong, 0);
    // Without a single successful write in place, the checks above would have proved nothing about
    // such writes.
    EXPECT_GT (numWritten.load(), 0);
}

} // namespace
} // namespace orvo
