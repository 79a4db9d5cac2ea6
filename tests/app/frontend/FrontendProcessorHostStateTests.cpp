/*
 * Saves an instrument through getStateInformation, gives the bytes to another one through
 * setStateInformation, and checks what that one then reports. Except in the last test, the saving
 * instrument lives in an inner scope and is destroyed before the restoring one is built, so what
 * passes between them is the memory block and the settings files in the fixture's folder. Two
 * tests look at the settings file itself, to tell what belongs to the host state from what is
 * stored globally. The last test restores sixty prepared states in a row into one processor while
 * its sampler is playing.
 */
#include "app/frontend/FrontendProcessor.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MPEData.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "engine/main_controller/services/HostStateIds.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/sampler/ModulatorSamplerVoice.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/presets/ModuleStateManager.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/files/FileHandlerBase.h"
#include "tests/app/frontend/support/SinePreset.h"
#include "tests/engine/main_controller/support/PresetsTestModules.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/engine/modules/sampler/support/RingingNotes.h"
#include "tests/engine/project/support/PoolsTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace orvo
{
namespace
{
using Key = MidiControllerAutomationHandler::ControllerKey;

juce::MemoryBlock saveState (FrontendProcessor& p)
{
    juce::MemoryBlock data;
    p.getStateInformation (data);
    return data;
}

juce::File getUserPresetFolder (FrontendProcessor& p)
{
    return p.getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::UserPresets);
}

/** The instrument built from the sine project, with an interface module whose one control's
    value the host state carries.
*/
struct HostStateInstrument
{
    // The interface module is added once the processor is built, so it is not part of the preset.
    // Both the saving and the restoring instrument add it under the same ID before any state is
    // exchanged.
    explicit HostStateInstrument (const juce::ValueTree& preset, bool withMacros)
        : processor (preset)
    {
        // The chain gets the raw pointer and nothing here deletes it; ui is kept so that the tests
        // can read and write knobValue directly.
        ui = new testing::PresetsTestInterface (&processor, "Interface");
        processor.getMainSynthChain()->getHandler()->add (ui, nullptr);
        processor.getMacroManager().setMacrosEnabled (withMacros);
    }

    MidiControllerAutomationHandler& automation()   { return *processor.getMacroManager().getMidiControlAutomationHandler(); }

    FrontendProcessor processor;
    testing::PresetsTestInterface* ui = nullptr;
};

// GoogleTest builds a new fixture for each test, so no settings carry over from one test to the
// next. Within a test, all the instruments share the one folder, and a setting stored by the first
// can be read by the second.
struct FrontendHostState  : public ::testing::Test
{
    // Keeps the settings files the processor reads and writes out of the user's folder.
    testing::ScopedSettingsFolder settingsFolder;
    // Declared after settingsFolder, so the scoped folder is in place before createSinePreset
    // runs.
    juce::ValueTree preset { testing::createSinePreset() };
};
} // namespace

// The two checks at the end complement each other. The getters show that each part arrived, and
// comparing a second save with the first catches anything the getters don't look at, including a
// change in the order of writing.
TEST_F (FrontendHostState, EveryPartComesBackAndSavesToTheSameBytes)
{
    juce::MemoryBlock first;

    {
        HostStateInstrument original (preset, true);
        auto& p = original.processor;

        auto& channels = p.getMainSynthChain()->getActiveChannelData();
        channels.setEnableAllChannels (false);
        channels.setEnableMidiChannel (2, true);

        p.setCurrentProgram (5);
        // 97.5, like the knob's 0.25 and the macro's 64, is a sum of powers of two and exact in
        // binary, so the checks below can compare with plain equality.
        p.setGlobalBPM (97.5);
        original.ui->knobValue = 0.25;
        p.getUserPresetHandler().setCurrentPresetFile (getUserPresetFolder (p).getChildFile ("Leads/Bright.preset"));

        // Learning takes two calls in this order: the first names the target and its range of 0 to
        // 1, the second supplies the controller, number 11 on any channel. Together they make the
        // single assignment counted after the restore.
        original.automation().prepareMidiLearn (p.getMainSynthChain(), 0, { 0.0, 1.0 }, {});
        original.automation().completeMidiLearn ({ Key::anyChannel, 11 }, juce::dontSendNotification);
        original.automation().getMPEData().setMpeMode (true);

        p.getMainSynthChain()->setMacroControl (2, 64.0f, juce::dontSendNotification);

        first = saveState (p);
    }

    // Pins the macro controls as the last child of the written tree. If the data can't be read,
    // the tree is invalid and has no children, getChild (-1) gives another invalid tree, and its
    // type name is empty, so the test stops here.
    const auto written = juce::ValueTree::readFromData (first.getData(), first.getSize());
    ASSERT_EQ (written.getChild (written.getNumChildren() - 1).getType().toString(), "macro_controls");

    HostStateInstrument restored (preset, true);
    auto& p = restored.processor;
    p.setStateInformation (first.getData(), (int) first.getSize());

    EXPECT_EQ (p.getCurrentProgram(), 5);
    EXPECT_EQ (p.getGlobalBPM(), 97.5);
    EXPECT_FALSE (p.getMainSynthChain()->getActiveChannelData().areAllChannelsEnabled());
    EXPECT_TRUE (p.getMainSynthChain()->getActiveChannelData().isChannelEnabled (2));
    EXPECT_EQ (restored.ui->knobValue, 0.25);
    EXPECT_EQ (p.getUserPresetHandler().getCurrentPresetFile(), getUserPresetFolder (p).getChildFile ("Leads/Bright.preset"));
    EXPECT_EQ (restored.automation().getNumAssignments(), 1);
    EXPECT_TRUE (restored.automation().getMPEData().isMpeEnabled());
    EXPECT_EQ (p.getMainSynthChain()->getMacroControlData (2)->getValue(), 64.0f);
    EXPECT_FALSE (p.getKillStateHandler().isStopFlagSet());

    EXPECT_TRUE (saveState (p) == first);
}

TEST_F (FrontendHostState, ThePresetFileIsFoundAgainInsideAndOutsideThePresetFolder)
{
    const struct
    {
        const char* name;
        // A function and not a File, because the preset folder is known only once there is a
        // processor to ask.
        std::function<juce::File (const juce::File& presetFolder)> presetFile;
    } cases[] = {
        { "top level",    [] (const juce::File& f) { return f.getChildFile ("Top.preset"); } },
        { "sub-folder",   [] (const juce::File& f) { return f.getChildFile ("Pads/Warm.preset"); } },
        { "outside",      [] (const juce::File&)   { return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Elsewhere.preset"); } },
        { "none",         [] (const juce::File&)   { return juce::File(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock saved;
        juce::File file;

        {
            HostStateInstrument original (preset, false);
            // None of these files is created on disk. juce::File compares by path, so it is the
            // path that has to survive the restore.
            file = c.presetFile (getUserPresetFolder (original.processor));
            original.processor.getUserPresetHandler().setCurrentPresetFile (file);
            saved = saveState (original.processor);
        }

        HostStateInstrument restored (preset, false);
        // Gives the restore something to replace. In the "none" case the expected result is an
        // empty File, and a restore that skipped the preset file could pass if nothing had been
        // set before.
        restored.processor.getUserPresetHandler().setCurrentPresetFile (getUserPresetFolder (restored.processor).getChildFile ("Before.preset"));
        restored.processor.setStateInformation (saved.getData(), (int) saved.getSize());

        EXPECT_EQ (restored.processor.getUserPresetHandler().getCurrentPresetFile(), file);
    }
}

TEST_F (FrontendHostState, UnsetTempoAndMissingExpansionReadBackAsUnset)
{
    juce::MemoryBlock data;

    {
        HostStateInstrument original (preset, false);
        data = saveState (original.processor);
    }

    HostStateInstrument restored (preset, false);
    // The saved state comes from an instrument whose tempo was never set. The restore has to bring
    // back unsetBPM as a value of its own, and the 140 set here shows whether it did or just left
    // the tempo alone.
    restored.processor.setGlobalBPM (140.0);
    restored.processor.setStateInformation (data.getData(), (int) data.getSize());

    EXPECT_EQ (restored.processor.getGlobalBPM(), GlobalSettingManager::unsetBPM);
    EXPECT_EQ (restored.processor.getExpansionHandler().getCurrentExpansion(), nullptr);
}

TEST_F (FrontendHostState, ARestoredTempoIsWrittenToTheSettingsFileAfterTheRestoreReturns)
{
    juce::MemoryBlock data;

    {
        HostStateInstrument original (preset, false);
        original.processor.setGlobalBPM (133.0);
        data = saveState (original.processor);
    }

    // The restored instrument starts from no stored tempo, so the restore changes it.
    const auto settingsFile = GlobalSettingManager::getGlobalSettingsFile();
    // The first instrument may have stored its 133 in the shared settings file, and an instrument
    // built now would then start with the tempo that the restore is meant to bring.
    settingsFile.deleteFile();
    HostStateInstrument restored (preset, false);
    ASSERT_EQ (restored.processor.getGlobalBPM(), GlobalSettingManager::unsetBPM);
    // Deleted again because building the instrument may have written the file. From here on, its
    // existence shows a write made after this point.
    settingsFile.deleteFile();

    restored.processor.setStateInformation (data.getData(), (int) data.getSize());

    EXPECT_EQ (restored.processor.getGlobalBPM(), 133.0);
    // The message loop has not run since the restore, so a file found here would mean that the
    // write had not waited for it.
    EXPECT_FALSE (settingsFile.exists());

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return settingsFile.existsAsFile(); }));
    auto xml = juce::XmlDocument::parse (settingsFile);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getDoubleAttribute ("GLOBAL_BPM"), 133.0);
    EXPECT_TRUE (restored.processor.getLastSaveResult().wasOk());
}

TEST_F (FrontendHostState, AStoredTempoTheClockCantRunAtIsRefusedAndTheSettingKept)
{
    juce::MemoryBlock data;

    {
        HostStateInstrument original (preset, false);
        original.processor.setGlobalBPM (133.0);
        data = saveState (original.processor);
    }

    const auto settingsFile = GlobalSettingManager::getGlobalSettingsFile();
    const auto inf = std::numeric_limits<double>::infinity();

    // These values need different checks to stop them. NaN is false in every ordered comparison,
    // so a test for tempo <= 0 lets it through; 1.0e300 is finite, so a finiteness test lets it
    // through; 0 and -5 are finite and below any upper limit.
    for (const double stored : { std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1.0e300, 0.0, -5.0 })
    {
        SCOPED_TRACE ("stored tempo " + juce::String (stored));

        // Read anew from the untouched bytes for each value. Setting the property in the tree puts
        // the value into the state without passing through setGlobalBPM.
        auto state = juce::ValueTree::readFromData (data.getData(), data.getSize());
        state.setProperty (HostStateIds::HostTempo, stored, nullptr);
        juce::MemoryBlock edited;
        juce::MemoryOutputStream out (edited, false);
        state.writeToStream (out);
        // The stream may grow the block beyond what has been written. Flushing trims it to the
        // written length, which edited.getSize() has to give below.
        out.flush();

        HostStateInstrument restored (preset, false);
        restored.processor.setGlobalBPM (140.0);
        restored.processor.setStateInformation (edited.getData(), (int) edited.getSize());
        // Runs for a fixed time and not until a condition holds, because a refused value gives no
        // event to wait for. A late write to the settings file gets its chance to show up before
        // the file is read.
        testing::runMessageLoopFor (50);

        // Unlike an unset tempo, which replaces the current one, a refused tempo leaves the 140 in
        // force, both in the processor and in the file.
        EXPECT_EQ (restored.processor.getGlobalBPM(), 140.0);

        auto xml = juce::XmlDocument::parse (settingsFile);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getDoubleAttribute ("GLOBAL_BPM"), 140.0);
    }
}

TEST_F (FrontendHostState, AClosedInstancesChannelFilterStaysInItsStateAndNotInTheSettings)
{
    juce::MemoryBlock data;

    {
        HostStateInstrument first (preset, false);
        auto& channels = first.processor.getMainSynthChain()->getActiveChannelData();
        channels.setEnableAllChannels (false);
        channels.setEnableMidiChannel (2, true);
        data = saveState (first.processor);
    }

    // A new instance in a new project hears every channel, as a first one does.
    HostStateInstrument second (preset, false);
    EXPECT_TRUE (second.processor.getMainSynthChain()->getActiveChannelData().areAllChannelsEnabled());

    // A missing file and a missing attribute both pass: parse returns null for the first, and
    // getIntAttribute hands back the default for the second. Only a different stored filter fails.
    if (auto xml = juce::XmlDocument::parse (GlobalSettingManager::getGlobalSettingsFile()))
    {
        EXPECT_EQ (xml->getIntAttribute ("MIDI_CHANNELS", GlobalSettingManager::defaultChannelData),
                   GlobalSettingManager::defaultChannelData);
    }

    // And the first instance's project brings its filter back.
    second.processor.setStateInformation (data.getData(), (int) data.getSize());
    EXPECT_FALSE (second.processor.getMainSynthChain()->getActiveChannelData().areAllChannelsEnabled());
    EXPECT_TRUE (second.processor.getMainSynthChain()->getActiveChannelData().isChannelEnabled (2));
}

// Each case gets its own settings folder and processor. All states are serialised before the notes
// start, so the restoring loop does nothing but hand over a state and give the message loop a
// short turn. The notes must stay in range throughout, and the settings in force at the end must
// be those of the last state.
TEST (FrontendHostStateConcurrency, AHostRestoringASamplerWhileItsNotesStreamFromDiskChangesNothingTheReadsUse)
{
    // Each case restores states that differ in one setting of the sampler, restore after
    // restore; the buffer sizes grow every time, so that every restore reallocates them.
    struct Case
    {
        const char* name;
        // Receives the sampler's own tree inside a copy of the saved state, and the number of the
        // restore, counted from 1 to numRestores.
        std::function<void (juce::ValueTree& samplerState, int restore)> edit;
        std::function<void (ModulatorSampler&)> expectLastRestored;
    };

    // An even number, which the expectations rely on: the alternating cases end on their even
    // value, so restore 60 leaves a preload size of 4096, no reversal, 6 voices, no purge and one
    // microphone position.
    constexpr int numRestores = 60;

    // Makes a case for one sampler attribute. The same function supplies the value written into
    // each state and the value expected at the end, so the two can't drift apart.
    auto attribute = [] (const char* name, const char* id, int index, std::function<int (int)> valueForRestore) -> Case
    {
        // The lambdas outlive this call inside the Case, so they capture by value.
        return { name,
                 [id, valueForRestore] (juce::ValueTree& state, int i) { state.setProperty (id, valueForRestore (i), nullptr); },
                 [name, index, valueForRestore] (ModulatorSampler& s)
                 {
                     EXPECT_EQ ((int) s.getAttribute (index), valueForRestore (numRestores)) << name;
                 } };
    };

    // Every other state holds a map whose sample has a second microphone position.
    auto twoPositionsEveryOtherRestore = [] (juce::ValueTree& state, int i)
    {
        // Even restores keep the saved map with its one position, so the sampler goes from one to
        // two positions and back again with every pair of restores.
        if (i % 2 == 0)
            return;

        state.setProperty ("NumChannels", 2, nullptr);
        auto sample = state.getChildWithName ("samplemap").getChild (0);
        // With two positions, the file names move from the sample itself into one "file" child for
        // each position, and NumChannels is set to match.
        sample.removeProperty (SampleIds::FileName, nullptr);

        for (auto name : { "streamed.wav", "streamed2.wav" })
        {
            juce::ValueTree mic ("file");
            mic.setProperty (SampleIds::FileName, "{PROJECT_FOLDER}" + juce::String (name), nullptr);
            sample.appendChild (mic, nullptr);
        }
    };

    const Case cases[] = {
        attribute ("growing buffer sizes", "BufferSize",  ModulatorSampler::BufferSize,  [] (int i) { return 2048 + 512 * i; }),
        attribute ("preload sizes",        "PreloadSize", ModulatorSampler::PreloadSize, [] (int i) { return i % 2 == 0 ? 4096 : 16384; }),
        attribute ("reversals",            "Reversed",    ModulatorSampler::Reversed,    [] (int i) { return i % 2; }),
        attribute ("voice amounts",        "VoiceAmount", ModulatorSampler::VoiceAmount, [] (int i) { return i % 2 == 0 ? 6 : 10; }),
        attribute ("purges",               "Purged",      ModulatorSampler::Purged,      [] (int i) { return i % 2; }),
        { "microphone positions", twoPositionsEveryOtherRestore, [] (ModulatorSampler& s)
        {
            EXPECT_EQ (s.getNumMicPositions(), 1);
            EXPECT_EQ (s.getSamplerSound (0)->getNumMicPositions(), 1);

            // The cast succeeds only for voices of the multi-microphone type, and none of these
            // may be left once the last map has a single position.
            for (int v = 0; v < s.getNumVoices(); ++v)
                EXPECT_EQ (dynamic_cast<MultiMicModulatorSamplerVoice*> (s.getVoice (v)), nullptr) << "voice " << v;
        } },
    };

    for (const auto& c : cases)
    {
        // Declared before the processor, and so destroyed after it: the processor never outlives
        // its settings folder.
        testing::ScopedSettingsFolder settingsFolder;
        FrontendProcessor p ({});

        auto* sampler = new ModulatorSampler (&p, "Sampler", 8);
        sampler->ensureDefaultEnvelope();
        p.getMainSynthChain()->getHandler()->add (sampler, nullptr);
        p.prepareToPlay (44100.0, 256);

        // One sample of four seconds: the notes play on past its preload, so its voices read
        // from the disk on the loading thread.
        const auto sampleFile = FrontendHandler::getSampleLocation().getChildFile ("streamed.wav");
        sampleFile.getParentDirectory().createDirectory();
        testing::writeWavFile (sampleFile, 2, 4 * 44100, 44100.0);
        // The microphone case names both files with the same folder prefix, so the second one has
        // to lie beside the first.
        testing::writeWavFile (sampleFile.getSiblingFile ("streamed2.wav"), 2, 4 * 44100, 44100.0);

        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "Streamed", nullptr);
        // Rooted at key 60 and mapped to the keys 60 to 62.
        auto sample = ModulatorSamplerSound::createSampleTree (60, 60, 62, 0, 127, 1);
        sample.setProperty (SampleIds::FileName, "{PROJECT_FOLDER}streamed.wav", nullptr);
        map.appendChild (sample, nullptr);
        sampler->loadSampleMapFromValueTree (map);
        ASSERT_EQ (sampler->getNumSounds(), 1) << c.name;

        // Has to come before the save, which then holds the sampler's tree under "Modules". The
        // edits below look it up there by its ID, and without it they would have no tree to
        // change.
        p.getModuleStateManager().addModule (sampler);
        const auto savedData = saveState (p);
        const auto saved = juce::ValueTree::readFromData (savedData.getData(), savedData.getSize());
        ASSERT_TRUE (saved.getChildWithName ("Modules").getChildWithProperty ("ID", "Sampler").isValid()) << c.name;

        std::vector<juce::MemoryBlock> states;

        for (int i = 1; i <= numRestores; ++i)
        {
            // A ValueTree is a reference to shared data, so plain assignment would let each edit
            // change the saved tree as well. createCopy gives every state its own.
            auto state = saved.createCopy();
            auto samplerState = state.getChildWithName ("Modules").getChildWithProperty ("ID", "Sampler");
            // Runs from 2560 for the first restore to 2048 + 512 * 60 = 32768 for the last, the
            // size checked at the end of each case.
            samplerState.setProperty ("BufferSize", 2048 + 512 * i, nullptr);
            c.edit (samplerState, i);

            juce::MemoryOutputStream out;
            state.writeToStream (out);
            states.push_back (out.getMemoryBlock());
        }

        testing::RingingNotes notes (p, { 60, 3, 80, 76 });
        // The restores wait until more than 40 blocks have sounded, so that even the first one
        // meets voices that are already playing.
        ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return p.isAudioRunning() && notes.getNumSoundingBlocks() > 40; })) << c.name;

        for (const auto& state : states)
        {
            p.setStateInformation (state.getData(), (int) state.getSize());
            // A short turn of the message loop, with no wait for the restore's work to finish, so
            // the next restore may arrive while the last one is still being carried out.
            testing::runMessageLoopFor (10);
        }

        // Both the sampler's queued functions and the running changes have to be finished before
        // anything is read, or the checks could see the values of an earlier restore. The notes
        // are stopped only afterwards, so the last change also happens under playing voices.
        ASSERT_TRUE (testing::runMessageLoopUntil ([&]
        {
            return ! p.getSampleManager().hasPendingFunction (sampler) && p.getKillStateHandler().getNumRunningChanges() == 0;
        })) << c.name;

        notes.stop();

        EXPECT_TRUE (notes.stayedInRange()) << c.name;
        c.expectLastRestored (*sampler);
        EXPECT_EQ (sampler->getBufferSize(), 2048 + 512 * numRestores) << c.name;
        EXPECT_EQ (sampler->getNumSounds(), 1) << c.name;
    }
}

} // namespace orvo
