/*
 * Covers the way waveform values travel from a broadcaster to whatever shows them. On one path, a
 * change raises a flag, and a timer turns it into one push to each registered display. On the
 * other, a property object attached to a ring buffer forces the buffer's shape and replaces its
 * contents with the first waveform whenever a display reads it. Connected data raises the same
 * flag through its own change messages. Small broadcasters with known tables stand at the start of
 * both paths, so the tests can compare exact values at the end.
 */
#include "engine/foundation/ui/WaveformComponent.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/complex_data/SliderPackData.h"

#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{

/** A broadcaster with one fixed table of three values. */
struct ThreeValues  : public WaveformComponent::Broadcaster
{
    // Hands out a pointer to the member table and not a copy, so the values are valid only while
    // this object lives.
    void getWaveformTableValues (int, float const** values, int& numValues, float& normalizeValue) override
    {
        *values = table;
        numValues = 3;
        normalizeValue = 1.0f;
    }

    float table[3] = { 0.0f, 0.5f, 1.0f };
};

TEST (WaveformBroadcaster, ValuesShowUnchangedUntilAScaleFunctionIsGiven)
{
    ThreeValues b;
    EXPECT_EQ (b.getNumWaveformDisplays(), 1);

    for (const auto x : { -2.0f, 0.0f, 0.25f, 1.0f })
        EXPECT_EQ (b.getScaledValue (x), x);

    // Maps 0..1 to -1..1: 0 becomes -1, and 0.75 becomes 2 * 0.75 - 1 = 0.5. These values are
    // exact in binary, so they can be compared without a tolerance.
    b.setScaleFunction ([] (float x) { return 2.0f * x - 1.0f; });
    EXPECT_EQ (b.getScaledValue (0.0f), -1.0f);
    EXPECT_EQ (b.getScaledValue (0.75f), 0.5f);

    b.setScaleFunction ({});
    EXPECT_EQ (b.getScaledValue (0.75f), 0.75f) << "an empty function is the identity again";
}

TEST (WaveformBroadcaster, EditsOfConnectedDataRaiseTheFlagOnceButDisplayPositionsDoNot)
{
    ThreeValues b;
    SliderPackData::Ptr data (new SliderPackData());

    // Reading the flag also clears it. Each check below therefore starts from a lowered flag and
    // sees only what happened since the last one.
    EXPECT_FALSE (b.getAndClearTableChangedFlag());
    b.triggerWaveformUpdate();
    b.triggerWaveformUpdate();
    EXPECT_TRUE (b.getAndClearTableChangedFlag());
    EXPECT_FALSE (b.getAndClearTableChangedFlag()) << "two changes between polls are one redraw";

    // Connecting a null pointer has to be accepted and do nothing; the connection that counts is
    // the next one.
    b.connectWaveformUpdaterToComplexUI (nullptr, true);
    b.connectWaveformUpdaterToComplexUI (data.get(), true);

    // The notifications are synchronous, so the flag can be checked directly afterwards without
    // running a message loop.
    data->getUpdater().sendDisplayIndexMessage (0.5f, juce::sendNotificationSync, true);
    EXPECT_FALSE (b.getAndClearTableChangedFlag()) << "a new read position is not a new waveform";

    data->setValue (2, 0.25f, juce::sendNotificationSync);
    EXPECT_TRUE (b.getAndClearTableChangedFlag());

    data->getUpdater().sendContentRedirectedMessage();
    EXPECT_TRUE (b.getAndClearTableChangedFlag());

    b.connectWaveformUpdaterToComplexUI (data.get(), false);
    data->setValue (3, 0.5f, juce::sendNotificationSync);
    EXPECT_FALSE (b.getAndClearTableChangedFlag()) << "disconnected";
}

//==============================================================================
using BroadcasterPropertyObject = WaveformComponent::Broadcaster::BroadcasterPropertyObject;

const juce::Identifier lengthId ("BufferLength");
const juce::Identifier channelsId ("NumChannels");

/** A broadcaster whose first waveform is a ramp i / 128 of a chosen length. */
struct Ramp  : public WaveformComponent::Broadcaster
{
    explicit Ramp (int length = BroadcasterPropertyObject::numDisplayValues)
    {
        // Dividing by 128 gives exact floats, so the values can be compared for equality later. A
        // length of 0 leaves the table empty.
        for (int i = 0; i < length; ++i)
            table.add ((float) i / 128.0f);
    }

    void getWaveformTableValues (int, float const** values, int& numValues, float& normalizeValue) override
    {
        *values = table.getRawDataPointer();
        numValues = table.size();
        normalizeValue = 1.0f;
    }

    juce::Array<float> table;
};

/** Reads the buffer the way a display event does while a display holds it. */
std::vector<float> readForDisplay (SimpleRingBuffer& b)
{
    b.getUpdater().sendDisplayIndexMessage (0.0f, juce::sendNotificationSync, true);

    const juce::ScopedLock sl (b.getReadLock());
    const auto& rb = b.getReadBuffer();
    return { rb.getReadPointer (0), rb.getReadPointer (0) + rb.getNumSamples() };
}

TEST (BroadcasterPropertyObject, ForcesOneChannelOf128ValuesAndSaysWhetherItHadTo)
{
    struct Case { juce::Identifier id; int value; int expectedValue; bool expectedResult; };

    // The result is false when the value already fits and true when it had to be changed. An
    // identifier the object does not know also gives true, although its value stays as it is.
    const Case cases[] = { { lengthId,   128,  128, false },
                           { lengthId,   4096, 128, true },
                           { lengthId,   0,    128, true },
                           { channelsId, 1,    1,   false },
                           { channelsId, 2,    1,   true },
                           { "Other",    7,    7,   true } };

    // Checking properties needs no broadcaster, so a null one is enough here.
    BroadcasterPropertyObject object (nullptr);

    for (const auto& c : cases)
    {
        auto v = c.value;
        EXPECT_EQ (object.validateInt (c.id, v), c.expectedResult) << c.id.toString() << " " << c.value;
        EXPECT_EQ (v, c.expectedValue) << c.id.toString() << " " << c.value;
    }
}

TEST (BroadcasterPropertyObject, AttachingARingBufferShapesItAndFillsItFromTheFirstWaveform)
{
    Ramp ramp;
    SimpleRingBuffer::Ptr buffer (new SimpleRingBuffer());
    SimpleRingBuffer::Ptr display (buffer);   // transforms run only while a display holds it
    // Starts with two channels of 4096 samples, so the 1 by 128 shape found after connecting must
    // come from the property object.
    buffer->setRingBufferSize (2, 4096);

    ramp.connectWaveformUpdaterToComplexUI (buffer.get(), true);

    auto* object = dynamic_cast<BroadcasterPropertyObject*> (buffer->getPropertyObject().get());
    ASSERT_NE (object, nullptr);
    EXPECT_EQ (buffer->getWriteBuffer().getNumChannels(), 1);
    EXPECT_EQ (buffer->getWriteBuffer().getNumSamples(), 128);

    // A later resize goes through the same check: 2 by 1024 is requested and 1 by 128 stays.
    buffer->setRingBufferSize (2, 1024);
    EXPECT_EQ (buffer->getWriteBuffer().getNumChannels(), 1) << "the shape stays forced";
    EXPECT_EQ (buffer->getWriteBuffer().getNumSamples(), 128);

    buffer->refreshPropertyObject();
    EXPECT_EQ (buffer->getPropertyObject().get(), object) << "a refresh for class index 0 keeps it";

    // The written 0.9 must not show up in what is read. The display gets the ramp, for example 64
    // / 128 = 0.5 at index 64.
    buffer->write (0.9, 4);
    const auto values = readForDisplay (*buffer);
    ASSERT_EQ (values.size(), 128u);

    for (int i : { 0, 1, 64, 127 })
        EXPECT_EQ (values[(size_t) i], (float) i / 128.0f) << i;

    // JUCE treats a buffer marked as cleared as silent, whatever its samples hold. The mark must
    // be gone after the waveform has been copied in.
    EXPECT_FALSE (buffer->getReadBuffer().hasBeenCleared());

    // Leaves the flag lowered, so that the next time it rises can only be due to the buffer's
    // message.
    ramp.triggerWaveformUpdate();
    ramp.getAndClearTableChangedFlag();
    buffer->getUpdater().sendContentRedirectedMessage();
    EXPECT_TRUE (ramp.getAndClearTableChangedFlag()) << "the broadcaster listens to the buffer";

    ramp.connectWaveformUpdaterToComplexUI (buffer.get(), false);
    buffer->getUpdater().sendContentRedirectedMessage();
    EXPECT_FALSE (ramp.getAndClearTableChangedFlag());
}

TEST (BroadcasterPropertyObject, OnlyA128ValueWaveformOfALiveBroadcasterReplacesWhatWasRead)
{
    struct Case { const char* name; int length; bool deleted; };

    // In each case the waveform cannot be used, because its length is not 128 or its broadcaster
    // is gone. The buffer then has to show the samples that were written.
    const Case cases[] = { { "shorter waveform", 64,  false },
                           { "longer waveform",  512, false },
                           { "no waveform",      0,   false },
                           { "deleted",          128, true } };

    for (const auto& c : cases)
    {
        auto ramp = std::make_unique<Ramp> (c.length);
        SimpleRingBuffer::Ptr buffer (new SimpleRingBuffer());
        SimpleRingBuffer::Ptr display (buffer);
        ramp->connectWaveformUpdaterToComplexUI (buffer.get(), true);
        // Holding the object here keeps it alive after the broadcaster is deleted, so its path can
        // be requested below.
        auto object = buffer->getPropertyObject();

        if (c.deleted)
            ramp.reset();

        // Fills all 128 samples with the same value, so a partly copied waveform would show at the
        // first or the last sample.
        buffer->write (0.25, 128);
        const auto values = readForDisplay (*buffer);
        ASSERT_EQ (values.size(), 128u) << c.name;
        EXPECT_EQ (values[0], 0.25f) << c.name;
        EXPECT_EQ (values[127], 0.25f) << c.name;

        if (c.deleted)
        {
            EXPECT_TRUE (object->createPath ({ 0, 128 }, { 0.0f, 1.0f }, { 0.0f, 0.0f, 100.0f, 50.0f }, 0.0).isEmpty()) << c.name;
        }
    }
}

TEST (BroadcasterPropertyObject, ThePathRisesWithTheValuesAcrossTheTarget)
{
    Ramp ramp;
    BroadcasterPropertyObject object (&ramp);
    // 128 points have 127 gaps, so this width puts neighbouring points 2 pixels apart.
    const juce::Rectangle<float> target (10.0f, 20.0f, 127.0f * 2.0f, 50.0f);

    const auto path = object.createPath ({ 0, 128 }, { 0.0f, 1.0f }, target, 0.0);
    EXPECT_EQ (path.getBounds(), target) << "the extent 0..1 fills the target although the ramp stays below 1";

    std::vector<juce::Point<float>> lineEnds;

    // Only the line elements are collected, one for each value. Anything else in the path, such as
    // its starting point, is left out of the count.
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo)
            lineEnds.push_back ({ it.x1, it.y1 });

    ASSERT_EQ (lineEnds.size(), 128u);

    for (int i : { 0, 1, 100, 127 })
    {
        const auto value = (float) i / 128.0f;
        EXPECT_NEAR (lineEnds[(size_t) i].x, target.getX() + 2.0f * (float) i, 1.0e-3f) << i;
        // Larger values lie higher, so y falls as the value rises. With the bottom at 70 and a
        // height of 50, index 100 has the value 0.78125 and lies at 70 - 39.0625 = 30.9375.
        EXPECT_NEAR (lineEnds[(size_t) i].y, target.getBottom() - value * target.getHeight(), 1.0e-3f) << i;
    }

    EXPECT_TRUE (object.createPath ({ 0, 128 }, { 0.0f, 1.0f }, {}, 0.0).getBounds().getWidth() == 127.0f)
        << "an empty target leaves the path unscaled";
}

TEST (BroadcasterPropertyObjectConcurrency, DisplayReadsWhileTheAudioThreadWritesShowTheFirstWaveform)
{
    Ramp ramp;
    SimpleRingBuffer::Ptr buffer (new SimpleRingBuffer());
    SimpleRingBuffer::Ptr display (buffer);
    ramp.connectWaveformUpdaterToComplexUI (buffer.get(), true);

    std::atomic<bool> done { false };

    // Keeps writing 0.7 while the main thread reads, so a read that misses the transform or sees
    // half of it would contain values that are not on the ramp.
    std::thread audio ([&]
    {
        while (! done.load())
            buffer->write (0.7, 16);
    });

    int wrongReads = 0;

    for (int i = 0; i < 500; ++i)
    {
        const auto values = readForDisplay (*buffer);

        // Errors are counted and not asserted here. An ASSERT would leave the function with the
        // thread still joinable, and destroying such a std::thread ends the program.
        if (values.size() != 128u || values[5] != 5.0f / 128.0f || values[127] != 127.0f / 128.0f)
            ++wrongReads;
    }

    done.store (true);
    audio.join();

    EXPECT_EQ (wrongReads, 0);
}

//==============================================================================
/** Two waveforms whose values a test rewrites. */
struct TwoWaveforms  : public WaveformComponent::Broadcaster
{
    int getNumWaveformDisplays() const override                 { return 2; }

    // The index goes straight into the array, so it must be 0 or 1. The base class has to respect
    // getNumWaveformDisplays() and never ask for the index 5 used below.
    void getWaveformTableValues (int displayIndex, float const** values, int& numValues, float& normalizeValue) override
    {
        *values = tables[displayIndex];
        numValues = 4;
        normalizeValue = displayIndex == 0 ? 1.0f : 0.5f;
    }

    float tables[2][4] = { { 0.0f, 0.1f, 0.2f, 0.3f }, { 1.0f, 1.0f, 1.0f, 1.0f } };
};

/** Counts the values pushed to it and keeps the last first value. */
struct PushedValues  : public WaveformComponent::Broadcaster::Display
{
    explicit PushedValues (int i) : index (i) {}

    int getWaveformDisplayIndex() const override                { return index; }

    void setWaveformTableValues (const float* values, int numValues, float normalizeValue) override
    {
        ++pushes;
        first = numValues > 0 ? values[0] : -1.0f;
        normalize = normalizeValue;
    }

    int index, pushes = 0;
    float first = -1.0f, normalize = 0.0f;
};

TEST (WaveformBroadcaster, AChangeReachesEveryDisplayOfItsWaveformOnTheNextTickOnce)
{
    TwoWaveforms b;
    PushedValues a (0), alsoA (0), other (1), beyond (5);

    // The first display appears twice in the list, and its second registration must not lead to a
    // second push.
    for (auto* d : { &a, &alsoA, &other, &beyond, &a })
        b.addWaveformListener (d);

    EXPECT_EQ (b.getNumRegisteredDisplays(), 4) << "each display once";
    EXPECT_TRUE (b.isUpdaterRunning());

    // Several changes between two ticks are one push.
    b.tables[0][0] = 0.7f;
    b.triggerWaveformUpdate();
    b.triggerWaveformUpdate();

    // Inside this namespace testing means orvo::testing, not the namespace of GoogleTest. The
    // extra three intervals after the wait leave time for an unwanted second push to appear.
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return a.pushes > 0 && alsoA.pushes > 0; }));
    testing::runMessageLoopFor (3 * WaveformComponent::Broadcaster::updateInterval);

    EXPECT_EQ (a.pushes, 1);
    EXPECT_EQ (alsoA.pushes, 1) << "a second display of the same waveform is not left out";
    EXPECT_EQ (a.first, 0.7f);
    // Only the first table was changed, but the flag belongs to the whole broadcaster, so the
    // other waveform is pushed as well.
    EXPECT_EQ (other.pushes, 1);
    EXPECT_EQ (other.normalize, 0.5f);
    EXPECT_EQ (beyond.pushes, 0) << "an index past the module's displays keeps its values";

    // Nothing changed: nothing is pushed.
    testing::runMessageLoopFor (3 * WaveformComponent::Broadcaster::updateInterval);
    EXPECT_EQ (a.pushes, 1);

    // The displays are destroyed before the broadcaster, so they have to be unregistered while
    // they still exist.
    for (auto* d : { &a, &alsoA, &other, &beyond })
        b.removeWaveformListener (d);

    EXPECT_FALSE (b.isUpdaterRunning()) << "the updater stops with the last display";
}

TEST (WaveformBroadcaster, ASuspendedUpdaterPushesNothingUntilItResumes)
{
    TwoWaveforms b;
    PushedValues a (0);
    b.addWaveformListener (&a);

    b.onSuspendStateChanged (true);
    EXPECT_FALSE (b.isUpdaterRunning());
    // The change is made while the timer stands still. It must not be lost: the flag stays raised
    // and leads to one push after resuming.
    b.triggerWaveformUpdate();
    testing::runMessageLoopFor (4 * WaveformComponent::Broadcaster::updateInterval);
    EXPECT_EQ (a.pushes, 0);

    b.onSuspendStateChanged (false);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return a.pushes == 1; }));
    b.removeWaveformListener (&a);
}

} // namespace
} // namespace orvo
