#include "engine/foundation/ui/GoniometerBase.h"

#include <cmath>

namespace orvo
{

namespace
{
    /** The square root that keeps the sign, so that quiet signals still spread. */
    float signedRoot (float v) noexcept
    {
        if (! std::isfinite (v))
            return 0.0f;

        return v < 0.0f ? -std::sqrt (-v) : std::sqrt (v);
    }
}

juce::Rectangle<float> GoniometerBase::getSquare (juce::Rectangle<int> area)
{
    const auto side = (float) juce::jmin (area.getWidth(), area.getHeight());
    return area.toFloat().withSizeKeepingCentre (side, side);
}

juce::RectangleList<float> GoniometerBase::createDots (const juce::AudioSampleBuffer& b, juce::Rectangle<float> square)
{
    juce::RectangleList<float> dots;
    const auto length = b.getNumSamples();

    if (b.getNumChannels() == 0 || length == 0)
        return dots;

    const auto* left = b.getReadPointer (0);
    const auto* right = b.getReadPointer (juce::jmin (1, b.getNumChannels() - 1));
    const auto stride = length / numDots;
    const auto s = square.getWidth();

    for (int k = 0; k < numDots; ++k)
    {
        // A buffer shorter than the dots repeats its first sample rather than reading past it.
        const auto index = juce::jmin (k * stride, length - 1);
        // A sample that is no number draws no dot; overs far past full scale are held near the
        // square, so that no dot lands where pixel coordinates overflow.
        const auto l = juce::jlimit (-4.0f, 4.0f, signedRoot (left[index]));
        const auto r = juce::jlimit (-4.0f, 4.0f, signedRoot (right[index]));

        if (! (std::isfinite (l) && std::isfinite (r)))
            continue;

        const auto a = 0.5f - l * 0.5f;
        const auto c = 0.5f + r * 0.5f;

        dots.addWithoutMerging ({ (a + c) * 0.5f * s + square.getX(), (a + 1.0f - c) * 0.5f * s + square.getY(), 2.0f, 2.0f });
    }

    return dots;
}

void GoniometerBase::paintSpectrum (juce::Graphics& g)
{
    const ScopedFrameReadLock frame (*this);
    auto* c = frame.getComponentToDraw();

    if (c == nullptr)
        return;

    auto& methods = getDrawingMethods();
    const auto square = getSquare (c->getLocalBounds());

    juce::Path grid;
    grid.startNewSubPath (square.getTopLeft());
    grid.lineTo (square.getBottomRight());
    grid.startNewSubPath (square.getBottomLeft());
    grid.lineTo (square.getTopRight());
    methods.drawAnalyserGrid (g, *this, grid);

    trailIndex = (trailIndex + 1) % numTrails;
    trails[(size_t) trailIndex] = createDots (rb->getReadBuffer(), square);

    // The newest dots are the brightest; the list of the previous paint is the faintest.
    for (int k = 0; k < numTrails; ++k)
        methods.drawGonioMeterDots (g, *this, trails[(size_t) ((trailIndex + k) % numTrails)], k);
}

} // namespace orvo
