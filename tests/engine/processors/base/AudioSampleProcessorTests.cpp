/*
 * Exercises a processor that plays one audio file: restoring it from a value tree, clamping its
 * sample and loop ranges, and loading the file again when a pool announces a change. The first
 * test reads a real WAV file. The other two replace the file access with a provider that counts
 * loads, then send pool messages by hand and watch the count. A processor settles on its pool when
 * it is built, so the current expansion has to be chosen beforehand.
 */
#include "engine/main_controller/services/SampleManager.h"
#include "engine/processors/base/AudioSampleProcessor.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/pools/PoolCollection.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvo
{
namespace
{

/** A 1000-sample stereo WAV file, deleted with the object. */
struct ThousandSampleFile
{
    ThousandSampleFile()
    {
        // Silence is enough, since the tests look only at the length and the sample rate.
        juce::AudioSampleBuffer audio (2, 1000);
        audio.clear();

        juce::WavAudioFormat wav;
        auto stream = file.getFile().createOutputStream();
        // The writer owns the stream once it is created, so the unique_ptr must let go of it
        // afterwards or it would be deleted twice. The writer itself is destroyed at the end of
        // the constructor, which completes the file before a test opens it.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    juce::TemporaryFile file { ".wav" };
};

TEST (AudioSampleProcessor, RestoresTheFileAndClampsItsRangesAndSavesThemBack)
{
    const ThousandSampleFile source;
    const auto reference = source.file.getFile().getFullPathName();

    struct Case { const char* name; int min, max, loopStart, loopEnd; juce::Range<int> range, loop; };

    // The last two columns are the ranges after clamping to the 1000 samples. A max of 100 below a
    // min of 400 leaves the empty range 400 to 400, and the loop collapses onto it. A loop of 500
    // to 200 falls back to the whole sample range. For the last case -20 becomes 0, while 5000 and
    // 9000 become 1000.
    const Case cases[] =
    {
        { "inside",                  100, 900, 200, 300, { 100, 900 }, { 200, 300 } },
        { "max below min",           400, 100, 0, 0,     { 400, 400 }, { 400, 400 } },
        { "loop end below start",    0, 1000, 500, 200,  { 0, 1000 },  { 0, 1000 } },
        { "beyond the file",         -20, 5000, 0, 9000, { 0, 1000 },  { 0, 1000 } },
    };

    for (const auto& c : cases)
    {
        // A new controller and processor for each case keep the ranges of one case from leaking
        // into the next.
        testing::TestMainController mc;
        AudioSampleProcessor p (&mc);

        juce::ValueTree v ("Processor");
        v.setProperty ("FileName", reference, nullptr);
        v.setProperty ("min", c.min, nullptr);
        v.setProperty ("max", c.max, nullptr);
        v.setProperty ("loopStart", c.loopStart, nullptr);
        v.setProperty ("loopEnd", c.loopEnd, nullptr);
        p.restoreFromValueTree (v);

        EXPECT_EQ (p.getFileReference(), reference) << c.name;
        EXPECT_EQ (p.getSampleRateForLoadedFile(), 44100.0) << c.name;
        EXPECT_EQ (p.getBuffer().getCurrentRange(), c.range) << c.name;
        EXPECT_EQ (p.getBuffer().getLoopRange(), c.loop) << c.name;
        EXPECT_EQ (p.getAudioFile (0), &p.getBuffer()) << c.name;
        // There is a single audio file slot, so index 1 is already out of range.
        EXPECT_EQ (p.getAudioFile (1), nullptr) << c.name;

        // Saving into an empty tree shows that the clamped values are written and not the restored
        // ones: 5000 comes back as 1000.
        juce::ValueTree saved ("Processor");
        p.saveToValueTree (saved);
        EXPECT_EQ ((int) saved.getProperty ("min"), c.range.getStart()) << c.name;
        EXPECT_EQ ((int) saved.getProperty ("max"), c.range.getEnd()) << c.name;
        EXPECT_EQ ((int) saved.getProperty ("loopStart"), c.loop.getStart()) << c.name;
        EXPECT_EQ ((int) saved.getProperty ("loopEnd"), c.loop.getEnd()) << c.name;
        // A number given as text is held to the current range, not to the file: 900 in the first
        // case, 400 in the second.
        EXPECT_EQ (p.getConstrainedValue ("99999"), c.range.getEnd()) << c.name;
    }
}

/** Counts its loads and hands out a buffer whose length grows with each one. */
struct CountingProvider  : public MultiChannelAudioBuffer::DataProvider
{
    MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& reference) override
    {
        ++numLoads;
        MultiChannelAudioBuffer::SampleReference::Ptr s (new MultiChannelAudioBuffer::SampleReference (true, reference));
        // The count is raised first, so the loads give 100, 200 and so on. The length then shows
        // which load the processor's buffer really holds.
        s->buffer.setSize (1, 100 * numLoads);
        s->buffer.clear();
        s->sampleRate = 44100.0;
        return s;
    }

    // No file on disk stands behind the references, so there is no path to give.
    juce::File parseFileReference (const juce::String&) override     { return {}; }

    int numLoads = 0;
};

TEST (AudioSampleProcessor, LoadsItsFileAgainWhenItsPoolReloadsThatEntryOnly)
{
    testing::TestMainController mc;
    auto& pool = mc.getSampleManager().getFileHandler().getPoolCollection().getAudioSampleBufferPool();
    const juce::String reference ("{PROJECT_FOLDER}loop.wav");

    // Held by pointer so that it can be deleted while the pool lives on.
    auto p = std::make_unique<AudioSampleProcessor> (&mc);
    EXPECT_EQ (p->getPool(), &pool);

    // Handed to the buffer and not deleted by the test. The raw pointer is read only while the
    // processor exists.
    auto* provider = new CountingProvider();
    p->getBuffer().setProvider (provider);
    // Comes after setProvider, so that this first load already goes through the counter.
    p->setLoadedFile (reference);
    ASSERT_EQ (provider->numLoads, 1);

    struct Case { const char* reloaded; int numLoads; int numSamples; };
    // The rows build on each other. The message for the other file leaves one load and 100
    // samples, then the one for the processor's own file makes it two loads and 200 samples.
    const Case cases[] = { { "{PROJECT_FOLDER}other.wav", 1, 100 }, { "{PROJECT_FOLDER}loop.wav", 2, 200 } };

    for (const auto& c : cases)
    {
        // Sent synchronously, so the reload is finished when the counts are read below.
        pool.sendPoolChangeMessage (PoolBase::Reloaded, PoolBase::Dispatch::sync,
                                    PooledFileReference (&mc, c.reloaded, FileHandlerBase::AudioFiles));

        EXPECT_EQ (provider->numLoads, c.numLoads) << c.reloaded;
        EXPECT_EQ (p->getAudioSampleBuffer().getNumSamples(), c.numSamples) << c.reloaded;
        EXPECT_EQ (p->getFileReference(), reference) << c.reloaded;
    }

    // A deleted processor is no longer called.
    p.reset();
    // There is nothing left to compare; a listener that was still registered would be called after
    // its deletion.
    pool.sendPoolChangeMessage (PoolBase::Reloaded, PoolBase::Dispatch::sync,
                                PooledFileReference (&mc, reference, FileHandlerBase::AudioFiles));
}

TEST (AudioSampleProcessor, BuiltWhileAnExpansionIsCurrentListensToThatExpansionsPoolOnly)
{
    testing::TestMainController mc;
    juce::TemporaryFile folder;
    // The temporary file only supplies a free path. Creating the subfolder turns that path into a
    // directory, which the expansion search then looks through.
    ASSERT_TRUE (folder.getFile().getChildFile ("Plain").createDirectory());

    auto& expansions = mc.getExpansionHandler();
    expansions.setExpansionFolder (folder.getFile());
    expansions.createAvailableExpansions();
    // Has to happen before the processor is built, since it takes the pool of the expansion that
    // is current at that moment.
    ASSERT_TRUE (expansions.setCurrentExpansion ("Plain", juce::dontSendNotification));

    auto& expansionPool = expansions.getCurrentExpansion()->getPoolCollection().getAudioSampleBufferPool();
    auto& projectPool = mc.getSampleManager().getFileHandler().getPoolCollection().getAudioSampleBufferPool();
    // If both were the same pool, the messages below could not show which one the processor
    // listens to.
    ASSERT_NE (&expansionPool, &projectPool);

    auto p = std::make_unique<AudioSampleProcessor> (&mc);
    EXPECT_EQ (p->getPool(), &expansionPool);

    auto* provider = new CountingProvider();
    p->getBuffer().setProvider (provider);
    const juce::String reference ("{EXP::Plain}loop.wav");
    p->setLoadedFile (reference);
    ASSERT_EQ (provider->numLoads, 1);

    // The same entry is sent to both pools, so the pool is the only difference between the two
    // messages.
    const PooledFileReference entry (&mc, reference, FileHandlerBase::AudioFiles);
    ASSERT_EQ (entry.getReferenceString(), reference);

    projectPool.sendPoolChangeMessage (PoolBase::Reloaded, PoolBase::Dispatch::sync, entry);
    EXPECT_EQ (provider->numLoads, 1) << "the project's pool is not the processor's";

    expansionPool.sendPoolChangeMessage (PoolBase::Reloaded, PoolBase::Dispatch::sync, entry);
    EXPECT_EQ (provider->numLoads, 2);
    EXPECT_EQ (p->getFileReference(), reference);

    // The expansion's pool hears a deleted processor no more.
    p.reset();
    expansionPool.sendPoolChangeMessage (PoolBase::Reloaded, PoolBase::Dispatch::sync, entry);
    // The TemporaryFile deletes a plain file but not a folder with contents, so the tree is
    // removed by hand.
    folder.getFile().deleteRecursively();
}

} // namespace
} // namespace orvo
