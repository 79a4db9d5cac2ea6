#pragma once

#include "tests/engine/main_controller/support/PresetsTestModules.h"
#include "tests/support/TestInstrumentProcessor.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MPEData.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/main_controller/services/HostStateIds.h"
#include "engine/main_controller/services/ProcessorChangeHandler.h"
#include "engine/main_controller/services/ModuleTreeRebuildJob.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/files/FileHandlerBase.h"
#include "engine/project/presets/UserPresetHelpers.h"

#include <vector>

namespace orvo::testing
{

/** A script processor stand-in that counts its compiles. */
class TreeopsTestScript  : public PresetsTestSynth,
                           public JavascriptProcessorBase
{
public:
    using PresetsTestSynth::PresetsTestSynth;

    int getNumWatchedFiles() const override            { return 0; }
    juce::File getWatchedFile (int) const override     { return {}; }
    void setCallStackEnabled (bool) override {}
    void compileScript (const CompileCallback&) override   { ++numCompiles; }

    int numCompiles = 0;
};

/** The instrument with a main chain, a global setting store (for the host tempo) and the
    interface stand-in of the preset tests as its first module.
*/
class TreeopsTestController  : public TestInstrumentProcessor,
                               public GlobalSettingManager
{
public:
    TreeopsTestController()
    {
        ui = new PresetsTestInterface (this, "Interface");
        getMainSynthChain()->getHandler()->add (ui, nullptr);
    }

    int numChildren()                     { return getMainSynthChain()->getHandler()->getNumProcessors(); }

    MidiControllerAutomationHandler& automation()   { return *getMacroManager().getMidiControlAutomationHandler(); }

    juce::File getUserPresetFolder()
    {
        return getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::UserPresets);
    }

    PresetsTestInterface* ui = nullptr;
};

/** A rebuild job that records the stages it shows and can fail at one of them. */
class TreeopsRecordingJob  : public ModuleTreeRebuildJob
{
public:
    using ModuleTreeRebuildJob::ModuleTreeRebuildJob;

    void showProgress (const juce::String& message) override
    {
        stages.add (message);

        if (message == failAtStage)
            throw juce::String ("stage failed");

        ModuleTreeRebuildJob::showProgress (message);
    }

    juce::StringArray stages;
    juce::String failAtStage;
};

/** Records the processor changes the controller announces. */
struct TreeopsChangeListener  : public MainController::ProcessorChangeHandler::Listener
{
    void onProcessorChange (Processor*, int eventType) override   { events.push_back (eventType); }

    std::vector<int> events;
};

/** The console lines posted so far (the queue is emptied). */
inline juce::StringArray treeopsTakeConsoleLines (MainController& mc)
{
    juce::StringArray lines;

    mc.getCodeHandler().getMessageQueue().callForEveryElementInQueue ([&lines] (MainController::CodeHandler::ConsoleMessage& m)
    {
        lines.add (m.message);
        return MultithreadedQueueHelpers::ReturnStatus::Continue;
    });

    return lines;
}

} // namespace orvo::testing
