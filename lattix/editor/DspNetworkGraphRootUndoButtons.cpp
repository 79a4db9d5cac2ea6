/*
 * Steps the graph's root history back and forth. A button click and an extra mouse button pressed
 * over the graph both end in buttonClicked, which calls undo or redo on the graph's root undo
 * manager. That manager's change messages lead to resized, which refreshes the enabled states and
 * tooltips. The graph has to outlive this component, because the destructor still uses it.
 */
#include "lattix/editor/DspNetworkGraphRootUndoButtons.h"

#include "ui/data_editors/OrvoShapeButton.h"

namespace lattix
{

DspNetworkGraph::RootUndoButtons::RootUndoButtons (DspNetworkGraph& graphToControl)
    : graph (graphToControl)
{
    undoButton = std::make_unique<orvo::OrvoShapeButton> ("undo", this, *this);
    redoButton = std::make_unique<orvo::OrvoShapeButton> ("redo", this, *this);
    addAndMakeVisible (*undoButton);
    addAndMakeVisible (*redoButton);

    // Registered after both buttons exist, since mouseDown and resized dereference them. The true
    // argument also delivers presses on components nested in the graph.
    graph.addMouseListener (this, true);
    graph.getRootUndoManager().addChangeListener (this);
}

DspNetworkGraph::RootUndoButtons::~RootUndoButtons()
{
    graph.getRootUndoManager().removeChangeListener (this);
    graph.removeMouseListener (this);
}

juce::Path DspNetworkGraph::RootUndoButtons::createPath (const juce::String& name)
{
    // A curved arrow pointing right; undo shows it turned around.
    juce::Path p;
    p.startNewSubPath (2.0f, 14.0f);
    p.quadraticTo (2.0f, 6.0f, 12.0f, 6.0f);
    p.lineTo (12.0f, 2.0f);
    p.lineTo (20.0f, 9.0f);
    p.lineTo (12.0f, 16.0f);
    p.lineTo (12.0f, 12.0f);
    p.quadraticTo (6.0f, 12.0f, 2.0f, 14.0f);
    p.closeSubPath();

    // Any other name keeps the arrow pointing right. The half turn is about the origin, so the tip
    // moves from (20, 9) to (-20, -9).
    if (name == "undo")
        p.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi));

    return p;
}

void DspNetworkGraph::RootUndoButtons::buttonClicked (juce::Button* b)
{
    if (b == undoButton.get())
        graph.getRootUndoManager().undo();
    else if (b == redoButton.get())
        graph.getRootUndoManager().redo();
}

void DspNetworkGraph::RootUndoButtons::mouseDown (const juce::MouseEvent& e)
{
    const auto flags = e.mods.getRawFlags();

    // The mouse's own back and forward buttons; triggerClick delivers the click later.
    if ((flags & 0x80) != 0)
        undoButton->triggerClick();
    else if ((flags & 0x100) != 0)
        redoButton->triggerClick();
}

void DspNetworkGraph::RootUndoButtons::resized()
{
    auto area = getLocalBounds().reduced (4);
    auto& um = graph.getRootUndoManager();

    // At a width of 68, 60 remain inside the margin and each button gets 30, or 24 after its own
    // inset. An odd pixel goes to redo.
    undoButton->setBounds (area.removeFromLeft (area.getWidth() / 2).reduced (3));
    redoButton->setBounds (area.reduced (3));

    undoButton->setEnabled (um.canUndo());
    redoButton->setEnabled (um.canRedo());
    undoButton->setTooltip (um.getUndoDescription());
    redoButton->setTooltip (um.getRedoDescription());
}

} // namespace lattix
