#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/helpers/SanitizerBuild.h"
#include "engine/foundation/variant/VariantBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace orvo
{
namespace
{
/** A provider that reads plain files by their path, as file-based providers do. */
struct PathProvider  : public MultiChannelAudioBuffer::DataProvider
{
    PathProvider()      { afm.registerBasicFormats(); }

    MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& reference) override
    {
        return loadAbsoluteFile (parseFileReference (reference), reference);
    }

    juce::File parseFileReference (const juce::String& reference) override    { return juce::File (reference); }
};
}

TEST (MultiChannelAudioBufferSampleReference, AFailedReferenceSaysItWasNotFoundAndKeepsItsText)
{
    const MultiChannelAudioBuffer::SampleReference ok (true, "{PROJECT_FOLDER}a.wav");
    const MultiChannelAudioBuffer::SampleReference failed (false, "{PROJECT_FOLDER}a.wav");

    EXPECT_TRUE (ok.isOk());
    EXPECT_FALSE (failed.isOk());
    EXPECT_EQ (failed.r.getErrorMessage(), "{PROJECT_FOLDER}a.wav not found");
    EXPECT_TRUE (ok == failed);
    EXPECT_EQ (ok.sampleRate, 0.0);
    EXPECT_TRUE (ok.loopRange.isEmpty());
}

TEST (MultiChannelAudioBufferDataProvider, AFileWithACraftedCommentCountIsRefusedQuickly)
{
    // An audio file dropped on a player is read here: the 51-byte AIFF whose comment chunk
    // claims 65535 comments kept the framework's reader busy for seconds.
    juce::TemporaryFile crafted (".aif");
    ASSERT_TRUE (juce::File (ORVO_TEST_DATA_DIR).getChildFile ("audio/comment-count.aif").copyFileTo (crafted.getFile()));

    juce::ReferenceCountedObjectPtr<PathProvider> provider (new PathProvider());
    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto loaded = provider->loadFile (crafted.getFile().getFullPathName());

    EXPECT_FALSE (loaded->isOk());
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 500.0);
}

TEST (MultiChannelAudioBufferDataProvider, AFileWhoseHeaderClaimsWhatItsBytesCannotHoldIsRefused)
{
    // A sample map's or an SFZ's sample loads here: a 38-byte AIFF of 4 bits a sample made the
    // reader divide by zero, and a 172-byte WAV became 256 MiB of samples.
    for (const auto* name : { "four-bit.aif", "claimed-length.wav" })
    {
        const auto crafted = juce::File (ORVO_TEST_DATA_DIR).getChildFile ("audio").getChildFile (name);
        ASSERT_TRUE (crafted.existsAsFile()) << name;

        juce::ReferenceCountedObjectPtr<PathProvider> provider (new PathProvider());
        auto loaded = provider->loadFile (crafted.getFullPathName());

        EXPECT_FALSE (loaded->isOk()) << name;
        EXPECT_EQ (loaded->r.getErrorMessage(), juce::String (name) + " can't be loaded");
        EXPECT_EQ (loaded->buffer.getNumSamples(), 0) << name;
    }
}

TEST (MultiChannelAudioBufferDataProvider, AnAbsoluteFileLoadsWholeOrFailsNamingTheFile)
{
    juce::TemporaryFile wavFile (".wav"), textFile (".wav");
    juce::AudioBuffer<float> source (2, 777);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (c, i, (float) ((i * (c + 3)) % 101) / 128.0f);

    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (wavFile.getFile().createOutputStream().release(), 32000.0, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (source, 0, source.getNumSamples()));
    }

    ASSERT_TRUE (textFile.getFile().replaceWithText ("not audio"));

    juce::ReferenceCountedObjectPtr<PathProvider> provider (new PathProvider());
    auto loaded = provider->loadFile (wavFile.getFile().getFullPathName());

    ASSERT_TRUE (loaded->isOk());
    EXPECT_EQ (loaded->reference, wavFile.getFile().getFullPathName());
    EXPECT_EQ (loaded->sampleRate, 32000.0);
    ASSERT_EQ (loaded->buffer.getNumChannels(), 2);
    ASSERT_EQ (loaded->buffer.getNumSamples(), 777);

    for (int c = 0; c < 2; ++c)
        for (int i : { 0, 1, 400, 776 })
            EXPECT_EQ (loaded->buffer.getSample (c, i), source.getSample (c, i)) << c << " " << i;

    for (const auto& f : { textFile.getFile(), wavFile.getFile().getSiblingFile ("absent.wav") })
    {
        auto failed = provider->loadFile (f.getFullPathName());
        EXPECT_FALSE (failed->isOk());
        EXPECT_EQ (failed->r.getErrorMessage(), f.getFileName() + " can't be loaded");
        EXPECT_EQ (failed->reference, f.getFullPathName());
    }
}

TEST (MultiChannelAudioBuffer, RangesAreClampedIntoTheAudioAndTheLoopIntoTheRange)
{
    juce::AudioSampleBuffer audio (2, 100);

    for (int i = 0; i < 100; ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, (float) i);

    struct Listener  : public MultiChannelAudioBuffer::Listener
    {
        void bufferWasLoaded() override     { ++numLoaded; }
        void bufferWasModified() override   { ++numModified; }
        int numLoaded = 0, numModified = 0;
    };

    MultiChannelAudioBuffer b;
    Listener l;
    b.addListener (&l);
    b.loadBuffer (audio, 44100.0, {});

    EXPECT_EQ (b.toBase64String(), "{INTERNAL}");
    EXPECT_EQ (b.getCurrentRange(), juce::Range<int> (0, 100));
    EXPECT_EQ (l.numLoaded, 1);

    // The range buffer holds just the range; the full buffer keeps everything.
    b.setRange ({ -10, 5 });
    EXPECT_EQ (b.getCurrentRange(), juce::Range<int> (0, 5));
    b.setRange ({ 20, 60 });
    EXPECT_EQ (b.getBuffer().getNumSamples(), 40);
    EXPECT_EQ (b.getBuffer().getSample (1, 0), 20.0f);
    EXPECT_EQ (b.getFullBuffer().getNumSamples(), 100);
    EXPECT_EQ (l.numLoaded, 3);

    b.setRange ({ 20, 60 });
    EXPECT_EQ (l.numLoaded, 3);

    // No loop: the range; a loop is clamped into the range and reported relative on request.
    EXPECT_EQ (b.getLoopRange(), juce::Range<int> (20, 60));
    EXPECT_EQ (b.getLoopRange (true), juce::Range<int> (0, 40));

    b.setLoopRange ({ 0, 1000 }, juce::sendNotification);
    EXPECT_EQ (b.getLoopRange(), juce::Range<int> (20, 60));
    EXPECT_EQ (l.numModified, 1);

    b.setLoopRange ({ 30, 50 }, juce::sendNotification);
    EXPECT_EQ (b.getLoopRange (true), juce::Range<int> (10, 30));
    EXPECT_EQ (l.numModified, 2);

    b.setLoopRange ({ 30, 50 }, juce::sendNotification);
    EXPECT_EQ (l.numModified, 2);

    // A range that ends before the stored loop leaves it empty at the range's start.
    b.setRange ({ 60, 90 });
    EXPECT_TRUE (b.getLoopRange().isEmpty());
    EXPECT_EQ (b.getLoopRange().getStart(), 60);

    b.setRange ({ 50, 20 });
    EXPECT_EQ (b.getCurrentRange(), juce::Range<int> (50, 50));
    EXPECT_EQ (b.getBuffer().getNumSamples(), 0);

    b.removeListener (&l);
}

} // namespace orvo

using namespace orvo;

namespace
{

using Services = MultiChannelAudioBuffer::SharedServices;

/** Makes and drops buffers on several threads at once; each thread checks, while it holds a
    buffer, that the shared object is there and usable, and reports the one it saw.
*/
struct BufferChurn
{
    static constexpr int numThreads = 4;
    static constexpr int numRounds = 1500;

    void run()
    {
        std::vector<std::thread> threads;

        for (int t = 0; t < numThreads; ++t)
        {
            threads.emplace_back ([this]
            {
                for (int i = 0; i < numRounds; ++i)
                {
                    MultiChannelAudioBuffer::Ptr b (new MultiChannelAudioBuffer());
                    auto* s = MultiChannelAudioBuffer::getSharedServices();

                    if (s == nullptr || s->getFormatManager().getNumKnownFormats() == 0)
                        numMissing.fetch_add (1);
                    else if (s != expected.load())
                        numOther.fetch_add (1);
                }
            });
        }

        for (auto& t : threads)
            t.join();
    }

    std::atomic<Services*> expected { nullptr };
    std::atomic<int> numMissing { 0 }, numOther { 0 };
};

} // namespace

TEST (MultiChannelAudioBuffer, LoadsAReferenceThroughItsProviderAndTellsItsListeners)
{
    struct EventCounter  : public ComplexDataUIUpdaterBase::EventListener
    {
        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var) override
        {
            if (t == ComplexDataUIUpdaterBase::EventType::ContentRedirected)
                ++numRedirects;
        }

        int numRedirects = 0;
    };

    juce::TemporaryFile wavFile (".wav"), textFile (".wav");
    juce::AudioBuffer<float> source (1, 500);
    source.clear();
    source.setSample (0, 10, 0.5f);

    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (wavFile.getFile().createOutputStream().release(), 22050.0, 1, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (source, 0, source.getNumSamples()));
    }

    ASSERT_TRUE (textFile.getFile().replaceWithText ("not audio"));

    MultiChannelAudioBuffer::Ptr buffer (new MultiChannelAudioBuffer());
    EventCounter counter;
    buffer->getUpdater().addEventListener (&counter);

    EXPECT_FALSE (buffer->fromBase64String (wavFile.getFile().getFullPathName())) << "no provider yet";

    buffer->setProvider (new PathProvider());

    struct Case { juce::String reference; bool ok; int numSamples; double sampleRate; };
    const Case cases[] = {
        { wavFile.getFile().getFullPathName(), true, 500, 22050.0 },
        { textFile.getFile().getFullPathName(), false, 0, 0.0 },
        { wavFile.getFile().getFullPathName(), true, 500, 22050.0 },
        { {}, true, 0, 0.0 },
    };

    int expectedRedirects = counter.numRedirects;

    for (const auto& c : cases)
    {
        EXPECT_EQ (buffer->fromBase64String (c.reference), c.ok) << c.reference;
        EXPECT_EQ (buffer->getBuffer().getNumSamples(), c.numSamples) << c.reference;
        EXPECT_EQ (buffer->getSampleRate(), c.sampleRate) << c.reference;
        EXPECT_EQ (buffer->toBase64String(), c.reference) << "a failed load keeps the text";
        EXPECT_EQ (buffer->isEmpty(), c.numSamples == 0);
        EXPECT_EQ (counter.numRedirects, ++expectedRedirects) << c.reference;
    }

    buffer->getUpdater().removeEventListener (&counter);
}

namespace
{
/** A multi-sample provider that maps every line after its wildcard to one item of a pooled
    sample; a line "throw" throws as a provider whose source fails does.
*/
struct LineProvider  : public MultiChannelAudioBuffer::XYZProviderBase
{
    LineProvider() : XYZProviderBase (MultiChannelAudioBuffer::getSharedXYZPool()) {}

    ComplexDataUIBase::EditorBase* createEditor (MultiChannelAudioBuffer*) override     { return nullptr; }
    juce::Identifier getId() const override                                           { return "Lines"; }
    MultiChannelAudioBuffer::DataProvider::Ptr getDataProvider() override             { return nullptr; }

    bool parse (const juce::String& reference, juce::Array<MultiChannelAudioBuffer::XYZItem>& items) override
    {
        for (const auto& line : juce::StringArray::fromTokens (reference.fromFirstOccurrenceOf (getWildcard(), false, false), ";", ""))
        {
            if (line == "throw")
                throw juce::String ("source missing");

            MultiChannelAudioBuffer::XYZItem item;
            item.root = line.getIntValue();
            item.data = new MultiChannelAudioBuffer::SampleReference (true, line);
            items.add (item);
        }

        return true;
    }
};
}

TEST (MultiChannelAudioBuffer, AMultiSampleReferenceFillsTheItemsOfItsProvider)
{
    MultiChannelAudioBuffer::Ptr buffer (new MultiChannelAudioBuffer());
    buffer->registerXYZProvider ("Lines", [] { return new LineProvider(); });
    buffer->registerXYZProvider ("Lines", [] { return nullptr; });
    EXPECT_EQ (buffer->getAvailableXYZProviders().size(), 1) << "one factory per id";

    ASSERT_TRUE (buffer->fromBase64String ("{XYZ::Lines}60;64"));
    EXPECT_TRUE (buffer->isXYZ());
    EXPECT_EQ (buffer->getXYZProviderId(), juce::Identifier ("Lines"));
    ASSERT_EQ (buffer->getXYZItems().size(), 2);
    EXPECT_EQ (buffer->getFirstXYZData()->reference, "60");
    EXPECT_FALSE (buffer->fromBase64String ("{XYZ::Lines}60;64")) << "the same reference again";

    EXPECT_TRUE (buffer->fromBase64String ({}));
    EXPECT_TRUE (buffer->isXYZ()) << "an empty reference keeps the provider";
    EXPECT_TRUE (buffer->getXYZItems().isEmpty());
    EXPECT_EQ (buffer->getFirstXYZData(), nullptr);

    EXPECT_FALSE (buffer->fromBase64String ("{XYZ::Lines}60;throw")) << "a throwing source fails the load";

    buffer->setDisabledXYZProviders ({ "Lines" });
    EXPECT_FALSE (buffer->fromBase64String ("{XYZ::Lines}72"));
    EXPECT_FALSE (buffer->isXYZ()) << "a disabled id clears the selection";
    EXPECT_TRUE (buffer->getAvailableXYZProviders().isEmpty());
    EXPECT_EQ (buffer->toBase64String(), "{XYZ::Lines}72") << "the text stays";

    EXPECT_EQ (MultiChannelAudioBuffer::getXYZProviderIdFromReference ("{XYZ::SampleMap}{PROJECT_FOLDER}x.xml"), juce::Identifier ("SampleMap"));
    EXPECT_FALSE (MultiChannelAudioBuffer::getXYZProviderIdFromReference ("{PROJECT_FOLDER}x.wav").isValid());
}

TEST (MultiChannelAudioBuffer, EachBufferCreatesProvidersWithTheFactoryItsOwnerRegistered)
{
    // Two instruments' slots register factories holding their own controllers: neither may
    // create its providers with the other's.
    MultiChannelAudioBuffer::Ptr first (new MultiChannelAudioBuffer());
    MultiChannelAudioBuffer::Ptr second (new MultiChannelAudioBuffer());
    MultiChannelAudioBuffer::Ptr unregistered (new MultiChannelAudioBuffer());

    int madeByFirst = 0, madeBySecond = 0;
    first->registerXYZProvider ("Lines", [&] { ++madeByFirst; return new LineProvider(); });
    second->registerXYZProvider ("Lines", [&] { ++madeBySecond; return new LineProvider(); });

    ASSERT_TRUE (second->fromBase64String ("{XYZ::Lines}60"));
    EXPECT_EQ (madeBySecond, 1);
    EXPECT_EQ (madeByFirst, 0);

    EXPECT_FALSE (unregistered->fromBase64String ("{XYZ::Lines}60")) << "no factory of its own";
    EXPECT_TRUE (unregistered->getAvailableXYZProviders().isEmpty());
    EXPECT_EQ (madeByFirst, 0);
}

TEST (MultiChannelAudioBuffer, AnEmptyProviderFactoryFailsTheLoadInsteadOfThrowing)
{
    // A state restore meets a reference whose provider was registered without a function:
    // the load fails as for a missing file.
    MultiChannelAudioBuffer::Ptr buffer (new MultiChannelAudioBuffer());
    buffer->registerXYZProvider ("Empty", {});
    buffer->registerXYZProvider ("Nothing", [] { return nullptr; });

    for (const auto* reference : { "{XYZ::Empty}a", "{XYZ::Nothing}b", "{XYZ::Unknown}c" })
    {
        bool ok = true;
        EXPECT_NO_THROW (ok = buffer->fromBase64String (reference)) << reference;
        EXPECT_FALSE (ok) << reference;
        EXPECT_FALSE (buffer->isXYZ()) << reference;
    }
}

TEST (MultiChannelAudioBuffer, AnUndoableLoadCanBeUndoneToThePreviousReference)
{
    juce::UndoManager um;
    MultiChannelAudioBuffer::Ptr buffer (new MultiChannelAudioBuffer());
    buffer->setUndoManager (&um);

    juce::AudioSampleBuffer audio (2, 100);
    audio.clear();
    buffer->loadBuffer (audio, 44100.0, {});
    EXPECT_EQ (buffer->toBase64String(), "{INTERNAL}");

    buffer->setUseUndoManagerForLoads (true);
    buffer->fromBase64String ({});
    EXPECT_TRUE (buffer->isEmpty());
    EXPECT_TRUE (um.canUndo());

    um.undo();
    EXPECT_EQ (buffer->toBase64String(), "{INTERNAL}");
}

TEST (MultiChannelAudioBuffer, AnUndoStepDoesNotKeepADeletedBufferAliveAndFailsAfterwards)
{
    juce::UndoManager um;
    MultiChannelAudioBuffer::Ptr buffer (new MultiChannelAudioBuffer());
    buffer->setUndoManager (&um);

    juce::AudioSampleBuffer audio (2, 100);
    audio.clear();
    buffer->loadBuffer (audio, 44100.0, {});

    buffer->setUseUndoManagerForLoads (true);
    buffer->fromBase64String ({});
    ASSERT_TRUE (um.canUndo());

    juce::WeakReference<ComplexDataUIBase> watcher (buffer.get());
    buffer = nullptr;

    // The history must not hold on to the samples of a buffer its owner dropped.
    EXPECT_EQ (watcher.get(), nullptr);

    // A failed step makes the undo manager drop its history instead of offering a redo.
    um.undo();
    EXPECT_FALSE (um.canRedo());
    EXPECT_FALSE (um.canUndo());
}

TEST (MultiChannelAudioBuffer, AnUndoableLoadOfABufferNoPointerOwnsLeavesItToItsOwner)
{
    // A buffer that is a plain member or local has no reference count: a load through the
    // undo manager must not count it up and back down to zero, which deletes it.
    juce::UndoManager um;
    MultiChannelAudioBuffer b;
    b.setUndoManager (&um);

    juce::AudioSampleBuffer audio (2, 100);
    audio.clear();
    b.loadBuffer (audio, 44100.0, {});
    b.setUseUndoManagerForLoads (true);

    b.fromBase64String ({});
    ASSERT_TRUE (um.canUndo());
    EXPECT_TRUE (um.undo());
    EXPECT_EQ (b.toBase64String(), "{INTERNAL}");
    EXPECT_EQ (b.getReferenceCount(), 0);
}

TEST (MultiChannelAudioBuffer, ChannelBuffersReferToTheSamplesWithoutACopy)
{
    MultiChannelAudioBuffer::Ptr buffer (new MultiChannelAudioBuffer());
    juce::AudioSampleBuffer audio (2, 100);
    audio.clear();
    audio.setSample (1, 60, 0.5f);
    buffer->loadBuffer (audio, 48000.0, { 10, 20 });
    buffer->setRange ({ 50, 100 });

    auto full = buffer->getChannelBuffer (1, true);
    auto current = buffer->getChannelBuffer (1, false);
    ASSERT_TRUE (juce::VariantBuffer::isBuffer (full));
    EXPECT_EQ (juce::VariantBuffer::getBuffer (full)->size, 100);
    EXPECT_EQ (juce::VariantBuffer::getBuffer (current)->size, 50);
    EXPECT_EQ (juce::VariantBuffer::getBuffer (current)->buffer.getSample (0, 10), 0.5f);
    EXPECT_EQ (juce::VariantBuffer::getBuffer (full)->buffer.getReadPointer (0), buffer->getFullBuffer().getReadPointer (1));
    EXPECT_TRUE (buffer->getChannelBuffer (2, true).isVoid());

    MultiChannelAudioBuffer::SampleReference::Ptr s (new MultiChannelAudioBuffer::SampleReference (true, "x"));
    s->buffer.setSize (1, 30);
    s->buffer.clear();
    s->sampleRate = 22050.0;
    s->loopRange = { 5, 25 };
    buffer->loadFromSampleReference (s);
    EXPECT_EQ (buffer->getCurrentRange(), juce::Range<int> (0, 30));
    EXPECT_EQ (buffer->getLoopRange(), juce::Range<int> (5, 25));
    EXPECT_EQ (buffer->getSampleRate(), 22050.0);
    EXPECT_TRUE (buffer->isNotEmpty());
}

TEST (MultiChannelAudioBuffer, AChannelAScriptHoldsKeepsItsSamplesWhenTheAudioIsReplaced)
{
    // A script's audio-file object hands out channel buffers; a later load, range change or
    // swap must not free the samples the script still reads.
    using Replace = void (*) (MultiChannelAudioBuffer&);

    struct Case { const char* name; Replace replace; };
    const Case cases[] = {
        { "loadBuffer", [] (MultiChannelAudioBuffer& b) { b.loadBuffer (juce::AudioSampleBuffer (2, 10), 44100.0, {}); } },
        { "setRange",   [] (MultiChannelAudioBuffer& b) { b.setRange ({ 1, 40 }); } },
        { "swap",       [] (MultiChannelAudioBuffer& b) { juce::AudioSampleBuffer other (2, 5); other.clear(); b.swapCurrentBuffer (other); } },
        { "reference",  [] (MultiChannelAudioBuffer& b) { b.fromBase64String (""); } },
    };

    for (const auto& c : cases)
    {
        MultiChannelAudioBuffer::Ptr buffer (new MultiChannelAudioBuffer());
        buffer->setProvider (new PathProvider());

        juce::AudioSampleBuffer audio (2, 64);

        for (int i = 0; i < 64; ++i)
        {
            audio.setSample (0, i, 0.25f);
            audio.setSample (1, i, 0.5f);
        }

        buffer->loadBuffer (audio, 44100.0, {});
        const auto full = buffer->getChannelBuffer (1, true);
        const auto current = buffer->getChannelBuffer (0, false);

        c.replace (*buffer);

        // Memory freed by the buffer would be handed out again here.
        std::vector<std::unique_ptr<float[]>> others;

        for (int size = 4; size < 1024; size += 4)
        {
            others.emplace_back (new float[(size_t) size]);
            std::fill_n (others.back().get(), size, -1.0f);
        }

        for (const auto& [held, expected] : { std::pair (full, 0.5f), std::pair (current, 0.25f) })
        {
            auto* b = juce::VariantBuffer::getBuffer (held);
            ASSERT_NE (b, nullptr) << c.name;
            ASSERT_EQ (b->size, 64) << c.name;

            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (b->buffer.getSample (0, i), expected) << c.name << ", sample " << i;
        }
    }
}

TEST (MultiChannelAudioBuffer, OneSharedObjectLivesFromTheFirstBufferToTheLast)
{
    ASSERT_EQ (MultiChannelAudioBuffer::getSharedServices(), nullptr) << "no buffer exists before";

    juce::ReferenceCountedArray<MultiChannelAudioBuffer> buffers;
    buffers.add (new MultiChannelAudioBuffer());

    auto* services = MultiChannelAudioBuffer::getSharedServices();
    ASSERT_NE (services, nullptr);
    EXPECT_GT (services->getFormatManager().getNumKnownFormats(), 0);

    EXPECT_EQ (buffers[0]->getBuffer().getNumChannels(), 0);
    EXPECT_EQ (buffers[0]->getBuffer().getNumSamples(), 0);
    EXPECT_TRUE (buffers[0]->toBase64String().isEmpty());

    for (int i = 1; i < 100; ++i)
    {
        buffers.add (new MultiChannelAudioBuffer());
        ASSERT_EQ (MultiChannelAudioBuffer::getSharedServices(), services) << "buffer " << i;
    }

    // The first buffers go first, then from both ends: the object stays with the later ones.
    for (int i = 0; buffers.size() > 1; ++i)
    {
        buffers.remove (i < 30 || i % 2 == 0 ? 0 : buffers.size() - 1);
        ASSERT_EQ (MultiChannelAudioBuffer::getSharedServices(), services) << buffers.size() << " buffers left";
    }

    buffers.clear();
    EXPECT_EQ (MultiChannelAudioBuffer::getSharedServices(), nullptr);

    // A buffer made after all others are gone starts the next shared object.
    MultiChannelAudioBuffer::Ptr next (new MultiChannelAudioBuffer());
    ASSERT_NE (MultiChannelAudioBuffer::getSharedServices(), nullptr);
    EXPECT_GT (MultiChannelAudioBuffer::getSharedServices()->getFormatManager().getNumKnownFormats(), 0);

    next = nullptr;
    EXPECT_EQ (MultiChannelAudioBuffer::getSharedServices(), nullptr);
}

TEST (MultiChannelAudioBufferConcurrency, BuffersMadeAndDroppedOnSeveralThreadsAlwaysFindTheSharedObject)
{
    ASSERT_EQ (MultiChannelAudioBuffer::getSharedServices(), nullptr);

    // With no other buffer the count falls to 0 and rises again over and over: the object
    // is created and deleted while other threads make and drop theirs.
    BufferChurn churn;
    churn.run();

    EXPECT_EQ (churn.numMissing.load(), 0) << "a thread holding a buffer found no usable shared object";
    EXPECT_EQ (MultiChannelAudioBuffer::getSharedServices(), nullptr) << "the last buffer deletes it";
}

TEST (MultiChannelAudioBufferConcurrency, WhileOneBufferLivesEveryThreadSeesTheSameSharedObject)
{
    MultiChannelAudioBuffer::Ptr anchor (new MultiChannelAudioBuffer());
    auto* services = MultiChannelAudioBuffer::getSharedServices();
    ASSERT_NE (services, nullptr);

    BufferChurn churn;
    churn.expected = services;
    churn.run();

    EXPECT_EQ (churn.numMissing.load(), 0);
    EXPECT_EQ (churn.numOther.load(), 0) << "a second shared object was made";
    EXPECT_EQ (MultiChannelAudioBuffer::getSharedServices(), services);

    anchor = nullptr;
    EXPECT_EQ (MultiChannelAudioBuffer::getSharedServices(), nullptr);
}

TEST (MultiChannelAudioBufferConcurrency, LoadingALongFileKeepsTheReadersOutOnlyForTheSwap)
{
    // The audio thread reads under the data lock: the copy of a long file must happen before
    // the write lock, so that a reader waits for the exchange of buffers only.
    struct MemoryProvider  : public MultiChannelAudioBuffer::DataProvider
    {
        MemoryProvider()
        {
            sample = new MultiChannelAudioBuffer::SampleReference (true, "long");
            sample->buffer.setSize (2, 12 * 1024 * 1024);

            // Not cleared: a cleared buffer is copied without touching its samples.
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (sample->buffer.getWritePointer (c), 0.25f, sample->buffer.getNumSamples());
            sample->sampleRate = 44100.0;
        }

        MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String&) override   { return sample; }
        juce::File parseFileReference (const juce::String&) override                           { return {}; }

        MultiChannelAudioBuffer::SampleReference::Ptr sample;
    };

    MultiChannelAudioBuffer::Ptr buffer (new MultiChannelAudioBuffer());
    buffer->setProvider (new MemoryProvider());

    std::atomic<bool> done { false };
    std::atomic<double> longestWait { 0.0 };

    std::thread reader ([&]
    {
        while (! done.load())
        {
            const auto start = std::chrono::steady_clock::now();
            {
                const SpinReadWriteLock::ScopedReadLock sl (buffer->getDataLock());
            }
            const auto waited = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();

            if (waited > longestWait.load())
                longestWait = waited;
        }
    });

    // Each load's longest wait against the time the load took: a reader kept out for the copy
    // waits about as long as the load, one kept out for the swap only a small part of it. The
    // smallest share of three loads is taken, so that a reader merely descheduled once (a busy
    // machine slows the load and the reader alike) does not count.
    double shortest = 1.0e9;

    for (int n = 0; n < 3; ++n)
    {
        longestWait = 0.0;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE (buffer->fromBase64String (n % 2 == 0 ? "a" : "b"));
        const auto loadTime = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        shortest = juce::jmin (shortest, longestWait.load() / juce::jmax (loadTime, 1.0e-3));
    }

    done = true;
    reader.join();

    EXPECT_EQ (buffer->getFullBuffer().getNumSamples(), 12 * 1024 * 1024);
    // The sanitizers slow every step too much for a time; they still watch the exchange.
    if (! isSanitizerBuild)
    {
        EXPECT_LT (shortest, 0.5) << "share of the load time";
    }
}

namespace orvo
{

TEST (MultiChannelAudioBufferConcurrency, AHeldChannelStaysReadableWhileTheAudioIsReloaded)
{
    // A script thread reads the channel it was handed and a voice reads the current audio
    // under the data lock, while the message thread loads new audio and moves the range.
    MultiChannelAudioBuffer::Ptr buffer (new MultiChannelAudioBuffer());

    juce::AudioSampleBuffer audio (2, 256);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (audio.getWritePointer (c), 0.5f, audio.getNumSamples());

    buffer->loadBuffer (audio, 44100.0, {});
    const auto held = buffer->getChannelBuffer (0, true);

    std::atomic<bool> done { false };
    std::atomic<int> numWrong { 0 };

    std::thread script ([&]
    {
        auto* b = juce::VariantBuffer::getBuffer (held);

        while (! done)
            for (int i = 0; i < b->size; ++i)
                if (b->buffer.getSample (0, i) != 0.5f)
                    ++numWrong;
    });

    std::thread voice ([&]
    {
        while (! done)
        {
            const SpinReadWriteLock::ScopedReadLock sl (buffer->getDataLock());
            const auto& current = buffer->getBuffer();

            for (int c = 0; c < current.getNumChannels(); ++c)
                for (int i = 0; i < current.getNumSamples(); ++i)
                    if (current.getSample (c, i) != 0.5f)
                        ++numWrong;
        }
    });

    for (int round = 0; round < 300; ++round)
    {
        audio.setSize (2, 64 + (round % 7) * 31, false, false, true);
        buffer->loadBuffer (audio, 44100.0, {});
        buffer->setRange ({ round % 5, 40 });
        juce::ignoreUnused (buffer->getChannelBuffer (1, false));
    }

    done = true;
    script.join();
    voice.join();
    EXPECT_EQ (numWrong.load(), 0);
}

} // namespace orvo
