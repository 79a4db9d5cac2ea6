/*
 * Lays a help overlay over components and sends their clicks to a shared handler while help mode
 * is on. Each component registers itself on construction and deregisters on destruction, and
 * toggleHelp() repaints the registered ones so that their paintHelp() calls add or drop the
 * overlay. Both sides refer to each other weakly, so either may be deleted first.
 */
#include "engine/main_controller/dialogs/ComponentWithHelp.h"

namespace orvo
{

namespace
{
    /** A question mark in a ring, in a 30 x 30 box. */
    juce::Path createHelpIcon()
    {
        juce::Path ring;
        ring.addEllipse (1.0f, 1.0f, 28.0f, 28.0f);

        juce::Path hook;
        // JUCE measures arc angles clockwise from twelve o'clock, so the hook runs from nine
        // o'clock over the top to six o'clock, ending at (15, 16.5), where the stem carries on.
        hook.addCentredArc (15.0f, 11.5f, 5.0f, 5.0f, 0.0f,
                            -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::pi, true);
        hook.lineTo (15.0f, 19.0f);

        juce::Path icon;
        juce::PathStrokeType (2.0f).createStrokedPath (icon, ring);

        // The hook is stroked into a path of its own because createStrokedPath() replaces the
        // content of its target, which would lose the ring.
        juce::Path strokedHook;
        juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (strokedHook, hook);

        icon.addPath (strokedHook);
        icon.addEllipse (13.5f, 21.5f, 3.0f, 3.0f);
        return icon;
    }
}

//==============================================================================
void ComponentWithHelp::GlobalHandler::toggleHelp()
{
    helpEnabled = ! helpEnabled;

    // ComponentWithHelp is no juce::Component itself, hence the cross-cast; an expired reference
    // gives null and is skipped.
    for (auto& r : registeredComponents)
        if (auto* c = dynamic_cast<juce::Component*> (r.get()))
            c->repaint();
}

void ComponentWithHelp::GlobalHandler::registerComponent (ComponentWithHelp* component)
{
    registeredComponents.addIfNotAlreadyThere (component);
}

void ComponentWithHelp::GlobalHandler::deregisterComponent (ComponentWithHelp* component)
{
    registeredComponents.removeAllInstancesOf (component);
}

//==============================================================================
ComponentWithHelp::ComponentWithHelp (GlobalHandler* handlerToUse)
    : helpIcon (createHelpIcon()),
      handler (handlerToUse)
{
    if (auto* h = handler.get())
        h->registerComponent (this);
}

ComponentWithHelp::~ComponentWithHelp()
{
    if (auto* h = handler.get())
        h->deregisterComponent (this);
}

void ComponentWithHelp::openHelp()
{
    if (auto* h = handler.get())
        if (h->isHelpEnabled())
            h->showHelp (this);
}

void ComponentWithHelp::paintHelp (juce::Graphics& g)
{
    auto* h = handler.get();
    auto* c = dynamic_cast<juce::Component*> (this);

    if (h == nullptr || ! h->isHelpEnabled() || c == nullptr)
        return;

    g.fillAll (juce::Colours::black.withAlpha (0.5f));

    const auto bounds = c->getLocalBounds().toFloat();
    // Centres the icon: in a 200 x 100 component it starts at (85, 35).
    const juce::Rectangle<float> iconArea (bounds.getX() + (bounds.getWidth() - helpIconSize) / 2.0f,
                                           bounds.getY() + (bounds.getHeight() - helpIconSize) / 2.0f,
                                           helpIconSize, helpIconSize);

    // A copy is transformed so that the stored icon keeps its original coordinates for the next
    // paint.
    auto icon = helpIcon;
    icon.applyTransform (icon.getTransformToScaleToFit (iconArea, true));

    g.setColour (c->isMouseOver (true) ? juce::Colour (highlightedIconColour)
                                       : juce::Colours::white.withAlpha (0.5f));
    g.fillPath (icon);
}

} // namespace orvo
