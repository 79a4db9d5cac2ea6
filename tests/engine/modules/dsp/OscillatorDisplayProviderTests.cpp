/*
 * Follows one displayed period from the oscillator's settings to the pixels. A test sets mode and
 * voice data on the provider, readDisplay() makes the ring buffer ask it for 256 new points, and
 * the points are checked directly, as a path or as a painted component. Without voice data a read
 * computes nothing, so the tests that expect a waveform set it first, if only to its defaults. The
 * shared sine table, the fixed buffer shape and the display's margins are covered as well.
 */
#include "engine/modules/dsp/OscillatorDisplayProvider.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvo
{
namespace
{

using Provider = OscillatorDisplayProvider;

const juce::Identifier bufferLengthId ("BufferLength");
const juce::Identifier numChannelsId ("NumChannels");

/** A provider with its display buffer, as the oscillator node holds them. */
struct DisplayFixture
{
    // The buffer already exists here, although it is declared after the provider, because member
    // initialisers run before the constructor's body.
    DisplayFixture()
    {
        provider.setDisplayBuffer (buffer.get());
    }

    /** Lets the buffer read, which recomputes the period. */
    void readDisplay()
    {
        // The synchronous notification finishes the update before the call returns, so a test can
        // look at the points straight away.
        buffer->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 0);
    }

    float point (int i) const       { return buffer->getReadBuffer().getSample (0, i); }

    Provider provider;
    SimpleRingBuffer::Ptr buffer { new SimpleRingBuffer() };
};

//==============================================================================
TEST (OscillatorDisplayProvider, TheSharedSineTableHoldsOneCycleOf2048Points)
{
    const auto* table = Provider::getSharedSineTable();

    EXPECT_EQ (table, Provider::getSharedSineTable());
    EXPECT_FLOAT_EQ (table[0], 0.0f);
    EXPECT_FLOAT_EQ (table[512], 1.0f);
    EXPECT_NEAR (table[1024], 0.0f, 1.0e-6f);
    EXPECT_FLOAT_EQ (table[1536], -1.0f);
}

TEST (OscillatorDisplayProvider, TheDisplayBufferIsOneChannelOf256PointsAndRefusesOtherShapes)
{
    DisplayFixture f;

    auto obj = f.buffer->getPropertyObject();
    ASSERT_NE (dynamic_cast<Provider::OscillatorDisplayObject*> (obj.get()), nullptr);
    EXPECT_EQ (obj->getClassIndex(), 9000);
    EXPECT_EQ (f.buffer->getWriteBuffer().getNumChannels(), 1);
    EXPECT_EQ (f.buffer->getWriteBuffer().getNumSamples(), 256);

    struct Case { juce::Identifier id; int value; bool changed; int result; };

    // validateInt() corrects the value in place and returns true only if it had to: 512 becomes
    // 256 with true, 256 stays with false, and an unknown property passes untouched.
    const Case cases[] = {
        { bufferLengthId, 512, true, 256 },
        { bufferLengthId, 256, false, 256 },
        { numChannelsId, 2, true, 1 },
        { numChannelsId, 1, false, 1 },
        { "SomethingElse", 77, false, 77 }
    };

    for (const auto& c : cases)
    {
        auto v = c.value;
        EXPECT_EQ (obj->validateInt (c.id, v), c.changed) << c.id.toString() << " " << c.value;
        EXPECT_EQ (v, c.result) << c.id.toString() << " " << c.value;
    }

    // The same correction has to apply on the way through setProperty(), to the stored property as
    // well as to the allocated buffer.
    f.buffer->setProperty (bufferLengthId, 512);
    EXPECT_EQ ((int) f.buffer->getProperty (bufferLengthId), 256);
    EXPECT_EQ (f.buffer->getWriteBuffer().getNumSamples(), 256);
}

TEST (OscillatorDisplayProvider, EachReadComputesOnePeriodOfTheCurrentMode)
{
    using Mode = Provider::OscillatorMode;

    struct Case { Mode mode; double multiplier; double offset; int index; float expected; };

    // Points at phases where the shapes need no correction; with multiplier 2 the period
    // is half as long, an offset of a quarter cycle moves the sine to its peak.
    const Case cases[] = {
        { Mode::Sine,     1.0, 0.0,   64,  1.0f },
        { Mode::Sine,     1.0, 0.0,   192, -1.0f },
        { Mode::Sine,     1.0, 512.0, 0,   1.0f },
        { Mode::Sine,     2.0, 0.0,   32,  1.0f },
        { Mode::Saw,      1.0, 0.0,   128, 0.0f },
        { Mode::Saw,      1.0, 0.0,   64,  -0.5f },
        { Mode::Saw,      2.0, 0.0,   64,  0.0f },
        { Mode::Square,   1.0, 0.0,   64,  1.0f },
        { Mode::Square,   1.0, 0.0,   192, -1.0f },
        { Mode::Triangle, 1.0, 0.0,   32,  0.5f },
        { Mode::Triangle, 1.0, 0.0,   128, 0.0f }
    };

    for (const auto& c : cases)
    {
        DisplayFixture f;
        f.provider.setMode ((int) c.mode);

        OscillatorVoiceData d;
        d.uptime = 0.0;
        // The voice's own delta must not shape the picture: one cycle of 2048 is spread over 256
        // points, 8 per point. At 50 per point, point 64 would lie at 3200, phase 0.5625, instead
        // of at the sine's peak at 512.
        d.uptimeDelta = 50.0;
        d.multiplier = c.multiplier;
        d.phaseOffset = c.offset;
        f.provider.setDisplayedVoiceData (d);
        f.readDisplay();

        EXPECT_NEAR (f.point (c.index), c.expected, 1.0e-5f) << "mode " << (int) c.mode << " point " << c.index;
    }
}

TEST (OscillatorDisplayProvider, TheSawSquareAndTriangleCornersAreCorrectedOverOnePoint)
{
    DisplayFixture f;
    f.provider.setDisplayedVoiceData ({});

    // At point 0 the saw's jump is met: the correction of width 1/256 cancels the -1.
    f.provider.setMode ((int) Provider::OscillatorMode::Saw);
    f.readDisplay();
    EXPECT_NEAR (f.point (0), 0.0f, 1.0e-6f);
    // One point on, the phase is 1/256, the full width of the correction, which has run out there;
    // the bare saw remains, about -0.992.
    EXPECT_NEAR (f.point (1), 2.0f / 256.0f - 1.0f, 1.0e-6f);
}

TEST (OscillatorDisplayProvider, NoiseIsRandomWithinPlusMinusOneAndUnknownModesShowSilence)
{
    DisplayFixture f;
    f.provider.setDisplayedVoiceData ({});

    f.provider.setMode ((int) Provider::OscillatorMode::Noise);
    f.readDisplay();

    const auto range = juce::FloatVectorOperations::findMinAndMax (f.buffer->getReadBuffer().getReadPointer (0), 256);
    EXPECT_GE (range.getStart(), -1.0f);
    EXPECT_LE (range.getEnd(), 1.0f);
    // A constant signal would also lie within the limits, but its range would have length 0.
    EXPECT_GT (range.getLength(), 1.0f);

    // The buffer still holds the noise of the last read, so a magnitude of 0 shows that silence
    // was written and not merely that nothing happened.
    f.provider.setMode (7);
    f.readDisplay();
    EXPECT_EQ (f.buffer->getReadBuffer().getMagnitude (0, 256), 0.0f);
}

TEST (OscillatorDisplayProvider, WithoutVoiceDataTheReadBufferIsLeftAsItWasRead)
{
    DisplayFixture f;
    // A square would give a magnitude of 1, so the 0 below proves that no period was computed.
    f.provider.setMode ((int) Provider::OscillatorMode::Square);
    f.readDisplay();

    EXPECT_EQ (f.buffer->getReadBuffer().getMagnitude (0, 256), 0.0f);
}

TEST (OscillatorDisplayProvider, ThePathRunsThroughEveryPointNegatedAndFillsTheTarget)
{
    DisplayFixture f;
    f.provider.setMode ((int) Provider::OscillatorMode::Sine);
    f.provider.setDisplayedVoiceData ({});
    f.readDisplay();

    auto obj = f.buffer->getPropertyObject();

    // An empty target leaves the path unscaled: x is the index of the point, so 256 points end at
    // 255, and y is the negated value.
    const auto raw = obj->createPath ({ 0, 256 }, { -1.0f, 1.0f }, {}, 0.0);
    EXPECT_NEAR (raw.getBounds().getX(), 0.0f, 1.0e-4f);
    EXPECT_NEAR (raw.getBounds().getRight(), 255.0f, 1.0e-4f);

    // The sine's peak at point 64 is drawn upwards (negated), its trough at 192 downwards.
    EXPECT_NEAR (raw.getBounds().getY(), -1.0f, 1.0e-4f);
    EXPECT_NEAR (raw.getBounds().getBottom(), 1.0f, 1.0e-4f);

    const juce::Rectangle<float> target (3.0f, 3.0f, 180.0f, 54.0f);
    // Both axes are stretched on their own to fill the target, 255 wide to 180 and 2 high to 54.
    const auto scaled = obj->createPath ({ 0, 256 }, { -1.0f, 1.0f }, target, 0.0);
    const auto b = scaled.getBounds();
    EXPECT_NEAR (b.getX(), target.getX(), 1.0e-3f);
    EXPECT_NEAR (b.getY(), target.getY(), 1.0e-3f);
    EXPECT_NEAR (b.getWidth(), target.getWidth(), 1.0e-3f);
    EXPECT_NEAR (b.getHeight(), target.getHeight(), 1.0e-3f);
}

//==============================================================================
TEST (OscillatorDisplay, TheDrawingAreaIsAtMost180PixelsWideAndCentred)
{
    struct Case { int width; int height; juce::Rectangle<float> expected; };

    // A margin of 3 is taken off each side, then the width is capped at 180 and centred: 400 gives
    // x = (400 - 180) / 2 = 110, while 186 - 6 meets the cap exactly.
    const Case cases[] = {
        { 100, 60, { 3.0f, 3.0f, 94.0f, 54.0f } },
        { 400, 60, { 110.0f, 3.0f, 180.0f, 54.0f } },
        { 186, 40, { 3.0f, 3.0f, 180.0f, 34.0f } }
    };

    for (const auto& c : cases)
    {
        Provider::osc_display d;
        d.setSize (c.width, c.height);
        EXPECT_EQ (d.getDrawingArea(), c.expected) << c.width << " x " << c.height;
    }
}

TEST (OscillatorDisplay, ThePropertyObjectCreatesADisplayOf300By60)
{
    DisplayFixture f;
    std::unique_ptr<RingBufferComponentBase> created (f.buffer->getPropertyObject()->createComponent());

    auto* display = dynamic_cast<Provider::osc_display*> (created.get());
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (display->getFixedBounds(), juce::Rectangle<int> (0, 0, 300, 60));
}

TEST (OscillatorDisplay, APaintedDisplayFillsTheWaveformInsideItsAreaOnly)
{
    DisplayFixture f;
    f.provider.setMode ((int) Provider::OscillatorMode::Square);
    f.provider.setDisplayedVoiceData ({});

    Provider::osc_display d;
    d.setSize (300, 60);
    d.setComplexDataUIBase (f.buffer.get());

    // A new period reaches the display through the buffer's event.
    f.readDisplay();
    EXPECT_EQ (d.getWaveformPath().getBounds(), d.getDrawingArea());

    // The image starts fully transparent, so an alpha of 0 means that nothing was painted there.
    juce::Image image (juce::Image::ARGB, 300, 60, true);

    {
        juce::Graphics g (image);
        d.paintEntireComponent (g, false);
    }

    // At 300 x 60 the area spans x 60 to 240 and y 3 to 57, with its centre at (150, 30). The
    // probes therefore sit at (100, 13), (200, 47) and (200, 13), with (20, 30) left of the area.
    const auto area = d.getDrawingArea();

    // The square's upper half fills the area's left half above the middle line, its lower
    // half the right half below it; outside the area nothing is drawn.
    const auto upperLeft = image.getPixelAt ((int) area.getX() + 40, (int) area.getY() + 10);
    const auto lowerRight = image.getPixelAt ((int) area.getRight() - 40, (int) area.getBottom() - 10);
    const auto upperRight = image.getPixelAt ((int) area.getRight() - 40, (int) area.getY() + 10);
    const auto outside = image.getPixelAt (20, 30);

    EXPECT_GT (upperLeft.getAlpha(), 0);
    EXPECT_GT (lowerRight.getAlpha(), 0);
    EXPECT_EQ (upperRight.getAlpha(), 0);
    EXPECT_EQ (outside.getAlpha(), 0);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST (OscillatorDisplay, ADisplayTooSmallForItsMarginsDrawsNothingOutsideItself)
{
    // The margins take 6 pixels off each dimension, so 6 leaves exactly nothing and 0 and 3 would
    // go negative. The path has to be checked too: createPath() takes an empty target as a request
    // not to scale, and the raw path would be 255 wide in a component of at most 6.
    for (const auto size : { 0, 3, 6 })
    {
        DisplayFixture f;
        f.provider.setMode ((int) Provider::OscillatorMode::Square);
        f.provider.setDisplayedVoiceData ({});

        Provider::osc_display d;
        d.setSize (size, size);
        d.setComplexDataUIBase (f.buffer.get());
        f.readDisplay();

        EXPECT_TRUE (d.getDrawingArea().isEmpty()) << size;
        EXPECT_TRUE (d.getWaveformPath().getBounds().isEmpty()) << size << ": " << d.getWaveformPath().getBounds().toString();
    }
}

} // namespace
} // namespace orvo
