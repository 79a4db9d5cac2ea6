/*
 * Shows which of a node's outputs is selected and lets the user choose how many there are. The
 * node's value tree is the source for the number of outputs: a listener on it updates the stored
 * count, the index parameter's maximum and the layout. The selection comes from polling the index
 * parameter on a timer, which only repaints. Nothing is drawn until the listener has reported at
 * least one output.
 */
#include "lattix/nodes/control/BranchEditor.h"

#include "lattix/core/PropertyIds.h"

namespace lattix::control
{

branch_editor::branch_editor (orvo::PooledUIUpdater* updater, int indexParameterToUse)
    : SimpleTimer (updater),
      indexParameter (indexParameterToUse)
{
    setWatchedParameters ({ indexParameter });
    layoutKind = columnLayoutKind;
    addAndMakeVisible (numSelector);
    setSize (defaultWidth, defaultHeight);
    start();
}

branch_editor::~branch_editor()
{
    stop();
    // The listener's callback captures this and arrives asynchronously, so it is dropped before
    // the members it uses are destroyed.
    childListener.reset();
}

void branch_editor::initialise (ParameterSourceObject* node)
{
    if (node == nullptr)
        return;

    numSelector.initModes ({ "2", "3", "4", "5", "6", "7", "8" }, node);

    const auto nodeTree = node->getValueTree();
    undoManager = node->getUndoManager();
    outputsTree = nodeTree.getChildWithName (PropertyIds::SwitchTargets);
    indexTree = nodeTree.getChildWithName (PropertyIds::Parameters).getChildWithProperty (PropertyIds::ID, "Index");

    childListener.setCallback (outputsTree, orvo::valuetree::AsyncMode::Asynchronously,
                               [this] (juce::ValueTree&, bool) { onOutputsChanged(); });
}

void branch_editor::onOutputsChanged()
{
    numOutputs = outputsTree.getNumChildren();

    // one output or none leaves the range alone
    if (numOutputs > 1 && indexTree.isValid())
        indexTree.setProperty (PropertyIds::MaxValue, numOutputs - 1, undoManager);

    resized();
    repaint();
}

void branch_editor::timerCallback()
{
    if (pollParameters())
        repaint();
}

void branch_editor::updateSize()
{
    if (isCompact())
        setSize (compactWidth, compactHeight);
}

int branch_editor::getSelectedOutput() const noexcept
{
    return (int) getWatchedValue (indexParameter);
}

void branch_editor::resized()
{
    if (isCompact())
    {
        const auto n = outputsTree.getNumChildren();
        // The height follows from the number of outputs, with room for at least two: one output
        // gives 74, five give 185. This setSize calls resized again, but the nested call asks for
        // the same size, which JUCE ignores, so the recursion ends there.
        setSize (compactWidth, 37 * (n < 3 ? 2 : n));
    }

    const auto b = getLocalBounds();
    const auto boxWidth = juce::jmin (b.getWidth(), 50);
    numSelector.setBounds (b.getX(), b.getY(), boxWidth, juce::jmin (b.getHeight(), 28));
    displayArea = { b.getX() + boxWidth, b.getY(), b.getWidth() - boxWidth, b.getHeight() };
}

juce::Array<juce::Rectangle<float>> branch_editor::getLampPositions() const
{
    return getPositions (numOutputs, 12.0f, displayArea.toFloat());
}

void branch_editor::paint (juce::Graphics& g)
{
    if (numOutputs == 0)
        return;

    const auto positions = getLampPositions();
    const auto colour = getControlColour();
    const auto selected = getSelectedOutput();

    for (int i = 0; i < positions.size(); ++i)
    {
        // An index outside the outputs matches no lamp, so all of them stay dim.
        const auto c = colour.withAlpha (i == selected ? 1.0f : 0.1f);
        const auto p = positions[i];
        g.setColour (c);

        if (! isCompact())
        {
            g.fillEllipse (p);
            continue;
        }

        // a cable from the input on the left to each output's lamp
        const auto cy = p.getCentreY();
        const auto cx = p.getCentreX() + 10.0f;
        // Each cable turns 5 pixels further left than the one before, at 60, 55, 50 and so on, so
        // that the vertical parts don't lie on top of each other.
        const auto k = 60.0f - 5.0f * (float) i;

        juce::Path cable;
        cable.startNewSubPath (0.0f, 55.0f);
        cable.lineTo (k, 55.0f);
        cable.lineTo (k, cy);
        cable.lineTo (cx, cy);
        g.strokePath (cable.createPathWithRoundedCorners (3.0f), juce::PathStrokeType (1.0f));
        g.fillEllipse (0.0f, 52.5f, 5.0f, 5.0f);
        g.fillEllipse (cx - 5.0f, cy - 2.5f, 5.0f, 5.0f);
    }
}

} // namespace lattix::control
