#pragma once

#include "engine/processors/matrix/MatrixIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

class MainController;

namespace MatrixIds
{
namespace Helpers
{

/** The drag description of a matrix source: {"Type": "ModulationDrag", "SourceIndex": s}. */
juce::var createDragDescription (int sourceIndex);

/** The "SourceIndex" of a modulation drag description, -1 for any other description. */
int getSourceIndexFromDragDescription (const juce::var& dragDescription);

/** Sets the component's "modulationDragState" and repaints it, when it still exists. */
void setModulationDragState (juce::Component::SafePointer<juce::Component> component, int state);

/** For a modulation drag with a source, sets the state on every drag target slider in the
    root's component tree (the root itself when it is one, else its children recursively).
*/
void setDragStateForSliders (juce::Component* root, const juce::var& dragDescription, int state);

/** Starts dragging the source from the drag handle: marks every slider of the enclosing drag
    container and drags the description with an empty image, inside this window only.
    Message thread.
*/
void startModulationDrag (juce::Component* dragHandle, int sourceIndex);

/** The mouse-up reset of a drag handle: clears the marks of every slider of the enclosing
    drag container and the container's current drag record. Message thread.
*/
void endModulationDrag (juce::Component* dragHandle, MainController* mc);

} // namespace Helpers
} // namespace MatrixIds
} // namespace orvo
