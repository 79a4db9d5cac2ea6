/*
 * Tests the gain, pitch and low-pass envelopes of a sampler sound, and a bank of low-pass filters
 * with separate state per voice. The fixture writes a sample file, builds a sound over it and
 * stores a curve as text in the sound's tree; a listener passes that change back to the sound,
 * which then creates the envelope table under test. So make has to run before addTable. Edits of a
 * curve reach the tree at once but the lookup values only later, through the message loop. The
 * concurrency tests put a second thread against the same tables to check what a reader gets
 * meanwhile.
 */
#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/sampler/sampler/EnvelopeFilterBank.h"
#include "engine/sampler/sampler/EnvelopeTable.h"
#include "tests/engine/sampler/streaming/StreamingFixtures.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <atomic>
#include <cmath>
#include <thread>

namespace orvo
{
namespace
{
using EnvelopeTable = ModulatorSamplerSound::EnvelopeTable;
using EventType = ComplexDataUIUpdaterBase::EventType;

/** Hands tree changes back to the sound the way the sample map does. */
struct SoundTreeForwarder  : public juce::ValueTree::Listener
{
    // Value tree listeners are called synchronously, inside the property change itself. That is
    // why a test can query the sound on the line after setSampleProperty without running the
    // message loop.
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override
    {
        if (sound == nullptr)
            return;

        const auto value = sound->getSampleTree().getProperty (id);

        // A streaming property is handed on as an int, while the others keep their var. The
        // envelope curves need the second route, because their value is text and a cast to int
        // would lose it.
        if (ModulatorSamplerSound::isStreamingProperty (id))
            sound->setStreamingProperty (id, (int) value);
        else
            sound->applyPropertyValue (id, value);
    }

    // Not owned. The fixture holds the reference and points this at the new sound each time make
    // runs.
    ModulatorSamplerSound* sound = nullptr;
};

/** A curve through the points, as the sound stores it. */
juce::String curveText (std::initializer_list<std::array<float, 2>> points)
{
    juce::Array<juce::var> list;

    // A point is x, y and a third number that stays at 0.5 here; the tests that edit a point with
    // setTablePoint pass the same 0.5.
    for (const auto& p : points)
        list.add (juce::Array<juce::var> { p[0], p[1], 0.5f });

    return Table::convertArrayToBase64 (list);
}

// With both ends at the same height the result does not depend on the position, so tests using it
// check only the conversion: a flat 0.25 read as gain is 0.5 at any sample.
juce::String flatCurve (float v)     { return curveText ({ { 0.0f, v }, { 1.0f, v } }); }
// Rises in a straight line, so the value read back reveals which position of the file was read.
// rampIndexAt relies on this shape.
juce::String rampCurve()             { return curveText ({ { 0.0f, 0.0f }, { 1.0f, 1.0f } }); }

class EnvelopeTableFixture  : public ::testing::Test
{
protected:
    // The formats go into the pool's own manager before a sound is made from it. The folder needs
    // creating because createTempFile only picks an unused name.
    EnvelopeTableFixture()
    {
        testing::registerTestFormats (soundPool.getFormatManager());
        folder.createDirectory();
    }

    // The sound goes first, so the fixture no longer holds it when its sample files are deleted.
    // The other members follow in reverse order of declaration.
    ~EnvelopeTableFixture() override
    {
        sound = nullptr;
        folder.deleteRecursively();
    }

    /** A sound of one file of the length, with the signal given or the test signal. */
    ModulatorSamplerSound& make (int fileLength, const juce::AudioBuffer<float>* signal = nullptr)
    {
        const auto data = signal != nullptr ? *signal : testing::createTestSignal (2, fileLength);
        // The counter gives each sound its own file (s1, s2 and so on), so tests that call make in
        // a loop with different lengths do not write over a file made earlier.
        const auto file = testing::writeSampleFile (folder, { "wav", 2, 24 }, data, "s" + juce::String (++numFiles));

        StreamingSamplerSound::Ptr mic (new StreamingSamplerSound (file.getFullPathName(), soundPool));
        mic->checkFileReference();
        mic->setPreloadSize (2048);

        ModulatorSamplerSound::MicSounds mics;
        mics.add (mic);

        sampleTree = ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1);
        sound = new ModulatorSamplerSound (sampleTree, &undoManager, mics);
        forwarder.sound = sound.get();
        // The tree handle shares its data with the sound's tree, so changes made through the sound
        // arrive here. A listener list holds a listener only once, so calling make repeatedly does
        // not lead to double calls.
        sampleTree.addListener (&forwarder);
        return *sound;
    }

    // Takes the same path as a loaded curve: the text goes into the tree, the forwarder hands it
    // to the sound, and the sound creates the table. The reference returned belongs to the sound;
    // it ends when the curve text is emptied or make replaces the sound.
    EnvelopeTable& addTable (EnvelopeTable::Kind kind, const juce::String& text)
    {
        sound->setSampleProperty (ModulatorSamplerSound::getEnvelopeTableId (kind), text, false);
        auto* t = sound->getEnvelope (kind);
        EXPECT_NE (t, nullptr);
        return *t;
    }

    /** The lookup index a gain ramp answers with: the curve is sampled at n - 1 points, so
        value k is 2 * k / (n - 2) and the last one repeats the one before.
    */
    static int rampIndexAt (const EnvelopeTable& t, double position)
    {
        // Inverts the ramp: gain is twice the curve value, so halving it and multiplying by n - 2
        // gives k back. With 257 values a gain of 1.0 is 0.5 * 255 = 127.5. It holds only for a
        // gain table with rampCurve and more than two values.
        return juce::roundToInt (t.getValueAtPosition (position) * 0.5f * (float) (t.getNumValues() - 2));
    }

    juce::File folder { juce::File::createTempFile ("envelopes") };
    StreamingSamplerSoundPool soundPool;
    juce::UndoManager undoManager;
    juce::ValueTree sampleTree;
    SoundTreeForwarder forwarder;
    ModulatorSamplerSound::Ptr sound;
    // Counts up across all calls of make within one test.
    int numFiles = 0;
};

//==============================================================================
TEST_F (EnvelopeTableFixture, TheLookupHoldsOneValuePerThirtyTwoSamplesOfTheFile)
{
    struct Case { int fileLength, numValues; };

    // The count is the whole number of 32-sample blocks plus one: 100 / 32 gives 3, so 4 values;
    // 31 gives 0, so 1 value; 4096 gives 128, so 129. A file shorter than one block still has a
    // value to read.
    for (const auto& c : { Case { 100, 4 }, Case { 31, 1 }, Case { 32, 2 }, Case { 4096, 129 } })
    {
        make (c.fileLength);
        auto& t = addTable (EnvelopeTable::Gain, rampCurve());
        EXPECT_EQ (t.getNumValues(), c.numValues) << c.fileLength;

        // The last value repeats the one before it; the first is the curve's start.
        EXPECT_FLOAT_EQ (t.getValueAtPosition (0.0), 0.0f) << c.fileLength;
        // A position far past the end answers the last value. With one or two values only the
        // start of the curve was sampled, so the ramp never gets above 0; with more, the end of
        // the curve is reached and gives 2.
        EXPECT_FLOAT_EQ (t.getValueAtPosition (1.0e9), c.numValues <= 2 ? 0.0f : 2.0f) << c.fileLength;
    }
}

TEST_F (EnvelopeTableFixture, CurveValuesBecomeGainPitchAndCutoff)
{
    struct Case { EnvelopeTable::Kind kind; float curveValue, expected; };

    // Gain is twice the curve value. Pitch covers one semitone either way, 2 to the power of (2v -
    // 1) / 12. The cutoff is (1 - (1 - v)^0.2) * 20000, so a curve at half height gives about 2589
    // Hz rather than 10000.
    const Case cases[] = {
        { EnvelopeTable::Gain, 0.25f, 0.5f },
        { EnvelopeTable::Gain, 0.5f, 1.0f },
        { EnvelopeTable::Pitch, 1.0f, std::pow (2.0f, 1.0f / 12.0f) },
        { EnvelopeTable::Pitch, 0.0f, std::pow (2.0f, -1.0f / 12.0f) },
        { EnvelopeTable::LowPass, 1.0f, 20000.0f },
        { EnvelopeTable::LowPass, 0.5f, (1.0f - std::pow (0.5f, 0.2f)) * 20000.0f },
    };

    for (const auto& c : cases)
    {
        make (4096);
        auto& t = addTable (c.kind, flatCurve (c.curveValue));
        // The tolerance is relative to the expected value, since the results range from 0.5 to
        // 20000 and one absolute limit would not suit both.
        EXPECT_NEAR (t.getValueAtPosition (1000.0), c.expected, c.expected * 1.0e-4f) << c.kind << " " << c.curveValue;
        EXPECT_NEAR (sound->getEnvelopeValue (c.kind, 1000.0), c.expected, c.expected * 1.0e-4f);
    }

    // The two conversions must be inverse to each other; a curve value that goes to a frequency
    // and back has to end where it began.
    EXPECT_NEAR (EnvelopeTable::frequencyToValue (EnvelopeTable::valueToFrequency (0.3f)), 0.3f, 1.0e-5f);
}

TEST_F (EnvelopeTableFixture, ASoundWithoutAnEnvelopeAnswersTheNeutralValueOfTheKind)
{
    auto& s = make (4096);

    for (auto kind : { EnvelopeTable::Gain, EnvelopeTable::Pitch, EnvelopeTable::LowPass })
    {
        EXPECT_FALSE (s.hasEnvelope (kind));
        // Callers need no check for a missing table: the sound itself answers with a value that
        // changes nothing, such as gain 1.0 or a cutoff of 20000 Hz.
        EXPECT_EQ (s.getEnvelopeValue (kind, 100.0), EnvelopeTable::getNeutralValue (kind));
    }

    EXPECT_EQ (EnvelopeTable::getNeutralValue (EnvelopeTable::LowPass), 20000.0f);

    addTable (EnvelopeTable::LowPass, flatCurve (0.5f));
    EXPECT_TRUE (s.hasEnvelope (EnvelopeTable::LowPass));
    EXPECT_FALSE (s.hasEnvelope (EnvelopeTable::Gain));
}

TEST_F (EnvelopeTableFixture, EditorTextsFollowTheKind)
{
    struct Case { EnvelopeTable::Kind kind; float value; const char* text; };

    // The texts come from the converted value, not the raw curve height. A gain curve at 0.25 is a
    // factor of 0.5 and so -6.0dB; a gain of zero stops at -100dB instead of minus infinity; pitch
    // 0.25 is half a semitone down.
    const Case cases[] = {
        { EnvelopeTable::Gain, 0.5f, "0.0dB" },
        { EnvelopeTable::Gain, 0.0f, "-100.0dB" },
        { EnvelopeTable::Gain, 0.25f, "-6.0dB" },
        { EnvelopeTable::Pitch, 1.0f, "100 ct" },
        { EnvelopeTable::Pitch, 0.25f, "-50 ct" },
        { EnvelopeTable::LowPass, 1.0f, "20.0 kHz" },
        { EnvelopeTable::LowPass, 0.01f, "40 Hz" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EnvelopeTable::getValueText (c.kind, c.value), juce::String (c.text)) << c.kind << " " << c.value;

    make (4096);
    // Goes through the curve object this time, which shows that the table has connected its curve
    // to the text of its own kind.
    EXPECT_EQ (addTable (EnvelopeTable::Pitch, flatCurve (0.5f)).getCurve().getYValueText (1.0f), "100 ct");
}

TEST_F (EnvelopeTableFixture, APositionCountsFromTheSampleStartAndWrapsIntoTheLoop)
{
    auto& s = make (8192);

    s.setSampleProperty (SampleIds::SampleStart, 1000, false);
    auto& t = addTable (EnvelopeTable::Gain, rampCurve());
    ASSERT_EQ (t.getNumValues(), 257);

    // 1000 + 3199 = 4199 samples into the file: 131.2 values.
    EXPECT_EQ (rampIndexAt (t, 3199.0), 131);
    // Far beyond the file the answer stays at the last value. That one repeats value 255, hence
    // 255 and not 256.
    EXPECT_EQ (rampIndexAt (t, 1.0e7), 255);

    s.setSampleProperty (SampleIds::LoopEnd, 4000, false);
    s.setSampleProperty (SampleIds::LoopStart, 2000, false);
    s.setSampleProperty (SampleIds::LoopEnabled, 1, false);
    ASSERT_TRUE (s.getMicPosition (0)->isLoopEnabled());

    struct Case { double position; int index; };

    // Positions count from the sample start at 1000, and the loop covers 2000 up to 4000,
    // excluding 4000. So 9100 is sample 10100; 8100 past the loop start leaves 100 after whole
    // turns of 2000, which is sample 2100, and 2100 / 32 = 65.6 rounds to 66.
    const Case cases[] = {
        { 900.0, 59 },      // 1900: before the loop
        { 2999.0, 125 },    // 3999: the loop's last sample
        { 3001.0, 63 },     // 4001 wraps to 2001
        { 5500.0, 78 },     // 6500 wraps to 2500
        { 9100.0, 66 },     // 10100 wraps to 2100
    };

    for (const auto& c : cases)
        EXPECT_EQ (rampIndexAt (t, c.position), c.index) << c.position;
}

TEST_F (EnvelopeTableFixture, MovingTheSampleStartMovesWhereVoicesReadTheEnvelope)
{
    auto& s = make (8192);
    auto& t = addTable (EnvelopeTable::Gain, rampCurve());

    // Here the table exists before the start moves, so it has to pick up the new range itself, at
    // once. Position 0 is then sample 3200, and 3200 / 32 = 100.
    s.setSampleProperty (SampleIds::SampleStart, 3200, false);
    EXPECT_EQ (t.getPlayedRange().getStart(), 3200);
    EXPECT_EQ (rampIndexAt (t, 0.0), 100);
}

//==============================================================================
TEST_F (EnvelopeTableFixture, ANeutralGainEnvelopeLeavesAudioUnchanged)
{
    make (4096);
    auto& t = addTable (EnvelopeTable::Gain, flatCurve (0.5f));

    auto buffer = testing::createTestSignal (2, 1000);
    const auto original = buffer;
    // The comparison below is exact, so ramping between two gains of 1.0 must not add even a
    // rounding error to the audio.
    t.applyToBuffer (buffer, 320, 0);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));
}

TEST_F (EnvelopeTableFixture, AGainEnvelopeRampsEachBlockOfThirtyTwoSamples)
{
    make (96);      // a lookup of four values: 0, 1, 2, 2
    auto& t = addTable (EnvelopeTable::Gain, rampCurve());
    ASSERT_EQ (t.getNumValues(), 4);

    juce::AudioSampleBuffer buffer (2, 64);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, 64);

    // The buffer holds ones, so each output sample is the gain itself. Block one runs from value 0
    // to value 1 and block two from 1 to 2; sample 48 is halfway through the second and gives 1.5.
    t.applyToBuffer (buffer, 0, 0);

    const auto v1 = 1.0f, v2 = 2.0f;

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_FLOAT_EQ (buffer.getSample (c, 0), 0.0f);
        EXPECT_NEAR (buffer.getSample (c, 16), v1 * 0.5f, 1.0e-5f);
        EXPECT_NEAR (buffer.getSample (c, 32), v1, 1.0e-5f);
        EXPECT_NEAR (buffer.getSample (c, 48), v1 + (v2 - v1) * 0.5f, 1.0e-5f);
        // A ramp stops one step short of its target, at 31/32 of the way, because the target is
        // the first sample of the next block. Reaching it here would play the same gain twice at
        // each block edge.
        EXPECT_NEAR (buffer.getSample (c, 63), v1 + (v2 - v1) * 31.0f / 32.0f, 1.0e-5f);
    }

    // From 32 samples into the file the buffer starts at the second value.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, 64);

    t.applyToBuffer (buffer, 32, 0);
    EXPECT_NEAR (buffer.getSample (0, 0), v1, 1.0e-5f);
}

TEST_F (EnvelopeTableFixture, TheDisplayHookAppliesTheEnvelopeToTheWaveformBuffers)
{
    make (4096);
    auto& t = addTable (EnvelopeTable::Gain, flatCurve (0.25f));

    // The var takes a reference to the buffer, and that reference keeps it alive; nobody deletes
    // it by hand.
    const auto makeBuffer = [] (int size)
    {
        auto* b = new juce::VariantBuffer (size);
        juce::FloatVectorOperations::fill (b->buffer.getWritePointer (0), 1.0f, size);
        return juce::var (b);
    };

    struct Case { int leftSize, rightSize; float expectedRight; };

    // A right buffer shorter than the left one is left out rather than read past its end.
    for (const auto& c : { Case { 256, 256, 0.5f }, Case { 256, 128, 1.0f } })
    {
        const auto left = makeBuffer (c.leftSize), right = makeBuffer (c.rightSize);
        t.applyToDisplayBuffers (left, right);

        // Sample 100 lies inside even the shorter right buffer of 128 samples, so both cases can
        // read it. The left side is processed in both, whatever happens to the right.
        EXPECT_FLOAT_EQ (juce::VariantBuffer::getBuffer (left)->buffer.getSample (0, 100), 0.5f);
        EXPECT_FLOAT_EQ (juce::VariantBuffer::getBuffer (right)->buffer.getSample (0, 100), c.expectedRight);
    }

    // Anything but a buffer on the left is ignored.
    t.applyToDisplayBuffers (juce::var (3), makeBuffer (64));
}

TEST_F (EnvelopeTableFixture, AttachingToADisplayLinksTheGainAndLowPassEnvelopesAndGivesItTheWholeFile)
{
    /** A display that records what it is given and runs its hooks over one buffer. */
    struct RecordingDisplay  : public EnvelopeDisplay
    {
        void clearProcessingHooks() override                    { hooks.clear(); }
        void addProcessingHook (ProcessingHook hook) override   { hooks.push_back (std::move (hook)); }

        // The display takes ownership of the reader it is handed and drops the one before it.
        void setReader (juce::AudioFormatReader* newReader, juce::int64 newLength) override
        {
            reader.reset (newReader);
            length = newLength;
        }

        /** What the hooks make of a buffer of ones. */
        float runHooks()
        {
            auto* b = new juce::VariantBuffer (256);
            juce::FloatVectorOperations::fill (b->buffer.getWritePointer (0), 1.0f, 256);
            const juce::var left (b);

            // The right side is an empty var, as for a mono waveform, and each hook has to cope
            // with that.
            for (auto& h : hooks)
                h (left, {});

            return b->buffer.getSample (0, 100);
        }

        std::vector<ProcessingHook> hooks;
        std::unique_ptr<juce::AudioFormatReader> reader;
        juce::int64 length = 0;
    };

    make (8192);
    auto& gain = addTable (EnvelopeTable::Gain, flatCurve (0.5f));
    auto& pitch = addTable (EnvelopeTable::Pitch, flatCurve (1.0f));

    RecordingDisplay display;
    // A hook left over from earlier use. If attaching only added hooks without clearing first, the
    // count below would be 2.
    display.hooks.push_back ([] (const juce::var&, const juce::var&) {});
    sound->attachEnvelopesToDisplay (display);

    // The old hook went; the gain envelope's one halves the buffer; the pitch one is never shown.
    EXPECT_EQ (display.hooks.size(), 1u);
    EXPECT_EQ (gain.getDisplay(), &display);
    EXPECT_EQ (pitch.getDisplay(), nullptr);
    EXPECT_FLOAT_EQ (display.runHooks(), EnvelopeTable::convertValue (EnvelopeTable::Gain, 0.5f));

    ASSERT_NE (display.reader, nullptr);
    EXPECT_EQ (display.reader->lengthInSamples, 8192);
    // The length passed along is -1, while the reader itself reports all 8192 samples of the file.
    EXPECT_EQ (display.length, -1);

    // With a low-pass envelope too both are linked; a hook of a deleted table does nothing.
    auto& lowPass = addTable (EnvelopeTable::LowPass, flatCurve (1.0f));
    sound->attachEnvelopesToDisplay (display);
    EXPECT_EQ (display.hooks.size(), 2u);
    EXPECT_EQ (lowPass.getDisplay(), &display);

    // Emptying the curve text removes the gain table, but the display still holds the hook made
    // for it. Running the hooks afterwards must leave the ones unchanged, with the low-pass hook
    // at 20000 Hz having next to no effect.
    sound->setSampleProperty (ModulatorSamplerSound::getEnvelopeTableId (EnvelopeTable::Gain), juce::String(), false);
    testing::runMessageLoopUntil ([this] { return sound->getEnvelope (EnvelopeTable::Gain) == nullptr; });
    ASSERT_EQ (sound->getEnvelope (EnvelopeTable::Gain), nullptr);
    EXPECT_NEAR (display.runHooks(), 1.0f, 1.0e-3f);
}

TEST_F (EnvelopeTableFixture, APitchEnvelopeResamplesTheBufferToItsNewLength)
{
    make (8192);
    auto& up = addTable (EnvelopeTable::Pitch, flatCurve (1.0f));

    juce::AudioSampleBuffer ramp (2, 1200);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < ramp.getNumSamples(); ++i)
            ramp.setSample (c, i, (float) i / 1200.0f);

    auto buffer = ramp;
    up.applyToBuffer (buffer, 0, 0);

    const auto factor = std::pow (2.0f, 1.0f / 12.0f);
    // One semitone up is a factor of about 1.0595, so 1200 samples shrink to 1133. The caller's
    // buffer is resized, so its length must be read again after the call.
    EXPECT_EQ (buffer.getNumSamples(), juce::roundToInt (1200.0f / factor));

    // Output sample j reads the input at j times the factor.
    EXPECT_NEAR (buffer.getSample (1, 500), 500.0f * factor / 1200.0f, 1.0e-4f);

    // A one-channel buffer is left as it is.
    juce::AudioSampleBuffer mono (1, 100);
    mono.clear();
    up.applyToBuffer (mono, 0, 0);
    EXPECT_EQ (mono.getNumSamples(), 100);
}

TEST_F (EnvelopeTableFixture, ALowPassEnvelopeDampsHighFrequenciesByItsCutoff)
{
    make (8192);

    auto highTone = [] {
        juce::AudioSampleBuffer b (2, 4096);

        // A step of 2.5 radians per sample puts the tone at about 0.4 of the sample rate, close to
        // the upper limit.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, std::sin ((float) i * 2.5f));

        return b;
    };

    auto open = highTone();
    addTable (EnvelopeTable::LowPass, flatCurve (1.0f)).applyToBuffer (open, 0, 0);

    // Removes the open envelope so that the next addTable starts from a sound without one.
    sound->setSampleProperty (SampleIds::LowPassTable, "", false);
    ASSERT_FALSE (sound->hasEnvelope (EnvelopeTable::LowPass));

    auto closed = highTone();
    addTable (EnvelopeTable::LowPass, flatCurve (0.05f)).applyToBuffer (closed, 0, 0);

    // The first 1024 samples are left out of the measurement, as a filter needs some time to
    // settle. A curve at 0.05 means a cutoff near 204 Hz, far below the tone.
    const auto input = highTone().getRMSLevel (0, 1024, 3072);
    EXPECT_GT (open.getRMSLevel (0, 1024, 3072), 0.5f * input);
    EXPECT_LT (closed.getRMSLevel (0, 1024, 3072), 0.05f * input);
}

//==============================================================================
TEST_F (EnvelopeTableFixture, AnEditIsStoredAtOnceAndTheLookupFollowsAfterTheEditsPause)
{
    auto& s = make (4096);
    auto& t = addTable (EnvelopeTable::Gain, flatCurve (0.5f));

    t.getCurve().setTablePoint (1, 1.0f, 1.0f, 0.5f);
    // Delivers the edit synchronously, so the tree and the undo history can be checked right away.
    // The lookup is still the old one at that point and answers 1.0.
    t.getCurve().getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 1);

    EXPECT_EQ (s.getSampleTree()[SampleIds::GainTable].toString(), t.getCurve().exportData());
    EXPECT_TRUE (undoManager.canUndo());
    EXPECT_FLOAT_EQ (t.getValueAtPosition (4096.0), 1.0f);

    // Even after 100 ms of running messages the old value must stand. A rebuild during a drag
    // would otherwise follow every small move of the point.
    testing::runMessageLoopFor (100);
    EXPECT_FLOAT_EQ (t.getValueAtPosition (4096.0), 1.0f);

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return t.getValueAtPosition (4096.0) == 2.0f; }, 2000));
}

TEST_F (EnvelopeTableFixture, ARebuiltLookupGivesTheAttachedDisplayAFreshReaderOfTheFile)
{
    struct CountingDisplay  : public EnvelopeDisplay
    {
        void clearProcessingHooks() override                    {}
        void addProcessingHook (ProcessingHook) override        {}

        void setReader (juce::AudioFormatReader* newReader, juce::int64) override
        {
            reader.reset (newReader);
            ++numReaders;
        }

        std::unique_ptr<juce::AudioFormatReader> reader;
        int numReaders = 0;
    };

    make (4096);
    auto& t = addTable (EnvelopeTable::Gain, flatCurve (0.5f));

    CountingDisplay display;
    sound->attachEnvelopesToDisplay (display);
    ASSERT_EQ (display.numReaders, 1);

    // Without a new reader the display keeps drawing the audio under the old envelope.
    t.getCurve().setTablePoint (1, 1.0f, 1.0f, 0.5f);
    t.getCurve().getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 1);
    // The position is at the last value, which samples the curve at its very end. The edited point
    // has height 1 there, so the gain becomes exactly 2.
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return t.getValueAtPosition (4096.0) == 2.0f; }, 2000));

    // One reader came from attaching and one from the rebuild, so a single edit hands over exactly
    // one.
    EXPECT_EQ (display.numReaders, 2);
    ASSERT_NE (display.reader, nullptr);
    EXPECT_EQ (display.reader->lengthInSamples, 4096);
}

TEST_F (EnvelopeTableFixture, ACurveBackAtTheDefaultLineRemovesTheTableAfterItsCallbackReturned)
{
    auto& s = make (4096);
    auto& t = addTable (EnvelopeTable::Gain, flatCurve (0.25f));
    // Lets the test see when the table is deleted. The plain reference must not be used once this
    // has become null.
    const juce::WeakReference<EnvelopeTable> weak (&t);

    t.getCurve().reset();
    ASSERT_TRUE (t.getCurve().exportData().isEmpty());

    // The notifier delivers the edit; the empty text makes the sound drop the table.
    t.getCurve().getUpdater().sendContentChangeMessage (juce::sendNotificationSync, -1);

    EXPECT_TRUE (s.getSampleTree()[SampleIds::GainTable].toString().isEmpty());
    EXPECT_FALSE (s.hasEnvelope (EnvelopeTable::Gain));
    EXPECT_EQ (s.getEnvelopeValue (EnvelopeTable::Gain, 0.0), 1.0f);

    // Still alive when its own callback returned, and gone soon after.
    EXPECT_NE (weak.get(), nullptr);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return weak.get() == nullptr; }, 2000));

    // Undo brings the curve back as a new table.
    undoManager.undo();
    ASSERT_TRUE (s.hasEnvelope (EnvelopeTable::Gain));
    EXPECT_FLOAT_EQ (s.getEnvelopeValue (EnvelopeTable::Gain, 0.0), 0.5f);
}

TEST_F (EnvelopeTableFixture, ConcurrencyAReadDuringARebuildAnswersTheNeutralValueOfTheKind)
{
    make (4096);

    for (auto kind : { EnvelopeTable::Gain, EnvelopeTable::Pitch, EnvelopeTable::LowPass })
    {
        auto& t = addTable (kind, flatCurve (0.1f));
        std::atomic<bool> locked { false }, release { false };

        std::thread writer ([&] {
            const SpinReadWriteLock::ScopedWriteLock sl (t.getValuesLock());
            locked = true;

            // Holds the write lock until the read below has returned. A read that waited for the
            // lock would therefore hang this test instead of answering the neutral value.
            while (! release)
                std::this_thread::yield();
        });

        while (! locked)
            std::this_thread::yield();

        const auto whileLocked = sound->getEnvelopeValue (kind, 100.0);
        release = true;
        writer.join();

        EXPECT_EQ (whileLocked, EnvelopeTable::getNeutralValue (kind)) << kind;
        // A curve at 0.1 differs from neutral for all three kinds, e.g. gain 0.2 or a cutoff near
        // 417 Hz, so this proves that the earlier neutral answer came from the lock.
        EXPECT_NE (sound->getEnvelopeValue (kind, 100.0), EnvelopeTable::getNeutralValue (kind)) << kind;
    }
}

TEST_F (EnvelopeTableFixture, ConcurrencyVoicesReadWhileTablesAreRebuiltAddedAndRemoved)
{
    make (64 * 1024);
    addTable (EnvelopeTable::LowPass, flatCurve (0.5f));

    const auto curveCutoff = EnvelopeTable::valueToFrequency (0.5f);
    std::atomic<bool> stop { false };
    std::atomic<int> numReads { 0 }, numWrong { 0 };

    std::thread voice ([&] {
        while (! stop)
        {
            const auto f = sound->getEnvelopeValue (EnvelopeTable::LowPass, (double) (numReads % 60000));
            const auto g = sound->getEnvelopeValue (EnvelopeTable::Gain, 10.0);

            // Either complete state is fine: the curve's value or the neutral one. For gain that
            // is 0.5 with the table and 1.0 without. Anything else means a half-built lookup was
            // read.
            if ((std::abs (f - curveCutoff) > 1.0f && f != 20000.0f) || (g != 1.0f && g != 0.5f))
                ++numWrong;

            ++numReads;
        }
    });

    for (int i = 0; i < 40; ++i)
    {
        sound->getEnvelope (EnvelopeTable::LowPass)->rebuildValues();
        sound->setSampleProperty (SampleIds::GainTable, i % 2 == 0 ? flatCurve (0.25f) : juce::String(), false);
    }

    // The 40 rounds may be over before the other thread has done much, so this waits until it has
    // made enough reads to count.
    while (numReads < 1000)
        std::this_thread::yield();

    stop = true;
    voice.join();
    EXPECT_EQ (numWrong.load(), 0);
}

TEST_F (EnvelopeTableFixture, ConcurrencyTheDisplayHookRunsWhileTheSampleStartMoves)
{
    make (8192);
    auto& t = addTable (EnvelopeTable::Gain, flatCurve (0.25f));

    std::atomic<bool> stop { false };
    std::atomic<int> numDrawn { 0 }, numWrong { 0 };

    // The waveform display computes its buffers on a thread of its own.
    std::thread display ([&] {
        auto* b = new juce::VariantBuffer (256);
        const juce::var left (b);

        while (! stop)
        {
            // Refilled on each pass because the hook works in place; otherwise the gain would pile
            // up to 0.25, 0.125 and so on.
            juce::FloatVectorOperations::fill (b->buffer.getWritePointer (0), 1.0f, 256);
            t.applyToDisplayBuffers (left, {});

            // The curve is flat, so the moving start cannot change the result. A pass that skipped
            // the envelope would leave 1.0 and count as wrong: unlike a voice's read, this hook
            // may not fall back to neutral.
            if (b->buffer.getSample (0, 100) != 0.5f)
                ++numWrong;

            ++numDrawn;
        }
    });

    while (numDrawn == 0)
        std::this_thread::yield();

    for (int i = 0; i < 1000; ++i)
        sound->setSampleProperty (SampleIds::SampleStart, i % 2 == 0 ? 3200 : 0, false);

    stop = true;
    display.join();
    EXPECT_EQ (numWrong.load(), 0);
}

//==============================================================================
TEST (EnvelopeFilterBank, EachVoiceKeepsItsOwnFilterState)
{
    EnvelopeFilterBank bank;
    bank.prepare (44100.0, 32, 2);
    EXPECT_EQ (bank.getNumActiveStages(), 1);

    auto a = testing::createTestSignal (2, 256);
    auto b = a;
    auto alone = a;

    // Voices 0 and 1 interleaved by block give what voice 0 gives alone.
    for (int pos = 0; pos < 256; pos += 32)
    {
        // Both voices get the same input and the same cutoff, so a shared filter state would show
        // up as a difference from the bank that runs voice 0 alone.
        bank.process (0, 500.0f, a, pos, 32);
        bank.process (1, 500.0f, b, pos, 32);
    }

    EnvelopeFilterBank single;
    single.prepare (44100.0, 32, 2);

    for (int pos = 0; pos < 256; pos += 32)
        single.process (0, 500.0f, alone, pos, 32);

    for (int i = 0; i < 256; ++i)
    {
        ASSERT_EQ (a.getSample (1, i), alone.getSample (1, i)) << i;
        ASSERT_EQ (b.getSample (1, i), alone.getSample (1, i)) << i;
    }
}

TEST (EnvelopeFilterBank, MoreActiveStagesDampMoreAndTheCountStaysWithinOneToFive)
{
    auto rmsAfter = [] (int numStages) {
        EnvelopeFilterBank bank;
        bank.prepare (44100.0, 512, 1);
        bank.setNumActiveStages (numStages);

        juce::AudioSampleBuffer b (1, 2048);

        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, std::sin ((float) i * 0.5f));

        // A count of 0 does not mean nothing: the samples measured afterwards, in the second half
        // of the buffer, have been filtered. The tone is about 3500 Hz, well above the cutoff of
        // 1000.
        bank.process (3, 1000.0f, b, 0, 0);
        return b.getRMSLevel (0, 1024, 1024);
    };

    EXPECT_LT (rmsAfter (3), 0.5f * rmsAfter (1));

    EnvelopeFilterBank bank;
    // Values outside the range are clamped, not rejected, and this works on a bank that has not
    // been prepared.
    bank.setNumActiveStages (9);
    EXPECT_EQ (bank.getNumActiveStages(), 5);
    bank.setNumActiveStages (0);
    EXPECT_EQ (bank.getNumActiveStages(), 1);
}

TEST (EnvelopeFilterBank, AnInvalidCutoffLeavesTheVoiceAudibleAndItsStateFinite)
{
    struct Case { float cutoff; bool open; };
    const Case cases[] = {
        { std::numeric_limits<float>::quiet_NaN(), true },
        { std::numeric_limits<float>::infinity(), true },
        { -std::numeric_limits<float>::infinity(), false },
    };

    for (const auto& c : cases)
    {
        EnvelopeFilterBank bank;
        bank.prepare (44100.0, 64, 2);
        bank.setNumActiveStages (3);

        auto block = testing::createTestSignal (2, 64);
        bank.process (0, c.cutoff, block, 0, 0);

        // The next block at a valid cutoff still has a state to start from.
        auto next = testing::createTestSignal (2, 64);
        // A recursive filter feeds its output back, so one NaN in its state would spoil every
        // later block. This second block would show it even if the first one came out finite.
        bank.process (0, 20000.0f, next, 0, 0);

        for (const auto* b : { &block, &next })
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    ASSERT_TRUE (std::isfinite (b->getSample (ch, i))) << c.cutoff << " channel " << ch << " at " << i;

        // Minus infinity only has to stay finite, since a closed filter may be silent. NaN and
        // plus infinity must still let the signal through.
        if (c.open)
        {
            EXPECT_GT (block.getRMSLevel (0, 32, 32), 0.1f) << c.cutoff << " plays as an open filter";
        }
    }
}

} // namespace
} // namespace orvo
