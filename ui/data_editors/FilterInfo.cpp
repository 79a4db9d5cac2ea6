/*
 * Computes the magnitude and phase of one filter band and keeps its coefficients. The type setters
 * fill typeCoefficients and the two lists, while getMagnitudeAndPhase() reads just the response
 * members, which setFromIIRCoefficients() fills. A band set by type therefore shows its curve only
 * once its type set has been passed to that method. The type setters use the current sample rate,
 * so setSampleRate() has to come before them.
 */
#include "ui/data_editors/FilterInfo.h"

#include <cmath>

namespace orvo
{

// The lists keep their lengths. A leading denominator of 1 keeps the quotient defined, with a
// value of 0.
void FilterInfo::clear()
{
    std::fill (numerator.begin(), numerator.end(), 0.0);
    std::fill (denominator.begin(), denominator.end(), 0.0);

    if (! denominator.empty())
        denominator[0] = 1.0;
}

void FilterInfo::setTypeCoefficients (const juce::IIRCoefficients& c)
{
    for (int i = 0; i < 5; ++i)
        typeCoefficients[i] = c.coefficients[i];
}

void FilterInfo::rebuildLists()
{
    numNumeratorCoeffs = numDenominatorCoeffs = 3;
    numerator = { typeCoefficients[0], typeCoefficients[1], typeCoefficients[2] };
    // JUCE stores a biquad as five values already divided by the first denominator coefficient, so
    // that one is put back here as 1.0.
    denominator = { 1.0, typeCoefficients[3], typeCoefficients[4] };
    // Every type setter and every delivered set ends up here, so a gain has to be set after them
    // to last.
    gain = 1.0;
}

void FilterInfo::setFilterType (double frequency, int type)
{
    // A type that is neither 0 nor 1 keeps the previous coefficients.
    if (type == 0)
        setTypeCoefficients (juce::IIRCoefficients::makeLowPass (sampleRate, frequency));
    else if (type == 1)
        setTypeCoefficients (juce::IIRCoefficients::makeHighPass (sampleRate, frequency));

    rebuildLists();
}

void FilterInfo::setShelfOrPeak (double frequency, double q, float gainFactor, int type)
{
    const auto f = juce::jmax (2.0, frequency);
    // The comparison keeps negative factors, and NaN, away from the square root; they count as 0.
    // A factor of 4 gives 2.
    const auto g = gainFactor > 0.0f ? std::sqrt (gainFactor) : 0.0f;

    if (type == 0)
        setTypeCoefficients (juce::IIRCoefficients::makeLowShelf (sampleRate, f, q, g));
    else if (type == 1)
        setTypeCoefficients (juce::IIRCoefficients::makeHighShelf (sampleRate, f, q, g));
    else if (type == 2)
        setTypeCoefficients (juce::IIRCoefficients::makePeakFilter (sampleRate, f, q, g));

    rebuildLists();
}

void FilterInfo::setCoefficients (std::vector<double> newNumerator, std::vector<double> newDenominator)
{
    // Replaces the lists alone, so the response from getMagnitudeAndPhase() stays the same. The
    // counts are read from the members because the parameters have been moved from.
    numerator = std::move (newNumerator);
    denominator = std::move (newDenominator);
    numNumeratorCoeffs = (int) numerator.size();
    numDenominatorCoeffs = (int) denominator.size();
}

bool FilterInfo::setFromIIRCoefficients (const FilterDataObject::DisplayCoefficients& c)
{
    for (int i = 0; i < 5; ++i)
        typeCoefficients[i] = responseCoefficients[i] = c.coefficients.coefficients[i];

    typeOrder = responseOrder = c.numStages;
    // The object is kept as a plain pointer and is not owned, so it has to stay alive as long as
    // the response is queried.
    responseObject = c.object;
    responseFunction = c.responseFunction;
    rebuildLists();
    return true;
}

std::pair<double, double> FilterInfo::getBiquadResponse (const float* c, int order, double x)
{
    const auto w = juce::MathConstants<double>::twoPi * x;
    // At x = 0 the result is the sum of the numerators over the sum of the denominators; at x =
    // 0.5, half the sample rate, z1 is -1.
    const auto z1 = w == 0.0 ? std::complex<double> (1.0, 0.0) : std::exp (std::complex<double> (0.0, -w));
    const auto z2 = z1 * z1;

    const auto h = ((double) c[0] + (double) c[1] * z1 + (double) c[2] * z2)
                 / (1.0 + (double) c[3] * z1 + (double) c[4] * z2);

    // Identical stages multiply their magnitudes: two stages of 0.5 give 0.25. The phase is that
    // of one stage.
    return { std::pow (std::abs (h), (double) order), std::atan2 (h.imag(), h.real()) };
}

std::pair<double, double> FilterInfo::getMagnitudeAndPhase (double frequency) const
{
    const auto x = sampleRate > 0.0 ? frequency / sampleRate : 0.0;
    std::pair<double, double> r;

    if (responseFunction != nullptr)
    {
        // A response function takes precedence over the biquad. Without an object of its own it
        // receives the band's coefficients; the flag selects magnitude (true) or phase (false).
        // The cast is needed because this method is const.
        auto* object = responseObject != nullptr ? responseObject : const_cast<float*> (responseCoefficients);
        r = { responseFunction (object, true, x), responseFunction (object, false, x) };
    }
    else
    {
        r = getBiquadResponse (responseCoefficients, responseOrder, x);
    }

    return { r.first * gain, r.second };
}

} // namespace orvo
