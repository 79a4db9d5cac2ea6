/*
 * Turns the current output of a sound generator's gain or pitch chain into positions on a slider's
 * 0..1 scale, and passes intensity drags on to the same chain. Gain is shown as a scaled slider
 * value; pitch is shown as an offset from the slider plus the band its modulators can reach. When
 * the processor has no such chain, the display keeps the plain slider position and a drag returns
 * false.
 */
#include "engine/processors/modulator_chain/ModulatorChainQueryFunctions.h"

#include "engine/processors/synths/ModulatorSynth.h"

namespace orvo
{

namespace
{
    constexpr double silenceDecibels = -100.0;

    ModulatorSynth* asSoundGenerator (Processor* p)     { return dynamic_cast<ModulatorSynth*> (p); }

    // Null covers both a processor that isn't a sound generator and a child that isn't a modulator
    // chain, so callers need a single test.
    ModulatorChain* getSoundGeneratorChain (Processor* p, int childIndex)
    {
        if (auto* synth = asSoundGenerator (p))
            return dynamic_cast<ModulatorChain*> (synth->getChildProcessor (childIndex));

        return nullptr;
    }
}

//==============================================================================
ModulationDisplayValue ModulatorChain::SpecialQueryFunctions::GainModulation::getDisplayValue (Processor* p, double sliderValue,
                                                                                              juce::NormalisableRange<double> range) const
{
    ModulationDisplayValue result;
    result.valueNormalized = range.convertTo0to1 (sliderValue);

    auto* chain = getSoundGeneratorChain (p, ModulatorSynth::GainModulation);

    if (chain == nullptr)
        return result;

    result.modulationActive = chain->isActive();

    if (result.modulationActive && result.valueNormalized > 0.0)
    {
        const double gain = chain->getOutputValue();
        // The logarithm has no finite value at gain 0, so silence maps to the floor. On a linear
        // range of -100..0 a gain of 0.5 is about -6 dB, position 0.94; with the slider at 0.8 the
        // scaled value is about 0.75.
        const double decibels = gain > 0.0 ? juce::jmax (silenceDecibels, 20.0 * std::log10 (gain)) : silenceDecibels;
        // Snapping also clamps to the range, so the conversion isn't given a value outside it.
        const double position = range.convertTo0to1 (range.snapToLegalValue (decibels));
        result.scaledValue = position * result.valueNormalized;
    }

    return result;
}

bool ModulatorChain::SpecialQueryFunctions::GainModulation::applyIntensityDrag (Processor* p, bool start, double delta)
{
    if (auto* chain = getSoundGeneratorChain (p, ModulatorSynth::GainModulation))
        return chain->onModulationDrag (start, delta);

    return false;
}

//==============================================================================
ModulationDisplayValue ModulatorChain::SpecialQueryFunctions::PitchModulation::getDisplayValue (Processor* p, double sliderValue,
                                                                                               juce::NormalisableRange<double> range) const
{
    ModulationDisplayValue result;
    result.valueNormalized = range.convertTo0to1 (sliderValue);
    // The slider's own position is kept here; the pitch modulation goes into addValue and the band
    // limits instead.
    result.scaledValue = result.valueNormalized;

    auto* chain = getSoundGeneratorChain (p, ModulatorSynth::PitchModulation);

    if (chain == nullptr)
        return result;

    // A range without extent has no position for a semitone.
    const double span = juce::jmax (range.start, range.end) - range.start;
    // Share of the range covered by an intensity of 1, which counts as 12 semitones. A range of
    // -12..12 spans 24, so the step is 0.5 and an intensity of 0.5 moves the band edge by 0.25.
    const double semitoneStep = span > 0.0 ? 12.0 / span : 0.0;

    // Both edges start at the slider and the modulators' amounts add up, as if all reached their
    // extremes together. From 0.5, an amount of 0.25 gives 0.25..0.75 if bipolar and 0.5..0.75 if
    // not.
    double lower = result.valueNormalized, upper = result.valueNormalized;

    if (! chain->isBypassed())
    {
        for (auto* m : chain->getModulatorChainHandler().activeAll)
        {
            if (m->isBypassed())
                continue;

            auto* mod = m->getModulation();
            const double amount = mod->getIntensity() * semitoneStep;

            if (mod->isBipolar())
            {
                upper += std::abs (amount);
                lower -= std::abs (amount);
            }
            else if (amount > 0.0)
            {
                upper += amount;
            }
            else
            {
                lower += amount;
            }
        }
    }

    result.modMinValue = juce::jlimit (0.0, 1.0, lower);
    // The lower limit is the minimum just computed, so the band can't turn inside out.
    result.modMaxValue = juce::jlimit (result.modMinValue, 1.0, upper);

    // The cast can't fail here: a chain was found, which proves that the processor is a sound
    // generator.
    if (asSoundGenerator (p)->getNumActiveVoices() > 0)
    {
        result.modulationActive = chain->isActive();

        const double ratio = chain->getOutputValue();
        // The chain's output is a frequency ratio: 2 gives 12 semitones, 1 gives 0. A ratio of 0
        // or less has no usable logarithm and is shown at the start of the range.
        const double semitones = ratio > 0.0 ? 12.0 * std::log2 (ratio) : range.start;
        const double position = range.convertTo0to1 (range.snapToLegalValue (semitones));
        result.addValue = position - result.valueNormalized;
    }
    else
    {
        // Without sounding voices there is no offset to show, but the band computed above stays in
        // the result.
        result.modulationActive = false;
        result.addValue = 0.0;
    }

    return result;
}

bool ModulatorChain::SpecialQueryFunctions::PitchModulation::applyIntensityDrag (Processor* p, bool start, double delta)
{
    if (auto* chain = getSoundGeneratorChain (p, ModulatorSynth::PitchModulation))
        return chain->onModulationDrag (start, delta);

    return false;
}

} // namespace orvo
