#include "engine/modules/ModuleTypes.h"
#include "engine/modules/filters/PolyFilterEffect.h"
#include "engine/modules/modulators/LfoModulator.h"
#include "engine/modules/modulators/SimpleEnvelope.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/effects/EffectProcessorChainFactoryType.h"
#include "engine/processors/modulators/Modulation.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
constexpr double sampleRate = 44100.0;
constexpr int numVoices = 8;

/** A sine generator in an instrument with a filter effect created by its type id. */
struct FilteredSine
{
    FilteredSine()
    {
        registerModuleTypes();

        sine = new SineSynth (&instrument, "Sine", numVoices);
        sine->ensureDefaultEnvelope();
        instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);

        auto created = sine->getEffectChain()->getFactoryType()->createFromType (PolyFilterEffect::getClassType(), "Filter");
        filter = dynamic_cast<PolyFilterEffect*> (created.get());

        if (filter != nullptr)
            sine->getEffectChain()->getHandler()->add (created.release(), nullptr);
    }

    /** Adds an envelope to the frequency chain: from then on every voice has its own filter. */
    void addFrequencyEnvelope()
    {
        auto* chain = filter->getChainSlot (PolyFilterEffect::FrequencyChain)->getChain();
        chain->getHandler()->add (new SimpleEnvelope (&instrument, "Env", numVoices, Modulation::GainMode), nullptr);
    }

    /** Adds a monophonic LFO to the frequency chain: the summed output stays on one filter
        whose cutoff moves from one 64-sample step to the next.
    */
    void addFrequencyLfo()
    {
        auto* lfo = new LfoModulator (&instrument, "LFO", Modulation::GainMode);
        lfo->setAttribute (LfoModulator::Frequency, 6.0f, dispatch::DispatchType::ignore);
        filter->getChainSlot (PolyFilterEffect::FrequencyChain)->getChain()->getHandler()->add (lfo, nullptr);
    }

    /** Two high notes held for the whole render. */
    juce::AudioSampleBuffer render (int numSamples = 16384, int blockSize = 512)
    {
        instrument.prepareToPlay (sampleRate, blockSize);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 96, 1.0f), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 100, 1.0f), 0);
        return instrument.renderInBlocks (midi, numSamples, blockSize);
    }

    void set (int index, float value)
    {
        filter->setAttribute (index, value, dispatch::DispatchType::ignore);
    }

    testing::TestInstrumentProcessor instrument;
    SineSynth* sine = nullptr;
    PolyFilterEffect* filter = nullptr;
};

float steadyRms (const juce::AudioSampleBuffer& b)
{
    return b.getRMSLevel (0, 8192, b.getNumSamples() - 8192);
}

TEST (PolyFilterEffect, IsCreatedByItsTypeIdWithFourModulationChains)
{
    FilteredSine f;
    ASSERT_NE (f.filter, nullptr);

    EXPECT_EQ (f.filter->getType().toString(), "PolyphonicFilter");
    EXPECT_EQ (f.filter->getName(), "Filter");
    EXPECT_EQ (f.filter->getDescription(), "The filter module of ORVO.");
    ASSERT_EQ (f.filter->getNumChildProcessors(), 4);

    const char* names[] = { "Frequency Modulation", "Gain Modulation", "Bipolar Freq Modulation", "Q Modulation" };

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (f.filter->getChildProcessor (i)->getId(), names[i]);

    EXPECT_NE (f.filter->getModulationQueryFunction (0), nullptr);
    EXPECT_NE (f.filter->getModulationQueryFunction (2), nullptr);
    EXPECT_EQ (f.filter->getModulationQueryFunction (3), nullptr) << "the Q chain has no modulation display";
}

TEST (PolyFilterEffect, AttributesKeepTheirLimits)
{
    struct Case { int index; float value, stored; };

    for (auto c : { Case { PolyFilterEffect::Quality, 100.0f, 256.0f },
                    Case { PolyFilterEffect::Quality, 128.0f, 128.0f },
                    Case { PolyFilterEffect::Quality, 0.0f, 256.0f },
                    Case { PolyFilterEffect::BipolarIntensity, 2.0f, 1.0f },
                    Case { PolyFilterEffect::BipolarIntensity, -3.0f, -1.0f },
                    Case { PolyFilterEffect::Mode, 12.7f, 12.0f } })
    {
        FilteredSine f;
        f.set (c.index, c.value);
        EXPECT_EQ (f.filter->getAttribute (c.index), c.stored) << "attribute " << c.index << " set to " << c.value;
    }
}

TEST (PolyFilterEffect, GainReachesTheBanksAsAFactor)
{
    struct Case { float decibels; double factor; };

    for (auto c : { Case { -120.0f, 0.0 }, Case { -100.0f, 0.0 }, Case { 6.0f, 1.9952623 }, Case { 0.0f, 1.0 } })
    {
        FilteredSine f;
        f.set (PolyFilterEffect::Gain, c.decibels);
        EXPECT_NEAR (f.filter->getMonoBank().getGain(), c.factor, 1.0e-6) << c.decibels << " dB";
    }
}

TEST (PolyFilterEffect, SavesAndRestoresItsStateByteEqual)
{
    FilteredSine a;
    a.set (PolyFilterEffect::Gain, -4.5f);
    a.set (PolyFilterEffect::Frequency, 1234.5f);
    a.set (PolyFilterEffect::Q, 2.25f);
    a.set (PolyFilterEffect::Mode, (float) FilterBank::MoogLP);
    a.set (PolyFilterEffect::Quality, 64.0f);
    a.set (PolyFilterEffect::BipolarIntensity, -0.5f);

    const auto saved = a.filter->exportState();
    EXPECT_EQ ((float) saved.getProperty ("Frequency"), 1234.5f);

    FilteredSine b;
    b.filter->restoreState (saved);
    EXPECT_EQ (b.filter->exportState().toXmlString(), saved.toXmlString());
    EXPECT_EQ (b.filter->getMonoBank().getMode(), (int) FilterBank::MoogLP);
}

TEST (PolyFilterEffect, MissingKeysRestoreTheDefaults)
{
    FilteredSine a;
    auto saved = a.filter->exportState();

    for (auto id : { "Gain", "Frequency", "Q", "Mode", "Quality", "BipolarIntensity" })
        saved.removeProperty (id, nullptr);

    FilteredSine b;
    b.set (PolyFilterEffect::Frequency, 300.0f);
    b.filter->restoreState (saved);

    for (int i = 0; i < PolyFilterEffect::numEffectParameters; ++i)
        EXPECT_EQ (b.filter->getAttribute (i), b.filter->getDefaultValue (i)) << "attribute " << i;
}

TEST (PolyFilterEffect, FiltersTheSummedOutputWithoutPolyphonicModulators)
{
    FilteredSine unfiltered;
    const auto reference = steadyRms (unfiltered.render());

    FilteredSine f;
    f.set (PolyFilterEffect::Frequency, 200.0f);
    const auto output = f.render();

    EXPECT_FALSE (f.filter->isPolyphonic());
    EXPECT_GT (reference, 0.1f);
    EXPECT_LT (steadyRms (output), reference * 0.02f) << "a 200 Hz low-pass takes 2 kHz notes down by far more than 34 dB";
}

TEST (PolyFilterEffect, AnEnvelopeInTheFrequencyChainFiltersEveryVoiceWithTheCurrentSettings)
{
    FilteredSine mono;
    mono.set (PolyFilterEffect::Frequency, 3000.0f);
    mono.set (PolyFilterEffect::Mode, (float) FilterBank::LowPass);
    const auto monoOutput = mono.render();

    FilteredSine poly;
    poly.set (PolyFilterEffect::Frequency, 3000.0f);
    poly.set (PolyFilterEffect::Mode, (float) FilterBank::LowPass);

    // Set while only one filter ran: the voice filters catch up when the envelope arrives.
    EXPECT_EQ (poly.filter->getPolyBank().getFrequency(), 20000.0);
    poly.addFrequencyEnvelope();

    ASSERT_TRUE (poly.filter->isPolyphonic());
    EXPECT_EQ (poly.filter->getPolyBank().getFrequency(), 3000.0);
    EXPECT_EQ (poly.filter->getPolyBank().getMode(), (int) FilterBank::LowPass);

    const auto polyOutput = poly.render();

    // The envelope holds 1 once its attack is over: per voice or on the sum, a linear filter
    // then gives the same level.
    EXPECT_NEAR (steadyRms (polyOutput), steadyRms (monoOutput), steadyRms (monoOutput) * 0.01f);
    EXPECT_LT (steadyRms (polyOutput), 0.9f * steadyRms (FilteredSine().render()));
}

TEST (PolyFilterEffect, RendersTheSameSamplesAtEveryBlockSize)
{
    enum Setup { plain, withLfo, perVoice };

    const auto renderWith = [] (int blockSize, Setup setup)
    {
        FilteredSine f;
        f.set (PolyFilterEffect::Frequency, 800.0f);
        f.set (PolyFilterEffect::Q, 3.0f);

        if (setup == perVoice)
            f.addFrequencyEnvelope();

        if (setup == withLfo)
            f.addFrequencyLfo();

        EXPECT_EQ (f.filter->isPolyphonic(), setup == perVoice);
        return f.render (8192, blockSize);
    };

    // The LFO moves the cutoff: the test would not see a raster that follows the host blocks
    // otherwise.
    const auto plainRender = renderWith (512, plain), lfoRender = renderWith (512, withLfo);
    float difference = 0.0f;

    for (int i = 0; i < plainRender.getNumSamples(); ++i)
        difference = juce::jmax (difference, std::abs (plainRender.getSample (0, i) - lfoRender.getSample (0, i)));

    ASSERT_GT (difference, 0.01f);

    for (auto setup : { plain, withLfo, perVoice })
    {
        const auto reference = renderWith (512, setup);

        for (int blockSize : { 17, 64, 100, 1024 })
        {
            const auto other = renderWith (blockSize, setup);

            for (int i = 0; i < reference.getNumSamples(); ++i)
                ASSERT_EQ (other.getSample (0, i), reference.getSample (0, i)) << "block size " << blockSize << ", setup " << setup << ", sample " << i;
        }
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
TEST (PolyFilterEffect, PublishesTheResponseOfItsRunningFilterToItsFilterData)
{
    FilteredSine f;
    f.set (PolyFilterEffect::Mode, (float) FilterBank::LowPass);
    f.set (PolyFilterEffect::Frequency, 1000.0f);

    auto* data = f.filter->getFilterData (0);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (data->getNumFilters(), 1);

    f.render (4096);
    EXPECT_EQ (data->getSampleRate(), sampleRate);

    const auto curve = f.filter->getDisplayCoefficients();
    const auto expected = juce::IIRCoefficients::makeLowPass (sampleRate, 1000.0);

    EXPECT_EQ (curve.numStages, 1);

    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (curve.coefficients.coefficients[i], expected.coefficients[i], 1.0e-5f) << "coefficient " << i;
}

} // namespace
} // namespace orvo

#include "tests/support/TestMainController.h"

namespace orvo
{
namespace
{
TEST (PolyFilterEffect, TheSummedOutputStaysFiltered32BlocksAfterTheLastVoiceThenPassesUntilTheNextVoice)
{
    testing::TestMainController mc;
    PolyFilterEffect filter (&mc, "Filter", numVoices);
    filter.setAttribute (PolyFilterEffect::Frequency, 100.0f, dispatch::DispatchType::ignore);
    filter.prepareToPlay (sampleRate, 64);

    juce::AudioSampleBuffer block (2, 64);

    // A high tone: a 100 Hz low-pass takes it far down while it filters.
    const auto renderBlock = [&]
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                block.setSample (c, i, i % 2 == 0 ? 1.0f : -1.0f);

        filter.renderNextBlock (block, 0, 64);
        return block.getMagnitude (0, 0, 64);
    };

    EXPECT_EQ (renderBlock(), 1.0f) << "nothing is filtered before a voice started";

    filter.startVoiceInChains (3, OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));
    filter.applyEffect (3, block, 0, 64);

    for (int i = 0; i < PolyFilterEffect::blocksAfterLastVoice; ++i)
        ASSERT_LT (renderBlock(), 0.1f) << "block " << i << " after the last voice";

    EXPECT_EQ (renderBlock(), 1.0f) << "the filter stops once the countdown ran out";
    EXPECT_EQ (renderBlock(), 1.0f);

    filter.startVoiceInChains (4, OrvoEvent (OrvoEvent::Type::NoteOn, 62, 100, 1));
    EXPECT_LT (renderBlock(), 0.1f) << "a new voice starts the filter again";
}

} // namespace
} // namespace orvo
