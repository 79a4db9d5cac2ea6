/*
 * Reduces the samples of a ring buffer to one peak per pixel column and shows them as a filled
 * curve. The property object limits the buffer's size, creates the plotter and lets an optional
 * function alter what was read. refresh() does the measuring and rebuilds path and rectangles;
 * paint() only passes the finished path to the drawing methods. The bipolar flag and the value
 * range persist between refreshes, so earlier values affect the scale of later ones.
 */
#include "ui/data_editors/ModPlotter.h"

#include <cmath>

namespace orvo
{

ModPlotter::ModPlotterPropertyObject::ModPlotterPropertyObject (SimpleRingBuffer::WriterBase* writer)
    : PropertyObject (writer)
{
    setProperty ("BufferLength", 65536);
    setProperty ("NumChannels", 1);
}

bool ModPlotter::ModPlotterPropertyObject::validateInt (const juce::Identifier& id, int& value) const
{
    if (id == juce::Identifier ("BufferLength"))
    {
        // Judged before the value is changed: 5000 becomes 8192 and gives false, while 8192 stays
        // and gives true. Both limits are powers of two, so rounding up cannot leave the range.
        const auto wasValid = juce::isPowerOfTwo (value) && value >= 4096 && value <= 131072;

        // Limited before rounding, so that a huge length cannot overflow the next power of two.
        value = juce::nextPowerOfTwo (juce::jlimit (4096, 131072, value));
        return wasValid;
    }

    if (id == juce::Identifier ("NumChannels"))
    {
        const auto changed = value != 1;
        value = 1;
        return changed;
    }

    return false;
}

RingBufferComponentBase* ModPlotter::ModPlotterPropertyObject::createComponent()
{
    return new ModPlotter();
}

void ModPlotter::ModPlotterPropertyObject::transformReadBuffer (juce::AudioSampleBuffer& b)
{
    if (transformFunction && b.getNumChannels() > 0)
        transformFunction (b.getWritePointer (0), b.getNumSamples());
}

//==============================================================================
ModPlotter::ModPlotter()
{
    setColour (backgroundColour, juce::Colours::black.withAlpha (0.3f));
    setColour (pathColour, juce::Colour (0xff999999));
    setColour (outlineColour, juce::Colours::black.withAlpha (0.3f));
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

juce::Colour ModPlotter::getColourForAnalyserBase (int colourId)
{
    switch (colourId)
    {
        case RingBufferComponentBase::bgColour:     return findColour (backgroundColour, false);
        case RingBufferComponentBase::fillColour:   return findColour (pathColour, false);
        case RingBufferComponentBase::lineColour:   return findColour (outlineColour, false);
        default:                                    return juce::Colour (0x00000000);
    }
}

void ModPlotter::paint (juce::Graphics& g)
{
    auto& m = getDrawingMethods();
    m.drawAnalyserBackground (g, *this, getLocalBounds().toFloat());
    m.drawAnalyserPath (g, *this, path);
}

void ModPlotter::refresh()
{
    if (rb == nullptr)
        return;

    // A resize on another thread replaces the read buffer's channels: it holds this lock.
    const juce::ScopedLock sl (rb->getReadLock());

    const auto& b = rb->getReadBuffer();
    const auto w = getWidth();
    const auto h = (float) getHeight();
    const auto numSamples = b.getNumChannels() > 0 ? b.getNumSamples() : 0;
    // Two pixels stay free at each side. The division drops the remainder: 65536 samples on a
    // width of 256 give 260 samples for each of 252 columns, and the last 16 are not drawn.
    const auto samplesPerColumn = numSamples / juce::jmax (1, w - 4);
    const auto* data = numSamples > 0 ? b.getReadPointer (0) : nullptr;

    rectangles.clear();
    path.clear();
    path.startNewSubPath (2.0f, h - 2.0f);

    const auto whole = data != nullptr && ! b.hasBeenCleared() ? juce::FloatVectorOperations::findMinAndMax (data, numSamples)
                                                               : juce::Range<float>();

    // Nothing in here sets the flag back, so one negative sample is enough to change the scale of
    // later refreshes.
    if (! hasFixedRange && ! isBipolar)
        isBipolar = whole.getStart() < 0.0f;

    if (isBipolar && ! hasFixedRange)
    {
        minValue = juce::jmin (minValue, whole.getStart());
        maxValue = juce::jmax (maxValue, whole.getEnd(), minValue);
    }

    int offset = 0;

    for (int x = 0; x <= w - 4; ++x)
    {
        // The loop allows one column more than the division counted, so this check keeps the read
        // inside the buffer. It also ends the loop at once when there are fewer samples than
        // columns.
        if (samplesPerColumn <= 0 || offset + samplesPerColumn > numSamples || data == nullptr)
            break;

        const auto block = b.hasBeenCleared() ? juce::Range<float>() : juce::FloatVectorOperations::findMinAndMax (data + offset, samplesPerColumn);
        float hgt = 0.0f;

        if (isBipolar)
        {
            // The value farther from zero stands for the column and keeps its sign; at equal
            // distance the positive end wins.
            auto v = std::abs (block.getStart()) > std::abs (block.getEnd()) ? block.getStart() : block.getEnd();

            if (! std::isfinite (v))
                v = 0.0f;

            if (hasFixedRange)
                v = juce::jlimit (minValue, maxValue, v);

            // A fixed range with equal ends would divide by zero below. The column adds no point,
            // but its samples are still passed over.
            if (minValue == maxValue)
            {
                offset += samplesPerColumn;
                continue;
            }

            // With a range of -0.5 ... 1, a value of 0.25 gives 0.75 / 1.5 = 0.5, half the drawing
            // height; zero then lies a third of the way up.
            const auto n = juce::jlimit (0.0f, 1.0f, (v - minValue) / (maxValue - minValue));
            hgt = n * (h - 4.0f);
        }
        else
        {
            auto v = juce::jmax (std::abs (block.getStart()), std::abs (block.getEnd()));
            v = std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
            hgt = v * (h - 4.0f);
        }

        path.lineTo ((float) x + 2.0f, h - 2.0f - hgt);

        if (hgt > 0.0f)
            rectangles.add ({ (float) x + 2.0f, h - 2.0f - hgt, 1.0f, hgt });

        offset += samplesPerColumn;
    }

    // The path began at the bottom left and ends at the bottom right, so its fill reaches down to
    // the base line.
    path.lineTo ((float) w - 2.0f, h - 2.0f);
    repaint();
}

} // namespace orvo
