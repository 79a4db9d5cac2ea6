/*
 * Binds a control to one module attribute, or to a custom automation slot, and keeps the
 * connection consistent across macros, MIDI controllers, MPE and the host. setup() must run first:
 * nearly every path reaches the controller and the macro broadcaster through the weakly held
 * processor and does nothing once that is gone. Attribute changes come back through the forwarder
 * into updateValue(), while user changes leave through setAttributeWithUndo(), checkLearnMode() or
 * moveMacroWithControl(). The menu is built and applied by two methods that share the MenuItem
 * number ranges, so both must change together.
 */
#include "ui/controls/MacroControlledObject.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/automation/MPEData.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/scripts/JavascriptProcessorBase.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "ui/controls/ScriptedLookAndFeelHooks.h"
#include "ui/css/StyleSheetLookAndFeel.h"
#include "ui/data_editors/PopupLookAndFeel.h"

namespace orvo
{

namespace
{
using ControllerKey = MidiControllerAutomationHandler::ControllerKey;

constexpr int numControllerNumbers = 128;

// The framework colours a control hands its number tag.
constexpr int frameworkColourIds[] = { (int) 0xff123535, (int) 0xff123533, (int) 0xff123534, (int) 0xff123536 };

// A key for any channel passes whatever its number. Otherwise the channel must be below
// numChannelRows and the number within 0..127, so 127 passes and 128 fails.
bool isValidController (ControllerKey key) noexcept
{
    return key.channel == ControllerKey::anyChannel
        || (key.channel < MidiControllerAutomationHandler::numChannelRows && juce::isPositiveAndBelow ((int) key.ccNumber, numControllerNumbers));
}
} // namespace

//==============================================================================
MacroControlledObject::UndoableControlEvent::UndoableControlEvent (Processor* p, int index, float oldV, float newV)
    : processor (p),
      parameterIndex (index),
      newValue (newV),
      oldValue (oldV)
{
}

// The processor is held weakly because the undo history can outlive the module. Returning false
// tells the undo manager that the action could not be carried out.
bool MacroControlledObject::UndoableControlEvent::perform()
{
    auto* p = processor.get();

    if (p == nullptr)
        return false;

    p->setAttribute (parameterIndex, newValue, dispatch::DispatchType::async);
    return true;
}

bool MacroControlledObject::UndoableControlEvent::undo()
{
    // A false result here makes the undo manager clear its history, as the remaining steps can no
    // longer be relied on.
    auto* p = processor.get();

    if (p == nullptr)
        return false;

    p->setAttribute (parameterIndex, oldValue, dispatch::DispatchType::async);
    return true;
}

//==============================================================================
MacroControlledObject::AttributeForwarder::AttributeForwarder (MacroControlledObject& ownerToUse, dispatch::RootObject& root)
    : Processor::AttributeListener (root),
      owner (ownerToUse)
{
}

// The processor is compared as well as the index, so a change reported for a module the control is
// no longer bound to does not refresh it.
void MacroControlledObject::AttributeForwarder::attributeChanged (Processor* p, juce::uint16 attributeIndex)
{
    if (p == owner.processor.get() && (int) attributeIndex == owner.parameter)
        owner.updateValue (juce::sendNotificationSync);
}

//==============================================================================
MacroControlledObject::MacroControlledObject()
    : numberTag (std::make_unique<NumberTag> (3.0f, 14.0f, juce::Colour (numberTagColour)))
{
    numberTag->setVisible (false);
}

MacroControlledObject::~MacroControlledObject()
{
    // The tag is destroyed before its look-and-feel, because JUCE asserts when a look is deleted
    // while a component still refers to it.
    numberTag = nullptr;
    numberTagLookAndFeel = nullptr;
    stopListening();
    pluginParameter = nullptr;
    modulationData = nullptr;
}

// Undoes the registrations made by setup(). Both sources are held weakly, so a module or
// broadcaster that was deleted first is skipped. Calling it twice is harmless, as the members are
// null after the first call.
void MacroControlledObject::stopListening()
{
    if (auto* p = processor.get())
        if (attributeListener != nullptr)
            p->removeAttributeListener (attributeListener.get(), dispatch::DispatchType::send);

    attributeListener = nullptr;

    // The broadcaster is remembered from setup() instead of being looked up again, since the
    // lookup goes through the processor, which may already be gone.
    if (auto* b = listenedBroadcaster.get())
        b->removeMacroConnectionListener (this);

    listenedBroadcaster = nullptr;
}

// Null while the control is unbound and after its module was deleted. A non-null result therefore
// also proves that the processor is alive, which some callers rely on.
MainController* MacroControlledObject::getMainController() const
{
    auto* p = processor.get();
    return p != nullptr ? p->getMainController() : nullptr;
}

MacroControlBroadcaster* MacroControlledObject::getBroadcaster() const
{
    auto* mc = getMainController();
    return mc != nullptr ? mc->getMainSynthChain() : nullptr;
}

//==============================================================================
void MacroControlledObject::setup (Processor* p, int parameterIndex, const juce::String& newName)
{
    // Has to come before processor is replaced, because the listener must be removed from the
    // module it was added to.
    stopListening();

    processor = p;
    name = newName;

    if (p == nullptr)
        return;

    if (parameterIndex != -1)
    {
        attributeListener = std::make_unique<AttributeForwarder> (*this, p->getMainController()->getRootDispatcher());
        parameter = parameterIndex;

        const auto index = (juce::uint16) parameterIndex;
        p->addAttributeListener (attributeListener.get(), &index, 1, dispatch::DispatchType::async);
    }

    // Needs the new processor and parameter, so it follows both assignments.
    updatePluginParameterLink();

    // The look a script gives the number tag. Setup may run off the message thread, where
    // the tag (a component) is neither touched nor weakly referenced: it takes its look on
    // the message thread, unless this object is gone by then.
    auto* mc = p->getMainController();

    // The object comes in as an argument and is not captured, so the same lambda serves the direct
    // call and the delayed one, where the target supplies the object if it still exists.
    const auto giveNumberTagItsLook = [mc] (MacroControlledObject& o)
    {
        // The tag lets go of its old look first, because the assignment below deletes that look.
        if (o.numberTagLookAndFeel != nullptr)
            o.numberTag->setLookAndFeel (nullptr);

        o.numberTagLookAndFeel = ScriptedLookAndFeelHooks::createForNumberTag (mc);

        // Without a scripted look the tag keeps the one it inherits from its parent.
        if (auto* laf = o.numberTagLookAndFeel.get())
            o.numberTag->setLookAndFeel (laf);
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
        giveNumberTagItsLook (*this);
    else
        numberTagTarget.callAsync (giveNumberTagItsLook);

    if (auto* b = getBroadcaster())
    {
        b->addMacroConnectionListener (this);
        listenedBroadcaster = b;
    }

    updateValue (juce::sendNotificationSync);
}

// The id is stored first because the host link, the automation index and the macro lookup all read
// it. The slot found for the old binding may differ from the new one, so the tag is brought up to
// date at the end.
void MacroControlledObject::setCustomAutomationId (const juce::Identifier& newCustomId)
{
    customId = newCustomId;
    updatePluginParameterLink();
    updateValue (juce::sendNotificationSync);

    const auto slot = getMacroIndex();

    if (slot != -1 && processor.get() != nullptr)
        addToMacroController (slot);
    else
        removeFromMacroController();
}

//==============================================================================
void MacroControlledObject::setAttributeWithUndo (float newValue, bool useCustomOldValue, float customOldValue)
{
    auto* p = processor.get();

    if (p == nullptr)
        return;

    if (useUndoManagerForEvents)
    {
        // A caller that has already changed the attribute can pass the value to return to. If the
        // attribute now reads 0.7 but the change began at 0.2, passing 0.2 makes one undo go back
        // to 0.2.
        const auto oldValue = useCustomOldValue ? customOldValue : p->getAttribute (parameter);
        // The undo manager takes ownership of the action and calls its perform() at once, so this
        // line also writes the new value.
        p->getMainController()->getControlUndoManager()->perform (new UndoableControlEvent (p, parameter, oldValue, newValue));
    }
    else
    {
        p->setAttribute (parameter, newValue, dispatch::DispatchType::async);
    }
}

bool MacroControlledObject::checkLearnMode()
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return false;

    const auto learningSlot = mc->getMacroManager().getMacroParameterLearnIndex();

    // No slot is waiting for a parameter, so the caller goes on to write the attribute itself.
    if (learningSlot == -1)
        return false;

    // The processor needs no check of its own here: getMainController() would have returned null
    // without it.
    if (auto* chain = mc->getMainSynthChain())
        chain->connectParameterToMacro (learningSlot, processor->getId(), parameter, name,
                                        getValueToTextConverter(), getRangeWithSliderSkew(), true);

    return true;
}

void MacroControlledObject::moveMacroWithControl (double controlValue)
{
    auto* mc = getMainController();
    auto* chain = mc != nullptr ? mc->getMainSynthChain() : nullptr;

    if (chain == nullptr)
        return;

    const auto slot = chain->findMacroForParameter (processor.get(), parameter);

    if (slot == -1 || isReadOnly())
        return;

    // The value is clamped and then scaled to the macro's range. With a linear range of 0..10, a
    // control value of 2.5 becomes 0.25 and sets the macro to a quarter of maxMacroValue; 12 is
    // clamped to 10 and sets it to the full maxMacroValue.
    const auto range = getRange();
    const auto normalised = range.convertTo0to1 (juce::jlimit (range.start, range.end, controlValue));
    chain->setMacroControl (slot, (float) (MacroControlBroadcaster::maxMacroValue * normalised), juce::sendNotificationAsync);

    // The instrument processor is the controller; a test controller has no host side.
    if (auto* host = dynamic_cast<juce::AudioProcessor*> (mc))
        host->updateHostDisplay (juce::AudioProcessor::ChangeDetails().withParameterInfoChanged (false));
}

//==============================================================================
int MacroControlledObject::getAutomationIndex() const
{
    // The result belongs to one of two separate number spaces, so code that compares or stores it
    // must also know whether customId is valid. A negative result means that there is no slot to
    // connect.
    if (! customId.isValid())
        return parameter;

    auto* mc = getMainController();
    return mc != nullptr ? mc->getUserPresetHandler().getCustomAutomationIndex (customId.toString()) : -1;
}

// Asks the broadcaster afresh on each call. The macroIndex member is the slot the number tag
// currently shows, which is updated separately by addToMacroController() and
// removeFromMacroController().
int MacroControlledObject::getMacroIndex() const
{
    auto* b = getBroadcaster();

    if (b == nullptr)
        return -1;

    return customId.isValid() ? b->findMacroForCustomAutomation (customId)
                              : b->findMacroForParameter (processor.get(), parameter);
}

bool MacroControlledObject::isReadOnly() const
{
    auto* b = getBroadcaster();
    const auto slot = getMacroIndex();

    if (b == nullptr || slot == -1)
        return false;

    if (auto* data = b->getMacroControlData (slot))
        if (auto* entry = data->findParameter (processor.get(), getAutomationIndex()))
            return entry->isReadOnly();

    // A slot drives the control but holds no matching entry, so the control counts as read-only
    // and the user cannot move it against the macro.
    return true;
}

// A disabled control is locked even without a processor. An enabled one without a processor is not
// locked, as nothing drives it.
bool MacroControlledObject::isLocked() const
{
    if (! controlEnabled)
        return true;

    if (processor.get() == nullptr)
        return false;

    return getMacroIndex() != -1 && isReadOnly();
}

//==============================================================================
void MacroControlledObject::updatePluginParameterLink()
{
    auto* p = processor.get();

    if (p == nullptr)
        return;

    // The kind keeps the two number spaces apart: custom slot 3 and scripted control 3 share the
    // index 3 but are different host parameters, so both values must match below.
    const auto kind = customId.isValid() ? (int) OrvoPluginParameterBase::customAutomationKind
                                         : (int) OrvoPluginParameterBase::scriptedControlKind;
    const auto index = customId.isValid() ? getAutomationIndex() : parameter;

    // The old link is kept for comparison, so that the host is told about changed parameter info
    // only when the link really moves. Relinking the same parameter stays silent.
    auto* previous = pluginParameter.get();
    pluginParameter = nullptr;

    auto* host = dynamic_cast<juce::AudioProcessor*> (p->getMainController());
    auto* script = dynamic_cast<JavascriptProcessorBase*> (p);

    // Host parameters are searched only for the front interface script, and only when the
    // controller is itself an audio processor. In other cases the link stays null.
    if (host != nullptr && script != nullptr && script->isFront())
    {
        for (auto* hostParameter : host->getParameters())
        {
            if (auto* base = dynamic_cast<OrvoPluginParameterBase*> (hostParameter))
            {
                if (base->getParameterKind() == kind && base->getSourceIndex() == index)
                {
                    pluginParameter = base;
                    break;
                }
            }
        }
    }

    // Runs even when the link has not changed, because the macro assignment may have. This is why
    // the menu code calls this method again after connecting or disconnecting a slot.
    if (auto* linked = pluginParameter.get())
        linked->setMacroFree (getMacroIndex() == -1);

    if (pluginParameter.get() != previous && host != nullptr)
        host->updateHostDisplay (juce::AudioProcessor::ChangeDetails().withParameterInfoChanged (true));
}

juce::AudioProcessorParameter* MacroControlledObject::getPluginParameter() const
{
    auto* linked = pluginParameter.get();
    return linked != nullptr ? &linked->getHostParameter() : nullptr;
}

//==============================================================================
void MacroControlledObject::onMacroAssignmentChanged (int slot, Processor* p, int parameterIndex, bool wasAdded)
{
    // The broadcaster reports changes for other controls too, so this works out the index under
    // which this control would be reported and ignores the rest.
    const auto key = (customId.isValid() && processor.get() != nullptr) ? getAutomationIndex() : parameter;

    if (p != processor.get() || parameterIndex != key)
        return;

    // The index alone is ambiguous: attribute 3 and custom slot 3 of the same module both arrive
    // as 3. The entry tells which was meant. If the slot holds no such entry, this check is
    // skipped and the change is accepted.
    if (auto* b = getBroadcaster())
        if (auto* data = b->getMacroControlData (slot))
            if (auto* entry = data->findParameter (p, parameterIndex))
                if (entry->isCustomAutomation() != customId.isValid())
                    return;

    if (wasAdded)
        addToMacroController (slot);
    else
        removeFromMacroController();

    if (auto* c = asComponent())
        c->repaint();

    updateValue (juce::dontSendNotification);
}

// Slots count from 0 but the tag counts from 1, so slot 0 shows as 1. A repeated call for the same
// slot returns early.
void MacroControlledObject::addToMacroController (int newMacroIndex)
{
    if (macroIndex == newMacroIndex)
        return;

    numberTag->setNumber (newMacroIndex + 1);
    numberTag->setVisible (true);

    // The tag takes the control's own values for these colours each time a different slot is
    // assigned.
    if (auto* c = asComponent())
        for (auto id : frameworkColourIds)
            numberTag->setColour (id, c->findColour (id));

    macroIndex = newMacroIndex;
}

// Sets macroIndex to -1, the value that means no slot, so a later assignment to the same slot is
// not mistaken for a repeated one.
void MacroControlledObject::removeFromMacroController()
{
    if (macroIndex == -1)
        return;

    numberTag->setNumber (0);
    numberTag->setVisible (false);
    macroIndex = -1;
}

//==============================================================================
juce::NormalisableRange<double> MacroControlledObject::getRangeWithSliderSkew() const
{
    auto range = getRange();

    // This class is not a slider itself; the cast succeeds when the derived control also inherits
    // from juce::Slider. MIDI and macro connections then follow the same curve as the slider.
    if (auto* slider = dynamic_cast<const juce::Slider*> (this))
        range.skew = slider->getSkewFactor();

    return range;
}

// Connecting and disconnecting both use this name, so it must give the same text for the same
// binding or a slot's entry could not be found again.
juce::String MacroControlledObject::getMacroParameterName() const
{
    return customId.isValid() ? customId.toString() : name;
}

// The caller must have checked that a controller exists. Item ids are offset by
// firstControllerItem, so controller 7 gets id 407. A currentController of -1 ticks no item.
void MacroControlledObject::addControllerItems (juce::PopupMenu& menu, int currentController)
{
    auto& handler = *getMainController()->getMacroManager().getMidiControlAutomationHandler();

    for (int n = 0; n < numControllerNumbers; ++n)
    {
        if (! handler.isControllerNumberInPopup (n))
            continue;

        // In exclusive mode a controller that drives something already can't take another.
        const auto enabled = ! handler.isExclusiveMode() || handler.canAssignController (n);
        menu.addItem (firstControllerItem + n, handler.getControllerName (n), enabled, currentController == n);
    }
}

juce::PopupMenu MacroControlledObject::createAssignmentMenu()
{
    juce::PopupMenu menu;
    auto* mc = getMainController();
    auto* p = processor.get();

    if (mc == nullptr || p == nullptr)
        return menu;

    auto& handler = *mc->getMacroManager().getMidiControlAutomationHandler();
    const auto automationIndex = getAutomationIndex();
    const auto isLearning = handler.isLearning (p, automationIndex);
    const auto current = handler.findControllerForParameter (p, automationIndex);
    const auto currentNumber = isValidController (current) ? (int) current.ccNumber : -1;
    const auto group = handler.getControllerNamePrefix();
    const auto slot = getMacroIndex();

    // Controllers are offered only while no macro drives the control. Once the preset model has
    // custom automation slots, a control must also be bound to one by id: with four slots defined,
    // a plain attribute control gets no controller items here.
    if (slot == -1 && (mc->getUserPresetHandler().getNumCustomAutomationData() == 0 || customId.isValid()))
    {
        // Without a list of controller numbers set for the popup, the menu offers learning and a
        // submenu. With one, the numbers go straight into the menu and the learn item is left out.
        if (! handler.hasControllerNumbersInPopup())
        {
            menu.addItem (learnItem, "Learn " + group, true, isLearning);

            juce::PopupMenu controllers;
            addControllerItems (controllers, currentNumber);
            menu.addSubMenu ("Assign " + group, controllers);
        }
        else
        {
            menu.addSectionHeader ("Assign " + group);
            addControllerItems (menu, currentNumber);
        }
    }

    auto& mpe = handler.getMPEData();

    if (auto* c = asComponent())
    {
        // An MPE modulator is matched by the component's name plus a suffix, so a control named
        // Cutoff looks for CutoffMPE. handleAssignmentMenuResult() builds the same id and must
        // stay in step.
        const auto mpeId = c->getName() + "MPE";

        if (mpe.isMpeEnabled() && mpe.findMpeModulator (mpeId) != nullptr)
        {
            if (mpe.getUnconnectedModulatorIds (false).contains (mpeId))
                menu.addItem (addMpeItem, "Add MPE Gesture");
            else
                menu.addItem (removeMpeItem, "Remove MPE Gesture");
        }
    }

    // Stands outside the block above, so an existing controller can still be removed while a macro
    // drives the control.
    if (isValidController (current))
        menu.addItem (removeControllerItem, "Remove " + handler.getControllerName (current.ccNumber));

    auto* chain = mc->getMainSynthChain();

    if (mc->getMacroManager().areMacrosEnabled())
    {
        if (slot == -1)
        {
            menu.addSectionHeader ("Assign Macro");

            // Slots without a name are left out, but the id still comes from the slot index. If
            // slot 1 is unnamed, slot 2 keeps id 52.
            for (int i = 0; i < MacroControlBroadcaster::numMacroControls; ++i)
                if (auto* data = chain->getMacroControlData (i))
                    if (data->getMacroName().isNotEmpty())
                        menu.addItem (firstMacroItem + i, "Connect to " + data->getMacroName());
        }
        else if (auto* data = chain->getMacroControlData (slot))
        {
            menu.addItem (removeMacroItem, "Remove " + data->getMacroName());
        }
    }
    else if (slot != -1)
    {
        // With macros switched off no slot can be connected, but an existing connection can still
        // be removed.
        menu.addItem (removeMacroItem, "Remove Macro control");
    }

    // These ids share the number space of the items above, and their owner is asked first when a
    // result arrives, so an overlapping id would hide the built-in item.
    if (modulationData != nullptr)
        modulationData->addToPopupMenu (*this, menu);

    return menu;
}

// The control's own style sheet comes before the one held by its scripted look, and both come
// before the global look. The result can be null when no controller is reachable.
juce::LookAndFeel* MacroControlledObject::getAssignmentMenuLookAndFeel()
{
    if (auto* c = asComponent())
    {
        auto& own = c->getLookAndFeel();

        if (auto* css = dynamic_cast<simple_css::StyleSheetLookAndFeel*> (&own))
            return css;

        if (auto* holder = dynamic_cast<ScriptedLookAndFeelHooks::StyleSheetHolder*> (&own))
            if (auto* css = holder->getStyleSheetLookAndFeel())
                return css;
    }

    auto* mc = getMainController();
    return mc != nullptr ? mc->getGlobalLookAndFeel() : nullptr;
}

void MacroControlledObject::showAssignmentMenu()
{
    if (! midiLearnEnabled)
        return;

    auto menu = createAssignmentMenu();

    menu.setLookAndFeel (getAssignmentMenuLookAndFeel());

   #if JUCE_MODAL_LOOPS_PERMITTED
    const auto result = PopupLookAndFeel::showAtComponent (menu, asComponent(), true);
    handleAssignmentMenuResult (result);
   #else
    // The callback runs after this method has returned, when the control may have been deleted.
    // The safe pointer then reads null and the result is dropped before this is used.
    juce::Component::SafePointer<juce::Component> safeControl (asComponent());

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (asComponent()), [this, safeControl] (int result)
    {
        if (safeControl != nullptr)
            handleAssignmentMenuResult (result);
    });
   #endif
}

void MacroControlledObject::handleAssignmentMenuResult (int result)
{
    auto* mc = getMainController();
    auto* p = processor.get();

    if (result == 0 || mc == nullptr || p == nullptr)
        return;

    // The extra menu data gets the first chance at the result; the built-in ranges are tested only
    // when it declines.
    if (modulationData != nullptr && modulationData->handlePopupMenuResult (*this, result))
        return;

    auto& handler = *mc->getMacroManager().getMidiControlAutomationHandler();
    const auto range = getRangeWithSliderSkew();
    const auto converter = getValueToTextConverter();
    const auto automationIndex = getAutomationIndex();
    auto* chain = mc->getMainSynthChain();

    // A custom automation id that names no slot has no attribute to learn, assign or connect.
    const auto connectsTheAttribute = result == learnItem
                                   || result >= firstControllerItem
                                   || (result >= firstMacroItem && result < firstControllerItem);

    // The removal and MPE items still pass with a negative index, as they are not among the
    // connecting results.
    if (connectsTheAttribute && automationIndex < 0)
        return;

    if (result == learnItem)
    {
        // The item is a toggle: choosing it again while this parameter is learning cancels the
        // learn.
        if (handler.isLearning (p, automationIndex))
            handler.cancelMidiLearn();
        else
            handler.prepareMidiLearn (p, automationIndex, range, converter, -1);
    }
    else if (result == removeControllerItem)
    {
        handler.removeControllerAssignment (p, automationIndex, juce::sendNotification);
    }
    else if (result == addMpeItem || result == removeMpeItem)
    {
        auto& mpe = handler.getMPEData();

        if (auto* c = asComponent())
        {
            if (auto* modulator = mpe.findMpeModulator (c->getName() + "MPE"))
            {
                if (result == addMpeItem)
                    mpe.addConnection (modulator, juce::sendNotification);
                else
                    mpe.removeConnection (modulator, juce::sendNotification);
            }
        }
    }
    else if (result == removeMacroItem)
    {
        // Uses the slot shown in the tag. The entry is identified by the name it was registered
        // under together with the processor.
        if (auto* data = chain->getMacroControlData (macroIndex))
            data->disconnectParameter (getMacroParameterName(), p, juce::sendNotificationSync);

        updatePluginParameterLink();
    }
    else if (result >= firstMacroItem && result < firstControllerItem)
    {
        // The slot comes back out of the id, so result 52 means slot 2. The custom flag stored
        // with the entry is what onMacroAssignmentChanged() compares later.
        if (auto* data = chain->getMacroControlData (result - firstMacroItem))
            data->connectParameter (p, automationIndex, getMacroParameterName(), converter, range, false,
                                    customId.isValid(), juce::sendNotificationSync);

        updatePluginParameterLink();
    }
    else if (result >= firstControllerItem)
    {
        // Only a number the menu could offer: any other result would drop the assignment
        // and leave a learn pending that nothing completes.
        const auto number = result - firstControllerItem;

        if (number >= numControllerNumbers || ! handler.isControllerNumberInPopup (number))
            return;

        // A menu choice is carried out as a learn that completes at once. Any pending learn is
        // cancelled and the old assignment removed first; then a learn is prepared for this
        // parameter and completed with the chosen number, so result 407 assigns controller 7 on
        // any channel.
        handler.cancelMidiLearn();
        handler.removeControllerAssignment (p, automationIndex, juce::sendNotificationAsync);
        handler.prepareMidiLearn (p, automationIndex, range, converter, -1);
        handler.completeMidiLearn (ControllerKey (ControllerKey::anyChannel, number), juce::sendNotificationAsync);
    }
}

} // namespace orvo
