/*
 * Replaces the contents of the main synth chain with a saved module tree, in stages that build on
 * each other. Control ends either after the last stage or, when a stage throws a text, in the
 * failure report, and both ways give the queue the same answer. The stages share their state
 * through the controller: the preload flag and message, the deferred-compilation switch and the
 * automation handler's pending state.
 */
#include "engine/main_controller/services/ModuleTreeRebuildJob.h"

#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/scripts/JavascriptProcessorBase.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

namespace orvo
{

namespace
{
    const juce::Identifier processorType ("Processor");
    const juce::Identifier idProperty ("ID");

    constexpr int consoleErrorLevel = 1;

    /** Keeps the controller's deferred-compilation flag set for its scope, also when a stage
        throws, so that a failed rebuild never leaves later script restores deferred.
    */
    struct ScopedDeferredCompilation
    {
        // The switch goes to true and back to false without remembering its former value, so of
        // two nested scopes the inner one would already end the deferral.
        explicit ScopedDeferredCompilation (MainController& mc) : controller (mc)   { controller.setCompilationDeferred (true); }
        ~ScopedDeferredCompilation()                                                { controller.setCompilationDeferred (false); }

        MainController& controller;
    };
}

//==============================================================================
ModuleTreeRebuildJob::ModuleTreeRebuildJob (MainController& mc, const juce::ValueTree& presetToLoad)
    : controller (mc),
      preset (presetToLoad)
{
}

juce::ValueTree ModuleTreeRebuildJob::getModuleTree (const juce::ValueTree& preset)
{
    return preset.hasType (processorType) ? preset : preset.getChildWithName (processorType);
}

SafeFunctionCall::Status ModuleTreeRebuildJob::run()
{
    try
    {
        runStages();
    }
    catch (const juce::String& error)
    {
        // Done all the same: an aborted answer would leave the jobs queued behind this one,
        // with their tickets, until something else is queued, and the audio suspended.
        reportFailure (error);
    }

    return SafeFunctionCall::OK;
}

void ModuleTreeRebuildJob::showProgress (const juce::String& message)
{
    controller.getSampleManager().setCurrentPreloadMessage (message);
}

// A thrown text skips all later stages: one from restoreState() leaves the old tree cleared and no
// script compiled by the loop below.
void ModuleTreeRebuildJob::runStages()
{
    auto& sampleManager = controller.getSampleManager();
    auto* chain = controller.getMainSynthChain();
    auto* automation = controller.getMacroManager().getMidiControlAutomationHandler();

    sampleManager.setPreloadFlag();

    showProgress (closingMessage);
    controller.clearPreset (juce::dontSendNotification);
    sampleManager.setPreloadEverythingPending (true);

    const auto moduleTree = getModuleTree (preset);

    // An invalid tree has no properties either, so a preset without a "Processor" tree also gives
    // the chain the default id.
    chain->setId (moduleTree.getProperty (idProperty, defaultChainId).toString());

    {
        const ScopedDeferredCompilation deferred (controller);

        showProgress (buildingModulesMessage);
        chain->restoreState (moduleTree);
    }

    showProgress (compilingScriptsMessage);
    // Only stored here; it is applied after the scripts are compiled and the audio is prepared.
    automation->setPendingState (moduleTree.getChildWithName (UserPresetIds::MidiAutomation));

    {
        ProcessorIterator<JavascriptProcessorBase> it (chain);

        while (auto* script = it.next())
            script->compileScript ({});
    }

    // Without a sample rate from the host there is nothing to prepare with, so the stage is
    // skipped.
    if (controller.getHostSampleRate() > 0.0)
    {
        showProgress (initialisingAudioMessage);
        controller.prepareToPlay (controller.getHostSampleRate(), controller.getHostBlockSize());
    }

    automation->applyPendingState();
    chain->restoreMacros (moduleTree, true);

    controller.notifyFullExpansionLoaded (juce::sendNotificationAsync);

    // While the audio runs the flag stays up, and the sample manager's job lowers it once its
    // queue is empty.
    if (! controller.getKillStateHandler().isAudioRunning())
        sampleManager.clearPreloadFlag();

    controller.allNotesOff (true);
    controller.getUserPresetHandler().initDefaultPreset ({});
}

void ModuleTreeRebuildJob::reportFailure (const juce::String& error)
{
    const auto message = failureMessageStart + error;

    // The console gets the text even when the overlay drops it, as it does while a critical custom
    // error is set.
    controller.getCodeHandler().postConsoleMessage (message, consoleErrorLevel, nullptr);
    controller.setOverlayMessage (OverlayMessageBroadcaster::CustomErrorMessage, message);

    // The loading overlay would otherwise wait for a load that has ended.
    controller.getSampleManager().clearPreloadFlag();
}

} // namespace orvo
