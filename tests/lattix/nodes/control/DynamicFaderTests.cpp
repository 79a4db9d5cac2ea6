/*
 * Compares each fade curve with a second formula written here, over a table of output counts and
 * inputs. Overlap has no entry in expected() and is checked against its own table of gains
 * instead. The remaining tests fix the order of the mode list, which the mode index refers to, and
 * the cases that must give silence: an unknown mode, a NaN input and an empty list of outputs.
 */
#include "lattix/nodes/control/DynamicFader.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lattix;

namespace
{
double clamp01 (double x)       { return std::fmin (1.0, std::fmax (0.0, x)); }

/** The curves written out independently of the fader: l is the linear crossfade. */
double expected (const juce::String& mode, int i, int n, double v)
{
    const auto pi = 3.14159265358979323846;
    // With three outputs and v = 0.62 the position is 0.62 * 2 = 1.24, so output 1 gets 0.76,
    // output 2 gets 0.24 and output 0 is clamped to 0. A single output needs its own case: n - 1
    // is 0 there, and the general formula would stay at 1 for every input.
    const auto l = n == 1 ? clamp01 (1.0 - v) : clamp01 (1.0 - std::fabs (i - v * (n - 1)));

    // At v = 1 the truncated index equals n, one past the last output, so it is limited to n - 1.
    if (mode == "Switch")       return i == std::min ((int) std::trunc (n * v), n - 1) ? 1.0 : 0.0;
    if (mode == "Linear")       return l;
    if (mode == "Squared")      return l * l;
    if (mode == "RMS")          return std::sqrt (l);
    if (mode == "Cosine")       return (1.0 - std::cos (pi * l)) / 2.0;
    if (mode == "Cosine Half")  return std::sin (l * pi / 2.0);
    // Not clamped: output 8 at v = 1 has a gain of 9.
    if (mode == "Harmonics")    return v * (i + 1);
    if (mode == "Threshold")    return v >= (double) i / n ? 1.0 : 0.0;

    // A mode without a formula fails the test here instead of being compared with a meaningless 0.
    ADD_FAILURE() << "no closed form for " << mode;
    return 0.0;
}
}

TEST (DynamicFader, EveryCurveMatchesItsClosedFormOverATableOfInputs)
{
    faders::dynamic fader;

    for (auto mode : { "Switch", "Linear", "Squared", "RMS", "Cosine", "Cosine Half", "Harmonics", "Threshold" })
    {
        fader.setMode (mode);
        EXPECT_EQ (fader.getModeIndex(), faders::dynamic::getModes().indexOf (mode));

        for (int n : { 1, 2, 3, 5, 9 })
            for (double v : { 0.0, 0.1, 0.25, 1.0 / 3.0, 0.5, 0.62, 0.75, 0.99, 1.0 })
                for (int i = 0; i < n; ++i)
                    EXPECT_NEAR (fader.getFadeValue (i, n, v), expected (mode, i, n, v), 1e-12)
                        << mode << " output " << i << " of " << n << " at " << v;
    }
}

TEST (DynamicFader, ModesFollowTheOrderOfTheModeList)
{
    const juce::StringArray modes { "Switch", "Linear", "Overlap", "Squared", "RMS", "Cosine", "Cosine Half", "Harmonics", "Threshold" };
    EXPECT_EQ (faders::dynamic::getModes(), modes);

    faders::dynamic fader;
    EXPECT_EQ (fader.getModeIndex(), 1) << "Linear until told otherwise";

    fader.setMode ("Nonsense");
    EXPECT_EQ (fader.getModeIndex(), -1) << "a name that is no mode selects none";

    // Linear would give the middle output 1 at 0.5, so silence on all three shows that the earlier
    // mode is not kept.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (fader.getFadeValue (i, 3, 0.5), 0.0);

    fader.setMode ("Cosine Half");
    EXPECT_EQ (fader.getModeIndex(), 6);
}

// Overlap is only a curve for two or three outputs: the first output falls at n times the
// speed, the second rises at it and stays full; a third output and four or more are silent.
TEST (DynamicFader, OverlapFadesTheFirstTwoOutputsOfTwoOrThreeAndSilencesTheRest)
{
    faders::dynamic fader;
    fader.setMode ("Overlap");

    struct Case { int output, numOutputs; double input, gain; };

    // The first output follows n - n * v, limited to 0..1: for two outputs at 0.75 that is 2 - 1.5
    // = 0.5, for three at 0.8 it is 3 - 2.4 = 0.6. The second follows n * v: for three outputs at
    // 0.1 it is 0.3. A single output is silent as well.
    const Case cases[] = {
        { 0, 2, 0.0, 1.0 },  { 0, 2, 0.5, 1.0 },  { 0, 2, 0.75, 0.5 }, { 0, 2, 1.0, 0.0 },
        { 1, 2, 0.0, 0.0 },  { 1, 2, 0.25, 0.5 }, { 1, 2, 0.5, 1.0 },  { 1, 2, 1.0, 1.0 },
        { 0, 3, 0.5, 1.0 },  { 0, 3, 0.8, 0.6 },  { 0, 3, 1.0, 0.0 },
        { 1, 3, 0.1, 0.3 },  { 1, 3, 0.5, 1.0 },  { 1, 3, 1.0, 1.0 },
        { 2, 3, 0.5, 0.0 },  { 2, 3, 1.0, 0.0 },
        { 0, 4, 0.0, 0.0 },  { 1, 4, 0.0, 0.0 },  { 1, 4, 0.5, 0.0 },  { 3, 4, 1.0, 0.0 },
        { 0, 5, 0.0, 0.0 },  { 0, 1, 0.0, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (fader.getFadeValue (c.output, c.numOutputs, c.input), c.gain, 1e-12)
            << "output " << c.output << " of " << c.numOutputs << " at " << c.input;
}

TEST (DynamicFader, NonFiniteInputsAndEmptyListsGiveSilence)
{
    faders::dynamic fader;

    for (auto mode : faders::dynamic::getModes())
    {
        fader.setMode (mode);
        EXPECT_EQ (fader.getFadeValue (0, 2, std::nan ("")), 0.0) << mode;
        // The formula for Harmonics alone would give 0.5 * (0 + 1) = 0.5 here, so the 0 depends on
        // a check of the number of outputs.
        EXPECT_EQ (fader.getFadeValue (0, 0, 0.5), 0.0) << mode;
    }
}
