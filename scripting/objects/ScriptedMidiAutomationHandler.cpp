/*
 * Gives a script access to the MIDI controller automation of the main controller. The data crosses
 * as a list of plain objects converted to and from the handler's value tree, while other settings
 * are passed on to the handler directly. The object also listens to the handler: a change makes it
 * read the data again and post the script function as a message with that list. The handler is
 * held weakly, and without one the data list is empty and settings are dropped.
 */
#include "scripting/objects/ScriptedMidiAutomationHandler.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/presets/UserPresetStateManager.h"
#include "language/interpreter/ValueTreeConversion.h"

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    ScriptedMidiAutomationHandler& midiHandlerOf (ApiClass* c)     { return *static_cast<ScriptedMidiAutomationHandler*> (c); }

    // Gives null when the owner or its controller is missing; the constructor then adds no
    // listener.
    MidiControllerAutomationHandler* findHandler (ScriptEngineOwner* owner)
    {
        auto* mc = owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
        return mc != nullptr ? mc->getMacroManager().getMidiControlAutomationHandler() : nullptr;
    }
}

ScriptedMidiAutomationHandler::ScriptedMidiAutomationHandler (ScriptEngineOwner* owner, OrvoJavascriptEngine* scriptEngine)
    : ConstScriptingObject (owner, 0),
      handler (findHandler (owner)),
      engine (scriptEngine)
{
    if (auto* h = handler.get())
        h->addChangeListener (this);

    addFunction0 ("getAutomationDataObject", [] (ApiClass* c) -> V
    {
        return midiHandlerOf (c).getAutomationDataObject();
    });

    addFunction1 ("setAutomationDataFromObject", [] (ApiClass* c, V automationData) -> V
    {
        midiHandlerOf (c).setAutomationDataFromObject (automationData);
        return V::undefined();
    });

    addFunction1 ("setControllerNumbersInPopup", [] (ApiClass* c, V numberArray) -> V
    {
        midiHandlerOf (c).setControllerNumbersInPopup (numberArray);
        return V::undefined();
    });

    addFunction1 ("setExclusiveMode", [] (ApiClass* c, V shouldBeExclusive) -> V
    {
        midiHandlerOf (c).setExclusiveMode ((bool) shouldBeExclusive);
        return V::undefined();
    });

    addFunction1 ("setUpdateCallback", [] (ApiClass* c, V callback) -> V
    {
        midiHandlerOf (c).setUpdateCallback (callback);
        return V::undefined();
    });

    addFunction1 ("setConsumeAutomatedControllers", [] (ApiClass* c, V shouldBeConsumed) -> V
    {
        midiHandlerOf (c).setConsumeAutomatedControllers ((bool) shouldBeConsumed);
        return V::undefined();
    });

    addFunction2 ("setControllerNumberNames", [] (ApiClass* c, V ccName, V nameArray) -> V
    {
        midiHandlerOf (c).setControllerNumberNames (ccName.toString(), nameArray);
        return V::undefined();
    });
}

ScriptedMidiAutomationHandler::~ScriptedMidiAutomationHandler()
{
    // Leaving the list waits for a change callback that runs now; none comes afterwards.
    if (auto* h = handler.get())
        h->removeChangeListener (this);

    // The lock pairs with getUpdateCallback. A message already posted keeps its own copy of the
    // holder and is unaffected.
    const juce::ScopedLock sl (callbackLock);
    updateCallback = nullptr;
}

juce::Identifier ScriptedMidiAutomationHandler::getObjectName() const
{
    static const juce::Identifier id ("MidiAutomationHandler");
    return id;
}

//==============================================================================
juce::var ScriptedMidiAutomationHandler::getAutomationDataObject() const
{
    if (auto* h = handler.get())
        return ValueTreeConversion::childrenToObjectList (h->exportState());

    return juce::Array<juce::var>();
}

void ScriptedMidiAutomationHandler::setAutomationDataFromObject (const juce::var& automationData)
{
    // The handler restores from a tree, so the list is converted first, the reverse of
    // getAutomationDataObject. Without a handler the data is dropped.
    if (auto* h = handler.get())
        h->restoreState (ValueTreeConversion::objectListToTree (automationData, UserPresetIds::MidiAutomation,
                                                                MidiAutomationIds::Controller));
}

void ScriptedMidiAutomationHandler::setControllerNumbersInPopup (const juce::var& numberArray)
{
    auto* h = handler.get();

    if (h == nullptr)
        return;

    // The set is built from nothing on each call, and a value that is no array hands on an empty
    // set.
    juce::BigInteger numbers;

    if (auto* list = numberArray.getArray())
    {
        for (const auto& element : *list)
        {
            // Only controller numbers have a place in the popup: a script's stray huge number
            // would otherwise size the set to billions of bits.
            const auto number = (int) element;

            // The list [1, 1, -3, 7] sets bits 1 and 7: a repeat sets the same bit again, and a
            // negative number is left out.
            if (juce::isPositiveAndBelow (number, MidiControllerAutomationHandler::numControllerNumbers))
                numbers.setBit (number);
        }
    }

    h->setControllerNumbersInPopup (numbers);
}

void ScriptedMidiAutomationHandler::setExclusiveMode (bool shouldBeExclusive)
{
    if (auto* h = handler.get())
        h->setExclusiveMode (shouldBeExclusive);
}

void ScriptedMidiAutomationHandler::setConsumeAutomatedControllers (bool shouldBeConsumed)
{
    if (auto* h = handler.get())
        h->setConsumeAutomatedControllers (shouldBeConsumed);
}

void ScriptedMidiAutomationHandler::setControllerNumberNames (const juce::String& ccName, const juce::var& nameArray)
{
    auto* h = handler.get();

    if (h == nullptr)
        return;

    // The prefix is set even when nameArray is no array; an empty list of names then follows.
    h->setControllerNamePrefix (ccName);

    juce::StringArray names;

    // Nothing is filtered out, so an entry's position in the array is also its position in the
    // list of names.
    if (auto* list = nameArray.getArray())
        for (const auto& element : *list)
            names.add (element.toString());

    h->setControllerNames (names);
}

//==============================================================================
ScriptedMidiAutomationHandler::Holder ScriptedMidiAutomationHandler::getUpdateCallback() const
{
    const juce::ScopedLock sl (callbackLock);
    return updateCallback;
}

void ScriptedMidiAutomationHandler::setUpdateCallback (const juce::var& callback)
{
    if (! (OrvoJavascriptEngine::isFunctionObject (callback) || OrvoJavascriptEngine::isInlineFunction (callback)))
        return;

    // The holder is prepared completely before the lock publishes it, since a change callback may
    // fetch it right away.
    auto h = std::make_shared<WeakCallbackHolder> (getScriptProcessor(), this, engine.get(), callback, 1);
    h->refreshFunction();
    h->registerSource (this, "onMidiAutomationUpdate", false);

    {
        const juce::ScopedLock sl (callbackLock);
        updateCallback = h;
    }

    // The first call binds this object as the function's this. The stored holder does not
    // keep it: the object would then own a reference to itself and never go.
    const juce::var thisObject (this);
    // The call ends before this method returns, so the script has the current state at once. The
    // local thisObject gives up its reference on return. A failed call is reported and the
    // callback stays installed.
    const auto data = getAutomationDataObject();
    const auto r = h->callSyncWithArgumentList (juce::var::NativeFunctionArgs (thisObject, &data, 1));

    if (r.failed())
        reportObjectError (r.getErrorMessage());
}

void ScriptedMidiAutomationHandler::changeListenerCallback (SafeChangeBroadcaster*)
{
    // Changes that come before a function is installed end here and are not kept for later.
    auto h = getUpdateCallback();

    if (h == nullptr || ! h->isCallable())
        return;

    // The message captures the holder copy and the list but not this object, so it can run after
    // the object has gone. Each callback posts its own message with the data as read here.
    auto copy = std::make_shared<WeakCallbackHolder> (*h);
    const auto data = getAutomationDataObject();

    // Handed on after the broadcaster's delivery: with the audio stopped the message thread
    // runs the call at once under the script lock, and the broadcaster's list lock held here
    // would hold up a script thread that deletes this object (and leaves that list).
    juce::MessageManager::callAsync ([copy, data] { copy->call (juce::Array<juce::var> { data }); });
}

//==============================================================================
void ScriptedMidiAutomationHandler::reportObjectError (const juce::String& message)
{
    const juce::ScopedLock sl (reportLock);
    reports.add (message);

    // One report is added per call, so dropping the oldest one is enough to hold the limit.
    if (reports.size() > maxReports)
        reports.remove (0);
}

juce::StringArray ScriptedMidiAutomationHandler::getErrorReports() const
{
    const juce::ScopedLock sl (reportLock);
    return reports;
}

} // namespace ScriptingObjects
} // namespace orvo
