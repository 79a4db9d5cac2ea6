/*
 * Drives an audio thumbnail component and checks the paths, painted pixels, downsampled values and
 * spectrogram images that come out. Synthetic signals from makeBuffer go in through setBuffer and
 * are mostly checked straight after the call. Readers go in through setReader, are read by a
 * generator in the background, and need the message loop to run before their result is checked.
 * SlowReader stretches a read to 700 ms so that a test can act in the middle of it, and its atomic
 * flags report how far the read has come. ShapeRecorder stands in for the look-and-feel and keeps
 * the shapes handed to it.
 */
#include "ui/data_editors/OrvoAudioThumbnail.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

using namespace orvo;

namespace
{
    // Fills a one-channel buffer by calling f once per sample, in rising order and before
    // returning. A lambda may therefore capture locals by reference, and a seeded random generator
    // gives the same signal on each run.
    juce::var makeBuffer (int numSamples, const std::function<float (int)>& f)
    {
        juce::VariantBuffer::Ptr b (new juce::VariantBuffer (numSamples));
        auto* d = b->buffer.getWritePointer (0);

        for (int i = 0; i < numSamples; ++i)
            d[i] = f (i);

        // The var takes its own reference to the buffer, so the samples outlive the local pointer.
        return juce::var (b.get());
    }

    /** The point the path's last line goes to. */
    juce::Point<float> lastLinePoint (const juce::Path& p)
    {
        // Stays at the origin when the path has no line at all, which a caller sees as a point at
        // the left edge.
        juce::Point<float> last;

        // Only lineTo elements count: the start of a sub-path and its closing element leave the
        // point as it is.
        for (juce::Path::Iterator it (p); it.next();)
            if (it.elementType == juce::Path::Iterator::lineTo)
                last = { it.x1, it.y1 };

        return last;
    }

    /** A reader whose read takes longer than a generator would ever have been given to end. */
    struct SlowReader  : public juce::AudioFormatReader
    {
        // The flag is held by reference and written from the reading thread, so it has to be
        // declared before the thumbnail that is given this reader and outlive it.
        explicit SlowReader (std::atomic<bool>& finishedFlag)
            : juce::AudioFormatReader (nullptr, "slow"), finished (finishedFlag)
        {
            sampleRate = 44100.0;
            numChannels = 1;
            lengthInSamples = 100000;
            bitsPerSample = 32;
            usesFloatingPointData = true;
        }

        bool readSamples (int* const* dest, int numDest, int, juce::int64, int numSamples) override
        {
            // Set before the sleep, so a test that waits for it knows that the read is under way
            // and has most of its 700 ms ahead.
            if (started != nullptr)
                *started = true;

            juce::Thread::sleep (700);

            for (int c = 0; c < numDest; ++c)
                if (dest[c] != nullptr)
                    std::fill (dest[c], dest[c] + numSamples, 0);

            // Set last, so true means that the samples were written and the read was not cut off.
            finished = true;
            return true;
        }

        std::atomic<bool>& finished;
        // Optional: it stays null in tests that only need to know when the read has ended.
        std::atomic<bool>* started = nullptr;
    };
}

TEST (OrvoAudioThumbnail, ShortAudioIsDrawnAsEnvelopeOrSampleBySample)
{
    // Over 500 pixels, 1000 samples are two per pixel and give an envelope, which comes back along
    // its other edge and ends in the left half. 300 samples are less than one per pixel and give a
    // single line from left to right. The x of the last line, against the middle at 250, tells the
    // two apart.
    struct Case { int numSamples; bool endsAtTheRight; };
    const Case cases[] = { { 1000, false }, { 300, true } };

    for (const auto& c : cases)
    {
        OrvoAudioThumbnail th;
        th.setSize (500, 100);
        th.setBuffer (makeBuffer (c.numSamples, [] (int i) { return (i % 2) == 0 ? 0.5f : -0.5f; }), {}, true);

        const auto last = lastLinePoint (th.getLeftWaveform());
        EXPECT_EQ (last.x > 250.0f, c.endsAtTheRight) << c.numSamples << " samples, last point " << last.toString();
    }
}

TEST (OrvoAudioThumbnail, LongAudioDrawsTheSymmetricOutlineUnlessForbidden)
{
    // With the centre at y = 50, a value of 0.8 reaches up to y = 10 and its mirror image down to
    // y = 90. The pixel at y = 30 is therefore filled in both cases, the one at y = 80 only when
    // the outline is mirrored. 200000 samples over 1000 pixels are 200 per pixel, far into the
    // range of long audio.
    struct Case { int forceSymmetry; bool filledBelow; };
    const Case cases[] = { { 0, true }, { 1, false } };

    for (const auto& c : cases)
    {
        OrvoAudioThumbnail th;
        th.setSize (1000, 100);
        th.setForceSymmetry (c.forceSymmetry);

        // Only positive values: the envelope stays above the centre, the outline mirrors them.
        th.setBuffer (makeBuffer (200000, [] (int i) { return (i % 3) == 0 ? 0.8f : 0.2f; }), {}, true);

        juce::Image image (juce::Image::ARGB, 1000, 100, true);

        {
            juce::Graphics g (image);
            th.paint (g);
        }

        EXPECT_EQ (image.getPixelAt (500, 80).getAlpha() > 0, c.filledBelow) << c.forceSymmetry;
        EXPECT_GT (image.getPixelAt (500, 30).getAlpha(), 0) << c.forceSymmetry;
    }
}

// Drawn at its own level, 0.3 would lie at y = 35 in a height of 100. A signal without any
// variation is expected at y = 50 instead, with no height but still across the full width.
TEST (OrvoAudioThumbnail, AConstantSignalIsAHorizontalCentreLine)
{
    OrvoAudioThumbnail th;
    th.setSize (400, 100);
    th.setBuffer (makeBuffer (5000, [] (int) { return 0.3f; }), {}, true);

    const auto b = th.getLeftWaveform().getBounds();
    EXPECT_EQ (b.getHeight(), 0.0f);
    EXPECT_EQ (b.getY(), 50.0f);
    EXPECT_EQ (b.getWidth(), 400.0f);
}

TEST (OrvoAudioThumbnail, TheManualDownSampleFactorIsLimited)
{
    OrvoAudioThumbnail th;

    struct Case { float input, expected; };
    // The range is 1 to 10, but -1 passes through unchanged instead of being raised to 1. NaN has
    // to end at 1; it follows 4 in the list, so a setter that ignored it would leave 4 behind and
    // fail.
    const Case cases[] = { { 0.5f, 1.0f }, { 20.0f, 10.0f }, { -1.0f, -1.0f }, { 4.0f, 4.0f },
                           { std::numeric_limits<float>::quiet_NaN(), 1.0f } };

    for (const auto& c : cases)
    {
        th.setManualDownSampleFactor (c.input);
        EXPECT_EQ (th.getRenderOptions().manualDownSampleFactor, c.expected) << c.input;
    }
}

TEST (OrvoAudioThumbnail, TheRulerFillsFivePixelsAtTheLeftEdgeElseTen)
{
    OrvoAudioThumbnail th;
    th.setSize (100, 20);
    OrvoAudioThumbnail::DefaultLookAndFeel laf;

    // At x = 0 half of the ruler falls outside the component, so only 5 of its 10 pixels are left
    // to count.
    for (int x : { 0, 50 })
    {
        juce::Image image (juce::Image::ARGB, 100, 20, true);

        {
            juce::Graphics g (image);
            laf.drawThumbnailRuler (g, th, x);
        }

        int painted = 0;

        // From the ruler's x on: the line's smoothing may touch the pixel before it.
        for (int px = x; px < 100; ++px)
            painted += image.getPixelAt (px, 10).getAlpha() > 0 ? 1 : 0;

        EXPECT_EQ (painted, x == 0 ? 5 : 10) << x;
    }
}

TEST (OrvoAudioThumbnail, TheNextZeroIsTheNearestCrossing)
{
    OrvoAudioThumbnail th;
    th.setSize (100, 20);
    // The sign changes between indices 1 and 2 and between 5 and 6. A crossing is named by the
    // first sample after the change, so the possible answers are 2 and 6.
    const float values[] = { 0.5f, 0.4f, -0.1f, -0.5f, -0.5f, -0.5f, 0.3f, 0.6f };
    th.setBuffer (makeBuffer (8, [&values] (int i) { return values[i]; }), {}, true);

    struct Case { int index, expected; };
    // Index 3 is one step from 2 and three from 6, so it gives 2. Index 4 is two steps from both,
    // and the tie goes to the later one. -5 and 8 lie outside the eight samples and come back
    // unchanged.
    const Case cases[] = { { 3, 2 }, { 4, 6 }, { 7, 6 }, { -5, -5 }, { 8, 8 } };

    for (const auto& c : cases)
        EXPECT_EQ (th.getNextZero (c.index), c.expected) << c.index;

    // The range asks for samples 2 to 30 but the audio ends at 8, so 6 samples are copied and the
    // first of them is values[2], -0.1.
    const auto copy = th.getBufferCopy ({ 2, 30 });
    EXPECT_EQ (copy.getNumChannels(), 2);
    EXPECT_EQ (copy.getNumSamples(), 6);
    EXPECT_EQ (copy.getSample (1, 0), -0.1f) << "without a right channel the left one again";
}

TEST (OrvoAudioThumbnailConcurrency, ADestroyedThumbnailWaitsForItsGeneratorInsteadOfKillingIt)
{
    // The generator is reading a file when the thumbnail goes: it is asked to end and waited
    // for, so its read completes; a thread killed halfway could hold the heap or a lock.
    std::atomic<bool> finished { false };

    {
        auto th = std::make_unique<OrvoAudioThumbnail>();
        th->setSize (200, 50);
        // The thumbnail takes the reader over: the test keeps no pointer to it and never deletes
        // it.
        th->setReader (new SlowReader (finished));

        ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&th] { return th->isGeneratorRunning(); }, 2000));
        // Well short of the 700 ms of the read, so the flag must still be false below. That proves
        // that the wait happens in the destructor at the end of this block and not before it.
        juce::Thread::sleep (50);
        EXPECT_FALSE (finished.load());
    }

    EXPECT_TRUE (finished.load()) << "the read ran to its end before the thumbnail was gone";
}

TEST (OrvoAudioThumbnailConcurrency, AudioGivenWhileTheGeneratorReadsAFileIsNotReplacedByTheFile)
{
    // A file is still being read when new audio arrives, or the thumbnail is cleared: what the
    // old read produces afterwards must not bring the file back.
    struct Case { bool clearInstead; };

    for (const auto c : { Case { false }, Case { true } })
    {
        // Declared before the thumbnail so that they are destroyed after it: the reader may still
        // write to them while the thumbnail goes.
        std::atomic<bool> finished { false }, started { false };
        OrvoAudioThumbnail th;
        th.setSize (200, 50);
        auto* reader = new SlowReader (finished);
        // Has to be set before the reader is handed over, because from then on the generator's
        // thread may use it.
        reader->started = &started;
        th.setReader (reader);

        // The read itself must be under way: audio given before it starts may rightly spare
        // the generator reading the file at all.
        ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&started] { return started.load(); }, 5000));

        if (c.clearInstead)
            th.clear();
        else
            th.setBuffer (makeBuffer (300, [] (int i) { return (i % 2) == 0 ? 0.5f : -0.5f; }), {}, true);

        // Generous: under ThreadSanitizer on a loaded machine the slow read and the generation
        // of the new audio behind it took longer than three seconds.
        ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return finished.load() && ! th.isGeneratorRunning(); }, 20000));
        // The generator may have posted its result just before it stopped. Running the loop a
        // little longer lets such a late message arrive before the state is checked.
        orvo::testing::runMessageLoopFor (20);

        if (c.clearInstead)
        {
            EXPECT_TRUE (th.isEmpty());
            EXPECT_TRUE (th.getLeftWaveform().isEmpty());
        }
        else
        {
            // Asks for the whole length of the file, 100000 samples, so a file that came back
            // would show up as more than the 300 given.
            const auto copy = th.getBufferCopy ({ 0, 100000 });
            EXPECT_EQ (copy.getNumSamples(), 300);
            // EXPECT_EQ above does not end the test, so the size is tested again to keep from
            // reading sample 0 of an empty copy.
            EXPECT_EQ (copy.getNumSamples() > 0 ? copy.getSample (0, 0) : 0.0f, 0.5f);
            EXPECT_GT (th.getLeftWaveform().getBounds().getHeight(), 1.0f) << "the new audio's waveform, not the silent file's line";
        }
    }
}

TEST (OrvoAudioThumbnailConcurrency, TheGeneratorNeverReadsTheComponentTheMessageThreadChanges)
{
    // The bounds and the parents' zoom are the message thread's: while a file is read, the
    // thumbnail is resized, zoomed and taken out of its parent, which then goes.
    std::atomic<bool> finished { false };
    OrvoAudioThumbnail th;
    auto parent = std::make_unique<juce::Component>();
    parent->addAndMakeVisible (th);
    th.setSize (200, 50);
    th.setReader (new SlowReader (finished));

    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&th] { return th.isGeneratorRunning(); }, 2000));

    // These changes fall within the 700 ms of the read. The thumbnail leaves its parent before the
    // parent is deleted, so a generator that still looked up the parents' zoom would meet a
    // component that is gone.
    parent->setTransform (juce::AffineTransform::scale (2.0f));
    th.setSize (300, 60);
    parent->removeChildComponent (&th);
    parent.reset();

    // Both conditions are needed: the flag turns true at the end of the read, while the generator
    // still has to turn the samples into a waveform.
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return finished.load() && ! th.isGeneratorRunning(); }, 3000));
    orvo::testing::runMessageLoopFor (20);
    EXPECT_FALSE (th.isEmpty());
}

namespace
{
    /** Records which shapes the thumbnail hands to its look-and-feel. */
    struct ShapeRecorder  : public juce::LookAndFeel_V4,
                            public OrvoAudioThumbnail::LookAndFeelMethods
    {
        void drawThumbnailPath (juce::Graphics&, OrvoAudioThumbnail&, bool, const juce::Path& p) override          { paths.add (p); }
        void drawThumbnailRectList (juce::Graphics&, OrvoAudioThumbnail&, bool, const juce::RectangleList<float>& r) override  { rectLists.add (r); }

        // Copies of the shapes, so they can be checked after the thumbnail that drew them is gone.
        juce::Array<juce::Path> paths;
        juce::Array<juce::RectangleList<float>> rectLists;
    };

    // Calls paint directly and drops the image: only the calls that reach the look-and-feel
    // matter. The thumbnail needs a size first, as the image takes its dimensions from it.
    void paintInto (OrvoAudioThumbnail& th)
    {
        juce::Image image (juce::Image::ARGB, th.getWidth(), th.getHeight(), true);
        juce::Graphics g (image);
        th.paint (g);
    }
}

TEST (OrvoAudioThumbnail, DisplayModeOneKeepsOneValuePerPoint)
{
    // Each signal repeats with exactly the samples of one pixel, 2, 15 or 40, so the pattern is
    // the same in each pixel and the first two values are enough to check. In the last case 1000
    // values for 20000 samples are one per 20: the first covers the 3.0 half, limited to 1.0, the
    // second the -0.4 half.
    struct Case
    {
        int numSamples;
        std::function<float (int)> signal;
        bool rectangles;
        int numValues;
        float even, odd;
    };

    // 500 pixels: 2, 15 and 40 samples per pixel.
    const Case cases[] = {
        { 1000, [] (int i) { return i % 2 == 0 ? 0.5f : -0.8f; }, false, 500, -0.8f, -0.8f },      // the larger magnitude
        { 7500, [] (int i) { return i % 15 < 7 ? 0.6f : -0.4f; }, false, 500, 0.6f, -0.4f },      // maximum, then minimum
        { 20000, [] (int i) { return i % 40 < 20 ? 3.0f : -0.4f; }, true, 1000, 1.0f, -0.4f },    // halved, blocks of two points, clamped
    };

    for (const auto& c : cases)
    {
        OrvoAudioThumbnail th;
        th.setSize (500, 100);
        th.setDisplayMode (1);
        th.setBuffer (makeBuffer (c.numSamples, c.signal), {}, true);

        const auto values = th.getDownsampledValues();
        ASSERT_EQ (values.getNumSamples(), c.numValues) << c.numSamples;
        EXPECT_EQ (th.getRenderOptions().useRectList, c.rectangles) << c.numSamples;
        EXPECT_FLOAT_EQ (values.getSample (0, 0), c.even) << c.numSamples;
        EXPECT_FLOAT_EQ (values.getSample (0, 1), c.odd) << c.numSamples;
        EXPECT_TRUE (th.getLeftWaveform().isEmpty()) << "the shape is made when painting";
    }
}

TEST (OrvoAudioThumbnail, DisplayModeOnePaintsACurveOrPeakRectanglesPerChannel)
{
    ShapeRecorder recorder;

    {
        OrvoAudioThumbnail th;
        th.setSize (500, 100);
        th.setLookAndFeel (&recorder);
        th.setDisplayMode (1);
        th.setBuffer (makeBuffer (1000, [] (int i) { return i % 2 == 0 ? 0.5f : -0.5f; }), {}, true);
        paintInto (th);
        // Detaches the recorder, which lives on for the second run with another thumbnail.
        th.setLookAndFeel (nullptr);
    }

    ASSERT_EQ (recorder.paths.size(), 1);
    EXPECT_TRUE (recorder.rectLists.isEmpty());
    EXPECT_EQ (recorder.paths[0].getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 500.0f, 100.0f)) << "fitted to the area";

    // Without this the curve of the first run would still be in the list when the second run
    // checks that no path was drawn. The rectangle list was just found empty and needs no
    // clearing.
    recorder.paths.clear();

    {
        OrvoAudioThumbnail th;
        th.setSize (500, 100);
        th.setLookAndFeel (&recorder);
        th.setDisplayMode (1);
        const auto halfUp = [] (int i) { return i % 40 < 20 ? 0.5f : -0.5f; };
        th.setBuffer (makeBuffer (20000, halfUp), makeBuffer (20000, halfUp), true);
        paintInto (th);
        th.setLookAndFeel (nullptr);
    }

    EXPECT_TRUE (recorder.paths.isEmpty());
    ASSERT_EQ (recorder.rectLists.size(), 2) << "left and right";

    // 999 values over 500 pixels: each rectangle is half the area's height, centred in it.
    const auto& left = recorder.rectLists[0];
    const auto& right = recorder.rectLists[1];
    // Two channels share the height of 100, so left has its centre at 25 and right at 75. A peak
    // of 0.5 in an area 50 high gives a height of 25. 999 rectangles over 500 pixels would be
    // about half a pixel wide each, yet a full pixel is expected.
    EXPECT_EQ (left.getNumRectangles(), 999);
    EXPECT_FLOAT_EQ (left.getRectangle (0).getHeight(), 25.0f);
    EXPECT_FLOAT_EQ (left.getRectangle (0).getCentreY(), 25.0f);
    EXPECT_FLOAT_EQ (right.getRectangle (0).getCentreY(), 75.0f);
    EXPECT_FLOAT_EQ (left.getRectangle (0).getWidth(), 1.0f);
}

TEST (OrvoAudioThumbnail, TheSpectrogramIsOnlyMadeWhileItIsShown)
{
    // A fixed seed makes the noise the same on each run; the formula maps it from 0..1 to -1..1.
    juce::Random random (7);
    const auto noise = makeBuffer (20000, [&random] (int) { return random.nextFloat() * 2.0f - 1.0f; });

    OrvoAudioThumbnail th;
    th.setSize (400, 100);
    th.setBuffer (noise, noise, true);
    EXPECT_TRUE (th.getSpectrumImages().isEmpty());

    th.setSpectrumAndWaveformAlpha (1.0f, 1.0f);
    EXPECT_EQ ((int) th.getParameters()->getProperty ("FFTSize"), 11) << "an unset FFT size is chosen";

    const auto images = th.getSpectrumImages();
    ASSERT_EQ (images.size(), 2) << "one per channel";
    EXPECT_TRUE (images[0].isValid());
    EXPECT_TRUE (images[1].isValid());

    // The spectrogram lies behind a waveform that draws nothing here.
    th.setColour (OrvoAudioThumbnail::fillColour, juce::Colours::transparentBlack);
    th.setColour (OrvoAudioThumbnail::outlineColour, juce::Colours::transparentBlack);
    juce::Image image (juce::Image::ARGB, 400, 100, true);
    {
        juce::Graphics g (image);
        th.paint (g);
    }
    // The middle of the upper and of the lower half, one for each channel's image. With both
    // waveform colours transparent, alpha here can only come from the spectrogram.
    EXPECT_GT (image.getPixelAt (200, 25).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (200, 75).getAlpha(), 0);
}

TEST (OrvoAudioThumbnail, AChangedSpectrumParameterMakesANewSpectrogram)
{
    juce::Random random (3);
    const auto noise = makeBuffer (20000, [&random] (int) { return random.nextFloat() * 2.0f - 1.0f; });

    OrvoAudioThumbnail th;
    th.setSize (400, 100);
    th.setBuffer (noise, {}, true);
    th.setSpectrumAndWaveformAlpha (1.0f, 1.0f);

    // Kept to compare widths: a new FFT size is expected to change the width of the image.
    const auto before = th.getSpectrumImages()[0];
    th.getParameters()->setProperty ("FFTSize", 9, juce::sendNotificationSync);

    // The new image does not have to be there when setProperty returns, hence the wait. An image
    // that is not valid has width 0, which also differs from the old width, so validity is tested
    // first.
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&th, &before]
    {
        const auto images = th.getSpectrumImages();
        return ! images.isEmpty() && images[0].isValid() && images[0].getWidth() != before.getWidth();
    }, 3000));
}

TEST (OrvoAudioThumbnail, NewAudioGetsTheSpectrogramOfItsOwn)
{
    // The spectrogram is shown before any audio arrives, then the audio is replaced.
    juce::Random random (5);
    // Both signals have 20000 samples, so their spectrograms have the same size and can be
    // compared pixel by pixel.
    const auto shortNoise = makeBuffer (20000, [&random] (int) { return random.nextFloat() * 2.0f - 1.0f; });
    const auto silence = makeBuffer (20000, [] (int) { return 0.0f; });

    OrvoAudioThumbnail th;
    th.setSize (400, 100);
    th.setSpectrumAndWaveformAlpha (1.0f, 1.0f);

    th.setBuffer (shortNoise, {}, true);
    const auto first = th.getSpectrumImages();
    ASSERT_EQ (first.size(), 1) << "the first audio is given a spectrogram";

    th.setBuffer (silence, {}, true);
    const auto second = th.getSpectrumImages();
    ASSERT_EQ (second.size(), 1);
    ASSERT_EQ (second[0].getBounds(), first[0].getBounds());

    int numDifferent = 0;

    // Every fourth pixel in both directions is enough to tell noise from silence and spares
    // fifteen of sixteen lookups.
    for (int y = 0; y < first[0].getHeight(); y += 4)
        for (int x = 0; x < first[0].getWidth(); x += 4)
            numDifferent += first[0].getPixelAt (x, y) != second[0].getPixelAt (x, y) ? 1 : 0;

    EXPECT_GT (numDifferent, 0) << "the silence's spectrogram, not the noise's";
}

TEST (OrvoAudioThumbnail, ADecodedReaderIsSentToTheSampleListeners)
{
    // Rises from 0 to just under 1 on the left and falls by the same amounts on the right, so a
    // sample's value tells its position and channel: sample 500 is 0.5 and -0.5.
    struct RampReader  : public juce::AudioFormatReader
    {
        RampReader() : juce::AudioFormatReader (nullptr, "ramp")
        {
            sampleRate = 44100.0;
            numChannels = 2;
            lengthInSamples = 1000;
            bitsPerSample = 32;
            usesFloatingPointData = true;
        }

        bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int numSamples) override
        {
            // The interface passes int pointers, but with usesFloatingPointData set the memory
            // holds floats, hence the cast. A null channel pointer means that the channel is not
            // wanted.
            for (int c = 0; c < numDest; ++c)
                if (dest[c] != nullptr)
                    for (int i = 0; i < numSamples; ++i)
                        reinterpret_cast<float*> (dest[c])[offset + i] = (float) (start + i) / 1000.0f * (c == 0 ? 1.0f : -1.0f);

            return true;
        }
    };

    // Declared before the thumbnail, so it outlives the broadcaster that calls it. The vars keep
    // references to the buffers, which stay valid for the checks after the callback.
    struct Listener
    {
        int calls = 0;
        juce::var left, right;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    } listener;

    OrvoAudioThumbnail th;
    th.setSize (200, 50);
    th.getSampleBroadcaster().addListener (listener, [] (Listener& l, const juce::var& left, const juce::var& right)
    {
        ++l.calls;
        l.left = left;
        l.right = right;
    }, false);

    th.setReader (new RampReader());

    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&listener] { return listener.calls > 0; }, 2000));
    auto* left = juce::VariantBuffer::getBuffer (listener.left);
    auto* right = juce::VariantBuffer::getBuffer (listener.right);
    ASSERT_NE (left, nullptr);
    ASSERT_NE (right, nullptr);
    EXPECT_EQ (left->size, 1000);
    EXPECT_FLOAT_EQ (left->buffer.getSample (0, 500), 0.5f);
    EXPECT_FLOAT_EQ (right->buffer.getSample (0, 500), -0.5f);

    th.getSampleBroadcaster().removeListener (&listener);
}

TEST (OrvoAudioThumbnail, NonFiniteSamplesNeverReachTheShapes)
{
    // A script's buffer can hold the results of 0 / 0 or an overflow: they draw at the centre
    // or at full scale instead of putting NaN coordinates into the paths.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    struct Case { int numSamples; int displayMode; bool scaleVertically; };
    // Over 500 pixels these are less than one, 400 and 10 samples per pixel, with and without
    // vertical scaling and in both display modes. One sample in seven is bad, so from 10 samples
    // per pixel on no pixel is free of them.
    const Case cases[] = { { 300, 0, false }, { 300, 0, true }, { 200000, 0, false }, { 5000, 0, false }, { 200000, 1, false } };

    for (const auto& c : cases)
    {
        for (auto bad : { nan, inf, -inf })
        {
            OrvoAudioThumbnail th;
            th.setSize (500, 100);
            th.setDisplayMode (c.displayMode);
            th.setScaleVertically (c.scaleVertically);
            th.setBuffer (makeBuffer (c.numSamples, [bad] (int i) { return (i % 7) == 3 ? bad : 0.25f; }), {}, true);

            const auto b = th.getLeftWaveform().getBounds();
            const auto where = juce::String (c.numSamples) + " samples, mode " + juce::String (c.displayMode) + ", " + juce::String (bad);

            for (auto v : { b.getX(), b.getY(), b.getWidth(), b.getHeight() })
                EXPECT_TRUE (std::isfinite (v)) << where;

            // In display mode 1 the waveform path stays empty until painting, so there these
            // values carry the check. ASSERT ends the test at the first bad value instead of
            // reporting thousands.
            const auto values = th.getDownsampledValues();

            for (int ch = 0; ch < values.getNumChannels(); ++ch)
                for (int i = 0; i < values.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (values.getSample (ch, i))) << where;
        }
    }
}
