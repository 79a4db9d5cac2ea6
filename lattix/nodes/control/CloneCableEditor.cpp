/*
 * Draws what each clone gets from the cable node and lays out the mode box and drag handle around
 * that graph. Nothing is pushed from the node: a timer tick repaints, and painting reads the
 * node's atomics and runs the node's own distribution logic again. The layout and the graph area
 * are worked out separately from the same constants, so they must change together. Painting and
 * the geometry methods look the node up on each call and cope with null.
 */
#include "lattix/nodes/control/CloneCableEditor.h"

namespace lattix::duplilogic
{

dynamic::editor::editor (CloneCable* n, orvo::PooledUIUpdater* updater)
    : orvo::PooledUIUpdater::SimpleTimer (updater, true),
      node (n),
      dragHandle (createModulationHandle (updater))
{
    addAndMakeVisible (modeSelector);
    addAndMakeVisible (*dragHandle);
    // Setting the size calls resized(), which dereferences the handle, so this comes after the
    // handle exists.
    setSize (defaultWidth, defaultHeight);
}

dynamic::editor::~editor()
{
    dragHandle.reset();
}

dynamic::editor::CloneCable* dynamic::editor::getNode() const
{
    // The weak reference holds the listener base, hence the cast; the result is null once the node
    // is deleted.
    return dynamic_cast<CloneCable*> (node.get());
}

void dynamic::editor::timerCallback()
{
    if (! modeSelector.isInitialised())
        if (auto* source = findParameterSource())
            modeSelector.initModes (getModeNames(), source);

    repaint();
}

void dynamic::editor::resized()
{
    auto b = getLocalBounds();
    modeSelector.setBounds (b.removeFromTop (juce::jmin (comboHeight, b.getHeight())));
    b.removeFromBottom (juce::jmin (gap, b.getHeight()));
    dragHandle->setBounds (b.removeFromBottom (juce::jmin (handleHeight, b.getHeight())));
}

juce::Rectangle<float> dynamic::editor::getGraphArea() const
{
    auto b = getLocalBounds();
    b.removeFromTop (juce::jmin (comboHeight + gap, b.getHeight()));
    // At the default height of 236 this leaves y 38 to 188: 28 + 10 off the top, 28 + 20 off the
    // bottom.
    b.removeFromBottom (juce::jmin (handleHeight + 2 * gap, b.getHeight()));
    return b.toFloat();
}

float dynamic::editor::getCloneLineY (int i) const
{
    auto* n = getNode();

    if (n == nullptr)
        return 0.0f;

    const auto inner = getGraphArea().reduced (5.0f);
    const auto v = (float) n->logic.getValue (i, juce::jmax (1, n->numClones.load()), n->value.load(), n->gamma.load());
    // Y grows downwards, so the value is flipped: with the inner area at y 43 and 140 high, 0.5
    // gives 113 and 1 gives 43.
    return (1.0f - v) * inner.getHeight() + inner.getY();
}

juce::Rectangle<float> dynamic::editor::getMarkBounds (int i) const
{
    auto* n = getNode();

    if (n == nullptr || n->numClones < 2 || ! juce::isPositiveAndBelow (i, n->numClones.load()))
        return {};

    const auto inner = getGraphArea().reduced (5.0f);
    // The early return for fewer than two clones keeps this divisor above zero. Five clones over a
    // width of 140 stand 35 apart, the first and last on the edges.
    const auto step = inner.getWidth() / (float) (n->numClones - 1);
    return juce::Rectangle<float> (4.0f, 4.0f).withCentre ({ inner.getX() + (float) i * step, getCloneLineY (i) });
}

void dynamic::editor::paint (juce::Graphics& g)
{
    const auto area = getGraphArea();
    drawDarkBackground (g, area, true);

    auto* n = getNode();

    if (n == nullptr)
        return;

    const auto inner = area.reduced (5.0f);
    auto pointColour = findNodeColour (juce::Colour (0xffdadada));

    if (pointColour.isTransparent())
        pointColour = juce::Colour (0xffdadada);

    const auto numClones = juce::jmax (1, n->numClones.load());
    // Starts inverted so that the first line sets both limits; a single clone then gives a band of
    // zero height.
    auto top = inner.getBottom(), bottom = inner.getY();

    g.setColour (juce::Colours::white.withAlpha (0.03f));

    for (int i = 0; i < numClones; ++i)
    {
        const auto y = getCloneLineY (i);
        g.drawHorizontalLine (juce::roundToInt (y), inner.getX(), inner.getRight());
        top = juce::jmin (top, y);
        bottom = juce::jmax (bottom, y);
    }

    g.setColour (juce::Colours::white.withAlpha (0.02f));
    g.fillRect (inner.getX(), top, inner.getWidth(), juce::jmax (0.0f, bottom - top));

    if (numClones < 2)
        return;

    juce::Path p;

    for (int i = 0; i < numClones; ++i)
    {
        const auto point = getMarkBounds (i);

        g.setColour (juce::Colours::white.withAlpha (0.03f));
        g.drawVerticalLine (juce::roundToInt (point.getCentreX()), inner.getY(), inner.getBottom());

        if (i == 0)
            p.startNewSubPath (point.getCentre());
        else
            p.lineTo (point.getCentre());

        g.setColour (pointColour);
        g.fillEllipse (point);
    }

    g.setColour (pointColour);
    g.strokePath (p, juce::PathStrokeType (1.0f));
}

} // namespace lattix::duplilogic
