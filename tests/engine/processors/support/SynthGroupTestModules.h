#pragma once

#include "tests/support/TestMainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/processors/chains/FactoryType.h"
#include "engine/processors/modulators/EnvelopeModulator.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthSound.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"
#include "engine/processors/synths/group/ModulatorSynthGroup.h"

#include <array>
#include <cmath>
#include <memory>

namespace orvo::testing
{

class SynthGroupTestSynth;

/** What a stand-in child voice writes. */
enum class SynthGroupTestWaveform
{
    /** Each sample is the voice's level times its playback step (uptime delta x pitch
        value), so the output shows the pitch factor the group gave the voice.
    */
    PitchProbe,

    /** A sine at the synth's frequency whose phase advances by the playback step. */
    Sine
};

/** A sound for every note, channel and velocity. */
class SynthGroupTestSound  : public ModulatorSynthSound
{
public:
    bool appliesToNote (int) override           { return true; }
    bool appliesToChannel (int) override        { return true; }
    bool appliesToVelocity (int) override       { return true; }
};

//==============================================================================
/** The voice of the stand-in child generator: its sound comes from the owner's settings;
    with a length it ends itself after that many rendered samples.
*/
class SynthGroupTestVoice  : public ModulatorSynthVoice
{
public:
    explicit SynthGroupTestVoice (ModulatorSynth* ownerSynth) : ModulatorSynthVoice (ownerSynth) {}

    void startNote (int note, float velocity, juce::SynthesiserSound* sound, int pitchWheel) override
    {
        ModulatorSynthVoice::startNote (note, velocity, sound, pitchWheel);
        uptimeDelta = 1.0;
        phase = 0.0;
        numRendered = 0;
        startOffset = getCurrentOrvoEvent().getStartOffset();
    }

    void computeBlock (int startSample, int numSamples) override;

    int startOffset = 0;

private:
    double phase = 0.0;
    int numRendered = 0;
};

//==============================================================================
/** A child generator of stand-in voices with one sound for every note, unity gain. */
class SynthGroupTestSynth  : public ModulatorSynth
{
public:
    SynthGroupTestSynth (MainController* mc, const juce::String& id, int numVoices = 8)
        : ModulatorSynth (mc, id, numVoices)
    {
        for (int i = 0; i < numVoices; ++i)
            addVoice (new SynthGroupTestVoice (this));

        addSound (new SynthGroupTestSound());
        completeChainSetup();
        setGain (1.0f);
    }

    juce::Identifier getType() const override          { return "SynthGroupTestSynth"; }
    juce::String getDescription() const override       { return "a child generator for group tests"; }

    SynthGroupTestVoice* getTestVoice (int index)      { return static_cast<SynthGroupTestVoice*> (getVoice (index)); }

    SynthGroupTestWaveform waveform = SynthGroupTestWaveform::PitchProbe;
    bool appliesGainModulation = false;   ///< whether the voices apply the synth's gain values, as real voices do
    float leftLevel = 1.0f;
    float rightLevel = 1.0f;
    double frequency = 440.0;
    int length = 0;             ///< samples after which a voice ends itself; 0 = never
};

inline void SynthGroupTestVoice::computeBlock (int startSample, int numSamples)
{
    auto& synth = *static_cast<SynthGroupTestSynth*> (getOwnerSynth());
    const auto* pitch = synth.getPitchValues();
    auto* left = voiceBuffer.getWritePointer (0, startSample);
    auto* right = voiceBuffer.getWritePointer (1, startSample);
    const auto phaseStep = juce::MathConstants<double>::twoPi * synth.frequency / getSampleRate();

    for (int s = 0; s < numSamples; ++s)
    {
        const auto step = uptimeDelta * (pitch != nullptr ? (double) pitch[startSample + s] : 1.0);
        auto value = (float) step;

        if (synth.waveform == SynthGroupTestWaveform::Sine)
        {
            value = (float) std::sin (phase);
            phase += phaseStep * step;
        }

        left[s] = synth.leftLevel * value;
        right[s] = synth.rightLevel * value;
        uptime += step;
    }

    if (synth.appliesGainModulation)
        applyGainModulationToVoice (startSample, numSamples, false);

    numRendered += numSamples;

    if (synth.length > 0 && numRendered >= synth.length)
        resetVoice();
}

//==============================================================================
/** A gain envelope at 1.0 that plays a voice from its start until its stop, then ends at once. */
class SynthGroupTestEnvelope  : public EnvelopeModulator
{
public:
    SynthGroupTestEnvelope (MainController* mc, const juce::String& id, int voiceAmount)
        : Modulation (Modulation::GainMode), EnvelopeModulator (mc, id, voiceAmount, Modulation::GainMode)
    {
        playing.fill (false);
    }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override          { return "SynthGroupTestEnvelope"; }
    juce::String getDescription() const override       { return "a gate envelope for group tests"; }
    Processor* getChildProcessor (int) override                    { return nullptr; }
    const Processor* getChildProcessor (int) const override        { return nullptr; }

    bool isPlaying (int voiceIndex) const override     { return playing[(size_t) voiceIndex]; }
    ModulatorState* createState (int voiceIndex) const override    { return new ModulatorState (voiceIndex); }

    float startVoice (int voiceIndex) override
    {
        playing[(size_t) voiceIndex] = true;
        return 1.0f;
    }

    void stopVoice (int voiceIndex) override           { playing[(size_t) voiceIndex] = false; }
    void reset (int voiceIndex) override               { playing[(size_t) voiceIndex] = false; }

    void calculateBlock (int startSample, int numSamples) override
    {
        juce::FloatVectorOperations::fill (getValueBuffer() + startSample, 1.0f, numSamples);
    }

private:
    std::array<bool, 256> playing;
};

//==============================================================================
/** A factory of stand-in children, for restoring saved groups. */
class SynthGroupTestFactory  : public FactoryType
{
public:
    explicit SynthGroupTestFactory (Processor* ownerProcessor) : FactoryType (ownerProcessor)
    {
        types.add ({ "SynthGroupTestSynth", "Group test synth", -1 });
    }

    std::unique_ptr<Processor> createProcessor (int typeIndex, const juce::String& id) override
    {
        if (typeIndex != 0 || getOwnerProcessor() == nullptr)
            return nullptr;

        return std::make_unique<SynthGroupTestSynth> (getOwnerProcessor()->getMainController(), id, 4);
    }

    const juce::Array<TypeEntry>& listTypes() const override   { return types; }

private:
    juce::Array<TypeEntry> types;
};

//==============================================================================
/** A group in a controller whose audio side has started, with a gate envelope in the group's
    gain chain (a group voice starts only with one), prepared for blocks of blockSize samples
    at 44100 Hz. Renders the way a host's blocks reach the group through its parent.
*/
class SynthGroupTestRig
{
public:
    static constexpr double sampleRate = 44100.0;

    explicit SynthGroupTestRig (int numVoices = 8, int maxBlockSize = 512)
        : blockSize (maxBlockSize),
          group (std::make_unique<ModulatorSynthGroup> (&mc, "Group", numVoices)),
          output (2, maxBlockSize)
    {
        group->getGainChain()->getHandler()->add (new SynthGroupTestEnvelope (&mc, "Gate", numVoices), nullptr);
        group->prepareToPlay (sampleRate, blockSize);

        // The first audio callback clears the kill state; until then synths drop their events.
        mc.getKillStateHandler().handleKillState();
    }

    ~SynthGroupTestRig()
    {
        // As the instrument's own destructor does: modules taken apart from here on are
        // deleted at once. Otherwise a module of the group's chains waits for an audio side
        // that may have stopped while suspended, and the controller goes first.
        mc.setBeingDeleted();

        // The group is not part of a running tree: its children can go at once.
        group->getHandler()->clear();
        group = nullptr;
    }

    /** Adds a child while the audio side stands still, so that the FM check the add makes
        runs at once. With the audio side running it would go to the loading thread, which
        holds the audio suspended while it waits, and the blocks rendered meanwhile would
        drop their notes.
    */
    SynthGroupTestSynth* addChild (const juce::String& id, int numVoices = 8)
    {
        auto* child = new SynthGroupTestSynth (&mc, id, numVoices);
        mc.getKillStateHandler().setStopFlag (true);
        group->getHandler()->add (child, nullptr);
        mc.getKillStateHandler().setStopFlag (false);
        return child;
    }

    /** Changes an attribute while the audio side stands still, so that the FM check runs
        at once instead of on the loading thread.
    */
    void setAttribute (int index, float value)
    {
        mc.getKillStateHandler().setStopFlag (true);
        group->setAttribute (index, value, dispatch::DispatchType::ignore);
        mc.getKillStateHandler().setStopFlag (false);
    }

    static OrvoEvent makeNote (bool isNoteOn, int note, int timeStamp, std::uint16_t eventId)
    {
        OrvoEvent e (isNoteOn ? OrvoEvent::Type::NoteOn : OrvoEvent::Type::NoteOff, note, 100, 1);
        e.setTimeStamp (timeStamp);
        e.setEventId (eventId);
        return e;
    }

    /** Renders one block of numSamples (the prepared block size when 0) into the output. */
    void render (std::initializer_list<OrvoEvent> events, int numSamples = 0)
    {
        OrvoEventBuffer buffer;

        for (const auto& e : events)
            buffer.addEvent (e);

        output.setSize (2, numSamples > 0 ? numSamples : blockSize, false, false, true);
        output.clear();
        group->renderSynthBlock (output, buffer);
    }

    const int blockSize;
    TestMainController mc;
    std::unique_ptr<ModulatorSynthGroup> group;
    juce::AudioBuffer<float> output;
};

} // namespace orvo::testing
