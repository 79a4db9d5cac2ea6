/*
 * Links the selected item id with one processor attribute in both directions. updateValue reads
 * the attribute and selects the id silently. A selection by the user arrives in comboBoxChanged,
 * because the box listens to itself, and goes on to the macro and the attribute. The mouse
 * handlers split a press between the host parameter's change gesture, the assignment menu and the
 * box's own popup.
 */
#include "ui/controls/OvComboBox.h"

#include "engine/main_controller/MainController.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"
#include "ui/data_editors/LatoFonts.h"

namespace orvo
{

OvComboBox::OvComboBox (const juce::String& nameToUse)
    : SubmenuComboBox (nameToUse),
      font (LatoFonts::getRegular (13.0f))
{
    addChildComponent (getNumberTag());
    addListener (this);
    setWantsKeyboardFocus (false);

    setColour (0xff123533, juce::Colour (0x66333333));
    setColour (0xff123534, juce::Colour (0xfb111111));
    setColour (0xff123535, juce::Colours::white.withAlpha (0.3f));
    setColour (0xff123536, juce::Colours::white);
}

OvComboBox::~OvComboBox()
{
    removeListener (this);
    setLookAndFeel (nullptr);
}

bool OvComboBox::containsItemId (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.itemID == id)
            return true;

        if (item.subMenu != nullptr && containsItemId (*item.subMenu, id))
            return true;
    }

    return false;
}

//==============================================================================
void OvComboBox::setup (Processor* p, int parameterIndex, const juce::String& controlName)
{
    MacroControlledObject::setup (p, parameterIndex, controlName);

    if (p != nullptr)
        if (auto* laf = p->getMainController()->getGlobalLookAndFeel())
            setLookAndFeel (laf);

    GlobalOrvoLookAndFeel::setDefaultColours (*this);
}

void OvComboBox::updateValue (juce::NotificationType)
{
    auto* p = getProcessor();

    if (p == nullptr)
        return;

    setEnabled (! isLocked());
    // With a notification the selection would come back through comboBoxChanged and be written to
    // the attribute again as an undoable step.
    setSelectedId (juce::roundToInt (p->getAttribute (getParameter())), juce::dontSendNotification);
}

juce::NormalisableRange<double> OvComboBox::getRange() const
{
    return { 1.0, (double) getNumItems(), 1.0, 1.0, false };
}

ValueToTextConverter OvComboBox::getValueToTextConverter() const
{
    // The extra first entry fills index 0, so that ids counted from 1 match the positions: id 1
    // finds the text of the first item.
    juce::StringArray items { "Nothing" };

    for (int i = 0; i < getNumItems(); ++i)
        items.add (getItemText (i));

    ValueToTextConverter c (items);
    c.stepSize = 0.01;
    return c;
}

void OvComboBox::comboBoxChanged (juce::ComboBox*)
{
    const auto id = getSelectedId();

    // JUCE reports id 0 when nothing is selected, and that is no value for the attribute.
    if (id == 0 || getProcessor() == nullptr)
        return;

    moveMacroWithControl ((double) id);

    // The macro has already been moved here; the attribute is left alone when checkLearnMode
    // returns true.
    if (! checkLearnMode())
        setAttributeWithUndo ((float) id);
}

//==============================================================================
void OvComboBox::mouseDown (const juce::MouseEvent& e)
{
    // The gesture opens before the button is tested, since mouseUp closes it whichever button was
    // pressed.
    if (auto* hp = getPluginParameter())
        hp->beginChangeGesture();

    if (! e.mods.isLeftButtonDown())
    {
        showAssignmentMenu();
        return;
    }

    checkLearnMode();

    if (auto* p = getProcessor())
        p->getMainController()->setControlTouched();

    startTouch (e.getPosition());
    SubmenuComboBox::mouseDown (e);
}

void OvComboBox::mouseUp (const juce::MouseEvent& e)
{
    if (auto* hp = getPluginParameter())
        hp->endChangeGesture();

    abortTouch();
    SubmenuComboBox::mouseUp (e);
}

void OvComboBox::mouseDrag (const juce::MouseEvent& e)
{
    SubmenuComboBox::mouseDrag (e);
}

void OvComboBox::resized()
{
    SubmenuComboBox::resized();
    getNumberTag().setBounds (getLocalBounds());
}

void OvComboBox::touchAndHoldAction (juce::Point<int>)
{
    showAssignmentMenu();
}

} // namespace orvo
