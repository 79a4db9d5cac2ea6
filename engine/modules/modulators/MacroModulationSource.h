#pragma once

#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthSound.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"

#include <array>

namespace orvo
{

/** A voice of the macro source: it renders nothing, not even silence. */
class MacroModulationSourceVoice  : public ModulatorSynthVoice
{
public:
    explicit MacroModulationSourceVoice (ModulatorSynth* ownerSynth) : ModulatorSynthVoice (ownerSynth) {}

    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int pitchWheel) override;
    void computeBlock (int, int) override       {}

    /** Keeps the voice while an envelope of a macro chain still plays for it. */
    void checkRelease() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroModulationSourceVoice)
};

/** The macro source's only sound: every note, channel and velocity. */
class MacroModulationSourceSound  : public ModulatorSynthSound
{
public:
    bool appliesToNote (int) override           { return true; }
    bool appliesToChannel (int) override        { return true; }
    bool appliesToVelocity (int) override       { return true; }
};

//==============================================================================
/** A sound generator that makes no sound and turns modulation into macro control values:
    its eight chains "Macro 1" ... "Macro 8" send their value to the macro control of the
    same number at every block in which it changed.

    Child processors: the four chains of every generator, then the eight macro chains.
*/
class MacroModulationSource  : public ModulatorSynth
{
public:
    static constexpr int numMacroChains = 8;

    MacroModulationSource (MainController* mc, const juce::String& id, int numVoices);
    ~MacroModulationSource() override;

    static juce::Identifier getClassType()          { return "MacroModulationSource"; }
    juce::Identifier getType() const override       { return getClassType(); }
    juce::String getName() const override           { return "Macro Modulation Source"; }
    juce::String getDescription() const override    { return "A container that processes Modulator instances that can be used as modulation sources for the macro control system"; }

    bool isReadyToPlay() const override             { return false; }
    void ensureDefaultEnvelope() override           {}

    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override      { return numInternalChains + numMacroChains; }

    /** The macro chain of the slot (0 ... 7), null outside. */
    ModulatorChain* getMacroChain (int index) const noexcept;

    /** Runs after the voices have computed their chains' values for the range: sends every
        active chain's value to its macro when it changed. Audio thread.
    */
    void applyGainModulation (int startSample, int numSamples) override;

    /** Resets every voice at once: there is nothing audible to fade. */
    void killAllVoices() override;

    /** The value last sent to the macro of the slot. */
    float getLastValue (int index) const noexcept   { return lastValues[(size_t) index]; }

    /** The colour of every macro chain. */
    static juce::Colour getMacroChainColour();

private:
    void sendMacroValues (int startSample, int numSamples);

    std::array<float, numMacroChains> lastValues {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroModulationSource)
};

} // namespace orvo
