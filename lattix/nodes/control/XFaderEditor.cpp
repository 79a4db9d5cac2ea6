/*
 * Draws the gain curves of the crossfader's outputs and marks the current input on them. After
 * initialise has bound the editor to a node's tree, changes of the NumParameters or Value
 * properties lead to rebuildPaths, which samples the curves in raw units and hands them to resized
 * for scaling into the graph. The timer leaves the paths alone: it polls the parameter source and
 * repaints when the input moved. rebuildPaths, resized and paint share the paths array, and paint
 * draws whatever the other two left in it.
 */
#include "lattix/nodes/control/XFaderEditor.h"

#include "lattix/core/PropertyIds.h"

#include <cmath>

namespace lattix::control
{

xfader_editor::xfader_editor (orvo::PooledUIUpdater* updater)
    : SimpleTimer (updater)
{
    addAndMakeVisible (modeSelector);
    addAndMakeVisible (numSelector);
    setSize (defaultWidth, defaultHeight);
}

xfader_editor::~xfader_editor()
{
    // The callback captures this and rebuilds the paths, so it is cut off before the members begin
    // to go.
    listener.reset();
}

void xfader_editor::initialise (ParameterSourceObject* node)
{
    if (node == nullptr)
        return;

    nodeTree = node->getValueTree();
    undoManager = node->getUndoManager();

    modeSelector.initModes (faders::dynamic::getModes(), node);
    numSelector.initModes ({ "2", "3", "4", "5", "6", "7", "8" }, node);

    // the curves follow the stored mode; a name that is not a mode gives flat curves
    faderMode.initialise (node);
    faderMode.setAdditionalCallback ([this] (const juce::Identifier&, const juce::var& v)
    {
        fader.mode.store (faders::dynamic::getModes().indexOf (v.toString()), std::memory_order_relaxed);
    }, true);

    faderNumParameters.initialise (node);

    if (nodeTree.getChildWithName (PropertyIds::SwitchTargets).getNumChildren() == 0)
        faderNumParameters.storeValue (2, undoManager);

    listener.setCallback (nodeTree, { juce::Identifier ("NumParameters"), PropertyIds::Value }, orvo::valuetree::AsyncMode::Asynchronously,
                          [this] (juce::ValueTree&, const juce::Identifier&) { rebuildPaths(); });

    // The listener reports asynchronously, and only changes, so the first curves are built
    // directly.
    rebuildPaths();
}

double xfader_editor::getGain (int p, int n, double x) const noexcept
{
    return fader.getFadeValue (p, n, x);
}

void xfader_editor::rebuildPaths()
{
    const auto numOutputs = nodeTree.getChildWithName (PropertyIds::SwitchTargets).getNumChildren();
    paths.clear();

    // At most 8 curves are drawn, but each gain is computed for the full number of outputs: with
    // 9, the eight curves keep the shape they have among nine.
    for (int p = 0; p < juce::jmin (numOutputs, maxNumPaths); ++p)
    {
        juce::Path path;
        path.startNewSubPath (0.0f, 0.0f);

        // The gain is negated because y grows downwards. The samples run from 0 to 255/256, and
        // the lines after the loop return to the baseline so that the shape can be filled.
        for (int i = 0; i < 256; ++i)
            path.lineTo ((float) i, -(float) getGain (p, numOutputs, (double) i / 256.0));

        path.lineTo (255.0f, 0.0f);
        path.closeSubPath();
        paths.add (path);
    }

    resized();
}

void xfader_editor::timerCallback()
{
    if (auto* source = findParameterSource())
    {
        const auto v = source->getParameterValue (0);

        if (v != inputValue || std::isnan (v))
        {
            inputValue = v;
            repaint();
        }
    }
}

void xfader_editor::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto innerW = juce::jmax (w - 4, 0), innerH = juce::jmax (h - 4, 0);
    const auto rowHeight = juce::jmin (24, innerH);
    const auto numWidth = juce::jmin (innerW, 80);

    numSelector.setBounds (2 + innerW - numWidth, 2, numWidth, rowHeight);
    modeSelector.setBounds (2, 2, innerW - numWidth, rowHeight);

    // At the default height of 120, innerH is 116: 24 for the row, 10 for the gap and 82 for the
    // graph, which spans y 36 to 118. That is two pixels inside the background, which paint starts
    // at 34.
    const auto gap = juce::jmin (innerH - rowHeight, 10);
    const auto graphHeight = innerH - rowHeight - gap;
    const auto graphTop = 2 + rowHeight + gap;

    if (innerW > 0 && graphHeight > 0)
    {
        float maxHeight = 0.0f;

        for (const auto& p : paths)
            maxHeight = juce::jmax (maxHeight, p.getBounds().getHeight());

        for (auto& p : paths)
        {
            const auto b = p.getBounds();

            if (b.getWidth() > 0.0f && b.getHeight() > 0.0f)
            {
                // Heights are relative to the tallest curve: one half as tall gets 41 of 82
                // pixels, with its top at 77. Scaling keeps these ratios, so a later resize can
                // start from the already scaled paths.
                const auto height = (float) graphHeight * (b.getHeight() / maxHeight);
                p.scaleToFit (2.0f, (float) (graphTop + graphHeight) - height, (float) innerW, height, false);
            }
        }
    }

    repaint();
}

void xfader_editor::paint (juce::Graphics& g)
{
    const auto graph = getLocalBounds().withTrimmedTop (juce::jmin (34, getHeight())).toFloat();
    drawDarkBackground (g, graph, false);

    const auto x = (float) (getWidth() * inputValue);
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.drawLine (x, graph.getY() + 2.0f, x, graph.getBottom() - 2.0f);

    const auto n = paths.size();

    auto colourOf = [n] (int i)
    {
        // Both callers loop below n, so n is not 0 here. Two curves get the hues 0.2 and 0.5.
        return juce::Colour::fromHSV ((float) i / (float) n * 0.6f + 0.2f, 0.3f, 1.0f, 0.4f);
    };

    for (int i = 0; i < n; ++i)
    {
        const auto c = colourOf (i);
        g.setColour (c.withMultipliedAlpha (0.7f));
        g.fillPath (paths.getReference (i));
        g.setColour (c);
        g.strokePath (paths.getReference (i), juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // a dot where the input line meets each curve's top
    for (int i = 0; i < n; ++i)
    {
        const juce::Line<float> line (x, graph.getY() + 5.0f, x, graph.getBottom() - 5.0f);
        const auto clipped = paths.getReference (i).getClippedLine (line, false);
        // The upper end of the section inside the curve is the one with the smaller y. If no part
        // lies inside, the clipped line is empty at the origin, and the test below leaves the dot
        // out.
        const auto top = clipped.getStart().y < clipped.getEnd().y ? clipped.getStart() : clipped.getEnd();

        if (top != juce::Point<float>())
        {
            g.setColour (colourOf (i).withAlpha (1.0f));
            g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (top));
        }
    }
}

} // namespace lattix::control
