/*
 * Keeps a toggle button and its node's value in step in both directions. Incoming values set the
 * button silently, while a click writes to the data. Exclusivity within a radio group is carried
 * through the data as well, by a walk over the component tree from the root.
 */
#include "scripting/components/dyncomp/widgets/Button.h"

#include "scripting/components/dyncomp/Root.h"

namespace orvo::dyncomp
{

namespace
{
    // Visits parents before their children, depth first; b itself is not passed to f.
    void forEachBase (Base& b, const std::function<void (Base&)>& f)
    {
        for (int i = 0; i < b.getNumChildBases(); ++i)
        {
            auto* c = b.getChildBase (i);
            f (*c);
            forEachBase (*c, f);
        }
    }
}

Button::Button (Data::Ptr d, const juce::ValueTree& node)
    : WrapperBase (d, node, { "text", "radioGroupId" })
{
    widget.setTooltip (getTooltipText());

    const auto momentary = (bool) Data::getPropertyOrDefault (node, "isMomentary");
    widget.setIsMomentary (momentary);
    widget.setClickingTogglesState (! momentary);
    widget.setTriggeredOnMouseDown ((bool) Data::getPropertyOrDefault (node, "setValueOnClick"));
    widget.addListener (this);

    initialiseWrapperCSS();
}

Button::~Button()
{
    widget.removeListener (this);
}

void Button::updateFromData (const juce::var& newValue)
{
    // Without a notification, so that a value from the data does not come back as a click.
    widget.setToggleState ((bool) newValue, juce::dontSendNotification);
}

void Button::updateWrapperProperty (const juce::Identifier& id, const juce::var& newValue)
{
    if (id == juce::Identifier ("text"))
        widget.setButtonText (Data::toText (newValue));
    else if (id == juce::Identifier ("radioGroupId"))
        widget.setRadioGroupId (Data::toInt (newValue), juce::dontSendNotification);
}

void Button::buttonClicked (juce::Button*)
{
    data->setValue (dataTree, widget.getToggleState());

    const auto group = getRadioGroup();

    if (group == 0)
        return;

    // The walk starts at the root, so group members under different parents are found too.
    auto* root = findParentComponentOfClass<Root>();

    if (root == nullptr)
        return;

    forEachBase (*root, [this, group] (Base& b)
    {
        // With A and B in group 3, a click on B writes B's state above and then false for A; B is
        // skipped here, or its new value would be lost.
        if (auto* other = dynamic_cast<Button*> (&b); other != nullptr && other != this && other->getRadioGroup() == group)
            data->setValue (other->getValueTree(), false);
    });
}

} // namespace orvo::dyncomp
