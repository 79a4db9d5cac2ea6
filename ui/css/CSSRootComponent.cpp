#include "ui/css/CSSRootComponent.h"

namespace orvo::simple_css
{

CSSRootComponent::CSSRootComponent()
    : stateWatcher (*this, animator)
{
    css.setAnimator (&animator);
}

CSSRootComponent::~CSSRootComponent()
{
    masterReference.clear();
}

CSSRootComponent* CSSRootComponent::findInParents (juce::Component* c)
{
    for (; c != nullptr; c = c->getParentComponent())
        if (auto* root = dynamic_cast<CSSRootComponent*> (c))
            return root;

    return nullptr;
}

} // namespace orvo::simple_css
