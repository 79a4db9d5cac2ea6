/*
 * Draws an oscilloscope frame under a read lock on the ring buffer, handing background, grid and
 * waveform to the look-and-feel methods in that order, so that the waveform lies on top.
 */
#include "engine/foundation/ui/OscilloscopeBase.h"

namespace orvo
{

juce::Path OscilloscopeBase::createGrid (juce::Rectangle<int> area)
{
    const auto x = (float) area.getX();
    const auto y = (float) area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    const auto half = h / 2;

    const auto left = x + 2.0f;
    const auto right = left + (float) juce::jmax (w - 4, 0);

    // With y = 0 and a height of 100, half is 50 and the lines lie at 25, 75 and 50. The clamps to
    // 0 keep a very low area from giving negative heights.
    const float lineYs[] = { y + 2.0f + (float) juce::jmax (half - 4, 0) * 0.5f,
                             y + (float) half + 2.0f + (float) juce::jmax (h - half - 4, 0) * 0.5f,
                             y + (float) half };

    juce::Path grid;

    for (auto lineY : lineYs)
    {
        grid.startNewSubPath (left, lineY);
        grid.lineTo (right, lineY);
    }

    return grid;
}

void OscilloscopeBase::drawWaveform (juce::Graphics& g)
{
    const ScopedFrameReadLock frame (*this);
    auto* c = frame.getComponentToDraw();

    if (c == nullptr)
        return;

    auto& methods = getDrawingMethods();
    const auto b = c->getLocalBounds();

    methods.drawAnalyserBackground (g, *this, b.toFloat());
    methods.drawAnalyserGrid (g, *this, createGrid (b));

    // A component from the frame lock implies that rb is not null here.
    if (auto* properties = rb->getPropertyObject().get())
    {
        const auto path = properties->createPath ({ 0, rb->getReadBuffer().getNumSamples() }, { -1.0f, 1.0f }, b.toFloat(), 0.0);
        methods.drawAnalyserPath (g, *this, path);
    }
}

} // namespace orvo
