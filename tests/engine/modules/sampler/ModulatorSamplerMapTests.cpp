/*
 * Runs one sampler against small sample maps and checks its sounds, preloads, memory figure,
 * voices, previews and envelope filter. The fixture writes the audio files and prepares the
 * sampler, a test builds a map tree from those files and loads it, then changes attributes or
 * properties and reads the result back from the sampler or its sounds. Loading a map and setting
 * an attribute show their effect at once, but the voices' streaming buffers and edits to the live
 * map tree settle only while the message loop runs, so those tests poll. GoogleTest builds a new
 * fixture for each test, so no sampler state carries over.
 */
#include "engine/modules/modulators/SimpleEnvelope.h"
#include "engine/foundation/complex_data/Table.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/sampler/ModulatorSamplerVoice.h"
#include "engine/modules/sampler/SampleMap.h"
#include "engine/sampler/sampler/EnvelopeTable.h"
#include "tests/engine/sampler/streaming/StreamingFixtures.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace orvo
{
namespace
{

constexpr auto withoutNotification = dispatch::DispatchType::ignore;
// Well above the largest preload size set here, 4096 frames, so a sample held whole can be told
// from a preloaded one by its length alone.
constexpr int mapFileLength = 20000;

/** A sampler and sample maps written by the test, whose files lie in a folder of their own
    inside the project's sample folder.
*/
struct ModulatorSamplerMaps  : public ::testing::Test
{
    ModulatorSamplerMaps()
    {
        // The random suffix keeps the folder apart from those of other fixtures, including one
        // left behind by a run that ended early.
        folder = mc.getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::Samples)
                   .getChildFile ("SamplerMapTests" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
        folder.createDirectory();

        // The files hold the same test signal, so a preview test can build the expected audio
        // again with createTestSignal instead of reading the file.
        for (int i = 0; i < 3; ++i)
            files.add (testing::writeSampleFile (folder, { "wav", 2, 16 }, testing::createTestSignal (2, mapFileLength), "s" + juce::String (i)));

        // The block size of 512 frames is a term in later expectations: the smallest preload, the
        // eight blocks of scratch buffer and the width needed for pitched sounds.
        sampler.prepareToPlay (44100.0, 512);
    }

    ~ModulatorSamplerMaps() override
    {
        // A destructor body runs before the members are destroyed, so without this call the
        // sampler would still hold sounds on the files while their folder is deleted.
        sampler.clearSampleMap (withoutNotification);
        folder.deleteRecursively();
    }

    /** One sample per key from 60 up, each on its own file, in round-robin group 1. */
    juce::ValueTree makeMap (int numSamples) const
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "TestMap", nullptr);

        for (int i = 0; i < numSamples; ++i)
        {
            // The three equal arguments put root and key range on a single key: i = 2 gives a
            // sound for key 62 alone, over velocities 0 to 127.
            auto sample = ModulatorSamplerSound::createSampleTree (60 + i, 60 + i, 60 + i, 0, 127, 1);
            // The index wraps around, so a map of more than three samples would use files again:
            // the fourth sample would get the first file.
            sample.setProperty (SampleIds::FileName, files[i % files.size()].getFullPathName(), nullptr);
            map.addChild (sample, -1, nullptr);
        }

        return map;
    }

    // Must stay declared before the sampler, which takes its address on construction. Members are
    // destroyed in reverse order, so the controller also outlives the sampler.
    testing::TestMainController mc;
    ModulatorSampler sampler { &mc, "Sampler", 8 };
    juce::File folder;
    juce::Array<juce::File> files;
};

// Calls f for every microphone position of every sound. With no sounds loaded f never runs and the
// expectations inside it pass unseen, so a test that could end up with an empty sampler has to
// check the number of sounds separately.
template <typename Function>
void forEachSample (ModulatorSampler& s, Function&& f)
{
    for (int i = 0; i < s.getNumSounds(); ++i)
        for (int m = 0; m < s.getSamplerSound (i)->getNumMicPositions(); ++m)
            f (*s.getSamplerSound (i)->getMicPosition (m));
}

} // namespace

//==============================================================================
TEST_F (ModulatorSamplerMaps, AMapBuiltInMemoryIsSavedWholeAndRestoresByteEqual)
{
    sampler.loadSampleMapFromValueTree (makeMap (3));
    ASSERT_EQ (sampler.getNumSounds(), 3);

    // The map came from a tree in memory and not from a stored map, so the state has to carry it
    // as a child and must not name an ID to look it up by.
    const auto first = sampler.exportState();
    const auto savedMap = first.getChildWithName ("samplemap");
    ASSERT_TRUE (savedMap.isValid());
    EXPECT_EQ (savedMap.getNumChildren(), 3);
    EXPECT_FALSE (first.hasProperty ("SampleMapID"));

    // Restores into the sampler that already holds the map. The count of 3 shows that the sounds
    // are replaced and not added to.
    sampler.restoreState (first);
    EXPECT_EQ (sampler.getNumSounds(), 3);
    EXPECT_EQ (sampler.exportState().toXmlString(), first.toXmlString());
}

TEST_F (ModulatorSamplerMaps, AMapChildWinsOverTheSampleMapId)
{
    auto state = sampler.exportState();
    // The ID names a map that does not exist. If it were preferred to the child, the two sounds
    // expected below could not come from it.
    state.setProperty ("SampleMapID", "{PROJECT_FOLDER}DoesNotExist", nullptr);
    state.addChild (makeMap (2), -1, nullptr);

    sampler.restoreState (state);
    EXPECT_EQ (sampler.getNumSounds(), 2);
}

TEST_F (ModulatorSamplerMaps, ClearingTheMapRemovesEverySound)
{
    sampler.loadSampleMapFromValueTree (makeMap (3));
    ASSERT_EQ (sampler.getNumSounds(), 3);

    sampler.clearSampleMap (withoutNotification);
    EXPECT_EQ (sampler.getNumSounds(), 0);
    // The map tree is checked as well as the sounds: samples left in the tree would be written out
    // again with the next saved state.
    EXPECT_EQ (sampler.getSampleMap()->getTree().getNumChildren(), 0);
}

TEST_F (ModulatorSamplerMaps, ThePreloadSizeReachesEverySampleAndZeroChangesNothing)
{
    sampler.loadSampleMapFromValueTree (makeMap (3));

    // The order of the rows matters: zero comes straight after 2048 and is expected to leave 2048
    // in place, and 4096 then shows that later changes still work.
    for (auto [size, expected] : { std::pair { 2048, 2048 }, std::pair { 0, 2048 }, std::pair { 4096, 4096 } })
    {
        sampler.setAttribute (ModulatorSampler::PreloadSize, (float) size, withoutNotification);
        EXPECT_EQ (sampler.getAttribute (ModulatorSampler::PreloadSize), (float) expected);

        // The capture copies the value under the same name because C++17 does not let a lambda
        // capture a structured binding directly.
        forEachSample (sampler, [expected = expected] (StreamingSamplerSound& s)
        {
            EXPECT_EQ (s.getPreloadSize(), expected);
            EXPECT_EQ (s.getPreloadBuffer().getNumSamples(), expected);
        });
    }
}

TEST_F (ModulatorSamplerMaps, PurgingEmptiesThePreloadsAndUnpurgingRefillsThem)
{
    sampler.loadSampleMapFromValueTree (makeMap (3));
    sampler.setAttribute (ModulatorSampler::PreloadSize, 2048.0f, withoutNotification);

    // A value of 1 purges the samples, 0 loads them again, and 2, used further down, turns on lazy
    // loading.
    sampler.setAttribute (ModulatorSampler::Purged, 1.0f, withoutNotification);
    EXPECT_TRUE (sampler.isPurged());
    EXPECT_EQ (sampler.getNumActiveVoices(), 0);
    forEachSample (sampler, [] (StreamingSamplerSound& s) { EXPECT_EQ (s.getPreloadBuffer().getNumSamples(), 0); });

    sampler.setAttribute (ModulatorSampler::Purged, 0.0f, withoutNotification);
    // The preload size is not set again, so the 2048 frames show that the sampler kept it through
    // the purge.
    forEachSample (sampler, [] (StreamingSamplerSound& s) { EXPECT_EQ (s.getPreloadBuffer().getNumSamples(), 2048); });
}

TEST_F (ModulatorSamplerMaps, TheMemoryFigureCountsThePreloadsAndTheVoiceBuffers)
{
    sampler.loadSampleMapFromValueTree (makeMap (3));
    sampler.setAttribute (ModulatorSampler::PreloadSize, 2048.0f, withoutNotification);

    // Summed from the sounds themselves, so the expected total doesn't rest on the figure being
    // tested. The assertion below rules out a sum of zero, which would leave only the voice
    // buffers compared.
    std::int64_t preloads = 0;
    forEachSample (sampler, [&preloads] (StreamingSamplerSound& s) { preloads += (std::int64_t) s.getActualPreloadSize(); });
    ASSERT_GT (preloads, 0);

    // Each voice counts 16 bytes per frame of its streaming buffer. The cast comes first so that
    // the whole product is computed in 64 bits.
    const auto voiceBuffers = (std::int64_t) sampler.getNumVoices() * 16 * ModulatorSampler::defaultBufferSize;
    EXPECT_EQ (sampler.getMemoryUsage(), preloads + voiceBuffers);
    EXPECT_EQ (sampler.getMemoryUsageText(), juce::String ((double) (preloads + voiceBuffers) / (1024.0 * 1024.0), 2) + "MB");

    // The voices' scratch buffers hold eight blocks.
    EXPECT_GE (sampler.getTemporaryVoiceBuffer()->getNumSamples(), 8 * 512);
    EXPECT_TRUE (sampler.getTemporaryVoiceBuffer()->isFloatingPoint());
}

TEST_F (ModulatorSamplerMaps, VoicesHoldStreamingBuffersOnlyWhileASoundStreams)
{
    auto bufferSizes = [this]
    {
        juce::Array<int> sizes;

        // Collects distinct sizes only, so a list with a single entry means that all voices agree.
        // Eight voices at the default size give one entry; a half-finished change gives two and
        // doesn't match yet.
        for (int i = 0; i < sampler.getNumVoices(); ++i)
            sizes.addIfNotAlreadyThere (static_cast<ModulatorSamplerVoice*> (sampler.getVoice (i))->getStreamBufferSize());

        return sizes;
    };

    const juce::Array<int> none { 0 }, full { ModulatorSampler::defaultBufferSize };
    EXPECT_EQ (bufferSizes(), none);

    sampler.loadSampleMapFromValueTree (makeMap (3));
    sampler.setAttribute (ModulatorSampler::PreloadSize, 2048.0f, withoutNotification);
    // With 2048 of 20000 frames preloaded the rest must be streamed, so the voices need buffers.
    // They get them while the message loop runs, hence the polling with a time limit.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return bufferSizes() == full; }, 3000)) << bufferSizes().size();

    // Every sample whole in memory: nothing is streamed, and the voices give their buffers up.
    sampler.setAttribute (ModulatorSampler::PreloadSize, -1.0f, withoutNotification);
    // The samples are whole as soon as the attribute is set. Only the voices' buffers lag behind
    // and need the loop.
    forEachSample (sampler, [] (StreamingSamplerSound& s) { EXPECT_TRUE (s.isEntireSampleLoaded()); });
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return bufferSizes() == none; }, 3000));

    sampler.setAttribute (ModulatorSampler::PreloadSize, 2048.0f, withoutNotification);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return bufferSizes() == full; }, 3000));
}

TEST_F (ModulatorSamplerMaps, GroupAmountAndRoundRobinMapFollowTheLoadedSounds)
{
    auto map = makeMap (3);
    // Moves the sample on key 62 to group 4 and leaves groups 2 and 3 empty. The amount follows
    // the highest group number, 4, and not the two groups in use.
    map.getChild (2).setProperty (SampleIds::RRGroup, 4, nullptr);

    sampler.loadSampleMapFromValueTree (map);
    EXPECT_EQ (sampler.getRRGroupAmount(), 4);
    // The answer depends on the sounds that match the note and velocity: key 62 has only the group
    // 4 sound, while key 60 has only one in group 1.
    EXPECT_EQ (sampler.getRRGroupsForMessage (62, 100), 4);
    EXPECT_EQ (sampler.getRRGroupsForMessage (60, 100), 1);
    EXPECT_TRUE (sampler.isNoteNumberMapped (61));
    EXPECT_FALSE (sampler.isNoteNumberMapped (63));
}

TEST_F (ModulatorSamplerMaps, DeletionsInsideAnUpdateDeferralRefreshTheMemoryOnceItEnds)
{
    sampler.loadSampleMapFromValueTree (makeMap (3));
    const auto before = sampler.getMemoryUsage();
    ASSERT_GT (before, 0);

    {
        // Guards nest, and only the end of the outermost one brings the refresh. Until then the
        // memory figure stays at its old value even though sounds are already gone.
        ModulatorSampler::UpdateDeferral outer (&sampler);

        {
            ModulatorSampler::UpdateDeferral inner (&sampler);
            sampler.deleteSound (0);
        }

        // The inner guard ends inside the outer one: still nothing refreshed.
        sampler.deleteSound (0);
        // Index 0 is deleted a second time because the remaining sounds move down, so two of the
        // three sounds are gone here.
        EXPECT_TRUE (sampler.isDelayingUpdates());
        EXPECT_EQ (sampler.getMemoryUsage(), before);
    }

    EXPECT_FALSE (sampler.isDelayingUpdates());
    EXPECT_EQ (sampler.getNumSounds(), 1);
    EXPECT_LT (sampler.getMemoryUsage(), before);
}

TEST_F (ModulatorSamplerMaps, ThePreloadScaleFactorMultipliesEveryPreloadAndStreamingBuffer)
{
    sampler.loadSampleMapFromValueTree (makeMap (2));
    sampler.setAttribute (ModulatorSampler::PreloadSize, 2048.0f, withoutNotification);
    const auto before = sampler.getMemoryUsage();

    // The factor applies on top of the stored size: 2048 x 2 = 4096 frames. Going back to 1 must
    // give exactly the earlier memory figure, which shows that the factor doesn't accumulate.
    sampler.setPreloadMultiplier (2);
    forEachSample (sampler, [] (StreamingSamplerSound& s) { EXPECT_EQ (s.getPreloadSize(), 4096); });
    EXPECT_GT (sampler.getMemoryUsage(), before);

    sampler.setPreloadMultiplier (1);
    forEachSample (sampler, [] (StreamingSamplerSound& s) { EXPECT_EQ (s.getPreloadSize(), 2048); });
    EXPECT_EQ (sampler.getMemoryUsage(), before);
}

TEST_F (ModulatorSamplerMaps, TheStreamingBuffersCountSixteenBytesPerFrameOrEightForMonoliths)
{
    // The expected bytes are voices x bytes per frame x microphones x buffer size. The first row
    // gives 64 x 16 x 2 x 4096 = 8388608; save mode 2 halves that to 4194304 and uses a scratch
    // buffer that is not floating point.
    const struct { int saveMode; int voices; int mics; int bufferSize; std::int64_t expected; bool floatBuffer; } cases[] =
    {
        { 0, 64, 2, 4096, 64 * 16 * 2 * 4096, true },
        { 0, 8,  1, 2048, 8 * 16 * 1 * 2048,  true },
        { 2, 64, 2, 4096, 64 * 8 * 2 * 4096,  false },
    };

    for (const auto& c : cases)
    {
        // A map without samples: only the voices' buffers count. Loading it sets the
        // microphone positions, so they come after.
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "Empty", nullptr);
        map.setProperty ("SaveMode", c.saveMode, nullptr);
        sampler.loadSampleMapFromValueTree (map);

        sampler.setAttribute (ModulatorSampler::VoiceAmount, (float) c.voices, withoutNotification);
        sampler.setMicPositionCount (c.mics);
        sampler.setAttribute (ModulatorSampler::BufferSize, (float) c.bufferSize, withoutNotification);
        // Brings the figure up to date with the voice, microphone and buffer settings just made,
        // before it is read.
        sampler.updateMemoryFigure();

        EXPECT_EQ (sampler.getMemoryUsage(), c.expected) << "save mode " << c.saveMode << ", " << c.voices << " voices";
        EXPECT_EQ (sampler.getTemporaryVoiceBuffer()->isFloatingPoint(), c.floatBuffer);
    }
}

TEST_F (ModulatorSamplerMaps, LazyLoadingLeavesOnlyTheStreamingBuffersInMemory)
{
    sampler.loadSampleMapFromValueTree (makeMap (3));
    // Strictly more than the voice buffers, so preloads are counted before the switch and the
    // equality below proves that they were dropped.
    ASSERT_GT (sampler.getMemoryUsage(), (std::int64_t) sampler.getNumVoices() * 16 * ModulatorSampler::defaultBufferSize);

    sampler.setAttribute (ModulatorSampler::Purged, 2.0f, withoutNotification);

    EXPECT_TRUE (sampler.isLazyLoading());
    EXPECT_EQ (sampler.getMemoryUsage(), (std::int64_t) sampler.getNumVoices() * 16 * ModulatorSampler::defaultBufferSize);
    forEachSample (sampler, [] (StreamingSamplerSound& s) { EXPECT_EQ (s.getPreloadBuffer().getNumSamples(), 0); });
}

TEST_F (ModulatorSamplerMaps, SwitchingLazyLoadingGivesOrTakesEveryVoicesLoadingJobAndPreloadsAccordingly)
{
    sampler.loadSampleMapFromValueTree (makeMap (2));

    // A voice has a loading job when getPlayFromPurger returns something other than null, so the
    // count must be either zero or the number of voices, with no mixture.
    auto countVoicesWithJobs = [this]
    {
        int n = 0;

        for (int i = 0; i < sampler.getNumVoices(); ++i)
            if (static_cast<ModulatorSamplerVoice*> (sampler.getVoice (i))->getPlayFromPurger() != nullptr)
                ++n;

        return n;
    };

    ASSERT_EQ (countVoicesWithJobs(), 0);

    sampler.setAttribute (ModulatorSampler::Purged, 2.0f, withoutNotification);
    EXPECT_EQ (countVoicesWithJobs(), sampler.getNumVoices());
    forEachSample (sampler, [] (StreamingSamplerSound& s) { EXPECT_EQ (s.getPreloadBuffer().getNumSamples(), 0); });

    sampler.setAttribute (ModulatorSampler::Purged, 0.0f, withoutNotification);
    EXPECT_FALSE (sampler.isLazyLoading());
    EXPECT_EQ (countVoicesWithJobs(), 0);
    // This test sets no preload size, so the samples are compared with the size the sampler itself
    // reports as effective.
    forEachSample (sampler, [this] (StreamingSamplerSound& s) { EXPECT_GE (s.getPreloadBuffer().getNumSamples(), sampler.getEffectivePreloadSize()); });
}

TEST_F (ModulatorSamplerMaps, ASoundPitchedFarAboveItsRootWidensTheScratchBuffer)
{
    auto map = makeMap (1);
    // Root 40 with a top key of 80 makes the highest note play 40 semitones above the recorded
    // pitch, which uses up source frames about ten times as fast.
    map.getChild (0).setProperty (SampleIds::Root, 40, nullptr);
    map.getChild (0).setProperty (SampleIds::LoKey, 40, nullptr);
    map.getChild (0).setProperty (SampleIds::HiKey, 80, nullptr);

    sampler.loadSampleMapFromValueTree (map);
    sampler.updateMemoryFigure();

    // 2^(40/12) is about 10.08, so a block needs 512 x 1.2 x 10.08, or 6193 frames, plus the
    // interpolation margin. That is more than the usual eight blocks, 4096 frames, so the pitch
    // decides the size.
    EXPECT_EQ (sampler.getTemporaryVoiceBuffer()->getNumSamples(),
               juce::roundToInt (512 * 1.2 * std::pow (2.0, 40.0 / 12.0)) + StreamingSamplerVoice::interpolationMargin);
}

TEST_F (ModulatorSamplerMaps, AKeyRangeRaisedFarAboveTheRootHoldsTheSoundInMemoryWhole)
{
    sampler.loadSampleMapFromValueTree (makeMap (1));
    // The pointer is kept across the property change below, so the test relies on the sound being
    // updated in place and not replaced.
    auto* mic = sampler.getSamplerSound (0)->getMicPosition (0);
    ASSERT_FALSE (mic->isEntireSampleLoaded());

    // 40 semitones above the root is a ratio above the streaming limit of 8: streamed, the
    // top keys would play at the limit, out of tune.
    sampler.getSampleMap()->getTree().getChild (0).setProperty (SampleIds::HiKey, 100, nullptr);

    // The edit goes straight to the live map tree, and the sound follows while the message loop
    // runs. makeMap puts the root on key 60, so a top key of 100 is the 40 semitones.
    EXPECT_TRUE (testing::runMessageLoopUntil ([mic] { return mic->isEntireSampleLoaded(); }, 3000));
    EXPECT_EQ (mic->getPreloadBuffer().getNumSamples(), mapFileLength);
    EXPECT_GE (sampler.getTemporaryVoiceBuffer()->getNumSamples(),
               juce::roundToInt (512 * 1.2 * std::pow (2.0, 40.0 / 12.0)));
}

TEST_F (ModulatorSamplerMaps, APreloadSmallerThanAHostBlockIsRaisedToTheBlock)
{
    sampler.loadSampleMapFromValueTree (makeMap (2));

    sampler.setAttribute (ModulatorSampler::PreloadSize, 128.0f, withoutNotification);
    // The attribute still reads back the 128 that was asked for. Only the size used by the sounds
    // is raised to the block, so the request is not lost.
    EXPECT_EQ (sampler.getAttribute (ModulatorSampler::PreloadSize), 128.0f);
    forEachSample (sampler, [] (StreamingSamplerSound& s) { EXPECT_EQ (s.getPreloadSize(), 512); });

    // A host that grows its blocks gets longer preloads.
    sampler.prepareToPlay (44100.0, 4096);
    // The stored request is still 128, so the 4096 frames come from the new block size alone.
    forEachSample (sampler, [] (StreamingSamplerSound& s) { EXPECT_EQ (s.getPreloadSize(), 4096); });
}

TEST_F (ModulatorSamplerMaps, ALoadedMapPreloadsTheScaledSizeAndAtLeastOneHostBlock)
{
    // The factor is applied before the raise to the host block of 512. The last row shows the
    // order: 256 x 2 = 512 already fills a block, while raising first and doubling afterwards
    // would give 1024.
    const struct { int preloadSize; int scaleFactor; int expected; } cases[] =
    {
        { 128,  1, 512 },       // raised to the host block
        { 2048, 2, 4096 },      // the disk mode's factor
        { 256,  2, 512 },
    };

    for (const auto& c : cases)
    {
        // Set while the sampler holds no sounds: only the load applies them.
        sampler.clearSampleMap (withoutNotification);
        sampler.setAttribute (ModulatorSampler::PreloadSize, (float) c.preloadSize, withoutNotification);
        sampler.setPreloadMultiplier (c.scaleFactor);

        sampler.loadSampleMapFromValueTree (makeMap (2));
        ASSERT_EQ (sampler.getNumSounds(), 2);

        forEachSample (sampler, [&c] (StreamingSamplerSound& s)
        {
            EXPECT_EQ (s.getPreloadSize(), c.expected) << "preload " << c.preloadSize << " x " << c.scaleFactor;
        });
    }

    sampler.setPreloadMultiplier (1);
}

TEST_F (ModulatorSamplerMaps, APreviewPlaysTheFileFromItsOffsetWithTheSoundsVolume)
{
    auto map = makeMap (1);
    // Minus 6 dB is a gain of about 0.501, far enough from 1 that a preview ignoring the volume
    // fails the comparison.
    map.getChild (0).setProperty (SampleIds::Volume, -6, nullptr);
    sampler.loadSampleMapFromValueTree (map);
    auto* sound = sampler.getSamplerSound (0);
    ASSERT_NE (sound, nullptr);

    // A microphone index beyond the positions takes the last one.
    sampler.setPreviewSound (sound, 5, 100);
    EXPECT_EQ (sampler.getPreviewSound(), sound);

    // Copies the audio, because the callback only gets a reference to it.
    struct Catcher  : public BufferPreviewListener
    {
        void previewStateChanged (bool, const juce::AudioSampleBuffer& b) override    { buffer.makeCopyOf (b); }
        juce::AudioSampleBuffer buffer;
    } catcher;

    // Adding a listener is enough to be handed the current preview, so the buffer can be checked
    // right after. The listener is removed before the local object goes out of scope.
    mc.addPreviewListener (&catcher);
    mc.removePreviewListener (&catcher);

    ASSERT_EQ (catcher.buffer.getNumSamples(), mapFileLength - 100);

    const auto file = testing::createTestSignal (2, mapFileLength);
    const auto gain = juce::Decibels::decibelsToGain (-6.0f);

    // A step of 997 frames samples the whole length with about 20 checks. Frame i of the preview
    // is frame i + 100 of the file, because the preview starts at the offset.
    for (int i = 0; i < catcher.buffer.getNumSamples(); i += 997)
        EXPECT_NEAR (catcher.buffer.getSample (0, i), file.getSample (0, i + 100) * gain, 1.0e-3f) << i;

    sampler.setPreviewSound (nullptr, 0);
    EXPECT_EQ (sampler.getPreviewSound(), nullptr);
}

TEST_F (ModulatorSamplerMaps, APreviewAppliesTheSoundsGainEnvelope)
{
    sampler.loadSampleMapFromValueTree (makeMap (1));
    auto* sound = sampler.getSamplerSound (0);
    ASSERT_NE (sound, nullptr);

    // A flat curve at a quarter.
    juce::Array<juce::var> points;
    // Both points have 0.25 as their second value, which makes the curve flat, so a single gain
    // holds along the sound.
    points.add (juce::Array<juce::var> { 0.0f, 0.25f, 0.5f });
    points.add (juce::Array<juce::var> { 1.0f, 0.25f, 0.5f });
    const auto curve = Table::convertArrayToBase64 (points);
    sound->setSampleProperty (SampleIds::GainTable, curve, false);
    // Applies the value directly after storing it, so the envelope exists for the next check
    // without a run of the message loop.
    sound->applyPropertyValue (SampleIds::GainTable, curve);
    ASSERT_TRUE (sound->hasEnvelope (ModulatorSamplerSound::EnvelopeTable::Gain));

    // The gain is read from the envelope and not assumed to be 0.25, so the test doesn't depend on
    // how curve values map to gain. The bound of 0.9 makes sure that a preview without the
    // envelope would fail.
    const auto gain = sound->getEnvelopeValue (ModulatorSamplerSound::EnvelopeTable::Gain, 1000.0);
    ASSERT_LT (gain, 0.9f);

    struct Catcher  : public BufferPreviewListener
    {
        void previewStateChanged (bool, const juce::AudioSampleBuffer& b) override    { buffer.makeCopyOf (b); }
        juce::AudioSampleBuffer buffer;
    } catcher;

    sampler.setPreviewSound (sound, 0);
    mc.addPreviewListener (&catcher);
    mc.removePreviewListener (&catcher);
    ASSERT_EQ (catcher.buffer.getNumSamples(), mapFileLength);

    const auto file = testing::createTestSignal (2, mapFileLength);

    for (int i = 1000; i < catcher.buffer.getNumSamples() - 1000; i += 997)
        EXPECT_NEAR (catcher.buffer.getSample (0, i), file.getSample (0, i) * gain, 1.0e-3f) << i;

    sampler.setPreviewSound (nullptr, 0);
}

TEST_F (ModulatorSamplerMaps, APlayingPreviewMovesTheSamplersPlaybackPositionWithinThePlayedRange)
{
    auto map = makeMap (1);
    map.getChild (0).setProperty (SampleIds::SampleStart, 1000, nullptr);
    sampler.loadSampleMapFromValueTree (map);
    auto* sound = sampler.getSamplerSound (0);
    ASSERT_NE (sound, nullptr);
    // The position is a fraction of the played range, from the sample start to the end of the
    // file: 20000 - 1000 = 19000 frames.
    const auto playedLength = (double) (mapFileLength - 1000);

    // A value outside the played range, so a position left untouched by the preview cannot pass
    // for a correct one.
    sampler.setPlaybackPosition (-1.0);
    sampler.setPreviewSound (sound, 0, 3000);
    ASSERT_EQ (mc.getPreviewBufferPosition(), 0);

    juce::AudioSampleBuffer block (2, 512);

    for (int i = 1; i <= 3; ++i)
    {
        block.clear();
        mc.getBufferPreview().mixThroughInstrument (block, block.getNumSamples());

        const auto played = mc.getPreviewBufferPosition();
        ASSERT_GT (played, 0);
        // The preview offset of 3000 counts from the start of the file, so the sample start is
        // taken off. If 512 frames had played, the position would be (3000 - 1000 + 512) / 19000,
        // about 0.132.
        EXPECT_DOUBLE_EQ (sampler.getPlaybackPosition(), (3000 - 1000 + played) / playedLength) << "block " << i;
    }

    sampler.setPreviewSound (nullptr, 0);
}

TEST_F (ModulatorSamplerMaps, TheEnvelopeFilterLivesFromTheFirstRequestUntilTheSoundsGo)
{
    sampler.loadSampleMapFromValueTree (makeMap (1));
    EXPECT_EQ (sampler.getEnvelopeFilter(), nullptr);

    // Loading sounds doesn't create the bank; it has to be requested. The order has not been set
    // yet, and the bank starts with one stage.
    sampler.createEnvelopeFilter();
    auto* first = sampler.getEnvelopeFilter();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getNumActiveStages(), 1);

    // The order is stored and read back, and sets the stages of the bank.
    sampler.setAttribute (ModulatorSampler::LowPassEnvelopeOrder, 18.0f, withoutNotification);
    EXPECT_EQ (sampler.getAttribute (ModulatorSampler::LowPassEnvelopeOrder), 18.0f);
    EXPECT_EQ (sampler.getEnvelopeFilter()->getNumActiveStages(), 3);

    // A new block size brings a new bank prepared for it.
    sampler.prepareToPlay (44100.0, 1024);
    // Asks the sampler for the bank again, since the earlier pointer may refer to one that has
    // been replaced.
    EXPECT_NE (sampler.getEnvelopeFilter(), nullptr);

    sampler.clearSampleMap (withoutNotification);
    EXPECT_EQ (sampler.getEnvelopeFilter(), nullptr);
}

TEST_F (ModulatorSamplerMaps, TheLowPassEnvelopeOrderSetsTheFilterStagesOfTheBankAndOfEveryNewOne)
{
    sampler.loadSampleMapFromValueTree (makeMap (1));
    sampler.createEnvelopeFilter();

    // Each stage is a one-pole filter of 6 dB per octave; the bank has one to five of them.
    const struct { float order; int stages; } cases[] = {
        { 0.0f, 1 }, { 6.0f, 1 }, { 12.0f, 2 }, { 20.0f, 3 }, { 24.0f, 4 }, { 30.0f, 5 }, { 60.0f, 5 }
    };

    for (const auto& c : cases)
    {
        sampler.setAttribute (ModulatorSampler::LowPassEnvelopeOrder, c.order, withoutNotification);
        EXPECT_EQ (sampler.getEnvelopeFilter()->getNumActiveStages(), c.stages) << "order " << c.order;

        // Checks the second route to the same count: a bank created after the order was set must
        // take over the stored order and not start again with one stage.
        sampler.createEnvelopeFilter();
        EXPECT_EQ (sampler.getEnvelopeFilter()->getNumActiveStages(), c.stages) << "new bank, order " << c.order;
    }
}

TEST_F (ModulatorSamplerMaps, AnOrderBeyondTheWholeNumbersKeepsItsSignInTheStagesAndTheReadBack)
{
    sampler.loadSampleMapFromValueTree (makeMap (1));
    sampler.createEnvelopeFilter();

    // Orders whose value / 6 or value itself leaves the range of int.
    const struct { float value; int stages; } cases[] = {
        { 1.0e10f, 5 }, { 1.3e10f, 5 }, { 1.0e30f, 5 }, { -1.3e10f, 1 }, { -1.0e30f, 1 }
    };

    for (const auto& c : cases)
    {
        sampler.setAttribute (ModulatorSampler::LowPassEnvelopeOrder, c.value, withoutNotification);
        EXPECT_EQ (sampler.getEnvelopeFilter()->getNumActiveStages(), c.stages) << "value " << c.value;

        const auto readBack = sampler.getAttribute (ModulatorSampler::LowPassEnvelopeOrder);
        // The exact value need not survive, only its sign and a large size. A wrapped conversion
        // would typically turn a large positive order into a negative one.
        EXPECT_EQ (readBack > 0.0f, c.value > 0.0f) << "value " << c.value << " reads back " << readBack;
        EXPECT_GE (std::abs (readBack), 1.0e9f) << "value " << c.value;
    }
}

TEST_F (ModulatorSamplerMaps, APreloadErrorIsLoggedAndShownOnTheOverlayAsACustomError)
{
   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit below leaves";
   #elif defined (__has_feature)
    #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer) || __has_feature (memory_sanitizer)
     // The feature test sits in its own nested condition because a compiler without __has_feature
     // could not parse the call, even behind a defined check in the same expression.
     GTEST_SKIP() << "the sanitizers reserve more address space than the limit below leaves";
    #endif
   #endif

    // The file claims about 268 million frames, more than the address space allowed below can hold.
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (files[0].loadFileAsData (bytes));
        auto* data = static_cast<char*> (bytes.getData());
        // Stops the search 8 bytes before the end, so the four-byte tag and the four-byte size
        // after it both lie inside the buffer when the size is overwritten.
        const auto end = data + bytes.getSize() - 8;
        const char tag[] = "data";
        auto* chunk = std::search (data, end, tag, tag + 4);
        ASSERT_NE (chunk, end);
        // WAV files store sizes with the low byte first, so the number is swapped on hosts with
        // the opposite byte order.
        const auto claimedSize = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x7ffffff0);
        std::memcpy (chunk + 4, &claimedSize, 4);
        ASSERT_TRUE (files[0].replaceWithData (bytes.getData(), bytes.getSize()));
    }

    // Must come after the file was changed, so that the sampler reads the false length. The load
    // itself has to succeed, and the overlay check below makes sure the error comes from the later
    // step.
    sampler.loadSampleMapFromValueTree (makeMap (1));
    ASSERT_EQ (sampler.getNumSounds(), 1);
    ASSERT_NE (mc.getCurrentOverlayState(), (int) OverlayMessageBroadcaster::CustomErrorMessage);

    // Loading the whole sample then fails for want of memory.
    {
        rlimit previous {};
        ASSERT_EQ (getrlimit (RLIMIT_AS, &previous), 0);
        rlimit limited = previous;
        // The first number in statm is the size of the process in pages. Times the page size it
        // gives the address space in use, and 512 MiB more is allowed, enough for ordinary work
        // but not for the claimed sample.
        limited.rlim_cur = (rlim_t) juce::File ("/proc/self/statm").loadFileAsString().getLargeIntValue()
                             * (rlim_t) sysconf (_SC_PAGESIZE) + ((rlim_t) 512 << 20);
        ASSERT_EQ (setrlimit (RLIMIT_AS, &limited), 0);
        sampler.setAttribute (ModulatorSampler::PreloadSize, -1.0f, withoutNotification);
        // Restored before any expectation runs, because string building and test output need
        // memory too. Only the soft limit was lowered, so the process may raise it again.
        setrlimit (RLIMIT_AS, &previous);
    }

    EXPECT_EQ (mc.getCurrentOverlayState(), (int) OverlayMessageBroadcaster::CustomErrorMessage);
    const auto prefix = "Error at preloading sample " + files[0].getFullPathName() + ": ";
    const auto message = mc.getCurrentOverlayMessage();
    EXPECT_TRUE (message.startsWith (prefix)) << message;

    // The loading error's own description follows, not a second sentence about the file.
    const auto description = message.substring (prefix.length());
    EXPECT_FALSE (description.isEmpty());
    EXPECT_FALSE (description.startsWith ("Error loading sample")) << message;
}

TEST_F (ModulatorSamplerMaps, TheGroupFadeDisplayIsOfferedOnlyWithCrossfadeGroupsOn)
{
    EXPECT_FALSE (sampler.getCrossfadeModulationValues().has_value());

    sampler.setAttribute (ModulatorSampler::CrossfadeGroups, 1.0f, withoutNotification);
    // With the groups on but no modulator in the chain there is a value to show, marked as
    // inactive. An empty result means that there is no display at all.
    const auto idle = sampler.getCrossfadeModulationValues();
    ASSERT_TRUE (idle.has_value());
    EXPECT_FALSE (idle->modulationActive);

    // The handler is given the raw pointer, and the test doesn't delete the envelope itself.
    sampler.getCrossFadeChain()->getHandler()->add (new SimpleEnvelope (&mc, "Fade", 8, Modulation::GainMode), nullptr);
    const auto modulated = sampler.getCrossfadeModulationValues();
    ASSERT_TRUE (modulated.has_value());
    EXPECT_TRUE (modulated->modulationActive);

    sampler.setAttribute (ModulatorSampler::CrossfadeGroups, 0.0f, withoutNotification);
    // The envelope is still in the chain, so the attribute alone decides whether the display is
    // offered.
    EXPECT_FALSE (sampler.getCrossfadeModulationValues().has_value());
}

} // namespace orvo
