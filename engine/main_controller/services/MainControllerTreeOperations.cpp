// The operations of the main controller that act on the whole module tree: loading a module
// tree, clearing it, recompiling every script and stopping all notes. Each changes the tree
// only inside a job that the kill-state handler runs once the audio side is suspended (or at
// once while the audio does not run), or leaves a request for the audio callback.

#include "engine/main_controller/MainController.h"

#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MPEData.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/scripts/JavascriptProcessorBase.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/main_controller/services/ModuleTreeRebuildJob.h"
#include "engine/main_controller/services/ProcessorChangeHandler.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockFreeDispatcher.h"
#include "engine/main_controller/threading/ProcessorJobRegistry.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/base/RuntimeTargetHolder.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/ui/MessageWithIcon.h"

namespace orvo
{

namespace TreeOperationIds
{
    static const juce::Identifier extendedSnippet ("extended_snippet");
    static const juce::Identifier processor ("Processor");
    static const juce::Identifier type ("Type");

    static constexpr const char* containerType = "SynthChain";

    static constexpr const char* noContainerTitle = "No valid container";
    static constexpr const char* noContainerText = "This preset is not a container file";

    static constexpr const char* buildingInterfaceMessage = "Building UI...";
    static constexpr const char* doneMessage = "Done...";

    static constexpr const char* resetDescription = "reset main controller";

    static constexpr int consoleErrorLevel = 1;
}

//==============================================================================
void MainController::loadPresetFromValueTree (const juce::ValueTree& tree)
{
    auto* chain = getMainSynthChain();

    if (chain == nullptr)
        return;

    // The job outlives this call when it waits for the loading thread, so it owns a copy.
    auto job = std::make_shared<ModuleTreeRebuildJob> (*this, tree.createCopy());

    killStateHandler->killVoicesAndCall (chain, [job] (Processor*) { return job->run(); },
                                         KillStateHandler::SampleLoadingThread);
}

void MainController::loadContainerPreset (const juce::ValueTree& tree)
{
    using namespace TreeOperationIds;

    if (! tree.isValid())
    {
        MessageWithIcon::showMessageWindow (noContainerTitle, noContainerText, MessageWithIcon::Error);
        return;
    }

    const auto isContainer = tree.hasType (extendedSnippet)
                              || (tree.hasType (processor) && tree.getProperty (type).toString() == containerType);

    if (isContainer)
        loadPresetFromValueTree (tree);
}

//==============================================================================
void MainController::clearPreset (int notification)
{
    auto* chain = getMainSynthChain();

    if (chain == nullptr)
        return;

    processorChangeHandler->sendProcessorChangeMessage (chain, ProcessorChangeHandler::TreeCleared,
                                                        juce::MessageManager::existsAndIsCurrentThread());

    // While the instrument is destroyed no audio runs and no job would be picked up later.
    if (isBeingDeleted())
    {
        resetController (notification);
        return;
    }

    killStateHandler->killVoicesAndCall (chain, [this, notification] (Processor*)
    {
        resetController (notification);
        return SafeFunctionCall::OK;
    }, KillStateHandler::SampleLoadingThread);
}

void MainController::resetController (int notification)
{
    auto* chain = getMainSynthChain();

    {
        const dispatch::RootObject::ScopedGlobalSuspender suspender (rootDispatcher, dispatch::State::Paused,
                                                                     dispatch::CharPtr (TreeOperationIds::resetDescription));

        macroSection->getMidiControlAutomationHandler()->getMPEData().clearConnections();
        clearScriptComponentEditHistory();
        controlUndoManager.clearUndoHistory();
        controlTouchedFlag.store (false);
        masterClock.reset();
        chain->reset();
        globalVariableObject->clearAll();

        for (int key = 0; key < CustomKeyboardState::numKeys; ++key)
            if (keyboardState.isColourDefinedForKey (key))
                keyboardState.setColourForSingleKey (key, juce::Colours::transparentBlack);

        setCurrentScriptLookAndFeel (nullptr);
        prepareToPlay (hostSampleRate, hostBlockSize);

        processorChangeHandler->sendProcessorChangeMessage (chain, ProcessorChangeHandler::ProcessorsAdded,
                                                            juce::MessageManager::existsAndIsCurrentThread());
    }

    notifyFullExpansionLoaded (notification);
}

//==============================================================================
void MainController::notifyFullExpansionLoaded (int notification)
{
    if (notification == juce::dontSendNotification || ! expansionHandler->isFullExpansionMode())
        return;

    auto rebuildInterface = [this]
    {
        sampleManager->setCurrentPreloadMessage (TreeOperationIds::buildingInterfaceMessage);

        if (auto* chain = getMainSynthChain())
            chain->sendChildListChange (true);

        sampleManager->setCurrentPreloadMessage (TreeOperationIds::doneMessage);
        lockFreeDispatcher->sendPresetLoadedMessage();
    };

    if (notification == juce::sendNotificationSync)
    {
        rebuildInterface();
        return;
    }

    lockFreeDispatcher->enqueueForMessageThread (getMainSynthChain(), [rebuildInterface] (Dispatchable*)
    {
        rebuildInterface();
        return Dispatchable::Status::OK;
    });
}

//==============================================================================
void MainController::compileAllScripts()
{
    auto* chain = getMainSynthChain();

    // With the compile switch off, the scripts keep what they run and their globals.
    if (chain == nullptr || ! isScriptCompilationEnabled())
        return;

    ProcessorIterator<JavascriptProcessorBase> scripts (chain);

    // The names stay so that scripts that read a global before setting it find it undefined.
    globalVariableObject->clearValues();

    // The scripts still compile from the edited documents; the user learns that their files
    // kept the old text.
    const auto written = writeExternalScriptFiles();

    if (written.failed())
        getCodeHandler().postConsoleMessage (written.getErrorMessage(), TreeOperationIds::consoleErrorLevel, nullptr);

    while (auto* script = scripts.next())
        script->compileScript ({});

    // The scripts may have changed what runtime sources exist (cables, neural networks): every
    // module that holds some gives them back and asks again. Another thread may delete one
    // meanwhile: each is claimed for its two calls, so that its deletion waits for them.
    for (const auto& entry : getListOfProcessorsWithType<RuntimeTargetHolder> (chain))
    {
        const ProcessorJobRegistry::ScopedClaim claim (getProcessorJobRegistry(), entry);

        if (auto* p = claim.getProcessor())
        {
            if (auto* holder = dynamic_cast<RuntimeTargetHolder*> (p))
            {
                holder->disconnectAllRuntimeTargets (p);
                holder->connectAllRuntimeTargets (p);
            }
        }
    }

    userPresetHandler->initDefaultPreset ({});
}

void MainController::allNotesOff (bool resetSoundGenerators)
{
    if (! resetSoundGenerators)
    {
        // The keys are released here, where the keyboard state may take memory for their
        // note-offs and tell its listeners; the chunk that takes the request only resets it.
        // On the audio thread (a network ending every voice) that reset is all: the keyboard's
        // lock may be held by a key pressed on screen.
        if (killStateHandler->getCurrentThread() != KillStateHandler::AudioThread)
            keyboardState.allNotesOff (0);

        allNotesOffPending.store (true);
        return;
    }

    auto* chain = getMainSynthChain();

    if (chain == nullptr)
        return;

    killStateHandler->killVoicesAndCall (chain, [] (Processor* root)
    {
        ProcessorIterator<ModulatorSynth> synths (root);

        while (auto* synth = synths.next())
            synth->resetSynthState();

        return SafeFunctionCall::OK;
    }, KillStateHandler::SampleLoadingThread);
}

} // namespace orvo
