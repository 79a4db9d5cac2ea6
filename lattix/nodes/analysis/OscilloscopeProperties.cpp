/*
 * Sizes a ring buffer of one or two channels and turns its contents into a drawable path. The
 * constructor stores default sizes, validateInt limits sizes to their ranges, and
 * initialiseRingBuffer applies them to a bound buffer. To draw, createPath holds the buffer's read
 * lock while createChannelPath reduces each channel to one point per group of samples and scales
 * the result into its target area.
 */
#include "lattix/nodes/analysis/OscilloscopeProperties.h"

#include "lattix/nodes/analysis/SimpleOscDisplay.h"

#include <cmath>

namespace lattix::analyse::Helpers
{

namespace
{
    const juce::Identifier scopeLengthId ("BufferLength");
    const juce::Identifier scopeChannelsId ("NumChannels");

    // A NaN or infinite value must not reach the path, whose bounds and scaling it would spoil.
    float sanitised (float v) noexcept      { return std::isfinite (v) ? v : 0.0f; }
}

Oscilloscope::Oscilloscope (orvo::SimpleRingBuffer::WriterBase* w)
    : PropertyObject (w)
{
    PropertyObject::setProperty (scopeLengthId, 8192);
    PropertyObject::setProperty (scopeChannelsId, 1);
}

bool Oscilloscope::validateInt (const juce::Identifier& id, int& value) const
{
    int lo, hi;

    if (id == scopeLengthId)
    {
        lo = 128;
        hi = 65536;
    }
    else if (id == scopeChannelsId)
    {
        lo = 1;
        hi = 2;
    }
    else
    {
        return false;
    }

    const auto valid = value >= lo && value <= hi;
    value = juce::jlimit (lo, hi, value);
    return valid;
}

orvo::RingBufferComponentBase* Oscilloscope::createComponent()
{
    return new ui::simple_osc_display();
}

void Oscilloscope::initialiseRingBuffer (orvo::SimpleRingBuffer* b)
{
    // The base class comes first because getProperty() below reports the sizes of the bound
    // buffer.
    PropertyObject::initialiseRingBuffer (b);

    if (b == nullptr)
        return;

    // bound, these are the buffer's own size; an empty buffer takes one channel of 8192
    auto numChannels = (int) getProperty (scopeChannelsId);
    auto numSamples = (int) getProperty (scopeLengthId);
    b->setRingBufferSize (numChannels == 0 ? 1 : numChannels, numSamples == 0 ? 8192 : numSamples);
}

juce::Path Oscilloscope::createChannelPath (const float* data, int length, double sampleRate, juce::Rectangle<float> target)
{
    juce::Path p;
    auto n = length;

    // At most one second of samples is drawn; an unknown rate of 0 draws them all.
    if (sampleRate > 0.0 && juce::roundToInt (sampleRate) < n)
        n = juce::roundToInt (sampleRate);

    if (n <= 0 || target.getWidth() <= 0.0f)
        return p;

    // the value range -1 ... 1 is fixed by these points
    p.startNewSubPath (0.0f, 1.0f);
    p.startNewSubPath (0.0f, -1.0f);
    p.startNewSubPath (0.0f, 0.0f);

    // A group covers about two pixels: 8192 samples over 508 pixels give 2 x 16 = 32 samples. The
    // minimum of 1 keeps the loops advancing when there are fewer samples than pixels.
    const auto d = juce::jmax (1, 2 * juce::roundToInt ((double) n / (double) target.getWidth()));
    const auto envelope = n == length && d > 100;
    int lastX = 0;

    for (int x = 0; x < n; x += d)
    {
        const auto num = juce::jmin (d, n - x);
        auto v = juce::FloatVectorOperations::findMaximum (data + x, num);
        v = sanitised (v);

        if (envelope)
            v = juce::jmax (0.0f, v);

        p.lineTo ((float) x, -v);
        lastX = x;
    }

    // Going back over the same groups adds the minima as the lower edge, so the outline encloses
    // the waveform.
    if (envelope)
    {
        for (int x = lastX; x >= 0; x -= d)
        {
            const auto num = juce::jmin (d, n - x);
            const auto v = juce::jmin (0.0f, sanitised (juce::FloatVectorOperations::findMinimum (data + x, num)));
            p.lineTo ((float) x, -v);
        }
    }

    p.lineTo ((float) lastX, 0.0f);

    const auto bounds = p.getBounds();

    // A single group leaves all points at x = 0, and scaling by that zero width would divide by
    // zero.
    if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
        p.scaleToFit (target.getX(), target.getY(), target.getWidth(), target.getHeight(), false);

    return p;
}

juce::Path Oscilloscope::createPath (juce::Range<int>, juce::Range<float>, juce::Rectangle<float> targetBounds, double) const
{
    auto* b = getRingBuffer();

    if (b == nullptr)
        return {};

    auto area = targetBounds.reduced (2.0f);
    area.setSize (juce::jmax (0.0f, area.getWidth()), juce::jmax (0.0f, area.getHeight()));

    const juce::ScopedLock sl (b->getReadLock());
    const auto& rb = b->getReadBuffer();
    const auto sampleRate = b->getSamplerate();

    if (rb.getNumChannels() == 0)
        return {};

    if (rb.getNumChannels() == 1)
        return createChannelPath (rb.getReadPointer (0), rb.getNumSamples(), sampleRate, area);

    // channel 0 above, channel 1 below, with a gap between them
    const auto h = area.getHeight();
    // At a height of 196 each half is 94 high and the lower one starts at 102, which leaves 8
    // between them. Each is scaled on its own, so a channel exceeding 1 shrinks only itself.
    const auto half = juce::jmax (0.0f, juce::jmin (h, h / 2.0f) - 4.0f);
    juce::Path p;
    p.addPath (createChannelPath (rb.getReadPointer (0), rb.getNumSamples(), sampleRate, area.withHeight (half)));
    p.addPath (createChannelPath (rb.getReadPointer (1), rb.getNumSamples(), sampleRate,
                                  area.withTrimmedTop (h - half).withHeight (half)));
    return p;
}

} // namespace lattix::analyse::Helpers
