/*
 * Draws a compressor's transfer curve with a level meter beside it and a drag handle below. The
 * curve is traced through a temporary compressor, while each timer tick reads the display buffer
 * into peak, which paint scales into a bar. The meter takes its place from the curve view's
 * bounds, so it follows whatever resized sets.
 */
#include "lattix/nodes/dynamics/UpDownEditor.h"

#include "lattix/nodes/dynamics/UpDownCompressor.h"

namespace lattix::dynamics
{

void updown_editor::viz::rebuildPath (juce::Path& curve)
{
    // a compressor of its own, set from the node's knobs with no ramps, traces the curve
    updown_comp c;
    c.setLowThreshold (getParameterValue (updown_comp::LowThreshold));
    c.setLowRatio (getParameterValue (updown_comp::LowRatio));
    c.setHighThreshold (getParameterValue (updown_comp::HighThreshold));
    c.setHighRatio (getParameterValue (updown_comp::HighRatio));
    c.setKnee (getParameterValue (updown_comp::Knee));

    constexpr int numPoints = 128;

    for (int i = 0; i <= numPoints; ++i)
    {
        const auto x = (float) i / (float) numPoints;
        // Component y grows downwards, so the level is flipped: an output of 0.25 is drawn at y
        // 0.75.
        const auto y = 1.0f - juce::jlimit (0.0f, 1.0f, c.applyCurve (x));

        if (i == 0)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
    }
}

//==============================================================================
updown_editor::updown_editor (data::pimpl::dynamic_base* displaySlot, orvo::PooledUIUpdater* updater)
    : orvo::PooledUIUpdater::SimpleTimer (updater, true),
      slot (displaySlot),
      curveView (updater),
      dragger (createModulationHandle (updater))
{
    addAndMakeVisible (curveView);
    addAndMakeVisible (*dragger);
    // Triggers resized, which dereferences dragger, so the handle must exist by now.
    setSize (defaultWidth, defaultHeight);
}

void updown_editor::resized()
{
    auto b = getLocalBounds();
    dragger->setBounds (b.removeFromBottom (28));

    const auto side = juce::jmax (0, b.getHeight() - 20);
    // At the default 358 x 330 the handle leaves a height of 302, so the side is 282 and x is 28 +
    // 10 = 38.
    curveView.setBounds (b.getX() + (b.getWidth() - b.getHeight()) / 2 + 10, b.getY() + 10, side, side);
}

void updown_editor::timerCallback()
{
    auto* s = slot.get();

    if (s == nullptr)
        return;

    float v = 0.0f;

    if (auto* rb = s->getDisplayBuffer (0))
    {
        const auto& buffer = rb->getReadBuffer();

        if (! buffer.hasBeenCleared() && buffer.getNumChannels() > 0)
        {
            const auto range = buffer.findMinMax (0, 0, juce::jmin (numMeterSamples, buffer.getNumSamples()));
            v = juce::jlimit (0.0f, 1.0f, juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd())));
        }
    }

    // Rises at once but falls by 3 % per tick, halving in about 23 ticks; a cleared or absent
    // buffer reads 0 and lets it fall.
    peak = v > peak ? v : peak * 0.97f;
    repaint();
}

juce::Rectangle<float> updown_editor::getMeterArea() const
{
    const auto r = curveView.getBounds().toFloat();
    const auto m = juce::jmin (r.getWidth(), 18.0f);
    // With the curve view spanning x 38 to 320, an 18 pixel meter starts at 322.
    return { r.getX() + r.getWidth() - m + 20.0f, r.getY(), m, r.getHeight() };
}

void updown_editor::paint (juce::Graphics& g)
{
    const auto meter = getMeterArea();
    g.setColour (juce::Colours::black);
    g.fillRect (meter);
    g.setColour (juce::Colours::white);
    g.fillRect (meter.withHeight (juce::jmin (meter.getHeight(), meter.getHeight() * peak)));
}

} // namespace lattix::dynamics
