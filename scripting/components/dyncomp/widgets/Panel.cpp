#include "scripting/components/dyncomp/widgets/Panel.h"

#include "ui/css/ComponentStyleProperties.h"

namespace orvo::dyncomp
{

Panel::Panel (Data::Ptr d, const juce::ValueTree& node)
    : Base (d, node)
{
    auto* handler = data->getDrawActionHandler (node);

    if (handler == nullptr)
    {
        ownHandler = std::make_unique<DrawActions::Handler>();
        handler = ownHandler.get();
    }

    panel = std::make_unique<BorderPanel> (handler);

    // With a script's drawing handler the panel shows what the paint routine drew.
    panel->isUsingCustomImage = ownHandler == nullptr;
    simple_css::ComponentStyleProperties::setCustomType (*panel, simple_css::Selector (simple_css::ElementType::Panel));
    addAndMakeVisible (*panel);

    initialiseWrapperCSS();
}

Panel::~Panel()
{
    removeChildComponent (panel.get());
    panel = nullptr;
}

void Panel::resized()
{
    panel->setBounds (getLocalBounds());
}

} // namespace orvo::dyncomp
