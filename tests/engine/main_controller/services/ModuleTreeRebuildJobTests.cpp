/*
 * Runs rebuild jobs on a test controller and checks what they leave behind: the chain's id, the
 * stages shown, the restored MIDI assignment and macros, and the console line and overlay text
 * after a failure. Most tests build a "Processor" tree, hand it to a TreeopsRecordingJob and call
 * run() directly, so the results can be read as soon as it returns. The last test goes through
 * loadPresetFromValueTree() instead. Each test builds its own controller, but a creator registered
 * with the factory is not tied to one and has to be withdrawn by the test that sets it.
 */
#include "tests/engine/main_controller/support/TreeopsTestModules.h"
#include "engine/processors/synths/factory/ModulatorSynthChainFactoryType.h"

#include <gtest/gtest.h>

using namespace orvo;
using namespace orvo::testing;

namespace
{
    juce::ValueTree makeChainTree (const juce::String& id)
    {
        juce::ValueTree tree ("Processor");
        tree.setProperty ("Type", "SynthChain", nullptr);

        // An empty id leaves the property out altogether instead of storing empty text; the "no
        // id" case depends on that difference.
        if (id.isNotEmpty())
            tree.setProperty ("ID", id, nullptr);

        return tree;
    }

    juce::ValueTree wrapInPreset (const juce::ValueTree& chainTree)
    {
        juce::ValueTree preset ("Preset");
        // Index -1 appends. ValueTree handles share their node, so the chain itself becomes the
        // child, not a copy, and it must not have another parent already.
        preset.addChild (chainTree, -1, nullptr);
        return preset;
    }
}

TEST (ModuleTreeRebuildJob, TakesTheChainIdFromTheModuleTree)
{
    // The chain may be the root or a child of the preset. Without an ID, or without any Processor
    // node, the job must still succeed and the chain ends up as "MainSynthChain".
    const struct
    {
        const char* name;
        juce::ValueTree preset;
        const char* expectedId;
    } cases[] = {
        { "processor root",       makeChainTree ("Loaded"),                    "Loaded" },
        { "processor child",      wrapInPreset (makeChainTree ("Nested")),     "Nested" },
        { "no id",                makeChainTree ({}),                          "MainSynthChain" },
        { "no processor at all",  juce::ValueTree ("Preset"),                  "MainSynthChain" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TreeopsTestController mc;
        TreeopsRecordingJob job (mc, c.preset);

        EXPECT_EQ (job.run(), SafeFunctionCall::OK);

        EXPECT_EQ (mc.getMainSynthChain()->getId(), juce::String (c.expectedId));
        // None of the trees names a child module, so the rebuilt chain must be empty.
        EXPECT_EQ (mc.numChildren(), 0);
        EXPECT_FALSE (mc.isCompilationDeferred());
        EXPECT_FALSE (mc.getSampleManager().isPreloading());
    }
}

TEST (ModuleTreeRebuildJob, ShowsItsStagesAndInitialisesAudioOnlyWithASampleRate)
{
    const juce::StringArray withoutRate { "Closing...", "Building modules...", "Compiling scripts..." };
    juce::StringArray withRate (withoutRate);
    withRate.add ("Initialising audio...");

    const struct { double sampleRate; juce::StringArray expected; } cases[] = {
        { 0.0, withoutRate },
        { 44100.0, withRate },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        TreeopsTestController mc;

        // With 0.0 the controller is never prepared, so the list must end at "Compiling
        // scripts..."; with 44100.0 "Initialising audio..." follows as the fourth entry.
        if (c.sampleRate > 0.0)
            mc.MainController::prepareToPlay (c.sampleRate, 512);

        TreeopsRecordingJob job (mc, makeChainTree ("Loaded"));
        job.run();

        // Outside the "Full" expansion mode the interface stages never show.
        EXPECT_EQ (job.stages, c.expected);
        // The text of the last stage stays readable after the job: index 2 without a sample rate,
        // index 3 with one.
        EXPECT_EQ (mc.getSampleManager().getCurrentPreloadMessage(), c.expected[c.expected.size() - 1]);
    }
}

TEST (ModuleTreeRebuildJob, RestoresTheMidiAutomationOfTheModuleTreeAfterTheScripts)
{
    TreeopsTestController mc;
    auto& automation = mc.automation();

    // The chain carries the same id when the assignment is exported as in the tree that is loaded
    // later.
    mc.getMainSynthChain()->setId ("Loaded");
    automation.prepareMidiLearn (mc.getMainSynthChain(), 0, { 0.0, 1.0 }, {});
    automation.completeMidiLearn ({ MidiControllerAutomationHandler::ControllerKey::anyChannel, 7 }, juce::dontSendNotification);
    ASSERT_EQ (automation.getNumAssignments(), 1);

    auto tree = makeChainTree ("Loaded");
    tree.addChild (automation.exportState(), -1, nullptr);
    // Must come after the export, which would otherwise have no assignment to save. With the list
    // empty, the single assignment found after the job can only come from the tree.
    automation.clearAssignments (juce::dontSendNotification);

    TreeopsRecordingJob job (mc, tree);
    ASSERT_EQ (job.run(), SafeFunctionCall::OK);

    ASSERT_EQ (automation.getNumAssignments(), 1);
    EXPECT_EQ (automation.getAssignmentCopy (0).processor.get(), mc.getMainSynthChain());
}

TEST (ModuleTreeRebuildJob, RestoresTheMacrosWithTheirValues)
{
    TreeopsTestController mc;
    // This pointer is used again after the job, so the test also relies on the rebuild keeping the
    // chain object and not replacing it.
    auto* chain = mc.getMainSynthChain();

    chain->getMacroControlData (0)->setMacroName ("Cutoff");
    chain->setMacroControl (0, 100.0f, juce::dontSendNotification);

    auto tree = makeChainTree ("Loaded");
    chain->storeMacros (tree);

    // Overwrites name and value after they were stored, so that "Cutoff" and 100 can only return
    // through the tree.
    chain->getMacroControlData (0)->setMacroName ("Other");
    chain->setMacroControl (0, 0.0f, juce::dontSendNotification);

    TreeopsRecordingJob job (mc, tree);
    ASSERT_EQ (job.run(), SafeFunctionCall::OK);

    EXPECT_EQ (chain->getMacroControlData (0)->getMacroName(), "Cutoff");
    EXPECT_EQ (chain->getMacroControlData (0)->getValue(), 100.0f);
}

TEST (ModuleTreeRebuildJob, AFailingStageIsReportedAndLeavesNoFlagsSet)
{
    TreeopsTestController mc;
    // With a sample rate the audio stage would normally show, so its absence below really comes
    // from the failure before it.
    mc.MainController::prepareToPlay (44100.0, 512);
    // Takes out the lines collected so far, because the check below compares the whole console
    // output with a single line.
    treeopsTakeConsoleLines (mc);

    TreeopsRecordingJob job (mc, makeChainTree ("Loaded"));
    job.failAtStage = "Compiling scripts...";

    // Done all the same, so that the jobs queued behind it run.
    EXPECT_EQ (job.run(), SafeFunctionCall::OK);

    // The job ends at the failing stage.
    EXPECT_FALSE (job.stages.contains ("Initialising audio..."));

    const juce::String expectedText ("The module tree could not be loaded: stage failed");
    EXPECT_EQ (treeopsTakeConsoleLines (mc), juce::StringArray (expectedText));
    EXPECT_EQ (mc.getCurrentOverlayState(), (int) OverlayMessageBroadcaster::CustomErrorMessage);
    EXPECT_EQ (mc.getCurrentOverlayMessage(), expectedText);

    EXPECT_FALSE (mc.getSampleManager().isPreloading());
    EXPECT_FALSE (mc.isCompilationDeferred());
}

TEST (ModuleTreeRebuildJob, AGeneratorThatCannotBeBuiltIsReported)
{
    TreeopsTestController mc;

    // A generator row whose creation fails with an error; nothing else registers this row here.
    using Factory = ModulatorSynthChainFactoryType;
    // The thrown text is built from the id of the saved module: "Network" gives "Can't create
    // Network: no network is compiled", which the job reports behind its own prefix.
    Factory::registerCreator (Factory::HardcodedSynth, [] (MainController*, const juce::String& id, int) -> std::unique_ptr<Processor>
    {
        throw juce::String ("Can't create " + id + ": no network is compiled");
    });

    // A saved tree of the chain whose only generator is of that row (in place of the
    // interface module, which the chain's factory doesn't know).
    auto tree = mc.getMainSynthChain()->exportState();
    // This handle refers to the node inside tree, so removing and appending children here changes
    // the tree given to the job.
    auto children = tree.getChildWithName ("ChildProcessors");
    children.removeChild (children.getChildWithProperty ("ID", "Interface"), nullptr);

    juce::ValueTree broken ("Processor");
    broken.setProperty ("Type", "HardcodedSynth", nullptr);
    broken.setProperty ("ID", "Network", nullptr);
    children.appendChild (broken, nullptr);

    treeopsTakeConsoleLines (mc);
    TreeopsRecordingJob job (mc, tree);

    const auto result = job.run();
    // Withdrawn before any expectation is checked, so the throwing creator can't reach tests that
    // run later in the same process.
    Factory::registerCreator (Factory::HardcodedSynth, nullptr);

    EXPECT_EQ (result, SafeFunctionCall::OK);

    const juce::String expectedText ("The module tree could not be loaded: Can't create Network: no network is compiled");
    EXPECT_EQ (treeopsTakeConsoleLines (mc), juce::StringArray (expectedText));
    EXPECT_EQ (mc.getCurrentOverlayMessage(), expectedText);
}

TEST (ModuleTreeRebuildJob, LoadPresetFromValueTreeRunsTheJob)
{
    TreeopsTestController mc;

    // The checks follow without any waiting, so the load has to be complete when this call
    // returns.
    mc.loadPresetFromValueTree (wrapInPreset (makeChainTree ("Loaded")));

    EXPECT_EQ (mc.getMainSynthChain()->getId(), "Loaded");
    EXPECT_EQ (mc.numChildren(), 0);
}
