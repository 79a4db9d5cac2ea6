/*
 * Builds instruments from the project data compiled into the program and checks what arrives in
 * the engine: the module tree, the sample bank, the resource pools, the factory preset, the
 * external files and the saved settings. Tests either go through createFrontendProcessor, which
 * takes the embedded project as it is, or through the EmbeddedResourcesTest fixture, which changes
 * a copy of the resources before it constructs the processor. What a test needs on disk has to be
 * there before the instrument is created, because the processor looks for samples, pool files,
 * presets and settings while it starts. A ScopedSettingsFolder is declared ahead of the
 * instrument, so it is destroyed after it.
 */
#include "app/embedded/EmbeddedProject.h"
#include "app/embedded/FrontendProcessorFactory.h"
#include "app/frontend/FrontendProcessor.h"
#include "engine/main_controller/fonts/CustomFontCollection.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/main_controller/settings/OrvoSettingsData.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/pools/PoolCollection.h"
#include "engine/project/presets/UserPresetHelpers.h"
#include "tests/app/frontend/support/SinePreset.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/AudioRendering.h"
#include "tests/support/DefaultProject.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
constexpr double sampleRate = 44100.0;
// The note times and measuring windows below are counted from this size: two blocks are 1024
// samples, and the 16384 rendered for a note are 32 blocks.
constexpr int blockSize = 512;

constexpr const char* imageName = "Logo.png";
constexpr const char* midiFileName = "Note.mid";
constexpr const char* sampleMapName = "Pluck.xml";
constexpr const char* factoryPresetName = "Init.preset";

juce::File getProjectFolder()
{
    return testing::getDefaultProjectFolder();
}

FrontendHandler& getFrontendHandler (FrontendProcessor& p)
{
    // The cast is to a reference, so a file handler of another type throws std::bad_cast here
    // instead of giving callers a null to check.
    return dynamic_cast<FrontendHandler&> (p.getSampleManager().getFileHandler());
}

/** Plays one note and answers the output; the note starts after the first two blocks and
    ends after 12288 samples. Three seconds more are rendered, so that the release and the
    reverb's tail end before the next note.
*/
juce::AudioSampleBuffer renderNote (FrontendProcessor& instrument, int key, juce::uint8 velocity)
{
    instrument.prepareToPlay (sampleRate, blockSize);

    // The first block after the build carries the rebuild's all-notes-off; the note comes later.
    juce::MidiBuffer midi;
    // With blocks of 512 samples the note starts at sample 1024 and sounds for 11264 samples, up
    // to the note-off at 12288.
    midi.addEvent (juce::MidiMessage::noteOn (1, key, velocity), 2 * blockSize);
    midi.addEvent (juce::MidiMessage::noteOff (1, key), 12288);
    const auto output = testing::renderInBlocks (instrument, midi, 16384, blockSize);
    // This output is thrown away. The call advances the instrument by 132300 samples, so that the
    // leading silence checked for the next key isn't filled by this one.
    testing::renderInBlocks (instrument, {}, 3 * (int) sampleRate, blockSize);
    return output;
}

/** Plays keys on and between the roots of the sample bank and checks that each sounds, on
    both channels, at its own pitch.
*/
void expectEachKeyAtItsPitch (FrontendProcessor& instrument)
{
    // Successive notes run on the same instrument, so a voice left hanging by one key would show
    // up in the silence check of the next.
    for (const int key : { 36, 48, 60, 62, 72, 84 })
    {
        const auto output = renderNote (instrument, key, 127);

        // The comparison is exact: before the note-on at 1024 the left channel has to be digital
        // silence, not merely quiet.
        EXPECT_EQ (output.getMagnitude (0, 0, 2 * blockSize), 0.0f) << "key " << key;

        for (int channel = 0; channel < 2; ++channel)
        {
            // The window covers samples 2048 to 10239. It opens 1024 samples after the note-on,
            // past the attack, and closes before the note-off at 12288, so the release isn't
            // measured.
            EXPECT_GT (output.getRMSLevel (channel, 2048, 8192), 0.02f) << "key " << key << ", channel " << channel;

            const auto expected = testing::getKeyFrequency (key);
            // One percent is well below a semitone, which is about six percent, so a sample mapped
            // to a neighbouring key or played without transposition fails.
            EXPECT_NEAR (testing::measurePitch (output.getReadPointer (channel, 2048), 8192, sampleRate), expected, expected * 0.01)
                << "key " << key << ", channel " << channel;
        }
    }
}

// Guards against the embedded preset and the project's XML drifting apart: a change to one without
// the other fails here.
TEST (EmbeddedProject, ThePresetExpandsToTheRepositoryProjectTree)
{
    const auto file = getProjectFolder().getChildFile ("ModuleTree.xml");
    const auto xml = juce::parseXML (file);
    // parseXML gives null for a missing file as well as for malformed XML, and the tree below is
    // built from the dereferenced pointer.
    ASSERT_NE (xml, nullptr) << file.getFullPathName();

    // isEquivalentTo goes down through the children and compares types, properties and child
    // order, so a module moved within its chain counts as a difference.
    EXPECT_TRUE (EmbeddedProject::getModuleTreePreset().isEquivalentTo (juce::ValueTree::fromXml (*xml)));
}

TEST (EmbeddedProject, TheDefaultProjectPlaysItsSampleBankAtThePitchOfEachKey)
{
    // Keeps the settings files the processor reads and writes out of the user's folder.
    testing::ScopedSettingsFolder settingsFolder;
    // The bank goes in before the instrument exists, since the sample check whose result is read
    // below has already run when the factory returns.
    ASSERT_TRUE (testing::installDefaultSampleBank (FrontendHandler::getSampleLocation()));

    auto instrument = createFrontendProcessor();
    ASSERT_NE (instrument, nullptr);
    // The module tree has one processor directly under the main chain. Checking this first
    // separates a tree that failed to build from samples that failed to load.
    ASSERT_EQ (instrument->getMainSynthChain()->getHandler()->getNumProcessors(), 1);
    ASSERT_TRUE (getFrontendHandler (*instrument).areSamplesFound()) << getFrontendHandler (*instrument).getSampleProblemMessage();

    expectEachKeyAtItsPitch (*instrument);
}

TEST (EmbeddedProject, WithoutItsSampleBankTheInstrumentReportsTheMissingMonolith)
{
    testing::ScopedSettingsFolder settingsFolder;
    // The sample folder exists but stays empty, so the case is a missing monolith and not a
    // missing folder.
    ASSERT_TRUE (FrontendHandler::getSampleLocation().createDirectory());

    auto instrument = createFrontendProcessor();

    EXPECT_FALSE (getFrontendHandler (*instrument).areSamplesFound());
    EXPECT_EQ (instrument->getCurrentOverlayState(), (int) OverlayMessageBroadcaster::SamplesNotFound);
    // The message has to name the file, so that a user can tell which part of the bank is absent.
    EXPECT_TRUE (instrument->getCurrentOverlayMessage().contains ("Pluck.ch1")) << instrument->getCurrentOverlayMessage();
}

TEST (EmbeddedProject, CreatingTheInstrumentScansExpansionsAndPreloadsFoundSamples)
{
    testing::ScopedSettingsFolder settingsFolder;
    ASSERT_TRUE (testing::installDefaultSampleBank (FrontendHandler::getSampleLocation()));

    {
        // Built on its own, the instrument leaves the preload to whoever created it.
        FrontendProcessor bare ({});
        // The samples are on disk at this point, so the pending flag shows that the constructor
        // leaves the loading itself undone, while the expansions have been scanned by then.
        EXPECT_TRUE (bare.getSampleManager().isPreloadEverythingPending());
        EXPECT_TRUE (bare.getExpansionHandler().isInitialised());
    }

    auto instrument = createFrontendProcessor();
    ASSERT_NE (instrument, nullptr);
    ASSERT_TRUE (getFrontendHandler (*instrument).areSamplesFound());
    // The factory has finished the preload when it returns; the test runs no message loop in
    // between.
    EXPECT_FALSE (instrument->getSampleManager().isPreloadEverythingPending());
}

TEST (EmbeddedProject, ThePoolsHoldTheProjectsResourcesWithoutTouchingTheDisk)
{
    testing::ScopedSettingsFolder settingsFolder;

    auto instrument = createFrontendProcessor();
    auto& handler = getFrontendHandler (*instrument);
    auto& pools = handler.getPoolCollection();

    // No sample bank is installed here, so a message about samples may well be showing. The
    // critical state is the one that stands for a pool that could not be read.
    EXPECT_NE (instrument->getCurrentOverlayState(), (int) OverlayMessageBroadcaster::CriticalCustomErrorMessage) << instrument->getCurrentOverlayMessage();

    const auto image = pools.getImagePool().loadFromReference (PooledFileReference (&handler, imageName, FileHandlerBase::Images));
    ASSERT_TRUE (image.isValid());
    EXPECT_TRUE (image.getReference().isEmbeddedReference());
    // Looking at the decoded content, here the width in pixels, shows that the bytes were unpacked
    // and not just that a name was registered.
    EXPECT_EQ (image.getData()->getWidth(), 4);

    const auto midi = pools.getMidiFilePool().loadFromReference (PooledFileReference (&handler, midiFileName, FileHandlerBase::MidiFiles));
    ASSERT_TRUE (midi.isValid());
    EXPECT_TRUE (midi.getReference().isEmbeddedReference());
    EXPECT_EQ (midi.getData()->getNumTracks(), 1);

    const auto map = pools.getSampleMapPool().loadFromReference (PooledFileReference (&handler, sampleMapName, FileHandlerBase::SampleMaps));
    ASSERT_TRUE (map.isValid());
    EXPECT_EQ (map.getData()->getProperty ("ID").toString(), "Pluck");

    // Every entry was loaded at the start, from the program's own bytes.
    for (auto* pool : { (PoolBase*) &pools.getImagePool(), (PoolBase*) &pools.getMidiFilePool(), (PoolBase*) &pools.getSampleMapPool() })
    {
        // One entry per pool also shows that the loads above found the existing entry and did not
        // add a second one.
        ASSERT_EQ (pool->getNumLoadedFiles(), 1) << pool->getId().toString();
        EXPECT_TRUE (pool->getReferenceForLoadedFile (0).isEmbeddedReference());
    }

    // Pool indices double as SubDirectories values, the same way the fixture's tests index
    // resources.pools. No pool file on disk means the entries above can't have come from one.
    for (int type = 0; type < EmbeddedResources::numPools; ++type)
        EXPECT_FALSE (FrontendHandler::getPoolFile ((FileHandlerBase::SubDirectories) type).exists());
}

TEST (EmbeddedProject, TheFactoryPresetsAreWrittenIntoAMissingUserPresetFolderOnly)
{
    testing::ScopedSettingsFolder settingsFolder;
    const auto presetFolder = FrontendHandler::getPresetFolder();
    // The rest of the test depends on the folder being absent at first, since its absence is what
    // triggers the writing.
    ASSERT_FALSE (presetFolder.exists());

    // The instrument is built and destroyed in one statement; what counts is what it leaves on
    // disk.
    createFrontendProcessor().reset();
    EXPECT_TRUE (presetFolder.getChildFile (factoryPresetName).existsAsFile());

    // A user who deleted or changed the factory presets keeps the folder as it is.
    ASSERT_TRUE (presetFolder.getChildFile (factoryPresetName).deleteFile());
    // This file keeps the folder in place without the factory preset, so the second start shows
    // that the folder's existence decides and not the presence of the single presets.
    ASSERT_TRUE (presetFolder.getChildFile ("Mine.preset").replaceWithText ("<Preset/>"));

    createFrontendProcessor().reset();
    EXPECT_FALSE (presetFolder.getChildFile (factoryPresetName).exists());
    EXPECT_EQ (presetFolder.getChildFile ("Mine.preset").loadFileAsString(), "<Preset/>");
}

TEST (EmbeddedProject, TheFactoryPresetIsTheDefaultInstrumentsOwnStateAndKeepsItsSound)
{
    testing::ScopedSettingsFolder settingsFolder;
    ASSERT_TRUE (testing::installDefaultSampleBank (FrontendHandler::getSampleLocation()));

    auto instrument = createFrontendProcessor();
    // The file is there because the scoped folder held no presets when the instrument was created,
    // so the start wrote them.
    const auto presetFile = FrontendHandler::getPresetFolder().getChildFile (factoryPresetName);

    const auto stored = juce::parseXML (presetFile);
    ASSERT_NE (stored, nullptr);
    // The stored preset is compared with the live state before it is loaded. After loading, the
    // instrument would be compared with the preset's own values and a stale preset could pass.
    EXPECT_TRUE (juce::ValueTree::fromXml (*stored).isEquivalentTo (UserPresetHelpers::buildPresetTree (instrument->getMainSynthChain())));

    instrument->getUserPresetHandler().loadUserPreset (presetFile, false);
    EXPECT_EQ (instrument->getUserPresetHandler().getCurrentPresetFile(), presetFile);

    // Playing the keys after the load catches a preset that matches as data but leaves the
    // instrument silent or detuned when it is restored.
    expectEachKeyAtItsPitch (*instrument);
}

//==============================================================================
/** An instrument built from the embedded module tree with resources of the test's own. */
struct EmbeddedResourcesTest  : public ::testing::Test
{
    std::unique_ptr<FrontendProcessor> build()
    {
        // The processor gets a pointer to the fixture's member, so a test changes resources before
        // it calls this. The fixture outlives the instrument, which is a local of the test body.
        // Calling the constructor directly leaves the sample preload undone.
        return std::make_unique<FrontendProcessor> (EmbeddedProject::getModuleTreePreset(), nullptr, nullptr, &resources);
    }

    /** The project's own scripts added to a test's scripts: the module tree's script
        processors load their code from them.
    */
    static juce::ValueTree withProjectScripts (juce::ValueTree scripts)
    {
        // If the project had no such child, this would be an invalid tree and the loop would add
        // nothing.
        const auto own = EmbeddedProject::getExternalFiles().getChildWithName (GlobalScriptCompileBroadcaster::externalScriptsId);

        for (const auto& script : own)
            scripts.appendChild (script.createCopy(), nullptr);

        // A ValueTree is a handle to shared data, so the caller's tree has grown too; the return
        // value just lets the call stand inside an initialiser list. The project's scripts are
        // copied because a node can have one parent at a time.
        return scripts;
    }

    testing::ScopedSettingsFolder settingsFolder;
    // A copy for each test, so emptying a pool or replacing the external files doesn't reach the
    // next one.
    EmbeddedResources resources = EmbeddedProject::getResources();
};

TEST_F (EmbeddedResourcesTest, AMissingPoolIsReadFromItsPoolFile)
{
    auto& imageData = resources.pools[(size_t) FileHandlerBase::Images];
    const auto poolFile = FrontendHandler::getPoolFile (FileHandlerBase::Images);
    // The embedded bytes are written out in the same form the pool file has, and this must come
    // before the reset below, which leaves the block empty. An empty block is what marks a pool as
    // missing.
    ASSERT_TRUE (poolFile.replaceWithData (imageData.getData(), imageData.getSize()));
    imageData.reset();

    auto instrument = build();
    auto& images = getFrontendHandler (*instrument).getPoolCollection().getImagePool();

    EXPECT_NE (instrument->getCurrentOverlayState(), (int) OverlayMessageBroadcaster::CriticalCustomErrorMessage) << instrument->getCurrentOverlayMessage();
    ASSERT_EQ (images.getNumLoadedFiles(), 1);
    EXPECT_EQ (images.getReferenceForLoadedFile (0).getEmbeddedReference(), imageName);
}

TEST_F (EmbeddedResourcesTest, AMissingPoolWithoutPoolFileShowsTheCriticalOverlay)
{
    // Unlike the test above, no pool file is written, so there is nothing to fall back on.
    resources.pools[(size_t) FileHandlerBase::MidiFiles].reset();

    auto instrument = build();

    EXPECT_EQ (instrument->getCurrentOverlayState(), (int) OverlayMessageBroadcaster::CriticalCustomErrorMessage);
    EXPECT_EQ (instrument->getCurrentOverlayMessage(), "The file MidiResources.dat can't be found.");

    // The other pools and the module tree are there all the same.
    EXPECT_EQ (getFrontendHandler (*instrument).getPoolCollection().getImagePool().getNumLoadedFiles(), 1);
    // A pool that can't be read is reported but does not stop the construction: the tree is built
    // as usual.
    EXPECT_EQ (instrument->getMainSynthChain()->getHandler()->getNumProcessors(), 1);
}

TEST_F (EmbeddedResourcesTest, TheExternalFilesReachTheControllersServices)
{
    juce::ValueTree scripts (GlobalScriptCompileBroadcaster::externalScriptsId);
    scripts.appendChild (juce::ValueTree ("Script", { { "FileName", "lib/Helpers.js" }, { "Content", "var x = 1;" } }), nullptr);

    juce::ValueTree pages (EmbeddedMarkdownDocs::markdownDocsId);
    pages.appendChild (juce::ValueTree ("MarkdownContent", { { "ID", "{PROJECT_FOLDER}Manual.md" }, { "Content", "# Manual" } }), nullptr);

    juce::ValueTree networks (FrontendHandler::networksId);
    networks.appendChild (juce::ValueTree (FrontendHandler::networkId, { { "ID", "Chorus" } }), nullptr);

    juce::ValueTree webViews (GlobalScriptCompileBroadcaster::webViewResourcesId);
    webViews.appendChild (juce::ValueTree ("WebViewResources", { { "ID", "Help" } }), nullptr);

    // The assignment replaces the whole external tree, so whatever the module tree needs has to be
    // put back, which is why the scripts go through withProjectScripts.
    resources.externalFiles = juce::ValueTree (EmbeddedResources::externalFilesId, {}, { withProjectScripts (scripts), pages, networks, webViews });

    auto instrument = build();

    // Each group is asked for through the service that uses it, with the key under which it was
    // stored; the folder wildcard in the page's ID is part of that key.
    EXPECT_EQ (instrument->getEmbeddedScript ("lib/Helpers.js"), "var x = 1;");
    EXPECT_EQ (instrument->getEmbeddedMarkdownContent ("{PROJECT_FOLDER}Manual.md"), "# Manual");
    EXPECT_EQ (getFrontendHandler (*instrument).getEmbeddedNetwork ("Chorus")[FrontendHandler::idId].toString(), "Chorus");
    EXPECT_TRUE (instrument->getWebViewIds().contains (juce::Identifier ("Help")));
}

TEST_F (EmbeddedResourcesTest, AnEmbeddedFontThatCannotBeReadIsReportedAndTheOthersAreLoaded)
{
    juce::MemoryBlock sans;
    // The test needs a real font file at this path and stops here on a system without it.
    ASSERT_TRUE (juce::File ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").loadFileAsData (sans));

    auto font = [] (const juce::String& name, const juce::MemoryBlock& data)
    {
        // The bytes travel as a binary var with their length beside them, and the name serves as
        // the font's ID as well.
        return juce::ValueTree ("Font", { { "Name", name }, { "Data", juce::var (data) }, { "Size", (juce::int64) data.getSize() }, { "FontId", name } });
    };

    // The length is that of the text without its terminating zero.
    const juce::MemoryBlock noFont ("these bytes are no font file", 28);
    // The unreadable entry stands between two good ones, so a loader that gave up at the first
    // failure would lose the last. Both good entries hold the same bytes, which shows that the
    // names come from the entries and not from the font file.
    const juce::ValueTree fonts (CustomFontCollection::customFontsId, {},
                                 { font ("Before", sans), font ("Broken.ttf", noFont), font ("After", sans) });
    const auto scripts = withProjectScripts (juce::ValueTree (GlobalScriptCompileBroadcaster::externalScriptsId));
    resources.externalFiles = juce::ValueTree (EmbeddedResources::externalFilesId, {}, { fonts, scripts });

    auto instrument = build();

    juce::StringArray names;
    instrument->getCustomFontNames (names);
    EXPECT_EQ (names, (juce::StringArray { "Before", "After" }));

    juce::StringArray messages;
    instrument->getCodeHandler().getMessageQueue().callForEveryElementInQueue ([&] (MainController::CodeHandler::ConsoleMessage& m)
    {
        messages.add (m.message);
        // Continue keeps the walk going to the end of the queue, since the report may come after
        // other start-up messages.
        return MultithreadedQueueHelpers::ReturnStatus::Continue;
    });

    EXPECT_TRUE (messages.joinIntoString ("\n").contains ("Broken.ttf")) << messages.joinIntoString ("\n");
}

TEST (EmbeddedProject, SavedOtherSettingsTakeEffectWhenTheNextInstrumentStarts)
{
    testing::ScopedSettingsFolder settingsFolder;

    {
        auto first = createFrontendProcessor();
        // The tree handle refers to the settings object's own data, so the two changes below are
        // made in the live settings and are what saveGroupToFile writes.
        auto other = first->getSettingsObject()->getSettingsRoot().getChildWithName (OrvoSettings::GroupIds::OtherSettings);
        other.getChildWithName (OrvoSettings::KeyIds::GlobalOrvoScaleFactor).setProperty (OrvoSettings::PropertyIds::value, "125%", nullptr);
        other.getChildWithName (OrvoSettings::KeyIds::AudioThreadGuardEnabled).setProperty (OrvoSettings::PropertyIds::value, "No", nullptr);
        ASSERT_TRUE (first->getSettingsObject()->saveGroupToFile (OrvoSettings::GroupIds::OtherSettings).wasOk());
    }

    // As in a new process: the desktop at its own scale.
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);

    auto next = createFrontendProcessor();

    // The stored text 125% has become the factor 1.25, which the start applied to the desktop.
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.25f);
    EXPECT_FALSE (next->getKillStateHandler().isReportingEnabled());

    // The desktop object is shared by the whole process, so the scale is put back for the tests
    // that follow. The checks above are EXPECTs, which don't return early, so this line is reached
    // even when they fail.
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
}

TEST (EmbeddedProject, AProcessorWithoutResourcesLeavesThePoolsEmpty)
{
    testing::ScopedSettingsFolder settingsFolder;

    // A tree without scripts: the default one's interface script lives in the external files
    // that a processor without resources lacks.
    FrontendProcessor instrument (testing::createSinePreset());

    // Having no resources at all is a valid state, unlike a set of resources with one empty pool,
    // which brings up the critical overlay.
    EXPECT_NE (instrument.getCurrentOverlayState(), (int) OverlayMessageBroadcaster::CriticalCustomErrorMessage);
    EXPECT_EQ (getFrontendHandler (instrument).getPoolCollection().getImagePool().getNumLoadedFiles(), 0);
    EXPECT_FALSE (FrontendHandler::getPresetFolder().exists());
}

} // namespace
} // namespace orvo
