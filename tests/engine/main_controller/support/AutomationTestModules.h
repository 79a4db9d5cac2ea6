/*
 * Builds a small module tree for automation and MPE tests and records what reaches it. The
 * controller owns a main chain with one generator, which notes the attribute changes and
 * modulation connections it receives. Envelopes added to that generator's gain chain act as MPE
 * modulators: the hooks turn a processor into an opaque token and back, so that the MPE data can
 * handle them without knowing their real type. A separate listener logs the MPE notifications for
 * tests to compare.
 */
#pragma once

#include "tests/support/TestMainController.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MPEData.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "engine/processors/modulators/EnvelopeModulator.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

#include <atomic>
#include <memory>
#include <vector>

namespace orvo::testing
{

using MPEData = MidiControllerAutomationHandler::MPEData;

/** A sound generator that remembers every attribute value applied to it. */
class AutomationTargetSynth  : public ModulatorSynth
{
public:
    AutomationTargetSynth (MainController* mc, const juce::String& id)
        : ModulatorSynth (mc, id, 1)
    {
        completeChainSetup();
    }

    juce::Identifier getType() const override          { return "AutomationTargetSynth"; }
    juce::String getDescription() const override       { return "a generator that records its attributes"; }

    void renderSynthBlock (juce::AudioBuffer<float>&, const OrvoEventBuffer&) override {}

    // The base class handles the change first, then it is recorded. The counter is raised last, so
    // a thread that sees the new count also sees the index and value stored before it.
    void applyAttribute (int index, float newValue) override
    {
        ModulatorSynth::applyAttribute (index, newValue);
        lastIndex.store (index);
        lastValue.store (newValue);
        numChanges.fetch_add (1);
    }

    // Records the request without passing it to the base class. Dropping source 1 on attribute 3
    // adds { 3, 1 }.
    void connectModulationSource (int attributeIndex, int sourceIndex) override
    {
        droppedSources.add ({ attributeIndex, sourceIndex });
    }

    // Atomic, so a test may poll these while another thread applies attributes. The index starts
    // at -1, so that a change of attribute 0 can be told from no change.
    std::atomic<int> lastIndex { -1 };
    std::atomic<float> lastValue { -1.0f };
    std::atomic<int> numChanges { 0 };

    /** (attribute, matrix source) of every modulation source dropped on a control. */
    juce::Array<std::pair<int, int>> droppedSources;
};

//==============================================================================
/** Stand-in for the MPE modulator type: an envelope that listens to the MPE data and has one
    MPE setting of its own ("Gesture"), stored with its state. Its MPE token is its own address.
*/
class AutomationTestMpeModulator  : public EnvelopeModulator,
                                    public MPEData::Listener
{
public:
    // Modulation is a virtual base, so this most derived class must initialise it itself. Its mode
    // has to agree with the one given to EnvelopeModulator.
    AutomationTestMpeModulator (MainController* mc, const juce::String& processorId)
        : Modulation (Modulation::GainMode), EnvelopeModulator (mc, processorId, 1, Modulation::GainMode) {}

    // The token is only an identity and must not be dereferenced as an MPEModulator. Turn it back
    // with AutomationTestMpeHooks::fromToken(), which casts to the same class that the address was
    // taken from.
    MPEModulator* token() noexcept          { return reinterpret_cast<MPEModulator*> (this); }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override          { return "AutomationTestMpeModulator"; }
    juce::String getDescription() const override       { return "MPE modulator stand-in"; }

    bool isPlaying (int) const override                { return false; }
    Processor* getChildProcessor (int) override                { return nullptr; }
    const Processor* getChildProcessor (int) const override    { return nullptr; }
    ModulatorState* createState (int voiceIndex) const override    { return new ModulatorState (voiceIndex); }
    void calculateBlock (int, int) override {}

    juce::ValueTree exportState() const override
    {
        // The base class creates the tree and the two MPE properties are added to it. Intensity is
        // a constant here, with no field behind it.
        auto v = EnvelopeModulator::exportState();
        v.setProperty ("Gesture", gesture, nullptr);
        v.setProperty ("Intensity", 0.5, nullptr);
        return v;
    }

    void restoreState (const juce::ValueTree& v) override
    {
        EnvelopeModulator::restoreState (v);
        // A tree without the property sets the gesture to 0 rather than keeping the old value: 3
        // becomes 0.
        gesture = v.getProperty ("Gesture", 0);
        // Kept so that a test can tell which tree arrived; it is empty if the tree has no Type.
        restoredType = v.getProperty ("Type").toString();
    }

    void onMpeSwitched (bool) override                 {}
    void onMpeStateRestored() override                 {}

    // Stores the token it is given, whichever modulator that names, so compare it with token() to
    // find the calls about this one.
    void onModulatorConnectionChanged (MPEModulator* m, bool isConnected) override
    {
        ownConnectionCalls.push_back ({ m, isConnected });
    }

    int gesture = 0;
    // Raised by resetMpeSettings() alone, so a reset can be told from a restored gesture of 0.
    int numMpeResets = 0;
    juce::String restoredType;
    std::vector<std::pair<MPEModulator*, bool>> ownConnectionCalls;
};

/** Tells the MPE data that the stand-in modulators are the MPE modulators. */
struct AutomationTestMpeHooks  : public MPEData::ModulatorTypeHooks
{
    static AutomationTestMpeModulator* fromToken (MPEModulator* m)
    {
        return reinterpret_cast<AutomationTestMpeModulator*> (m);
    }

    MPEModulator* asMpeModulator (Processor* p) const override
    {
        // The cast gives null for other processor types and for a null pointer, so both answer
        // "not an MPE modulator".
        if (auto* m = dynamic_cast<AutomationTestMpeModulator*> (p))
            return m->token();

        return nullptr;
    }

    // Going through fromToken() matters: the conversion from the full class adjusts the address to
    // the right base. Casting the token straight to Processor or Listener would skip that
    // adjustment.
    Processor* asProcessor (MPEModulator* m) const override      { return fromToken (m); }
    MPEData::Listener* asListener (MPEModulator* m) const override { return fromToken (m); }

    void resetMpeSettings (MPEModulator* m) const override
    {
        auto* modulator = fromToken (m);
        modulator->gesture = 0;
        // Counted even if the gesture was already 0, when the reset would otherwise leave no
        // trace.
        ++modulator->numMpeResets;
    }
};

/** Records what the MPE data tells a listener. */
struct AutomationTestMpeListener  : public MPEData::Listener
{
    void onMpeSwitched (bool isEnabled) override                   { switches.push_back (isEnabled); }
    void onModulatorConnectionChanged (MPEModulator* m, bool isConnected) override { connections.push_back ({ m, isConnected }); }
    void onMpeStateRestored() override                             { ++numRestored; }
    void onMpeModulatorListChanged() override                      { ++numListChanges; }

    // Entries keep the order of the calls, so a test can check a sequence such as on, off, on.
    std::vector<bool> switches;
    std::vector<std::pair<MPEModulator*, bool>> connections;
    int numRestored = 0;
    int numListChanges = 0;
};

//==============================================================================
/** A main controller whose module tree is a main synth chain holding one generator "Target". */
class AutomationTestController  : public TestMainController
{
public:
    AutomationTestController()
        : mainChain (std::make_unique<ModulatorSynthChain> (this, "Master Chain", 256))
    {
        // The plain pointer gives tests direct access to the generator; this class never deletes
        // it itself.
        target = new AutomationTargetSynth (this, "Target");
        mainChain->getHandler()->add (target, nullptr);
    }

    ~AutomationTestController() override
    {
        // Deletes the chain while the base controller, which its modules were given at
        // construction, still exists. The pointer is cleared before the deletion starts, so
        // getMainSynthChain() answers null during it.
        mainChain = nullptr;
    }

    ModulatorSynthChain* getMainSynthChain() override              { return mainChain.get(); }
    const ModulatorSynthChain* getMainSynthChain() const override  { return mainChain.get(); }

    // These return references, so tests work on the controller's own automation handler and MPE
    // data.
    MidiControllerAutomationHandler& automation()   { return *getMacroManager().getMidiControlAutomationHandler(); }
    MPEData& mpe()                                  { return automation().getMPEData(); }

    /** Adds an MPE modulator stand-in to the target's gain chain. */
    AutomationTestMpeModulator* addMpeModulator (const juce::String& id)
    {
        auto* m = new AutomationTestMpeModulator (this, id);
        // The gain chain fits the GainMode set in the modulator's constructor. This method itself
        // neither installs the type hooks nor connects the modulator to the MPE data.
        target->getGainChain()->getHandler()->add (m, nullptr);
        return m;
    }

    AutomationTargetSynth* target = nullptr;

private:
    std::unique_ptr<ModulatorSynthChain> mainChain;
};

} // namespace orvo::testing
