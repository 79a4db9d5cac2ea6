/*
 * Connects script calls to the broadcaster and builds the two kinds of item it holds: sources,
 * which feed it events from components, modules or other broadcasters, and targets, which receive
 * its messages. A script call passes through a registered lambda to a member function, which turns
 * loose script values (objects, names, single or in arrays) into engine objects and hands a new
 * item to insertTarget or addSource. The removal methods find an item by its metadata hash and
 * take it out of the shared lists under itemLock. Several attach methods also set flags for the
 * broadcaster as a whole, so a later attachment can overwrite them.
 */
#include "scripting/broadcasters/ScriptBroadcaster.h"
#include "scripting/broadcasters/BroadcasterValues.h"
#include "scripting/broadcasters/BroadcasterItems.h"

#include "engine/main_controller/MainController.h"
#include "engine/modules/filters/CurveEq.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/components/ContentOwner.h"
#include "scripting/components/ScriptComponent.h"

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;
    using ScriptComponent = ScriptingApi::Content::ScriptComponent;

    // The registered lambdas receive the object as its ApiClass base. The static_cast holds
    // because registerScriptMethods registers them on a ScriptBroadcaster; with an object of
    // another class the behaviour would be undefined.
    ScriptBroadcaster& bc (ApiClass* a)        { return *static_cast<ScriptBroadcaster*> (a); }

    /** Modules from an id text or an array of them, in order. Ids that name no module are
        left out: nothing may call into a missing module.
    */
    juce::Array<Processor*> resolveModules (ScriptEngineOwner* owner, const V& moduleIds)
    {
        // Without an owner or a main controller mc stays null, add finds nothing and the caller
        // gets an empty array instead of an error.
        auto* mc = owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
        juce::Array<Processor*> modules;

        auto add = [&] (const V& id)
        {
            if (mc != nullptr)
                if (auto* p = findProcessorWithId (mc->getMainSynthChain(), id.toString()))
                    modules.add (p);
        };

        // A module named twice is added twice, so a caller that makes one listener per entry makes
        // two for it. A single value takes the same path as an array of one.
        if (auto* a = moduleIds.getArray())
            for (const auto& id : *a)
                add (id);
        else
            add (moduleIds);

        return modules;
    }

    /** One component stands for itself, several for the array of them. */
    V asTargetObject (const juce::Array<V>& components)
    {
        // With no component at all the result is an empty array, not an undefined value.
        return components.size() == 1 ? components.getFirst() : V (components);
    }
}

//==============================================================================
juce::Array<juce::var> ScriptBroadcaster::getComponentsFromVar (ScriptEngineOwner* p, const juce::var& v)
{
    // Component objects need no lookup, so they are accepted even when the owner has no content.
    // Names are resolved at the moment of the call: a component created later under a listed name
    // is not picked up.
    auto* contentOwner = dynamic_cast<ContentOwner*> (p);
    auto* content = contentOwner != nullptr ? contentOwner->getScriptingContent() : nullptr;
    juce::Array<V> result;

    auto add = [&] (const V& e)
    {
        // Entries of other kinds drop out without a report. For [knob, "Gain", 5], with knob a
        // component and Gain an existing name, the result holds two components, so positions in it
        // can differ from those in the script's array.
        if (auto* sc = dynamic_cast<ScriptComponent*> (e.getObject()))
            result.add (V (sc));
        else if (e.isString() && e.toString().isNotEmpty() && content != nullptr)
            if (auto* found = content->getComponentById (juce::Identifier (e.toString())))
                result.add (V (found));
    };

    if (auto* a = v.getArray())
        for (const auto& e : *a)
            add (e);
    else
        add (v);

    return result;
}

juce::Array<juce::Identifier> ScriptBroadcaster::getPropertyIdsFromVar (const juce::var& v)
{
    // Values are converted through their text, so a void argument gives an empty list and a number
    // becomes an identifier made of its digits.
    juce::Array<juce::Identifier> ids;

    // An empty text makes no identifier.
    auto add = [&ids] (const V& e)
    {
        if (const auto text = e.toString(); text.isNotEmpty())
            ids.add (juce::Identifier (text));
    };

    if (auto* a = v.getArray())
        for (const auto& e : *a)
            add (e);
    else
        add (v);

    return ids;
}

juce::var ScriptBroadcaster::toVarArray (const juce::Array<juce::Identifier>& ids)
{
    // Identifiers go back to plain texts because a juce::var has no type for them; order and
    // duplicates are kept.
    juce::Array<V> texts;

    for (const auto& id : ids)
        texts.add (id.toString());

    return V (texts);
}

//==============================================================================
void ScriptBroadcaster::registerScriptMethods()
{
    // The digit in addFunctionN has to match the number of script arguments the lambda takes after
    // the object. The lambdas convert simple arguments to int, bool or String here, pass the
    // looser ones on as juce::var for the member function to interpret, and return undefined where
    // the member function returns nothing.
    addFunction3 ("addListener", [] (ApiClass* a, V object, V m, V f) -> V { return bc (a).addListener (object, m, f); });
    // The cast to int cuts off fractions: a script delay of 20.7 arrives as 20, and one of 0.5
    // arrives as 0, which addDelayedListener treats as no delay.
    addFunction4 ("addDelayedListener", [] (ApiClass* a, V delay, V obj, V m, V f) -> V { return bc (a).addDelayedListener ((int) delay, obj, m, f); });
    addFunction4 ("addComponentPropertyListener", [] (ApiClass* a, V object, V props, V m, V f) -> V { return bc (a).addComponentPropertyListener (object, props, m, f); });
    addFunction3 ("addComponentValueListener", [] (ApiClass* a, V object, V m, V f) -> V { return bc (a).addComponentValueListener (object, m, f); });
    addFunction3 ("addComponentRefreshListener", [] (ApiClass* a, V ids, V type, V m) -> V { return bc (a).addComponentRefreshListener (ids, type.toString(), m); });
    addFunction3 ("addModuleParameterSyncer", [] (ApiClass* a, V id, V index, V m) -> V { return bc (a).addModuleParameterSyncer (id.toString(), index, m); });
    addFunction1 ("removeListener", [] (ApiClass* a, V m) -> V { return bc (a).removeListener (m); });
    addFunction1 ("removeSource", [] (ApiClass* a, V m) -> V { return bc (a).removeSource (m); });
    addFunction0 ("removeAllListeners", [] (ApiClass* a) -> V { bc (a).removeAllListeners(); return V::undefined(); });
    addFunction0 ("removeAllSources", [] (ApiClass* a) -> V { bc (a).removeAllSources(); return V::undefined(); });
    addFunction0 ("reset", [] (ApiClass* a) -> V { bc (a).reset(); return V::undefined(); });
    addFunction2 ("sendMessage", [] (ApiClass* a, V args, V isSync) -> V { bc (a).sendMessage (args, (bool) isSync); return V::undefined(); });
    addFunction2 ("sendMessageWithDelay", [] (ApiClass* a, V args, V delay) -> V { bc (a).sendMessageWithDelay (args, (int) delay); return V::undefined(); });
    addFunction1 ("sendAsyncMessage", [] (ApiClass* a, V args) -> V { bc (a).sendAsyncMessage (args); return V::undefined(); });
    addFunction1 ("sendSyncMessage", [] (ApiClass* a, V args) -> V { bc (a).sendSyncMessage (args); return V::undefined(); });
    addFunction3 ("attachToComponentProperties", [] (ApiClass* a, V ids, V props, V m) -> V { bc (a).attachToComponentProperties (ids, props, m); return V::undefined(); });
    addFunction2 ("attachToComponentVisibility", [] (ApiClass* a, V ids, V m) -> V { bc (a).attachToComponentVisibility (ids, m); return V::undefined(); });
    addFunction3 ("attachToComponentMouseEvents", [] (ApiClass* a, V ids, V level, V m) -> V { bc (a).attachToComponentMouseEvents (ids, level, m); return V::undefined(); });
    addFunction2 ("attachToComponentValue", [] (ApiClass* a, V ids, V m) -> V { bc (a).attachToComponentValue (ids, m); return V::undefined(); });
    addFunction1 ("attachToInterfaceSize", [] (ApiClass* a, V m) -> V { bc (a).attachToInterfaceSize (m); return V::undefined(); });
    addFunction2 ("attachToRadioGroup", [] (ApiClass* a, V index, V m) -> V { bc (a).attachToRadioGroup ((int) index, m); return V::undefined(); });
    addFunction3 ("attachToModuleParameter", [] (ApiClass* a, V ids, V params, V m) -> V { bc (a).attachToModuleParameter (ids, params, m); return V::undefined(); });
    addFunction3 ("attachToEqEvents", [] (ApiClass* a, V ids, V types, V m) -> V { bc (a).attachToEqEvents (ids, types, m); return V::undefined(); });
    addFunction3 ("attachToSampleMap", [] (ApiClass* a, V ids, V types, V m) -> V { bc (a).attachToSampleMap (ids, types, m); return V::undefined(); });
    addFunction2 ("attachToRoutingMatrix", [] (ApiClass* a, V ids, V m) -> V { bc (a).attachToRoutingMatrix (ids, m); return V::undefined(); });
    addFunction4 ("attachToComplexData", [] (ApiClass* a, V type, V ids, V indexes, V m) -> V { bc (a).attachToComplexData (type.toString(), ids, indexes, m); return V::undefined(); });
    addFunction1 ("attachToNonRealtimeChange", [] (ApiClass* a, V m) -> V { bc (a).attachToNonRealtimeChange (m); return V::undefined(); });
    addFunction1 ("attachToProcessingSpecs", [] (ApiClass* a, V m) -> V { bc (a).attachToProcessingSpecs (m); return V::undefined(); });
    addFunction5 ("attachToContextMenu", [] (ApiClass* a, V ids, V f, V items, V m, V left) -> V { bc (a).attachToContextMenu (ids, f, items, m, (bool) left); return V::undefined(); });
    addFunction4 ("attachToOtherBroadcaster", [] (ApiClass* a, V others, V f, V async, V m) -> V { bc (a).attachToOtherBroadcaster (others, f, (bool) async, m); return V::undefined(); });
    addFunction3 ("callWithDelay", [] (ApiClass* a, V delay, V args, V f) -> V { bc (a).callWithDelay ((int) delay, args, f); return V::undefined(); });
    addFunction1 ("setReplaceThisReference", [] (ApiClass* a, V v) -> V { bc (a).setReplaceThisReference ((bool) v); return V::undefined(); });
    addFunction1 ("setEnableQueue", [] (ApiClass* a, V v) -> V { bc (a).setEnableQueue ((bool) v); return V::undefined(); });
    addFunction1 ("setRealtimeMode", [] (ApiClass* a, V v) -> V { bc (a).setRealtimeMode ((bool) v); return V::undefined(); });
    // The flag goes on as the raw script value, unlike in sendMessage, where the lambda has
    // already made it a bool.
    addFunction1 ("resendLastMessage", [] (ApiClass* a, V isSync) -> V { bc (a).resendLastMessage (isSync); return V::undefined(); });
    addFunction3 ("setBypassed", [] (ApiClass* a, V b, V send, V async) -> V { bc (a).setBypassed ((bool) b, (bool) send, (bool) async); return V::undefined(); });
    addFunction0 ("isBypassed", [] (ApiClass* a) -> V { return bc (a).isBypassed(); });
    addFunction0 ("refreshContextMenuState", [] (ApiClass* a) -> V { bc (a).refreshContextMenuState(); return V::undefined(); });
    addFunction1 ("setSendMessageForUndefinedArgs", [] (ApiClass* a, V v) -> V { bc (a).setSendMessageForUndefinedArgs ((bool) v); return V::undefined(); });
    addFunction1 ("setForceSynchronousExecution", [] (ApiClass* a, V v) -> V { bc (a).setForceSynchronousExecution ((bool) v); return V::undefined(); });
}

//==============================================================================
bool ScriptBroadcaster::addListener (const juce::var& object, const juce::var& metadataValue, const juce::var& function)
{
    // The Ptr holds a reference from the start, so the target stays alive while it is initialised,
    // before the list owns it. Initialising comes before inserting: the target deals with its
    // first call while it is not yet in the list that other messages go out to.
    TargetBase::Ptr t (new ScriptTarget (this, object, Metadata (metadataValue, true), function));
    initialiseNewTarget (t.get());
    insertTarget (t.get());
    return true;
}

bool ScriptBroadcaster::addDelayedListener (int delayInMilliSeconds, const juce::var& obj, const juce::var& metadataValue, const juce::var& function)
{
    // A zero delay makes an ordinary listener, which is also initialised on adding. With a delay
    // of 0 and one of 50 the same script function therefore differs in whether it hears something
    // at once.
    if (delayInMilliSeconds == 0)
        return addListener (obj, metadataValue, function);

    // A delayed target hears nothing when it is added.
    insertTarget (new DelayedItem (this, obj, Metadata (metadataValue, true), function, delayInMilliSeconds));
    return true;
}

bool ScriptBroadcaster::addComponentPropertyListener (const juce::var& object, const juce::var& propertyList,
                                                      const juce::var& metadataValue, const juce::var& optionalFunction)
{
    // Components that cannot be resolved are left out here, so the item may end up with an empty
    // array as its object; it is added all the same and the method still returns true.
    const auto components = getComponentsFromVar (getScriptProcessor(), object);
    TargetBase::Ptr t (new ComponentPropertyItem (this, asTargetObject (components), getPropertyIdsFromVar (propertyList),
                                                  Metadata (metadataValue, true), optionalFunction));
    initialiseNewTarget (t.get());
    insertTarget (t.get());
    return true;
}

bool ScriptBroadcaster::addComponentValueListener (const juce::var& object, const juce::var& metadataValue, const juce::var& optionalFunction)
{
    // Same order as in addListener: resolve, initialise, then insert. A single component is passed
    // as itself and several as an array.
    const auto components = getComponentsFromVar (getScriptProcessor(), object);
    TargetBase::Ptr t (new ComponentValueItem (this, asTargetObject (components), Metadata (metadataValue, true), optionalFunction));
    initialiseNewTarget (t.get());
    insertTarget (t.get());
    return true;
}

bool ScriptBroadcaster::addComponentRefreshListener (const juce::var& componentIds, const juce::String& refreshType, const juce::var& metadataValue)
{
    const auto components = getComponentsFromVar (getScriptProcessor(), componentIds);
    // The components go in as an array even when there is just one, unlike in the two methods
    // above, which unwrap a single component.
    TargetBase::Ptr t (new ComponentRefreshItem (this, juce::var (components), refreshType, Metadata (metadataValue, true)));
    initialiseNewTarget (t.get());
    insertTarget (t.get());
    return true;
}

// Adds a target that writes to one parameter of one module. It returns false and adds nothing when
// the module is not found below the main synth chain or the index is out of range, so a script can
// test the result.
bool ScriptBroadcaster::addModuleParameterSyncer (const juce::String& moduleId, const juce::var& parameterIndex, const juce::var& metadataValue)
{
    auto* owner = getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
    auto* module = mc != nullptr ? findProcessorWithId (mc->getMainSynthChain(), moduleId) : nullptr;

    if (module == nullptr)
        return false;

    int index = (int) parameterIndex;

    // A text is a parameter name and replaces the number read above. An empty text cannot form an
    // identifier, so it becomes -1 and fails the range check below, as -1 turns into 4294967295
    // when read as unsigned.
    if (parameterIndex.isString())
        index = parameterIndex.toString().isNotEmpty() ? module->getParameterIndex (juce::Identifier (parameterIndex.toString())) : -1;

    // Compared unsigned: every negative index is refused as well.
    if ((juce::uint32) index >= (juce::uint32) module->getNumAttributes())
        return false;

    TargetBase::Ptr t (new ModuleParameterSyncer (Metadata (metadataValue, true), module, index));
    initialiseNewTarget (t.get());
    insertTarget (t.get());
    return true;
}

bool ScriptBroadcaster::removeListener (const juce::var& idFromMetadata)
{
    // The hash is made the same way as when the listener was added, so the script passes the same
    // metadata value again to name it.
    const auto hash = Metadata (idFromMetadata, true).hash;
    TargetBase::Ptr removed;

    {
        const juce::SpinLock::ScopedLockType sl (itemLock);

        for (int i = 0; i < targets.size(); ++i)
        {
            // The search stops at the first match, so of two listeners with equal metadata one
            // call removes the one nearer the front. The unchecked access is within bounds because
            // i stays below size() and the lock keeps the list from changing.
            if (targets.getObjectPointerUnchecked (i)->metadata.hash == hash)
            {
                removed = targets.removeAndReturn (i);
                break;
            }
        }
    }

    // Deleted outside the lock: a delayed item cancels its call on the way.
    return removed != nullptr;
}

bool ScriptBroadcaster::removeSource (const juce::var& metadataValue)
{
    const auto hash = Metadata (metadataValue, true).hash;
    // Declared outside the locked block, so that the reference taken from the list is released
    // after the lock. Under a spin lock other threads burn time while they wait, so the block
    // holds just the search and the removal.
    ListenerBase::Ptr removed;

    {
        const juce::SpinLock::ScopedLockType sl (itemLock);

        for (int i = 0; i < sources.size(); ++i)
        {
            if (sources.getObjectPointerUnchecked (i)->metadata.hash == hash)
            {
                removed = sources.removeAndReturn (i);
                break;
            }
        }
    }

    return removed != nullptr;
}

void ScriptBroadcaster::removeAllListeners()
{
    // The swap empties the list in one short step: a thread that takes the lock sees either the
    // full list or an empty one. The items then belong to the local array and are released with
    // the lock free.
    juce::ReferenceCountedArray<TargetBase> old;

    {
        const juce::SpinLock::ScopedLockType sl (itemLock);
        old.swapWith (targets);
    }

    // Releases from the end, so targets A, B, C go in the order C, B, A. An item that is still
    // referenced elsewhere lives on until that reference goes.
    while (! old.isEmpty())
        old.removeLast();
}

void ScriptBroadcaster::removeAllSources()
{
    // Same swap as in removeAllListeners: the sources are let go outside the lock, the last one
    // first.
    juce::ReferenceCountedArray<ListenerBase> old;

    {
        const juce::SpinLock::ScopedLockType sl (itemLock);
        old.swapWith (sources);
    }

    while (! old.isEmpty())
        old.removeLast();
}

// Keeps at most one pending call per broadcaster: a new one replaces the one still waiting. With
// calls at 0 ms and 60 ms, both with a delay of 100, the first is dropped and the second is due at
// about 160 ms.
void ScriptBroadcaster::callWithDelay (int delayInMilliseconds, const juce::var& argArray, const juce::var& function)
{
    // A new timer and its lock are no work for the audio thread.
    if (refuseOnAudioThread())
        return;

    DelayedFunction* next = nullptr;

    // When the function cannot be called, the arguments are no array or the broadcaster is
    // shutting down, next stays null. The exchange below still takes place, so such a call cancels
    // what was pending.
    if (BroadcasterValues::isCallable (function) && argArray.isArray() && ! isShutDown())
        next = new DelayedFunction (this, function, *argArray.getArray(), delayInMilliseconds, {});

    // The raw pointer in currentDelayedFunction owns the object. Taking it out under the lock
    // gives it to exactly one thread, which must then destroy it; without the exchange two threads
    // could destroy the same one. Destroying happens after the lock is released.
    DelayedFunction* previous = nullptr;

    {
        const juce::ScopedLock sl (delayedFunctionLock);
        previous = currentDelayedFunction;
        currentDelayedFunction = next;
    }

    // Deleting cancels it for good, also when its tick is about to come.
    BroadcasterTimer::destroy (previous);
}

//==============================================================================
void ScriptBroadcaster::attachToOtherBroadcaster (const juce::var& otherBroadcaster, const juce::var& argTransformFunction,
                                                  bool async, const juce::var& optionalMetadata)
{
    // The broadcasters are collected first because two things need them: a forwarder is placed in
    // each one, and the source created at the end takes the whole list. Values that are no
    // broadcaster are skipped.
    juce::Array<juce::WeakReference<ScriptBroadcaster>> others;

    auto add = [&others] (const juce::var& v)
    {
        if (auto* b = dynamic_cast<ScriptBroadcaster*> (v.getObject()))
            others.add (b);
    };

    if (auto* a = otherBroadcaster.getArray())
        for (const auto& e : *a)
            add (e);
    else
        add (otherBroadcaster);

    for (auto& other : others)
    {
        auto* b = other.get();
        // The link has two ends: this forwarder sits among the other broadcaster's targets, and
        // the source added below sits here. The forwarder carries this broadcaster's own metadata,
        // while optionalMetadata labels the source.
        auto* forwarder = new OtherBroadcasterTarget (b, this, argTransformFunction, async, Metadata (metadata.toJSON(), true));

        // Appended outside the priority order and without a first call.
        const juce::SpinLock::ScopedLockType sl (b->itemLock);
        // The lock taken is that of the other broadcaster, since its list is the one that changes.
        // The forwarder was created before, so no allocation of the item itself happens under the
        // lock, which is released again on each pass of the loop.
        b->targets.add (forwarder);
    }

    addSource (new OtherBroadcasterListener (others, Metadata (optionalMetadata, false)), true);
}

void ScriptBroadcaster::attachToComponentProperties (const juce::var& componentIds, const juce::var& propertyIds, const juce::var& optionalMetadata)
{
    auto* source = new ComponentPropertyListener (this, getComponentsFromVar (getScriptProcessor(), componentIds),
                                                  getPropertyIdsFromVar (propertyIds), Metadata (optionalMetadata, false));
    // The source is added before illegalId is read, so a bad property id is reported while the
    // source stays attached.
    addSource (source, false);

    // No initial messages here: the properties reported themselves when the source attached.
    if (source->illegalId.isValid())
        reportItemError (source, "Illegal property id: " + source->illegalId.toString());
}

void ScriptBroadcaster::attachToComponentVisibility (const juce::var& componentIds, const juce::var& optionalMetadata)
{
    auto* source = new ComponentVisibilityListener (this, getComponentsFromVar (getScriptProcessor(), componentIds),
                                                    Metadata (optionalMetadata, false));
    // The false leaves the first message to initialiseNewItem at the end. The argument count is
    // checked in between, so a broadcaster with the wrong number of arguments gets its error
    // before the first values go out.
    addSource (source, false);

    if (getNumArguments() != 2)
        reportItemError (source, "If you want to attach a broadcaster to visibility events, it needs two parameters (id, isVisible)");

    initialiseNewItem (source);
}

void ScriptBroadcaster::attachToComponentMouseEvents (const juce::var& componentIds, const juce::var& callbackLevel, const juce::var& optionalMetadata)
{
    const auto level = MouseEventListener::getCallbackLevel (callbackLevel.toString());
    // Set before the source is added, so that its first event already finds the flag on. The flag
    // belongs to the whole broadcaster and also affects messages from its other sources.
    forceSend.store (true);
    addSource (new MouseEventListener (this, getComponentsFromVar (getScriptProcessor(), componentIds), level,
                                       Metadata (optionalMetadata, false)), true);
}

void ScriptBroadcaster::attachToComponentValue (const juce::var& componentIds, const juce::var& optionalMetadata)
{
    auto* source = new ComponentValueListener (this, getComponentsFromVar (getScriptProcessor(), componentIds), Metadata (optionalMetadata, false));
    // Follows the same three steps as attachToComponentVisibility: add without a first message,
    // check for two arguments, then initialise.
    addSource (source, false);

    if (getNumArguments() != 2)
        reportItemError (source, "If you want to attach a broadcaster to value events, it needs two parameters (component, value)");

    initialiseNewItem (source);
}

void ScriptBroadcaster::attachToRadioGroup (int radioGroupIndex, const juce::var& optionalMetadata)
{
    addSource (new RadioGroupListener (this, radioGroupIndex, Metadata (optionalMetadata, false)), true);
}

void ScriptBroadcaster::attachToInterfaceSize (const juce::var& optionalMetadata)
{
    auto* source = new InterfaceSizeListener (this, Metadata (optionalMetadata, false));
    // The size arrives as two separate values, width and height, hence the check for two arguments
    // before the first message.
    addSource (source, false);

    if (getNumArguments() != 2)
        reportItemError (source, "If you want to attach a broadcaster to interface size events, it needs two parameters (width, height)");

    initialiseNewItem (source);
}

// Splits the parameter list into plain indexes and one special id, then makes a listener for each
// resolved module. Names are looked up in the first module alone and the resulting index is used
// for all of them: if a name has index 3 in the first module, the second is also watched at index
// 3. The modules should therefore share one parameter layout.
void ScriptBroadcaster::attachToModuleParameter (const juce::var& moduleIds, const juce::var& parameterIds, const juce::var& optionalMetadata)
{
    static const juce::Identifier bypassedId ("Bypassed"), enabledId ("Enabled");

    const auto modules = resolveModules (getScriptProcessor(), moduleIds);

    juce::Array<int> indexes;
    juce::Identifier specialId;
    bool useNumbers = false;

    auto addParameter = [&] (const juce::var& p)
    {
        // One number anywhere in the list sets useNumbers for all listeners made here, including
        // those for parameters given by name.
        if (p.isInt() || p.isInt64())
        {
            indexes.add ((int) p);
            useNumbers = true;
            return;
        }

        const auto text = p.toString();

        // These texts name states that are not looked up as a parameter index. There is room for
        // one: with ["Bypassed", "Enabled"] specialId ends as Enabled. Intensity counts as special
        // just when the first module is a Modulation; otherwise it is looked up like an ordinary
        // parameter name.
        if (text == bypassedId.toString() || text == enabledId.toString())
            specialId = juce::Identifier (text);
        else if (text == "Intensity" && ! modules.isEmpty() && dynamic_cast<Modulation*> (modules.getFirst()) != nullptr)
            specialId = juce::Identifier (text);
        else if (! modules.isEmpty() && text.isNotEmpty())
            indexes.add (modules.getFirst()->getParameterIndex (juce::Identifier (text)));
        else
            indexes.add (-1);
    };

    if (auto* a = parameterIds.getArray())
        for (const auto& p : *a)
            addParameter (p);
    else
        addParameter (parameterIds);

    auto* source = new ModuleParameterListener (Metadata (optionalMetadata, false));

    // The listeners are complete before addSource is called, because that call may already start
    // sending. With no resolved module the source is added without listeners.
    for (auto* p : modules)
        source->listeners.push_back (std::make_unique<ModuleParameterListener::ProcessorListener> (this, p, indexes, specialId, useNumbers));

    addSource (source, true);
    enableQueue.store (true);
}

void ScriptBroadcaster::attachToEqEvents (const juce::var& moduleIds, const juce::var& eventTypes, const juce::var& optionalMetadata)
{
    // An absent type list means all four event types, as does an empty array or an empty text. An
    // array that holds an empty text is not empty, though, so it does not select the default.
    juce::StringArray types;

    if (auto* a = eventTypes.getArray())
        for (const auto& t : *a)
            types.add (t.toString());
    else if (eventTypes.toString().isNotEmpty())
        types.add (eventTypes.toString());

    if (types.isEmpty())
        types = { "BandAdded", "BandRemoved", "BandSelected", "FFTEnabled" };

    auto* source = new EqListener (Metadata (optionalMetadata, false));

    // Modules that are no equaliser are skipped.
    for (auto* p : resolveModules (getScriptProcessor(), moduleIds))
        if (auto* eq = dynamic_cast<CurveEq*> (p))
            source->listeners.push_back (std::make_unique<EqListener::InternalListener> (this, eq->getFilterStatistics().get(), types));

    addSource (source, true);
}

void ScriptBroadcaster::attachToSampleMap (const juce::var& samplerIds, const juce::var& eventTypes, const juce::var& optionalMetadata)
{
    const auto events = SamplemapListener::parseEventTypes (eventTypes);
    auto* source = new SamplemapListener (Metadata (optionalMetadata, false));
    // Counts samplers, not resolved modules, and decides about the queue below. One sampler with
    // one event of a type other than 2 leaves the queue off; two samplers, or two events, turn it
    // on. The result is stored either way, so it also replaces a setting made by an earlier
    // attachment.
    int numSamplers = 0;

    // Modules that are no sampler are skipped.
    for (auto* p : resolveModules (getScriptProcessor(), samplerIds))
    {
        if (auto* sampler = dynamic_cast<ModulatorSampler*> (p))
        {
            ++numSamplers;
            source->items.push_back (std::make_unique<SamplemapListener::SamplemapListenerItem> (this, sampler, events));
        }
    }

    addSource (source, true);

    // A single sample-property event queues as well: each sound's change is a message of its own.
    enableQueue.store (numSamplers > 1 || events.size() > 1 || (events.size() == 1 && events.getFirst().type == 2));
}

void ScriptBroadcaster::attachToRoutingMatrix (const juce::var& moduleIds, const juce::var& optionalMetadata)
{
    auto* source = new RoutingMatrixListener (Metadata (optionalMetadata, false));

    // There is no type check at this point: each resolved module gets a matrix listener.
    for (auto* p : resolveModules (getScriptProcessor(), moduleIds))
        source->listeners.push_back (std::make_unique<RoutingMatrixListener::MatrixListener> (this, p));

    addSource (source, true);
    enableQueue.store (true);
}

void ScriptBroadcaster::attachToComplexData (const juce::String& dataTypeAndEvent, const juce::var& moduleIds,
                                              const juce::var& dataIndexes, const juce::var& optionalMetadata)
{
    // The text has the form type, dot, event: "Table.Display" splits into Table and Display.
    // Without a dot the whole text is the type and the event is empty, so displayEvents is false.
    const auto typeName = dataTypeAndEvent.upToFirstOccurrenceOf (".", false, false);
    const auto eventName = dataTypeAndEvent.fromFirstOccurrenceOf (".", false, false);
    const auto displayEvents = eventName == "Display" || eventName == "DisplayIndex";

    // A type name that matches none of the five kinds makes a source without items.
    int typeIndex = -1;

    for (int t = 0; t < kurn::ExternalData::numDataTypes; ++t)
        if (kurn::ExternalData::getDataTypeName ((kurn::ExternalData::DataType) t, false) == typeName)
            typeIndex = t;

    juce::Array<int> indexes;

    if (auto* a = dataIndexes.getArray())
        for (const auto& i : *a)
            indexes.add ((int) i);
    else
        indexes.add ((int) dataIndexes);

    auto* source = new ComplexDataListener (dataTypeAndEvent, Metadata (optionalMetadata, false));
    int numModules = 0;

    for (auto* p : resolveModules (getScriptProcessor(), moduleIds))
    {
        auto* holder = dynamic_cast<ProcessorWithExternalData*> (p);

        if (holder == nullptr)
            continue;

        // Counted before the type is checked, so the queue setting below depends on the modules
        // named and not on how many items were made.
        ++numModules;

        if (typeIndex == -1)
            continue;

        // Makes one item per module and index where a data object exists: two modules with indexes
        // [0, 1] give up to four. An index without an object is skipped.
        for (auto i : indexes)
            if (auto* d = holder->getComplexDataObject ((kurn::ExternalData::DataType) typeIndex, i))
                source->items.push_back (std::make_unique<ComplexDataListener::Item> (this, p, d, i, displayEvents));
    }

    addSource (source, true);
    // One module with one index leaves the queue off; [0, 1] on the same module turns it on, even
    // if one of the two has no data object.
    enableQueue.store (numModules > 1 || indexes.size() > 1);
}

void ScriptBroadcaster::attachToNonRealtimeChange (const juce::var& optionalMetadata)
{
    auto* owner = getScriptProcessor();
    auto* source = new NonRealtimeSource (this, owner != nullptr ? owner->getMainControllerForScripts() : nullptr,
                                          Metadata (optionalMetadata, false));
    addSource (source, false);

    if (getNumArguments() != 1)
        reportItemError (source, "If you want to attach a broadcaster to non realtime change events, it needs a single parameter (bool isNonRealtime)");

    // Switched on before initialiseNewItem, so the first message is already handled in this mode.
    realtimeMode.store (true);
    initialiseNewItem (source);
}

void ScriptBroadcaster::attachToProcessingSpecs (const juce::var& optionalMetadata)
{
    auto* owner = getScriptProcessor();
    addSource (new ProcessingSpecSource (this, owner != nullptr ? owner->getMainControllerForScripts() : nullptr,
                                         Metadata (optionalMetadata, false)), true);
    // Switches the queue off for the whole broadcaster, also when an earlier attachment had
    // switched it on.
    enableQueue.store (false);
}

void ScriptBroadcaster::attachToContextMenu (const juce::var& componentIds, const juce::var& stateFunction, const juce::var& itemList,
                                             const juce::var& optionalMetadata, bool useLeftClick)
{
    juce::StringArray items;

    // A single value becomes a list of one item, while a void or undefined argument leaves the
    // list empty. Entries of an array are taken over as text, empty ones included, so their
    // positions stay as the script wrote them.
    if (auto* a = itemList.getArray())
        for (const auto& e : *a)
            items.add (e.toString());
    else if (! itemList.isVoid() && ! itemList.isUndefined())
        items.add (itemList.toString());

    // The queue is on before the source is added, so whatever the source sends while being added
    // already finds it on.
    enableQueue.store (true);
    addSource (new ContextMenuListener (this, getComponentsFromVar (getScriptProcessor(), componentIds), stateFunction, items,
                                        Metadata (optionalMetadata, false), useLeftClick), true);
}

void ScriptBroadcaster::refreshContextMenuState()
{
    // Each refresh builds new lists of the state function's answers: not on the audio thread.
    if (refuseOnAudioThread())
        return;

    // The cast passes over sources of other kinds, so on a broadcaster without a context menu this
    // does nothing.
    for (auto* s : copySources())
        if (auto* menu = dynamic_cast<ContextMenuListener*> (s))
            menu->refresh();
}

} // namespace ScriptingObjects
} // namespace orvo
