#include "app/frontend/FrontendProcessor.h"
#include "app/frontend/FrontendProcessorEditor.h"
#include "engine/foundation/helpers/DeviceType.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/MessageLoop.h"
#include "engine/main_controller/ControlledObject.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/services/HostStateIds.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/files/FileHandlerBase.h"

#include "tests/app/frontend/support/SinePreset.h"
#include "tests/support/AudioRendering.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
using testing::createSinePreset;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

juce::MemoryBlock saveState (FrontendProcessor& p)
{
    juce::MemoryBlock data;
    p.getStateInformation (data);
    return data;
}

struct FrontendProcessorTest  : public ::testing::Test
{
    juce::File getUserPresetFolder (FrontendProcessor& p)
    {
        return p.getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::UserPresets);
    }

    // Keeps the settings files the processor reads and writes out of the user's folder.
    testing::ScopedSettingsFolder settingsFolder;
    juce::ValueTree preset { createSinePreset() };
};

/** Looks at the engine at the moment the controller announces its end. */
struct ShutdownWitness  : public ControlledObject
{
    explicit ShutdownWitness (MainController* mc) : ControlledObject (mc, true) {}

    void mainControllerDestroyed() override
    {
        auto* chain = getMainController()->getMainSynthChain();
        numGeneratorsAtShutdown = chain != nullptr ? chain->getHandler()->getNumProcessors() : -1;
    }

    int numGeneratorsAtShutdown = -2;
};

/** Notes, when a module is told of its deletion, whether an offline render still plays the tree. */
struct RenderWitness  : public Processor::DeleteListener
{
    explicit RenderWitness (MainController& controller) : mc (controller) {}

    void processorDeleted (Processor*) override
    {
        if (renderRunningAtDeletion < 0)
            renderRunningAtDeletion = mc.getKillStateHandler().isOfflineRenderThreadRegistered() ? 1 : 0;
    }

    void childListChanged (bool) override {}

    MainController& mc;
    int renderRunningAtDeletion = -1;
};
} // namespace

TEST_F (FrontendProcessorTest, BuildsTheModuleTreeFromThePresetAndPlaysANote)
{
    FrontendProcessor instrument (preset);
    auto* chain = instrument.getMainSynthChain();

    EXPECT_EQ (chain->getId(), "Master Chain");
    ASSERT_EQ (chain->getHandler()->getNumProcessors(), 1);
    EXPECT_EQ (chain->getHandler()->getProcessor (0)->getId(), "Sine");

    instrument.prepareToPlay (sampleRate, blockSize);

    // The first block after the build carries the rebuild's all-notes-off; the note comes later.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, 1.0f), 2 * blockSize);
    const auto output = testing::renderInBlocks (instrument, midi, 16384, blockSize);

    EXPECT_GT (output.getRMSLevel (0, 4096, 8192), 0.1f);
    EXPECT_GT (output.getRMSLevel (1, 4096, 8192), 0.1f);
    EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (0, 4096), 8192, sampleRate), 440.0, 1.0);
}

TEST_F (FrontendProcessorTest, AnInvalidPresetLeavesTheMainChainEmpty)
{
    FrontendProcessor instrument ({});
    instrument.prepareToPlay (sampleRate, blockSize);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);

    EXPECT_EQ (instrument.getMainSynthChain()->getHandler()->getNumProcessors(), 0);
    EXPECT_EQ (testing::renderInBlocks (instrument, midi, 4096, blockSize).getMagnitude (0, 4096), 0.0f);
}

TEST_F (FrontendProcessorTest, HostStateRestoresToTheSameBytesAndValues)
{
    struct Case
    {
        const char* name;
        std::function<juce::File (const juce::File& presetFolder)> presetFile;
    };

    const Case cases[] = {
        { "no current preset",     [] (const juce::File&)   { return juce::File(); } },
        { "preset in a sub-folder", [] (const juce::File& f) { return f.getChildFile ("Bank/Lead.preset"); } },
        { "preset elsewhere",       [] (const juce::File& f) { return f.getParentDirectory().getChildFile ("Elsewhere/Pad.preset"); } },
    };

    for (const auto& c : cases)
    {
        juce::MemoryBlock saved;
        juce::File presetFile;

        {
            FrontendProcessor original (preset);
            presetFile = c.presetFile (getUserPresetFolder (original));

            original.setCurrentProgram (3);
            original.setGlobalBPM (97.5);
            original.getMainSynthChain()->getActiveChannelData().setEnableMidiChannel (4, false);
            original.getUserPresetHandler().setCurrentPresetFile (presetFile);

            saved = saveState (original);
        }

        FrontendProcessor restored (preset);
        restored.setStateInformation (saved.getData(), (int) saved.getSize());

        EXPECT_EQ (restored.getCurrentProgram(), 3) << c.name;
        EXPECT_EQ (restored.getGlobalBPM(), 97.5) << c.name;
        EXPECT_FALSE (restored.getMainSynthChain()->getActiveChannelData().isChannelEnabled (4)) << c.name;
        EXPECT_EQ (restored.getUserPresetHandler().getCurrentPresetFile(), presetFile) << c.name;
        EXPECT_TRUE (saveState (restored) == saved) << c.name;
        EXPECT_FALSE (restored.getKillStateHandler().isStopFlagSet()) << c.name;
    }
}

TEST_F (FrontendProcessorTest, StateThatIsNoControlDataChangesNothing)
{
    FrontendProcessor instrument (preset);
    instrument.setGlobalBPM (140.0);
    instrument.setCurrentProgram (2);

    const auto before = saveState (instrument);

    juce::MemoryBlock foreignTree;
    {
        juce::MemoryOutputStream out (foreignTree, false);
        juce::ValueTree ("OtherPlugin").setProperty ("Program", 7, nullptr).writeToStream (out);
    }

    const juce::MemoryBlock chunks[] = { {}, juce::MemoryBlock ("garbage", 7), foreignTree };

    for (const auto& chunk : chunks)
    {
        instrument.setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_TRUE (saveState (instrument) == before) << chunk.getSize() << " bytes";
    }
}

TEST_F (FrontendProcessorTest, ShutdownIsAnnouncedWhileTheModuleTreeStillExists)
{
    auto instrument = std::make_unique<FrontendProcessor> (preset);
    ShutdownWitness witness (instrument.get());

    instrument = nullptr;

    EXPECT_EQ (witness.numGeneratorsAtShutdown, 1);
}

TEST_F (FrontendProcessorTest, TheDebugDumpsRenderStopsBeforeTheModuleTreeIsTakenApart)
{
    auto instrument = std::make_unique<FrontendProcessor> (preset);
    instrument->prepareToPlay (sampleRate, blockSize);

    RenderWitness witness (*instrument);
    instrument->getMainSynthChain()->getHandler()->getProcessor (0)->addDeleteListener (&witness);

    // Ten seconds of recorded notes: their offline render runs for a while.
    auto& logger = instrument->getDebugLogger();
    juce::TemporaryFile dump (".wav");
    logger.startRecording (10.0, dump.getFile(), false, true);

    juce::AudioSampleBuffer silence (2, blockSize);
    silence.clear();

    for (int block = 0; logger.isRecording() && block < 1000; ++block)
    {
        juce::MidiBuffer midi;

        if (block % 20 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 12, 1.0f), 0);

        logger.recordAudio (midi, silence);
    }

    auto& killState = instrument->getKillStateHandler();
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return killState.isOfflineRenderThreadRegistered(); }, 5000));

    instrument = nullptr;

    EXPECT_EQ (witness.renderRunningAtDeletion, 0);
}

TEST_F (FrontendProcessorTest, StandalonePlayerLetsGoOfTheProcessorBeforeTheEngineIsTakenApart)
{
    juce::AudioProcessorPlayer player;
    auto instrument = std::make_unique<FrontendProcessor> (preset, nullptr, &player);
    player.setProcessor (instrument.get());

    instrument = nullptr;

    EXPECT_EQ (player.getCurrentProcessor(), nullptr);
}

TEST_F (FrontendProcessorTest, InterfaceUpdatesPauseAfterTheLastEditorClosesAndResumeWithTheNext)
{
    FrontendProcessor instrument (preset);
    auto* updater = instrument.getGlobalUIUpdater();

    instrument.incActiveEditors();
    instrument.incActiveEditors();
    instrument.decActiveEditors();
    EXPECT_EQ (instrument.getNumActiveEditors(), 1);

    instrument.decActiveEditors();
    instrument.decActiveEditors();
    EXPECT_EQ (instrument.getNumActiveEditors(), 0);
    EXPECT_FALSE (updater->isSuspended()) << "only after the delay";
    EXPECT_TRUE (testing::runMessageLoopUntil ([updater] { return updater->isSuspended(); }));

    instrument.incActiveEditors();
    EXPECT_FALSE (updater->isSuspended()) << "resumed at once";
}

TEST_F (FrontendProcessorTest, EditorTakesTheDefaultAreaAndCountsAsOpenWhileItLives)
{
    FrontendProcessor instrument (preset);

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instrument.createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<FrontendProcessorEditor*> (editor.get()), nullptr);

        EXPECT_EQ (editor->getLocalBounds(), DeviceType::getDefaultArea());
        EXPECT_FALSE (editor->getLocalBounds().isEmpty());
        EXPECT_EQ (instrument.getNumActiveEditors(), 1);
        EXPECT_EQ (dynamic_cast<ModalBaseWindow*> (editor.get())->getMainController(), static_cast<MainController*> (&instrument));

        // As a host's wrapper does before it deletes the editor.
        instrument.editorBeingDeleted (editor.get());
    }

    EXPECT_EQ (instrument.getNumActiveEditors(), 0);
}

} // namespace orvo
