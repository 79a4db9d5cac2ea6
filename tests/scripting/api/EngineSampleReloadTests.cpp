/*
 * Checks that a script's reload call rebuilds a sampler's sounds from its stored sample map, and
 * how a deleted file or a new sample folder affects that. The fixture writes a sample file, packs
 * a map that refers to it into a compressed pool, restores the pool and loads the map into a
 * sampler. The tests mark the loaded sound with an edited volume, run the script and wait until
 * the edit is gone. Waiting runs the message loop, and the helpers read the sounds under the
 * sample lock.
 */
#include "CoreApiScript.h"

#include "engine/foundation/compression/BuiltInDictionaryProviders.h"
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/main_controller/services/OverlayMessageBroadcaster.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/sampler/SampleMap.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/pools/PooledFileReference.h"
#include "tests/engine/main_controller/support/SettingsTestController.h"
#include "tests/engine/sampler/streaming/StreamingFixtures.h"
#include "tests/support/MessageLoop.h"

namespace orvo
{
namespace
{

/** A compiled instrument's controller whose sampler plays "Kit.xml" from the embedded pool:
    one sample, "kick.wav", in the sample folder.
*/
struct SampleReload  : public ::testing::Test
{
    void SetUp() override
    {
        registerModuleTypes();
        FrontendHandler::getSampleLocation().createDirectory();
        // 2,048 samples here against 1,024 in the later folder test: the length tells which file
        // was loaded.
        kick = testing::writeSampleFile (FrontendHandler::getSampleLocation(), { "wav", 2, 16 }, testing::createTestSignal (2, 2048), "kick");

        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "Kit", nullptr);
        auto sample = ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1);
        // The wildcard names no fixed folder, so the same map finds the file in whichever sample
        // folder is set when it loads.
        sample.setProperty (SampleIds::FileName, "{PROJECT_FOLDER}kick.wav", nullptr);
        map.appendChild (sample, nullptr);

        juce::MemoryBlock frame;
        // The map is compressed on its own with the sample map dictionary; the tree around it is
        // compressed again below, without one.
        zstd::ZCompressor<SampleMapDictionaryProvider> (2, 19).compress (map, frame);
        juce::ValueTree poolTree ("PoolData");
        juce::ValueTree entry ("Entry");
        entry.setProperty ("ID", "Kit.xml", nullptr);
        entry.setProperty ("Data", frame, nullptr);
        poolTree.appendChild (entry, nullptr);

        juce::MemoryBlock poolData;
        zstd::ZCompressor<zstd::NoDictionaryProvider<void>> (2, 19).compress (poolTree, poolData);
        // The pool has to be restored before loadSampleMap, whose reference names the entry
        // "Kit.xml" in it.
        ASSERT_TRUE (getHandler().restorePool (FileHandlerBase::SampleMaps, poolData).wasOk());

        sampler = new ModulatorSampler (&mc, "Sampler", 8);
        mc.getMainSynthChain()->getHandler()->add (sampler, nullptr);
        sampler->loadSampleMap (PooledFileReference (&mc, "{PROJECT_FOLDER}Kit.xml", FileHandlerBase::SampleMaps));
        // The load is not taken as finished when the call returns, so no test starts before the
        // sound is there.
        ASSERT_TRUE (waitFor ([this] { return numSounds() == 1; }));
    }

    // The cast to a reference throws if the file handler is of another type.
    FrontendHandler& getHandler()      { return dynamic_cast<FrontendHandler&> (mc.getSampleManager().getFileHandler()); }

    int numSounds()
    {
        const LockHelpers::ScopedTypeLock sl (&mc, LockHelpers::SampleLock);
        return sampler->getNumSounds();
    }

    /** The volume of the first sound; 1 (no valid volume) without one. */
    int firstVolume()
    {
        // The value 1 for a missing sound keeps a wait for volume 0 from ending while the sampler
        // is still empty.
        const LockHelpers::ScopedTypeLock sl (&mc, LockHelpers::SampleLock);
        auto* s = sampler->getSamplerSound (0);
        return s != nullptr ? (int) s->getSampleProperty (SampleIds::Volume) : 1;
    }

    bool waitFor (const std::function<bool()>& condition)  { return testing::runMessageLoopUntil (condition, 10000); }

    // Members are destroyed in reverse order, so the folder outlives the controller and the
    // controller outlives the script.
    testing::ScopedSettingsFolder folder;
    testing::SettingsTestController mc { false };
    CoreApiScript script { &mc };
    ModulatorSampler* sampler = nullptr;
    juce::File kick;
};

TEST_F (SampleReload, ReloadingAllSamplesRestoresEverySamplerFromItsMap)
{
    // The edit changes the loaded sound but not the map, so -12 marks the old sound and 0 a
    // rebuilt one.
    sampler->getSamplerSound (0)->setSampleProperty (SampleIds::Volume, -12, false);
    ASSERT_EQ (firstVolume(), -12);

    EXPECT_EQ (script.run ("Engine.reloadAllSamples();"), "");

    // The sound is built anew from the stored map, without the edit.
    EXPECT_TRUE (waitFor ([this] { return firstVolume() == 0; })) << firstVolume();
    EXPECT_EQ (numSounds(), 1);
    EXPECT_NE (mc.getCurrentOverlayState(), (int) OverlayMessageBroadcaster::SamplesNotFound);
}

TEST_F (SampleReload, AMissingSampleShowsTheOverlayBeforeTheReload)
{
    ASSERT_TRUE (kick.deleteFile());

    EXPECT_EQ (script.run ("Engine.reloadAllSamples();"), "");

    // The overlay is read straight after the script, without a wait.
    EXPECT_EQ (mc.getCurrentOverlayState(), (int) OverlayMessageBroadcaster::SamplesNotFound);
    EXPECT_EQ (mc.getCurrentOverlayMessage(), "The sample " + kick.getFullPathName() + " was not found.");
}

TEST_F (SampleReload, ANewSampleFolderIsLinkedAndItsSamplesLoaded)
{
    const auto elsewhere = folder.companyFolder.getChildFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    testing::writeSampleFile (elsewhere, { "wav", 2, 16 }, testing::createTestSignal (2, 1024), "kick");
    const auto before = FrontendHandler::getSampleLocation();

    // Nothing that is no existing folder changes the link.
    const char* refused[] =
    {
        "Settings.setSampleFolder (\"ELSEWHERE\");",
        "Settings.setSampleFolder (FileSystem.fromAbsolutePath (\"ELSEWHERE/kick.wav\"));",
        "Settings.setSampleFolder (FileSystem.fromAbsolutePath (\"ELSEWHERE/none\"));",
    };

    for (auto* code : refused)
    {
        // The first case names an existing folder, but as text instead of a file object; the
        // others are a file and a folder that does not exist.
        EXPECT_EQ (script.run (juce::String (code).replace ("ELSEWHERE", elsewhere.getFullPathName())), "") << code;
        EXPECT_EQ (FrontendHandler::getSampleLocation(), before) << code;
    }

    sampler->getSamplerSound (0)->setSampleProperty (SampleIds::Volume, -12, false);
    EXPECT_EQ (script.run ("Settings.setSampleFolder (FileSystem.fromAbsolutePath (\"" + elsewhere.getFullPathName() + "\"));"), "");

    EXPECT_EQ (FrontendHandler::getSampleLocation(), elsewhere);
    // The wait ends before the lock below is taken, because firstVolume takes the same lock and
    // the load may need it.
    EXPECT_TRUE (waitFor ([this] { return firstVolume() == 0; })) << firstVolume();

    // The reloaded sound reads the file of the new folder (1024 samples long).
    const LockHelpers::ScopedTypeLock sl (&mc, LockHelpers::SampleLock);
    ASSERT_NE (sampler->getSamplerSound (0), nullptr);
    EXPECT_EQ (sampler->getSamplerSound (0)->getMicPosition (0)->getFileLength(), 1024);
}

} // namespace
} // namespace orvo
