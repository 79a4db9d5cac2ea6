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
        FrontendHandler::getAppDataDirectory().getParentDirectory().deleteRecursively();
        ProjectInfo::set (previous);
    }

    const ProjectInfo previous = ProjectInfo::get();
};

} // namespace

TEST (SfzImporterPlaying, AnImportedRegionPlaysEachKeyAtItsPitch)
{
    ScopedSfzSampleFolder sampleFolder;
    SamplerRig rig;

    // A sine of 441 Hz as the C3 of the instrument, in a folder of the sample folder.
    const auto instrumentFolder = FrontendHandler::getSampleLocation().getChildFile ("Sine Kit");
    rig.folder.deleteRecursively();
    rig.folder = instrumentFolder.getChildFile ("Samples");
    rig.folder.createDirectory();
    rig.writeFile ("sine c3", SamplerRig::makeSine (44100, 100.0));

    const auto sfz = instrumentFolder.getChildFile ("kit.sfz");
    sfz.replaceWithText ("<control> default_path=Samples\\\r\n"
                         "<group> lokey=48 hikey=72\r\n"
                         "<region> sample=sine c3.wav pitch_keycenter=c3\r\n");

    SfzImporter importer (sfz, rig.sampler);
    const auto tree = importer.importSfz();

    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0)["FileName"].toString(), "{PROJECT_FOLDER}Sine Kit/Samples/sine c3.wav");
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return rig.sampler->getNumSounds() == 1; }));
    rig.setNonRealtime (true);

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
        EXPECT_NEAR (measured, c.frequency, c.frequency * 0.002);
    }
}

} // namespace orvo
