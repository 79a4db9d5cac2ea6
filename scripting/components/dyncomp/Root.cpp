/*
 * Paints the CSS body box behind a dynamic component tree, and draws nothing unless both a style
 * sheet and a CSS root component among its parents are found.
 */
#include "scripting/components/dyncomp/Root.h"

#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/css/Renderer.h"

namespace orvo::dyncomp
{

Root::Root (Data::Ptr d)
    : Base (d, d->getRootTree())
{
    simple_css::ComponentStyleProperties::setCustomType (*this, simple_css::Selector (simple_css::ElementType::Body));
    simple_css::ComponentStyleProperties::setInlineStyle (*this, "background-color:transparent;");
}

Root::~Root() = default;

void Root::paint (juce::Graphics& g)
{
    auto sheet = getStyleSheet();

    if (sheet == nullptr)
        return;

    auto* root = simple_css::CSSRootComponent::findInParents (this);

    if (root == nullptr)
        return;

    simple_css::Renderer r (this, root->stateWatcher);
    // The watcher is given the current pseudo-class state first, so the box is drawn after the
    // state check.
    root->stateWatcher.checkChanges (r.getTarget(), sheet, r.getPseudoClassState());
    r.drawBackground (g, getLocalBounds().toFloat(), sheet);
}

} // namespace orvo::dyncomp
