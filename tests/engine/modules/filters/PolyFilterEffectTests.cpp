/*
 * Checks a filter effect by its rendered samples, its stored attributes and the response it shows
 * to displays. FilteredSine puts the effect behind a sine generator in a test instrument, so that
 * MIDI notes, modulators and voices take part; a few tests build the effect alone and call its
 * voice and block methods themselves. Without a per-voice modulator the mono bank filters the
 * summed output, and an envelope in a chain moves the work to the poly bank with a filter for each
 * voice. Many tests render the same notes at several block sizes and demand equal samples, because
 * coefficients have to move in 64-sample steps and not with the host's blocks.
 */
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/filters/PolyFilterEffect.h"
#include "engine/modules/modulators/AhdsrEnvelope.h"
#include "engine/modules/modulators/LfoModulator.h"
#include "engine/modules/modulators/SimpleEnvelope.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/effects/EffectProcessorChainFactoryType.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/foundation/complex_data/Table.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace orvo
{
namespace
{
// Used both for preparing the instrument and for computing expected coefficients, so the two
// cannot drift apart.
constexpr double sampleRate = 44100.0;
constexpr int numVoices = 8;

/** A sine generator in an instrument with a filter effect created by its type id. */
struct FilteredSine
{
    explicit FilteredSine (int voices = numVoices)
    {
        // Comes before the factory call below, which looks the effect up by its type id.
        registerModuleTypes();

        // The chain takes the generator over in the add call below; the member is only a pointer
        // to it.
        sine = new SineSynth (&instrument, "Sine", voices);
        sine->ensureDefaultEnvelope();
        instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);

        auto created = sine->getEffectChain()->getFactoryType()->createFromType (PolyFilterEffect::getClassType(), "Filter");
        // Ownership is released to the chain only after the cast has succeeded. If the factory
        // returns another type or nothing, filter stays null and the smart pointer still cleans
        // up.
        filter = dynamic_cast<PolyFilterEffect*> (created.get());

        if (filter != nullptr)
            sine->getEffectChain()->getHandler()->add (created.release(), nullptr);
    }

    /** Adds an envelope to the frequency chain: from then on every voice has its own filter. */
    void addFrequencyEnvelope()
    {
        // Needs a created filter. The envelope gets the generator's voice count, and with a single
        // voice the effect stays monophonic in spite of it.
        auto* chain = filter->getChainSlot (PolyFilterEffect::FrequencyChain)->getChain();
        chain->getHandler()->add (new SimpleEnvelope (&instrument, "Env", sine->getVoiceCount(), Modulation::GainMode), nullptr);
    }

    /** Adds a monophonic LFO to the frequency chain: the summed output stays on one filter
        whose cutoff moves from one 64-sample step to the next.
    */
    void addFrequencyLfo()
    {
        auto* lfo = new LfoModulator (&instrument, "LFO", Modulation::GainMode);
        // At 6 Hz one cycle takes 44100 / 6 = 7350 samples, so a render of 8192 samples runs
        // through the whole sweep.
        lfo->setAttribute (LfoModulator::Frequency, 6.0f, dispatch::DispatchType::ignore);
        filter->getChainSlot (PolyFilterEffect::FrequencyChain)->getChain()->getHandler()->add (lfo, nullptr);
    }

    /** Two high notes held for the whole render. */
    juce::AudioSampleBuffer render (int numSamples = 16384, int blockSize = 512)
    {
        // Prepares the instrument anew on each call. Tests that want to go on with the sounding
        // notes call renderInBlocks on the instrument directly.
        instrument.prepareToPlay (sampleRate, blockSize);

        juce::MidiBuffer midi;
        // Notes 96 and 100 lie near 2.1 and 2.6 kHz. No note-off follows, so later renders without
        // MIDI still have both voices playing.
        midi.addEvent (juce::MidiMessage::noteOn (1, 96, 1.0f), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 100, 1.0f), 0);
        return instrument.renderInBlocks (midi, numSamples, blockSize);
    }

    void set (int index, float value)
    {
        // The attribute is written without a notification being asked for, and the getters show
        // the new value right after the call.
        filter->setAttribute (index, value, dispatch::DispatchType::ignore);
    }

    // Owns the generator and the effect through its chains. The two pointers below only observe
    // them, and a test that removes the effect has to clear its pointer.
    testing::TestInstrumentProcessor instrument;
    SineSynth* sine = nullptr;
    PolyFilterEffect* filter = nullptr;
};

// Level of the left channel after the first 8192 samples, which leaves out the attack and the
// first ramps. The buffer must be longer than that: a render of 16384 leaves 8192 samples to
// measure.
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
    // Stops here on a wrong count, since the loop below asks for the children 0 to 3 by index.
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

    // An unsupported Quality such as 100 or 0 becomes 256, the bipolar intensity stops at -1 and
    // 1, and Mode drops its fraction, so 12.7 is stored as 12.
    for (auto c : { Case { PolyFilterEffect::Quality, 100.0f, 256.0f },
                    Case { PolyFilterEffect::Quality, 128.0f, 128.0f },
                    Case { PolyFilterEffect::Quality, 0.0f, 256.0f },
                    Case { PolyFilterEffect::BipolarIntensity, 2.0f, 1.0f },
                    Case { PolyFilterEffect::BipolarIntensity, -3.0f, -1.0f },
                    Case { PolyFilterEffect::Mode, 12.7f, 12.0f },

                    // Beyond an int: limited before the truncation, which is undefined for them,
                    // so that they keep their sign and restore as they read.
                    Case { PolyFilterEffect::Mode, std::numeric_limits<float>::infinity(), 1.0e9f },
                    Case { PolyFilterEffect::Mode, -std::numeric_limits<float>::infinity(), -1.0e9f },
                    Case { PolyFilterEffect::Mode, 1.0e20f, 1.0e9f },
                    Case { PolyFilterEffect::Quality, std::numeric_limits<float>::infinity(), 256.0f },
                    Case { PolyFilterEffect::Quality, 3.0e9f, 256.0f } })
    {
        // A new effect for each case, so that a stored value cannot come from the case before.
        FilteredSine f;
        f.set (c.index, c.value);
        EXPECT_EQ (f.filter->getAttribute (c.index), c.stored) << "attribute " << c.index << " set to " << c.value;
    }
}

TEST (PolyFilterEffect, GainReachesTheBanksAsAFactor)
{
    struct Case { float decibels; double factor; };

    // The factor is 10^(dB / 20), so 6 dB gives 10^0.3 = 1.9952623. At -100 dB and below it is
    // exactly 0 and not merely very small.
    for (auto c : { Case { -120.0f, 0.0 }, Case { -100.0f, 0.0 }, Case { 6.0f, 1.9952623 }, Case { 0.0f, 1.0 } })
    {
        FilteredSine f;
        f.set (PolyFilterEffect::Gain, c.decibels);
        // Nothing is rendered here: the bank has to know the factor as soon as the attribute is
        // set.
        EXPECT_NEAR (f.filter->getMonoBank().getGain(), c.factor, 1.0e-6) << c.decibels << " dB";
    }
}

TEST (PolyFilterEffect, SavesAndRestoresItsStateByteEqual)
{
    FilteredSine a;
    // These fractions are exact in binary, so the stored value can be compared with == after its
    // way through the saved properties.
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
    // Comparing the whole XML text also catches a property that is added, lost or written in
    // another order.
    EXPECT_EQ (b.filter->exportState().toXmlString(), saved.toXmlString());
    // The restored mode has to arrive in the running bank too and not only in the attribute.
    EXPECT_EQ (b.filter->getMonoBank().getMode(), (int) FilterBank::MoogLP);
}

TEST (PolyFilterEffect, ChainsShowHertzAndDecibelsAndTheEditorFlagsAreSaved)
{
    using F = PolyFilterEffect;
    FilteredSine a;
    a.set (F::Frequency, 1020.0f);
    a.set (F::Gain, -12.0f);

    // Fetches the function that turns a chain value x from 0 to 1 into the text shown for it.
    const auto textOf = [] (Processor& effect, int chain)
    {
        auto* c = dynamic_cast<ModulatorChain*> (effect.getChildProcessor (chain));
        return dynamic_cast<ModulatorChain::ModulatorChainHandler*> (c->getHandler())->getTableConverterFunction();
    };

    struct Case { int chain; float x; const char* text; };
    // With the cutoff at 1020 Hz the span above 20 Hz is 1000 Hz, so 0.5 reads 20 + 500 = 520 Hz
    // and 0.25 reads 270 Hz. The gain rows follow gain * (2x - 1): 1.0 gives -12 dB, and 0.25
    // gives -12 * -0.5 = 6 dB.
    const Case cases[] = {
        { F::FrequencyChain,        1.0f,  "1.0 kHz" },
        { F::FrequencyChain,        0.5f,  "520 Hz" },
        { F::FrequencyChain,        0.0f,  "20.0 Hz" },
        { F::BipolarFrequencyChain, 0.25f, "270 Hz" },
        { F::GainChain,             1.0f,  "-12.0 dB" },
        { F::GainChain,             0.25f, "6.0 dB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (textOf (*a.filter, c.chain) (c.x), juce::String (c.text)) << c.chain << " at " << c.x;

    // The three flags come after the built-in ones; the Q chain has none.
    const juce::StringArray flags { "FrequencyChainShown", "GainChainShown", "BipolarFreqChainShown" };

    for (int i = 0; i < flags.size(); ++i)
        EXPECT_EQ (a.filter->getEditorStateIdentifier (Processor::numEditorStates + i).toString(), flags[i]);

    // Flags 0 and 2 are set and flag 1 is left alone, so the saved state can show the difference
    // between set and untouched.
    a.filter->setEditorState (Processor::numEditorStates + 0, true);
    a.filter->setEditorState (Processor::numEditorStates + 2, true);

    const auto saved = a.filter->exportState();
    const auto states = saved.getChildWithName ("EditorStates");
    EXPECT_TRUE ((bool) states.getProperty ("FrequencyChainShown"));
    EXPECT_TRUE ((bool) states.getProperty ("BipolarFreqChainShown"));

    EXPECT_FALSE (states.hasProperty ("GainChainShown")) << "a flag never set is not written";

    FilteredSine b;
    // Taken while the effect exists and called after its removal, so the function must notice that
    // its effect is gone instead of reaching into it.
    auto text = textOf (*b.filter, F::GainChain);
    b.sine->getEffectChain()->getHandler()->remove (b.filter, true);
    // The pointer would dangle after the removal above.
    b.filter = nullptr;
    EXPECT_EQ (text (0.5f), Table::getDefaultValueText (0.5f)) << "the plain number once the effect is gone";
}

TEST (PolyFilterEffect, MissingKeysRestoreTheDefaults)
{
    FilteredSine a;
    auto saved = a.filter->exportState();

    // Leaves the rest of the state as exported, like a preset that was saved without these values.
    for (auto id : { "Gain", "Frequency", "Q", "Mode", "Quality", "BipolarIntensity" })
        saved.removeProperty (id, nullptr);

    FilteredSine b;
    // Moves one value off its default first: a restore that merely skipped missing keys would
    // leave 300 here and fail.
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
    // Makes sure there is a signal to reduce, as the comparison below would say little about near
    // silence.
    EXPECT_GT (reference, 0.1f);
    EXPECT_LT (steadyRms (output), reference * 0.02f) << "a 200 Hz low-pass takes 2 kHz notes down by far more than 34 dB";
}

TEST (PolyFilterEffect, AnEnvelopeInTheFrequencyChainFiltersEveryVoiceWithTheCurrentSettings)
{
    // The same cutoff and mode as the per-voice effect below, filtered on the sum, gives the level
    // to compare with.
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

    // The switch happens when the envelope is added and not at the next render, so the bank can be
    // read straight away.
    ASSERT_TRUE (poly.filter->isPolyphonic());
    EXPECT_EQ (poly.filter->getPolyBank().getFrequency(), 3000.0);
    EXPECT_EQ (poly.filter->getPolyBank().getMode(), (int) FilterBank::LowPass);

    const auto polyOutput = poly.render();

    // The envelope holds 1 once its attack is over: per voice or on the sum, a linear filter
    // then gives the same level.
    EXPECT_NEAR (steadyRms (polyOutput), steadyRms (monoOutput), steadyRms (monoOutput) * 0.01f);
    // Both renders would also agree if neither were filtered. Being clearly below the plain sine
    // excludes that.
    EXPECT_LT (steadyRms (polyOutput), 0.9f * steadyRms (FilteredSine().render()));
}

TEST (PolyFilterEffect, RendersTheSameSamplesAtEveryBlockSize)
{
    // The setups cover the single filter with a fixed cutoff, the single filter with a moving
    // cutoff, and one filter per voice.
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

    // The largest distance between the two renders at any sample, which has to be well above
    // rounding noise.
    for (int i = 0; i < plainRender.getNumSamples(); ++i)
        difference = juce::jmax (difference, std::abs (plainRender.getSample (0, i) - lfoRender.getSample (0, i)));

    ASSERT_GT (difference, 0.01f);

    for (auto setup : { plain, withLfo, perVoice })
    {
        const auto reference = renderWith (512, setup);

        // 17 and 100 do not divide into 64-sample steps: a block of 100 ends 36 samples into its
        // second step, and the next block has to carry on from there. 1024 holds 16 steps at once.
        for (int blockSize : { 17, 64, 100, 1024 })
        {
            const auto other = renderWith (blockSize, setup);

            // Exact equality on purpose, since a tolerance would hide a step that starts one
            // sample early or late.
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
    // The effect has entered its filter before anything is rendered.
    EXPECT_EQ (data->getNumFilters(), 1);

    // The sample rate and the running cutoff reach the display side through preparing and
    // rendering.
    f.render (4096);
    EXPECT_EQ (data->getSampleRate(), sampleRate);

    const auto curve = f.filter->getDisplayCoefficients();
    const auto expected = juce::IIRCoefficients::makeLowPass (sampleRate, 1000.0);

    EXPECT_EQ (curve.numStages, 1);

    // The five values are the normalised coefficients of one second-order section, and the
    // tolerance covers float rounding.
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (curve.coefficients.coefficients[i], expected.coefficients[i], 1.0e-5f) << "coefficient " << i;
}

// Graph panels and draggable displays reach the filter through its bases alone.
TEST (PolyFilterEffect, IsTheFilterSlotOfItsOwnFilterDataAndLeavesItWhenRebound)
{
    FilteredSine f;
    // From here on the test uses the base class pointer only, as a display does that knows nothing
    // of the effect's type.
    lattix::data::filter_base* slot = f.filter;
    auto* own = f.filter->getFilterData (0);
    ASSERT_NE (own, nullptr);

    EXPECT_EQ (slot->getBoundFilterData(), own);
    EXPECT_EQ (own->indexOfSource (slot), 0);

    FilterDataObject other;
    // Binding to the other object must also remove the effect from its own data, otherwise two
    // graphs would list the same source.
    slot->setExternalData (kurn::ExternalData::DataType::FilterCoefficients, &other, 0);
    EXPECT_EQ (own->getNumFilters(), 0);
    EXPECT_EQ (other.indexOfSource (slot), 0);

    // the graph of the other object draws the module's curve
    other.getUpdater().sendDisplayIndexMessage (0.0f, juce::sendNotificationSync, true);
    EXPECT_GT (other.getCoefficients (0).numStages, 0);
    // The other object is declared after the fixture and destroyed before it, so the effect has to
    // let go of it here.
    slot->setExternalData (kurn::ExternalData::DataType::FilterCoefficients, nullptr, 0);
}

TEST (PolyFilterEffect, IsAFilterEffectWhoseDisplayBandIsItsGainFrequencyAndQ)
{
    FilteredSine f;
    // The casts below start from the plain Processor, the type that generic code holds.
    Processor* p = f.filter;

    auto* fx = dynamic_cast<FilterEffect*> (p);
    ASSERT_NE (fx, nullptr);
    EXPECT_EQ (fx->getNumDataObjects (kurn::ExternalData::DataType::FilterCoefficients), 1);
    EXPECT_EQ (fx->getFilterDataObject(), f.filter->getFilterData (0));

    auto* holder = dynamic_cast<ProcessorFilterStatistics::Holder*> (p);
    ASSERT_NE (holder, nullptr);

    auto stats = holder->createFilterStatistics();
    ASSERT_NE (stats, nullptr);
    EXPECT_EQ (stats->getProcessor(), p);
    EXPECT_EQ (stats->getNumFilterBands(), 1);

    // Mode and Quality are neither a band switch nor a band type: a display's double click
    // or type menu must not write them.
    struct Case { int bandParameter, attribute; };
    // An index of -1 says that the band has no attribute for this control.
    const Case cases[] = {
        { ProcessorFilterStatistics::Gain, PolyFilterEffect::Gain },
        { ProcessorFilterStatistics::Freq, PolyFilterEffect::Frequency },
        { ProcessorFilterStatistics::Q, PolyFilterEffect::Q },
        { ProcessorFilterStatistics::Enabled, -1 },
        { ProcessorFilterStatistics::Type, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (stats->getParameterIndex (0, c.bandParameter), c.attribute) << "band parameter " << c.bandParameter;

    // Follows the way a display takes: the double click is first mapped to a band parameter and
    // then to an attribute, which has to end in -1.
    EXPECT_EQ (stats->getParameterIndex (0, stats->getDragParameter (ProcessorFilterStatistics::DoubleClick)), -1);
}

TEST (PolyFilterEffect, TheDisplayBandShowsTheResponseOfTheRunningFilter)
{
    FilteredSine f;
    f.set (PolyFilterEffect::Mode, (float) FilterBank::LowPass);
    f.set (PolyFilterEffect::Frequency, 1000.0f);
    // Created before the render, so it has to follow later changes and not just copy the response
    // it found.
    auto stats = f.filter->createFilterStatistics();

    f.render (4096);

    const auto expected = juce::IIRCoefficients::makeLowPass (sampleRate, 1000.0);
    // True once all five coefficients are within 1.0e-5 of the expected ones. It is asked
    // repeatedly below, because the new response may need message loop runs to arrive.
    const auto matches = [&]
    {
        const auto c = stats->getCoefficients (0).coefficients;

        for (int i = 0; i < 5; ++i)
            if (std::abs (c.coefficients[i] - expected.coefficients[i]) > 1.0e-5f)
                return false;

        return true;
    };

    EXPECT_TRUE (testing::runMessageLoopUntil (matches));
}

// Stands in for an open display: it registers for the filter statistics change alone and counts
// how often it is told.
struct FilterDisplayListener  : public Processor::OtherListener
{
    explicit FilterDisplayListener (Processor* p)
        : Processor::OtherListener (p, ProcessorWithCustomFilterStatistics::filterStatisticsChangeKind)
    {
    }

    void otherChange (Processor*) override    { ++numCalls; }

    int numCalls = 0;
};

TEST (PolyFilterEffect, OnceADisplayIsOpenEverySettingTellsTheDisplays)
{
    FilteredSine f;
    FilterDisplayListener displays (f.filter);

    f.set (PolyFilterEffect::Frequency, 1000.0f);
    // Gives a wrongly sent message time to arrive, so that a count of 0 means something.
    testing::runMessageLoopFor (80);
    EXPECT_EQ (displays.numCalls, 0) << "no display is open yet";

    // Creating the statistics is what turns the messages on; the setting above went out without
    // one.
    auto stats = f.filter->createFilterStatistics();
    EXPECT_TRUE (f.filter->hasFilterStatistics());
    EXPECT_EQ (f.filter->getFilterStatistics(), stats) << "the holder keeps what it made";

    struct Case { int index; float value; };
    const Case cases[] = {
        { PolyFilterEffect::Gain, -6.0f },
        { PolyFilterEffect::Frequency, 800.0f },
        { PolyFilterEffect::Q, 2.0f },
        { PolyFilterEffect::Mode, (float) FilterBank::LowPass },
        { PolyFilterEffect::Quality, 128.0f },
        { PolyFilterEffect::BipolarIntensity, 0.5f },
    };

    for (const auto& c : cases)
    {
        // Taken afresh for each attribute, so the calls caused by earlier settings do not count
        // for this one.
        const auto before = displays.numCalls;
        f.set (c.index, c.value);
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return displays.numCalls > before; })) << "attribute " << c.index;
    }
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
    // Declared before the effect that refers to it, and therefore destroyed after it.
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
    // Rendering a voice sets the countdown to its full length. From here no voice is rendered, so
    // each block of the sum uses up one count.
    filter.applyEffect (3, block, 0, 64);

    for (int i = 0; i < PolyFilterEffect::blocksAfterLastVoice; ++i)
        ASSERT_LT (renderBlock(), 0.1f) << "block " << i << " after the last voice";

    EXPECT_EQ (renderBlock(), 1.0f) << "the filter stops once the countdown ran out";
    EXPECT_EQ (renderBlock(), 1.0f);

    // The start of a voice is enough by itself, as the sum is filtered again before applyEffect
    // has been called for it.
    filter.startVoiceInChains (4, OrvoEvent (OrvoEvent::Type::NoteOn, 62, 100, 1));
    EXPECT_LT (renderBlock(), 0.1f) << "a new voice starts the filter again";
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
TEST (PolyFilterEffect, ANotANumberAttributeIsIgnoredAndNeverSilencesTheFilter)
{
    struct Case { int index; float before; };

    // Every case begins with a valid value, which is what has to be read back after the NaN.
    for (auto c : { Case { PolyFilterEffect::Gain, -3.0f },
                    Case { PolyFilterEffect::Frequency, 1500.0f },
                    Case { PolyFilterEffect::Q, 2.0f },
                    Case { PolyFilterEffect::Mode, (float) FilterBank::MoogLP },
                    Case { PolyFilterEffect::BipolarIntensity, 0.5f } })
    {
        FilteredSine f;
        f.set (c.index, c.before);
        f.render (4096);

        // Set while the notes play, so the filters have state and glide.
        f.set (c.index, std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ (f.filter->getAttribute (c.index), c.before) << "attribute " << c.index;

        // Carries on with the held notes without preparing again, so the filters keep the state
        // that a NaN could spoil.
        const auto later = f.instrument.renderInBlocks ({}, 8192, 512);
        bool finite = true;

        for (int i = 0; i < later.getNumSamples(); ++i)
            finite = finite && std::isfinite (later.getSample (0, i));

        EXPECT_TRUE (finite) << "attribute " << c.index;
        // Measured over the second half. A filter that had fallen silent would still pass the
        // check for finite samples.
        EXPECT_GT (later.getRMSLevel (0, 4096, 4096), 0.001f) << "attribute " << c.index;
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
TEST (PolyFilterEffect, ACutoffChangeGlidesOverTheSameSamplesAtEveryBlockSize)
{
    // The summed output of a playing voice, with the cutoff moved while it plays: the glide
    // takes its steps per 64 samples, however the host cuts its blocks.
    const auto renderWith = [] (int blockSize)
    {
        testing::TestMainController mc;
        PolyFilterEffect filter (&mc, "Filter", numVoices);
        filter.setAttribute (PolyFilterEffect::Q, 4.0f, dispatch::DispatchType::ignore);
        // Prepared for the largest block in the list below, so the same preparation serves all
        // sizes.
        filter.prepareToPlay (sampleRate, 4096);

        constexpr int half = 4096;
        juce::AudioSampleBuffer output (2, 2 * half), voice (2, 64);
        // The fixed seed gives each block size the same noise, so a difference can only come from
        // the filter.
        juce::Random r (11);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < output.getNumSamples(); ++i)
                output.setSample (c, i, r.nextFloat() - 0.5f);

        filter.startVoiceInChains (0, OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));

        const auto renderRange = [&] (int start, int end)
        {
            // The last block is cut at the end of the range, so the cutoff changes at sample 4096
            // for every size. With blocks of 100 that is 40 full blocks and one of 96.
            for (int pos = start; pos < end; pos += blockSize)
            {
                const auto num = juce::jmin (blockSize, end - pos);
                // Keeps the voice counted as playing, or the filter would stop after its
                // countdown. The buffer for the voice holds 64 samples, hence the limit.
                filter.applyEffect (0, voice, 0, juce::jmin (64, num));
                filter.renderNextBlock (output, pos, num);
            }
        };

        renderRange (0, half);
        // Both halves belong to one running effect, so the change meets a filter with state and
        // has to glide.
        filter.setAttribute (PolyFilterEffect::Frequency, 400.0f, dispatch::DispatchType::ignore);
        renderRange (half, 2 * half);
        return output;
    };

    const auto reference = renderWith (64);

    for (int blockSize : { 1, 7, 13, 100, 4096 })
    {
        const auto other = renderWith (blockSize);

        for (int i = 0; i < reference.getNumSamples(); ++i)
            ASSERT_EQ (other.getSample (0, i), reference.getSample (0, i)) << "block size " << blockSize << ", sample " << i;
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
TEST (PolyFilterEffect, ACutoffChangeGlidesOverTheSameSamplesOfEveryVoiceAtEveryBlockSize)
{
    const auto renderWith = [] (int blockSize)
    {
        FilteredSine f;
        f.set (PolyFilterEffect::Q, 4.0f);
        f.addFrequencyEnvelope();

        auto output = f.render (4096, blockSize);
        f.set (PolyFilterEffect::Frequency, 600.0f);
        // Goes on without a new preparation, so the voices of the first half are still playing
        // when the cutoff moves.
        const auto later = f.instrument.renderInBlocks ({}, 4096, blockSize);

        // The last argument keeps the samples already there while the buffer grows to 8192. Only
        // the left channel is appended, and only it is compared.
        output.setSize (output.getNumChannels(), 8192, true);
        output.copyFrom (0, 4096, later, 0, 0, 4096);
        return output;
    };

    const auto reference = renderWith (64);

    for (int blockSize : { 1, 7, 13, 4096 })
    {
        const auto other = renderWith (blockSize);

        for (int i = 0; i < reference.getNumSamples(); ++i)
            ASSERT_EQ (other.getSample (0, i), reference.getSample (0, i)) << "block size " << blockSize << ", sample " << i;
    }
}

} // namespace
} // namespace orvo

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{
TEST (PolyFilterEffectConcurrency, ModeChangesWhileVoicesRenderLeaveTheOutputFinite)
{
    // Runs once with the single filter and once with a filter per voice, since a mode change has
    // to reach two different banks.
    for (bool perVoice : { false, true })
    {
        FilteredSine f;
        f.set (PolyFilterEffect::Frequency, 2000.0f);

        if (perVoice)
            f.addFrequencyEnvelope();

        // Prepares the instrument and starts the notes before the second thread exists, so that
        // thread only ever renders.
        f.render (1024, 256);

        // These three are shared between the threads and therefore atomic. Results are collected
        // in a flag and checked after the join.
        std::atomic<bool> done { false };
        std::atomic<int> numBlocks { 0 };
        std::atomic<bool> finite { true };

        std::thread audio ([&]
        {
            while (! done.load())
            {
                const auto out = f.instrument.renderInBlocks ({}, 256, 64);

                for (int i = 0; i < out.getNumSamples(); ++i)
                    if (! std::isfinite (out.getSample (0, i)))
                        finite = false;

                ++numBlocks;
            }
        });

        // Makes sure the rendering is under way, otherwise all the changes could be over before
        // the first block.
        while (numBlocks.load() < 2)
            std::this_thread::yield();

        // Goes through the modes in a circle, one change right after the other, while blocks are
        // being rendered.
        for (int i = 0; i < 300; ++i)
            f.set (PolyFilterEffect::Mode, (float) (i % FilterBank::numFilterModes));

        // The block being rendered at this moment may have begun before the last change, but the
        // second one from here starts after it and runs with the final mode.
        const auto target = numBlocks.load() + 2;

        while (numBlocks.load() < target)
            std::this_thread::yield();

        done = true;
        // The thread uses the fixture by reference, so it has to end before the fixture is read or
        // destroyed.
        audio.join();

        EXPECT_TRUE (finite.load()) << (perVoice ? "per voice" : "summed");
        EXPECT_EQ (f.filter->getMonoBank().getMode(), 299 % FilterBank::numFilterModes);
    }
}

// A learned controller sets attributes on the audio thread while a display opens on the
// message thread.
TEST (PolyFilterEffectConcurrency, SettingsOnTheAudioThreadReachADisplayOpenedMeanwhile)
{
    FilteredSine f;
    f.render (1024, 256);
    FilterDisplayListener displays (f.filter);

    std::atomic<bool> done { false };
    std::atomic<int> numSettings { 0 };

    std::thread audio ([&]
    {
        while (! done.load())
        {
            // Moves between 500 and 1499 Hz, so each setting differs from the one before it.
            f.filter->setAttribute (PolyFilterEffect::Frequency, 500.0f + (float) (numSettings.load() % 1000),
                                    dispatch::DispatchType::ignore);
            f.instrument.renderInBlocks ({}, 64, 64);
            ++numSettings;
        }
    });

    // Ten settings have gone by without a display, so the one opened below really arrives in the
    // middle of the stream.
    while (numSettings.load() < 10)
        std::this_thread::yield();

    auto stats = f.filter->createFilterStatistics();
    // Only stored here and checked after the join: leaving the test early would destroy a running
    // std::thread, which ends the program.
    const auto heard = testing::runMessageLoopUntil ([&] { return displays.numCalls > 0; });

    done = true;
    audio.join();

    EXPECT_TRUE (heard);
    EXPECT_EQ (f.filter->getFilterStatistics(), stats);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
TEST (PolyFilterEffect, FiltersTheVoicesOfEveryVoiceCount)
{
    // High notes through a 150 Hz low-pass, per voice (an envelope in the frequency chain),
    // with every voice of the generator playing: the highest voices of the largest generator
    // have filters of their own too.
    for (int voices : { 1, 2, 256 })
    {
        FilteredSine unfiltered (voices);
        FilteredSine f (voices);
        f.set (PolyFilterEffect::Frequency, 150.0f);
        f.addFrequencyEnvelope();
        // The envelope is added for every count, but with one voice there is nothing to separate
        // and the single filter stays in use.
        ASSERT_EQ (f.filter->isPolyphonic(), voices > 1) << voices << " voices (one voice is monophonic)";

        const auto render = [voices] (FilteredSine& s)
        {
            s.instrument.prepareToPlay (sampleRate, 512);
            juce::MidiBuffer midi;

            // Spreads the notes over channels, pitches and start samples. Voice 255 gets channel 1
            // + 3 = 4, note 84 + 15 = 99 and sample 255, so all notes begin within the first block
            // of 512.
            for (int n = 0; n < voices; ++n)
                midi.addEvent (juce::MidiMessage::noteOn (1 + n / 64, 84 + n % 24, 1.0f), n % 256);

            return s.instrument.renderInBlocks (midi, 16384, 512);
        };

        const auto reference = steadyRms (render (unfiltered));
        const auto output = render (f);
        bool finite = true;

        for (int i = 0; i < output.getNumSamples(); ++i)
            finite = finite && std::isfinite (output.getSample (0, i));

        EXPECT_TRUE (finite) << voices << " voices";
        EXPECT_GT (reference, 0.0f) << voices << " voices";
        // A factor of 0.05 is about 26 dB down. One voice left unfiltered among a few would
        // already raise the level above it.
        EXPECT_LT (steadyRms (output), reference * 0.05f) << voices << " voices";
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
TEST (PolyFilterEffect, TheLowestGainInEveryShelfAndPeakModeStaysFinite)
{
    // -100 dB and below reach the banks as a factor of 0.
    for (auto mode : { FilterBank::LowShelf, FilterBank::HighShelf, FilterBank::Peak })
    {
        // A factor of 0 is the critical value for formulas that divide by the gain, where a single
        // infinite coefficient would spread through the filter's state.
        FilteredSine f;
        f.set (PolyFilterEffect::Mode, (float) mode);
        f.set (PolyFilterEffect::Frequency, 2000.0f);
        f.set (PolyFilterEffect::Gain, -120.0f);

        const auto output = f.render (8192);
        bool finite = true;

        for (int i = 0; i < output.getNumSamples(); ++i)
            finite = finite && std::isfinite (output.getSample (0, i));

        EXPECT_TRUE (finite) << "mode " << mode;
        // Zeros are finite too, so the output must also keep some level.
        EXPECT_GT (output.getRMSLevel (0, 4096, 4096), 0.0f) << "mode " << mode;
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
TEST (PolyFilterEffect, EveryFilteredVoiceTellsTheGraphAfterTheMostRecentVoiceHasEnded)
{
    // The graph redraws on display-index messages. The most recent voice is the display
    // voice; once it has ended the voices still playing must keep the graph up to date.
    FilteredSine f;
    f.addFrequencyEnvelope();
    ASSERT_TRUE (f.filter->isPolyphonic());
    f.instrument.prepareToPlay (sampleRate, 512);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 96, 1.0f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 100, 1.0f), 1024);
    // Ends the newer note only. The render below is long enough for its release to finish, which
    // the assertion on the voice count confirms.
    midi.addEvent (juce::MidiMessage::noteOff (1, 100), 2048);
    f.instrument.renderInBlocks (midi, 8192, 512);
    ASSERT_EQ (f.sine->getNumActiveVoices(), 1);

    auto& updater = f.filter->getFilterData (0)->getUpdater();
    // Puts down a marker of 0.5. Rendering one more block has to replace it with 0, which shows
    // that the remaining voice sent a message.
    updater.sendDisplayIndexMessage (0.5f, juce::sendNotificationAsync);
    f.instrument.renderInBlocks ({}, 512, 512);

    EXPECT_EQ (updater.getLastDisplayValue(), 0.0f);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
TEST (PolyFilterEffect, VoicesWhoseEnvelopesEndRenderTheSameSamplesAtEveryBlockSize)
{
    // An envelope on the cutoff gives every voice its own filter, whose ringing outlives the
    // voice's gain: where the voice stops must not follow the host's blocks.
    const auto renderWith = [] (int blockSize)
    {
        FilteredSine f;
        f.set (PolyFilterEffect::Frequency, 8000.0f);

        auto* envelope = new AhdsrEnvelope (&f.instrument, "FilterEnvelope", f.sine->getVoiceCount(), Modulation::GainMode);
        f.filter->getChainSlot (PolyFilterEffect::FrequencyChain)->getChain()->getHandler()->add (envelope, nullptr);
        // The cutoff falls to a low sustain level and releases slowly, so the filters are still
        // moving while the voices come to their end.
        envelope->setAttribute (AhdsrEnvelope::Decay, 400.0f, dispatch::DispatchType::sync);
        envelope->setAttribute (AhdsrEnvelope::Sustain, -24.0f, dispatch::DispatchType::sync);
        envelope->setAttribute (AhdsrEnvelope::Release, 600.0f, dispatch::DispatchType::sync);

        f.instrument.prepareToPlay (sampleRate, blockSize);

        juce::MidiBuffer midi;
        // None of these positions is a multiple of 64: 696 is 10 * 64 + 56, for instance. Notes
        // thus start and end inside a step.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 696);
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, 1.0f), 3000);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 20000);
        midi.addEvent (juce::MidiMessage::noteOff (1, 64), 30000);
        return f.instrument.renderInBlocks (midi, 40000, blockSize);
    };

    const auto reference = renderWith (512);
    // Without sound in this stretch the comparison would cover silence and miss the moment at
    // which the voice stops.
    ASSERT_GT (reference.getMagnitude (0, 30000, 10000), 0.0f) << "the second note sounds after its note-off";

    // 1300 is 20 * 64 + 20, so its block borders wander through the steps, while 64 and 256 always
    // meet them.
    for (int blockSize : { 64, 256, 1300 })
    {
        const auto other = renderWith (blockSize);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < reference.getNumSamples(); ++i)
                ASSERT_EQ (other.getSample (c, i), reference.getSample (c, i)) << "block size " << blockSize << ", sample " << i;
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
// Compares bit for bit in effect, without a tolerance: the displayed curve has to be a copy of the
// bank's values and not a fresh calculation that comes close.
bool sameCoefficients (const juce::IIRCoefficients& a, const juce::IIRCoefficients& b)
{
    for (int i = 0; i < 5; ++i)
        if (a.coefficients[i] != b.coefficients[i])
            return false;

    return true;
}

TEST (PolyFilterEffect, TheGraphFollowsTheNewestVoiceStillPlayingAndTheSingleFilterWhenNoneIs)
{
    FilteredSine f;
    f.addFrequencyEnvelope();
    ASSERT_TRUE (f.filter->isPolyphonic());

    // A slow LFO on the gain keeps the single filter's response moving after the voices end.
    auto* lfo = new LfoModulator (&f.instrument, "GainLFO", Modulation::GainMode);
    // One cycle at 0.3 Hz lasts 147000 samples, far longer than all the renders here, so the gain
    // is still on the move at the end.
    lfo->setAttribute (LfoModulator::Frequency, 0.3f, dispatch::DispatchType::ignore);
    f.filter->getChainSlot (PolyFilterEffect::GainChain)->getChain()->getHandler()->add (lfo, nullptr);
    f.set (PolyFilterEffect::Gain, 12.0f);
    // The gain shapes the response in this mode, so the LFO above can be seen in the coefficients.
    f.set (PolyFilterEffect::Mode, (float) FilterBank::Peak);
    f.instrument.prepareToPlay (sampleRate, 512);

    // The newer note ends first: the older one still plays.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 96, 1.0f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 100, 1.0f), 1024);
    midi.addEvent (juce::MidiMessage::noteOff (1, 100), 2048);
    f.instrument.renderInBlocks (midi, 8192, 512);
    ASSERT_EQ (f.sine->getNumActiveVoices(), 1);

    auto* older = f.sine->getMostRecentVoice();
    ASSERT_NE (older, nullptr);
    // Has to be checked before the coefficients are asked for, because asking is what moves the
    // display voice.
    ASSERT_NE (f.filter->getPolyBank().getDisplayVoiceIndex(), older->getVoiceIndex()) << "the ended voice was the display voice";

    // Finds the ended display voice, switches the poly bank to the newest voice still playing and
    // returns that voice's response.
    const auto shown = f.filter->getFilterCoefficients();
    EXPECT_EQ (f.filter->getPolyBank().getDisplayVoiceIndex(), older->getVoiceIndex());
    EXPECT_TRUE (sameCoefficients (shown, f.filter->getPolyBank().getCurrentCoefficients()));

    // Once no voice plays, a new cutoff shows at once: the single filter's response.
    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 96), 0);
    // Long enough for the release of the last note to finish, as the assertion below confirms.
    f.instrument.renderInBlocks (off, 16384, 512);
    ASSERT_EQ (f.sine->getNumActiveVoices(), 0);

    // With no voice left, only the single filter takes the new cutoff up, which makes the two
    // banks' responses differ.
    f.set (PolyFilterEffect::Frequency, 500.0f);
    f.instrument.renderInBlocks ({}, 512, 512);

    const auto idle = f.filter->getFilterCoefficients();
    EXPECT_TRUE (sameCoefficients (idle, f.filter->getMonoBank().getCurrentCoefficients()));
    EXPECT_FALSE (sameCoefficients (idle, f.filter->getPolyBank().getCurrentCoefficients())) << "the last voice's filter is frozen";
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
/** FNV-1a over the bit patterns of every sample of every channel. */
std::uint64_t sampleHash (const juce::AudioSampleBuffer& b)
{
    // Start value of the 64-bit FNV-1a hash. The loop takes in the 32 bits of a sample at once
    // instead of single bytes, so the results differ from those of a bytewise version.
    std::uint64_t h = 14695981039346656037ull;

    for (int c = 0; c < b.getNumChannels(); ++c)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            std::uint32_t bits;
            const auto x = b.getSample (c, i);
            // Copies the bits without converting the number, so even 0.0 and -0.0 count as
            // different samples.
            std::memcpy (&bits, &x, sizeof (bits));
            // The xor comes before the multiplication, which wraps at 64 bits. Each result feeds
            // the next, so the order of samples and channels counts as well.
            h = (h ^ bits) * 1099511628211ull;
        }
    }

    return h;
}

// Speed work on the per-voice filters must leave every rendered sample as it was: the hashes
// are those of the renders before that work. An envelope in the frequency chain sweeps every
// voice's cutoff down over the render, so new coefficients reach the filters at every step.
TEST (PolyFilterEffect, PerVoiceFiltersWithASweptCutoffRenderTheSamplesTheyAlwaysRendered)
{
    // Each hash belongs to the exact settings, notes and length used below; changing one of them
    // changes the hash.
    const struct { int mode; std::uint64_t hash; } cases[] = {
        { FilterBank::MoogLP, 8291004690599004433ull },
        { FilterBank::LowPass, 8117562243755452197ull },
    };

    const auto renderWith = [] (int mode, int blockSize)
    {
        FilteredSine f;
        f.set (PolyFilterEffect::Mode, (float) mode);
        f.set (PolyFilterEffect::Frequency, 4117.0f);
        f.set (PolyFilterEffect::Q, 1.0f);

        auto* env = new AhdsrEnvelope (&f.instrument, "FilterEnv", f.sine->getVoiceCount(), Modulation::GainMode);
        env->setAttribute (AhdsrEnvelope::Attack, 1.0f, dispatch::DispatchType::ignore);
        env->setAttribute (AhdsrEnvelope::Hold, 6.0f, dispatch::DispatchType::ignore);
        env->setAttribute (AhdsrEnvelope::Decay, 300.0f, dispatch::DispatchType::ignore);
        env->setAttribute (AhdsrEnvelope::Sustain, -24.0f, dispatch::DispatchType::ignore);
        f.filter->getChainSlot (PolyFilterEffect::FrequencyChain)->getChain()->getHandler()->add (env, nullptr);
        EXPECT_TRUE (f.filter->isPolyphonic());
        return f.render (16384, blockSize);
    };

    // Both block sizes have to give the same hash, so a failure at 100 alone points to the block
    // handling and one at both sizes to the filter itself.
    for (const auto& c : cases)
        for (int blockSize : { 512, 100 })
            EXPECT_EQ (sampleHash (renderWith (c.mode, blockSize)), c.hash) << "mode " << c.mode << ", block size " << blockSize;
}

} // namespace
} // namespace orvo
