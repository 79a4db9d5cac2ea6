#pragma once

#include "tests/support/TestMainController.h"
#include "engine/main_controller/MainController.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/modulators/EnvelopeModulator.h"
#include "engine/processors/modulators/TimeVariantModulator.h"
#include "engine/processors/modulators/VoiceStartModulator.h"

#include <array>
#include <memory>
#include <vector>

namespace orvo::testing
{

/** A main controller without a module tree, prepared for a given block size. */
class ModchainTestController  : public TestMainController
{
public:
    explicit ModchainTestController (int maximumBlockSize = 512)
    {
        processingBlockSize.store (maximumBlockSize);
    }
};

//==============================================================================
/** A voice-start modulator whose start value is whatever the test sets before the note. */
class ModchainVoiceStart  : public VoiceStartModulator
{
public:
    ModchainVoiceStart (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode, float startValue = 1.0f)
        : Modulation (modulationMode), VoiceStartModulator (mc, id, voiceAmount, modulationMode), value (startValue) {}

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override          { return "ModchainVoiceStart"; }
    juce::String getDescription() const override       { return "voice-start values for tests"; }
    float getAttribute (int) const override            { return 0.0f; }
    void applyAttribute (int, float) override          {}

    float computeStartValue (const OrvoEvent&) override    { return value; }

    float value;
};

//==============================================================================
/** A time-variant modulator that writes one constant value into its range; its intensity
    acts at once (no fade-in ramp), so blocks are easy to predict.
*/
class ModchainTimeVariant  : public TimeVariantModulator
{
public:
    ModchainTimeVariant (MainController* mc, const juce::String& id, int modulationMode, float blockValue = 0.5f)
        : Modulation (modulationMode), TimeVariantModulator (mc, id, modulationMode), value (blockValue) {}

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override          { return "ModchainTimeVariant"; }
    juce::String getDescription() const override       { return "constant blocks for tests"; }
    float getAttribute (int) const override            { return 0.0f; }
    void applyAttribute (int, float) override          {}
    void handleEvent (const OrvoEvent&) override       {}
    Processor* getChildProcessor (int) override                    { return nullptr; }
    const Processor* getChildProcessor (int) const override        { return nullptr; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override
    {
        TimeVariantModulator::prepareToPlay (sampleRate, samplesPerBlock);
        resetIntensitySmoothing();
    }

    void calculateBlock (int startSample, int numSamples) override
    {
        juce::FloatVectorOperations::fill (getValueBuffer() + startSample, value, numSamples);
    }

    float value;
};

//==============================================================================
/** A time-variant modulator whose values rise from 0 through every range it computes, so that
    each control value of a block differs from the others. It modulates with full intensity,
    in pitch mode one octave up and down.
*/
class ModchainRisingTimeVariant  : public ModchainTimeVariant
{
public:
    ModchainRisingTimeVariant (MainController* mc, const juce::String& id, int modulationMode)
        : Modulation (modulationMode), ModchainTimeVariant (mc, id, modulationMode)
    {
        setIntensity (1.0f);
    }

    void calculateBlock (int startSample, int numSamples) override
    {
        for (int i = 0; i < numSamples; ++i)
            getValueBuffer()[startSample + i] = (float) i / (float) numSamples;
    }
};

//==============================================================================
/** An envelope with one constant value per voice, a start value and a playing flag per voice
    that the test controls.
*/
class ModchainEnvelope  : public EnvelopeModulator
{
public:
    ModchainEnvelope (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode, float blockValue = 0.5f)
        : Modulation (modulationMode), EnvelopeModulator (mc, id, voiceAmount, modulationMode)
    {
        values.fill (blockValue);
        playing.fill (true);
    }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override          { return "ModchainEnvelope"; }
    juce::String getDescription() const override       { return "constant envelope for tests"; }
    Processor* getChildProcessor (int) override                    { return nullptr; }
    const Processor* getChildProcessor (int) const override        { return nullptr; }

    bool isPlaying (int voiceIndex) const override     { return playing[(size_t) voiceIndex]; }
    ModulatorState* createState (int voiceIndex) const override    { return new ModulatorState (voiceIndex); }

    float startVoice (int voiceIndex) override
    {
        startedVoices.push_back (voiceIndex);
        return values[(size_t) voiceIndex];
    }

    void stopVoice (int voiceIndex) override           { stoppedVoices.push_back (voiceIndex); }

    void calculateBlock (int startSample, int numSamples) override
    {
        const int voice = juce::jmax (0, getCurrentVoice());
        juce::FloatVectorOperations::fill (getValueBuffer() + startSample, values[(size_t) voice], numSamples);
    }

    void setValue (float v)                            { values.fill (v); }

    std::array<float, 256> values;
    std::array<bool, 256> playing;
    std::vector<int> startedVoices;
    std::vector<int> stoppedVoices;
};

//==============================================================================
/** A modulated module that keeps its chains in slots, as effects and sound generators do. */
class ModchainOwner  : public Processor
{
public:
    ModchainOwner (MainController* mc, int numVoices = 8)
        : Processor (mc, "ModchainOwner", numVoices) {}

    ~ModchainOwner() override    { slots.clear(); }

    /** Adds a slot for a new chain and returns it. */
    ModulatorChain::ChainSlot& addSlot (const juce::String& chainId, int mode, int type = ModulatorChain::NormalChain)
    {
        slots.emplace_back (ModulatorChain::ChainDescription (this, chainId, type, mode));
        auto& slot = slots.back();
        slot.getChain()->linkToParent (this);
        return slot;
    }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override          { return "ModchainOwner"; }
    juce::String getDescription() const override       { return "chain owner for tests"; }
    float getAttribute (int) const override            { return 0.0f; }
    void applyAttribute (int, float) override          {}

    Processor* getChildProcessor (int index) override
    {
        return juce::isPositiveAndBelow (index, (int) slots.size()) ? slots[(size_t) index].getChain() : nullptr;
    }

    const Processor* getChildProcessor (int index) const override
    {
        return juce::isPositiveAndBelow (index, (int) slots.size()) ? slots[(size_t) index].getChain() : nullptr;
    }

    int getNumChildProcessors() const override         { return (int) slots.size(); }
    int getNumOwnChains() const override               { return (int) slots.size(); }

    std::vector<ModulatorChain::ChainSlot> slots;
};

//==============================================================================
/** A note-on record with an event id. */
inline OrvoEvent makeModchainNoteOn (int eventId, int note = 60, int velocity = 100)
{
    OrvoEvent e (OrvoEvent::Type::NoteOn, note, velocity, 1);
    e.setEventId ((std::uint16_t) eventId);
    return e;
}

} // namespace orvo::testing
