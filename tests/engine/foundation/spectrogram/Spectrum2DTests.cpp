/*
 * Checks the way from audio to a drawn spectrogram. Parameters clamp, report, save and restore the
 * settings; an analysis cuts the audio into overlapping frames and gives a buffer with one channel
 * per frame; rendering turns that buffer into an image through a colour table, and drawing turns
 * the image so that time runs to the right. A holder supplies the parameters and the warp of the
 * frequency axis. The FFT size starts at 0, so an analysis needs FFTSize set or
 * initialiseFFTSize() called first. Asynchronous reports need the message loop to run.
 */
#include "engine/foundation/spectrogram/Spectrum2D.h"

#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    using orvo::Spectrum2D;
    using Parameters = Spectrum2D::Parameters;

    // Leaves mapBinPosition() at the base class's warp. The parameters are reference counted, so
    // several holders and spectra can share one set.
    struct TestHolder : public Spectrum2D::Holder
    {
        Parameters::Ptr getParameters() const override    { return params; }

        Parameters::Ptr params { new Parameters() };
    };

    /** Reads the rows' frequency axis without the warp, so that bin k lands at row index bins - 1 - k. */
    struct LinearHolder : public TestHolder
    {
        float mapBinPosition (float x) const override    { return x; }
    };

    struct Receiver
    {
        std::vector<std::pair<juce::Identifier, int>> messages;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Receiver)
    };

    // Registers a receiver that records each message in order. The tests count from an empty list,
    // so registering must not record one itself.
    void listen (Parameters& p, Receiver& r)
    {
        p.notifier.addListener (r, [] (Receiver& self, juce::Identifier id, int value) { self.messages.emplace_back (id, value); }, false);
    }

    // One channel of sine. A frequency of k / 1024 cycles per sample falls exactly on bin k of a
    // 1024 point FFT, which lets the tests name the peak's position.
    juce::AudioSampleBuffer makeSine (int numSamples, double cyclesPerSample, float amplitude = 1.0f)
    {
        juce::AudioSampleBuffer buffer (1, numSamples);

        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (0, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * cyclesPerSample * i));

        return buffer;
    }

    int indexOfPeak (const juce::AudioSampleBuffer& spectrum, int frame)
    {
        const auto* row = spectrum.getReadPointer (frame);
        return (int) (std::max_element (row, row + spectrum.getNumSamples()) - row);
    }

    // A buffer without channels counts as zero too, so this alone does not prove that an analysis
    // gave frames.
    bool isAllZero (const juce::AudioSampleBuffer& buffer)
    {
        return buffer.getNumChannels() == 0 || buffer.getMagnitude (0, buffer.getNumSamples()) == 0.0f;
    }
}

//==============================================================================
TEST (Spectrum2DParameters, PropertiesAreClampedToTheirRanges)
{
    struct Case
    {
        const char* id;
        juce::var value, stored;
    };

    const Case cases[] = {
        { "FFTSize", 3, 7 },
        { "FFTSize", 20, 13 },
        { "FFTSize", 10, 10 },
        { "Gamma", 300, 150 },
        { "Gamma", -5, 0 },
        { "FrequencyGamma", 50, 100 },
        { "FrequencyGamma", 500, 200 },
        { "DynamicRange", 60, 60 },
        { "Oversampling", 8, 8 },
        { "WindowType", 2, 2 },
        { "GainFactor", 6, 6 },
        { "ColourScheme", 1, 1 },
        { "Standardize", 1, true },
        { "ResamplingQuality", "High", "High" },
    };

    for (const auto& c : cases)
    {
        Parameters p;
        p.setProperty (c.id, c.value, juce::dontSendNotification);
        EXPECT_EQ (p.getProperty (c.id), c.stored) << c.id << " = " << c.value.toString();
    }

    // FFTSize is kept as an exponent of two and size follows it: 3 is raised to 7, giving 128, and
    // 20 is cut to 13, giving 8192.
    Parameters p;
    p.setProperty ("FFTSize", 3, juce::dontSendNotification);
    EXPECT_EQ (p.size, 128);
    p.setProperty ("FFTSize", 20, juce::dontSendNotification);
    EXPECT_EQ (p.size, 8192);
}

TEST (Spectrum2DParameters, UnknownNamesAndIdsChangeNothing)
{
    Parameters p;
    p.setProperty ("ResamplingQuality", "Mid", juce::dontSendNotification);
    // Neither this name nor the next is known, since the comparison is case-sensitive, so the 1
    // set by Mid has to survive both calls.
    p.setProperty ("ResamplingQuality", "high", juce::dontSendNotification);
    p.setProperty ("ResamplingQuality", "Best", juce::dontSendNotification);
    EXPECT_EQ (p.resamplingQuality, 1);

    Receiver r;
    listen (p, r);
    p.setProperty ("Brightness", 5, juce::sendNotificationSync);

    EXPECT_EQ (p.getProperty ("Brightness"), juce::var (0));
    ASSERT_EQ (r.messages.size(), 1u) << "unknown ids still reach the notifier";
    EXPECT_EQ (r.messages[0].first, juce::Identifier ("Brightness"));
}

TEST (Spectrum2DParameters, ChangesAreReportedUnlessSilenced)
{
    Parameters p;
    Receiver r;
    listen (p, r);

    p.setProperty ("Gamma", 300, juce::dontSendNotification);
    EXPECT_TRUE (r.messages.empty());

    // The synchronous send delivers inside the call, so the list can be read without running the
    // message loop.
    p.setProperty ("Gamma", 50, juce::sendNotificationSync);
    ASSERT_EQ (r.messages.size(), 1u);
    EXPECT_EQ (r.messages[0], std::make_pair (juce::Identifier ("Gamma"), 50));

    p.initialiseFFTSize();
    EXPECT_EQ (p.order, 11);
    EXPECT_EQ (p.size, 2048);
    ASSERT_EQ (r.messages.size(), 2u) << "initialising reports at once";
    EXPECT_EQ (r.messages[1], std::make_pair (juce::Identifier ("All"), -1));
}

TEST (Spectrum2DParameters, SavedObjectsHoldAllTenPropertiesAndRestoreThem)
{
    Parameters source;
    // The settings below differ from the defaults; with default values the comparison would also
    // pass for a load that did nothing.
    source.initialiseFFTSize();
    source.setProperty ("Gamma", 125, juce::dontSendNotification);
    source.setProperty ("ColourScheme", 3, juce::dontSendNotification);
    source.setProperty ("ResamplingQuality", "Mid", juce::dontSendNotification);
    source.setProperty ("Standardize", true, juce::dontSendNotification);

    juce::var obj (new juce::DynamicObject());
    source.saveToObject (obj);

    const auto& ids = Parameters::getPropertyIds();
    ASSERT_EQ (ids.size(), 10);
    EXPECT_EQ (ids[0], juce::Identifier ("FFTSize"));
    EXPECT_EQ (ids[9], juce::Identifier ("WindowType"));
    EXPECT_EQ (obj.getDynamicObject()->getProperties().size(), 10);
    EXPECT_EQ (obj["FFTSize"], juce::var (11));
    EXPECT_EQ (obj["ResamplingQuality"], juce::var ("Mid"));

    Parameters restored;
    restored.loadFromObject (obj);

    for (const auto& id : ids)
        EXPECT_EQ (restored.getProperty (id), source.getProperty (id)) << id.toString();

    // A plain number has no object to write to; the call has to return without doing anything.
    source.saveToObject (juce::var (5));
}

TEST (Spectrum2DParameters, LoadingAnObjectChangesOnlyItsPropertiesAndReportsLater)
{
    Parameters p;
    Receiver r;
    listen (p, r);

    juce::var obj (new juce::DynamicObject());
    obj.getDynamicObject()->setProperty ("Gamma", 75);
    p.loadFromObject (obj);

    // Only Gamma was in the object. The dynamic range keeps its default of 110 and the order its
    // 0, as no FFT size was ever set.
    EXPECT_EQ (p.gamma, 75);
    EXPECT_EQ (p.dynamicRange, 110);
    EXPECT_EQ (p.order, 0);
    EXPECT_TRUE (r.messages.empty()) << "the report is asynchronous";

    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! r.messages.empty(); }, 1000));
    ASSERT_EQ (r.messages.size(), 1u);
    EXPECT_EQ (r.messages[0], std::make_pair (juce::Identifier ("Allofem"), 0));
}

//==============================================================================
TEST (Spectrum2DLookupTable, ColoursAreDarkenedTowardsZero)
{
    Spectrum2D::LookupTable lut;
    EXPECT_EQ (lut.getColourScheme(), Spectrum2D::LookupTable::VioletOrange);
    EXPECT_EQ (Spectrum2D::LookupTable::getColourSchemeNames(),
               juce::StringArray ("BlackWhite", "Rainbow", "VioletOrange", "OrvoColours"));

    lut.setColourScheme (Spectrum2D::LookupTable::BlackWhite);

    struct Case
    {
        float value;
        bool alpha;
        int grey, alphaValue;
    };

    // Grey entry i is about i / 511 of white; the brightness factor is 0.3 + 0.7 x.
    const Case cases[] = {
        { 0.0f, false, 0, 255 },
        { 1.0f, false, 255, 255 },
        { 2.0f, false, 255, 255 },
        { -1.0f, false, 0, 255 },
        { 0.5f, false, (int) (128.0f * 0.65f), 255 },
        { 0.5f, true, (int) (128.0f * 0.65f), (int) (128.0f * 0.65f) },
        { 0.0f, true, 0, 0 },
        { std::nanf (""), false, 0, 255 },
    };

    for (const auto& c : cases)
    {
        // Values are limited to 0 to 1 first, and NaN reads as 0. For 0.5 the table gives grey
        // 128, darkened by 0.3 + 0.7 x 0.5 = 0.65 to 83; with the alpha channel on, alpha takes
        // the same 83 instead of 255.
        const auto pixel = lut.getColour (c.value, c.alpha);
        EXPECT_NEAR (pixel.getRed(), c.grey, 1) << c.value;
        EXPECT_EQ (pixel.getGreen(), pixel.getRed());
        EXPECT_NEAR (pixel.getAlpha(), c.alphaValue, 1) << c.value;
    }
}

TEST (Spectrum2DLookupTable, EachSchemeHasItsOwnColours)
{
    Spectrum2D::LookupTable lut;
    juce::Array<juce::uint32> middles;

    for (int scheme = 0; scheme < 5; ++scheme)
    {
        lut.setColourScheme (scheme);
        EXPECT_EQ (lut.getColourScheme(), scheme);

        const auto middle = lut.getColour (0.6f, false).getNativeARGB();
        EXPECT_FALSE (middles.contains (middle)) << "scheme " << scheme;
        middles.add (middle);
    }

    // Rainbow's stop at 0.6 is yellow, darkened by 0.3 + 0.7 x 0.6.
    lut.setColourScheme (Spectrum2D::LookupTable::Rainbow);
    const auto yellow = lut.getColour (0.6f, false);
    EXPECT_NEAR (yellow.getRed(), 255 * 0.72f, 2);
    EXPECT_NEAR (yellow.getGreen(), 255 * 0.72f, 2);
    EXPECT_LT (yellow.getBlue(), 10);
}

//==============================================================================
TEST (Spectrum2DHolder, GainIsPlacedOnTheSquaredDecibelScale)
{
    TestHolder holder;

    struct Case
    {
        int range;
        float gain, expected;
    };

    // A gain sits at (1 + dB / range) squared: -55 dB in a range of 110 is halfway, and 0.5
    // squared is 0.25; -30 dB in 60 gives the same. Gains below the range, zero or negative gains
    // and a range of 0 all land at 0 instead of a NaN or an infinity.
    const Case cases[] = {
        { 110, 1.0f, 1.0f },
        { 110, std::pow (10.0f, -55.0f / 20.0f), 0.25f },
        { 110, 1.0e-9f, 0.0f },
        { 110, 0.0f, 0.0f },
        { 110, -1.0f, 0.0f },
        { 60, std::pow (10.0f, -30.0f / 20.0f), 0.25f },
        { 0, 0.5f, 0.0f },
    };

    for (const auto& c : cases)
    {
        holder.params->dynamicRange = c.range;
        EXPECT_NEAR (holder.getGainDisplayPosition (c.gain), c.expected, 1.0e-5f) << c.gain << " in " << c.range;
    }

    EXPECT_FLOAT_EQ (holder.mapBinPosition (0.0f), 1.0f);
    EXPECT_NEAR (holder.mapBinPosition (0.5f), 1.0f - std::pow (0.5f, 0.2f), 1.0e-6f);
}

//==============================================================================
namespace
{
    struct Spectrum2DAnalysisTest : public ::testing::Test
    {
        // Builds a new Spectrum2D for each call around the shared parameter object, so a setting
        // changed through params() between two calls shows in the next result.
        juce::AudioSampleBuffer analyse (const juce::AudioSampleBuffer& data)
        {
            Spectrum2D spectrum (&holder, data);
            spectrum.parameters = holder.params;
            return spectrum.computeSpectrumBuffer();
        }

        Parameters& params()    { return *holder.params; }

        LinearHolder holder;
    };
}

TEST_F (Spectrum2DAnalysisTest, FramesOverlapByTheOversamplingFactor)
{
    struct Case
    {
        int numSamples, order, oversampling, frames;
    };

    // Frames are whole blocks x oversampling - 1, not below 0. 5000 samples hold four blocks of
    // 1024, so 4 x 2 - 1 = 7; 4096 samples at 4 give 4 x 4 - 1 = 15, and 1024 samples at 1 give 1
    // - 1 = 0. Oversampling 0 counts as 1.
    const Case cases[] = {
        { 1000, 10, 4, 0 },
        { 1024, 10, 1, 0 },
        { 4096, 10, 4, 15 },
        { 4096, 10, 1, 3 },
        { 5000, 10, 2, 7 },
        { 4096, 10, 0, 3 },
    };

    for (const auto& c : cases)
    {
        params().setProperty ("FFTSize", c.order, juce::dontSendNotification);
        // Written straight to the field, so the 0 of the last case gets there without passing
        // through setProperty().
        params().oversamplingFactor = c.oversampling;

        const auto result = analyse (makeSine (c.numSamples, 0.1));
        EXPECT_EQ (result.getNumChannels(), c.frames) << c.numSamples << " samples, oversampling " << c.oversampling;
        // A row holds half the FFT size, 512 values for order 10, and an analysis without frames
        // has no samples either.
        EXPECT_EQ (result.getNumSamples(), c.frames > 0 ? (1 << c.order) / 2 : 0);
    }
}

TEST_F (Spectrum2DAnalysisTest, AClickShowsOnlyInTheFramesThatCoverIt)
{
    params().setProperty ("FFTSize", 10, juce::dontSendNotification);
    // A rectangular window weighs all positions alike. In frame 8 the click sits at 952 of 1024,
    // where a tapered window would nearly hide it and the check against 0.5 could fail.
    params().setProperty ("WindowType", orvo::SpectralTools::Rectangle, juce::dontSendNotification);

    juce::AudioSampleBuffer click (1, 4096);
    click.clear();
    click.setSample (0, 3000, 1.0f);

    // Hop 256, length 1024: frames 8 (2048..3071) to 11 (2816..3839) hold sample 3000.
    const auto result = analyse (click);
    ASSERT_EQ (result.getNumChannels(), 15);

    for (int frame = 0; frame < 15; ++frame)
    {
        const auto peak = result.getMagnitude (frame, 0, result.getNumSamples());

        if (frame >= 8 && frame <= 11)
            EXPECT_GT (peak, 0.5f) << frame;
        else
            EXPECT_EQ (peak, 0.0f) << frame;
    }
}

TEST_F (Spectrum2DAnalysisTest, HighFrequenciesComeFirstInARow)
{
    params().setProperty ("FFTSize", 10, juce::dontSendNotification);

    for (const auto quality : { "Low", "High" })
    {
        params().setProperty ("ResamplingQuality", quality, juce::dontSendNotification);

        const auto low = analyse (makeSine (4096, 64.0 / 1024.0));
        const auto high = analyse (makeSine (4096, 200.0 / 1024.0));

        EXPECT_NEAR (indexOfPeak (low, 5), 511 - 64, 1) << quality;
        EXPECT_NEAR (indexOfPeak (high, 5), 511 - 200, 1) << quality;
    }
}

TEST_F (Spectrum2DAnalysisTest, TheHoldersWarpShapesTheRowsAndItsDefaultServesWhenItIsGone)
{
    params().setProperty ("FFTSize", 10, juce::dontSendNotification);
    const auto data = makeSine (4096, 64.0 / 1024.0);

    auto warped = std::make_unique<TestHolder>();
    warped->params = holder.params;

    Spectrum2D spectrum (warped.get(), data);
    spectrum.parameters = holder.params;
    const auto withHolder = spectrum.computeSpectrumBuffer();

    // 1 - x^0.2 = 64 / 511 for x of about 0.5: the peak moves to the middle of the row.
    EXPECT_NEAR (indexOfPeak (withHolder, 5), 511 - 255, 8);

    // The spectrum outlives its holder and falls back to the default warp. TestHolder used that
    // same warp, so the rows must be exactly equal, not just close.
    warped = nullptr;
    const auto withoutHolder = spectrum.computeSpectrumBuffer();

    ASSERT_EQ (withoutHolder.getNumChannels(), withHolder.getNumChannels());

    for (int i = 0; i < withHolder.getNumSamples(); ++i)
        ASSERT_EQ (withoutHolder.getSample (5, i), withHolder.getSample (5, i));
}

TEST_F (Spectrum2DAnalysisTest, GainIsAutomaticOrFixedInDecibels)
{
    params().setProperty ("FFTSize", 10, juce::dontSendNotification);
    // At gamma 100 the result stays proportional to the amplitude, which the 0.25 and the 6 dB
    // step (a factor of about 2) rest on.
    params().gamma = 100;
    const auto data = makeSine (4096, 64.0 / 1024.0, 0.25f);

    params().gainFactor = 0;
    const auto unity = analyse (data);
    const auto peak = unity.getMagnitude (0, unity.getNumSamples());
    EXPECT_NEAR (peak, 0.25f, 0.02f) << "the normalised window keeps a sine's amplitude at 0 dB";

    params().gainFactor = 6;
    EXPECT_NEAR (analyse (data).getMagnitude (0, unity.getNumSamples()), peak * std::pow (10.0f, 6.0f / 20.0f), 1.0e-4f);

    // 1000 is what the editor stores for Auto; -100 and -200 are treated the same way. Automatic
    // gain scales the loudest value to 1, so the sine's 0.25 no longer matters.
    for (const auto automatic : { 1000, -100, -200 })
    {
        params().gainFactor = automatic;
        EXPECT_FLOAT_EQ (analyse (data).getMagnitude (0, unity.getNumSamples()), 1.0f) << automatic;
    }
}

TEST_F (Spectrum2DAnalysisTest, QuietPartsBelowTheRangeAreCutUnlessTheRangeIsUnlimited)
{
    params().setProperty ("FFTSize", 10, juce::dontSendNotification);
    // An amplitude of 1.0e-5 is -100 dB, below a range of 60 and inside one of 140. The cut has to
    // come before the automatic gain, which is the default: scaled to full level first, the
    // whisper would be kept at either range.
    const auto whisper = makeSine (4096, 64.0 / 1024.0, 1.0e-5f);

    params().dynamicRange = 60;
    EXPECT_TRUE (isAllZero (analyse (whisper)));

    params().dynamicRange = 140;
    EXPECT_FALSE (isAllZero (analyse (whisper)));

    juce::AudioSampleBuffer silence (1, 4096);
    silence.clear();
    // The frame count is checked as well, since isAllZero() also accepts an empty result. With a
    // peak of 0 there is nothing to scale by.
    const auto result = analyse (silence);
    EXPECT_EQ (result.getNumChannels(), 15);
    EXPECT_TRUE (isAllZero (result)) << "automatic gain leaves silence silent";
}

TEST_F (Spectrum2DAnalysisTest, ASetWithoutAnFftSizeGivesNoSpectrum)
{
    EXPECT_EQ (params().size, 0);
    EXPECT_EQ (analyse (makeSine (8192, 0.1)).getNumChannels(), 0);

    juce::AudioSampleBuffer noChannels;
    params().initialiseFFTSize();
    EXPECT_EQ (analyse (noChannels).getNumChannels(), 0);
}

//==============================================================================
namespace
{
    struct Spectrum2DRenderTest : public ::testing::Test
    {
        Spectrum2DRenderTest()
        {
            spectrum.parameters = holder.params;
            // Black and white makes the three colour channels equal, so reading red is enough.
            holder.params->lut->setColourScheme (Spectrum2D::LookupTable::BlackWhite);
        }

        /** One frame per row of values. */
        static juce::AudioSampleBuffer makeRows (std::initializer_list<std::initializer_list<float>> rows)
        {
            // The first row sets the length, so the list must not be empty and no later row may be
            // longer.
            juce::AudioSampleBuffer buffer ((int) rows.size(), (int) rows.begin()->size());
            int frame = 0;

            for (const auto& row : rows)
            {
                int bin = 0;

                for (auto v : row)
                    buffer.setSample (frame, bin++, v);

                ++frame;
            }

            return buffer;
        }

        // The order matters: spectrum is built from holder and data, so it is declared last and
        // destroyed first.
        TestHolder holder;
        juce::AudioSampleBuffer data { 1, 16 };
        Spectrum2D spectrum { &holder, data };
    };
}

TEST_F (Spectrum2DRenderTest, EachValueBecomesOnePixelOfTheLookupTable)
{
    // Bins run along x and frames along y, so two rows of three values give a 3 x 2 image. The 0.5
    // comes out as 128 x 0.65, about 83.
    const auto image = spectrum.renderSpectrumImage (makeRows ({ { 0.0f, 1.0f, 0.5f }, { 1.0f, 0.0f, 0.0f } }));

    ASSERT_EQ (image.getWidth(), 3);
    ASSERT_EQ (image.getHeight(), 2);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (1, 0), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (0, 1), juce::Colours::white);
    EXPECT_NEAR (image.getPixelAt (2, 0).getRed(), 83, 1);

    spectrum.useAlphaChannel = true;
    EXPECT_EQ (spectrum.renderSpectrumImage (makeRows ({ { 0.0f, 1.0f } })).getPixelAt (0, 0).getAlpha(), 0);

    EXPECT_FALSE (spectrum.renderSpectrumImage ({}).isValid());
}

TEST_F (Spectrum2DRenderTest, StandardisingIgnoresAnOffsetOfAllValues)
{
    holder.params->standardise = true;

    // Standardising subtracts the mean and divides by the deviation, so adding 10 to all values
    // cancels out. Here the mean is 0.85: 0.1 lies below it and is cut to black, while 2.0 lies
    // 1.15 above it, more than one deviation, and is cut to white.
    const auto plain = spectrum.renderSpectrumImage (makeRows ({ { 0.1f, 0.4f, 0.9f, 2.0f } }));
    const auto offset = spectrum.renderSpectrumImage (makeRows ({ { 10.1f, 10.4f, 10.9f, 12.0f } }));

    for (int x = 0; x < 4; ++x)
        EXPECT_EQ (plain.getPixelAt (x, 0), offset.getPixelAt (x, 0)) << x;

    EXPECT_EQ (plain.getPixelAt (0, 0), juce::Colours::black) << "below the mean";
    EXPECT_EQ (plain.getPixelAt (3, 0), juce::Colours::white) << "more than one deviation above it";

    const auto flat = spectrum.renderSpectrumImage (makeRows ({ { 3.0f, 3.0f } }));
    EXPECT_EQ (flat.getPixelAt (1, 0), juce::Colours::black) << "a flat spectrum divides by the minimum deviation";
}

TEST_F (Spectrum2DRenderTest, FrequencyGammaStretchesTheLowBins)
{
    holder.params->frequencyGamma = 200;

    // x = 3 of 4 bins reads (3/4)^2 x 4 = 2.25: a quarter of bin 3, drawn with grey entry 128
    // (about a quarter of white) darkened by 0.3 + 0.7 x 0.25.
    const auto image = spectrum.renderSpectrumImage (makeRows ({ { 0.0f, 0.0f, 0.0f, 1.0f } }));

    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (2, 0), juce::Colours::black);
    EXPECT_NEAR (image.getPixelAt (3, 0).getRed(), 64.0f * 0.475f, 1.5f);
}

TEST (Spectrum2DDrawing, BinsRunUpwardsAndFramesToTheRight)
{
    // Bin x, frame y: bin 0 is red in both frames, bin 3 of frame 1 is green, the rest blue.
    juce::Image image (juce::Image::ARGB, 4, 2, true);

    for (int frame = 0; frame < 2; ++frame)
        for (int bin = 0; bin < 4; ++bin)
            image.setPixelAt (bin, frame, bin == 0 ? juce::Colours::red
                                                   : (frame == 1 && bin == 3 ? juce::Colours::lime : juce::Colours::blue));

    juce::Image target (juce::Image::ARGB, 60, 100, true);
    {
        juce::Graphics g (target);
        Spectrum2D::drawSpectrumImage (g, image, { 10, 10, 40, 80 }, juce::Graphics::lowResamplingQuality);
        Spectrum2D::drawSpectrumImage (g, {}, { 10, 10, 40, 80 }, juce::Graphics::lowResamplingQuality);
    }

    // In the area of 40 x 80 a frame is 20 wide and a bin 20 high, with bin 0 at the bottom. The
    // probes hit cell centres, where smoothing between cells matters least: 20, 80 is frame 0, bin
    // 0 and 40, 20 is frame 1, bin 3.
    EXPECT_EQ (target.getPixelAt (20, 80), juce::Colours::red);
    EXPECT_EQ (target.getPixelAt (40, 80), juce::Colours::red);
    EXPECT_EQ (target.getPixelAt (40, 20), juce::Colours::lime);
    EXPECT_EQ (target.getPixelAt (20, 20), juce::Colours::blue);
    EXPECT_EQ (target.getPixelAt (5, 50).getAlpha(), 0) << "nothing is drawn outside the area";
    EXPECT_EQ (target.getPixelAt (55, 50).getAlpha(), 0);
}

//==============================================================================
namespace
{
    using Editor = Parameters::Editor;

    // Searches the direct children only and gives null when no box has the name; the boxes are
    // named after the property ids.
    juce::ComboBox* findBox (Editor& editor, const juce::String& name)
    {
        for (auto* child : editor.getChildren())
            if (auto* box = dynamic_cast<juce::ComboBox*> (child); box != nullptr && box->getName() == name)
                return box;

        return nullptr;
    }
}

TEST (Spectrum2DEditor, ShowsEveryParameterWithItsCurrentChoice)
{
    Parameters::Ptr p (new Parameters());
    p->initialiseFFTSize();
    Editor editor (p);

    EXPECT_EQ (editor.getName(), "Spectrogram Properties");
    EXPECT_EQ (editor.getWidth(), 450);
    EXPECT_EQ (editor.getHeight(), 10 * 32 + 60);

    struct Row
    {
        const char* id;
        const char* shown;
        int numItems;
    };

    // Gamma's default of 60 % is not among the choices, so its box shows nothing.
    const Row rows[] = {
        { "FFTSize", "2048", 7 },
        { "Oversampling", "4x", 4 },
        { "WindowType", "Blackman Harris", 7 },
        { "DynamicRange", "110dB", 6 },
        { "ColourScheme", "VioletOrange", 4 },
        { "Gamma", "", 9 },
        { "Standardize", "No", 2 },
        { "FrequencyGamma", "100%", 5 },
        { "ResamplingQuality", "Low", 3 },
        { "GainFactor", "Auto", 5 },
    };

    // Starts at -1 so that a first row at 0 would pass; from then on y has to grow, which ties the
    // table's order to the editor's.
    int previousY = -1;

    for (const auto& row : rows)
    {
        auto* box = findBox (editor, row.id);
        ASSERT_NE (box, nullptr) << row.id;
        EXPECT_EQ (box->getText(), row.shown) << row.id;
        EXPECT_EQ (box->getNumItems(), row.numItems) << row.id;
        EXPECT_GT (box->getY(), previousY) << row.id << " keeps the row order";
        EXPECT_EQ (box->getX(), 12 + 128);
        previousY = box->getY();
    }
}

TEST (Spectrum2DEditor, ChoosingAnItemSetsTheParameterAndReportsAtOnce)
{
    Parameters::Ptr p (new Parameters());
    Receiver r;
    listen (*p, r);
    Editor editor (p);

    struct Case
    {
        const char* id;
        const char* itemText;
        juce::var stored;
    };

    // +6dB has to come before Auto: Auto is the default, and a combo box sends no change when its
    // current item is chosen again. The stored value can differ from the text, such as 9 for 512,
    // the exponent of two.
    const Case cases[] = {
        { "FFTSize", "512", 9 },
        { "Oversampling", "8x", 8 },
        { "Gamma", "150%", 150 },
        { "GainFactor", "+6dB", 6 },
        { "GainFactor", "Auto", 1000 },
        { "Standardize", "Yes", true },
        { "ResamplingQuality", "High", "High" },
        { "WindowType", "Hann", 3 },
        { "ColourScheme", "Rainbow", 1 },
    };

    for (const auto& c : cases)
    {
        auto* box = findBox (editor, c.id);
        ASSERT_NE (box, nullptr);

        r.messages.clear();
        box->setText (c.itemText, juce::sendNotificationSync);

        EXPECT_EQ (p->getProperty (c.id), c.stored) << c.id;
        ASSERT_EQ (r.messages.size(), 1u) << c.id;
        EXPECT_EQ (r.messages[0].first, juce::Identifier (c.id));
    }

    EXPECT_EQ (p->size, 512);
}

TEST (Spectrum2DEditor, LegendRunsFromDarkToBrightForAnyRange)
{
    for (const auto range : { 110, 60, 5, 0 })
    {
        Parameters::Ptr p (new Parameters());
        p->dynamicRange = range;
        Editor editor (p);

        // The bar is probed 17 pixels above the bottom edge; x = 5 is background in the margin,
        // and 14 pixels from either side is inside the bar. The ranges 5 and 0 are there because
        // the legend must be complete even with little or nothing to divide into steps.
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        const auto barY = editor.getHeight() - 12 - 5;

        EXPECT_EQ (image.getPixelAt (5, barY), juce::Colour (0xff222222)) << range;
        EXPECT_LT (image.getPixelAt (14, barY).getBrightness(), 0.2f) << range;
        EXPECT_GT (image.getPixelAt (editor.getWidth() - 14, barY).getBrightness(), 0.7f) << range;
    }
}

TEST (Spectrum2DEditor, TakesItsLookAndFeelAndFontFromTheInstalledStyle)
{
    struct CustomLook : public juce::LookAndFeel_V4 {};
    float askedHeight = 0.0f;

    // The style is shared by all editors and its font function refers to a local variable, so it
    // has to be taken back before the test ends; a later editor would otherwise write through a
    // dead reference.
    Editor::setStyle ({ [] { return std::make_unique<CustomLook>(); },
                        [&askedHeight] (float height) { askedHeight = juce::jmax (askedHeight, height); return juce::Font (height); } });

    {
        Editor editor (Parameters::Ptr (new Parameters()));
        EXPECT_NE (dynamic_cast<CustomLook*> (&editor.getLookAndFeel()), nullptr);
        EXPECT_NE (dynamic_cast<CustomLook*> (&findBox (editor, "Gamma")->getLookAndFeel()), nullptr);
        EXPECT_EQ (askedHeight, 13.0f);
    }

    Editor::setStyle ({});

    Editor plain (Parameters::Ptr (new Parameters()));
    EXPECT_EQ (dynamic_cast<CustomLook*> (&plain.getLookAndFeel()), nullptr);
}
