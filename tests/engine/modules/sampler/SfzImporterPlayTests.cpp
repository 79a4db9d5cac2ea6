/*
 * Checks by sound that SFZ text, once imported into a sampler, plays the right keys, pitches and
 * loops. Each test redirects the sample folder, places the rig's folder inside it, writes
 * generated audio there, imports SFZ text that names those files, waits until the sampler reports
 * the expected number of sounds, and measures what the rig renders. That order matters: the folder
 * must be redirected before a path is asked for, and the samples must exist before the import. The
 * last test compares two renders with each other instead of measuring a frequency.
 */
#include "engine/modules/sampler/SfzImporter.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/files/ProjectInfo.h"
#include "tests/engine/modules/sampler/support/SamplerRig.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using testing::SamplerRig;

/** Points the sample folder at a folder of its own: a map plays only samples from there. */
struct ScopedSfzSampleFolder
{
    // The initialiser of previous runs before this body, so the old project info is already saved
    // when it is replaced. The random part of the company name gives each instance its own folder.
    ScopedSfzSampleFolder()
    {
        auto info = previous;
        info.companyName = "orvo-sfz-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        info.productName = "Test Product";
        ProjectInfo::set (info);
        FrontendHandler::getSampleLocation().createDirectory();
    }

    ~ScopedSfzSampleFolder()
    {
        // Must come before the old info is restored: the path follows the current project info, so
        // the other order would delete the folder above the previous project's data.
        FrontendHandler::getAppDataDirectory().getParentDirectory().deleteRecursively();
        ProjectInfo::set (previous);
    }

    const ProjectInfo previous = ProjectInfo::get();
};

/** Writes the SFZ text beside the rig's sample folder, imports it into the rig's sampler and
    waits for its sounds.
*/
juce::ValueTree importIntoRig (SamplerRig& rig, const juce::String& sfzText, int numSounds)
{
    // Fixed to "Kit", so callers first use moveRigFolderInto with that name. In the SFZ text,
    // paths start from this folder, as in Samples/cycle.wav.
    const auto instrumentFolder = FrontendHandler::getSampleLocation().getChildFile ("Kit");
    const auto sfz = instrumentFolder.getChildFile ("kit.sfz");
    sfz.replaceWithText (sfzText);

    SfzImporter importer (sfz, rig.sampler);
    auto tree = importer.importSfz();
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value. On a timeout the test goes on and is still marked as failed.
    EXPECT_TRUE (SamplerRig::waitFor ([&] { return rig.sampler->getNumSounds() == numSounds; }));
    rig.setNonRealtime (true);
    return tree;
}

// Call this before writing samples, since the rig's old folder is deleted with its contents.
// Creating Samples also creates the instrument folder above it, where the SFZ file goes.
void moveRigFolderInto (SamplerRig& rig, const juce::String& instrumentName)
{
    rig.folder.deleteRecursively();
    rig.folder = FrontendHandler::getSampleLocation().getChildFile (instrumentName).getChildFile ("Samples");
    rig.folder.createDirectory();
}

} // namespace

TEST (SfzImporterPlaying, AKitWrittenOneGroupPerDrumSoundsOnEveryHit)
{
    ScopedSfzSampleFolder sampleFolder;
    SamplerRig rig;
    moveRigFolderInto (rig, "Kit");
    rig.writeFile ("kick", SamplerRig::makeSine (4096, 100.0));
    rig.writeFile ("snare", SamplerRig::makeSine (4096, 50.0));

    importIntoRig (rig, "<control> default_path=Samples/\n"
                        "<group> key=36\n<region> sample=kick.wav\n"
                        "<group> key=38\n<region> sample=snare.wav\n", 2);

    // Alternates the two keys over several hits, because a drum that sounded on its first hit only
    // would pass a single round.
    for (int hit = 0; hit < 4; ++hit)
    {
        for (int note : { 36, 38 })
        {
            SCOPED_TRACE ("hit " + juce::String (hit) + " of key " + juce::String (note));
            const auto played = rig.render (SamplerRig::noteOnAndOff (note, 100, 1024), 2048, 512);
            EXPECT_GT (played.getMagnitude (0, 0, played.getNumSamples()), 0.1f);
        }
    }
}

TEST (SfzImporterPlaying, ALoopEndsAfterItsLastSample)
{
    ScopedSfzSampleFolder sampleFolder;
    SamplerRig rig;
    moveRigFolderInto (rig, "Kit");

    // A cycle of 100 samples (441 Hz), looped over its samples 0 to 99.
    rig.writeFile ("cycle", SamplerRig::makeSine (1000, 100.0));

    // loop_end names the last sample played, so 0 to 99 is 100 samples, one full cycle: 44100 /
    // 100 = 441 Hz. Treating the end as exclusive would loop 99 samples and give about 445.5 Hz,
    // well outside the tolerance of 0.5 Hz.
    importIntoRig (rig, "<region> sample=Samples/cycle.wav pitch_keycenter=60"
                        " loop_mode=loop_continuous loop_start=0 loop_end=99\n", 1);

    const auto played = rig.render (SamplerRig::noteOnAndOff (60, 100, 0), 16384, 512);

    // Long after the sample's 1,000 samples: only the loop sounds.
    const auto measured = testing::measureFrequency (played.getReadPointer (0, 4096), 8192, SamplerRig::sampleRate);
    EXPECT_NEAR (measured, 441.0, 0.5);
}

TEST (SfzImporterPlaying, AnImportedRegionPlaysEachKeyAtItsPitch)
{
    ScopedSfzSampleFolder sampleFolder;
    SamplerRig rig;

    // A sine of 441 Hz as the middle C of the instrument, in a folder of the sample folder.
    const auto instrumentFolder = FrontendHandler::getSampleLocation().getChildFile ("Sine Kit");
    rig.folder.deleteRecursively();
    rig.folder = instrumentFolder.getChildFile ("Samples");
    rig.folder.createDirectory();
    rig.writeFile ("sine c3", SamplerRig::makeSine (44100, 100.0));

    const auto sfz = instrumentFolder.getChildFile ("kit.sfz");
    // Mixes several spellings: a backslash in the path, CRLF line ends, a space in the sample
    // name, a key written as a note name and a key range inherited from the group. The c3 in the
    // file name must not override pitch_keycenter.
    sfz.replaceWithText ("<control> default_path=Samples\\\r\n"
                         "<group> lokey=48 hikey=72\r\n"
                         "<region> sample=sine c3.wav pitch_keycenter=c4\r\n");

    SfzImporter importer (sfz, rig.sampler);
    const auto tree = importer.importSfz();

    // Fatal, because the next check reads child 0.
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0)["FileName"].toString(), "{PROJECT_FOLDER}Sine Kit/Samples/sine c3.wav");
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return rig.sampler->getNumSounds() == 1; }));
    rig.setNonRealtime (true);

    // A frequency of 0 stands for exact silence: key 73 lies just above hikey=72. The others are
    // an octave either side of the root, so 441 Hz doubles to 882 or halves to 220.5.
    const struct { int note; double frequency; } cases[] = { { 60, 441.0 }, { 72, 882.0 }, { 48, 220.5 }, { 73, 0.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        const auto played = rig.render (SamplerRig::noteOnAndOff (c.note, 100, 0), 8192, 512);

        if (c.frequency == 0.0)
        {
            EXPECT_EQ (played.getMagnitude (0, 0, played.getNumSamples()), 0.0f);
            continue;
        }

        // Measured after the attack, where the envelope is flat.
        const auto measured = testing::measureFrequency (played.getReadPointer (0, 2048), 6144, SamplerRig::sampleRate);
        // Allows 0.2 percent, 0.88 Hz at 441 Hz, while a neighbouring semitone is about 26 Hz
        // away.
        EXPECT_NEAR (measured, c.frequency, c.frequency * 0.002);
    }
}

} // namespace orvo

namespace orvo
{

TEST (SfzImporterPlaying, TwoSamplersHoldingOneImportedMapStreamItsLoopAsTheSampleHeldInMemory)
{
    // Both samplers share the map's sounds through the pool. The loop's start and length are
    // whole streaming buffers, so that reads start exactly on the loop's end after the first
    // pass; the streamed output must match the one rendered from the sample held in memory,
    // frame by frame.
    ScopedSfzSampleFolder sampleFolder;
    SamplerRig rig;
    moveRigFolderInto (rig, "Kit");

    constexpr int length = 60000, loopStart = 8192, loopLength = 16384;
    juce::AudioBuffer<float> signal (2, length);
    // Noise doesn't repeat the way a sine does, so a read that is off by even one frame shows up.
    // The fixed seed keeps the signal the same on every run.
    juce::Random random (7);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            signal.setSample (ch, i, random.nextFloat() - 0.5f);

    rig.writeFile ("noise", signal);

    auto* second = new ModulatorSampler (&rig.instrument, "Second", 8);
    second->ensureDefaultEnvelope();
    rig.instrument.getMainSynthChain()->getHandler()->add (second, nullptr);

    // The end is inclusive: 8192 + 16384 - 1 = 24575, after which playback returns to 8192.
    const juce::String sfzText = "<region> sample=Samples/noise.wav pitch_keycenter=60 loop_mode=loop_continuous"
                                 " loop_start=" + juce::String (loopStart) + " loop_end=" + juce::String (loopStart + loopLength - 1) + "\n";
    importIntoRig (rig, sfzText, 1);

    {
        // Reads the kit.sfz that importIntoRig has just written, so it has to follow that call.
        SfzImporter importer (FrontendHandler::getSampleLocation().getChildFile ("Kit").getChildFile ("kit.sfz"), second);
        importer.importSfz();
        ASSERT_TRUE (SamplerRig::waitFor ([&] { return second->getNumSounds() == 1; }));
    }

    // Run before both renders, so that they differ in preload size and not in mode.
    const auto setNonRealtime = [&]
    {
        rig.setNonRealtime (true);

        for (int i = 0; i < second->getNumVoices(); ++i)
            static_cast<ModulatorSamplerVoice*> (second->getVoice (i))->setNonRealtime (true);
    };

    // The second sampler preloads more of the shared sounds than the first expects.
    second->setPreloadSize (3 * rig.sampler->getEffectivePreloadSize() / 2);
    ASSERT_TRUE (rig.renderUntilWaitingChangesRan());
    // Without this check, a sample already held whole in memory would make the comparison below
    // meaningless.
    ASSERT_FALSE (rig.sampler->getSamplerSound (0)->getMicPosition (0)->isEntireSampleLoaded());

    setNonRealtime();
    // Long enough to pass the loop's end six times at the root key, first at frame 24576 and last
    // at 106496.
    constexpr int numToRender = 120000;

    const auto render = [&]
    {
        // Clears voices left from the render before, so both renders start alike.
        second->resetAllVoices();
        return rig.render (SamplerRig::noteOnAndOff (60, 100, 0), numToRender, 512);
    };

    const auto streamed = render();

    // A preload size of -1 loads the entire sample, as the assertion after the waiting changes
    // confirms.
    for (auto* s : { rig.sampler, second })
        s->setPreloadSize (-1);

    ASSERT_TRUE (rig.renderUntilWaitingChangesRan());
    ASSERT_TRUE (rig.sampler->getSamplerSound (0)->getMicPosition (0)->isEntireSampleLoaded());
    setNonRealtime();

    const auto inMemory = render();
    // Two silent renders would also match, so the reference must be audible, here at frames beyond
    // the first pass.
    ASSERT_GT (inMemory.getMagnitude (0, 40000, 8192), 0.1f) << "the loop sounds";

    for (int ch = 0; ch < 2; ++ch)
    {
        // -1 means that no frame differed; the count only feeds the failure message.
        int firstDifference = -1, numDifferent = 0;

        for (int i = 0; i < numToRender; ++i)
        {
            if (std::abs (streamed.getSample (ch, i) - inMemory.getSample (ch, i)) > 1.0e-5f)
            {
                if (firstDifference < 0)
                    firstDifference = i;

                ++numDifferent;
            }
        }

        EXPECT_EQ (firstDifference, -1) << "channel " << ch << ": " << numDifferent << " frames differ";
    }

    rig.instrument.getMainSynthChain()->getHandler()->remove (second);
}

} // namespace orvo
