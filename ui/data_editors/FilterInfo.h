#pragma once

#include "engine/foundation/complex_data/FilterDataObject.h"

#include <complex>
#include <utility>
#include <vector>

namespace orvo
{

/** One band of a filter graph: the magnitude and phase of a filter at a frequency, from the
    biquad coefficients a filter source delivered or from the response function it supplied
    for filters that are no biquad. The band's own type setters (low-pass, high-pass, shelves
    and peak) fill a second coefficient set and the numerator and denominator lists.
*/
struct FilterInfo
{
    void setSampleRate (double newSampleRate) noexcept      { sampleRate = newSampleRate; }
    void setGain (double newGain) noexcept                  { gain = newGain; }

    /** Numerators become 0, denominators 0 except the first, which becomes 1. */
    void clear();

    /** Type 0 low-pass, 1 high-pass, at the band's sample rate. */
    void setFilterType (double frequency, int type);

    /** Type 0 low shelf, 1 high shelf, 2 peak. */
    void setShelfOrPeak (double frequency, double q, float gainFactor, int type);

    void setCoefficients (std::vector<double> newNumerator, std::vector<double> newDenominator);

    /** Takes a source's coefficient set for the response; returns true. */
    bool setFromIIRCoefficients (const FilterDataObject::DisplayCoefficients& c);

    /** (magnitude including the gain, phase in radians) at a frequency in Hz. */
    std::pair<double, double> getMagnitudeAndPhase (double frequency) const;

    /** The response of a biquad at a frequency normalised to the sample rate: (|H|^order,
        phase of H).
    */
    static std::pair<double, double> getBiquadResponse (const float* coefficients, int order, double normalisedFrequency);

    float typeCoefficients[5] = {};
    float responseCoefficients[5] = {};
    int responseOrder = 1;
    void* responseObject = nullptr;
    FilterDataObject::ResponseFunction responseFunction = nullptr;
    int typeOrder = 1;
    double sampleRate = 44100.0;
    int numNumeratorCoeffs = 1, numDenominatorCoeffs = 1;
    std::vector<double> numerator { 1.0 }, denominator { 1.0 };
    double gain = 1.0;
    bool enabled = true;

private:
    void setTypeCoefficients (const juce::IIRCoefficients& c);
    void rebuildLists();
};

} // namespace orvo
