/*
 * Supplies the curve that a filter node's graph shows: getDisplayCurves lists a subtype's curves
 * by mode, and makeDisplayCoefficients turns the chosen curve and the current settings into a
 * coefficient record. Neither function keeps any state.
 */
#include "lattix/nodes/filters/FilterNodeBase.h"

namespace lattix::filters
{

juce::Array<DisplayCurve> getDisplayCurves (const juce::Identifier& subtypeId)
{
    using C = DisplayCurve;
    const auto id = subtypeId.toString();

    // The position in a list is the filter's mode number, so the order must follow the modes: mode
    // 1 of linkwitzriley picks HighPass.
    if (id == "ladder")         return { C::LowPass24 };
    if (id == "linkwitzriley")  return { C::LowPassFixedQ, C::HighPass, C::AllPass };
    if (id == "moog")           return { C::LowPassFixedQ, C::LowPass, C::LowPass24 };
    if (id == "allpass")        return { C::AllPass };
    if (id == "ring_mod")       return { C::AllPass };
    if (id == "svf_eq")         return { C::LowPass, C::HighPass, C::LowShelf, C::HighShelf, C::Peak };
    if (id == "svf")            return { C::LowPass, C::HighPass, C::BandPassFixedQ, C::BandPassFixedQ, C::AllPass };
    if (id == "biquad")         return { C::LowPassFixedQ, C::HighPass, C::LowShelf, C::HighShelf, C::Peak, C::LowPass };

    // An unknown subtype has no curves, and FilterNodeBase then falls back to LowPassFixedQ.
    return {};
}

orvo::FilterDataObject::DisplayCoefficients makeDisplayCoefficients (DisplayCurve c, double sampleRate, double frequency,
                                                                     double q, double gainFactor)
{
    orvo::FilterDataObject::DisplayCoefficients d;
    const auto g = (float) gainFactor;

    switch (c)
    {
        // The fixed-Q curves leave q out, so JUCE's default of 1 / sqrt (2) applies and a change
        // of Q doesn't move them.
        case DisplayCurve::LowPassFixedQ:  d.coefficients = juce::IIRCoefficients::makeLowPass (sampleRate, frequency); break;
        case DisplayCurve::LowPass:
        case DisplayCurve::LowPass24:      d.coefficients = juce::IIRCoefficients::makeLowPass (sampleRate, frequency, q); break;
        case DisplayCurve::HighPass:       d.coefficients = juce::IIRCoefficients::makeHighPass (sampleRate, frequency, q); break;
        case DisplayCurve::BandPassFixedQ: d.coefficients = juce::IIRCoefficients::makeBandPass (sampleRate, frequency); break;
        case DisplayCurve::Peak:           d.coefficients = juce::IIRCoefficients::makePeakFilter (sampleRate, frequency, q, g); break;
        case DisplayCurve::LowShelf:       d.coefficients = juce::IIRCoefficients::makeLowShelf (sampleRate, frequency, q, g); break;
        case DisplayCurve::HighShelf:      d.coefficients = juce::IIRCoefficients::makeHighShelf (sampleRate, frequency, q, g); break;
        case DisplayCurve::AllPass:        d.coefficients = juce::IIRCoefficients::makeAllPass (sampleRate, frequency, q); break;
    }

    // One second-order low pass falls by 12 dB per octave, so the 24 dB curve counts as two
    // stages.
    d.numStages = c == DisplayCurve::LowPass24 ? 2 : 1;
    return d;
}

} // namespace lattix::filters
