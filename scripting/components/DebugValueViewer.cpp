/*
 * Builds a square JSON view of a value and registers that builder with the debugger as a plain
 * function.
 */
#include "scripting/components/DebugValueViewer.h"

#include "language/interpreter/debug/DebugInformation.h"
#include "ui/floating_tiles/JSONEditor.h"

namespace orvo
{

juce::Component* DebugValueViewer::create (const juce::var& valueToShow, const juce::String& title)
{
    auto* viewer = new JSONEditor (valueToShow);
    viewer->setName (title);
    viewer->setSize (DebugInformation::valueViewerSize, DebugInformation::valueViewerSize);
    // Nothing here keeps the pointer, so the receiver must delete the component.
    return viewer;
}

void DebugValueViewer::install()
{
    DebugInformation::setValueViewerFactory (&create);
}

} // namespace orvo
