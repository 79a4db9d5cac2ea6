#pragma once

#include "tests/support/MessageLoop.h"
#include "tests/support/TestMainController.h"
#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/presets/UserPresetInterfaceContent.h"
#include "engine/main_controller/scripts/JavascriptProcessorBase.h"
#include "engine/main_controller/threading/LockFreeDispatcher.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/presets/ModuleStateManager.h"

#include <vector>

namespace orvo::testing
{

/** A sound generator with no sound, for module states and attribute connections. */
class PresetsTestSynth  : public ModulatorSynth
{
public:
    // Subclasses take over this constructor with a using declaration, so the chain setup in its
    // body runs for them too.
    PresetsTestSynth (MainController* mc, const juce::String& id)
        : ModulatorSynth (mc, id, 1)
    {
        completeChainSetup();
    }

    juce::Identifier getType() const override          { return "PresetsTestSynth"; }
    juce::String getDescription() const override       { return "a silent generator"; }
    void renderSynthBlock (juce::AudioBuffer<float>&, const OrvoEventBuffer&) override {}
};

/** Stand-in for the interface script processor: one component "Knob" whose value a preset
    stores; it can be told to refuse its restore.
*/
class PresetsTestInterface  : public PresetsTestSynth,
                              public JavascriptProcessorBase,
                              public UserPresetInterfaceContent
{
public:
    using PresetsTestSynth::PresetsTestSynth;

    int getNumWatchedFiles() const override            { return 0; }
    juce::File getWatchedFile (int) const override     { return {}; }
    void setCallStackEnabled (bool) override {}
    bool isFront() const override                      { return true; }

    // Builds a fresh tree on each call. With knobValue 0.5 the result is a Content tree with one
    // Control child whose id is Knob and whose value is 0.5, the shape that
    // restoreInterfaceContent() searches.
    juce::ValueTree exportInterfaceContent() const override
    {
        juce::ValueTree content ("Content");
        juce::ValueTree control ("Control");
        control.setProperty ("id", "Knob", nullptr);
        control.setProperty ("value", knobValue, nullptr);
        content.addChild (control, -1, nullptr);
        return content;
    }

    void restoreInterfaceContent (const juce::ValueTree& content) override
    {
        // Throws before knobValue is touched, so a refused restore leaves the old value in place.
        // The thrown type is a juce::String, which a handler for std::exception does not catch.
        if (refuseRestore)
            throw juce::String ("the interface refused its values");

        // A tree without a Knob child yields an invalid child, whose property falls back to 0.0.
        // Restoring such a tree therefore sets the value to zero instead of keeping the old one.
        knobValue = content.getChildWithProperty ("id", "Knob").getProperty ("value", 0.0);
    }

    juce::String getInterfaceComponentName (int index) const override   { return index == 0 ? "Knob" : ""; }

    double knobValue = 0.0;
    bool refuseRestore = false;
};

/** A further part of a preset with a text of its own; counts its resets. */
class PresetsTestState  : public UserPresetStateManager
{
public:
    // The id serves both as the answer of getStateId() and as the type of the exported tree, so
    // the two cannot differ.
    explicit PresetsTestState (juce::Identifier stateId = "TestState") : id (stateId) {}

    juce::Identifier getStateId() const override       { return id; }

    juce::ValueTree exportState() const override
    {
        juce::ValueTree v (id);
        v.setProperty ("text", text, nullptr);
        return v;
    }

    void restoreState (const juce::ValueTree& v) override
    {
        // The type of the tree is not checked, and a missing text property gives an empty string.
        text = v.getProperty ("text").toString();
        ++numRestores;
    }

    void resetState() override
    {
        // Leaves numRestores alone, so a test can tell a reset from a restore of an empty text.
        text = {};
        ++numResets;
    }

    juce::Identifier id;
    juce::String text;
    int numRestores = 0;
    int numResets = 0;
};

/** Records what the user-preset handler tells its listeners. */
struct PresetsTestListener  : public MainController::UserPresetHandler::Listener
{
    void onPresetLoaded (const juce::File& f) override        { loaded.push_back (f); }
    void onPresetSaved (const juce::File& f) override         { saved.push_back (f); }
    void onPresetListChanged() override                       { ++numListChanges; }

    // Gives the same data for whatever name is asked; until a test sets customData this is a void
    // var.
    juce::var createCustomData (const juce::String&) override { return customData; }
    void restoreCustomData (const juce::var& data) override   { restoredData = data; }

    // Files are kept in the order of the calls, repeats included.
    std::vector<juce::File> loaded, saved;
    int numListChanges = 0;
    juce::var customData, restoredData;
};

/** A controller with a main chain holding the interface stand-in and one more generator. */
class PresetsTestController  : public TestMainController
{
public:
    PresetsTestController()
        : mainChain (std::make_unique<ModulatorSynthChain> (this, "Master Chain", 256))
    {
        ui = new PresetsTestInterface (this, "Interface");
        mainChain->getHandler()->add (ui, nullptr);

        synth = new PresetsTestSynth (this, "Synth");
        mainChain->getHandler()->add (synth, nullptr);
    }

    ~PresetsTestController() override
    {
        // The chain goes while this object is still a complete controller, so modules can call
        // back into it during their destruction. The pointer is cleared first, which means
        // getMainSynthChain() already answers null at that time.
        mainChain = nullptr;
    }

    ModulatorSynthChain* getMainSynthChain() override              { return mainChain.get(); }
    const ModulatorSynthChain* getMainSynthChain() const override  { return mainChain.get(); }

    MainController::UserPresetHandler& presets()                   { return getUserPresetHandler(); }

    // Shortcuts into the chain that do not own their modules.
    PresetsTestInterface* ui = nullptr;
    PresetsTestSynth* synth = nullptr;

private:
    std::unique_ptr<ModulatorSynthChain> mainChain;
};

/** Delivers what the handler queued for the message thread. */
inline void presetsDrainMessages (MainController& mc)
{
    mc.getLockFreeDispatcher().dispatchPendingJobs();
}

} // namespace orvo::testing
