/*
 * Paints the background, then the grid, then the spectrum, so that the curve ends up on top.
 * Without a buffer or its property object the path stays empty but is still handed to the drawing
 * methods.
 */
#include "engine/foundation/ui/FFTDisplayBase.h"

namespace orvo
{

juce::Path FFTDisplayBase::createGrid (juce::Rectangle<int> area)
{
    const auto w = (float) area.getWidth();
    juce::Path grid;

    // The two points span the unit height, so that scaling fills the area.
    grid.startNewSubPath (0.0f, 0.0f);
    grid.startNewSubPath (w, 1.0f);

    for (auto frequency : { 5.0f, 50.0f, 500.0f })
    {
        // Logarithmic position with 2.5 units of margin at both ends. With a width of 305, 50
        // gives log(50) / log(1000) = 0.566, times 300 plus 2.5, about x = 172.4.
        const auto x = std::log (frequency) / std::log (1000.0f) * (w - 5.0f) + 2.5f;
        grid.startNewSubPath (x, 0.0f);
        grid.lineTo (x, 1.0f);
    }

    if (! area.isEmpty())
        grid.scaleToFit ((float) area.getX(), (float) area.getY(), w, (float) area.getHeight(), false);

    return grid;
}

void FFTDisplayBase::drawSpectrum (juce::Graphics& g)
{
    auto* c = dynamic_cast<juce::Component*> (this);

    if (c == nullptr)
        return;

    auto& methods = getDrawingMethods();
    const auto b = c->getLocalBounds();

    methods.drawAnalyserBackground (g, *this, b.toFloat());

    juce::Path spectrum;

    if (rb != nullptr)
        if (auto* properties = rb->getPropertyObject().get())
            spectrum = properties->createPath ({}, {}, b.toFloat(), 0.0);

    methods.drawAnalyserGrid (g, *this, createGrid (b));
    methods.drawAnalyserPath (g, *this, spectrum);
}

} // namespace orvo
