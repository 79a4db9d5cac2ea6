/*
 * Script calls arrive through wrappers that convert their arguments, then act on a cable shared
 * with other users. Values are mapped from the script's own range to 0..1 before they are sent,
 * and mapped back in the targets that call script functions. Those targets sit in the cable's list
 * and read the range, and the flag marking a packet of their own, from a shared state object that
 * can outlive the reference. The cable may be walking its list when a script registers, removes or
 * connects something, so such changes are made at once, postponed to the end of the delivery or
 * refused. Packets sent on the audio thread take a detour through a queue that the message thread
 * empties.
 */
#include "scripting/objects/GlobalCableReference.h"

#include "engine/main_controller/MainController.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/modules/routing/MacroCableTarget.h"
#include "engine/modules/routing/ProcessorParameterTarget.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "language/interpreter/debug/DebugableObjectBase.h"
#include "scripting/objects/ProcessorHandle.h"

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    // The cast is unchecked, so it relies on each wrapper being handed the object that registered
    // it in the constructor.
    GlobalCableReference& cableRefOf (ApiClass* a)       { return *static_cast<GlobalCableReference*> (a); }

    constexpr int syncNotification = 911;
    constexpr int asyncNotification = 912;
    constexpr int asyncHiPriorityNotification = 913;

    WeakCallbackHolder::CallableObject* cableCallableOf (const juce::var& f)
    {
        // A number, a string or undefined holds no object, so getObject() gives null and the cast
        // passes that null on. Callers use this as their test for "not a function".
        return dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject());
    }

    juce::String cableDebugNameOf (const juce::var& f)
    {
        if (auto* d = dynamic_cast<DebugableObjectBase*> (f.getObject()))
            return d->getDebugName();

        return {};
    }
}

//==============================================================================
double GlobalCableReference::InputRange::convertFrom0to1 (double x) const noexcept
{
    // This is the state before a range is set, and again after setRange (0, 1): script values and
    // cable values are then the same numbers.
    if (identity)
        return x;

    // The exponent here is the inverse of the one in convertTo0to1(), so the two undo each other.
    // With 0..100 and a skew of 0.5, an x of 0.5 becomes 0.5 ^ 2 = 0.25 and the result is 25. The
    // setters never combine a skew with a step, so returning before the step is applied loses
    // nothing.
    if (skew != 1.0)
        return start + (end - start) * std::pow (x, 1.0 / skew);

    auto v = start + (end - start) * x;

    // Cuts down to a multiple of the step instead of rounding to the nearest: with 0..10 and a
    // step of 2, an x of 0.37 gives 3.7, fmod leaves 1.7 and the result is 2. The zero test
    // matters because fmod by zero is not a number.
    if (interval != 0.0)
        v -= std::fmod (v, interval);

    return v;
}

double GlobalCableReference::InputRange::convertTo0to1 (double v) const noexcept
{
    if (identity)
        return v;

    if (skew != 1.0)
        return std::pow ((v - start) / (end - start), skew);

    // The step is applied in script units, before scaling, so a value between two steps reaches
    // the cable as the lower one: with 0..10 and a step of 2, 3.7 becomes 2 and is sent as 0.2.
    if (interval != 0.0)
        v -= std::fmod (v, interval);

    return (v - start) / (end - start);
}

//==============================================================================
GlobalCableReference::GlobalCableReference (ScriptEngineOwner* owner, OrvoJavascriptEngine* e, const juce::var& c)
    : ConstScriptingObject (owner, 0),
      cable (c),
      engine (e),
      // every packet is a message of its own: one that a newer packet replaces is not sent
      audioThreadData (std::make_unique<AudioThreadValueQueue> ([this] (const juce::var& v) { sendDataNow (v); },
                                                                [this] (int numRefused) { reportRefusedData (numRefused); },
                                                                AudioThreadValueQueue::WhenReplaced::countAsDropped))
{
    // The wrappers convert script values to the C++ argument types, so the methods below see typed
    // arguments. Those without a result return undefined to the script.
    addFunction0 ("getValue", [] (ApiClass* a) -> V { return cableRefOf (a).getValue(); });
    addFunction0 ("getValueNormalised", [] (ApiClass* a) -> V { return cableRefOf (a).getValueNormalised(); });
    addFunction1 ("setValue", [] (ApiClass* a, V v) -> V { cableRefOf (a).setValue ((double) v); return V::undefined(); });
    addFunction1 ("sendData", [] (ApiClass* a, V v) -> V { cableRefOf (a).sendData (v); return V::undefined(); });
    addFunction1 ("setValueNormalised", [] (ApiClass* a, V v) -> V { cableRefOf (a).setValueNormalised ((double) v); return V::undefined(); });
    addFunction2 ("setRange", [] (ApiClass* a, V mn, V mx) -> V { cableRefOf (a).setRange ((double) mn, (double) mx); return V::undefined(); });
    addFunction3 ("setRangeWithSkew", [] (ApiClass* a, V mn, V mx, V mid) -> V { cableRefOf (a).setRangeWithSkew ((double) mn, (double) mx, (double) mid); return V::undefined(); });
    addFunction3 ("setRangeWithStep", [] (ApiClass* a, V mn, V mx, V step) -> V { cableRefOf (a).setRangeWithStep ((double) mn, (double) mx, (double) step); return V::undefined(); });
    addFunction2 ("registerCallback", [] (ApiClass* a, V f, V sync) -> V { cableRefOf (a).registerCallback (f, sync); return V::undefined(); });
    addFunction1 ("registerDataCallback", [] (ApiClass* a, V f) -> V { cableRefOf (a).registerDataCallback (f); return V::undefined(); });
    // Unlike registering, this hands a result back, so the script can tell whether a callback was
    // removed.
    addFunction1 ("deregisterCallback", [] (ApiClass* a, V f) -> V { return cableRefOf (a).deregisterCallback (f); });
    addFunction3 ("connectToMacroControl", [] (ApiClass* a, V index, V isTarget, V filter) -> V
    {
        cableRefOf (a).connectToMacroControl ((int) index, (bool) isTarget, (bool) filter);
        return V::undefined();
    });
    addFunction2 ("connectToGlobalModulator", [] (ApiClass* a, V id, V add) -> V
    {
        cableRefOf (a).connectToGlobalModulator (id.toString(), (bool) add);
        return V::undefined();
    });
    // The parameter and the range object go through unconverted, because the method itself has to
    // tell a parameter's name from its index.
    addFunction3 ("connectToModuleParameter", [] (ApiClass* a, V id, V parameter, V rangeObject) -> V
    {
        cableRefOf (a).connectToModuleParameter (id.toString(), parameter, rangeObject);
        return V::undefined();
    });

    // The target's constructor only stores the cable and its id. Adding it to the list is done
    // here, while its destructor does the removing.
    dummyTarget = std::make_unique<DummyTarget> (*this);

    if (auto* c2 = getCable())
        c2->addTarget (*dummyTarget);
}

GlobalCableReference::~GlobalCableReference()
{
    // no packet from the audio thread is sent through a reference that goes
    audioThreadData.reset();

    auto* c = getCable();

    if (c != nullptr && c->isDeliveringOnThisThread())
    {
        // Let go of inside a delivery on this thread (a synchronous callback dropped the last
        // reference): the targets stay in the list being walked, so they go after it. Until
        // then they read only the shared state, never this reference.
        struct Leftovers
        {
            // Members are destroyed in reverse order, so the cable would go first if the struct
            // were simply dropped. The closure below therefore empties the target members itself
            // while the cable is still held.
            juce::OwnedArray<Callback> callbacks;
            juce::OwnedArray<DataCallback> dataCallbacks;
            std::unique_ptr<DummyTarget> dummyTarget;
            juce::var cable;
        };

        auto leftovers = std::make_shared<Leftovers>();

        // Switched off before they are handed over, so that a delivery still walking the list
        // calls no script function on behalf of a reference that is gone.
        for (auto* cb : callbacks)
            cb->deactivate();

        for (auto* dc : dataCallbacks)
            dc->deactivate();

        leftovers->callbacks.swapWith (callbacks);
        leftovers->dataCallbacks.swapWith (dataCallbacks);
        leftovers->dummyTarget = std::move (dummyTarget);
        // The targets keep a plain pointer to the cable and use it in their destructors, so this
        // counted reference has to last until they are deleted.
        leftovers->cable = cable;

        c->applyAfterDelivery ([leftovers]
        {
            leftovers->callbacks.clear();
            leftovers->dataCallbacks.clear();
            leftovers->dummyTarget = nullptr;
        });
    }

    // After a handover these are already empty. Otherwise the targets take themselves off the
    // cable here, which is why the cable is released last.
    callbacks.clear();
    dataCallbacks.clear();
    dummyTarget = nullptr;
    cable = juce::var();
}

juce::Identifier GlobalCableReference::getObjectName() const
{
    static const juce::Identifier id ("GlobalCable");
    return id;
}

juce::String GlobalCableReference::getProcessorPrefix() const
{
    // With a processor id of "Synth" this gives "Synth.". Without a processor only the dot is
    // left, so callers can count on a last character that is a dot.
    if (auto* p = dynamic_cast<Processor*> (getScriptProcessor()))
        return p->getId() + ".";

    return ".";
}

bool GlobalCableReference::isSynchronousNotification (const juce::var& v)
{
    if (v.isInt() || v.isInt64() || v.isDouble())
    {
        const auto n = (int) v;

        if (n == syncNotification)
            return true;

        // These two have to be caught before the plain conversion below, where a number other than
        // zero counts as true and would make them synchronous.
        if (n == asyncNotification || n == asyncHiPriorityNotification)
            return false;
    }

    // Takes a script's true or false, and other numbers such as 1 and 0. Undefined converts to
    // false and so means asynchronous.
    return (bool) v;
}

juce::Path GlobalCableReference::getScriptReferenceIcon()
{
    // A small script page with a plug: drawn here, it has no stored data of its own.
    juce::Path p;
    p.addRoundedRectangle (0.0f, 0.0f, 10.0f, 12.0f, 1.5f);
    p.addRectangle (2.0f, 3.0f, 6.0f, 1.0f);
    p.addRectangle (2.0f, 6.0f, 6.0f, 1.0f);
    p.addEllipse (8.0f, 8.0f, 6.0f, 6.0f);
    // With even-odd filling, overlapping shapes cut each other out: the two bars become gaps in
    // the page, and the circle is cleared where it covers the page's corner.
    p.setUsingNonZeroWinding (false);
    return p;
}

//==============================================================================
double GlobalCableReference::getValue() const
{
    // The value belongs to the cable, not to this reference: with a range of 0..100, a last value
    // of 0.25 reads as 25 here, whoever sent it. Another reference with its own range reads a
    // different number from the same cable.
    return state->range.convertFrom0to1 (getValueNormalised());
}

double GlobalCableReference::getValueNormalised() const
{
    if (auto* c = getCable())
        return c->getLastValue();

    return 0.0;
}

void GlobalCableReference::setValue (double inputWithinRange)
{
    // With a range of 0..100, 25 is sent as 0.25. An input of 150 leaves here as 1.5, since the
    // conversion doesn't limit it.
    setValueNormalised (state->range.convertTo0to1 (inputWithinRange));
}

void GlobalCableReference::setValueNormalised (double normalisedInput)
{
    // Scripts set values from their audio callbacks too: a cable whose targets are being
    // changed gets the value when that change is done.
    if (auto* c = getCable())
        c->sendValueWithoutWaiting (nullptr, normalisedInput);
}

void GlobalCableReference::sendData (const juce::var& dataToSend)
{
    // The packet's bytes, the copy the cable keeps and the targets' calls allocate and lock:
    // from a MIDI callback the packet waits for the message thread, which sends it.
    if (ProcessorHandle::isOnAudioThread (getScriptProcessor()))
    {
        // The queue exists from construction until the destructor resets it, so it is null only
        // while the reference is being torn down.
        if (audioThreadData != nullptr)
            audioThreadData->push (dataToSend);

        return;
    }

    // On other threads the packet goes out before this returns, without passing through the queue.
    sendDataNow (dataToSend);
}

void GlobalCableReference::reportRefusedData (int numRefused)
{
    // The audio thread can't make the message: the queue counts what it refused and this
    // tells it here, as an error the script goes on after.
    if (auto* o = getScriptProcessor())
        o->reportScriptError ("sendData: " + juce::String (numRefused)
                              + (numRefused == 1 ? " packet" : " packets")
                              + " from a MIDI callback not sent (too large, a binary block or a function, or too many waiting)");
}

void GlobalCableReference::sendDataNow (const juce::var& dataToSend)
{
    auto* c = getCable();

    if (c == nullptr)
        return;

    // The value is written in JUCE's own stream format, which DataCallback::sendData() reads back
    // with the matching call. A change to one side needs the same change on the other.
    juce::MemoryOutputStream mos (256);
    dataToSend.writeToStream (mos);

    // While the flag is set, this reference's data callbacks skip the packet. The earlier value is
    // put back instead of false because a target may make this reference send again during the
    // delivery: the inner call then leaves the flag set until the outer one has finished.
    const auto wasSending = state->sendingData.exchange (true);
    c->sendData (nullptr, mos.getData(), mos.getDataSize());
    state->sendingData.store (wasSending);
}

void GlobalCableReference::setRange (double min, double max)
{
    // The last two fields are only placeholders; checkIfIdentity() works out the real identity
    // flag from the others. It has to follow each assignment, or a range of 0..1 would go through
    // the full conversion.
    state->range = { min, max, 0.0, 1.0, false, false };
    state->range.checkIfIdentity();
}

void GlobalCableReference::setRangeWithSkew (double min, double max, double midPoint)
{
    // Chooses the skew that puts midPoint at 0.5. For 0..100 with a midpoint of 25 it is log (0.5)
    // / log (0.25) = 0.5, and converting 0.5 back gives 100 * 0.5 ^ 2 = 25. The midpoint has to
    // lie strictly between min and max for the logarithm to be usable.
    state->range = { min, max, 0.0, std::log (0.5) / std::log ((midPoint - min) / (max - min)), false, false };
    state->range.checkIfIdentity();
}

void GlobalCableReference::setRangeWithStep (double min, double max, double stepSize)
{
    state->range = { min, max, stepSize, 1.0, false, false };
    state->range.checkIfIdentity();
}

//==============================================================================
bool GlobalCableReference::isTargetChangeRefused() const
{
    auto* c = getCable();
    // All three have to hold. Off the audio thread, a change inside a delivery can be kept for
    // later, and outside a delivery on this thread there is no walk of its own to wait for.
    return c != nullptr && c->isDeliveringOnThisThread() && ProcessorHandle::isOnAudioThread (getScriptProcessor());
}

void GlobalCableReference::retire (std::unique_ptr<Manager::CableTargetBase> target)
{
    auto* c = getCable();

    // Returning early is what deletes the target at once: the unique_ptr passed in owns it and
    // goes out of scope here.
    if (c == nullptr || ! c->isDeliveringOnThisThread())
        return;

    // Its destructor takes it off the cable, then under the write lock: no other thread is
    // inside it once it is gone.
    std::shared_ptr<Manager::CableTargetBase> leftover (std::move (target));
    // The closure holds the cable too, because the target's destructor calls it through a plain
    // pointer. The explicit reset makes sure the target goes while that cable is still held. A
    // shared_ptr is used since a closure holding a unique_ptr could not be copied.
    c->applyAfterDelivery ([leftover, keepCable = cable]() mutable { leftover.reset(); });
}

void GlobalCableReference::registerCallback (const juce::var& f, const juce::var& synchronous)
{
    if (cableCallableOf (f) == nullptr || isTargetChangeRefused())
        return;

    // The new object adds itself to the cable in its constructor and the list owns it. Nothing
    // looks for duplicates, so registering a function twice gives two callbacks.
    callbacks.add (new Callback (*this, f, isSynchronousNotification (synchronous)));
}

void GlobalCableReference::registerDataCallback (const juce::var& f)
{
    if (cableCallableOf (f) == nullptr || isTargetChangeRefused())
        return;

    dataCallbacks.add (new DataCallback (*this, f));
}

bool GlobalCableReference::deregisterCallback (const juce::var& f)
{
    if (isTargetChangeRefused())
        return false;

    // Data callbacks are searched first and only one match is removed per call. A function
    // registered for both data and values therefore needs two calls, and the first one ends its
    // data callback.
    for (int i = 0; i < dataCallbacks.size(); ++i)
    {
        if (dataCallbacks[i]->matches (f))
        {
            std::unique_ptr<DataCallback> removed (dataCallbacks.removeAndReturn (i));
            // Switching it off comes before retire(), because inside a delivery the target stays
            // in the cable's list for a while and could otherwise still call the script.
            removed->deactivate();
            retire (std::move (removed));
            return true;
        }
    }

    for (int i = 0; i < callbacks.size(); ++i)
    {
        if (callbacks[i]->matches (f))
        {
            std::unique_ptr<Callback> removed (callbacks.removeAndReturn (i));
            removed->deactivate();
            retire (std::move (removed));
            return true;
        }
    }

    // False means that no callback matched or, from the check at the top, that the change was
    // refused.
    return false;
}

//==============================================================================
void GlobalCableReference::connectToMacroControl (int macroIndex, bool macroIsTarget, bool filterRepetitions)
{
    auto* c = getCable();

    // The macro as the cable's source is not offered: nothing drives a cable from a macro.
    if (c == nullptr || ! macroIsTarget || isTargetChangeRefused())
        return;

    // The connection looks at the targets as they are: inside this cable's delivery on this
    // thread, where changes wait for the delivery's end, the whole call waits with them.
    if (c->isDeliveringOnThisThread())
    {
        // The var holds a counted reference to this object, so it is still there when the
        // postponed call runs even if the script has dropped it. That call goes through all the
        // checks again.
        c->applyAfterDelivery ([self = juce::var (this), macroIndex, filterRepetitions]
        {
            static_cast<GlobalCableReference*> (self.getObject())->connectToMacroControl (macroIndex, true, filterRepetitions);
        });

        return;
    }

    for (auto* t : c->getTargetsOfType<MacroCableTarget>())
    {
        // An index of -1 removes the cable's macro connections altogether. Any other index removes
        // only its own, so connecting again replaces the old target: with macros 3 and 5
        // connected, a call for 3 swaps that one and leaves 5 alone.
        if (macroIndex == -1 || t->getMacroIndex() == macroIndex)
        {
            c->deleteOwnedTarget (t);
        }
    }

    if (macroIndex != -1)
    {
        auto* mc = getScriptProcessor() != nullptr ? getScriptProcessor()->getMainControllerForScripts() : nullptr;

        // The cable owns its macro targets: they outlive this reference.
        c->addOwnedTarget (new MacroCableTarget (mc, macroIndex, filterRepetitions));
    }
}

void GlobalCableReference::connectToGlobalModulator (const juce::String& lfoId, bool addToMod)
{
    auto* mc = getScriptProcessor() != nullptr ? getScriptProcessor()->getMainControllerForScripts() : nullptr;

    if (mc == nullptr || getCable() == nullptr)
        return;

    auto* p = findProcessorWithId (mc->getMainSynthChain(), lfoId);

    // Covers two cases at once: no processor has this id, or the one found is not a modulator. The
    // cast of a null pointer is null as well.
    if (dynamic_cast<Modulator*> (p) == nullptr)
        return;

    // The container makes the connection, so a modulator without such a parent is left
    // unconnected. It gets the var, not the bare pointer.
    if (auto* container = dynamic_cast<GlobalModulatorContainer*> (p->findParentProcessor (true)))
        container->connectToGlobalCable (p, cable, addToMod);
}

void GlobalCableReference::connectToModuleParameter (const juce::String& processorId, const juce::var& parameterIndexOrId,
                                                     const juce::var& targetObject)
{
    auto* c = getCable();
    auto* mc = getScriptProcessor() != nullptr ? getScriptProcessor()->getMainControllerForScripts() : nullptr;

    if (c == nullptr || mc == nullptr || isTargetChangeRefused())
        return;

    if (c->isDeliveringOnThisThread())
    {
        // As with macros, the captured var keeps this reference alive, and the arguments are
        // copied into the closure because the caller's are gone by then.
        c->applyAfterDelivery ([self = juce::var (this), processorId, parameterIndexOrId, targetObject]
        {
            static_cast<GlobalCableReference*> (self.getObject())->connectToModuleParameter (processorId, parameterIndexOrId, targetObject);
        });

        return;
    }

    auto removeWhere = [c] (auto&& predicate)
    {
        for (auto* t : c->getTargetsOfType<ProcessorParameterTarget>())
        {
            if (predicate (*t))
            {
                c->deleteOwnedTarget (t);
            }
        }
    };

    // An empty id together with -1 clears the cable's parameter connections. The string test comes
    // first so that text is never converted to a number here.
    if (processorId.isEmpty() && ! parameterIndexOrId.isString() && (int) parameterIndexOrId == -1)
    {
        removeWhere ([] (ProcessorParameterTarget&) { return true; });
        return;
    }

    auto* p = findProcessorWithId (mc->getMainSynthChain(), processorId);

    if (p == nullptr)
    {
        // A soft report: the text goes nowhere and the script goes on.
        juce::ignoreUnused (juce::String ("Can't find module with ID ") + processorId);
        return;
    }

    int index = -1;

    if (parameterIndexOrId.isString())
    {
        index = p->getParameterIndex (juce::Identifier (parameterIndexOrId.toString()));

        if (index == -1)
            juce::ignoreUnused (juce::String ("Can't find parameter ID ") + parameterIndexOrId.toString());
    }
    else
        index = (int) parameterIndexOrId;

    // Removing before adding keeps a parameter from being driven twice by this cable, and lets a
    // new call change the range or smoothing. Connections to other processors stay as they are.
    removeWhere ([p, index] (ProcessorParameterTarget& t)
    {
        return t.getProcessor() == p && (index == -1 || t.getParameterIndex() == index);
    });

    if (index != -1)
    {
        // The range and the smoothing time come from the same script object. Without a
        // SmoothingTime property the smoothing is 0.
        const auto range = MatrixIds::Helpers::RangeData::InvertibleRange::fromVar (targetObject);
        const auto smoothing = (double) targetObject.getProperty ("SmoothingTime", 0.0);
        c->addOwnedTarget (new ProcessorParameterTarget (p, index, range, smoothing));
    }
}

//==============================================================================
GlobalCableReference::DummyTarget::DummyTarget (GlobalCableReference& r)
    : cable (r.getCable()),
      targetId (r.getProcessorPrefix() + r.getDebugName() + " (Script Reference)")
{
}

GlobalCableReference::DummyTarget::~DummyTarget()
{
    // Balances the addTarget() call in the reference's constructor, which is skipped under the
    // same condition, a missing cable.
    if (cable != nullptr)
        cable->removeTarget (*this);
}

//==============================================================================
GlobalCableReference::Callback::Callback (GlobalCableReference& r, const juce::var& function, bool isSynchronous)
    : SimpleTimer (r.getScriptProcessor() != nullptr && r.getScriptProcessor()->getMainControllerForScripts() != nullptr
                       ? r.getScriptProcessor()->getMainControllerForScripts()->getGlobalUIUpdater()
                       : nullptr),
      state (r.state),
      cable (r.getCable()),
      holder (r.getScriptProcessor(), &r, r.engine.get(), function, 1),
      synchronous (isSynchronous),
      targetId (r.getProcessorPrefix())
{
    auto* callable = cableCallableOf (function);

    // registerCallback() has already turned such values away, so this guards direct construction.
    // The object then stays unconnected and its id is just the prefix.
    if (callable == nullptr)
    {
        stop();
        return;
    }

    if (synchronous && ! callable->isRealtimeSafe())
    {
        // Would run on the audio thread: refused, kept in the list without effect.
        stop();
        return;
    }

    targetId << cableDebugNameOf (function);
    holder.refreshFunction();
    holder.setHighPriority();

    // Only the asynchronous kind needs the updater's tick, as a synchronous one calls the function
    // straight from sendValue().
    if (synchronous)
        stop();
    else
        start();

    // Joining the cable comes last: from then on another thread may call sendValue(), so the
    // holder and the id have to be complete.
    if (cable != nullptr)
    {
        connected = true;
        cable->addTarget (*this);
    }
}

GlobalCableReference::Callback::~Callback()
{
    // The script may let go of it on its own thread while the message thread ticks it.
    detachFromUpdater();

    // A callback that was refused in the constructor never joined the list, so there is nothing to
    // take off.
    if (connected && cable != nullptr)
        cable->removeTarget (*this);
}

void GlobalCableReference::Callback::sendValue (double normalisedValue)
{
    if (! active.load())
        return;

    // Converted on arrival, so a later change of the range doesn't affect a value that is already
    // waiting for its tick.
    const auto v = state->range.convertFrom0to1 (normalisedValue);

    if (synchronous)
    {
        const juce::var arg (v);
        holder.callSync (&arg, 1);
        return;
    }

    // Repeats are dropped, and a newer value overwrites one not yet reported: with a range of
    // 0..100, the inputs 0.2, 0.5 and 0.5 before one tick lead to a single call with 50. The
    // comparison is made in float, so differences too small for a float don't count as changes.
    if ((float) v != lastValue.load())
    {
        lastValue.store ((float) v);
        // Set after the value is stored, so a tick that sees the flag also finds this value or a
        // newer one.
        changed.store (true);
    }
}

void GlobalCableReference::Callback::timerCallback()
{
    // The flag is cleared before the value is read. A value arriving in between sets it again, so
    // it may be reported twice but is not lost.
    if (synchronous || ! active.load() || ! changed.exchange (false))
        return;

    holder.call ({ juce::var ((double) lastValue.load()) });
}

//==============================================================================
GlobalCableReference::DataCallback::DataCallback (GlobalCableReference& r, const juce::var& function)
    : state (r.state),
      cable (r.getCable()),
      holder (r.getScriptProcessor(), &r, r.engine.get(), function, 1),
      targetId (r.getProcessorPrefix().dropLastCharacters (1) + ".dataCallback")
{
    // The function and the id are made ready before the target joins the cable, since a packet may
    // arrive from another thread straight after that. For a processor "Synth" the id starts with
    // "Synth.dataCallback", the prefix's own dot having been dropped first.
    holder.refreshFunction();
    holder.setHighPriority();
    targetId << cableDebugNameOf (function);

    if (cable != nullptr)
        cable->addTarget (*this);
}

GlobalCableReference::DataCallback::~DataCallback()
{
    if (cable != nullptr)
        cable->removeTarget (*this);
}

void GlobalCableReference::DataCallback::sendData (const void* data, size_t numBytes)
{
    // The shared flag is what keeps a script from receiving the packets it sends through this same
    // reference. Empty packets are skipped because they hold no value to read.
    if (! active.load() || state->sendingData.load() || data == nullptr || numBytes == 0)
        return;

    // With false the stream reads the sender's bytes in place, without a copy. That works because
    // the value is fully read before this returns, so the queued call doesn't depend on the
    // buffer.
    juce::MemoryInputStream mis (data, numBytes, false);
    holder.callWithOneArgument (juce::var::readFromStream (mis));
}

} // namespace ScriptingObjects
} // namespace orvo
