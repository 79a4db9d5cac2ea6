/*
 * Forwards the mouse events of one interface component to a script function, filtered by the
 * entry's callback level, or opens a popup menu and reports the chosen item. Events pass through
 * sendMessage() and menu results through sendPopupResult(); both end in callListener(), which
 * takes the locks, checks that everything still exists and makes the call. Work can be put off by
 * the delay in entry.settings[1], and menus are asynchronous, so whatever runs later holds weak
 * references and checks them again. Locks are taken in one order: the pool's render lock, then the
 * script lock.
 */
#include "scripting/processors/wrappers/AdditionalMouseCallback.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/components/ScriptDynamicContainer.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/components/dyncomp/Base.h"
#include "ui/controls/SubmenuComboBox.h"

namespace orvo
{

using Callback = ScriptCreatedComponentWrapper::AdditionalMouseCallback;

Callback::AdditionalMouseCallback (ScriptComponent* sc, juce::Component* c, const Entry& e)
    : component (c), scriptComponent (sc), entry (e)
{
    // Known before any lock is taken: the controller outlives the interface.
    if (sc != nullptr && sc->getScriptProcessor() != nullptr)
        mainController = sc->getScriptProcessor()->getMainControllerForScripts();

    // One object per action, reused for each event of that action: a script that keeps a reference
    // sees its contents change with the next such event.
    for (auto& o : eventObjects)
        o = juce::var (new juce::DynamicObject());
}

Callback::~AdditionalMouseCallback()
{
    // From here on, delayed calls and open menus that hold a weak reference find null and do
    // nothing.
    masterReference.clear();
}

//==============================================================================
void Callback::mouseMove (const juce::MouseEvent& e)
{
    // Levels are compared with >=, so a higher level also receives what the lower ones do. Plain
    // moves are the most frequent events and need the AllCallbacks level.
    if (entry.callbackLevel >= (int) Level::AllCallbacks)
        sendMessage (e, Action::Moved, EnterState::Nothing);
}

void Callback::mouseEnter (const juce::MouseEvent& e)
{
    // Enter and exit are sent with the Moved action and told apart by the state alone, so they
    // share one event object with plain moves.
    if (entry.callbackLevel >= (int) Level::ClicksAndEnter)
        sendMessage (e, Action::Moved, EnterState::Entered);
}

void Callback::mouseExit (const juce::MouseEvent& e)
{
    if (entry.callbackLevel >= (int) Level::ClicksAndEnter)
        sendMessage (e, Action::Moved, EnterState::Exited);
}

void Callback::mouseDown (const juce::MouseEvent& e)
{
    // The modifier flags must match exactly: with another button or a modifier key held as well,
    // the menu does not open.
    if (entry.callbackLevel == (int) Level::PopupMenuOnly && e.mods.getRawFlags() == entry.settings[0])
    {
        if (entry.callable != nullptr && entry.callable->isAttached())
            showPopupMenu (e.eventComponent);

        // The matching click is used up even when there is no attached callable to ask for a menu.
        return;
    }

    if (entry.callbackLevel >= (int) Level::ClicksOnly)
        sendMessage (e, Action::Clicked, EnterState::Nothing);
}

void Callback::mouseDrag (const juce::MouseEvent& e)
{
    // Small movements during a click are not reported as a drag; the distance has to exceed the
    // minimum, not just reach it.
    if (entry.callbackLevel >= (int) Level::Drag && e.getDistanceFromDragStart() > minDragDistance)
        sendMessage (e, Action::Dragged, EnterState::Nothing);
}

void Callback::mouseUp (const juce::MouseEvent& e)
{
    if (entry.callbackLevel >= (int) Level::ClicksOnly)
        sendMessage (e, Action::MouseUp, EnterState::Nothing);
}

void Callback::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (entry.callbackLevel >= (int) Level::ClicksOnly)
        sendMessage (e, Action::DoubleClicked, EnterState::Nothing);
}

//==============================================================================
juce::String Callback::getJobName (Action action) const
{
    auto* sc = scriptComponent.get();
    return "mouse callback for " + (sc != nullptr ? sc->getName().toString() : juce::String()) + ": ["
         + MouseCallbackComponent::getCallbackLevelName (entry.callbackLevel) + ", "
         + MouseCallbackComponent::getMouseEventTypeName ((int) action) + "]";
}

void Callback::sendMessage (const juce::MouseEvent& e, Action action, EnterState state)
{
    // The event object is the script's once handed over (the script may keep it): it is filled
    // under the script lock, when the call runs.
    const auto bounds = component != nullptr ? component->getLocalBounds() : juce::Rectangle<int>();

    if (entry.settings[1] <= 0)
    {
        // Capturing the event by reference works here because callListener() runs the function
        // before it returns.
        callListener (e.eventComponent, [this, &e, action, state, bounds]
        {
            auto& object = eventObjects[(int) action];
            MouseCallbackComponent::fillEventObject (object, e, action, state, entry.callbackLevel, bounds);
            return object;
        });

        return;
    }

    // The part the event came from may be gone when the delay is over; the event copy's own
    // pointer to it is not read then.
    juce::WeakReference<AdditionalMouseCallback> safeThis (this);
    juce::Component::SafePointer<juce::Component> source (e.eventComponent);

    // The event is copied and the bounds are those at the time of the event, so the script is told
    // what happened then, even if the component has been resized during the delay.
    juce::Timer::callAfterDelay (entry.settings[1], [safeThis, source, copy = e, action, state, bounds]
    {
        if (auto* c = safeThis.get())
        {
            c->callListener (source.getComponent(), [c, &copy, action, state, bounds]
            {
                auto& object = c->eventObjects[(int) action];
                MouseCallbackComponent::fillEventObject (object, copy, action, state, c->entry.callbackLevel, bounds);
                return object;
            });
        }
    });
}

void Callback::callListener (juce::Component* eventComponent, const std::function<juce::var()>& makeEventValue)
{
    auto* mc = mainController;

    if (mc == nullptr)
        return;

    // While the scripts are rebuilt the event is dropped rather than waited for.
    auto* pool = JavascriptThreadPool::getOrCreate (mc);
    SpinReadWriteLock unused;
    const SpinReadWriteLock::ScopedTryReadLock rl (pool != nullptr ? pool->getRenderLock() : unused);

    if (! rl.isHeld())
        return;

    // Held until the function returns, so the event object is filled and the listener called under
    // the same lock.
    const LockHelpers::ScopedSectionLock sl (mc->getLockForType (LockHelpers::ScriptLock));

    // The script thread deletes components and listeners under this lock: they are read only
    // now, as one read before it could meet an object freed meanwhile. A listener let go of on
    // a thread refused this lock (one that holds the audio lock) is reached through its
    // handle, which keeps it until the call ends.
    auto* sc = scriptComponent.get();
    const CallableObjectHandle::ScopedUse use (entry.callable, true);
    auto* listener = use.get();
    auto* processor = sc != nullptr ? dynamic_cast<JavascriptProcessor*> (sc->getScriptProcessor()) : nullptr;

    // If one of the three has gone the event is dropped before makeEventValue() runs, which leaves
    // the shared event object untouched.
    if (sc == nullptr || listener == nullptr || processor == nullptr)
        return;

    // A part that has gone by now stands for the control itself.
    juce::var args[2] = { sc->getMouseEventObject (eventComponent != nullptr ? eventComponent : component.getComponent()),
                          makeEventValue() };

    // An exception that left this function would travel up into JUCE's event or timer dispatch,
    // which called it.
    try
    {
        listener->call (processor->getScriptEngine(), juce::var::NativeFunctionArgs ({}, args, 2), nullptr);
    }
    catch (const juce::String&)
    {
    }
}

//==============================================================================
juce::PopupMenu Callback::createPopupMenu (const Entry& e, juce::LookAndFeel* lookAndFeel)
{
    // The entry's functions are asked by index: the third for an item's text, the second whether
    // it is enabled, the first whether it is ticked. Without the text function the menu is empty.
    if (! e.functions[2].isMethod())
        return {};

    auto ask = [] (const juce::var& f, int index)
    {
        juce::var arg (index);
        // A slot that holds no method answers void, which reads as false: no item is ticked
        // without the first function, and items are disabled without the second.
        return f.isMethod() ? f.getNativeFunction() (juce::var::NativeFunctionArgs ({}, &arg, 1)) : juce::var();
    };

    static const juce::String disabledMark ("~~"), pathSeparator ("::");

    juce::StringArray texts;
    juce::Array<int> ticks;
    int itemIndex = 0;

    // Two counters run here: position counts all entries, itemIndex leaves out those marked with
    // ** or __. For "**Edit**", "Copy", "Paste" the text is asked for at 0, 1 and 2, but Copy is
    // item 0 and Paste item 1. The list ends at the first undefined or void text; the upper bound
    // stops a function that always returns one.
    for (int position = 0; position < maxMenuItems; ++position)
    {
        const auto entry = ask (e.functions[2], position);

        if (entry.isUndefined() || entry.isVoid())
            break;

        auto text = entry.toString();

        if (text.startsWith ("**") || text.startsWith ("__"))
        {
            texts.add (text);
            continue;
        }

        // An item whose text already carries the mark is not asked about and not marked twice.
        if (! text.contains (disabledMark) && ! (bool) ask (e.functions[1], itemIndex))
        {
            // Just the last part of a submenu path is marked, so the submenu itself keeps its
            // name: "File::Save" becomes "File::~~Save~~".
            if (text.contains (pathSeparator))
                text = text.upToLastOccurrenceOf (pathSeparator, true, false) + disabledMark
                     + text.fromLastOccurrenceOf (pathSeparator, false, false) + disabledMark;
            else
                text = disabledMark + text + disabledMark;
        }

        texts.add (text);

        if ((bool) ask (e.functions[0], itemIndex))
            ticks.add (itemIndex);

        ++itemIndex;
    }

    return SubmenuComboBox::parseFromStringArray (texts, ticks, lookAndFeel);
}

// Decides whether the menu opens at the component or at the mouse. A panel has the property
// itself; in a dynamic container it belongs to the part that was clicked. Other controls, and a
// component that has gone, give false.
bool Callback::alignsMenuToComponent (ScriptComponent* sc, juce::Component* eventComponent)
{
    static const juce::Identifier alignId ("popupMenuAlign");

    if (dynamic_cast<ScriptingApi::Content::ScriptPanel*> (sc) != nullptr)
        return (bool) sc->getScriptObjectProperty (alignId);

    if (dynamic_cast<ScriptingApi::Content::ScriptDynamicContainer*> (sc) != nullptr && eventComponent != nullptr)
    {
        auto* part = dynamic_cast<dyncomp::Base*> (eventComponent);

        // The click may have landed on a child inside the part, so the nearest enclosing part is
        // looked up.
        if (part == nullptr)
            part = eventComponent->findParentComponentOfClass<dyncomp::Base>();

        return part != nullptr && (bool) part->getValueTree().getProperty (alignId, false);
    }

    return false;
}

void Callback::showPopupMenu (juce::Component* eventComponent)
{
    juce::WeakReference<AdditionalMouseCallback> safeThis (this);
    juce::Component::SafePointer<juce::Component> source (eventComponent);

    // Runs at once or after the delay, so it captures nothing but weak references and checks them
    // when it starts.
    auto show = [safeThis, source]
    {
        auto* c = safeThis.get();

        if (c == nullptr || c->component == nullptr)
            return;

        auto* target = c->component.getComponent();
        auto options = juce::PopupMenu::Options().withTargetComponent (target);

        // Set after the target component, whose own screen area it replaces: an empty rectangle at
        // the pointer makes the menu open there.
        if (! alignsMenuToComponent (c->scriptComponent.get(), source.getComponent()))
            options = options.withTargetScreenArea (juce::Rectangle<int> (juce::Desktop::getMousePosition(), juce::Desktop::getMousePosition()));

        // A dismissed menu sends nothing.
        createPopupMenu (c->entry, &target->getLookAndFeel()).showMenuAsync (options, [safeThis, source] (int result)
        {
            // JUCE reports 0 for a dismissed menu, so item IDs start at 1 and the script gets one
            // less: result 3 is sent as index 2.
            if (auto* cb = safeThis.get(); cb != nullptr && result > 0)
                cb->sendPopupResult (result - 1, source.getComponent());
        });
    };

    if (entry.settings[1] > 0)
        juce::Timer::callAfterDelay (entry.settings[1], show);
    else
        show();
}

// The script function gets a plain number as its second argument here, where a mouse event gives
// it an object.
void Callback::sendPopupResult (int itemIndex, juce::Component* eventComponent)
{
    callListener (eventComponent, [itemIndex] { return juce::var (itemIndex); });
}

} // namespace orvo
