/*
 * Hosts child components in a CSS flex viewport. Changes to the children are only recorded and
 * then trigger an async update, so several changes in a row share one layout pass in
 * handleAsyncUpdate. The style sheet comes from a CSS root among the parents, so it is fetched in
 * resized and not in the constructor.
 */
#include "scripting/components/dyncomp/widgets/FlexBox.h"

#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"

namespace orvo::dyncomp
{

FlexBox::FlexBox (Data::Ptr d, const juce::ValueTree& node)
    : Base (d, node)
{
    viewport = std::make_unique<simple_css::FlexboxViewport> (simple_css::Selector ("#" + getNodeId()));
    simple_css::ComponentStyleProperties::writeClassSelectors (*viewport, { simple_css::Selector (".scriptviewport") }, true);
    addAndMakeVisible (*viewport);

    initialiseWrapperCSS();
}

FlexBox::~FlexBox()
{
    // A pending update would otherwise rebuild the layout of a viewport that is gone.
    cancelPendingUpdate();

    // The children are removed from the content before it goes.
    for (int i = 0; i < getNumChildBases(); ++i)
        viewport->removeFlexItem (*getChildBase (i));

    removeChildComponent (viewport.get());
    viewport = nullptr;
}

void FlexBox::addOrRemoveChild (Ptr child, bool shouldAdd)
{
    if (shouldAdd)
        viewport->addFlexItem (*child);
    else
        viewport->removeFlexItem (*child);

    triggerAsyncUpdate();
}

void FlexBox::setChildBounds (Ptr child, juce::Rectangle<int> bounds)
{
    // A size of zero keeps the earlier default: bounds of 120 by 0 set the width to 120 and leave
    // the height alone.
    if (bounds.getWidth() > 0)
        child->getProperties().set ("defaultWidth", bounds.getWidth());

    if (bounds.getHeight() > 0)
        child->getProperties().set ("defaultHeight", bounds.getHeight());

    triggerAsyncUpdate();
}

void FlexBox::setChildVisible (Ptr child, bool shouldBeVisible)
{
    auto& state = viewport->getContent().childVisibility[child.get()];
    state.visible = shouldBeVisible;
    state.hidden = ! shouldBeVisible;
    state.alwaysIncluded = false;
    triggerAsyncUpdate();
}

void FlexBox::handleAsyncUpdate()
{
    viewport->rebuildLayout();
}

void FlexBox::resized()
{
    // Tried at each resize until a root is found, then not again.
    if (! cssGiven)
    {
        if (auto* root = simple_css::CSSRootComponent::findInParents (this))
        {
            viewport->setCSS (root->css);
            cssGiven = true;
        }
    }

    // JUCE does not call resized for unchanged bounds, so the layout is rebuilt directly in that
    // case.
    if (viewport->getBounds() == getLocalBounds())
        viewport->rebuildLayout();
    else
        viewport->setBounds (getLocalBounds());
}

} // namespace orvo::dyncomp
