#pragma once

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/SafeFunctionCall.h"

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** The job that replaces the whole module tree with a saved "Processor" tree.

    The controller's loadPresetFromValueTree() hands it to the kill-state handler, which runs
    it on the sample-loading thread once every voice is killed. It empties the main chain,
    builds the saved modules, compiles the scripts, prepares the audio again, restores the MIDI
    controller automation and the macros and reloads the default user preset, reporting each stage through
    the sample manager's preload message (the front end's loading overlay shows it).
*/
class ModuleTreeRebuildJob
{
public:
    static constexpr const char* closingMessage = "Closing...";
    static constexpr const char* buildingModulesMessage = "Building modules...";
    static constexpr const char* compilingScriptsMessage = "Compiling scripts...";
    static constexpr const char* initialisingAudioMessage = "Initialising audio...";

    /** The main chain's id when the saved tree names none. */
    static constexpr const char* defaultChainId = "MainSynthChain";

    /** The start of the console and overlay text of a failed rebuild. */
    static constexpr const char* failureMessageStart = "The module tree could not be loaded: ";

    ModuleTreeRebuildJob (MainController& mc, const juce::ValueTree& presetToLoad);
    virtual ~ModuleTreeRebuildJob() = default;

    /** Runs every stage on the calling thread (the loading thread with all voices killed).
        A stage that throws a text ends the job: the text goes to the console and the overlay.
        The answer is always OK, so that the jobs queued behind it still run.
    */
    SafeFunctionCall::Status run();

    /** The module tree of a preset: the preset itself when it is a "Processor" tree, else its
        "Processor" child (invalid when it has none).
    */
    static juce::ValueTree getModuleTree (const juce::ValueTree& preset);

protected:
    /** Shows a stage of the rebuild in the loading overlay. */
    virtual void showProgress (const juce::String& message);

private:
    void runStages();
    void reportFailure (const juce::String& error);

    MainController& controller;
    const juce::ValueTree preset;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleTreeRebuildJob)
};

} // namespace orvo
