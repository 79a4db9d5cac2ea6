#include "scripting/processors/ProcessorWithScriptingContent.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/debug/DebugLogger.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/presets/UserPresetStateManager.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/midi/MidiProcessor.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"

#include <array>
#include <optional>
#include <utility>

namespace orvo
{

using ScriptComponent = ScriptingApi::Content::ScriptComponent;

namespace
{
constexpr int contentConsoleErrorLevel = 1;
constexpr int macroNotificationKind = 1;
constexpr int maxMacroValue = 127;

enum ConnectedTargets
{
    intensityTarget = -2,
    bypassTarget = -3,
    enabledTarget = -4
};

/** Marks a component as handing its value to its connected module, on this thread. A knob
    may name its own script (or a knob of it that names this one back) as its module: the
    attribute then sets the same knob again and its control path comes back here, where it
    must go on as for a knob without a module instead of forwarding once more.
*/
class ScopedModuleForwarding
{
public:
    explicit ScopedModuleForwarding (const ScriptComponent* component) noexcept
    {
        for (int i = 0; i < numForwarding; ++i)
            if (forwarding[(size_t) i] == component)
                return;

        if (numForwarding < (int) forwarding.size())
        {
            forwarding[(size_t) numForwarding++] = component;
            entered = true;
        }
    }

    ~ScopedModuleForwarding()
    {
        if (entered)
            --numForwarding;
    }

    ScopedModuleForwarding (const ScopedModuleForwarding&) = delete;
    ScopedModuleForwarding& operator= (const ScopedModuleForwarding&) = delete;

    /** False when the component is forwarding already (or the chain is too long). */
    bool canForward() const noexcept    { return entered; }

private:
    static thread_local std::array<const ScriptComponent*, 16> forwarding;
    static thread_local int numForwarding;
    bool entered = false;
};

thread_local std::array<const ScriptComponent*, 16> ScopedModuleForwarding::forwarding {};
thread_local int ScopedModuleForwarding::numForwarding = 0;
}

//==============================================================================
juce::Identifier ProcessorWithScriptingContent::ContentParameterHandler::getParameterId (int index) const
{
    return parent.getIdentifierForParameterIndex (index);
}

int ProcessorWithScriptingContent::ContentParameterHandler::getParameterIndexForIdentifier (const juce::Identifier& id) const
{
    return parent.getParameterIndexForIdentifier (id);
}

int ProcessorWithScriptingContent::ContentParameterHandler::getNumParameters() const
{
    if (parent.content == nullptr)
        return 0;

    // A host asks on its own thread while a restore may refill the list.
    return parent.content->readComponentList ([this] { return parent.content->getNumComponents(); });
}

void ProcessorWithScriptingContent::ContentParameterHandler::setParameter (int index, float newValue)
{
    parent.setControlValue (index, newValue);
}

float ProcessorWithScriptingContent::ContentParameterHandler::getParameter (int index) const
{
    return parent.getControlValue (index);
}

//==============================================================================
ProcessorWithScriptingContent::InterfaceQueryFunction::InterfaceQueryFunction (Processor* m, ModulationDisplayValue::QueryFunction::Ptr q)
    : module (m), query (std::move (q))
{
}

ModulationDisplayValue ProcessorWithScriptingContent::InterfaceQueryFunction::getDisplayValue (Processor*, double sliderValue,
                                                                                              juce::NormalisableRange<double> range) const
{
    if (auto* m = module.get(); m != nullptr && query != nullptr)
        return query->getDisplayValue (m, sliderValue, range);

    return {};
}

bool ProcessorWithScriptingContent::InterfaceQueryFunction::applyIntensityDrag (Processor*, bool start, double delta)
{
    if (auto* m = module.get(); m != nullptr && query != nullptr)
        return query->applyIntensityDrag (m, start, delta);

    return false;
}

void ProcessorWithScriptingContent::setModulationQueryFunction (int parameterIndex, Processor* module,
                                                                ModulationDisplayValue::QueryFunction::Ptr query)
{
    ModulationDisplayValue::QueryFunction::Ptr released;

    {
        const juce::ScopedLock sl (modulationQueryLock);
        auto& entry = modulationQueries[parameterIndex];
        released = entry;

        if (query != nullptr)
            entry = new InterfaceQueryFunction (module, std::move (query));
        else
            modulationQueries.erase (parameterIndex);
    }

    // The old query goes here, outside the lock the interface reads under.
}

ModulationDisplayValue::QueryFunction::Ptr ProcessorWithScriptingContent::getModulationQueryFunctionForParameter (int parameterIndex) const
{
    const juce::ScopedLock sl (modulationQueryLock);
    const auto it = modulationQueries.find (parameterIndex);
    return it != modulationQueries.end() ? it->second : nullptr;
}

//==============================================================================
ProcessorWithScriptingContent::ProcessorWithScriptingContent (MainController* mc)
    : mainController (mc)
{
}

ProcessorWithScriptingContent::~ProcessorWithScriptingContent()
{
    controlChangeForwarder.cancelPendingUpdate();

    deleteReleasedComponents();

    // while the content they may hold components of is still there
    for (auto& call : waitingCallbacks.takeAll())
        call->forget();

    if (content != nullptr)
        content->cleanJavascriptObjects();

    content = nullptr;
}

void ProcessorWithScriptingContent::onSuspendStateChanged (bool suspended)
{
    if (content != nullptr)
        content->suspendPanelTimers (suspended);
}

int ProcessorWithScriptingContent::getNumScriptParameters() const
{
    if (content == nullptr)
        return 0;

    std::function<int (const juce::ValueTree&)> countBelow = [&countBelow] (const juce::ValueTree& v)
    {
        int n = 0;

        for (const auto& child : v)
            n += 1 + countBelow (child);

        return n;
    };

    // A restore on a loading thread replaces the tree, the script thread edits it.
    const SpinReadWriteLock::ScopedReadLock sl (*content->getPropertyLock());
    return countBelow (content->getContentProperties());
}

void ProcessorWithScriptingContent::initContent()
{
    content = new ScriptingApi::Content (this);
}

JavascriptProcessor* ProcessorWithScriptingContent::getJavascriptProcessor()
{
    if (! javascriptProcessorResolved)
    {
        thisAsJavascriptProcessor = dynamic_cast<JavascriptProcessor*> (this);
        javascriptProcessorResolved = true;
    }

    return thisAsJavascriptProcessor;
}

//==============================================================================
float ProcessorWithScriptingContent::getControlValue (int index) const
{
    if (content == nullptr)
        return 1.0f;

    // A host reads on any thread, its audio thread too, while a restore may refill the list.
    return content->readComponentList ([this, index]
    {
        if (! juce::isPositiveAndBelow (index, content->getNumComponents()))
            return 1.0f;

        return (float) content->getComponentByIndex (index)->getValue();
    });
}

void ProcessorWithScriptingContent::setControlValue (int index, float newValue)
{
    if (content == nullptr)
        return;

    // Each component is taken under the list's lock and held: a compile or a restore on the
    // script thread may refill the list meanwhile and let go of it.
    ScriptComponent::Ptr c = content->readComponentList ([this, index]
    {
        ScriptComponent::Ptr found (content->getComponentByIndex (index));

        // the linked one only while the list still holds it
        if (found != nullptr)
            if (auto* linked = found->getLinkedComponent(); linked != nullptr && content->getComponentIndex (linked) >= 0)
                found = linked;

        return found;
    });

    if (c == nullptr)
        return;

    c->setValue (newValue);

    if (c->isButton() && newValue > 0.5f)
    {
        const int group = (int) c->getScriptObjectProperty (ScriptingApi::Content::radioGroupId);

        if (group != 0)
        {
            for (int i = 0;; ++i)
            {
                auto other = content->readComponentList ([this, i] { return ScriptComponent::Ptr (content->getComponentByIndex (i)); });

                if (other == nullptr)
                    break;

                if (other != c && other->isButton()
                     && (int) other->getScriptObjectProperty (ScriptingApi::Content::radioGroupId) == group)
                    other->setValue (0);

                releaseHeldComponent (other);
            }
        }
    }

    controlCallback (c.get(), newValue);
    releaseHeldComponent (c);
}

void ProcessorWithScriptingContent::releaseHeldComponent (ScriptComponent::Ptr& c) noexcept
{
    if (c == nullptr || ! isOnAudioThread())
    {
        c = nullptr;
        return;
    }

    // The list may let go of it at any moment, so only the giving back itself tells whether
    // this reference was the last: a last one goes to the message thread instead of being
    // deleted here.
    auto* raw = c.get();
    raw->incReferenceCount();
    c = nullptr;

    if (! raw->decReferenceCountWithoutDeleting())
        return;

    raw->nextToRelease = componentsToRelease.load (std::memory_order_relaxed);

    while (! componentsToRelease.compare_exchange_weak (raw->nextToRelease, raw, std::memory_order_release,
                                                        std::memory_order_relaxed))
    {}

    controlChangeForwarder.triggerAsyncUpdate();
}

void ProcessorWithScriptingContent::deleteReleasedComponents()
{
    for (auto* c = componentsToRelease.exchange (nullptr, std::memory_order_acquire); c != nullptr;)
    {
        auto* next = std::exchange (c->nextToRelease, nullptr);

        // its count is none: this reference deletes it
        ScriptComponent::Ptr last (c);
        last = nullptr;
        c = next;
    }
}

juce::Identifier ProcessorWithScriptingContent::getIdentifierForParameterIndex (int parameterIndex) const
{
    if (content == nullptr)
        return {};

    // A host asks on its own thread while a restore may refill the list and replace the tree.
    const auto name = content->readComponentList ([this, parameterIndex]
    {
        auto* c = content->getComponentByIndex (parameterIndex);
        return c != nullptr ? c->getName() : juce::Identifier();
    });

    if (name.isValid())
        return name;

    juce::String id;

    {
        const SpinReadWriteLock::ScopedReadLock sl (*content->getPropertyLock());
        id = content->getContentProperties().getChild (parameterIndex).getProperty (ScriptingApi::Content::idProperty).toString();
    }

    if (id.isNotEmpty())
        return juce::Identifier (id);

    return {};
}

int ProcessorWithScriptingContent::getParameterIndexForIdentifier (const juce::Identifier& id) const
{
    if (content == nullptr)
        return -1;

    // A host asks on its own thread while a restore may refill the list.
    return content->readComponentList ([this, &id] { return content->getComponentIndex (id); });
}

//==============================================================================
void ProcessorWithScriptingContent::controlCallback (ScriptComponent* component, const juce::var& controllerValue)
{
    if (component == nullptr)
        return;

    getJavascriptProcessor();

    // A macro.
    const auto macroIndex = component->getMacroIndex();

    if (macroIndex >= 0 && ! component->isMacroRecursion())
    {
        component->setMacroRecursion (true);

        if (auto* chain = mainController->getMainSynthChain())
        {
            const auto v = juce::jlimit (0.0f, (float) maxMacroValue, (float) component->getValue());
            chain->setMacroControl (macroIndex, v, (juce::NotificationType) macroNotificationKind);
        }

        component->setMacroRecursion (false);
        return;
    }

    // A module attribute.
    if (auto* p = component->getConnectedProcessor())
    {
        const auto parameterIndex = component->getConnectedParameterIndex();
        const ScopedModuleForwarding forwarding (component);

        if (parameterIndex != -1 && forwarding.canForward())
        {
            auto v = (float) controllerValue;
            FloatSanitizers::sanitizeFloatNumber (v);

            switch (parameterIndex)
            {
                case intensityTarget:
                    if (auto* m = dynamic_cast<Modulation*> (p))
                        m->setIntensity (v);
                    break;

                case bypassTarget:
                    p->setBypassed (v > 0.5f, dispatch::DispatchType::send);
                    break;

                case enabledTarget:
                    p->setBypassed (v < 0.5f, dispatch::DispatchType::send);
                    break;

                default:
                    if (parameterIndex >= 0)
                        p->setAttribute (parameterIndex, v, dispatch::DispatchType::sync);
                    break;
            }

            if (component->isPanel())
                component->repaint();

            return;
        }
    }

    // A custom automation slot: it calls back into the interface itself.
    if (auto automation = component->getCustomAutomation())
    {
        automation->setValueAndNotify ((float) controllerValue, dispatch::DispatchType::sync,
                                       [] (auto*) { return true; });
        return;
    }

    auto& handler = mainController->getKillStateHandler();
    const bool onMessageThread = handler.getCurrentThread() == MainController::KillStateHandler::MessageThread;

    // The component's own callback, only looked up here: it is read under the script lock,
    // which a compile or a restore holds while it drops the callbacks.
    if (component->hasCustomControlCallback())
    {
        if (onMessageThread)
        {
            queueOrHoldControlCallbackJob (component, controllerValue, true);
        }
        else if (isOnAudioThread())
        {
            // The audio thread never waits for the script lock (a compile may hold it), nor
            // builds a job: a deferred callback reaches the script thread this way too.
            deferControlCallback (component, controllerValue, true);
        }
        else if (component->isControlCallbackDeferred())
        {
            queueControlCallbackJob (component, controllerValue, true);
        }
        else if (auto* jp = getJavascriptProcessor())
        {
            // reported as a queued job's error is: the console and the processor hear of it
            juce::Result r = juce::Result::ok();
            customControlCallbackIdle (component, controllerValue, r);
            jp->reportTaskError (r);
        }

        return;
    }

    // A routing cable.
    {
        auto v = (float) controllerValue;
        FloatSanitizers::sanitizeFloatNumber (v);

        if (component->sendValueToGlobalCable (v))
            return;
    }

    // The processor's "onControl".
    auto* jp = getJavascriptProcessor();

    if (jp == nullptr)
        return;

    auto* snippet = jp->getSnippet (getControlCallbackIndex());

    if (snippet == nullptr || ! snippet->wasActiveAtLastCompile())
    {
        // No callback records the change for the log: it is recorded here (the audio thread
        // excepted, where the logger must not run).
        if (! isOnAudioThread())
            recordControlChange (component, controllerValue);

        return;
    }

    if (onMessageThread)
        queueOrHoldControlCallbackJob (component, controllerValue, false);
    else if (isOnAudioThread())
        deferControlCallback (component, controllerValue, false);
    else
    {
        juce::Result r = juce::Result::ok();
        defaultControlCallbackIdle (component, controllerValue, r);
        jp->reportTaskError (r);
    }
}

bool ProcessorWithScriptingContent::queueControlCallbackJob (ScriptComponent* component, const juce::var& value, bool custom)
{
    auto* jp = getJavascriptProcessor();
    auto* pool = JavascriptThreadPool::getOrCreate (mainController);

    if (jp == nullptr || pool == nullptr)
        return true;

    ScriptComponent::Ptr c (component);
    const auto v = value;

    return pool->addJob (JavascriptThreadPool::Task::HiPriorityCallbackExecution, jp, [this, c, v, custom] (JavascriptProcessor* p)
    {
        juce::Result r = juce::Result::ok();

        if (custom)
            customControlCallbackIdle (c.get(), v, r);
        else
            defaultControlCallbackIdle (c.get(), v, r);

        juce::ignoreUnused (p);
        return r;
    });
}

void ProcessorWithScriptingContent::queueOrHoldControlCallbackJob (ScriptComponent* component, const juce::var& value, bool custom)
{
    auto& held = controlChangeForwarder.heldMessageThreadChanges;

    if (held.isEmpty() && queueControlCallbackJob (component, value, custom))
        return;

    held.add ({ ScriptComponent::Ptr (component), value, custom });
    controlChangeForwarder.triggerAsyncUpdate();
}

void ProcessorWithScriptingContent::deferControlCallback (ScriptComponent* component, const juce::var& value, bool custom)
{
    // Audio thread: a fixed record into a lock-free queue and an atomic flag; the message
    // thread hands it on to the script thread.
    PendingControlChange change;
    change.component = component != nullptr ? component->getSerialNumber() : 0;
    change.value = (double) value;
    change.custom = custom;

    // A full queue keeps the newest change of each control, so onControl always hears the
    // last value a host or controller set.
    if (controlChangesOverflowed.load() || ! pendingControlChanges.push (change))
    {
        if (! keepNewestOverflowedChange (change))
            numDroppedControlChanges.fetch_add (1);

        // raised once the slot holds the change: a forwarder that clears the flag and scans
        // the slots in between would otherwise never send it
        controlChangesOverflowed.store (true);
    }

    controlChangeForwarder.triggerAsyncUpdate();
}

bool ProcessorWithScriptingContent::keepNewestOverflowedChange (const PendingControlChange& change) noexcept
{
    const auto id = change.component;

    if (id == 0)
        return true;

    const SpinReadWriteLock::ScopedReadLock sl (overflowSlotLock);
    OverflowedControlChange* slot = nullptr;
    const auto numSlots = numOverflowedControlSlots.load();

    for (int i = 0; i < numSlots; ++i)
    {
        auto& o = overflowedControlChanges[(size_t) i];

        if (o.component.load() == id)
        {
            slot = &o;
            break;
        }

        if (slot == nullptr && o.version.load() == o.consumed.load())
            slot = &o;
    }

    if (slot == nullptr)
        return false;

    slot->version.fetch_add (1);
    slot->component.store (id);
    slot->value.store (change.value);
    slot->custom.store (change.custom);
    slot->version.fetch_add (1);
    return true;
}

bool ProcessorWithScriptingContent::forwardOverflowedChanges()
{
    for (int i = 0;; ++i)
    {
        juce::uint32 v = 0;
        juce::uint64 id = 0;
        double value = 0.0;
        bool custom = false;

        {
            // Not held while the job is queued: that may run the script at once, and a compile
            // there would resize the slots.
            const SpinReadWriteLock::ScopedReadLock sl (overflowSlotLock);

            if (i >= numOverflowedControlSlots.load())
                return true;

            auto& o = overflowedControlChanges[(size_t) i];
            v = o.version.load();

            if ((v & 1u) != 0)
            {
                // being written: the audio thread's update comes after it
                controlChangeForwarder.triggerAsyncUpdate();
                continue;
            }

            if (v == o.consumed.load())
                continue;

            id = o.component.load();
            value = o.value.load();
            custom = o.custom.load();

            if (o.version.load() != v)
            {
                controlChangeForwarder.triggerAsyncUpdate();
                continue;
            }
        }

        const auto component = findListedComponent (id);

        if (component != nullptr && ! queueControlCallbackJob (component.get(), value, custom))
            return false;

        // a resize meanwhile kept the slot at its index
        const SpinReadWriteLock::ScopedReadLock sl (overflowSlotLock);
        overflowedControlChanges[(size_t) i].consumed.store (v);
    }
}

ScriptComponent::Ptr ProcessorWithScriptingContent::findListedComponent (juce::uint64 serialNumber) const
{
    if (content == nullptr || serialNumber == 0)
        return nullptr;

    // Held by reference: a restore on a loading thread may refill the list meanwhile.
    return content->readComponentList ([this, serialNumber]
    {
        for (int i = 0; i < content->getNumComponents(); ++i)
            if (auto* c = content->getComponentByIndex (i); c->getSerialNumber() == serialNumber)
                return ScriptComponent::Ptr (c);

        return ScriptComponent::Ptr();
    });
}

void ProcessorWithScriptingContent::sizeControlOverflowToContent()
{
    const auto needed = content != nullptr ? content->getNumComponents() : 0;

    if (needed <= numOverflowedControlSlots.load())
        return;

    // made before the lock and, the old ones, released after it
    auto slots = std::make_unique<OverflowedControlChange[]> ((size_t) needed);

    const SpinReadWriteLock::ScopedWriteLock sl (overflowSlotLock);
    const auto numOld = numOverflowedControlSlots.load();

    if (needed <= numOld)
        return;

    for (int i = 0; i < numOld; ++i)
    {
        const auto& from = overflowedControlChanges[(size_t) i];
        auto& to = slots[(size_t) i];
        to.version.store (from.version.load());
        to.consumed.store (from.consumed.load());
        to.component.store (from.component.load());
        to.value.store (from.value.load());
        to.custom.store (from.custom.load());
    }

    std::swap (overflowedControlChanges, slots);
    numOverflowedControlSlots.store (needed);
}

void ProcessorWithScriptingContent::addWaitingCallback (PendingCallbackCall& call)
{
    waitingCallbacks.add (call);
    controlChangeForwarder.triggerAsyncUpdate();
}

void ProcessorWithScriptingContent::queueWaitingCallbacks()
{
    if (const auto refused = PendingCallbackCall::queueCalls (waitingCallbacks.takeAll(), *this); refused > 0)
        mainController->getCodeHandler().postConsoleMessage (juce::String (refused) + " script callback calls from the audio thread were refused",
                                                             contentConsoleErrorLevel, dynamic_cast<Processor*> (this));
}

void ProcessorWithScriptingContent::ControlChangeForwarder::handleAsyncUpdate()
{
    parent.deleteReleasedComponents();

    parent.queueWaitingCallbacks();

    if (const auto dropped = parent.numDroppedControlChanges.exchange (0); dropped > 0)
        parent.mainController->getCodeHandler().postConsoleMessage (juce::String (dropped) + " control changes from the audio thread were dropped",
                                                                    contentConsoleErrorLevel, dynamic_cast<Processor*> (&parent));

    const auto forward = [this] (const PendingControlChange& change)
    {
        const auto c = parent.findListedComponent (change.component);
        return c == nullptr || parent.queueControlCallbackJob (c.get(), change.value, change.custom);
    };

    while (! heldMessageThreadChanges.isEmpty())
    {
        const auto& first = heldMessageThreadChanges.getReference (0);

        if (! parent.queueControlCallbackJob (first.component.get(), first.value, first.custom))
        {
            triggerAsyncUpdate();
            return;
        }

        heldMessageThreadChanges.remove (0);
    }

    if (holdingChange)
    {
        if (! forward (heldChange))
        {
            triggerAsyncUpdate();
            return;
        }

        holdingChange = false;
        heldChange = {};
    }

    PendingControlChange change;

    while (parent.pendingControlChanges.pop (change))
    {
        if (! forward (change))
        {
            // The rest waits in the queue until the script thread has made room.
            heldChange = std::move (change);
            holdingChange = true;
            triggerAsyncUpdate();
            return;
        }
    }

    // The overflowed changes are newer than every one the queue held. The audio thread may
    // use the queue again from here: what it queues now is newer still.
    if (parent.controlChangesOverflowed.exchange (false) && ! parent.forwardOverflowedChanges())
    {
        parent.controlChangesOverflowed.store (true);
        triggerAsyncUpdate();
    }
}

//==============================================================================
namespace
{
    /** Marks a callback's run and puts back what was there; taken under the script lock only,
        so the runs it marks follow each other.
    */
    struct ScopedInsideCallback
    {
        explicit ScopedInsideCallback (std::atomic<bool>& f) : flag (f), previous (f.exchange (true)) {}
        ~ScopedInsideCallback()         { flag.store (previous); }

        std::atomic<bool>& flag;
        const bool previous;
    };
}

void ProcessorWithScriptingContent::defaultControlCallbackIdle (ScriptComponent* component, const juce::var& controllerValue, juce::Result& r)
{
    auto* jp = getJavascriptProcessor();

    // The engine is looked at under the lock only: a compile replaces it under the lock.
    if (jp == nullptr)
        return;

    const LockHelpers::ScopedTypeLock sl (mainController, LockHelpers::ScriptLock);
    const ScopedInsideCallback inside (insideCallback);

    auto* engine = jp->getScriptEngine();

    if (engine == nullptr)
        return;

    recordControlChange (component, controllerValue);

    const auto index = getControlCallbackIndex();
    engine->setCallbackParameter (index, 0, juce::var (component));
    engine->setCallbackParameter (index, 1, controllerValue);
    engine->executeCallback (index, &r);
}

void ProcessorWithScriptingContent::customControlCallbackIdle (ScriptComponent* component, const juce::var& controllerValue, juce::Result& r)
{
    auto* jp = getJavascriptProcessor();

    // The engine and the callback are looked at under the lock only: a compile replaces them
    // under the lock.
    if (jp == nullptr || component == nullptr)
        return;

    const LockHelpers::ScopedTypeLock sl (mainController, LockHelpers::ScriptLock);
    const ScopedInsideCallback inside (insideCallback);

    auto* engine = jp->getScriptEngine();
    auto* cb = component->getCustomControlCallback();

    if (engine == nullptr || cb == nullptr)
        return;

    recordControlChange (component, controllerValue);

    juce::var args[2] = { juce::var (component), controllerValue };
    r = cb->callSync (args, 2);
}

void ProcessorWithScriptingContent::recordControlChange (ScriptComponent* component, const juce::var& controllerValue)
{
    // Recorded where the callback runs, never on the audio thread: the logger allocates and
    // locks, and changes from there reach the callbacks through the script thread.
    auto& logger = mainController->getDebugLogger();

    if (component != nullptr && logger.isLogging() && isFront())
        logger.logParameterChange (getContentProcessor(), component->getName(), controllerValue);
}

//==============================================================================
juce::var ProcessorWithScriptingContent::getRestoredValue (const juce::Identifier& name) const
{
    auto stored = restoredContentValues.getChildWithProperty (ScriptingApi::Content::idProperty, name.toString());

    if (! stored.isValid())
        stored = restoredContentValues.getChildWithName (name);

    return stored.getProperty (ScriptingApi::Content::valueId);
}

void ProcessorWithScriptingContent::restoreContent (const juce::ValueTree& restoredState)
{
    auto& presets = mainController->getUserPresetHandler();

    if (! presets.isUsingCustomDataModel())
    {
        // A compile on the script thread takes these values and rebuilds the components
        // under the script lock: a restore from a loading thread waits for it to end. Where
        // the typed lock is refused (an out-of-order request), the plain lock is taken.
        const LockHelpers::ScopedTypeLock typed (mainController, LockHelpers::ScriptLock);
        std::optional<LockHelpers::ScopedSectionLock> plain;

        if (! typed.holdsLock() && ! mainController->getKillStateHandler().isLockedByCurrentThread (LockHelpers::ScriptLock))
            plain.emplace (mainController->getLockForType (LockHelpers::ScriptLock));

        restoredContentValues = restoredState.getChildWithName (contentTypeId);

        // A restore of values only compiles nothing afterwards: the values take their
        // control paths here, as an interface's values do when a preset loads.
        if (Processor::isRestoringValuesOnly())
        {
            if (content != nullptr && restoredContentValues.isValid())
                content->restoreFromValueTree (restoredContentValues);

            return;
        }

        // Only the values here: the compile that follows a restore runs each saved
        // component's control path once.
        if (content != nullptr)
            content->restoreState (restoredContentValues);

        return;
    }

    // The custom data model keeps the values in its own state ("CustomJSON"); without that
    // state there is nothing to restore.
    if (auto* manager = presets.getCustomStateManager())
    {
        restoredContentValues = restoredState;
        manager->restoreFromPreset (restoredState);
    }
}

void ProcessorWithScriptingContent::saveContent (juce::ValueTree& savedState) const
{
    if (content != nullptr)
        savedState.addChild (content->exportState(), -1, nullptr);
}

//==============================================================================
OrvoJavascriptEngine* ProcessorWithScriptingContent::getContentScriptEngine()
{
    if (auto* jp = getJavascriptProcessor())
        return jp->getScriptEngine();

    return nullptr;
}

Processor* ProcessorWithScriptingContent::getContentProcessor()
{
    return dynamic_cast<Processor*> (this);
}

juce::ValueTree ProcessorWithScriptingContent::getContentInterfaceData() const
{
    if (auto* jp = const_cast<ProcessorWithScriptingContent*> (this)->getJavascriptProcessor())
        return jp->getInterfaceData();

    return {};
}

//==============================================================================
juce::String ProcessorWithScriptingContent::getEmbeddedScript (const juce::String& name)
{
    return mainController != nullptr ? mainController->getEmbeddedScript (name) : juce::String();
}

bool ProcessorWithScriptingContent::isInOnInit() const
{
    return content != nullptr && content->isComponentCreationAllowed() && insideCallback;
}

//==============================================================================
juce::Array<juce::Identifier> ProcessorWithScriptingContent::getInterfaceComponentIds() const
{
    juce::Array<juce::Identifier> ids;

    if (content != nullptr)
        for (int i = 0; i < content->getNumComponents(); ++i)
            if (auto* c = content->getComponentByIndex (i))
                ids.add (c->getName());

    return ids;
}

juce::ValueTree ProcessorWithScriptingContent::exportInterfaceValues() const
{
    return content != nullptr ? content->exportAsValueTree() : juce::ValueTree();
}

void ProcessorWithScriptingContent::restoreInterfaceValues (const juce::ValueTree& values)
{
    if (content != nullptr && values.isValid())
        content->restoreFromValueTree (values);
}

juce::String ProcessorWithScriptingContent::getPluginParameterName (int componentIndex) const
{
    if (content == nullptr)
        return {};

    // Held by reference: a host asks on its own thread while a restore may refill the list.
    const auto c = content->readComponentList ([this, componentIndex] { return ScriptComponent::Ptr (content->getComponentByIndex (componentIndex)); });

    // The component's copy: the tree's writers may allocate under its lock, and a host may
    // ask on its audio thread.
    if (c != nullptr)
        return c->getHostParameterName();

    return {};
}

void ProcessorWithScriptingContent::updateConnectedComponentsFromModuleState()
{
    if (content == nullptr)
        return;

    for (int i = 0; i < content->getNumComponents(); ++i)
        if (auto* c = content->getComponentByIndex (i))
            c->updateValueFromProcessorConnection();
}

void ProcessorWithScriptingContent::reportScriptError (const juce::String& message)
{
    // Shown where the errors that stop a script are shown; this one lets it go on.
    if (mainController != nullptr)
        mainController->getCodeHandler().postConsoleMessage (message, contentConsoleErrorLevel, getContentProcessor());
}

bool ProcessorWithScriptingContent::isOnAudioThread() const
{
    if (mainController == nullptr)
        return false;

    const auto t = mainController->getKillStateHandler().getCurrentThread();
    return t == MainController::KillStateHandler::AudioThread || t == MainController::KillStateHandler::AudioExportThread;
}

bool ProcessorWithScriptingContent::addCallbackJob (std::function<juce::Result()> job, bool highPriority)
{
    auto* jp = getJavascriptProcessor();
    auto* pool = JavascriptThreadPool::getOrCreate (mainController);

    if (jp == nullptr || pool == nullptr)
    {
        job();
        return true;
    }

    return pool->addJob (highPriority ? JavascriptThreadPool::Task::HiPriorityCallbackExecution
                                      : JavascriptThreadPool::Task::LowPriorityCallbackExecution,
                         jp, [job] (JavascriptProcessor*) { return job(); });
}

bool ProcessorWithScriptingContent::queueScriptThreadJob (std::function<juce::Result()> job)
{
    auto* jp = getJavascriptProcessor();
    auto* pool = dynamic_cast<JavascriptThreadPool*> (mainController->getJavascriptThreadPool());

    if (jp == nullptr || pool == nullptr)
        return false;

    // Queued, never run here: addJob would run it at once on some threads.
    return pool->pushToQueue (JavascriptThreadPool::Task::HiPriorityCallbackExecution, jp,
                              [job] (JavascriptProcessor*) { return job(); });
}

bool ProcessorWithScriptingContent::deferPanelRepaint (ScriptingApi::Content::ScriptPanel* panel) noexcept
{
    // The pool exists once a script processor was made; the audio thread only ever finds it.
    if (auto* pool = dynamic_cast<JavascriptThreadPool*> (mainController->getJavascriptThreadPool()))
        return pool->deferPanelRepaint (panel);

    return false;
}

} // namespace orvo
