#include "ui/floating_tiles/ResizableViewport.h"

#include "ui/floating_tiles/FloatingTilePopup.h"

namespace orvo
{

ResizableViewport::ResizableViewport (int maximumHeight, bool initiallyMaximised)
    : maximiseButton ("maximise", this, *this),
      maxHeight (maximumHeight)
{
    edge.setLookAndFeel (&laf);
    viewport.getVerticalScrollBar().setLookAndFeel (&laf);
    viewport.setScrollBarThickness (defaultScrollBarThickness);

    maximiseButton.setToggleModeWithColourChange (true);
    maximiseButton.setToggleStateAndUpdateIcon (initiallyMaximised, true);

    addAndMakeVisible (maximiseButton);
    addAndMakeVisible (viewport);
    addAndMakeVisible (edge);
}

ResizableViewport::~ResizableViewport()
{
    if (auto* c = viewport.getViewedComponent())
        c->removeComponentListener (this);

    edge.setLookAndFeel (nullptr);
    viewport.getVerticalScrollBar().setLookAndFeel (nullptr);
}

//==============================================================================
void ResizableViewport::setViewedComponent (juce::Component* newComponent)
{
    if (auto* old = viewport.getViewedComponent())
        old->removeComponentListener (this);

    viewport.setViewedComponent (newComponent, true);

    if (newComponent != nullptr)
        newComponent->addComponentListener (this);
}

void ResizableViewport::setHeader (juce::Component* newHeader)
{
    if (header != nullptr)
        removeChildComponent (header);

    header = newHeader;

    if (header != nullptr)
        addAndMakeVisible (header);

    resized();
}

void ResizableViewport::setScrollBarThickness (int thickness)
{
    viewport.setScrollBarThickness (thickness);
    resized();
}

void ResizableViewport::maximise()
{
    auto* viewed = viewport.getViewedComponent();

    if (viewed == nullptr)
        return;

    const auto headerHeight = header != nullptr ? header->getHeight() : 0;
    auto h = juce::jmin (viewed->getHeight() + footerHeight + headerHeight + footerHeight, maxHeight - maximisedHeightMargin);
    auto w = juce::jmin (viewed->getWidth() + 2 * footerHeight, maximumWidth);

    // Inside a window the view also leaves room around it; alone it has no top level to fit.
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
    {
        h = juce::jmin (h, top->getHeight() - topLevelMargin);
        w = juce::jmin (w, top->getWidth() - topLevelMargin);
    }

    setName (viewed->getName());

    // The enclosing popup follows this view's size and places itself again, which closes a
    // popup without anchor, and this view with it.
    juce::Component::SafePointer<ResizableViewport> self (this);
    setSize (juce::jmax (0, w), juce::jmax (0, h));

    if (self == nullptr)
        return;

    edge.setVisible (false);

    // A detached popup stays where the user put it (and may have outlived its anchor, whose
    // loss would close it); placing an attached one can close it too, and this view with it.
    if (juce::Component::SafePointer<FloatingTilePopup> popup = findParentComponentOfClass<FloatingTilePopup>())
    {
        if (! popup->isDetached())
            popup->updatePosition();

        if (popup != nullptr)
            popup->repaint();
    }
}

//==============================================================================
juce::Path ResizableViewport::createPath (const juce::String&)
{
    // Two corners pointing apart, drawn as one outline: the view grows to its content.
    juce::Path p;
    p.startNewSubPath (0.0f, 0.0f);
    p.lineTo (0.4f, 0.0f);
    p.lineTo (0.25f, 0.15f);
    p.lineTo (0.85f, 0.75f);
    p.lineTo (1.0f, 0.6f);
    p.lineTo (1.0f, 1.0f);
    p.lineTo (0.6f, 1.0f);
    p.lineTo (0.75f, 0.85f);
    p.lineTo (0.15f, 0.25f);
    p.lineTo (0.0f, 0.4f);
    p.closeSubPath();
    return p;
}

void ResizableViewport::resized()
{
    auto area = getLocalBounds();

    if (header != nullptr)
        header->setBounds (area.removeFromTop (header->getHeight()));

    area.removeFromLeft (viewport.getScrollBarThickness());

    auto footer = area.removeFromBottom (footerHeight);
    const auto buttonSize = juce::jmin (footerHeight, footer.getHeight(), footer.getWidth());
    maximiseButton.setBounds (footer.removeFromRight (buttonSize).reduced (1));
    edge.setBounds (footer.reduced (5));

    viewport.setBounds (area);
}

void ResizableViewport::parentHierarchyChanged()
{
    if (isMaximised())
        maximise();
}

void ResizableViewport::buttonClicked (juce::Button* b)
{
    if (b != &maximiseButton)
        return;

    if (maximiseButton.getToggleState())
    {
        storedHeight = getHeight();
        maximise();
    }
    else
    {
        setSize (getWidth(), storedHeight);
        edge.setVisible (true);
    }
}

void ResizableViewport::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    if (wasResized && &c == viewport.getViewedComponent() && isMaximised())
        maximise();
}

} // namespace orvo
