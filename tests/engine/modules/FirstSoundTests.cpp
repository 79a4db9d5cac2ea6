/*
 * Renders MIDI notes through a whole test instrument and checks the samples for pitch, level and
 * exact silence. An Instrument fills the main synth chain with generators made from type ids; the
 * rendering tests then call prepareToPlay and hand renderInBlocks a buffer of timed notes. The
 * results hang on the gain envelope: a generator without one starts no voice, so Instrument adds
 * the default one unless it is told not to.
 */
#include "tests/support/AudioRendering.h"
#include "tests/support/TestInstrumentProcessor.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/processors/synths/factory/ModulatorSynthChainFactoryType.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvo
{
namespace
{
constexpr double sampleRate = 44100.0;

/** An instrument whose main chain holds generators created by their type ids, as a saved
    module tree would create them, each with its default gain envelope.
*/
struct Instrument
{
    // The module types are registered before the factory is asked for its list. Each type id is
    // then looked up as an index into that list, and the generators join the main chain in the
    // order of the ids, so the first id becomes processor 0 of the handler.
    explicit Instrument (std::initializer_list<const char*> typeIds, bool withDefaultEnvelopes = true)
    {
        registerModuleTypes();

        auto* chain = instrument.getMainSynthChain();
        auto* factory = chain->getFactoryType();

        for (auto* typeId : typeIds)
        {
            // -1 stands for a type id that the factory doesn't list. The search runs on after a
            // match, so the last entry of a type would win.
            auto index = -1;
            const auto& types = factory->listTypes();

            for (int i = 0; i < types.size(); ++i)
                if (types[i].type == juce::Identifier (typeId))
                    index = i;

            auto generator = factory->createProcessor (index, juce::String (typeId) + "1");

            // The unique pointer gives up its generator here because the handler takes a raw
            // pointer.
            if (auto* synth = dynamic_cast<ModulatorSynth*> (generator.release()))
            {
                if (withDefaultEnvelopes)
                    synth->ensureDefaultEnvelope();

                chain->getHandler()->add (synth, nullptr);
            }
        }
    }

    testing::TestInstrumentProcessor instrument;
};

// Looks at channel 0 only.
float rms (const juce::AudioSampleBuffer& b, int start, int numSamples)
{
    return b.getRMSLevel (0, start, numSamples);
}

// The positions are samples counted from the start of the whole render, not of a block: 22050 is
// half a second in at 44.1 kHz, whatever the block size.
juce::MidiBuffer notes (std::initializer_list<std::pair<juce::MidiMessage, int>> list)
{
    juce::MidiBuffer midi;

    for (const auto& [message, position] : list)
        midi.addEvent (message, position);

    return midi;
}
}

TEST (FirstSound, NoteSixtyThroughTheMainChainPlaysMiddleCAndStopsAfterRelease)
{
    Instrument i ({ "SineSynth" });
    ASSERT_EQ (i.instrument.getMainSynthChain()->getHandler()->getNumProcessors(), 1);

    i.instrument.prepareToPlay (sampleRate, 512);

    const auto midi = notes ({ { juce::MidiMessage::noteOn (1, 60, 1.0f), 0 },
                               { juce::MidiMessage::noteOff (1, 60), 22050 } });

    const auto output = i.instrument.renderInBlocks (midi, 44100, 512);

    // Note 60 lies nine semitones below A at 440 Hz: 440 * 2^(-9/12) = 261.63 Hz. The measurement
    // covers samples 2048 to 18432, which leaves out the attack and ends before the note-off at
    // 22050.
    EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (0, 2048), 16384, sampleRate), 261.63, 0.5);
    EXPECT_GT (rms (output, 2048, 16384), 0.1f);
    EXPECT_GT (output.getMagnitude (0, 22050, 64), 0.1f) << "the release fades instead of cutting";
    // The voice has 1024 samples, about 23 ms, to finish its release. The comparison is with
    // exactly zero, so a tail that only gets very quiet fails.
    EXPECT_EQ (output.getMagnitude (0, 22050 + 1024, 44100 - 22050 - 1024), 0.0f) << "silent once the release is over";
}

// The same note as in the test above, but the generator is built without its envelope, and the
// output has to be exactly zero from the first sample on.
TEST (FirstSound, GeneratorWithoutAGainEnvelopeStartsNoVoice)
{
    Instrument i ({ "SineSynth" }, false);
    i.instrument.prepareToPlay (sampleRate, 512);

    const auto output = i.instrument.renderInBlocks (notes ({ { juce::MidiMessage::noteOn (1, 60, 1.0f), 0 } }), 4096, 512);

    EXPECT_EQ (output.getMagnitude (0, 0, 4096), 0.0f);
}

TEST (FirstSound, DefaultEnvelopeIsAddedOnceAndOnlyWhereVoicesNeedIt)
{
    Instrument i ({ "SineSynth", "SilentSynth" }, false);
    auto* chain = i.instrument.getMainSynthChain();
    auto* sine = dynamic_cast<ModulatorSynth*> (chain->getHandler()->getProcessor (0));
    auto* silent = dynamic_cast<ModulatorSynth*> (chain->getHandler()->getProcessor (1));

    // The second pass finds the envelope of the first one in place and must not add another. The
    // silent generator and the main chain must stay without one in both passes.
    for (int pass = 0; pass < 2; ++pass)
    {
        sine->ensureDefaultEnvelope();
        silent->ensureDefaultEnvelope();
        chain->ensureDefaultEnvelope();
    }

    ASSERT_EQ (sine->getGainChain()->getHandler()->getNumProcessors(), 1);
    EXPECT_EQ (sine->getGainChain()->getHandler()->getProcessor (0)->getId(), "DefaultEnvelope");
    EXPECT_EQ (sine->getGainChain()->getHandler()->getProcessor (0)->getType().toString(), "SimpleEnvelope");
    EXPECT_TRUE ((bool) sine->getEditorState ("GainModulationShown"));

    EXPECT_EQ (silent->getGainChain()->getHandler()->getNumProcessors(), 0);
    EXPECT_EQ (chain->getGainChain()->getHandler()->getNumProcessors(), 0);
}

TEST (FirstSound, NoteOffStopsOnlyTheVoiceOfItsOwnNote)
{
    Instrument i ({ "SineSynth" });
    i.instrument.prepareToPlay (sampleRate, 512);

    const auto midi = notes ({ { juce::MidiMessage::noteOn (1, 60, 1.0f), 0 },
                               { juce::MidiMessage::noteOn (1, 64, 1.0f), 0 },
                               { juce::MidiMessage::noteOff (1, 60), 4096 } });

    const auto output = i.instrument.renderInBlocks (midi, 32768, 512);

    // Note 64 is 440 * 2^(-5/12) = 329.63 Hz. The window starts 12288 samples after the note-off
    // of note 60, so only the held note is left to measure.
    EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (0, 16384), 16384, sampleRate), 329.63, 0.5);
}

TEST (FirstSound, AnyHostBlockSizeRendersWhatOneLongRenderDoes)
{
    const auto midi = notes ({ { juce::MidiMessage::noteOn (1, 60, 1.0f), 0 },
                               { juce::MidiMessage::noteOff (1, 60), 20000 } });
    constexpr int length = 30000;

    Instrument reference ({ "SineSynth" });
    reference.instrument.prepareToPlay (sampleRate, 512);
    const auto expected = reference.instrument.renderInBlocks (midi, length, 512);

    // The sizes include a single sample, sizes that don't divide the length, and two above the 512
    // of the reference. Each gets a fresh instrument, so no voice or envelope state carries over.
    for (const auto blockSize : { 1, 13, 100, 512, 1300, 4096 })
    {
        Instrument i ({ "SineSynth" });
        i.instrument.prepareToPlay (sampleRate, blockSize);
        const auto output = i.instrument.renderInBlocks (midi, length, blockSize);

        // Before the note-off every block size renders the same samples; the note-off may
        // land up to a raster step apart, so the tail is compared by its level only.
        for (int s = 0; s < 19000; ++s)
            ASSERT_NEAR (output.getSample (0, s), expected.getSample (0, s), 1.0e-4f) << "block size " << blockSize << ", sample " << s;

        // 5000 samples after the note-off the release is over at all of these sizes, even if the
        // note-off was moved by a raster step.
        EXPECT_EQ (output.getMagnitude (0, 25000, length - 25000), 0.0f) << "block size " << blockSize;
    }
}

TEST (FirstSound, NoiseAndSilentGeneratorsAreCreatedByTheirTypeIds)
{
    Instrument i ({ "Noise", "SilentSynth" });
    ASSERT_EQ (i.instrument.getMainSynthChain()->getHandler()->getNumProcessors(), 2);

    i.instrument.prepareToPlay (sampleRate, 512);

    const auto output = i.instrument.renderInBlocks (notes ({ { juce::MidiMessage::noteOn (1, 60, 1.0f), 0 } }), 8192, 512);

    EXPECT_GT (rms (output, 1024, 4096), 0.1f);
}

} // namespace orvo
