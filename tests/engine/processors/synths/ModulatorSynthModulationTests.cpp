#include "tests/engine/processors/support/ModchainTestModules.h"
#include "tests/engine/processors/support/RenderTestModules.h"

#include <gtest/gtest.h>

#include <array>

namespace orvo
{
namespace
{

using namespace orvo::testing;

constexpr int blockSize = 64;

/** A voice that plays 1.0 through its owner's gain modulation, as the real voices do, and
    keeps the pitch values it read for each sample of the last block. It sounds until it is
    released.
*/
class ModulationProbeVoice  : public ModulatorSynthVoice
{
public:
    using ModulatorSynthVoice::ModulatorSynthVoice;

    void computeBlock (int startSample, int numSamples) override
    {
        const auto* pitch = getOwnerSynth()->getPitchValues();
        const auto constantPitch = getOwnerSynth()->getConstantPitchModValue();

        for (int s = startSample; s < startSample + numSamples; ++s)
            pitchValues[(size_t) s] = pitch != nullptr ? pitch[s] : constantPitch;

        for (int c = 0; c < voiceBuffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (voiceBuffer.getWritePointer (c, startSample), 1.0f, numSamples);

        applyGainModulationToVoice (startSample, numSamples, false);
    }

    void checkRelease() override
    {
        if (isReleased())
            resetVoice();
    }

    std::array<float, blockSize> pitchValues {};
};

class ModulationProbeSynth  : public ModulatorSynth
{
public:
    ModulationProbeSynth (MainController* mc, int numVoices)
        : ModulatorSynth (mc, "Probe", numVoices)
    {
        for (int i = 0; i < numVoices; ++i)
            addVoice (new ModulationProbeVoice (this));

        addSound (new RenderTestSound());
        completeChainSetup();
        setGain (1.0f);
    }

    /** Prepares the generator for blocks of blockSize samples; its voices start without a
        gain envelope.
    */
    void prepare (bool voicesNeedAGainEnvelope = false)
    {
        prepareToPlay (44100.0, blockSize);
        requiresGainEnvelope = voicesNeedAGainEnvelope;
    }

    juce::Identifier getType() const override          { return "ModulationProbeSynth"; }
    juce::String getDescription() const override       { return "a sound generator that shows its modulation"; }

    ModulationProbeVoice* getProbeVoice (int index)    { return static_cast<ModulationProbeVoice*> (getVoice (index)); }
};

OrvoEvent noteOn (int note, std::uint16_t eventId)
{
    OrvoEvent e (OrvoEvent::Type::NoteOn, note, 100, 1);
    e.setEventId (eventId);
    return e;
}

/** A generator whose chains a test fills before preparing it, rendered block by block. */
struct SynthModulationFixture  : public ::testing::Test
{
    static constexpr int numVoices = 4;

    SynthModulationFixture()
    {
        // The first audio callback clears the kill state; until then synths drop their events.
        mc.getKillStateHandler().handleKillState();
    }

    void addTo (ModulatorChain* chain, Modulator* m)
    {
        chain->getHandler()->add (m, nullptr);
    }

    void render (std::initializer_list<OrvoEvent> events)
    {
        OrvoEventBuffer buffer;

        for (const auto& e : events)
            buffer.addEvent (e);

        output.clear();
        synth.renderSynthBlock (output, buffer);
    }

    ModchainTestController mc { blockSize };
    ModulationProbeSynth synth { &mc, numVoices };
    juce::AudioBuffer<float> output { 2, blockSize };
};

TEST_F (SynthModulationFixture, MonophonicGainModulationScalesTheVoicesOnlyOnce)
{
    addTo (synth.getGainChain(), new ModchainEnvelope (&mc, "Envelope", numVoices, Modulation::GainMode, 1.0f));
    addTo (synth.getGainChain(), new ModchainTimeVariant (&mc, "LFO", Modulation::GainMode, 0.5f));
    synth.prepare();

    // The monophonic values ramp in from 0 during the first block.
    render ({ noteOn (60, 1) });
    render ({});
    render ({});

    for (const auto sample : { 0, blockSize / 2, blockSize - 1 })
    {
        EXPECT_NEAR (output.getSample (0, sample), 0.5f, 1.0e-5f) << sample;
        EXPECT_NEAR (output.getSample (1, sample), 0.5f, 1.0e-5f) << sample;
    }
}

TEST (SynthGainEnvelopeStart, AVoiceStartsWithAnyGainEnvelopeMonophonicOrNot)
{
    // A one-voice generator's envelope is monophonic; it still lets the voice start.
    const struct { const char* name; int numVoices; bool withEnvelope; bool starts; } cases[] =
    {
        { "polyphonic envelope",           4, true,  true },
        { "envelope of a one-voice synth", 1, true,  true },
        { "no envelope",                   4, false, false },
        { "no envelope, one voice",        1, false, false },
    };

    for (const auto& c : cases)
    {
        ModchainTestController mc { blockSize };
        mc.getKillStateHandler().handleKillState();
        ModulationProbeSynth synth (&mc, c.numVoices);

        if (c.withEnvelope)
            synth.getGainChain()->getHandler()->add (new ModchainEnvelope (&mc, "Envelope", c.numVoices, Modulation::GainMode, 1.0f), nullptr);

        synth.prepare (true);

        OrvoEventBuffer events;
        events.addEvent (noteOn (60, 1));
        juce::AudioBuffer<float> output (2, blockSize);
        output.clear();
        synth.renderSynthBlock (output, events);

        EXPECT_EQ (synth.getNumActiveVoices(), c.starts ? 1 : 0) << c.name;
        EXPECT_EQ (output.getMagnitude (0, 0, blockSize) > 0.0f, c.starts) << c.name;
    }
}

TEST_F (SynthModulationFixture, VoicesSharingAMonophonicPitchModulatorReadTheSameValues)
{
    addTo (synth.getPitchChain(), new ModchainRisingTimeVariant (&mc, "LFO", Modulation::PitchMode));
    synth.prepare();

    render ({ noteOn (60, 1), noteOn (64, 2) });

    for (int block = 0; block < 3; ++block)
    {
        const auto& first = synth.getProbeVoice (0)->pitchValues;
        const auto& second = synth.getProbeVoice (1)->pitchValues;

        // The values change within the block, or the test could not tell the voices apart.
        ASSERT_NE (first.front(), first.back()) << block;

        for (int s = 0; s < blockSize; ++s)
            ASSERT_FLOAT_EQ (second[(size_t) s], first[(size_t) s]) << "block " << block << ", sample " << s;

        render ({});
    }
}

} // namespace
} // namespace orvo
