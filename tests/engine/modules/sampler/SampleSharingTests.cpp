/*
 * Checks that a sampler reloads its map when its pool stops sharing samples, so that two sounds of
 * one file go from a common microphone position to one each. The map is packed into an embedded
 * pool the way a frontend project stores it, and its audio file lies in a temporary sample folder.
 * Loading runs in the background, so each result is polled for.
 */
#include "engine/foundation/compression/BuiltInDictionaryProviders.h"
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/sampler/SampleMap.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/files/ProjectInfo.h"
#include "engine/project/pools/ModulatorSamplerSoundPool.h"
#include "tests/engine/project/support/PoolsTestSupport.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
/** Points the application-data folder (and so the sample folder) at a folder of its own. */
struct ScopedSampleFolder
{
    ScopedSampleFolder()
    {
        auto info = previous;
        // The random part keeps runs at the same time from using, or deleting, each other's
        // folder.
        info.companyName = "orvo-sharing-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        info.productName = "Test Product";
        ProjectInfo::set (info);
        FrontendHandler::getSampleLocation().createDirectory();
    }

    ~ScopedSampleFolder()
    {
        // Deleted before the old project info returns, because the location follows from the info
        // set at that moment.
        FrontendHandler::getAppDataDirectory().getParentDirectory().deleteRecursively();
        ProjectInfo::set (previous);
    }

    // Copied before the constructor's body replaces the global info.
    const ProjectInfo previous = ProjectInfo::get();
};

// The condition is tested before the clock, so one that already holds returns without sleeping.
// The calling thread sleeps in between, so the awaited work has to happen on another thread.
bool waitFor (const std::function<bool()>& condition)
{
    const auto end = juce::Time::getMillisecondCounter() + 5000;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}

/** Two sounds of the map name the same file. */
juce::ValueTree makeMapOfOneFileTwice()
{
    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "Twice", nullptr);

    for (int key : { 60, 61 })
    {
        auto sample = ModulatorSamplerSound::createSampleTree (key, key, key, 0, 127, 1);
        sample.setProperty (SampleIds::FileName, "{PROJECT_FOLDER}same.wav", nullptr);
        map.appendChild (sample, nullptr);
    }

    return map;
}

void embedSampleMap (MainController& mc, const juce::ValueTree& map)
{
    juce::MemoryBlock frame;
    // Two layers: the map is compressed with the sample map dictionary, then the pool around it
    // without one. The entry's ID gets the ".xml" that the reference used for loading ends in.
    zstd::ZCompressor<SampleMapDictionaryProvider> (2, 19).compress (map, frame);

    juce::ValueTree poolTree ("PoolData");
    juce::ValueTree entry ("Entry");
    entry.setProperty ("ID", map["ID"].toString() + ".xml", nullptr);
    entry.setProperty ("Data", frame, nullptr);
    poolTree.appendChild (entry, nullptr);

    juce::MemoryBlock poolData;
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> (2, 19).compress (poolTree, poolData);
    auto& handler = dynamic_cast<FrontendHandler&> (mc.getSampleManager().getFileHandler());
    ASSERT_TRUE (handler.restorePool (FileHandlerBase::SampleMaps, poolData).wasOk());
}
}

//==============================================================================
TEST (SampleSharing, ASamplerReloadsItsMapWhenItsPoolStopsSharingSamples)
{
    // Declared first, so it is destroyed last: the folder and project info outlast the instrument
    // that uses them.
    ScopedSampleFolder sampleFolder;
    testing::writeWavFile (FrontendHandler::getSampleLocation().getChildFile ("same.wav"), 2, 4096, 44100.0);

    registerModuleTypes();
    testing::TestInstrumentProcessor instrument;
    auto* sampler = new ModulatorSampler (&instrument, "Sampler", 4);
    instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);

    embedSampleMap (instrument, makeMapOfOneFileTwice());
    sampler->loadSampleMap (PooledFileReference (&instrument, "{PROJECT_FOLDER}Twice.xml", FileHandlerBase::SampleMaps));
    ASSERT_TRUE (waitFor ([sampler] { return sampler->getNumSounds() == 2; }));

    auto micOf = [sampler] (int i) { return sampler->getSamplerSound (i)->getMicPosition (0); };
    ASSERT_EQ (micOf (0), micOf (1));
    EXPECT_TRUE ((bool) sampler->getSamplerSound (1)->getSampleTree()[SampleIds::Duplicate]);

    auto& pool = *instrument.getSampleManager().getFileHandler().getPoolCollection().getSamplePool();
    pool.setAllowDuplicateSamples (false);

    ASSERT_TRUE (waitFor ([&]
    {
        // Held for one poll only, so the reload can go on in between. The count is checked first,
        // as the sounds may be gone while the map is being replaced.
        const juce::ScopedLock sl (instrument.getSampleManager().getSampleLock());
        return sampler->getNumSounds() == 2 && micOf (0) != micOf (1);
    }));

    EXPECT_FALSE ((bool) sampler->getSamplerSound (0)->getSampleTree()[SampleIds::Duplicate]);
    EXPECT_FALSE ((bool) sampler->getSamplerSound (1)->getSampleTree()[SampleIds::Duplicate]);
}

} // namespace orvo
