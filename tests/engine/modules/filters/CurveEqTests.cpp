/*
 * Checks the equaliser's sound, its attributes, its saved state and its behaviour while bands
 * change during rendering. EqFixture prepares an equaliser at 44.1 kHz and reaches the bands
 * through flat attribute indices. For the sound, an impulse is rendered, measured at single
 * frequencies and compared with the analogue formula of each band type. Statistics objects give a
 * second view of the bands, with coefficients, type names and events, and must cope with the
 * equaliser going away. The concurrency tests render on a second thread under the controller's
 * lock while the test's thread edits the bands.
 */
#include "engine/modules/filters/CurveEq.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <limits>
#include <thread>
#include <vector>

namespace orvo
{
namespace curve_eq_tests
{
using Complex = std::complex<double>;

// The fixture, the measurement and the design formula share this rate. Preparing an equaliser at
// another rate would shift every frequency computed from it.
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

struct EqFixture
{
    EqFixture()
    {
        eq->prepareToPlay (sampleRate, blockSize);
    }

    /** Sets the band's parameter (in the effect's display units). */
    void set (int band, int parameter, float value)
    {
        // Attributes lie band after band, BandOffset apart. With five per band, Q of band 2 is 2 *
        // 5 + 2 = 12.
        eq->setAttribute (band * CurveEq::BandOffset + parameter, value, dispatch::DispatchType::ignore);
    }

    float get (int band, int parameter) const
    {
        return eq->getAttribute (band * CurveEq::BandOffset + parameter);
    }

    /** The left channel's impulse response, rendered in host-sized blocks. */
    std::vector<float> renderImpulseResponse (int length = (int) sampleRate)
    {
        // The equaliser keeps its memory between calls, so a second call on the same fixture
        // starts with whatever still rings from the first. The default length is one second: 86
        // full blocks and a last one of 68 samples, which jmin cuts to fit.
        juce::AudioSampleBuffer buffer (2, length);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 0, 1.0f);

        for (int start = 0; start < length; start += blockSize)
            eq->applyEffect (buffer, start, juce::jmin (blockSize, length - start));

        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + length };
    }

    testing::TestMainController mc;
    // Declared after the controller it points to, so it is built later and destroyed earlier. It
    // already exists when the constructor body prepares it.
    std::unique_ptr<CurveEq> eq = std::make_unique<CurveEq> (&mc, "EQ");
};

/** The events of one name that a statistics object sent, with their values. */
struct EventLog
{
    EventLog (ProcessorFilterStatistics& stats, const juce::String& eventName)
        : name (eventName)
    {
        // The listener receives the events of each name, so others are filtered out here and the
        // values stay in the order they were sent.
        stats.eventBroadcaster.addListener (*this, [] (EventLog& log, const juce::String& event, const juce::var& value)
        {
            if (event == log.name)
                log.values.push_back ((int) value);
        }, false);
    }

    juce::String name;
    std::vector<int> values;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EventLog)
};

// Evaluates the Fourier sum at one frequency. The impulse has height 1, so no scaling is needed: a
// filter that changes nothing gives a sum of 1, which is 0 dB. The response must have died away
// within the vector, or the cut end distorts the result.
double measuredDb (const std::vector<float>& ir, double f)
{
    Complex sum;

    for (size_t n = 0; n < ir.size(); ++n)
        sum += (double) ir[n] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f * (double) n / sampleRate);

    return 20.0 * std::log10 (std::abs (sum));
}

/** The analogue design of each band type, bilinear-transformed with the warping at its
    frequency, in decibels.
*/
double designDb (int type, double f, double centre, double q, double gainDb)
{
    // Frequency relative to the centre after warping. At f == centre it is exactly 1, so s becomes
    // j there.
    const auto w = std::tan (juce::MathConstants<double>::pi * f / sampleRate)
                 / std::tan (juce::MathConstants<double>::pi * centre / sampleRate);
    const Complex s (0.0, w);
    // The divisor is 40 because the formulas apply this factor twice: a peak reaches a * a at its
    // centre. For 6 dB, a is about 1.41 and a * a about 2.
    const auto a = std::pow (10.0, gainDb / 40.0);
    const auto sqrtA = std::sqrt (a);
    const auto butterworthQ = 1.0 / std::sqrt (2.0);
    Complex h;

    // The labels are plain numbers and have to agree with CurveEq's type values, which the test
    // table passes in. Types 0 and 1 ignore q and are always 3 dB down at the centre. The default
    // case uses it: with q = 4 the level at the centre is 4, about 12 dB.
    switch (type)
    {
        case 0:  h = 1.0 / (s * s + s / butterworthQ + 1.0); break;
        case 1:  h = s * s / (s * s + s / butterworthQ + 1.0); break;
        case 2:  h = a * (s * s + sqrtA / q * s + a) / (a * s * s + sqrtA / q * s + 1.0); break;
        case 3:  h = a * (a * s * s + sqrtA / q * s + 1.0) / (s * s + sqrtA / q * s + a); break;
        case 4:  h = (s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0); break;
        default: h = 1.0 / (s * s + s / q + 1.0); break;
    }

    return 20.0 * std::log10 (std::abs (h));
}

TEST (CurveEq, APeakOfSixDecibelsAtOneKilohertzMeasuresSixDecibels)
{
    EqFixture f;
    // The second argument is a linear factor, not decibels: 1.0 is a flat band. The Gain attribute
    // set next is in decibels.
    f.eq->addFilterBand (1000.0, 1.0);
    f.set (0, CurveEq::Gain, 6.0f);
    f.set (0, CurveEq::Q, 1.0f);

    EXPECT_NEAR (measuredDb (f.renderImpulseResponse(), 1000.0), 6.0, 0.3);
}

TEST (CurveEq, EachBandTypeMeasuresItsDesignResponse)
{
    struct Case { int type; double frequency; double q; double gainDb; };

    const Case cases[] = {
        { CurveEq::LowPass,   1000.0, 1.0,  0.0 },
        { CurveEq::HighPass,  2000.0, 1.0,  0.0 },
        { CurveEq::LowShelf,  500.0,  0.7,  9.0 },
        { CurveEq::HighShelf, 4000.0, 1.0, -9.0 },
        { CurveEq::Peak,      3000.0, 4.0, -12.0 },
        { 5,                  1500.0, 4.0,  0.0 },   // the biquad's resonant low-pass
    };

    // Spread so that each band in the table is measured both below and above its own frequency.
    const double probes[] = { 100.0, 400.0, 900.0, 1500.0, 3000.0, 6000.0, 12000.0 };

    for (const auto& c : cases)
    {
        // A new equaliser for each case, with its settings made before the first sample. A change
        // during the response would mean that it no longer describes one fixed filter.
        EqFixture f;
        f.eq->addFilterBand (c.frequency, 1.0);
        f.set (0, CurveEq::Type, (float) c.type);
        f.set (0, CurveEq::Q, (float) c.q);
        f.set (0, CurveEq::Gain, (float) c.gainDb);

        const auto ir = f.renderImpulseResponse();

        for (auto probe : probes)
            EXPECT_NEAR (measuredDb (ir, probe), designDb (c.type, probe, c.frequency, c.q, c.gainDb), 0.1)
                << "type " << c.type << " at " << probe << " Hz";
    }
}

TEST (CurveEq, EveryBandHasFiveAttributesThatReadBackInDisplayUnits)
{
    EqFixture f;
    EXPECT_EQ (f.eq->getNumParameters(), 0);

    f.eq->addFilterBand (800.0, 1.0);
    ASSERT_EQ (f.eq->getNumParameters(), 5);

    const char* ids[] = { "Gain", "Freq", "Q", "Enabled", "Type" };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (f.eq->getParameterId (i).toString(), ids[i]);

    EXPECT_FLOAT_EQ (f.get (0, CurveEq::Gain), 0.0f) << "a factor of 1";
    EXPECT_FLOAT_EQ (f.get (0, CurveEq::Freq), 800.0f);
    EXPECT_FLOAT_EQ (f.get (0, CurveEq::Enabled), 1.0f);
    EXPECT_FLOAT_EQ (f.get (0, CurveEq::Type), (float) CurveEq::Peak);

    // -100 dB counts as silence: the factor is exactly 0, where plain conversion would give
    // 0.00001. The attribute must still read back as -100.
    f.set (0, CurveEq::Gain, -100.0f);
    EXPECT_FLOAT_EQ (f.get (0, CurveEq::Gain), -100.0f);
    EXPECT_EQ (f.eq->getFilterBand (0)->getGain(), 0.0);

    // 40 dB would be a factor of 100. The band stops at 18, which is about 25.1 dB.
    f.set (0, CurveEq::Gain, 40.0f);
    EXPECT_EQ (f.eq->getFilterBand (0)->getGain(), 18.0) << "the band limits its factor";

    f.set (0, CurveEq::Freq, 5.0f);
    EXPECT_FLOAT_EQ (f.get (0, CurveEq::Freq), 20.0f);

    // Attribute 7 would be band 1's Q: there is no band 1.
    f.eq->setAttribute (7, 3.0f, dispatch::DispatchType::ignore);
    EXPECT_FLOAT_EQ (f.eq->getAttribute (7), 0.0f);
    // The write past the end must not land in the existing band either.
    EXPECT_FLOAT_EQ (f.get (0, CurveEq::Q), 1.0f);

    // Enabled is kept as a switch: 0.4 reads back as 0, not as 0.4.
    f.set (0, CurveEq::Enabled, 0.4f);
    EXPECT_FLOAT_EQ (f.get (0, CurveEq::Enabled), 0.0f);
}

TEST (CurveEq, TypesPastTheListKeepTheBandsCurve)
{
    EqFixture f;
    f.eq->addFilterBand (1000.0, 2.0);
    // Renders once so that the band has worked out its coefficients before they are taken for
    // comparison. The factor of 2 above gives it a curve that is not flat.
    f.renderImpulseResponse (blockSize);

    auto stats = f.eq->getFilterStatistics();
    const auto before = stats->getCoefficients (0).coefficients;

    f.set (0, CurveEq::Type, 7.0f);
    f.renderImpulseResponse (blockSize);

    const auto after = stats->getCoefficients (0).coefficients;

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (after.coefficients[i], before.coefficients[i]);

    // 5 is the last valid type. The empty name below is for band 1, which does not exist.
    f.set (0, CurveEq::Type, 5.0f);
    EXPECT_EQ (stats->getTypeName (0), "Reso Low");
    EXPECT_EQ (stats->getTypeName (1), "");
}

TEST (CurveEq, InsertedBandsMoveTheLaterBandsAttributes)
{
    EqFixture f;
    auto stats = f.eq->getFilterStatistics();

    EventLog added (*stats, "BandAdded");

    f.eq->addFilterBand (500.0, 1.0);
    // The last argument is the position: at 0 the new band goes in front and the former band 0
    // becomes band 1.
    f.eq->addFilterBand (4000.0, 1.0, 0);
    EXPECT_FLOAT_EQ (f.get (0, CurveEq::Freq), 4000.0f);
    EXPECT_FLOAT_EQ (f.get (1, CurveEq::Freq), 500.0f) << "the former band 0 answers at 5 ... 9";

    // Position 7 lies past the two existing bands, so the band is appended and the event reports
    // 2, the place it really got.
    stats->addFilterBand (7, 2000.0, 1.0);
    EXPECT_FLOAT_EQ (f.get (2, CurveEq::Freq), 2000.0f);
    EXPECT_EQ (added.values, (std::vector<int> { 0, 0, 2 }));
    EXPECT_EQ (stats->getParameterIndex (2, CurveEq::Q), 12);
}

TEST (CurveEq, RemovingABandThatDoesNotExistSendsNoBandRemovedEvent)
{
    EqFixture f;
    auto stats = f.eq->getFilterStatistics();

    EventLog removed (*stats, "BandRemoved");

    f.eq->addFilterBand (500.0, 1.0);
    f.eq->addFilterBand (1000.0, 1.0);

    f.eq->removeFilterBand (5);
    EXPECT_TRUE (removed.values.empty()) << "nothing was removed";
    EXPECT_EQ (f.eq->getNumFilterBands(), 2);

    f.eq->removeFilterBand (0);
    // -1 removes the last band. One band is left, so the event carries its index, 0. The second
    // call finds an empty list and sends nothing, which is why two values are expected after three
    // calls.
    f.eq->removeFilterBand (-1);
    f.eq->removeFilterBand (-1);

    EXPECT_EQ (removed.values, (std::vector<int> { 0, 0 }));
    EXPECT_EQ (f.eq->getNumFilterBands(), 0);
    EXPECT_EQ (f.eq->getNumParameters(), 0);
}

TEST (CurveEq, SavedBandsAreRestoredAsTheyWere)
{
    EqFixture f;
    f.eq->addFilterBand (200.0, 1.0);
    f.eq->addFilterBand (1000.0, 1.0);
    f.eq->addFilterBand (8000.0, 1.0);
    f.set (1, CurveEq::Gain, -4.5f);
    f.set (2, CurveEq::Type, (float) CurveEq::HighShelf);
    f.set (0, CurveEq::Enabled, 0.0f);
    f.eq->getFFTBuffer()->setActive (true);

    const auto saved = f.eq->exportState();
    EXPECT_EQ ((int) saved.getProperty ("NumFilters"), 3);

    // Three bands of five values each are stored under running numbers, Band0 to Band14, in the
    // same order as the attributes.
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE (saved.hasProperty ("Band" + juce::String (i))) << i;

    EXPECT_FALSE (saved.hasProperty ("Band15"));
    EXPECT_TRUE ((bool) saved.getProperty ("FFTEnabled"));

    EqFixture g;
    g.eq->restoreState (saved);
    // Restoring into an equaliser without bands, so the band count, the values and the spectrum
    // switch have to come from the tree.
    EXPECT_TRUE (g.eq->exportState().isEquivalentTo (saved));
    EXPECT_FLOAT_EQ (g.get (1, CurveEq::Gain), -4.5f);

    // The same band values, rendered.
    EXPECT_EQ (f.renderImpulseResponse (4096), g.renderImpulseResponse (4096));
}

// Truncating an infinite or huge float to an int is undefined: such a type counts as a type
// far past the list, which keeps the band's curve, and saves as it reads.
TEST (CurveEq, AnInfiniteOrHugeTypeIsATypePastTheListThatSavesAsItReads)
{
    // Each of the two finite values is above the largest int, 2147483647, so they take the same
    // path as infinity.
    for (const auto value : { std::numeric_limits<float>::infinity(), 1.0e20f, 3.0e9f })
    {
        EqFixture f;
        f.eq->addFilterBand (1000.0, 2.0);
        f.renderImpulseResponse (blockSize);

        auto stats = f.eq->getFilterStatistics();
        const auto before = stats->getCoefficients (0).coefficients;

        f.set (0, CurveEq::Type, value);
        const auto response = f.renderImpulseResponse (blockSize);

        // The attribute must still read as a type past the list. Falling back to a valid number
        // would change what is saved.
        EXPECT_GT (f.get (0, CurveEq::Type), 5.0f) << value;

        const auto after = stats->getCoefficients (0).coefficients;

        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (after.coefficients[i], before.coefficients[i]) << value;

        for (auto x : response)
            ASSERT_TRUE (std::isfinite (x)) << value;

        EqFixture restored;
        restored.eq->restoreState (f.eq->exportState());
        EXPECT_EQ (restored.eq->exportState().toXmlString(), f.eq->exportState().toXmlString()) << value;
    }
}

// Every band type at the ends of its settings, at the lowest and highest rates a host uses:
// the band limits the cutoff below the Nyquist frequency, so no design turns unstable.
TEST (CurveEq, EveryBandTypeStaysFiniteAndBoundedAtTheEndsOfItsSettingsAtEveryRate)
{
    // The five loops give 96 combinations. At 22050 Hz the Nyquist frequency is 11025 Hz, so the
    // setting of 20000 Hz relies on the band's own limit.
    for (double rate : { 22050.0, 192000.0 })
    for (int type = 0; type < 6; ++type)
    for (float freq : { 20.0f, 20000.0f })
    for (float q : { 0.3f, 9.999f })
    for (float gain : { -100.0f, 25.0f })
    {
        testing::TestMainController mc;
        CurveEq eq (&mc, "EQ");
        eq.prepareToPlay (rate, blockSize);
        eq.addFilterBand (1000.0, 1.0);

        for (auto [parameter, value] : { std::pair<int, float> { CurveEq::Type, (float) type }, { CurveEq::Freq, freq },
                                         { CurveEq::Q, q }, { CurveEq::Gain, gain } })
            eq.setAttribute (parameter, value, dispatch::DispatchType::ignore);

        juce::AudioSampleBuffer buffer (2, 4096);
        // The same seed each time, so that the combinations are compared on identical noise
        // between -1 and 1.
        juce::Random r (1);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, r.nextFloat() * 2.0f - 1.0f);

        // 4096 is exactly eight blocks of 512, so no shorter last block is needed here.
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
            eq.applyEffect (buffer, start, blockSize);

        const auto peak = buffer.getMagnitude (0, buffer.getNumSamples());
        // The bound only has to tell a runaway filter from a loud one: the highest gain is a
        // factor of about 18 and the highest Q about 10.
        ASSERT_TRUE (std::isfinite (peak) && peak < 200.0f)
            << rate << " Hz, type " << type << ", " << freq << " Hz, Q " << q << ", " << gain << " dB: " << peak;
    }
}

TEST (CurveEq, ANaNAttributeChangesNothing)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    for (int parameter = 0; parameter < CurveEq::BandOffset; ++parameter)
    {
        // Both equalisers are set up alike and only one gets the NaN, so any difference comes from
        // that single write.
        EqFixture reference, f;

        for (auto* e : { &reference, &f })
        {
            e->eq->addFilterBand (1500.0, 2.0);
            e->set (0, CurveEq::Q, 2.5f);
        }

        f.set (0, parameter, nan);

        // Each attribute is read, not just the one written, so that a NaN which disturbs a
        // neighbouring value is noticed.
        for (int p = 0; p < CurveEq::BandOffset; ++p)
            EXPECT_EQ (f.get (0, p), reference.get (0, p)) << "parameter " << parameter << " read as " << p;

        EXPECT_EQ (f.renderImpulseResponse (4096), reference.renderImpulseResponse (4096)) << "parameter " << parameter;
        EXPECT_EQ (f.eq->exportState().toXmlString(), reference.eq->exportState().toXmlString()) << "parameter " << parameter;
    }
}

TEST (CurveEq, ManyBandsSaveTheSameBytesAfterARestore)
{
    EqFixture f;
    juce::Random random (11);

    for (int band = 0; band < 24; ++band)
    {
        f.eq->addFilterBand (1000.0, random.nextDouble() * 4.0);
        f.set (band, CurveEq::Freq, 20.0f + random.nextFloat() * 20000.0f);
        // The range of -40 to 40 dB goes past the band's limit of about 25 dB, so limited values
        // are saved and restored as well. The fixed seed makes a failure repeatable.
        f.set (band, CurveEq::Gain, random.nextFloat() * 80.0f - 40.0f);
        f.set (band, CurveEq::Q, random.nextFloat() * 12.0f);
        f.set (band, CurveEq::Enabled, random.nextBool() ? 1.0f : 0.0f);
        f.set (band, CurveEq::Type, (float) random.nextInt (6));
    }

    const auto saved = f.eq->exportState();
    juce::MemoryOutputStream first;
    saved.writeToStream (first);

    EqFixture g;
    g.eq->restoreState (saved);
    juce::MemoryOutputStream second;
    g.eq->exportState().writeToStream (second);

    EXPECT_EQ (first.getMemoryBlock(), second.getMemoryBlock());
    EXPECT_EQ (f.renderImpulseResponse (4096), g.renderImpulseResponse (4096));
}

TEST (CurveEq, BandsChangedWhileRenderingSoundTheSameAtEveryHostBlockSize)
{
    // The changes come after 100 samples, which is no multiple of 7, 13 or 64, so those sizes end
    // the first range with a shortened block.
    constexpr int length = 16384, changeAt = 100;

    const auto render = [] (int hostBlock)
    {
        EqFixture f;
        f.eq->addFilterBand (1000.0, 2.0);
        f.eq->addFilterBand (5000.0, 0.5);

        juce::AudioSampleBuffer buffer (2, length);
        juce::Random random (9);

        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < length; ++n)
                buffer.setSample (c, n, random.nextFloat() - 0.5f);

        const auto renderRange = [&] (int start, int end)
        {
            // Each range starts a new block at its first sample, so the settings change at the
            // same sample for each block size.
            for (int n = start; n < end; n += hostBlock)
                f.eq->applyEffect (buffer, n, juce::jmin (hostBlock, end - n));
        };

        // The changes ramp over the bands' smoothing time, which must not depend on the blocks.
        renderRange (0, changeAt);
        f.set (0, CurveEq::Gain, 12.0f);
        f.set (0, CurveEq::Freq, 3000.0f);
        f.set (1, CurveEq::Q, 4.0f);
        f.set (1, CurveEq::Type, (float) CurveEq::HighShelf);
        renderRange (changeAt, length);
        return buffer;
    };

    const auto reference = render (4096);

    for (int hostBlock : { 1, 7, 13, 64, 100 })
    {
        const auto out = render (hostBlock);

        // Exact equality: even a rounding difference between block sizes fails.
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < length; ++n)
                ASSERT_EQ (out.getSample (c, n), reference.getSample (c, n)) << hostBlock << ", channel " << c << ", sample " << n;
    }
}

TEST (CurveEq, BandsRestoredInTheMiddleOfAStepFilterWithTheirRestoredSettings)
{
    EqFixture source;
    source.eq->addFilterBand (5000.0, 1.0);
    source.set (0, CurveEq::Type, (float) CurveEq::HighPass);
    const auto saved = source.eq->exportState();

    // Restored after 7 samples, in the middle of a 64-sample step, or before any rendering.
    EqFixture late, early;
    early.eq->restoreState (saved);

    // 7 + 57 = 64, so the second render finishes the step begun by the first. New bands that
    // waited for the next step would leave these 57 samples unfiltered.
    juce::AudioSampleBuffer silence (2, 7), lateOut (2, 57), earlyOut (2, 57);
    silence.clear();
    // Silence leaves the high-pass in its resting state, so the early and the late equaliser begin
    // the second render alike.
    early.eq->applyEffect (silence, 0, 7);
    late.eq->applyEffect (silence, 0, 7);
    late.eq->restoreState (saved);

    for (auto* b : { &lateOut, &earlyOut })
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (b->getWritePointer (c), 1.0f, 57);

    late.eq->applyEffect (lateOut, 0, 57);
    early.eq->applyEffect (earlyOut, 0, 57);

    for (int n = 0; n < 57; ++n)
        ASSERT_EQ (lateOut.getSample (0, n), earlyOut.getSample (0, n)) << n;
}

TEST (CurveEq, ARestoreWithoutBandValuesGivesDisabledBands)
{
    EqFixture f;
    auto v = f.eq->exportState();
    // The count says three bands, but the tree holds no band values, since it was exported without
    // bands.
    v.setProperty ("NumFilters", 3, nullptr);

    EqFixture g;
    g.eq->restoreState (v);

    ASSERT_EQ (g.eq->getNumParameters(), 15);

    for (int band = 0; band < 3; ++band)
        EXPECT_FLOAT_EQ (g.get (band, CurveEq::Enabled), 0.0f);

    EXPECT_FALSE (g.eq->getFFTBuffer()->isActive());
}

TEST (CurveEq, AStoredBandCountBeyondWhatAttributesCanNameIsLimited)
{
    // The count comes from outside: an infinite one must neither wrap to no bands nor build
    // more bands than the attribute dispatch has senders for (the cap is what any count beyond
    // gets).
    struct Case { double stored; int expected; };
    // Infinity must give the cap, a negative count gives no bands, and a fraction is cut off, so
    // 2.7 gives 2.
    const Case cases[] = {
        { std::numeric_limits<double>::infinity(), CurveEq::maxNumRestoredBands },
        { -5.0, 0 },
        { 2.7, 2 },
    };

    for (const auto& c : cases)
    {
        EqFixture f;
        auto v = f.eq->exportState();
        v.setProperty ("NumFilters", c.stored, nullptr);

        EqFixture g;
        g.eq->restoreState (v);
        EXPECT_EQ (g.eq->getNumFilterBands(), c.expected) << c.stored;
        EXPECT_LE (g.eq->getNumParameters(), dispatch::library::Processor::maxNumAttributes);
    }
}

TEST (CurveEq, TheSpectrumBufferReceivesTheEqualisedSignalOnlyWhileActive)
{
    EqFixture f;
    // A factor of 4 at 1000 Hz, with a test tone of about 983 Hz below, makes the equalised signal
    // clearly different from the input. A buffer filled before the filtering would not match.
    f.eq->addFilterBand (1000.0, 4.0);

    auto rb = f.eq->getFFTBuffer();
    ASSERT_NE (rb, nullptr);
    rb->setRingBufferSize (2, 4096);

    juce::AudioSampleBuffer buffer (2, blockSize);
    const auto fill = [&buffer]
    {
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < blockSize; ++n)
                buffer.setSample (c, n, std::sin ((float) n * 0.14f));
    };

    juce::AudioSampleBuffer read (2, 4096);

    fill();
    f.eq->applyEffect (buffer, 0, blockSize);
    EXPECT_EQ (rb->read (read), 0) << "an inactive buffer is not written";

    rb->setActive (true);
    fill();
    f.eq->applyEffect (buffer, 0, blockSize);
    ASSERT_EQ (rb->read (read), blockSize);

    // The newest samples are the equalised block.
    for (int n = 0; n < blockSize; ++n)
        ASSERT_EQ (read.getSample (0, 4096 - blockSize + n), buffer.getSample (0, n)) << n;
}

TEST (CurveEq, StatisticsOfAnEqualiserThatIsGoneAnswerNeutralValues)
{
    EqFixture f;
    f.eq->addFilterBand (1000.0, 1.0);
    auto stats = f.eq->getFilterStatistics();
    EXPECT_EQ (stats->getNumFilterBands(), 1);

    // The statistics object outlives the equaliser here, as a display could. The calls below must
    // notice that and either return a neutral value or do nothing.
    f.eq.reset();

    EXPECT_EQ (stats->getNumFilterBands(), 0);
    EXPECT_EQ (stats->getTypeName (0), "");
    EXPECT_EQ (stats->getFFTBuffer(), nullptr);
    EXPECT_EQ (stats->getCoefficients (0).numStages, 0);
    stats->removeFilterBand (0);
    stats->addFilterBand (0, 100.0, 1.0);
    // The drag assignments do not depend on an equaliser, so they keep their answers.
    EXPECT_EQ (stats->getDragParameter (ProcessorFilterStatistics::DragX), (int) ProcessorFilterStatistics::Freq);
    EXPECT_EQ (stats->getDragParameter (ProcessorFilterStatistics::RightClick), (int) ProcessorFilterStatistics::None);
}

TEST (CurveEqConcurrency, BandsAddedAndRemovedWhileRenderingLeaveTheOutputSound)
{
    EqFixture f;
    f.eq->addFilterBand (1000.0, 2.0);

    std::atomic<bool> stop { false };
    std::atomic<bool> bad { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, blockSize);
        juce::Random random (3);

        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < blockSize; ++n)
                    buffer.setSample (c, n, random.nextFloat() - 0.5f);

            {
                // As the audio callback does.
                const juce::ScopedLock sl (f.mc.getLock());
                // The editing loop below does not take this lock itself, so keeping edits and
                // rendering apart is left to the equaliser's own methods.
                f.eq->applyEffect (buffer, 0, blockSize);
            }

            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < blockSize; ++n)
                    if (! std::isfinite (buffer.getSample (c, n)) || std::abs (buffer.getSample (c, n)) > 100.0f)
                        bad.store (true);

            blocks.fetch_add (1);
        }
    });

    for (int i = 0; i < 500; ++i)
    {
        // Bands at 0 dB, so that hundreds of them in series keep the level.
        f.eq->addFilterBand (200.0 + i, 1.0, i % 3 == 0 ? 0 : -1);
        // Band 0 exists at this point in each pass, since a band was just added. It is the new one
        // when i is a multiple of 3, and otherwise a band that is already being rendered.
        f.set (0, CurveEq::Q, 0.5f + (float) (i % 8));
        f.set (0, CurveEq::Type, (float) (i % 2 == 0 ? CurveEq::Peak : CurveEq::LowShelf));

        if (i % 2 == 1)
            f.eq->removeFilterBand (i % 4 == 1 ? 0 : -1);
    }

    // Counts from the start of the thread, so the wait ends at once if 20 blocks were already
    // rendered during the edits.
    while (blocks.load() < 20)
        std::this_thread::yield();

    stop.store (true);
    audio.join();

    EXPECT_FALSE (bad.load());
    // One band at the start, 500 added and 250 removed, one for each odd i, leave 251.
    EXPECT_EQ (f.eq->getNumFilterBands(), 251);
}

TEST (CurveEqConcurrency, DisplaysReadTheBandsWhileTheyRenderAndChange)
{
    EqFixture f;
    f.eq->addFilterBand (1000.0, 2.0);
    f.eq->addFilterBand (3000.0, 0.5);
    auto stats = f.eq->getFilterStatistics();

    std::atomic<bool> stop { false };
    std::atomic<bool> bad { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, blockSize);
        juce::Random random (5);

        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < blockSize; ++n)
                    buffer.setSample (c, n, random.nextFloat() - 0.5f);

            {
                const juce::ScopedLock sl (f.mc.getLock());
                f.eq->applyEffect (buffer, 0, blockSize);
            }

            blocks.fetch_add (1);
        }
    });

    std::thread display ([&]
    {
        while (! stop.load())
        {
            for (int band = 0; band < 2; ++band)
            {
                // Takes a copy, which is then examined at leisure while the other threads go on.
                const auto c = stats->getCoefficients (band).coefficients;

                for (auto value : c.coefficients)
                    if (! std::isfinite (value))
                        bad.store (true);

                // The test never removes a band, so an empty name would mean that an existing band
                // could not be read properly.
                if (stats->getTypeName (band).isEmpty())
                    bad.store (true);
            }
        }
    });

    for (int i = 0; i < 2000; ++i)
    {
        // The two bands take turns. Frequencies run from 100 to 5000 Hz, gains from -6 to 6 dB and
        // types from 0 to 4, so the coefficients keep changing while they are read.
        f.set (i % 2, CurveEq::Freq, 100.0f + (float) (i % 50) * 100.0f);
        f.set (i % 2, CurveEq::Gain, (float) (i % 13) - 6.0f);
        f.set (i % 2, CurveEq::Type, (float) (i % 5));

        if (i % 100 == 0)
            std::this_thread::yield();
    }

    while (blocks.load() < 20)
        std::this_thread::yield();

    stop.store (true);
    // Both threads use local variables of this test by reference, so they must have ended before
    // it returns.
    audio.join();
    display.join();

    EXPECT_FALSE (bad.load());
}

} // namespace curve_eq_tests
} // namespace orvo
