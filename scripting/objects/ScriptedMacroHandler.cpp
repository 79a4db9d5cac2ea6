/*
 * Lets a script list, replace and watch the macro connections held by the main synth chain's
 * broadcaster. Reading copies each slot's connections under the slot's lock and then turns the
 * copies into script objects. Writing clears the slots and rebuilds them element by element while
 * a flag silences the listener hook, so one update follows at the end. Changes announced by others
 * pass through that hook to an asynchronous update, which reads the table afresh and posts the
 * script call as a message. Two locks guard the stored callback and the error reports.
 */
#include "scripting/objects/ScriptedMacroHandler.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

#include <vector>

namespace orvo
{
namespace ScriptingObjects
{

using HandlerIds = ScriptedMacroHandler::Ids;

const juce::Identifier HandlerIds::MacroIndex ("MacroIndex");
const juce::Identifier HandlerIds::Processor ("Processor");
const juce::Identifier HandlerIds::Attribute ("Attribute");
const juce::Identifier HandlerIds::CustomAutomation ("CustomAutomation");
const juce::Identifier HandlerIds::FullStart ("FullStart");
const juce::Identifier HandlerIds::FullEnd ("FullEnd");
const juce::Identifier HandlerIds::Start ("Start");
const juce::Identifier HandlerIds::End ("End");
const juce::Identifier HandlerIds::Interval ("Interval");
const juce::Identifier HandlerIds::Skew ("Skew");
const juce::Identifier HandlerIds::Inverted ("Inverted");
const juce::Identifier HandlerIds::converter ("converter");

namespace
{
    using V = juce::var;
    using Range = juce::NormalisableRange<double>;

    ScriptedMacroHandler& macroHandlerOf (ApiClass* c)      { return *static_cast<ScriptedMacroHandler*> (c); }

    constexpr double minimumSkew = 0.001;
    constexpr double maximumSkew = 100.0;

    /** A range with its parts set as given: a stored swept range may be empty or reversed. */
    Range makeRange (double start, double end, double interval, double skew)
    {
        // Assigned field by field because the NormalisableRange constructor that takes these
        // values asserts that the end lies above the start.
        Range r;
        r.start = start;
        r.end = end;
        r.interval = interval;
        r.skew = skew;
        return r;
    }

    /** Reads a range from the object's properties: a missing start reads as 0, a missing end
        as 1, the interval is limited to 0..1 and the skew to 0.001..100.
    */
    Range readRange (const juce::var& o, const juce::Identifier& startId, const juce::Identifier& endId)
    {
        const auto get = [&o] (const juce::Identifier& id, double fallback)
        {
            // NaN would slip through jlimit, whose comparisons are false for it, so a value that
            // is not finite counts as missing.
            const auto v = o.getProperty (id, fallback);
            const auto d = (double) v;
            return std::isfinite (d) ? d : fallback;
        };

        return makeRange (get (startId, 0.0), get (endId, 1.0),
                          juce::jlimit (0.0, 1.0, get (HandlerIds::Interval, 0.0)),
                          juce::jlimit (minimumSkew, maximumSkew, get (HandlerIds::Skew, 1.0)));
    }

    void writeRange (juce::DynamicObject& o, const Range& r, const juce::Identifier& startId, const juce::Identifier& endId)
    {
        o.setProperty (startId, r.start);
        o.setProperty (endId, r.end);
        o.setProperty (HandlerIds::Interval, r.interval);
        o.setProperty (HandlerIds::Skew, r.skew);
    }

    bool differs (const Range& a, const Range& b)
    {
        return a.start != b.start || a.end != b.end || a.interval != b.interval || a.skew != b.skew;
    }
}

//==============================================================================
ScriptedMacroHandler::ScopedUpdateSuppressor::ScopedUpdateSuppressor (ScriptedMacroHandler& h)
    : handler (h), wasSuppressed (h.rebuilding.exchange (true))
{
}

ScriptedMacroHandler::ScopedUpdateSuppressor::~ScopedUpdateSuppressor()
{
    // The flag goes back before the trigger: a change that another thread makes in between is then
    // accepted by the hook, where the opposite order could drop it after the update had read the
    // table.
    handler.rebuilding.store (wasSuppressed);

    // With nested scopes the inner one found the flag already true, puts true back and triggers
    // nothing. The outermost found false, so it alone triggers.
    if (! wasSuppressed)
        handler.triggerAsyncUpdate();
}

//==============================================================================
ScriptedMacroHandler::ScriptedMacroHandler (ScriptEngineOwner* owner, OrvoJavascriptEngine* scriptEngine)
    : ConstScriptingObject (owner, 0),
      engine (scriptEngine)
{
    // Without a controller or main chain the reference stays null. The methods test it before use,
    // because the chain can also go later.
    if (auto* mc = getController())
        broadcaster = static_cast<MacroControlBroadcaster*> (mc->getMainSynthChain());

    if (auto* b = broadcaster.get())
        b->addMacroConnectionListener (this);

    addFunction0 ("getMacroDataObject", [] (ApiClass* c) -> V
    {
        return macroHandlerOf (c).getMacroDataObject();
    });

    addFunction1 ("setMacroDataFromObject", [] (ApiClass* c, V jsonData) -> V
    {
        macroHandlerOf (c).setMacroDataFromObject (jsonData);
        return V::undefined();
    });

    addFunction1 ("setUpdateCallback", [] (ApiClass* c, V callback) -> V
    {
        macroHandlerOf (c).setUpdateCallback (callback);
        return V::undefined();
    });

    addFunction1 ("setExclusiveMode", [] (ApiClass* c, V shouldBeExclusive) -> V
    {
        macroHandlerOf (c).setExclusiveMode ((bool) shouldBeExclusive);
        return V::undefined();
    });
}

ScriptedMacroHandler::~ScriptedMacroHandler()
{
    // No update may start once the members begin to go: the broadcaster forgets this
    // listener first, then a running poll is waited for.
    if (auto* b = broadcaster.get())
        b->removeMacroConnectionListener (this);

    cancelPendingUpdate();
    detachFromTicks();

    // The lock pairs with getUpdateCallback. A message already posted by handleAsyncUpdate owns
    // its copy of the holder and is unaffected by this reset.
    const juce::ScopedLock sl (callbackLock);
    updateCallback = nullptr;
}

juce::Identifier ScriptedMacroHandler::getObjectName() const
{
    static const juce::Identifier id ("MacroHandler");
    return id;
}

MainController* ScriptedMacroHandler::getController() const
{
    auto* owner = getScriptProcessor();
    return owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
}

//==============================================================================
juce::var ScriptedMacroHandler::getMacroDataObject() const
{
    juce::Array<juce::var> list;
    auto* b = broadcaster.get();

    if (b == nullptr)
        return list;

    // What one connection shows, copied while the slot's lock keeps it alive: another thread
    // may remove (and delete) connections while the list is built.
    struct Connection
    {
        juce::WeakReference<Processor> processor;
        int parameterIndex;
        Range fullRange, sweptRange;
        bool inverted, custom;
    };

    auto* mc = getController();
    std::vector<Connection> connections;

    for (int slotIndex = 0; slotIndex < MacroControlBroadcaster::numMacroControls; ++slotIndex)
    {
        auto* slot = b->getMacroControlData (slotIndex);

        if (slot == nullptr)
            continue;

        connections.clear();

        slot->forEachParameter ([&connections] (const MacroControlBroadcaster::MacroControlledParameterData& d)
        {
            connections.push_back ({ d.getProcessor(), d.getParameterIndex(), d.getParameterRange(),
                                     d.getTargetRange(), d.isInverted(), d.isCustomAutomation() });
        });

        for (const auto& c : connections)
        {
            auto* o = new juce::DynamicObject();
            o->setProperty (Ids::MacroIndex, slotIndex);

            // If the module has gone, the object keeps its slot and ranges but lacks Processor.
            // Handed back to setMacroDataFromObject, such an element is reported and skipped.
            if (auto* p = c.processor.get())
            {
                o->setProperty (Ids::Processor, p->getId());
                o->setProperty (Ids::Attribute, p->getParameterId (c.parameterIndex).toString());
            }

            writeRange (*o, c.fullRange, Ids::FullStart, Ids::FullEnd);
            // Both calls write Interval and Skew under the same keys, so the order decides: the
            // swept range's values are the ones that remain.
            writeRange (*o, c.sweptRange, Ids::Start, Ids::End);
            o->setProperty (Ids::Inverted, c.inverted);

            // For custom automation the index refers to custom automation entries, not module
            // parameters, so the entry's ID replaces the Attribute set above. If no entry is
            // found, the earlier value stays.
            if (c.custom)
            {
                o->setProperty (Ids::CustomAutomation, true);

                if (mc != nullptr)
                    if (auto custom = mc->getUserPresetHandler().getCustomAutomationData (c.parameterIndex))
                        o->setProperty (Ids::Attribute, custom->getId());
            }

            list.add (juce::var (o));
        }
    }

    return list;
}

void ScriptedMacroHandler::setMacroDataFromObject (const juce::var& jsonData)
{
    // Both checks come before anything is removed. An empty array passes them and so clears the
    // table.
    auto* list = jsonData.getArray();
    auto* b = broadcaster.get();

    if (list == nullptr || b == nullptr)
        return;

    // Every change below is this object's own: its update follows once, at the end.
    const ScopedUpdateSuppressor suppressor (*this);

    // Removing index 0 until the count is zero avoids skipping entries as the rest move down:
    // three connections take three passes.
    for (int slotIndex = 0; slotIndex < MacroControlBroadcaster::numMacroControls; ++slotIndex)
        if (auto* slot = b->getMacroControlData (slotIndex))
            while (slot->getNumParameters() > 0)
                slot->disconnectParameter (0, juce::sendNotificationAsync);

    for (const auto& element : *list)
        addConnectionFromObject (element);

    // Runs while the suppressor is still in scope, so announcements that reach this object's hook
    // during the call are ignored. The update is triggered when the method returns.
    b->sendAllMacroConnections (true);
}

void ScriptedMacroHandler::addConnectionFromObject (const juce::var& element)
{
    // The loop goes on after a failure so that one pass names every missing property: an element
    // holding just MacroIndex yields two reports.
    bool complete = true;

    for (const auto& id : { Ids::MacroIndex, Ids::Attribute, Ids::Processor })
    {
        if (! element.hasProperty (id))
        {
            reportObjectError ("macro object needs property " + id.toString());
            complete = false;
        }
    }

    if (! complete)
        return;

    const auto slotIndex = (int) element[Ids::MacroIndex];

    if (! juce::isPositiveAndBelow (slotIndex, MacroControlBroadcaster::numMacroControls))
    {
        reportObjectError ("macroIndex must be between 0 and " + juce::String (MacroControlBroadcaster::numMacroControls));
        return;
    }

    auto* mc = getController();
    auto* b = broadcaster.get();
    auto* slot = b != nullptr ? b->getMacroControlData (slotIndex) : nullptr;

    if (mc == nullptr || slot == nullptr)
        return;

    const auto processorId = element[Ids::Processor].toString();
    auto* p = findProcessorWithId (Processor::getMainSynthChainAsProcessor (mc), processorId);

    if (p == nullptr)
    {
        reportObjectError ("module with ID " + processorId + " does not exist");
        return;
    }

    // Attribute can be text or a number. Text is a parameter ID, or a custom automation ID when
    // CustomAutomation is true; a number is the index itself. The branches below work out the
    // other form, since connectParameter takes both index and name.
    const auto attribute = element[Ids::Attribute];
    const bool custom = (bool) element.getProperty (Ids::CustomAutomation, false);
    auto& presets = mc->getUserPresetHandler();

    int parameterIndex = -1;
    juce::String parameterName;

    if (attribute.isString())
    {
        parameterName = attribute.toString();
        if (custom)
            parameterIndex = presets.getCustomAutomationIndex (parameterName);
        else if (parameterName.isNotEmpty())
            parameterIndex = p->getParameterIndex (juce::Identifier (parameterName));
    }
    else
    {
        parameterIndex = (int) attribute;

        if (custom)
        {
            if (auto data = presets.getCustomAutomationData (parameterIndex))
                parameterName = data->getId();
            else
                parameterIndex = -1;
        }
        else
        {
            parameterName = p->getParameterId (parameterIndex).toString();
        }
    }

    if (custom && parameterIndex == -1)
    {
        reportObjectError ("Can't find custom automation with ID " + attribute.toString());
        return;
    }

    // A name the module does not know would connect the macro to no parameter at all.
    if (parameterIndex < 0)
    {
        reportObjectError ("Can't find parameter ID " + attribute.toString());
        return;
    }

    // Both ranges read the same Interval and Skew keys, so they can differ in start and end alone.
    // That is why setting just those two on the target below is enough.
    auto fullRange = readRange (element, Ids::FullStart, Ids::FullEnd);
    const auto sweptRange = readRange (element, Ids::Start, Ids::End);
    const bool inverted = (bool) element.getProperty (Ids::Inverted, false);

    // An empty or reversed full range is replaced by the swept one. With FullStart 0, FullEnd 0,
    // Start 0.2 and End 0.8 the full range becomes 0.2 to 0.8, and nothing is left to narrow.
    if (! (fullRange.end > fullRange.start))
        fullRange = sweptRange;

    const auto converter = ValueToTextConverter::fromString (element.getProperty (Ids::converter, juce::String()).toString());

    // Connects without a notification, since the suppressor in the calling method causes the
    // update. The new connection is taken to be the slot's last one when it is modified below.
    slot->connectParameter (p, parameterIndex, parameterName, converter, fullRange, true, custom, juce::dontSendNotification);

    // With a full range of 0 to 1, a swept range of 0.25 to 0.75 narrows it. One of 0.75 to 0.25
    // is reversed and is not applied.
    const bool narrowed = differs (sweptRange, fullRange) && sweptRange.end > sweptRange.start;

    if (! (narrowed || inverted))
        return;

    // Changed under the slot's lock: the message thread may be reading the table for an
    // update, and the audio thread may be moving the macro.
    slot->modifyParameter (slot->getNumParameters() - 1, [&] (MacroControlBroadcaster::MacroControlledParameterData& d)
    {
        if (narrowed)
        {
            d.setTargetStart (sweptRange.start);
            d.setTargetEnd (sweptRange.end);
        }

        if (inverted)
            d.setInverted (true);
    });
}

//==============================================================================
ScriptedMacroHandler::Holder ScriptedMacroHandler::getUpdateCallback() const
{
    const juce::ScopedLock sl (callbackLock);
    return updateCallback;
}

void ScriptedMacroHandler::setUpdateCallback (const juce::var& callback)
{
    if (! (OrvoJavascriptEngine::isFunctionObject (callback) || OrvoJavascriptEngine::isInlineFunction (callback)))
        return;

    auto h = std::make_shared<WeakCallbackHolder> (getScriptProcessor(), this, engine.get(), callback, 1);
    // The holder is fully prepared before it is published under the lock, because the message
    // thread may pick it up at once.
    h->refreshFunction();
    h->registerSource (this, "onMacroConnectionUpdate", false);

    {
        const juce::ScopedLock sl (callbackLock);
        updateCallback = h;
    }

    if (! h->isCallable())
        return;

    // The first call binds this object as the function's this. The stored holder does not
    // keep it: the object would then own a reference to itself and never go.
    WeakCallbackHolder first (*h);
    first.setThisObjectRefCounted (juce::var (this));

    // The call finishes before this method returns, so the script gets the current list without
    // waiting for a change. If it fails, the callback still stays installed.
    const auto data = getMacroDataObject();
    const auto r = first.callSync (&data, 1);

    if (r.failed())
        reportObjectError (r.getErrorMessage());
}

void ScriptedMacroHandler::setExclusiveMode (bool shouldBeExclusive)
{
    if (auto* mc = getController())
        mc->getMacroManager().setExclusiveMode (shouldBeExclusive);
}

//==============================================================================
void ScriptedMacroHandler::onMacroAssignmentChanged (int, Processor*, int, bool)
{
    // The arguments are ignored because handleAsyncUpdate reads the entire table anyway. Changes
    // dropped here are covered by the trigger in the suppressor's destructor.
    if (! rebuilding.load())
        triggerAsyncUpdate();
}

void ScriptedMacroHandler::handleAsyncUpdate()
{
    auto h = getUpdateCallback();

    if (h == nullptr || ! h->isCallable())
        return;

    // The message owns this copy and the list, and captures no pointer to this object, so it can
    // still run after the object is deleted. The list shows the table as read here, not as it is
    // when the function runs.
    auto copy = std::make_shared<WeakCallbackHolder> (*h);
    const auto data = getMacroDataObject();

    // Handed on after the poll: with the audio stopped the message thread runs the call at
    // once under the script lock, and a poll waiting there would hold up a script thread that
    // deletes this object (and waits for the poll).
    juce::MessageManager::callAsync ([copy, data] { copy->call (juce::Array<juce::var> { data }); });
}

//==============================================================================
void ScriptedMacroHandler::reportObjectError (const juce::String& message)
{
    const juce::ScopedLock sl (reportLock);
    reports.add (message);

    // With 64 reports kept, the 65th pushes out the oldest. One is added per call, so removing one
    // is enough.
    if (reports.size() > maxReports)
        reports.remove (0);
}

juce::StringArray ScriptedMacroHandler::getErrorReports() const
{
    const juce::ScopedLock sl (reportLock);
    return reports;
}

} // namespace ScriptingObjects
} // namespace orvo
