#pragma once

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"

#include <array>
#include <atomic>

namespace orvo
{

/** The main controller's section for macro controls and MIDI controller automation.

    It owns the MIDI controller automation handler (and with it the MPE data) for the life of
    the controller, points at the synth chain whose macro slots are in use, keeps a MIDI
    controller number per macro, and remembers which macro waits for a parameter or for a
    controller to learn.
*/
class MainController::MacroSection
{
public:
    static constexpr int numMacros = 8;

    explicit MacroSection (MainController& mc);
    ~MacroSection();

    //==============================================================================
    /** When set, connecting a parameter to a macro first drops the macro's connections after
        its first one.
    */
    void setExclusiveMode (bool shouldBeExclusive) noexcept     { exclusive.store (shouldBeExclusive); }
    bool isExclusive() const noexcept                           { return exclusive.load(); }

    /** The chain whose macro slots are in use; null until the front end (or a learn) sets it,
        and again null once that chain is gone.
    */
    ModulatorSynthChain* getMacroChain() const noexcept;
    void setMacroChain (ModulatorSynthChain* chain);

    /** Whether the end user may use the macros; presets and the host state store and restore
        them only then.
    */
    bool areMacrosEnabled() const noexcept                      { return macrosEnabled.load(); }
    void setMacrosEnabled (bool shouldBeEnabled) noexcept       { macrosEnabled.store (shouldBeEnabled); }

    //==============================================================================
    /** Makes the macro wait for the next controller (completeMacroMidiLearn). */
    void startMacroMidiLearn (ModulatorSynthChain* chain, int macroIndex);
    bool isMacroMidiLearnActive() const noexcept                { return midiLearnIndex.load() != -1; }

    /** Gives the waiting macro the controller number, here and in its slot, and ends the learn. */
    void completeMacroMidiLearn (int controllerNumber);

    /** The section's number of a macro; the slot's own number is not touched. */
    void setMacroControllerNumber (int macroIndex, int controllerNumber);
    void clearMacroControllerNumber (int macroIndex)            { setMacroControllerNumber (macroIndex, -1); }

    /** -1 outside 0..7 or when the macro has none. */
    int getMacroControllerNumber (int macroIndex) const;

    /** The first macro with that controller number, or -1. */
    int findMacroForControllerNumber (int controllerNumber) const;
    bool hasMacroControllerNumbers() const;
    bool macroHasControllerNumber (int macroIndex) const        { return getMacroControllerNumber (macroIndex) != -1; }

    /** Makes the macro wait for a parameter to be connected by the interface. */
    void startMacroParameterLearn (ModulatorSynthChain* chain, int macroIndex);
    int getMacroParameterLearnIndex() const noexcept            { return parameterLearnIndex.load(); }

    //==============================================================================
    /** Drops every macro connection of a processor that goes; every processor calls it when
        it is deleted.
    */
    void removeProcessorConnections (Processor* p);

    /** Drops the connections of the processor with that parameter name. */
    void removeConnectionByName (Processor* p, const juce::String& parameterName);

    //==============================================================================
    MidiControllerAutomationHandler* getMidiControlAutomationHandler() noexcept          { return &midiControllerHandler; }
    const MidiControllerAutomationHandler* getMidiControlAutomationHandler() const noexcept { return &midiControllerHandler; }

private:
    /** The macro chain when it exists and p is not that chain itself. */
    ModulatorSynthChain* getChainForConnectionsOf (Processor* p) const;

    std::atomic<bool> exclusive { false };
    MainController& controller;
    std::array<std::atomic<int>, numMacros> controllerNumbers;
    juce::WeakReference<ModulatorSynthChain> macroChain;
    std::atomic<int> parameterLearnIndex { -1 };
    std::atomic<int> midiLearnIndex { -1 };
    std::atomic<bool> macrosEnabled { false };
    MidiControllerAutomationHandler midiControllerHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroSection)
};

} // namespace orvo
