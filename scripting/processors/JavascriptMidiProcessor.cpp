/*
 * Runs a script's MIDI callbacks and exposes its interface components as the processor's
 * parameters. An event takes one of two paths: directly, where processEvent publishes it as
 * currentEvent and calls runScriptCallbacks, or deferred, where it is queued, picked up by the
 * async update and passed to the script thread pool, whose job ends in the same
 * runScriptCallbacks. Both paths share lastResult, and a failure stored there keeps further
 * callbacks from running. registerApiClasses has to fill apiObjects before events have an effect,
 * since processEvent returns early without a message object.
 */
#include "scripting/processors/JavascriptMidiProcessor.h"

#include "engine/main_controller/debug/DebugLogger.h"

#include "scripting/components/ScriptedLookAndFeel.h"
#include "scripting/broadcasters/ScriptBroadcaster.h"
#include "scripting/broadcasters/ScriptModulationMatrix.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/matrix/MatrixConnections.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/api/Console.h"
#include "scripting/api/CoreApiObjects.h"
#include "scripting/api/Date.h"
#include "engine/foundation/variant/VariantBuffer.h"
#include "language/dsp/DspFactory.h"
#include "scripting/processors/JavascriptThreadPool.h"

#include <array>

namespace orvo
{

namespace
{
constexpr int consoleErrorLevel = 1;
constexpr int sustainController = 64;
constexpr int numPreallocatedBuffers = 64;

/** Marks a script processor as passing a parameter call on to a connected module, on this
    thread. A knob may name its own script (or a script whose knob names this one back) as its
    module: the call then arrives at a processor already on the way and must end there.
*/
class ScopedForwarding
{
public:
    // Looks for the processor in this thread's chain and adds it if absent. With a knob that names
    // its own script, the first guard stores the processor in slot 0; the nested call finds it
    // there, leaves entered false, and the caller falls back to its own answer instead of
    // recursing.
    explicit ScopedForwarding (const void* processor) noexcept
    {
        for (int i = 0; i < numVisiting; ++i)
            if (visiting[(size_t) i] == processor)
                return;

        // A full chain refuses the seventeenth processor rather than writing past the array, which
        // also bounds the recursion depth.
        if (numVisiting < (int) visiting.size())
        {
            visiting[(size_t) numVisiting++] = processor;
            entered = true;
        }
    }

    ~ScopedForwarding()
    {
        // A refused guard added nothing and so must not remove anything. Guards are locals and end
        // in reverse order, so the last entry belongs to the guard that is ending.
        if (entered)
            --numVisiting;
    }

    /** False when the processor is forwarding already (or the chain is too long). */
    bool canForward() const noexcept    { return entered; }

private:
    // The chain is kept per thread, so two threads asking the same processor at once do not take
    // each other for a cycle.
    static thread_local std::array<const void*, 16> visiting;
    static thread_local int numVisiting;
    bool entered = false;
};

thread_local std::array<const void*, 16> ScopedForwarding::visiting {};
thread_local int ScopedForwarding::numVisiting = 0;
}

//==============================================================================
ScriptBaseMidiProcessor::ScriptBaseMidiProcessor (MainController* mc, const juce::String& id)
    : MidiProcessor (mc, id),
      ProcessorWithScriptingContent (mc)
{
}

ScriptBaseMidiProcessor::~ScriptBaseMidiProcessor()
{
    masterReference.clear();
}

// Reads the default from the component's property, so the value follows what the script set; a
// missing content or component gives 0.
float ScriptBaseMidiProcessor::getDefaultValue (int index) const
{
    if (content == nullptr)
        return 0.0f;

    if (auto* c = content->getComponentByIndex (index))
        return (float) c->getScriptObjectProperty (ScriptingApi::Content::defaultValueId);

    return 0.0f;
}

juce::ValueTree ScriptBaseMidiProcessor::exportState() const
{
    // The base creates the tree and the content is added to it; a derived class extends the same
    // tree in turn.
    auto v = MidiProcessor::exportState();
    saveContent (v);
    return v;
}

void ScriptBaseMidiProcessor::restoreState (const juce::ValueTree& v)
{
    MidiProcessor::restoreState (v);
    restoreContent (v);
}

//==============================================================================
JavascriptMidiProcessor::JavascriptMidiProcessor (MainController* mc, const juce::String& id)
    : ScriptBaseMidiProcessor (mc, id),
      JavascriptProcessor (mc)
{
    // The slot index is also the index given to executeCallback, so a snippet must sit at the
    // position of its own callback.
    snippets[onInit] = std::make_unique<SnippetDocument> ("onInit");
    snippets[onNoteOn] = std::make_unique<SnippetDocument> ("onNoteOn");
    snippets[onNoteOff] = std::make_unique<SnippetDocument> ("onNoteOff");
    snippets[onController] = std::make_unique<SnippetDocument> ("onController");
    snippets[onTimer] = std::make_unique<SnippetDocument> ("onTimer");
    snippets[onControl] = std::make_unique<SnippetDocument> ("onControl", "number value");

    for (auto* state : { "contentShown", "onInitOpen", "onNoteOnOpen", "onNoteOffOpen", "onControllerOpen",
                         "onTimerOpen", "onControlOpen", "externalPopupShown" })
        editorStateIdentifiers.add (juce::Identifier (state));

    setEditorState (getCallbackEditorStateOffset(), true, juce::dontSendNotification);
    setEditorState (getCallbackEditorStateOffset() + 1, true, juce::dontSendNotification);

    initContent();
}

JavascriptMidiProcessor::~JavascriptMidiProcessor()
{
    // The timer and the pending async update are stopped first, because both lead into the script
    // engine that cleanupEngine takes down.
    stopTimer();
    deferredExecutioner.cancelPendingUpdate();
    cleanupEngine();
    closeAllPopups();
    masterReference.clear();
}

juce::Path JavascriptMidiProcessor::getIcon() const
{
    return createScriptIcon();
}

int JavascriptMidiProcessor::getNumParameters() const
{
    return content != nullptr ? content->getNumComponents() : 0;
}

juce::String JavascriptMidiProcessor::getParameterIdAsString (int index) const
{
    if (content != nullptr)
    {
        if (auto* c = content->getComponentByIndex (index))
        {
            // A matrix target id wins over a connected module, and connectModulationSource decides
            // in the same order; both must agree, or a connection would be made under another id
            // than the one reported here.
            const auto target = c->getScriptObjectProperty (ScriptingApi::Content::matrixTargetIdId).toString();

            if (target.isNotEmpty())
                return target;

            // The guard has to live across the forwarded call, since the module may be a script
            // processor that arrives here again.
            const ScopedForwarding forwarding (this);

            if (auto* p = c->getConnectedProcessor(); p != nullptr && forwarding.canForward())
                return p->getParameterIdAsString (c->getConnectedParameterIndex());
        }
    }

    // Reached without a component, without a connected module, or when the call has come back to a
    // processor already forwarding.
    return getParameterId (index).toString();
}

void JavascriptMidiProcessor::connectModulationSource (int index, int sourceIndex)
{
    auto* c = content != nullptr ? content->getComponentByIndex (index) : nullptr;

    if (c == nullptr)
        return;

    const auto target = c->getScriptObjectProperty (ScriptingApi::Content::matrixTargetIdId).toString();

    if (target.isNotEmpty())
    {
        // Without a global modulator container there is no matrix to connect in.
        auto* mc = getMainController();

        if (auto connections = MatrixIds::Helpers::getConnectionTree (mc); connections.isValid())
            MatrixIds::Helpers::getOrCreateConnection (connections, mc, target, sourceIndex);

        // The component is bound to the matrix, so its connected module is not tried even when no
        // connection tree was found.
        return;
    }

    const ScopedForwarding forwarding (this);

    // The module knows the parameter by its own index, so the component index is translated before
    // the call goes on.
    if (auto* p = c->getConnectedProcessor(); p != nullptr && forwarding.canForward())
        p->connectModulationSource (c->getConnectedParameterIndex(), sourceIndex);
}

juce::ValueTree JavascriptMidiProcessor::exportState() const
{
    auto v = ScriptBaseMidiProcessor::exportState();
    saveScript (v);
    return v;
}

void JavascriptMidiProcessor::restoreState (const juce::ValueTree& v)
{
    // The script comes first, since restoring the content values needs the components that the
    // script defines. MidiProcessor is called directly: going through ScriptBaseMidiProcessor
    // would restore the content a second time.
    restoreScript (v);
    MidiProcessor::restoreState (v);
    restoreContent (v);
}

JavascriptProcessor::SnippetDocument* JavascriptMidiProcessor::getSnippet (int index)
{
    // Returns null for a negative index or one past the last callback instead of reading outside
    // the array.
    return juce::isPositiveAndBelow (index, (int) numScriptCallbacks) ? snippets[(size_t) index].get() : nullptr;
}

const JavascriptProcessor::SnippetDocument* JavascriptMidiProcessor::getSnippet (int index) const
{
    return juce::isPositiveAndBelow (index, (int) numScriptCallbacks) ? snippets[(size_t) index].get() : nullptr;
}

void JavascriptMidiProcessor::onSuspendStateChanged (bool suspended)
{
    ProcessorWithScriptingContent::onSuspendStateChanged (suspended);
    // The deferred queue follows the suspension too, as it is driven by its own async update.
    deferredExecutioner.suspend (suspended);
}

//==============================================================================
void JavascriptMidiProcessor::registerApiClasses()
{
    // The processor stops counting as an interface here, and findFirstInterfaceProcessor passes
    // over it until addToFront sets the flag again.
    front = false;

    auto& engine = *scriptEngine;

    // These pointers are what the event path uses afterwards: message carries the current event,
    // and synth tracks the keys and the pedal.
    apiObjects = ScriptingApi::registerMidiScriptApiObjects (engine, this, getOwnerSynth());
    apiObjects.synth->setScriptMidiProcessorControls (this);

    ScriptingApi::CoreApiContext context;
    context.message = apiObjects.message;
    // The callback may outlive this processor, so it holds a weak reference and passes null as the
    // sender once the processor is gone.
    context.errorTarget = [mc = getMainController(), self = juce::WeakReference<Processor> (this)] (const juce::String& text)
    {
        mc->getCodeHandler().postConsoleMessage (text, consoleErrorLevel, self.get());
    };

    if (auto* pool = JavascriptThreadPool::getOrCreate (getMainController()))
        context.globalServer = pool->getGlobalServer();

    context.globalLookAndFeelFactory = [self = juce::WeakReference<Processor> (this)]() -> juce::var
    {
        if (auto* p = dynamic_cast<JavascriptMidiProcessor*> (self.get()))
            return ScriptingObjects::ScriptedLookAndFeel::createGlobal (p, p->getMainController());

        // An undefined value is returned when the processor no longer exists.
        return {};
    };

    context.broadcasterFactory = ScriptingObjects::ScriptBroadcaster::makeFactory();
    context.modulationMatrixFactory = ScriptingObjects::ScriptModulationMatrix::makeFactory();

    ScriptingApi::registerCoreApiObjects (engine, this, std::move (context));

    if (content != nullptr)
        engine.registerNativeObject (ScriptingApi::Content::contentId, content.get());

    engine.registerApiClass (new ScriptingApi::Console (this, &engine));
    engine.registerApiClass (new ScriptingApi::Date (this));

    engine.registerNativeObject ("Libraries", new DspFactory::LibraryLoader (this));
    engine.registerNativeObject ("Buffer", new juce::VariantBuffer::Factory (numPreallocatedBuffers));
}

//==============================================================================
void JavascriptMidiProcessor::processEvent (OrvoEvent& e)
{
    if (deferred)
    {
        // A full queue loses the new event, not the older ones; the loss is only counted here and
        // reported later by handleAsyncUpdate.
        if (! deferredExecutioner.pendingEvents.push (e))
            deferredExecutioner.numDropped.fetch_add (1);

        // Several triggers before the update runs merge into one, which is why handleAsyncUpdate
        // empties the queue in a loop.
        deferredExecutioner.triggerAsyncUpdate();
        return;
    }

    auto* message = apiObjects.message;

    if (message == nullptr)
        return;

    // A slow callback is named with this processor in the debug log: the check innermost
    // in the block reports first, before the synth's and the render callback's.
    const DebugLogger::ScopedPerformanceCheck performanceCheck (this, DebugLogger::ScriptMidiEventCallback);
    // runScriptCallbacks takes its event from currentEvent; the setter puts the former value back
    // on leaving, so no pointer to the caller's event remains.
    const juce::ScopedValueSetter<OrvoEvent*> svs (currentEvent, &e);
    message->setMessage (e);
    runScriptCallbacks();
    message->clearMessage();
}

void JavascriptMidiProcessor::runScriptCallbacks()
{
    auto* e = currentEvent;

    if (e == nullptr || scriptEngine == nullptr)
        return;

    // Handled before lastResult is looked at, so the key state and the all-notes-off callback are
    // served even after a script callback has failed.
    if (e->isAllNotesOff())
    {
        if (apiObjects.synth != nullptr)
            apiObjects.synth->updateKeyState (*e);

        if (apiObjects.message != nullptr)
            apiObjects.message->callAllNotesOffCallback();

        return;
    }

    // Key state is updated before the callback so that the script already sees this event's
    // effect, and it stays current when the callback is empty or switched off.
    if (apiObjects.synth != nullptr)
        apiObjects.synth->updateKeyState (*e);

    // Once a callback failed (a script error, or past the time limit), the callbacks stay
    // off until the next compile: later events pass unchanged, and nothing is run, formatted
    // or allocated for them. The failure is reported once.
    auto run = [this] (int index)
    {
        if (lastResult.failed() || ! snippets[(size_t) index]->wasActiveAtLastCompile())
            return;

        // The engine writes its outcome into lastResult, the value the test above reads on the
        // next event.
        scriptEngine->executeCallback (index, &lastResult);

        if (lastResult.failed())
            reportTaskError (lastResult);
    };

    if (e->isController() && e->getControllerNumber() == sustainController && apiObjects.synth != nullptr)
        apiObjects.synth->setSustainPedalDown (e->getControllerValue() > sustainController);

    // At most one branch runs for an event. A timer event counts only when its channel equals this
    // processor's timer slot: with slot 2, an event on channel 1 belongs to another timer and
    // passes untouched.
    if (e->isNoteOn())
        run (onNoteOn);
    else if (e->isNoteOff())
        run (onNoteOff);
    else if (e->isController() || e->isPitchBend() || e->isAftertouch() || e->isProgramChange())
        run (onController);
    else if (e->isTimerEvent() && ! e->isIgnored() && e->getChannel() == getTimerSlotIndex())
    {
        runTimerCallback (e->getTimeStamp());
        // Marks the tick as consumed, even if runTimerCallback returned without running the
        // script.
        e->ignoreEvent (true);
    }
}

void JavascriptMidiProcessor::timerCallback()
{
    // This tick comes from the message-thread timer, outside the event path, so it takes the
    // script lock itself before entering the engine.
    const LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::ScriptLock);
    runTimerCallback (-1);
}

void JavascriptMidiProcessor::runTimerCallback (int offsetInBuffer)
{
    juce::ignoreUnused (offsetInBuffer);

    // Both timer sources end here, so the bypass and activity checks apply to synth timer events
    // and message-thread ticks alike.
    if (isBypassed() || ! snippets[onTimer]->wasActiveAtLastCompile() || scriptEngine == nullptr)
        return;

    if (lastResult.failed())
        return;

    scriptEngine->executeCallback (onTimer, &lastResult);

    if (lastResult.failed())
        reportTaskError (lastResult);
}

void JavascriptMidiProcessor::deferCallbacks (bool shouldBeDeferred)
{
    deferred = shouldBeDeferred;

    if (deferred)
    {
        // Deferred callbacks do not use the synth's timer, so a slot that is held is stopped; a
        // negative index means there is none to stop.
        if (auto* synth = getOwnerSynth(); synth != nullptr && getTimerSlotIndex() >= 0)
            synth->stopSynthTimer (getTimerSlotIndex());
    }
    else if (isTimerRunning())
    {
        // Only a running message-thread timer is stopped: a note callback that switches back
        // on the audio thread must not wait for the timer list's lock.
        stopTimer();
    }
}

void JavascriptMidiProcessor::addToFront (bool shouldBeFront) noexcept
{
    // The flag is atomic, so findFirstInterfaceProcessor can read it from another thread without
    // the script lock.
    front.store (shouldBeFront);

    // The interface's property updates wait until a script shows itself as an interface.
    if (content != nullptr)
        if (auto* dispatcher = content->getUpdateDispatcher())
            dispatcher->setTimerSuspended (false);
}

JavascriptMidiProcessor* JavascriptMidiProcessor::findFirstInterfaceProcessor (MainController* mc)
{
    if (mc == nullptr || mc->getMainSynthChain() == nullptr)
        return nullptr;

    // The lock keeps the module tree from changing during the walk and is released on return. With
    // several front scripts, the first in iteration order wins.
    const LockHelpers::ScopedTypeLock sl (mc, LockHelpers::IteratorLock);
    ProcessorIterator<JavascriptMidiProcessor> it (mc->getMainSynthChain());

    while (auto* p = it.next())
        if (p->isFront())
            return p;

    return nullptr;
}

juce::ValueTree JavascriptMidiProcessor::exportInterfaceContent() const
{
    // Without content an empty tree of the content type is returned, so callers still get a valid
    // tree.
    return content != nullptr ? content->exportState() : juce::ValueTree (contentTypeId);
}

void JavascriptMidiProcessor::restoreInterfaceContent (const juce::ValueTree& contentValues)
{
    if (content != nullptr)
        content->restoreFromValueTree (contentValues);
}

juce::ValueTree JavascriptMidiProcessor::getInterfacePropertyTree() const
{
    if (content == nullptr)
        return {};

    // A restore on a loading thread replaces the tree.
    const SpinReadWriteLock::ScopedReadLock sl (*content->getPropertyLock());
    // A ValueTree is a handle to shared data: the lock covers copying the handle, and the caller
    // sees the same tree, not a snapshot.
    return content->getContentProperties();
}

juce::String JavascriptMidiProcessor::getInterfaceComponentName (int index) const
{
    if (content != nullptr)
        if (auto* c = content->getComponentByIndex (index))
            return c->getName().toString();

    return {};
}

juce::StringArray JavascriptMidiProcessor::getImageFileNames() const
{
    // The image components come with the interface components; they carry "fileName".
    juce::StringArray names;

    // Names are listed in component order, and a file used by two components appears twice.
    if (content != nullptr)
        for (int i = 0; i < content->getNumComponents(); ++i)
            if (auto* c = content->getComponentByIndex (i); c != nullptr && c->getPropertyValueTree().hasProperty (ScriptingApi::Content::fileNameId))
                names.add (c->getScriptObjectProperty (ScriptingApi::Content::fileNameId).toString());

    return names;
}

//==============================================================================
void JavascriptMidiProcessor::DeferredExecutioner::handleAsyncUpdate()
{
    // Reading and resetting in one step keeps drops counted during the report for the next update
    // instead of losing them.
    if (const auto dropped = numDropped.exchange (0); dropped > 0)
    {
        parent.totalDroppedEvents.fetch_add (dropped);
        parent.getMainController()->getCodeHandler().postConsoleMessage (
            juce::String (dropped) + " deferred MIDI events were dropped: the queue was full",
            consoleErrorLevel, &parent);
    }

    auto* pool = JavascriptThreadPool::getOrCreate (parent.getMainController());

    if (pool == nullptr)
    {
        // Without a pool nothing can run the events, so the queue is emptied and the held event
        // given up; otherwise stale events would be played once a pool appears.
        pendingEvents.drain ([] (OrvoEvent&) {});
        holdingEvent = false;
        return;
    }

    // The held event is older than everything in the queue and goes first, which keeps the order.
    // If A, B and C are queued and the pool refuses B, B is held and C stays queued; the next
    // update sends B, then C.
    if (holdingEvent)
    {
        if (! forward (*pool, heldEvent))
        {
            // Still no room: the event stays held and another update is requested, without
            // touching the queue.
            triggerAsyncUpdate();
            return;
        }

        holdingEvent = false;
    }

    OrvoEvent e;

    while (pendingEvents.pop (e))
    {
        // Ignored and artificial events are taken off the queue without reaching the deferred
        // callbacks.
        if (e.isIgnored() || e.isArtificial())
            continue;

        if (! forward (*pool, e))
        {
            // The rest stays in the queue (which counts what no longer fits) until the
            // script thread has made room.
            heldEvent = e;
            holdingEvent = true;
            triggerAsyncUpdate();
            return;
        }
    }
}

bool JavascriptMidiProcessor::DeferredExecutioner::forward (JavascriptThreadPool& pool, const OrvoEvent& e)
{
    // Returns whether the pool accepted the job. The event is captured by value, because the job
    // runs after the caller's variable has been reused for the next event.
    return pool.addJob (JavascriptThreadPool::Task::HiPriorityCallbackExecution, &parent, [e] (JavascriptProcessor* p)
    {
        auto* mp = dynamic_cast<JavascriptMidiProcessor*> (p);

        if (mp == nullptr)
            return juce::Result::ok();

        mp->runDeferredEvent (e);
        return mp->lastResult;
    });
}

void JavascriptMidiProcessor::runDeferredEvent (const OrvoEvent& e)
{
    // The script works on a copy, so marking a timer event as ignored changes nothing outside this
    // call, and currentEvent points to a local that outlives the callbacks.
    auto copy = e;
    const juce::ScopedValueSetter<OrvoEvent*> svs (currentEvent, &copy);

    // The event has already passed through the audio path by now, so the script gets it read-only;
    // changes could no longer reach the sound.
    if (apiObjects.message != nullptr)
        apiObjects.message->setMessageReadOnly (copy);

    runScriptCallbacks();

    if (apiObjects.message != nullptr)
        apiObjects.message->clearMessage();
}

} // namespace orvo
