/*
 * Drives a ring buffer the way an engine and a display would: one side writes blocks or repeated
 * values, the other copies them out and looks at the result. Most tests make a sized buffer, write
 * ramps whose values give away their position, and check where each sample landed after the index
 * wrapped. Others install property objects, which decide the allowed sizes and may alter the copy
 * meant for display. The display copy is filled by a synchronous display event and is looked at
 * under the read lock. The concurrency tests run writer, reader and resizer on separate threads
 * and accept only values that a writer could have made.
 */
#include "engine/foundation/complex_data/SimpleRingBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{

using EventType = ComplexDataUIUpdaterBase::EventType;

// The tables and string properties below spell these ids out again, so both spellings have to stay
// the same.
const juce::Identifier lengthId ("BufferLength");
const juce::Identifier channelsId ("NumChannels");

/** A buffer of the given size, held by a pointer as the engine holds them. */
SimpleRingBuffer::Ptr makeRingBuffer (int numChannels, int numSamples)
{
    SimpleRingBuffer::Ptr b (new SimpleRingBuffer());
    b->setRingBufferSize (numChannels, numSamples);
    return b;
}

/** Writes firstValue, firstValue + 1 ... into every channel as one block. */
void writeRamp (SimpleRingBuffer& b, int numChannels, int numSamples, float firstValue)
{
    // Float holds whole numbers exactly up to 16777216, far above any ramp value here, so the
    // tests can compare samples with EXPECT_EQ.
    juce::AudioSampleBuffer block (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            block.setSample (c, i, firstValue + (float) i);

    b.write (block, 0, numSamples);
}

// Returns a copy of one channel as read() delivers it. The buffer must already have a size and
// contain that channel. A read resets the count of newly written samples but keeps the contents,
// so calling this once per channel gives consistent results.
std::vector<float> readChannel (SimpleRingBuffer& b, int channel = 0)
{
    // The target takes its size from the write buffer. It is cleared first because a new
    // AudioSampleBuffer holds undefined samples, and a sample that read() skips should show up as
    // 0.
    juce::AudioSampleBuffer out (b.getWriteBuffer().getNumChannels(), b.getWriteBuffer().getNumSamples());
    out.clear();
    b.read (out);
    return { out.getReadPointer (channel), out.getReadPointer (channel) + out.getNumSamples() };
}

/** A writer whose property object has a class index of its own. */
struct TestWriter  : public SimpleRingBuffer::WriterBase {};

// A property object whose influence can be seen from outside: it forces a size the default object
// would not choose by itself, marks the first sample of the display copy and counts how often it
// was asked to.
struct TestProperties  : public SimpleRingBuffer::PropertyObject
{
    static constexpr int classIndex = 7001;

    explicit TestProperties (SimpleRingBuffer::WriterBase* w) : PropertyObject (w) {}

    int getClassIndex() const override      { return classIndex; }
    SimpleRingBuffer::WriterBase* writer() const noexcept   { return getWriter(); }

    /** Forces a single channel of 1024 samples. */
    bool validateInt (const juce::Identifier& id, int& v) const override
    {
        // Any id other than the length is treated as a channel count, so a length of 300 becomes
        // 1024 and a channel count of 2 becomes 1.
        const auto wanted = id == lengthId ? 1024 : 1;
        const auto changed = v != wanted;
        v = wanted;
        return changed;
    }

    // 42 is a value no test writes, so finding it in the read buffer proves that the transform ran
    // on that copy. The buffer passed in needs at least one channel and one sample.
    void transformReadBuffer (juce::AudioSampleBuffer& b) override
    {
        ++numTransforms;
        b.setSample (0, 0, 42.0f);
    }

    int numTransforms = 0;
};

} // namespace

TEST (SimpleRingBuffer, ADefaultBufferCorrectsSizesIntoItsLimits)
{
    struct Case { int channels, samples, expectedChannels, expectedSamples; };

    // Channels are held to 1..2 and samples to 512..131072. The first row breaks both upper and
    // lower limits at once: 5 x 300 becomes 2 x 512. The last row is already inside and must come
    // back unchanged.
    const Case cases[] = {
        { 5, 300, 2, 512 },
        { 1, 200000, 1, 131072 },
        { 0, 4096, 1, 4096 },
        { 2, 512, 2, 512 },
    };

    for (const auto& c : cases)
    {
        auto b = makeRingBuffer (c.channels, c.samples);
        EXPECT_EQ (b->getWriteBuffer().getNumChannels(), c.expectedChannels) << c.channels << " x " << c.samples;
        EXPECT_EQ (b->getWriteBuffer().getNumSamples(), c.expectedSamples) << c.channels << " x " << c.samples;
        EXPECT_EQ (b->getReadBuffer().getNumChannels(), c.expectedChannels);
        EXPECT_EQ (b->getReadBuffer().getNumSamples(), c.expectedSamples);
    }
}

TEST (SimpleRingBuffer, TheDefaultPropertiesSayWhetherAValueWasValid)
{
    // A property object works without a buffer here: the check needs nothing but the id and the
    // value.
    SimpleRingBuffer::PropertyObject p;

    struct Case { const char* id; int value, corrected; bool valid; };

    // Each limit is tried on the limit itself and one step beyond it, for instance 512 and 511. An
    // unknown id keeps its value but is still reported as not valid. The integer extremes show
    // that the correction does not overflow.
    const Case cases[] = {
        { "BufferLength", 512, 512, true },
        { "BufferLength", 131072, 131072, true },
        { "BufferLength", 511, 512, false },
        { "BufferLength", 131073, 131072, false },
        { "NumChannels", 2, 2, true },
        { "NumChannels", 0, 1, false },
        { "NumChannels", 3, 2, false },
        { "Other", 5, 5, false },
        { "BufferLength", std::numeric_limits<int>::min(), 512, false },
        { "BufferLength", std::numeric_limits<int>::max(), 131072, false },
        { "NumChannels", std::numeric_limits<int>::min(), 1, false },
    };

    for (const auto& c : cases)
    {
        // validateInt corrects its argument in place, so it gets a copy and the table row stays
        // available for the messages.
        auto v = c.value;
        EXPECT_EQ (p.validateInt (juce::Identifier (c.id), v), c.valid) << c.id << " " << c.value;
        EXPECT_EQ (v, c.corrected) << c.id << " " << c.value;
    }
}

TEST (SimpleRingBuffer, ABlockThatPassesTheEndContinuesAtTheStart)
{
    auto b = makeRingBuffer (1, 512);

    writeRamp (*b, 1, 400, 0.0f);
    writeRamp (*b, 1, 200, 1000.0f);   // 112 samples to the end, 88 from the start
    b->write (-1.0, 1);                // lands where the block ended

    // The second ramp starts at index 400, puts 1000..1111 into 400..511 and 1112..1199 into
    // 0..87. The index is then 400 + 200 - 512 = 88, where the marker goes. From 89 on the first
    // ramp is still there. At 512 samples the read keeps the stored order, so these indexes are
    // those of the write buffer.
    const auto v = readChannel (*b);
    EXPECT_EQ (v[0], 1112.0f);
    EXPECT_EQ (v[87], 1199.0f);
    EXPECT_EQ (v[88], -1.0f);
    EXPECT_EQ (v[89], 89.0f);
    EXPECT_EQ (v[399], 399.0f);
    EXPECT_EQ (v[400], 1000.0f);
    EXPECT_EQ (v[511], 1111.0f);
}

TEST (SimpleRingBuffer, AValueWrittenPastTheLengthWrapsItsIndex)
{
    // Two channels, because a value write takes no channel argument and has to reach both.
    auto b = makeRingBuffer (2, 512);

    b->write (0.0, 400);
    b->write (0.5, 700);    // 112 at the end, 512 from the start: the index becomes 76
    b->write (2.0, 1);

    // 400 + 700 = 1100, and taking off 2 * 512 leaves 76. Index 75 is the last sample before the
    // marker. Indexes 77 and 400 show that the rest of the buffer was overwritten too.
    for (int c = 0; c < 2; ++c)
    {
        const auto v = readChannel (*b, c);
        EXPECT_EQ (v[75], 0.5f);
        EXPECT_EQ (v[76], 2.0f);
        EXPECT_EQ (v[77], 0.5f);
        EXPECT_EQ (v[400], 0.5f);
    }
}

TEST (SimpleRingBuffer, WritesOfAnyLengthLeaveTheIndexWhereTheNextSampleBelongs)
{
    // 100 samples are in a 512-sample buffer; then one write of each length, then a marker.
    struct Case { int length, markerIndex; float valueAtZero; };

    // The marker index is (100 + length) modulo 512: 3 * 512 + 5 gives 1641, which leaves 105.
    // Sample 0 stays 0 until a write is longer than the 412 samples between index 100 and the end.
    const Case valueCases[] = {
        { 0, 100, 0.0f }, { 1, 101, 0.0f }, { 512, 100, 0.5f }, { 513, 101, 0.5f }, { 3 * 512 + 5, 105, 0.5f },
    };

    for (const auto& c : valueCases)
    {
        auto b = makeRingBuffer (1, 512);
        b->write (0.0, 100);
        b->write (0.5, c.length);
        b->write (-1.0, 1);

        juce::AudioSampleBuffer out (1, 512);
        // The count is the number of samples written, not the number still held: the longest case
        // reports 1642 from a buffer of 512.
        EXPECT_EQ (b->read (out), 100 + c.length + 1) << c.length;
        EXPECT_EQ (out.getSample (0, c.markerIndex), -1.0f) << c.length;
        EXPECT_EQ (out.getSample (0, 0), c.markerIndex == 0 ? -1.0f : c.valueAtZero) << c.length;
    }

    // A block fills the end, then at most one length from the start with the samples that
    // follow; the index moves on by the whole block.
    const Case blockCases[] = {
        { 0, 100, 0.0f }, { 1, 101, 0.0f }, { 512, 100, 412.0f }, { 513, 101, 412.0f }, { 3 * 512 + 5, 105, 412.0f },
    };

    // The ramp's samples 0..411 fill the indexes 100..511, so the sample at index 0 is 412. It
    // stays 412 for the longest block too: the samples from the start are the 512 that follow, not
    // the last ones of the block, although the index moves on to 105.
    for (const auto& c : blockCases)
    {
        auto b = makeRingBuffer (1, 512);
        b->write (0.0, 100);

        if (c.length > 0)
        {
            writeRamp (*b, 1, c.length, 0.0f);
        }
        else
        {
            // A block of no samples may come with null channel pointers, so a length of 0 has to
            // be handled before any pointer is followed.
            const float* noChannels[1] = { nullptr };
            b->write (noChannels, 1, 0);
        }

        b->write (-1.0, 1);

        juce::AudioSampleBuffer out (1, 512);
        EXPECT_EQ (b->read (out), 100 + c.length + 1) << c.length;
        EXPECT_EQ (out.getSample (0, c.markerIndex), -1.0f) << c.length;
        EXPECT_EQ (out.getSample (0, 0), c.valueAtZero) << c.length;
    }
}

TEST (SimpleRingBuffer, LongBuffersAreReadOldestFirstAndShortOnesAsStored)
{
    // The two lengths differ by one sample, and the class's own constant decides below which order
    // is expected.
    for (const int length : { 4096, 4095 })
    {
        auto b = makeRingBuffer (1, length);
        writeRamp (*b, 1, length, 0.0f);
        writeRamp (*b, 1, 100, (float) length);

        // The second ramp overwrites the 100 oldest samples. With 4096 samples read oldest first,
        // the result runs from 100 to 4195. With 4095 samples in stored order, index 0 holds the
        // newer 4095 and index 100 still holds the old 100.
        const auto v = readChannel (*b);

        if (length >= SimpleRingBuffer::minUnrolledLength)
        {
            EXPECT_EQ (v.front(), 100.0f);
            EXPECT_EQ (v.back(), (float) (length + 99));
        }
        else
        {
            EXPECT_EQ (v.front(), (float) length);
            EXPECT_EQ (v[100], 100.0f);
        }
    }
}

TEST (SimpleRingBuffer, AReadReportsWhatWasWrittenSinceThePreviousOne)
{
    auto b = makeRingBuffer (1, 512);
    juce::AudioSampleBuffer out (1, 512);

    b->write (0.5, 300);
    writeRamp (*b, 1, 20, 0.0f);
    b->write (0.25, 1);

    // Value writes and block writes add to the same count: 300 + 20 + 1 = 321. The read takes the
    // count back to 0, so a second read with no write in between reports nothing.
    EXPECT_EQ (b->read (out), 321);
    EXPECT_EQ (b->read (out), 0);

    b->write (0.25, 1);
    EXPECT_EQ (b->read (out), 1);
}

TEST (SimpleRingBuffer, ReadValuesAreSanitised)
{
    auto b = makeRingBuffer (1, 512);
    b->write (std::numeric_limits<double>::quiet_NaN(), 10);
    b->write (std::numeric_limits<double>::infinity(), 1);

    const auto v = readChannel (*b);
    EXPECT_EQ (v[0], 0.0f);
    EXPECT_EQ (v[10], 0.0f);
}

TEST (SimpleRingBuffer, ABlockWithMoreChannelsWritesOnlyTheBuffersOwn)
{
    auto b = makeRingBuffer (1, 512);
    writeRamp (*b, 2, 16, 3.0f);

    // Sample 15 of the ramp is 3 + 15 = 18. The block's second channel has no counterpart in the
    // buffer and must be left out rather than written past its channels.
    EXPECT_EQ (readChannel (*b)[15], 18.0f);
}

TEST (SimpleRingBuffer, AnEmptyBufferIgnoresWrites)
{
    SimpleRingBuffer::Ptr b (new SimpleRingBuffer());
    EXPECT_EQ (b->getWriteBuffer().getNumSamples(), 0);

    // A length of 0 leaves no index to wrap to, so both kinds of write have to return early. They
    // must not count their samples either, which the read below checks with 0.
    b->write (1.0, 10);
    writeRamp (*b, 1, 10, 0.0f);

    juce::AudioSampleBuffer out (1, 10);
    EXPECT_EQ (b->read (out), 0);
}

TEST (SimpleRingBuffer, PeriodModeFillsOnePeriodFromItsStart)
{
    auto b = makeRingBuffer (1, 512);
    b->setPeriodLength (100.0);
    EXPECT_EQ (b->getDisplayLength(), 100);

    writeRamp (*b, 1, 150, 0.0f);   // one whole period, then half of the next

    juce::AudioSampleBuffer out (1, 512);
    out.clear();
    // In period mode the read returns 0 although 150 samples were written, so a caller can't use
    // the result as a count of new samples there.
    EXPECT_EQ (b->read (out), 0);

    EXPECT_EQ (out.getSample (0, 0), 100.0f);
    EXPECT_EQ (out.getSample (0, 49), 149.0f);
    EXPECT_EQ (out.getSample (0, 50), 50.0f);
    EXPECT_EQ (out.getSample (0, 99), 99.0f);
    EXPECT_EQ (out.getSample (0, 100), 0.0f);   // beyond the period nothing is copied

    // A negative period length ends the period mode, and the display length is the whole buffer
    // again.
    b->setPeriodLength (-1.0);
    EXPECT_EQ (b->getDisplayLength(), 512);
}

TEST (SimpleRingBuffer, PropertiesResizeOnlyWithPositiveSizes)
{
    auto b = makeRingBuffer (1, 1024);

    b->setProperty (channelsId, 0);
    EXPECT_EQ (b->getWriteBuffer().getNumChannels(), 1);

    b->setProperty (lengthId, 2048);
    EXPECT_EQ (b->getWriteBuffer().getNumSamples(), 2048);
    EXPECT_EQ ((int) b->getProperty (lengthId), 2048);

    b->setProperty (channelsId, 2);
    EXPECT_EQ ((int) b->getProperty (channelsId), 2);

    b->setProperty ("Colour", "red");
    EXPECT_EQ (b->getProperty ("Colour").toString(), "red");
    // An id that was never set gives an undefined value, which juce::var keeps apart from a void
    // one.
    EXPECT_TRUE (b->getProperty ("Missing").isUndefined());

    // The failed lookup of "Missing" must not have added an id, so the list ends with "Colour".
    const juce::Array<juce::Identifier> expectedOrder { channelsId, lengthId, "Colour" };
    EXPECT_EQ (b->getIdentifiers(), expectedOrder);
}

TEST (SimpleRingBuffer, SizesBeyondTheIntegersAreCorrectedIntoTheLimits)
{
    // Script and stored values are numbers of any size: a huge one is a length past the
    // largest, not a wrapped or negative one.
    auto b = makeRingBuffer (1, 1024);

    // 1.0e12 does not fit an int, and converting such a double directly is undefined in C++. The
    // limit therefore has to be applied to the number before the conversion.
    b->setProperty (lengthId, 1.0e12);
    EXPECT_EQ (b->getWriteBuffer().getNumSamples(), 131072);

    // 4.0e9 is above the largest int, 2147483647. Wrapped into 32 bits it would be -294967296 and
    // would be ignored as a size below 1, leaving one channel instead of two.
    b->setProperty (channelsId, 4.0e9);
    EXPECT_EQ (b->getWriteBuffer().getNumChannels(), 2);

    b->setProperty (lengthId, -1.0e12);
    EXPECT_EQ (b->getWriteBuffer().getNumSamples(), 131072) << "a length below 1 changes nothing";

    // The same correction on the other way in: here the huge length is stored in the object first
    // and reaches the buffer when the object is installed.
    SimpleRingBuffer::Ptr empty (new SimpleRingBuffer());
    SimpleRingBuffer::PropertyObject::Ptr p (new SimpleRingBuffer::PropertyObject());
    p->setProperty (lengthId, 1.0e12);
    p->setProperty (channelsId, 2);
    empty->setPropertyObject (p);

    EXPECT_EQ (empty->getWriteBuffer().getNumSamples(), 131072);
    EXPECT_EQ (empty->getWriteBuffer().getNumChannels(), 2);
}

TEST (SimpleRingBuffer, AnInstalledObjectSizesAnEmptyBufferFromItsStoredValues)
{
    SimpleRingBuffer::Ptr b (new SimpleRingBuffer());
    SimpleRingBuffer::PropertyObject::Ptr p (new SimpleRingBuffer::PropertyObject());
    // The object has no buffer yet, so these calls just store the sizes until setPropertyObject
    // applies them.
    p->setProperty (lengthId, 2048);
    p->setProperty (channelsId, 2);

    b->setPropertyObject (p);

    EXPECT_EQ (b->getWriteBuffer().getNumSamples(), 2048);
    EXPECT_EQ (b->getWriteBuffer().getNumChannels(), 2);
    EXPECT_EQ (b->getPropertyObject(), p);
}

TEST (SimpleRingBuffer, ARefreshInstallsTheObjectOfTheWritersClassIndexOnce)
{
    // The factory has to be registered before the refresh below looks up its class index. The cast
    // gives the lambda the base class pointer as its return type.
    SimpleRingBuffer::registerPropertyObjectType (TestProperties::classIndex, [] (SimpleRingBuffer::WriterBase* w)
    {
        return static_cast<SimpleRingBuffer::PropertyObject*> (new TestProperties (w));
    });

    SimpleRingBuffer::Ptr b (new SimpleRingBuffer());
    TestWriter writer;

    {
        // The object is made from the class index and the writer together. The checks come after
        // this scope has ended, when both are set.
        SimpleRingBuffer::ScopedPropertyRefresh refresh (b.get());
        b->propertyObjectClassIndex = TestProperties::classIndex;
        b->setCurrentWriter (&writer);
    }

    // The buffer started empty, so its 1024 samples and single channel below come from the
    // validation of TestProperties.
    auto* installed = dynamic_cast<TestProperties*> (b->getPropertyObject().get());
    ASSERT_NE (installed, nullptr);
    EXPECT_EQ (installed->writer(), &writer);
    EXPECT_EQ (b->getWriteBuffer().getNumSamples(), 1024);
    EXPECT_EQ (b->getWriteBuffer().getNumChannels(), 1);

    // With an unchanged class index the refresh must keep the object. A new one would lose
    // whatever properties were stored in the old one.
    b->refreshPropertyObject();
    EXPECT_EQ (b->getPropertyObject().get(), installed);

    // An index nobody registered gets the plain object.
    b->propertyObjectClassIndex = 7999;
    // This replaces the object, so the pointer in installed may dangle from here on and must not
    // be used again.
    b->refreshPropertyObject();
    EXPECT_EQ (b->getPropertyObject()->getClassIndex(), 0);
}

TEST (SimpleRingBuffer, ADisplayEventFillsTheReadBufferAndLetsThePropertiesTransformIt)
{
    SimpleRingBuffer::Ptr b (new SimpleRingBuffer());
    SimpleRingBuffer::Ptr display (b);   // a display holds the buffer too
    TestProperties::Ptr p (new TestProperties (nullptr));
    b->setPropertyObject (p);
    auto* props = static_cast<TestProperties*> (p.get());

    b->write (0.5, 10);
    // The synchronous event is handled before the call returns, so the read buffer can be checked
    // straight away without a message loop.
    b->getUpdater().sendDisplayIndexMessage (0.0f, juce::sendNotificationSync, true);

    // The transform has replaced the 0.5 at sample 0 by 42. Sample 9 is the last of the ten
    // written values, and sample 10 is still empty.
    const juce::ScopedLock sl (b->getReadLock());
    EXPECT_EQ (b->getReadBuffer().getSample (0, 0), 42.0f);
    EXPECT_EQ (b->getReadBuffer().getSample (0, 9), 0.5f);
    EXPECT_EQ (b->getReadBuffer().getSample (0, 10), 0.0f);
    EXPECT_GE (props->numTransforms, 1);
}

TEST (SimpleRingBuffer, ABufferNoDisplayHoldsIsNotTransformed)
{
    // On the stack, so no Ptr counts as a holder. None may be made to it either: the last Ptr to
    // go would delete an object that was not allocated with new.
    SimpleRingBuffer b;
    TestProperties::Ptr p (new TestProperties (nullptr));
    b.setPropertyObject (p);

    b.write (0.5, 10);
    b.getUpdater().sendDisplayIndexMessage (0.0f, juce::sendNotificationSync, true);

    EXPECT_EQ (static_cast<TestProperties*> (p.get())->numTransforms, 0);
    EXPECT_EQ (b.getReadBuffer().getSample (0, 0), 0.5f);
}

TEST (SimpleRingBuffer, ThePathOfTheReadBufferFillsItsTarget)
{
    auto b = makeRingBuffer (1, 512);
    auto p = b->getPropertyObject();
    const juce::Rectangle<float> target (10.0f, 20.0f, 100.0f, 50.0f);

    // A property object that belongs to no buffer has no samples to draw, so its path is empty.
    EXPECT_TRUE (SimpleRingBuffer::PropertyObject().createPath ({ 0, 512 }, { 0.0f, 1.0f }, target, 0.0).isEmpty());

    // Half the buffer is 0.5 and the rest stays 0, so the path has two different heights to draw.
    b->write (0.5, 256);
    b->getUpdater().sendDisplayIndexMessage (0.0f, juce::sendNotificationSync, true);

    const auto path = p->createPath ({ 0, 512 }, { 0.0f, 1.0f }, target, 0.0);
    // The bounds are those of the whole target even though the samples reach no higher than 0.5.
    EXPECT_EQ (path.getBounds(), target);
}

TEST (SimpleRingBuffer, IsFoundAmongComplexDataAndStoresNothing)
{
    SimpleRingBuffer::Ptr b (new SimpleRingBuffer());
    ComplexDataUIBase* asData = b.get();

    EXPECT_EQ (SimpleRingBuffer::fromComplexData (asData), b.get());
    // Any text is accepted and dropped: the call reports success, yet the text given back is
    // empty.
    EXPECT_TRUE (b->fromBase64String ("abc"));
    EXPECT_TRUE (b->toBase64String().isEmpty());
    EXPECT_TRUE (b->isActive());
    EXPECT_EQ (b->getSamplerate(), -1.0);
}

TEST (SimpleRingBufferConcurrency, AReaderSeesOnlyWrittenValuesWhileTheAudioThreadWritesAndTheSizeChanges)
{
    auto b = makeRingBuffer (2, 512);
    std::atomic<bool> done { false };

    // Each block is one value; a half-copied block still shows only written values.
    std::thread audioThread ([&]
    {
        // A value write stores 0..7. A ramp starts at 0..7 and rises by 63 over its 64 samples, so
        // the highest possible sample is 70, hence the bound of 71 in the reader.
        for (int block = 0; block < 20000; ++block)
        {
            if ((block % 3) == 0)
                b->write ((double) (block % 8), 64);
            else
                writeRamp (*b, 2, 64, (float) (block % 8));
        }

        done = true;
    });

    int numWrong = 0;
    int round = 0;

    while (! done)
    {
        // Round 50 sets 512 and round 100 sets 1024, so from round 100 on these calls really
        // change the length.
        if ((++round % 50) == 0)
            b->setRingBufferSize (2, (round % 100) == 0 ? 1024 : 512);

        b->getUpdater().sendDisplayIndexMessage (0.0f, juce::sendNotificationSync, true);

        const juce::ScopedLock sl (b->getReadLock());
        const auto& rb = b->getReadBuffer();

        for (int c = 0; c < rb.getNumChannels(); ++c)
            for (int i = 0; i < rb.getNumSamples(); ++i)
                if (const auto v = rb.getSample (c, i); v < 0.0f || v >= 71.0f)
                    ++numWrong;
    }

    // The thread has to be joined before it goes out of scope, since destroying a joinable
    // std::thread ends the program.
    audioThread.join();
    EXPECT_EQ (numWrong, 0);
}

TEST (SimpleRingBufferConcurrency, AResizeOnAThirdThreadNeitherTearsTheBuffersNorShowsUnwrittenValues)
{
    // The audio thread writes, the message thread reads, and a loading thread changes the
    // length and the channel count in between.
    auto b = makeRingBuffer (2, 512);
    std::atomic<bool> done { false };

    std::thread audioThread ([&]
    {
        // 700 samples are more than the shortest length of 512, so some writes wrap and cover the
        // whole buffer while others fit into the longer ones.
        juce::AudioSampleBuffer block (2, 700);

        for (int round = 0; round < 20000; ++round)
        {
            // Values run from 1 to 8. A 0 can then come only from samples not written since the
            // buffer was cleared, and the reader accepts 0..8.
            const auto value = (float) (1 + round % 8);

            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), value, 700);

            if ((round % 2) == 0)
                b->write ((double) value, 1 + round % 700);
            else
                b->write (block, 0, 1 + round % 700);
        }

        done = true;
    });

    std::thread loadingThread ([&]
    {
        const int lengths[] = { 512, 4096, 1024, 4095 };

        for (int round = 0; ! done; ++round)
        {
            // The pairs repeat every four rounds: 1 x 512, 2 x 4096, 1 x 1024, 2 x 4095. Both the
            // channel count and the length change with every call, and the lengths include the two
            // that are read in different orders.
            b->setRingBufferSize (1 + round % 2, lengths[round % 4]);
            std::this_thread::yield();
        }
    });

    int numWrong = 0;

    while (! done)
    {
        b->getUpdater().sendDisplayIndexMessage (0.0f, juce::sendNotificationSync, true);

        // The lock has to cover the size queries as well as the samples. Otherwise a resize
        // between them could leave the loops running over channels that are gone.
        const juce::ScopedLock sl (b->getReadLock());
        const auto& rb = b->getReadBuffer();

        for (int c = 0; c < rb.getNumChannels(); ++c)
            for (int i = 0; i < rb.getNumSamples(); ++i)
                if (const auto v = rb.getSample (c, i); v < 0.0f || v > 8.0f)
                    ++numWrong;
    }

    audioThread.join();
    loadingThread.join();
    EXPECT_EQ (numWrong, 0);
}

} // namespace orvo

namespace orvo
{

TEST (SimpleRingBufferConcurrency, APathIsMadeFromAWholeReadBufferWhileAnotherThreadResizesIt)
{
    // Plotters and oscilloscopes make their paths on the message thread; a script or a node
    // graph may resize the buffer meanwhile, which replaces the read buffer's channels.
    SimpleRingBuffer::Ptr b (new SimpleRingBuffer());
    b->setRingBufferSize (1, 512);
    std::atomic<bool> done { false };

    std::thread resizer ([&]
    {
        // Neighbouring rounds ask for different lengths, so the storage has to change while paths
        // are being made.
        for (int round = 0; round < 300; ++round)
            b->setRingBufferSize (1, (round % 2) == 0 ? 4096 : 777);

        done = true;
    });

    while (! done)
    {
        // The range of 8192 samples is longer than either length, so the path has to be limited to
        // the samples the buffer has at that moment.
        const auto p = b->getPropertyObject()->createPath ({ 0, 8192 }, { 0.0f, 1.0f }, { 0.0f, 0.0f, 100.0f, 50.0f }, 0.0);
        juce::ignoreUnused (p);
    }

    resizer.join();
    // The paths themselves are not compared. The test passes if both threads get here without a
    // crash, and a thread or address sanitizer makes it stricter.
    SUCCEED();
}

} // namespace orvo
