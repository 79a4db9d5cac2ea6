/*
 * Passes the copy-and-paste focus to the handler found for this component and keeps the flag that
 * decides whether the outline is drawn. Grabbing sets the flag, and deselect() clears it and
 * repaints.
 */
#include "engine/foundation/ui/CopyPasteTarget.h"

namespace orvo
{

CopyPasteTarget::HandlerFunction CopyPasteTarget::handlerFunction = nullptr;

CopyPasteTarget::~CopyPasteTarget()
{
    masterReference.clear();
}

void CopyPasteTarget::setHandlerFunction (HandlerFunction newFunction) noexcept
{
    handlerFunction = newFunction;
}

CopyPasteTarget::Handler* CopyPasteTarget::findHandler()
{
    if (handlerFunction == nullptr)
        return nullptr;

    // The mix-in isn't a component itself, so this casts across to the component part of the same
    // object; a target without one finds no handler.
    if (auto* component = dynamic_cast<juce::Component*> (this))
        return handlerFunction (component);

    return nullptr;
}

void CopyPasteTarget::grabCopyAndPasteFocus()
{
    if (auto* handler = findHandler())
    {
        handler->setCopyAndPasteTarget (this);
        selected = true;

        if (auto* component = dynamic_cast<juce::Component*> (this))
            component->repaint();
    }
}

void CopyPasteTarget::dismissCopyAndPasteFocus()
{
    // The null passed below names no target, so without this check an unselected target would take
    // the focus from another one.
    if (! selected)
        return;

    if (auto* handler = findHandler())
    {
        handler->setCopyAndPasteTarget (nullptr);
        deselect();
    }
}

void CopyPasteTarget::deselect()
{
    selected = false;

    if (auto* component = dynamic_cast<juce::Component*> (this))
        component->repaint();
}

void CopyPasteTarget::paintOutlineIfSelected (juce::Graphics& g)
{
    if (! selected)
        return;

    if (auto* component = dynamic_cast<juce::Component*> (this))
    {
        g.setColour (juce::Colour (0xff90ffb1).withAlpha (0.3f));
        g.drawRect (component->getLocalBounds(), 1);
    }
}

} // namespace orvo
