#include "scripting/processors/wrappers/DynamicComponentWrapper.h"

#include "scripting/processors/ScriptContentComponent.h"
#include "ui/css/ComponentStyleProperties.h"

namespace orvo::ScriptCreatedComponentWrappers
{

//==============================================================================
DynamicComponentWrapper::WrapperComponent::WrapperComponent (ScriptDynamicContainer& c)
    : container (&c)
{
    c.getDataBroadcaster().addListener (*this, [] (WrapperComponent& w, dyncomp::Data::Ptr d)
    {
        w.setData (d);
    }, true);
}

DynamicComponentWrapper::WrapperComponent::~WrapperComponent()
{
    if (auto* c = container.get())
        c->getDataBroadcaster().removeListener (this);

    root = nullptr;
    masterReference.clear();
}

void DynamicComponentWrapper::WrapperComponent::setData (dyncomp::Data::Ptr newData)
{
    // The previous root goes first: it is deleted, not kept beside the new one.
    if (root != nullptr)
        removeChildComponent (root.get());

    root = nullptr;

    if (newData != nullptr && newData->getRootTree().isValid())
    {
        root = new dyncomp::Root (newData);
        simple_css::ComponentStyleProperties::setInlineStyle (*root, "background-color:transparent;");
        addAndMakeVisible (root.get());
    }

    resized();
}

void DynamicComponentWrapper::WrapperComponent::resized()
{
    if (root != nullptr)
        root->setBounds (getLocalBounds());
}

//==============================================================================
DynamicComponentWrapper::DynamicComponentWrapper (ScriptContentComponent* contentComponent, ScriptDynamicContainer* container, int index)
    : ScriptCreatedComponentWrapper (contentComponent, index)
{
    realComponent.reset (new WrapperComponent (*container));
    applyInitialProperties();
}

DynamicComponentWrapper::~DynamicComponentWrapper() = default;

DynamicComponentWrapper::WrapperComponent* DynamicComponentWrapper::getWrapperComponent() const
{
    return dynamic_cast<WrapperComponent*> (realComponent.get());
}

} // namespace orvo::ScriptCreatedComponentWrappers
