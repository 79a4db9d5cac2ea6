#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/project/files/FrontendHandler.h"
#include "scripting/api/CoreApiObjects.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvo
{
namespace
{

struct InstrumentOwner  : public ScriptEngineOwner
{
    explicit InstrumentOwner (MainController* c) : mc (c) {}
    MainController* getMainControllerForScripts() override     { return mc; }
    MainController* mc;
};

} // namespace

TEST (ScriptCoreApiRealtime, EngineConversionsAndQueriesAndColoursDoNotAllocateInACallback)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::TestInstrumentProcessor instrument;
    instrument.prepareToPlay (48000.0, 512);

    InstrumentOwner owner (&instrument);
    OrvoJavascriptEngine engine (&owner);
    ScriptingApi::registerCoreApiObjects (engine, &owner);
    engine.registerCallbackName ("onNoteOn", 1, 0.0);

    const auto r = engine.execute (R"(
        reg total = 0;

        function onNoteOn (note)
        {
            local v = Engine.getSamplesForMilliSeconds (note) + Engine.getMilliSecondsForSamples (note)
                    + Engine.getQuarterBeatsForSamples (note) + Engine.getSamplesForQuarterBeatsWithTempo (1, 120)
                    + Engine.getGainFactorForDecibels (-note) + Engine.getDecibelsForGainFactor (0.5)
                    + Engine.getPitchRatioFromSemitones (note % 12) + Engine.getFrequencyForMidiNoteNumber (note)
                    + Engine.getSampleRate() + Engine.getHostBpm() + Engine.getUptime() + Engine.getNumVoices()
                    + Engine.getMasterPeakLevel (0) + Engine.getMilliSecondsForTempo (note % 19)
                    + Colours.withAlpha (0xFF336699, 0.5) % 7;

            total = (total + v) % 100000;
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    testing::RealtimeCounts counts;
    testing::RealtimeWatch::forgetCallSites();

    std::thread audioThread ([&]
    {
        const testing::RealtimeWatch watch;

        for (int i = 0; i < 5000; ++i)
        {
            engine.setCallbackParameter (0, 0, i % 128);
            engine.executeCallback (0, nullptr);
        }

        counts = watch.getCounts();
    });

    audioThread.join();

    juce::String places;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
        places << site.describe ("executeCallback");

    EXPECT_EQ (counts.allocations, 0) << places;
    EXPECT_EQ (counts.deallocations, 0) << places;
    EXPECT_GT ((double) engine.evaluate ("total"), 0.0);
}

TEST (ScriptCoreApiRealtime, SampleReloadsFolderChangesAndPresetTagListsAreRefusedInACallback)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::TestInstrumentProcessor instrument;
    instrument.prepareToPlay (48000.0, 512);

    InstrumentOwner owner (&instrument);
    OrvoJavascriptEngine engine (&owner);
    ScriptingApi::registerCoreApiObjects (engine, &owner);
    engine.registerCallbackName ("onNoteOn", 1, 0.0);

    const auto tempFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName();
    const auto before = FrontendHandler::getSampleLocation();

    const auto r = engine.execute (juce::String (R"(
        const var folder = FileSystem.fromAbsolutePath ("TEMP");
        const var tags = ["Bass", "Lead"];
        reg calls = 0;

        function onNoteOn (note)
        {
            Engine.reloadAllSamples();
            Settings.setSampleFolder (folder);
            Engine.setUserPresetTagList (tags);
            calls = calls + 1;
        }
    )").replace ("TEMP", tempFolder));

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    testing::RealtimeCounts counts;
    testing::RealtimeWatch::forgetCallSites();

    std::thread audioThread ([&]
    {
        // The kill-state handler takes this thread for the audio callback's.
        instrument.getKillStateHandler().addThreadIdToAudioThreadList();
        const testing::RealtimeWatch watch;

        for (int i = 0; i < 200; ++i)
        {
            engine.setCallbackParameter (0, 0, i % 128);
            engine.executeCallback (0, nullptr);
        }

        counts = watch.getCounts();
        instrument.getKillStateHandler().removeThreadIdFromAudioThreadList();
    });

    audioThread.join();

    juce::String places;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
        places << site.describe ("executeCallback");

    EXPECT_EQ (counts.allocations, 0) << places;
    EXPECT_EQ (counts.deallocations, 0) << places;
    EXPECT_EQ (counts.lockWaits, 0) << places;
    EXPECT_EQ ((int) engine.evaluate ("calls"), 200);
    EXPECT_EQ (FrontendHandler::getSampleLocation(), before);
    EXPECT_TRUE (instrument.getUserPresetHandler().getTagList().isEmpty());
}

} // namespace orvo
