#include "ui/multipage/elements/LabelledComponent.h"

#include "ui/multipage/PropertyIds.h"
#include "ui/css/ComponentStyleProperties.h"

namespace orvo::multipage::factory
{

using simple_css::ComponentStyleProperties;

LabelledComponent::LabelledComponent (Dialog& d, int w, const juce::var& description, juce::Component* c)
    : PageBase (d, w, description),
      component (c)
{
    hasLabel = ! (bool) description[PropertyId::NoLabel];

    if (! hasLabel)
    {
        addFlexItem (*component);
        setSingleChildWrapper (true);
        updateStyleSheetInfo (true);
        ComponentStyleProperties::setInlineStyle (*component, "flex-grow: 1; height: 32px;width: 100%;");
        changeClass (simple_css::Selector (".no-label"), true);
    }
    else
    {
        ComponentStyleProperties::setInlineStyle (*this, "display: flex; flex-direction: row; width: 100%; height: auto; gap: 10px;");
        textElementType = (int) simple_css::ElementType::Label;
        label = description[PropertyId::Text].toString();
        labelDisplay = addTextElement ({}, label);
        addFlexItem (*component);
        ComponentStyleProperties::setInlineStyle (*component, "flex-grow: 1; height: 32px;");
    }

    if (auto* obj = infoObject.getDynamicObject(); obj != nullptr && ! obj->hasProperty (PropertyId::Enabled))
        obj->setProperty (PropertyId::Enabled, true);

    required = (bool) description[PropertyId::Required];

    setWantsKeyboardFocus (false);
    setInterceptsMouseClicks (false, true);
}

LabelledComponent::~LabelledComponent()
{
    // The input goes first: listeners of it may still reach this element.
    if (component != nullptr)
        removeChildComponent (component.get());

    component.reset();
}

juce::Result LabelledComponent::loadFromInfoObject (const juce::var& description)
{
    label = description[PropertyId::Text].toString();

    if (auto* t = dynamic_cast<juce::SettableTooltipClient*> (component.get()))
        t->setTooltip (description[PropertyId::Tooltip].toString());

    if (hasLabel && labelDisplay != nullptr)
    {
        labelDisplay->setText (label);

        if (label.isEmpty())
            childVisibility[labelDisplay] = { false, true, false };
        else
            childVisibility.erase (labelDisplay);
    }

    return juce::Result::ok();
}

void LabelledComponent::postInit()
{
    if (infoObject.hasProperty (PropertyId::Enabled))
        enabled = (bool) infoObject[PropertyId::Enabled];

    loadFromInfoObject (infoObject);

    if ((initValue.isVoid() || initValue.isUndefined()) && (bool) infoObject[PropertyId::UseInitValue]
        && ! stateObject.hasProperty (id))
        initValue = infoObject[PropertyId::InitValue];

    if (auto* obj = infoObject.getDynamicObject(); obj != nullptr && ! obj->hasProperty (PropertyId::Code))
        obj->setProperty (PropertyId::Code, "");

    init();

    component->setEnabled (enabled);
    repaint();
}

void LabelledComponent::resized()
{
    PageBase::resized();

    if (auto* b = getHelpButton())
        applyButtonColours (*b);
}

} // namespace orvo::multipage::factory
