#include "lattix/nodes/control/PmaEditor.h"

#include <cmath>

namespace lattix::control
{

pma_editor::pma_editor (orvo::PooledUIUpdater* updater)
    : SimpleTimer (updater)
{
    setWatchedParameters ({ 0, 1, 2 });
    layoutKind = columnLayoutKind;
    setSize (defaultSize, defaultSize);
    setRepaintsOnMouseActivity (true);
}

pma_editor::~pma_editor()
{
    stop();
}

void pma_editor::timerCallback()
{
    if (pollParameters())
        repaint();
}

void pma_editor::updateSize()
{
    if (verticalLayout && layoutKind == columnLayoutKind)
        setSize (compactSize, compactSize);
}

void pma_editor::createArc (juce::Path& p, juce::Rectangle<float> square, float a, float b)
{
    const auto from = juce::jlimit (-2.5f, 2.5f, -2.5f + 5.0f * juce::jmin (a, b));
    const auto to = juce::jlimit (-2.5f, 2.5f, -2.5f + 5.0f * juce::jmax (a, b));
    p.addArc (square.getX(), square.getY(), square.getWidth(), square.getHeight(), from, to, true);
}

int pma_editor::getNumDecimals (double interval) noexcept
{
    if (! (interval > 0.0))
        return 1;

    const auto k = juce::roundToInt (std::log10 (interval));
    return k < 0 ? -k : 1;
}

double pma_editor::getMiddleValue (const ParameterRange& r) noexcept
{
    if (r.symmetricSkew || r.skew == 1.0)
        return r.start + (r.end - r.start) * 0.5;

    return r.start + (r.end - r.start) * std::exp (std::log (0.5) / r.skew);
}

double pma_editor::getValue (int index) const
{
    return nodeSource != nullptr ? nodeSource->getParameterValue (index) : getWatchedValue (index);
}

ParameterRange pma_editor::getInputRange() const
{
    return nodeSource != nullptr ? nodeSource->getParameterRange (0) : ParameterRange();
}

pma_editor::Values pma_editor::getValues() const
{
    Values v;
    v.in = (float) juce::jlimit (0.0, 1.0, getInputRange().convertTo0to1 (getValue (0), false));
    v.multiply = (float) getValue (1);
    v.add = (float) getValue (2);
    v.mul = v.multiply * v.in;
    v.out = v.add + v.mul;
    return v;
}

std::pair<juce::Rectangle<float>, juce::Rectangle<float>> pma_editor::getDots() const
{
    const auto b = getLocalBounds().toFloat();

    if (verticalLayout && layoutKind == columnLayoutKind)
    {
        auto column = b.withWidth (5.0f).withTrimmedTop (b.getHeight() / 3.0f);
        const auto first = column.removeFromTop (column.getHeight() * 0.5f);
        return { juce::Rectangle<float> (5.0f, 5.0f).withCentre ({ b.getX() + 2.5f, first.getCentreY() }),
                 juce::Rectangle<float> (5.0f, 5.0f).withCentre ({ b.getX() + 2.5f, column.getCentreY() }) };
    }

    auto row = b.withTop (b.getBottom() - 5.0f).withTrimmedLeft (b.getWidth() / 3.0f);
    const auto first = row.removeFromLeft (row.getWidth() * 0.5f);
    return { juce::Rectangle<float> (5.0f, 5.0f).withCentre ({ first.getCentreX(), b.getBottom() - 2.5f }),
             juce::Rectangle<float> (5.0f, 5.0f).withCentre ({ row.getCentreX(), b.getBottom() - 2.5f }) };
}

void pma_editor::paint (juce::Graphics& g)
{
    const auto r = getInputRange();
    const auto decimals = getNumDecimals (r.interval);
    const auto w = (float) getWidth(), h = (float) getHeight();

    const auto s = juce::Rectangle<float> ((w - 85.0f) * 0.5f, (h - 85.0f) * 0.5f + 5.0f, 85.0f, 85.0f);
    const auto s5 = s.reduced (5.0f), s10 = s.reduced (10.0f);

    auto grey = juce::Colour (0xff4f4f4f);

    if (isMouseOver (true))
        grey = grey.withMultipliedBrightness (1.1f);

    if (isMouseButtonDown (true))
        grey = grey.withMultipliedBrightness (1.1f);

    auto stroke = [&g] (juce::Rectangle<float> square, float a, float b, float width)
    {
        juce::Path p;
        createArc (p, square, a, b);
        g.strokePath (p, juce::PathStrokeType (width));
    };

    g.setColour (grey);
    stroke (s, 0.0f, 1.0f, 3.0f);
    stroke (s5, 0.0f, 1.0f, 5.0f);
    stroke (s10, 0.0f, 1.0f, 3.0f);

    const auto v = getValues();
    const auto addColour = juce::Colour::fromHSV (0.2f, 0.3f, 1.0f, 0.4f).withAlpha (0.8f);
    const auto mulColour = juce::Colour::fromHSV (0.5f, 0.3f, 1.0f, 0.4f).withAlpha (0.8f);
    const auto [mulDot, addDot] = getDots();

    g.setColour (addColour);
    stroke (s, v.mul, v.out, 2.0f);
    g.setColour (addColour.withMultipliedAlpha (v.add == 0.0f ? 0.2f : 1.0f));
    g.fillEllipse (addDot);

    g.setColour (juce::Colour (0xffd7d7d7));
    stroke (s5, 0.0f, v.out, 4.0f);

    g.setColour (mulColour.withMultipliedAlpha (0.4f));
    stroke (s10, 0.0f, v.in, 2.0f);
    g.setColour (mulColour.withMultipliedAlpha (v.multiply == 1.0f ? 0.2f : 1.0f));
    g.fillEllipse (mulDot);
    g.setColour (mulColour);
    stroke (s10, 0.0f, v.mul, 3.0f);

    const auto c = w * 0.5f - 35.0f;
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (juce::String (r.start, decimals), juce::Rectangle<float> (c - 70.0f, 80.0f, 70.0f, 15.0f), juce::Justification::centred, true);
    g.drawText (juce::String (getMiddleValue (r), decimals), juce::Rectangle<float> (c, 0.0f, 70.0f, 15.0f), juce::Justification::centred, true);
    g.drawText (juce::String (r.end, decimals), juce::Rectangle<float> (c + 70.0f, 80.0f, 70.0f, 15.0f), juce::Justification::centred, true);
}

} // namespace lattix::control
