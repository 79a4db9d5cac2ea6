/*
 * Binds a toggle button to one processor attribute and keeps the two in step. A click arrives
 * through the button's own listener callback and goes to the macro slot and the attribute, while
 * updateValue() brings the attribute back into the toggle state. Presses are also routed to the
 * assignment menu, the touch-and-hold timer and an optional popup.
 */
#include "ui/controls/OvToggleButton.h"

#include "engine/main_controller/MainController.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"

namespace orvo
{

OvToggleButton::OvToggleButton (const juce::String& nameToUse)
    : MomentaryToggleButton (nameToUse)
{
    // Added hidden; resized() stretches the tag over the whole button.
    addChildComponent (getNumberTag());
    addListener (this);
    setWantsKeyboardFocus (false);

    setColour (0xff123533, juce::Colour (0x66333333));
    setColour (0xff123534, juce::Colour (0xfb111111));
    setColour (0xff123535, juce::Colours::white.withAlpha (0.3f));
}

OvToggleButton::~OvToggleButton()
{
    // The look-and-feel is detached here because the owned one is destroyed with the members,
    // before the Component base.
    removeListener (this);
    setLookAndFeel (nullptr);
}

void OvToggleButton::setLookAndFeelOwned (juce::LookAndFeel* laf)
{
    // The new look-and-feel is set before the old one is deleted, so the button does not refer to
    // a deleted object in between.
    setLookAndFeel (laf);
    ownedLookAndFeel.reset (laf);
}

void OvToggleButton::setPopupData (const juce::var& newPopupData, juce::Rectangle<int> newPopupPosition)
{
    popupData = newPopupData;
    popupPosition = newPopupPosition;
}

//==============================================================================
void OvToggleButton::setup (Processor* p, int parameterIndex, const juce::String& controlName)
{
    MacroControlledObject::setup (p, parameterIndex, controlName);

    if (p != nullptr)
        if (auto* laf = p->getMainController()->getGlobalLookAndFeel())
            setLookAndFeel (laf);

    GlobalOrvoLookAndFeel::setDefaultColours (*this);
}

void OvToggleButton::updateValue (juce::NotificationType)
{
    auto* p = getProcessor();

    if (p == nullptr)
        return;

    setEnabled (! isLocked());
    // An attribute of 0.5 counts as on, 0.49 as off. The state is set only when it differs, with
    // the stored notification type and not the argument.
    const auto on = p->getAttribute (getParameter()) >= 0.5f;

    if (on != getToggleState())
        setToggleState (on, notificationType);
}

ValueToTextConverter OvToggleButton::getValueToTextConverter() const
{
    ValueToTextConverter c (juce::StringArray { "Off", "On" });
    c.stepSize = 0.01;
    return c;
}

void OvToggleButton::buttonClicked (juce::Button*)
{
    if (getProcessor() == nullptr)
        return;

    const auto on = getToggleState();
    moveMacroWithControl (on ? 1.0 : 0.0);

    // The macro is moved in either case, but the attribute is written only if checkLearnMode()
    // returns false.
    if (! checkLearnMode())
        setAttributeWithUndo (on ? 1.0f : 0.0f);
}

//==============================================================================
void OvToggleButton::mouseDown (const juce::MouseEvent& e)
{
    // Returning before the base class sees the press keeps it from starting a click.
    if (! e.mods.isLeftButtonDown())
    {
        showAssignmentMenu();
        return;
    }

    checkLearnMode();

    if (auto* p = getProcessor())
        p->getMainController()->setControlTouched();

    startTouch (e.getPosition());
    MomentaryToggleButton::mouseDown (e);

    if (popupData.isObject())
        FloatingTilePopupHooks::togglePopup (*this, popupData, popupPosition, currentPopup);
}

void OvToggleButton::mouseUp (const juce::MouseEvent& e)
{
    // Ends the hold detection, so a short press does not open the menu after its release.
    abortTouch();
    MomentaryToggleButton::mouseUp (e);
}

void OvToggleButton::resized()
{
    MomentaryToggleButton::resized();
    getNumberTag().setBounds (getLocalBounds());
}

void OvToggleButton::touchAndHoldAction (juce::Point<int>)
{
    showAssignmentMenu();
}

} // namespace orvo
