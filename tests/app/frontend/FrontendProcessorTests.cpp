/*
 * Drives a FrontendProcessor the way a plugin host does: builds it from a preset tree, renders
 * blocks, saves and restores its state, bypasses it, opens editors and destroys it. The witness
 * structs are hooked into state managers, listeners and deletion callbacks; they note how the
 * engine looks at the moment a callback reaches them, and the test reads the notes afterwards.
 * Witnesses are registered by raw pointer, so each test has to unregister them or destroy the
 * processor before they go out of scope. The concurrency test adds a real audio thread that
 * renders while the test thread restores states.
 */
#include "app/frontend/FrontendProcessor.h"
#include "app/frontend/FrontendProcessorEditor.h"
#include "engine/foundation/helpers/DeviceType.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/MessageLoop.h"
#include "engine/main_controller/ControlledObject.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/presets/UserPresetStateManager.h"
#include "engine/project/presets/ModuleStateManager.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/services/HostStateIds.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/modules/modulators/SimpleEnvelope.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/files/FileHandlerBase.h"
#include "engine/foundation/variant/VariantBuffer.h"
#include "lattix/core/hosts/HardcodedMasterFX.h"
#include "lattix/editor/NetworkPanel.h"
#include "lattix/nodes/analysis/WaveletPitchTracker.h"
#include "engine/project/files/FrontendHandler.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "script_editor/RLottieFloatingTile.h"
#include "ui/floating_tiles/FloatingTile.h"

#include "tests/app/frontend/support/SinePreset.h"
#include "tests/engine/main_controller/support/AudioCallbackTestModules.h"
#include "tests/support/AudioRendering.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace orvo
{
namespace
{
using testing::createSinePreset;

constexpr double sampleRate = 44100.0;
// Event positions and measuring windows are written as multiples of this, so a note at blockSize
// falls on the first sample of the second block.
constexpr int blockSize = 512;

// Tests compare two of these blocks byte for byte to show that a call changed nothing, which
// relies on an unchanged instrument saving the same bytes twice.
juce::MemoryBlock saveState (FrontendProcessor& p)
{
    juce::MemoryBlock data;
    p.getStateInformation (data);
    return data;
}

struct FrontendProcessorTest  : public ::testing::Test
{
    // The folder comes from the processor's own file handler, so a processor has to exist first.
    // The returned path is a value and stays usable after that processor is gone.
    juce::File getUserPresetFolder (FrontendProcessor& p)
    {
        return p.getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::UserPresets);
    }

    // Keeps the settings files the processor reads and writes out of the user's folder.
    testing::ScopedSettingsFolder settingsFolder;
    // A ValueTree is a handle to shared data, so processors that one test builds from this member
    // are handed the same tree.
    juce::ValueTree preset { createSinePreset() };
};

/** A part of the host state that renders a block of the host's while the state is restored,
    as a host's audio thread may at any moment.
*/
struct BlockDuringRestore  : public UserPresetStateManager
{
    juce::Identifier getStateId() const override                    { return UserPresetIds::MidiAutomation; }
    juce::ValueTree exportState() const override                    { return {}; }
    // Rendering in both callbacks makes the block play whether the handler restores this part or
    // resets it.
    void restoreState (const juce::ValueTree&) override             { renderBlock(); }
    void resetState() override                                      { renderBlock(); }

    void renderBlock()
    {
        // One restore may come through here more than once, but only the first call renders. Later
        // calls would overwrite the block and MIDI buffer that the test inspects.
        if (rendered || instrument == nullptr)
            return;

        // Set before the call, so that a callback arriving from inside processBlock would return
        // at once instead of rendering again.
        rendered = true;
        instrument->processBlock (block, midi);
    }

    // Not owned. Until the test sets it, the callbacks do nothing and rendered stays false, which
    // the test's assertion would catch.
    FrontendProcessor* instrument = nullptr;
    // The buffers are members so that the test can fill them before the restore and inspect what
    // processBlock left in them afterwards.
    juce::AudioSampleBuffer block { 2, blockSize };
    juce::MidiBuffer midi;
    bool rendered = false;
};

/** Looks, each time a host-state restore reaches it, whether a block is rendering at that
    moment.
*/
struct RenderingWitness
{
    // Keeps a reference to the flag, so the flag has to be declared before the witness and outlive
    // it.
    explicit RenderingWitness (const std::atomic<bool>& renderingFlag) : rendering (renderingFlag) {}

    void look()
    {
        // Counted whether or not a block renders. Without this number, zero hits could also mean
        // that no restore ever got here.
        ++numLooks;

        if (rendering.load())
            ++numTimesRendering;
    }

    const std::atomic<bool>& rendering;
    // Atomic, so the counts hold whichever thread a restore calls from.
    std::atomic<int> numLooks { 0 }, numTimesRendering { 0 };
};

/** The witness at the start of a restore, where the preset handler's listeners may filter the
    state.
*/
struct RestoreStartWitness  : public RenderingWitness,
                              public MainController::UserPresetHandler::Listener
{
    using RenderingWitness::RenderingWitness;

    void onPresetLoaded (const juce::File&) override {}
    void onPresetListChanged() override {}

    // Hands the tree back unchanged, so the restore continues with the data it started with.
    juce::ValueTree filterPresetBeforeLoad (const juce::ValueTree& preset, const juce::File&) override
    {
        look();
        return preset;
    }
};

/** The witness at a part of the host state. */
struct StatePartWitness  : public RenderingWitness,
                           public UserPresetStateManager
{
    // The id decides which part of the state this witness stands for, so one class can watch a
    // restore at several points.
    StatePartWitness (const juce::Identifier& stateId, const std::atomic<bool>& renderingFlag)
        : RenderingWitness (renderingFlag), id (stateId) {}

    juce::Identifier getStateId() const override                    { return id; }
    juce::ValueTree exportState() const override                    { return {}; }
    void restoreState (const juce::ValueTree&) override             { look(); }
    void resetState() override                                      { look(); }

    const juce::Identifier id;
};

/** Looks at the engine at the moment the controller announces its end. */
struct ShutdownWitness  : public ControlledObject
{
    explicit ShutdownWitness (MainController* mc) : ControlledObject (mc, true) {}

    void mainControllerDestroyed() override
    {
        auto* chain = getMainController()->getMainSynthChain();
        // Reads the tree from within the announcement. A missing chain gives -1 rather than a
        // crash, so the test fails with a telling number.
        numGeneratorsAtShutdown = chain != nullptr ? chain->getHandler()->getNumProcessors() : -1;
    }

    // Stays at -2 if the announcement never comes, which keeps that case apart from -1 for a
    // missing chain and 0 for an emptied one.
    int numGeneratorsAtShutdown = -2;
};

/** Notes, when a module is told of its deletion, whether an offline render still plays the tree. */
struct RenderWitness  : public Processor::DeleteListener
{
    explicit RenderWitness (MainController& controller) : mc (controller) {}

    void processorDeleted (Processor*) override
    {
        // Keeps the answer from the first deletion, so a later one can't replace it after the
        // render has ended.
        if (renderRunningAtDeletion < 0)
            renderRunningAtDeletion = mc.getKillStateHandler().isOfflineRenderThreadRegistered() ? 1 : 0;
    }

    void childListChanged (bool) override {}

    // Used while the controller is being destroyed, so its kill state handler still has to exist
    // when modules are deleted.
    MainController& mc;
    // -1 means that no deletion was seen. The test expects exactly 0, so a callback that never
    // comes fails it too.
    int renderRunningAtDeletion = -1;
};
} // namespace

TEST_F (FrontendProcessorTest, BuildsTheModuleTreeFromThePresetAndPlaysANote)
{
    FrontendProcessor instrument (preset);
    auto* chain = instrument.getMainSynthChain();

    EXPECT_EQ (chain->getId(), "Master Chain");
    // An assertion rather than an expectation, because the next line dereferences processor 0.
    ASSERT_EQ (chain->getHandler()->getNumProcessors(), 1);
    EXPECT_EQ (chain->getHandler()->getProcessor (0)->getId(), "Sine");

    instrument.prepareToPlay (sampleRate, blockSize);

    // The first block after the build carries the rebuild's all-notes-off; the note comes later.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, 1.0f), 2 * blockSize);
    const auto output = testing::renderInBlocks (instrument, midi, 16384, blockSize);

    // The window opens 3072 samples after the note at 1024 and ends at 12288, inside the 16384
    // rendered samples, so it misses the note's start.
    EXPECT_GT (output.getRMSLevel (0, 4096, 8192), 0.1f);
    EXPECT_GT (output.getRMSLevel (1, 4096, 8192), 0.1f);
    // MIDI note 69 is the A at 440 Hz. The 8192 samples hold about 82 of its periods, enough to
    // measure it to within 1 Hz.
    EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (0, 4096), 8192, sampleRate), 440.0, 1.0);
}

TEST_F (FrontendProcessorTest, ItsTilesCreateTheLottieDevelopmentPanel)
{
    FrontendProcessor instrument (preset);
    FloatingTile tile (&instrument, nullptr);

    // The tile is asked by type id, not handed a panel, so the cast below succeeds only if that id
    // leads to the Lottie panel.
    tile.setNewContent (RLottieFloatingTile::getStaticPanelTypeId());

    EXPECT_NE (dynamic_cast<RLottieFloatingTile*> (tile.getContent()), nullptr);
}

TEST_F (FrontendProcessorTest, StartUpLetsALayoutShowTheNetworkEditorPanels)
{
    FrontendProcessor instrument (preset);
    FloatingTile tile (&instrument, nullptr);

    tile.setNewContent (lattix::DspNetworkGraphPanel::getStaticPanelTypeId());
    auto* graphPanel = dynamic_cast<lattix::DspNetworkGraphPanel*> (tile.getContent());
    ASSERT_NE (graphPanel, nullptr);
    EXPECT_EQ (graphPanel->getProcessorTypeId().toString(), "ScriptProcessor");

    // Replaces the tile's content, so graphPanel must not be used from here on.
    tile.setNewContent (lattix::NodePropertyPanel::getStaticPanelTypeId());
    EXPECT_NE (dynamic_cast<lattix::NodePropertyPanel*> (tile.getContent()), nullptr);
}

// The compiled nodes reach the engine three ways once the instrument has started: as node
// types of every network, as the choices of a hardcoded network host, and through the lookup
// of an embedded network by id.
TEST_F (FrontendProcessorTest, StartUpOffersTheCompiledNodesToNetworksHostsAndTheNetworkLookup)
{
    FrontendProcessor instrument (preset);

    // The holder is never given the instrument, so the compiled nodes have to reach its network
    // through something the two share outside this test.
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate ("net");
    ASSERT_NE (network, nullptr);
    EXPECT_TRUE (network->getFactoryIdsWithNodes().contains ("project"));
    EXPECT_TRUE (network->getAllModuleIds().contains ("project.ToneCore"));
    EXPECT_TRUE (network->getAllModuleIds().contains ("project.WowFilter"));

    HardcodedMasterFX fx (&instrument, "Project FX");
    const auto ids = fx.getModuleList();
    // The count and the two checked positions pin the order of the list. Adding, removing or
    // moving a compiled node means updating these numbers.
    ASSERT_EQ (ids.size(), 42);
    EXPECT_EQ (ids[0], "zitaRev");
    EXPECT_EQ (ids[35], "ToneCore");

    // Looking up embedded networks belongs to FrontendHandler, so this also checks which kind of
    // file handler the instrument runs with.
    auto* handler = dynamic_cast<FrontendHandler*> (&instrument.getSampleManager().getFileHandler());
    ASSERT_NE (handler, nullptr);
    const auto tremolo = handler->getEmbeddedNetwork ("Tremolo");
    EXPECT_EQ (tremolo["ID"].toString(), "Tremolo");
    ASSERT_EQ (tremolo.getNumChildren(), 1);
    EXPECT_EQ (tremolo.getChild (0)["FactoryPath"].toString(), "container.chain");
}

TEST_F (FrontendProcessorTest, ANoteInTheFirstBlockAfterPreparingSounds)
{
    // notePosition counts samples from the start of the render. In these cases it always lies
    // inside the first host block, for example sample 5 of 13.
    struct Case { int hostBlockSize; int notePosition; };

    // An offline bounce starting with a note, a note inside a first block longer than a chunk,
    // and a first block shorter than one.
    const Case cases[] = { { 512, 0 }, { 2048, 300 }, { 64, 0 }, { 13, 5 } };

    for (const auto& c : cases)
    {
        // A new processor for each case, since a processor has just one first block after its
        // build.
        FrontendProcessor instrument (preset);
        instrument.prepareToPlay (sampleRate, c.hostBlockSize);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 69, 1.0f), c.notePosition);
        const auto output = testing::renderInBlocks (instrument, midi, 4096, c.hostBlockSize);

        // Looks from 16 samples after the note over 1024 samples, about ten periods of 440 Hz, so
        // a sounding sine is sure to show its peak. A note that was swallowed leaves silence here.
        EXPECT_GT (output.getMagnitude (0, c.notePosition + 16, 1024), 0.1f)
            << "note at " << c.notePosition << " in blocks of " << c.hostBlockSize;
    }
}

TEST_F (FrontendProcessorTest, ANoteReleasedWhileTheHostRestoresStateStopsAndIsNotEchoed)
{
    FrontendProcessor instrument (preset);
    instrument.prepareToPlay (sampleRate, blockSize);

    juce::MidiBuffer noteOn;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 69, 1.0f), blockSize);
    const auto before = testing::renderInBlocks (instrument, noteOn, 4 * blockSize, blockSize);
    // Proves that the note sounds before the restore. Without this, the silence checked at the end
    // would prove nothing.
    ASSERT_GT (before.getMagnitude (0, 3 * blockSize, blockSize), 0.1f);

    const auto saved = saveState (instrument);

    BlockDuringRestore restoreWitness;
    restoreWitness.instrument = &instrument;
    restoreWitness.midi.addEvent (juce::MidiMessage::noteOff (1, 69), 100);
    // A new AudioSampleBuffer holds undefined samples, so it is zeroed before the single leftover
    // value is planted.
    restoreWitness.block.applyGain (0.0f);
    restoreWitness.block.setSample (0, 0, 0.25f);    // what the host left in its buffer
    // Registered by raw pointer. The witness is destroyed before the instrument at the end of the
    // test, so it is removed again right after the restore.
    instrument.getUserPresetHandler().addStateManager (&restoreWitness);

    // The restore calls back into restoreWitness on its way, which sends the note-off at sample
    // 100 to processBlock while the state is changing.
    instrument.setStateInformation (saved.getData(), (int) saved.getSize());
    instrument.getUserPresetHandler().removeStateManager (&restoreWitness);

    ASSERT_TRUE (restoreWitness.rendered);
    EXPECT_EQ (restoreWitness.block.getMagnitude (0, blockSize), 0.0f) << "a block that can't render is silence";
    EXPECT_TRUE (restoreWitness.midi.isEmpty()) << "the host's input is no output of the instrument";
    EXPECT_EQ (instrument.getNumStoredNoteOffs(), 1) << "the note-off waits for the next rendered chunk";

    // Renders 88200 samples without new MIDI and checks just the last 4096, which leaves the
    // stored note-off time to act and the release time to fade out.
    const auto after = testing::renderInBlocks (instrument, {}, (int) (2 * sampleRate), blockSize);
    EXPECT_EQ (after.getMagnitude (0, after.getNumSamples() - 4096, 4096), 0.0f) << "the note still sounds";
}

TEST_F (FrontendProcessorTest, ANoteReleasedWhileTheHostBypassesDoesNotSoundOnAfterTheBypass)
{
    // The same release in three forms. The cast on the velocity picks the noteOn overload that
    // takes a byte; a bare 0 would fit that one and the float one equally well.
    const struct { const char* name; juce::MidiMessage release; } cases[] {
        { "note-off", juce::MidiMessage::noteOff (1, 69) },
        { "note-on of velocity 0", juce::MidiMessage::noteOn (1, 69, (juce::uint8) 0) },
        { "all notes off", juce::MidiMessage::allNotesOff (1) } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        FrontendProcessor instrument (preset);
        instrument.prepareToPlay (sampleRate, blockSize);

        juce::MidiBuffer noteOn;
        noteOn.addEvent (juce::MidiMessage::noteOn (1, 69, 1.0f), blockSize);
        const auto before = testing::renderInBlocks (instrument, noteOn, 4 * blockSize, blockSize);
        ASSERT_GT (before.getMagnitude (0, 3 * blockSize, blockSize), 0.1f);

        // Two seconds of bypass, the release in its first block and a new note in its second,
        // which a bypassed instrument does not start.
        float bypassedPeak = 0.0f;

        // 88200 / 512 gives 172 whole blocks.
        for (int i = 0; i < (int) (2 * sampleRate) / blockSize; ++i)
        {
            juce::AudioSampleBuffer block (2, blockSize);
            block.clear();
            juce::MidiBuffer midi;

            if (i == 0)
                midi.addEvent (c.release, 100);

            // Uses another note than the one released, and nothing releases it. If the bypass let
            // it start or stored it, it would still be heard in the render after the loop.
            if (i == 1)
                midi.addEvent (juce::MidiMessage::noteOn (1, 72, 1.0f), 0);

            // The bypassed call still has to read the MIDI it is given, or the release in block 0
            // would be lost.
            instrument.processBlockBypassed (block, midi);
            bypassedPeak = juce::jmax (bypassedPeak, block.getMagnitude (0, blockSize));
            EXPECT_TRUE (midi.isEmpty());
        }

        EXPECT_EQ (bypassedPeak, 0.0f) << "the host hears nothing while it bypasses";

        // Checked from the first sample on, with no time allowed for a fade: the release has to
        // have run its course during the bypass.
        const auto after = testing::renderInBlocks (instrument, {}, 8 * blockSize, blockSize);
        EXPECT_EQ (after.getMagnitude (0, 0, after.getNumSamples()), 0.0f) << "a note sounds on after the bypass";
    }
}

TEST_F (FrontendProcessorTest, TheTailIsTheReleaseOfTheVoicesGainEnvelope)
{
    // The sine's default gain envelope fades a released note out over a fixed time.
    FrontendProcessor instrument (preset);
    auto* sine = instrument.getMainSynthChain()->getHandler()->getProcessor (0);
    ASSERT_NE (sine, nullptr);

    // The envelope's constant is in milliseconds and the host asks for seconds, hence the
    // division.
    EXPECT_NEAR (instrument.getTailLengthSeconds(), SimpleEnvelope::releaseTimeMs / 1000.0, 1.0e-9);

    // A generator that is switched off rings no more.
    sine->setBypassed (true, dispatch::DispatchType::sync);
    EXPECT_EQ (instrument.getTailLengthSeconds(), 0.0);
}

TEST_F (FrontendProcessorTest, AnInvalidPresetLeavesTheMainChainEmpty)
{
    // The braces make an invalid ValueTree, one without type or children. Construction still has
    // to give a processor that can be prepared and rendered.
    FrontendProcessor instrument ({});
    instrument.prepareToPlay (sampleRate, blockSize);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);

    EXPECT_EQ (instrument.getMainSynthChain()->getHandler()->getNumProcessors(), 0);
    // This getMagnitude overload looks at both channels over the whole range.
    EXPECT_EQ (testing::renderInBlocks (instrument, midi, 4096, blockSize).getMagnitude (0, 4096), 0.0f);
}

TEST_F (FrontendProcessorTest, HostStateRestoresToTheSameBytesAndValues)
{
    struct Case
    {
        const char* name;
        // A function rather than a path, because the preset folder isn't known until a processor
        // exists to ask for it.
        std::function<juce::File (const juce::File& presetFolder)> presetFile;
    };

    // A current preset can be absent, below the preset folder or outside it, and each has to come
    // back as the same path. The files are never created here; the test compares paths alone.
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
            // This processor is gone before the next one is built, so the saved bytes are the one
            // way the values can reach the restored instrument.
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
        // Saving again catches a part of the state that is lost or altered on the way and that the
        // checks above don't name.
        EXPECT_TRUE (saveState (restored) == saved) << c.name;
        // A restore that left the stop flag set would restore the values and still fail here.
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
        // The inner scope matters: the stream trims foreignTree to the bytes really written when
        // it is destroyed, so the block is not ready before that.
        juce::MemoryOutputStream out (foreignTree, false);
        // A well-formed tree of another type that carries a property called Program. The expected
        // result is that its 7 doesn't replace the program number 2.
        juce::ValueTree ("OtherPlugin").setProperty ("Program", 7, nullptr).writeToStream (out);
    }

    // In turn: no bytes at all, 7 bytes that were not written as a tree, and a readable tree of
    // the wrong type.
    const juce::MemoryBlock chunks[] = { {}, juce::MemoryBlock ("garbage", 7), foreignTree };

    for (const auto& chunk : chunks)
    {
        // The chunks go to the same instrument one after the other and are compared with the same
        // first save, so a change made by one would also show in the next.
        instrument.setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_TRUE (saveState (instrument) == before) << chunk.getSize() << " bytes";
    }
}

TEST_F (FrontendProcessorTest, HostStateThatClaimsMoreThanItHoldsChangesNothing)
{
    FrontendProcessor instrument (preset);
    instrument.setGlobalBPM (140.0);
    instrument.setCurrentProgram (2);

    const auto before = saveState (instrument);

    struct Case
    {
        const char* what;
        int numProperties;
        int numChildren;
    };

    // Each case claims a huge count with no data behind it. A reader that reserved memory or
    // looped by the count, instead of by the bytes left, would stall or run out of memory.
    const Case cases[] = {
        { "child count of 0x7fffffff", 0, 0x7fffffff },
        { "property count of 0x0fffffff", 0x0fffffff, 0 },
    };

    for (const auto& c : cases)
    {
        juce::MemoryOutputStream chunk;
        // Writes a serialised ValueTree by hand: type name, property count, then child count. The
        // type is the one a real state has, so the chunk can't be turned away by its name.
        chunk.writeString (HostStateIds::ControlData.toString());
        chunk.writeCompressedInt (c.numProperties);

        // With properties announced, the reader expects the first property's name next, so a child
        // count written here would be taken for property data. That chunk ends right after its
        // first count.
        if (c.numProperties == 0)
            chunk.writeCompressedInt (c.numChildren);

        instrument.setStateInformation (chunk.getData(), (int) chunk.getDataSize());
        EXPECT_TRUE (saveState (instrument) == before) << c.what;
    }
}

TEST_F (FrontendProcessorTest, ShutdownIsAnnouncedWhileTheModuleTreeStillExists)
{
    auto instrument = std::make_unique<FrontendProcessor> (preset);
    ShutdownWitness witness (instrument.get());

    // Destroys the processor here rather than at the end of the scope, so that the witness
    // outlives it and can be read.
    instrument = nullptr;

    EXPECT_EQ (witness.numGeneratorsAtShutdown, 1);
}

TEST_F (FrontendProcessorTest, TheDebugDumpsRenderStopsBeforeTheModuleTreeIsTakenApart)
{
    auto instrument = std::make_unique<FrontendProcessor> (preset);
    instrument->prepareToPlay (sampleRate, blockSize);

    RenderWitness witness (*instrument);
    // The witness listens to the one generator of the preset, whose deletion is part of taking the
    // tree apart.
    instrument->getMainSynthChain()->getHandler()->getProcessor (0)->addDeleteListener (&witness);

    // Ten seconds of recorded notes: their offline render runs for a while.
    auto& logger = instrument->getDebugLogger();
    juce::TemporaryFile dump (".wav");
    logger.startRecording (10.0, dump.getFile(), false, true);

    juce::AudioSampleBuffer silence (2, blockSize);
    silence.clear();

    // Ten seconds at 44100 Hz fill up after about 862 blocks of 512. The limit of 1000 ends the
    // loop even if the recording never does.
    for (int block = 0; logger.isRecording() && block < 1000; ++block)
    {
        juce::MidiBuffer midi;

        // A note about every 0.23 seconds. Blocks 0, 20 and 40 give notes 60, 68 and 64, then the
        // pattern repeats.
        if (block % 20 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 12, 1.0f), 0);

        logger.recordAudio (midi, silence);
    }

    auto& killState = instrument->getKillStateHandler();
    // Waits until the render has registered itself. Destroying the instrument earlier would leave
    // no render to stop, and the test would pass without testing anything.
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return killState.isOfflineRenderThreadRegistered(); }, 5000));

    instrument = nullptr;

    EXPECT_EQ (witness.renderRunningAtDeletion, 0);
}

TEST_F (FrontendProcessorTest, StandalonePlayerLetsGoOfTheProcessorBeforeTheEngineIsTakenApart)
{
    juce::AudioProcessorPlayer player;
    auto instrument = std::make_unique<FrontendProcessor> (preset, nullptr, &player);
    // The player keeps a plain pointer to the processor. The instrument was given the player in
    // its constructor, so its destructor can clear that pointer before it would dangle.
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
    // One close more than there were opens. The count has to stay at 0, because from -1 the next
    // open would only reach 0 and look like no editor.
    instrument.decActiveEditors();
    EXPECT_EQ (instrument.getNumActiveEditors(), 0);
    EXPECT_FALSE (updater->isSuspended()) << "only after the delay";
    // The suspension comes later through the message loop, which has to run here for it to happen.
    EXPECT_TRUE (testing::runMessageLoopUntil ([updater] { return updater->isSuspended(); }));
    EXPECT_TRUE (instrument.getSuspensionBroadcaster().isSuspended()) << "the controller tells its suspension listeners too";

    instrument.incActiveEditors();
    EXPECT_FALSE (updater->isSuspended()) << "resumed at once";
    EXPECT_FALSE (instrument.getSuspensionBroadcaster().isSuspended());
}

TEST_F (FrontendProcessorTest, EditorTakesTheDefaultAreaAndCountsAsOpenWhileItLives)
{
    FrontendProcessor instrument (preset);

    {
        // The caller owns the editor that JUCE returns, so the unique_ptr deletes it at the end of
        // this scope.
        std::unique_ptr<juce::AudioProcessorEditor> editor (instrument.createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<FrontendProcessorEditor*> (editor.get()), nullptr);

        EXPECT_EQ (editor->getLocalBounds(), DeviceType::getDefaultArea());
        EXPECT_FALSE (editor->getLocalBounds().isEmpty());
        EXPECT_EQ (instrument.getNumActiveEditors(), 1);
        EXPECT_EQ (dynamic_cast<ModalBaseWindow*> (editor.get())->getMainController(), static_cast<MainController*> (&instrument));

        // As a host's wrapper does before it deletes the editor.
        instrument.editorBeingDeleted (editor.get());
    }

    // Checked outside the scope, when the editor has been destroyed.
    EXPECT_EQ (instrument.getNumActiveEditors(), 0);
}

} // namespace orvo

namespace orvo
{

using FrontendProcessorConcurrency = FrontendProcessorTest;

TEST_F (FrontendProcessorConcurrency, AHostStateRestoreNeverChangesTheInstrumentWhileABlockRenders)
{
    // Starts without generators, so the probe added below is the only one in the chain.
    FrontendProcessor instrument ({});
    auto* probe = new testing::AudioCallbackProbeSynth (&instrument, "Probe");
    instrument.getMainSynthChain()->getHandler()->add (probe, nullptr);
    // Makes the probe known to the module states too, as its gain is one of the values in which
    // the two states differ.
    instrument.getModuleStateManager().addModule (probe);

    // Two states that differ in everything the restore changes besides the tree itself.
    const auto makeState = [&] (double bpm, bool channelFourOn, float gain)
    {
        // Builds a state by setting the live instrument and saving it, so each call leaves the
        // instrument in the state it returns.
        instrument.setGlobalBPM (bpm);
        instrument.getMainSynthChain()->getActiveChannelData().setEnableMidiChannel (3, channelFourOn);
        probe->setAttribute (ModulatorSynth::Gain, gain, dispatch::DispatchType::ignore);
        return saveState (instrument);
    };

    // Braced initialisers run from left to right, so the instrument ends up in the second state,
    // and the first restore, of states[0], changes its values.
    const juce::MemoryBlock states[] = { makeState (90.0, false, 0.5f), makeState (150.0, true, 1.0f) };

    // Slow blocks, so that restores start while one renders.
    std::atomic<bool> rendering { false };
    // Counts finished renders of the probe, which lets the restore loop tell that audio is running
    // again.
    std::atomic<int> numRendered { 0 };

    // The flag is up for at least a millisecond of each render. A restore step that runs in that
    // time finds it set and counts a hit.
    probe->onRender = [&rendering, &numRendered]
    {
        rendering = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        rendering = false;
        ++numRendered;
    };

    RestoreStartWitness atStart (rendering);
    StatePartWitness atModules (UserPresetIds::Modules, rendering), atEnd (UserPresetIds::MPEData, rendering);

    auto& presets = instrument.getUserPresetHandler();
    // The witnesses are registered before the audio thread starts, so the lists they join don't
    // change while blocks render.
    presets.addListener (&atStart);
    presets.addStateManager (&atModules);
    presets.addStateManager (&atEnd);

    instrument.prepareToPlay (sampleRate, blockSize);

    std::atomic<bool> stop { false };
    std::atomic<int> numBlocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, blockSize);
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            midi.clear();
            // Even blocks start the note and odd ones release it, so restores meet both held and
            // released notes.
            midi.addEvent (numBlocks % 2 == 0 ? juce::MidiMessage::noteOn (4, 60, 1.0f)
                                              : juce::MidiMessage::noteOff (4, 60), 64);
            instrument.processBlock (buffer, midi);
            ++numBlocks;
        }
    });

    constexpr int numRestores = 40;

    for (int i = 0; i < numRestores; ++i)
    {
        // Each restore starts at another point of a block, once blocks render again after the
        // previous one.
        const auto renderedBefore = numRendered.load();

        // One finished render could belong to a block that was already under way when the count
        // was read. The second has begun after that.
        while (numRendered.load() < renderedBefore + 2)
            std::this_thread::sleep_for (std::chrono::microseconds (100));

        // Offsets of 0 to 970 microseconds in steps of 97 spread the starts over the probe's
        // millisecond. Restore 3 waits 291, and restore 11 begins again at 0.
        std::this_thread::sleep_for (std::chrono::microseconds (97 * (i % 11)));

        const auto& state = states[i % 2];
        instrument.setStateInformation (state.getData(), (int) state.getSize());
    }

    // The audio thread has to end before the witnesses are removed and read, as it uses the
    // instrument and local variables by reference.
    stop = true;
    audio.join();

    // The witnesses are destroyed before the instrument, so the handler must not keep pointers to
    // them.
    presets.removeListener (&atStart);
    presets.removeStateManager (&atModules);
    presets.removeStateManager (&atEnd);

    EXPECT_GT (numBlocks.load(), numRestores);

    const std::pair<const char*, const RenderingWitness*> witnesses[] = {
        { "start", &atStart }, { "module states", &atModules }, { "end", &atEnd }
    };

    for (const auto& [where, w] : witnesses)
    {
        // Exactly one look for each restore: none was skipped at this point and none came through
        // twice.
        EXPECT_EQ (w->numLooks.load(), numRestores) << where;
        EXPECT_EQ (w->numTimesRendering.load(), 0) << where;
    }

    // The last restore has i = 39, an odd number, so it applied states[1] with 150 BPM.
    EXPECT_EQ (instrument.getGlobalBPM(), 150.0);
}

TEST (FrontendProcessorPitchDetection, TheInstrumentInstallsThePitchDetectorThatBuffersAndTheLoopPlayerUse)
{
    testing::ScopedSettingsFolder settingsFolder;
    // The detector is static and shared by the whole process. Clearing it first makes sure that
    // the one found below was installed by this instrument and not by an earlier test.
    juce::VariantBuffer::setPitchDetector (nullptr);

    {
        FrontendProcessor instrument (createSinePreset());
        ASSERT_EQ (juce::VariantBuffer::getPitchDetector(), &detectPitchOfRange);
    }

    // The tone's period is exactly 100 samples at 44100 Hz, and the buffer holds nearly 82 of
    // them.
    juce::AudioSampleBuffer tone (1, 8192);

    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, (float) std::sin (juce::MathConstants<double>::twoPi * 441.0 * i / sampleRate));

    // Called after the instrument is gone, so the installed function must not depend on it. The
    // tolerance of 4.41 Hz is one percent.
    EXPECT_NEAR (juce::VariantBuffer::getPitchDetector() (tone, 0, 8192, sampleRate), 441.0, 4.41);
}

} // namespace orvo
