/*
 * Runs the visual side of dragging a modulation source onto a slider. The start marks the sliders
 * below the enclosing drag container and then hands JUCE a description carrying the source index;
 * the end clears the marks and the matrix container's drag record. The mark is a component
 * property, so start and end must be paired or sliders keep showing the drag.
 */
#include "engine/processors/matrix/ModulationDrag.h"

#include "engine/processors/matrix/MatrixConnections.h"

namespace orvo
{
namespace MatrixIds
{
namespace Helpers
{

namespace
{
    // Stops at the first drag target on each branch, so components nested inside a target are not
    // visited.
    void setStateRecursive (juce::Component* c, int state)
    {
        if (dynamic_cast<ModulationDragTarget*> (c) != nullptr)
        {
            setModulationDragState (c, state);
            return;
        }

        for (auto* child : c->getChildren())
            setStateRecursive (child, state);
    }
}

juce::var createDragDescription (int sourceIndex)
{
    auto* o = new juce::DynamicObject();
    o->setProperty (Type, modulationDragType);
    o->setProperty (SourceIndex, sourceIndex);
    return juce::var (o);
}

int getSourceIndexFromDragDescription (const juce::var& dragDescription)
{
    // A var that is no object yields an empty type here, so foreign drags end at -1.
    if (dragDescription[Type].toString() == modulationDragType)
        return (int) dragDescription[SourceIndex];

    return -1;
}

void setModulationDragState (juce::Component::SafePointer<juce::Component> component, int state)
{
    if (auto* c = component.getComponent())
    {
        // Setting a component property does not redraw anything, hence the explicit repaint.
        c->getProperties().set (modulationDragState, state);
        c->repaint();
    }
}

void setDragStateForSliders (juce::Component* root, const juce::var& dragDescription, int state)
{
    if (root == nullptr || getSourceIndexFromDragDescription (dragDescription) == -1)
        return;

    setStateRecursive (root, state);
}

void startModulationDrag (juce::Component* dragHandle, int sourceIndex)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (dragHandle);

    if (container == nullptr)
        return;

    const auto description = createDragDescription (sourceIndex);

    // The container class is not a component itself, so a cast is needed; if it fails, the null
    // root is ignored and the drag still starts without marks.
    setDragStateForSliders (dynamic_cast<juce::Component*> (container), description, 1);
    // JUCE replaces a null image with a snapshot of the drag handle.
    container->startDragging (description, dragHandle, juce::ScaledImage (juce::Image(), 1.0), false);
}

void endModulationDrag (juce::Component* dragHandle, MainController* mc)
{
    // Clears directly, without a description to check, so the marks go away whatever was dragged.
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (dragHandle))
        if (auto* c = dynamic_cast<juce::Component*> (container))
            setStateRecursive (c, 0);

    // Runs even when no drag container was found, so the record is reset in either case.
    if (auto* matrix = getMatrixContainer (mc))
        matrix->clearCurrentDrag();
}

} // namespace Helpers
} // namespace MatrixIds
} // namespace orvo
