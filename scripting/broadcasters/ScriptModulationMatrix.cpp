/*
 * Gives scripts access to the modulation connections of one global container: which source drives
 * which target, with what settings, and callbacks for changes, edits, selection and dragging.
 * Connections live in the container's value tree; bulk changes go through runSafely, which defers
 * them to a suitable thread and takes the script lock, and the tree's listener then reports them
 * to the connection callback. The other three callbacks hang on broadcasters of the container, and
 * all four share the path from callFromSlot to callHolder. Most methods first decide whether they
 * run on the audio thread, where they refuse, or read only if the lock is free.
 */
#include "scripting/broadcasters/ScriptModulationMatrix.h"

#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/helpers/Base64Helpers.h"
#include "engine/foundation/valuetree/ValueTreeReader.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/threading/LockFreeDispatcher.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/modules/modulators/MatrixModulator.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/matrix/MatrixConnections.h"
#include "engine/processors/matrix/MatrixProperties.h"
#include "scripting/components/ContentOwner.h"
#include "scripting/components/ScriptSlider.h"
#include "scripting/objects/ProcessorHandle.h"

#include <cmath>
#include <optional>
#include <utility>

namespace orvo
{
namespace ScriptingObjects
{

const juce::Identifier ScriptModulationMatrix::presetStateId ("MatrixData");

namespace
{
    using V = juce::var;
    using Component = ScriptingApi::Content::ScriptComponent;
    using Slider = ScriptingApi::Content::ScriptSlider;

    // Shared by the two report paths: reported as a text directly, or looked up later from a flag
    // that the audio thread has set.
    constexpr const char* selectableSourcesError = "Selectable sources are disabled";

    ScriptModulationMatrix& matrixOf (ApiClass* c)     { return *static_cast<ScriptModulationMatrix*> (c); }

    /** The seven properties a script may read and write on a connection. */
    const juce::Identifier* findConnectionProperty (const juce::String& propertyId) noexcept
    {
        // The result points at one of these long-lived identifiers or is null for an unknown name,
        // so callers may keep it without owning it.
        static const juce::Identifier* const ids[] = { &MatrixIds::SourceIndex, &MatrixIds::TargetId, &MatrixIds::Mode,
                                                       &MatrixIds::Inverted, &MatrixIds::Intensity, &MatrixIds::AuxIndex,
                                                       &MatrixIds::AuxIntensity };

        // Compared as texts: making an identifier of the argument would take the string pool's lock.
        for (auto* id : ids)
            if (id->toString() == propertyId)
                return id;

        return nullptr;
    }

    /** The script thread changes the connection tree under the script lock. The audio thread,
        which never waits, reads the tree only while it can take that lock at once; a read that
        finds it taken reads nothing. Other threads run script code under the lock already.
    */
    class AudioThreadRead
    {
    public:
        // Off the audio thread no lock is taken and mayRead() is true. On it the lock is tried
        // once and, if obtained, held until this object goes, so the object has to stay in scope
        // for as long as the tree is being read.
        AudioThreadRead (MainController* mc, bool onAudioThread)
        {
            if (onAudioThread && mc != nullptr)
                lock.emplace (mc->getLockForType (LockHelpers::ScriptLock));
        }

        // An empty optional means that no lock was wanted, which counts as permission; an attempt
        // that failed does not.
        bool mayRead() const noexcept       { return ! lock.has_value() || lock->isLocked(); }

    private:
        std::optional<LockHelpers::ScopedTrySectionLock> lock;
    };

    /** Marks a container broadcaster's delivery to a matrix as running on this thread. A
        listener registered or removed from inside it would wait for its own delivery to end
        (the broadcaster's write lock waits for the read side that the delivery holds).
    */
    class Delivery
    {
    public:
        // The objects form a linked list through the stack frames of one thread, newest first. If
        // an edit delivery sets off a selection delivery, the list is selection, then edit, and
        // isRunning finds both. The destructor restores the previous entry, so they must be
        // destroyed in reverse order, as local variables are.
        explicit Delivery (const void* b) noexcept : broadcaster (b), previous (current)    { current = this; }
        ~Delivery()                                                                         { current = previous; }

        static bool isRunning (const void* b) noexcept
        {
            for (auto* d = current; d != nullptr; d = d->previous)
                if (d->broadcaster == b)
                    return true;

            return false;
        }

    private:
        const void* broadcaster;
        Delivery* previous;
        // One list per thread: a delivery that runs on another thread is not seen here, because
        // there waiting for it can end.
        static inline thread_local Delivery* current = nullptr;
    };

    // Scripts have two forms of function, and either one will do as a callback.
    bool isCallableValue (const juce::var& f)
    {
        return OrvoJavascriptEngine::isFunctionObject (f) || OrvoJavascriptEngine::isInlineFunction (f);
    }

    void writeDisplayValue (juce::DynamicObject& o, const ModulationDisplayValue& d)
    {
        d.writeToObject (o.getProperties());
    }
}

//==============================================================================
ScriptModulationMatrix::ScriptModulationMatrix (ScriptEngineOwner* owner, OrvoJavascriptEngine* scriptEngine,
                                                const juce::String& containerId)
    : ConstScriptingObject (owner, 0),
      ControlledObject (owner != nullptr ? owner->getMainControllerForScripts() : nullptr),
      engine (scriptEngine)
{
    // The weak master is made here: the deferred changes and the broadcasters take weak
    // references on other threads.
    juce::WeakReference<ConstScriptingObject> anchor (this);

    auto* mc = getMainController();

    if (mc != nullptr)
    {
        undoManager = mc->getControlUndoManager();

        // The cast gives null both for an unknown id and for a module of another type. In either
        // case container stays empty and the error below is reported, while the object still
        // exists; its methods then return early or give empty results.
        if (auto* p = dynamic_cast<GlobalModulatorContainer*> (findProcessorWithId (Processor::getMainSynthChainAsProcessor (mc), containerId)))
            container = p;
    }

    if (container == nullptr)
        reportObjectError (containerId + " is not a global modulation container");

    // The registered functions take juce::var and convert to the types of the member functions.
    // connect answers false to the script whatever happens, because the change itself is carried
    // out later and its outcome is not known here.
    addFunction3 ("connect", [] (ApiClass* c, V source, V target, V add) -> V
    {
        matrixOf (c).connect (source.toString(), target.toString(), (bool) add);
        return false;
    });

    addFunction1 ("fromBase64", [] (ApiClass* c, V b64) -> V
    {
        matrixOf (c).fromBase64 (b64.toString());
        return V::undefined();
    });

    addFunction0 ("toBase64", [] (ApiClass* c) -> V { return matrixOf (c).toBase64(); });

    addFunction1 ("setConnectionCallback", [] (ApiClass* c, V f) -> V
    {
        matrixOf (c).setConnectionCallback (f);
        return V::undefined();
    });

    addFunction2 ("setEditCallback", [] (ApiClass* c, V items, V f) -> V
    {
        matrixOf (c).setEditCallback (items, f);
        return V::undefined();
    });

    addFunction0 ("getSourceList", [] (ApiClass* c) -> V
    {
        // Scripts get an array of their own with copies of the names, so changing it leaves the
        // lists in this object as they are.
        juce::Array<V> list;

        for (const auto& s : matrixOf (c).getSourceList())
            list.add (s);

        return list;
    });

    addFunction0 ("getTargetList", [] (ApiClass* c) -> V
    {
        juce::Array<V> list;

        for (const auto& s : matrixOf (c).getTargetList())
            list.add (s);

        return list;
    });

    addFunction1 ("getTargetId", [] (ApiClass* c, V component) -> V { return matrixOf (c).getTargetId (component); });
    addFunction1 ("getComponent", [] (ApiClass* c, V targetId) -> V { return matrixOf (c).getComponent (targetId.toString()); });

    addFunction2 ("canConnect", [] (ApiClass* c, V source, V target) -> V
    {
        return matrixOf (c).canConnect (source.toString(), target.toString());
    });

    addFunction1 ("clearAllConnections", [] (ApiClass* c, V targetId) -> V
    {
        matrixOf (c).clearAllConnections (targetId.toString());
        return V::undefined();
    });

    addFunction1 ("setCurrentlySelectedSource", [] (ApiClass* c, V sourceId) -> V
    {
        matrixOf (c).setCurrentlySelectedSource (sourceId.toString());
        return V::undefined();
    });

    addFunction1 ("setSourceSelectionCallback", [] (ApiClass* c, V f) -> V
    {
        matrixOf (c).setSourceSelectionCallback (f);
        return V::undefined();
    });

    addFunction1 ("setDragCallback", [] (ApiClass* c, V f) -> V
    {
        matrixOf (c).setDragCallback (f);
        return V::undefined();
    });

    addFunction1 ("setMatrixModulationProperties", [] (ApiClass* c, V properties) -> V
    {
        matrixOf (c).setMatrixModulationProperties (properties);
        return V::undefined();
    });

    addFunction0 ("getMatrixModulationProperties", [] (ApiClass* c) -> V { return matrixOf (c).getMatrixModulationProperties(); });

    addFunction3 ("getConnectionProperty", [] (ApiClass* c, V source, V target, V propertyId) -> V
    {
        return matrixOf (c).getConnectionProperty (source.toString(), target.toString(), propertyId.toString());
    });

    addFunction4 ("setConnectionProperty", [] (ApiClass* c, V source, V target, V propertyId, V value) -> V
    {
        matrixOf (c).setConnectionProperty (source.toString(), target.toString(), propertyId.toString(), value);
        return V::undefined();
    });

    addFunction1 ("getModulationDisplayData", [] (ApiClass* c, V targetId) -> V
    {
        return matrixOf (c).getModulationDisplayData (targetId.toString());
    });

    // From here on the preset handler can call exportState and restoreState on this object, so the
    // destructor has to take the registration back.
    if (mc != nullptr)
        mc->getUserPresetHandler().addStateManager (this);

    if (auto tree = getConnectionTree(); tree.isValid())
    {
        // Runs synchronously, so the callback is called within the change itself, on the thread
        // that makes it. It stays installed for the object's lifetime and finds out through the
        // holder whether a script function is set.
        connectionListener.setCallback (tree, valuetree::AsyncMode::Synchronously, [this] (juce::ValueTree& child, bool wasAdded)
        {
            connectionChanged (child, wasAdded);
        });
    }

    if (container != nullptr)
    {
        // The lists are filled once, here. The position of a name in sourceNames is the number
        // stored as SourceIndex in the connections, so that list is not sorted, unlike the targets
        // below.
        MatrixIds::Helpers::getSourceNames (mc, sourceNames);

        MatrixIds::Helpers::getTargetIds (mc, modulatorTargets, MatrixIds::Helpers::MatrixModulatorTargets);

        collectSliderTargets (componentTargets);
        componentTargets.sort (false);

        // Joins both kinds of target without duplicates: modulators Pitch and Cutoff with sliders
        // Cutoff and Gain give Cutoff, Gain, Pitch. The sort is case-sensitive, so capitals come
        // before small letters.
        allTargets = modulatorTargets;

        for (const auto& t : componentTargets)
            allTargets.addIfNotAlreadyThere (t);

        allTargets.sort (false);

        // Sorting would leave the entry for no connection somewhere among the names, so it is
        // moved to the front. This has to come after the sorting.
        for (auto* list : { &componentTargets, &allTargets })
            if (list->contains (MatrixIds::noConnection))
                list->move (list->indexOf (MatrixIds::noConnection), 0);
    }
}

ScriptModulationMatrix::~ScriptModulationMatrix()
{
    // Nothing may call in once the members begin to go.
    connectionListener.reset();

    if (auto* c = getContainer())
    {
        // The broadcasters know the listener by its ConstScriptingObject base, as the calls of
        // addListener pass it, so the removal has to use a pointer of the same type.
        const auto* self = static_cast<ConstScriptingObject*> (this);
        c->editBroadcaster.removeListener (self);
        c->selectionBroadcaster.removeListener (self);
        c->dragBroadcaster.removeListener (self);
    }

    if (auto* mc = getMainController())
        mc->getUserPresetHandler().removeStateManager (this);

    // With the listeners gone, the holders can be dropped. The spin lock is the one getHolder uses
    // to copy a slot.
    const juce::SpinLock::ScopedLockType sl (callbackLock);
    connectionCallback = editCallback = sourceSelectionCallback = dragCallback = nullptr;
    retiredHolders.clear();
}

// A destroying operator delete: the delete expression does not run the destructor but calls this
// function with the object still intact. It must therefore run the destructor and free the memory
// itself, and it can first ask the object which thread it is on. That is how a last reference
// dropped on the audio thread leads to destruction on the message thread.
void ScriptModulationMatrix::operator delete (ScriptModulationMatrix* p, std::destroying_delete_t)
{
    static constexpr auto destroy = [] (Dispatchable* d)
    {
        // The dispatcher passes the Dispatchable base, which may lie at an offset inside the
        // object. Casting back to the full type gives the address that was allocated, which
        // operator delete needs.
        auto* m = static_cast<ScriptModulationMatrix*> (d);
        m->~ScriptModulationMatrix();
        ::operator delete (static_cast<void*> (m));
        return Dispatchable::Status::OK;
    };

    auto* mc = p->getMainController();

    // The dispatcher queues without allocating or waiting on an audio thread it has seen.
    if (mc != nullptr && ProcessorHandle::isOnAudioThread (p->getScriptProcessor()))
    {
        // From here the queue is responsible for the object: the function returns at once, and
        // nothing may use p afterwards.
        mc->getLockFreeDispatcher().enqueueForMessageThread (static_cast<Dispatchable*> (p), destroy, destroy);
        return;
    }

    destroy (static_cast<Dispatchable*> (p));
}

std::function<juce::var (ScriptEngineOwner*, OrvoJavascriptEngine*, const juce::String&)> ScriptModulationMatrix::makeFactory()
{
    return [] (ScriptEngineOwner* owner, OrvoJavascriptEngine* e, const juce::String& containerId) -> juce::var
    {
        // The returned var holds the reference that keeps the matrix alive; when the last such
        // reference goes, operator delete above is used.
        return juce::var (new ScriptModulationMatrix (owner, e, containerId));
    };
}

juce::Identifier ScriptModulationMatrix::getObjectName() const
{
    static const juce::Identifier id ("ScriptModulationMatrix");
    return id;
}

//==============================================================================
MainController* ScriptModulationMatrix::getController() const noexcept
{
    // The listings walk the module tree; they change nothing of the controller.
    return const_cast<ScriptModulationMatrix*> (this)->getMainController();
}

GlobalModulatorContainer* ScriptModulationMatrix::getContainer() const noexcept
{
    // The static_cast holds because the constructor stores just what has passed a dynamic_cast to
    // this type. Null means that no container was found or that it is no longer there, so callers
    // check the result.
    return static_cast<GlobalModulatorContainer*> (container.get());
}

// Returns a handle to the container's own tree, not a copy: changes made through it change the
// connections. Without a container the tree is invalid.
juce::ValueTree ScriptModulationMatrix::getConnectionTree() const
{
    if (auto* c = getContainer())
        return c->getMatrixModulatorConnectionTree();

    return {};
}

ScriptingApi::Content* ScriptModulationMatrix::getContent() const
{
    if (auto* owner = dynamic_cast<ContentOwner*> (getScriptProcessor()))
        return owner->getScriptingContent();

    return nullptr;
}

// Runs a change of the connection tree once the voices are stopped, on the script thread or, if
// the call comes from the sample loading thread, on that one. The change may run after this method
// has returned, so callers must capture copies and not references to their arguments. Without a
// controller or an owner the change is dropped.
void ScriptModulationMatrix::runSafely (std::function<void (ScriptModulationMatrix&)> change)
{
    auto* mc = getMainController();
    auto* owner = getScriptProcessor();

    if (mc == nullptr || owner == nullptr)
        return;

    // The kill request needs a processor. The script's MIDI processor comes first; an owner
    // without one falls back on its content processor.
    Processor* p = owner->getScriptMidiProcessor();

    if (p == nullptr)
        if (auto* contentOwner = dynamic_cast<ContentOwner*> (owner))
            p = contentOwner->getContentProcessor();

    using KSH = MainController::KillStateHandler;
    auto& killState = mc->getKillStateHandler();
    const auto target = killState.getCurrentThread() == KSH::SampleLoadingThread ? KSH::SampleLoadingThread
                                                                                 : KSH::ScriptingThread;

    // The change may come up after the script has let go of this object. The weak reference then
    // gives null and the change is skipped, whereas a captured this would dangle.
    juce::WeakReference<ConstScriptingObject> weakThis (this);

    killState.killVoicesAndCall (p, [weakThis, change, mc] (Processor*)
    {
        // The scripts read the tree under this lock, and the connection callback runs in here.
        const LockHelpers::ScopedTypeLock sl (mc, LockHelpers::ScriptLock);

        if (auto* m = dynamic_cast<ScriptModulationMatrix*> (weakThis.get()))
            change (*m);

        return SafeFunctionCall::OK;
    }, target);
}

void ScriptModulationMatrix::reportObjectError (const juce::String& message)
{
    // Flags set on the audio thread are turned into texts before the new message is added. When
    // the list grows past maxReports the oldest entry is dropped.
    const juce::ScopedLock sl (reportLock);
    takeAudioThreadReports();
    reports.add (message);

    if (reports.size() > maxReports)
        reports.remove (0);
}

void ScriptModulationMatrix::reportFixed (AudioThreadReport report, const char* text)
{
    // Adding a text takes a lock and allocates, so on the audio thread just a flag is set, and a
    // later call on another thread puts the text in the list.
    if (ProcessorHandle::isOnAudioThread (getScriptProcessor()))
        audioThreadReports[report].store (true);
    else
        reportObjectError (text);
}

bool ScriptModulationMatrix::refuseOnAudioThread() const
{
    if (! ProcessorHandle::isOnAudioThread (getScriptProcessor()))
        return false;

    // The refusal is recorded without a lock. Callers return at once on true, before they allocate
    // or touch a holder.
    audioThreadReports[refusedChange].store (true);
    return true;
}

// Must be called with reportLock held, as both callers do, because it changes the list.
void ScriptModulationMatrix::takeAudioThreadReports() const
{
    // Indexed by the same numbers as audioThreadReports, so the order of the texts has to follow
    // the AudioThreadReport values.
    static const char* const texts[] = { audioThreadError, selectableSourcesError };

    for (int i = 0; i < numAudioThreadReports; ++i)
    {
        // exchange reads and clears the flag in one step, so a flag set meanwhile is not lost. Ten
        // refusals between two reads give one text, not ten.
        if (audioThreadReports[i].exchange (false))
        {
            reports.add (texts[i]);

            if (reports.size() > maxReports)
                reports.remove (0);
        }
    }
}

juce::StringArray ScriptModulationMatrix::getErrorReports() const
{
    // Flags still waiting are turned into texts first, so the returned copy also contains what the
    // audio thread has reported up to now.
    const juce::ScopedLock sl (reportLock);
    takeAudioThreadReports();
    return reports;
}

//==============================================================================
void ScriptModulationMatrix::connect (const juce::String& sourceId, const juce::String& targetId, bool addConnection)
{
    if (refuseOnAudioThread())
        return;

    // The name is resolved before the change is deferred, so the deferred function carries a plain
    // number. An unknown source ends the call without a report.
    const auto sourceIndex = sourceNames.indexOf (sourceId);

    if (sourceIndex == -1 || container == nullptr)
        return;

    runSafely ([sourceIndex, targetId, addConnection] (ScriptModulationMatrix& m)
    {
        // The tree is fetched again inside the deferred change, since the container may have gone
        // between the call and its execution.
        auto tree = m.getConnectionTree();

        if (! tree.isValid())
            return;

        if (addConnection)
            MatrixIds::Helpers::getOrCreateConnection (tree, m.getMainController(), targetId, sourceIndex);
        else
            MatrixIds::Helpers::removeConnection (tree, m.undoManager, targetId, sourceIndex);
    });
}

void ScriptModulationMatrix::fromBase64 (const juce::String& b64)
{
    if (refuseOnAudioThread())
        return;

    if (container == nullptr)
        return;

    // Decoding happens on the calling thread, before voices are killed: a text that cannot be
    // decoded leaves the connections as they are and interrupts nothing.
    const auto decoded = decodeConnections (b64);

    if (! decoded.isValid())
        return;

    // The decoded tree goes in by value; a ValueTree is a counted handle, so the capture keeps the
    // data alive until the change runs.
    runSafely ([decoded] (ScriptModulationMatrix& m) { m.restoreState (decoded); });
}

juce::String ScriptModulationMatrix::toBase64() const
{
    // The frame allocates, and the script thread may be changing the tree meanwhile.
    if (refuseOnAudioThread())
        return {};

    return encodeConnections (getConnectionTree());
}

// True means that the source exists and has no connection to this target yet. On the audio thread
// false can also mean that the script lock was taken and nothing was read. The target id itself is
// not checked against the list of targets.
bool ScriptModulationMatrix::canConnect (const juce::String& sourceId, const juce::String& targetId) const
{
    const auto sourceIndex = sourceNames.indexOf (sourceId);

    if (sourceIndex == -1 || container == nullptr)
        return false;

    // Stays in scope through the return expression, so the lock, if one was taken, covers the
    // whole lookup.
    const AudioThreadRead read (getController(), ProcessorHandle::isOnAudioThread (getScriptProcessor()));

    if (! read.mayRead())
        return false;

    return ! MatrixIds::Helpers::getConnection (getConnectionTree(), sourceIndex, targetId).isValid();
}

void ScriptModulationMatrix::clearAllConnections (const juce::String& targetId)
{
    if (refuseOnAudioThread())
        return;

    if (container == nullptr)
        return;

    // The removal goes through the undo manager, and each connection it removes is reported to the
    // connection listener.
    runSafely ([targetId] (ScriptModulationMatrix& m)
    {
        MatrixIds::Helpers::removeAllConnections (m.getConnectionTree(), m.undoManager, targetId);
    });
}

// Undefined stands for several cases: unknown source, a property that is not one of the readable
// ones, no such connection, or an audio thread read that did not get the lock. A script cannot
// tell them apart by the result.
juce::var ScriptModulationMatrix::getConnectionProperty (const juce::String& sourceId, const juce::String& targetId,
                                                         const juce::String& propertyId) const
{
    const auto sourceIndex = sourceNames.indexOf (sourceId);
    const auto* id = findConnectionProperty (propertyId);

    if (sourceIndex == -1 || id == nullptr)
        return juce::var::undefined();

    const AudioThreadRead read (getController(), ProcessorHandle::isOnAudioThread (getScriptProcessor()));

    if (! read.mayRead())
        return juce::var::undefined();

    const auto c = MatrixIds::Helpers::getConnection (getConnectionTree(), sourceIndex, targetId);

    if (! c.isValid())
        return juce::var::undefined();

    return c[*id];
}

bool ScriptModulationMatrix::setConnectionProperty (const juce::String& sourceId, const juce::String& targetId,
                                                    const juce::String& propertyId, const juce::var& value)
{
    // The undo step allocates, and the editors read the tree on the message thread.
    if (refuseOnAudioThread())
        return false;

    const auto sourceIndex = sourceNames.indexOf (sourceId);
    const auto* id = findConnectionProperty (propertyId);

    if (sourceIndex == -1 || id == nullptr)
        return false;

    auto c = MatrixIds::Helpers::getConnection (getConnectionTree(), sourceIndex, targetId);

    if (! c.isValid())
        return false;

    // Written through the undo manager, directly on the calling thread and without runSafely. The
    // connection must already exist; this method does not create one.
    c.setProperty (*id, value, undoManager);
    return true;
}

//==============================================================================
juce::String ScriptModulationMatrix::getTargetId (const juce::var& componentOrName) const
{
    // Accepts a component object or a component's name. An object of another kind is not tried as
    // a name and gives an empty text.
    const Component* component = dynamic_cast<Component*> (componentOrName.getObject());

    if (component == nullptr)
    {
        const auto name = componentOrName.toString();
        auto* content = getContent();

        if (content != nullptr && name.isNotEmpty() && ! componentOrName.isObject())
            component = content->getComponentById (name);
    }

    if (component == nullptr)
        return {};

    // A connection to a matrix modulator's Value parameter comes first: the target is then the
    // modulator's id, even if the component is a slider with a matrixTargetId of its own.
    if (component->getConnectedParameterIndex() == MatrixModulator::Value)
        if (auto* m = dynamic_cast<MatrixModulator*> (component->getConnectedProcessor()))
            return m->getId();

    // Only sliders carry a matrix target id; any other component shows no target.
    if (dynamic_cast<const Slider*> (component) != nullptr)
        return component->getScriptObjectProperty (MatrixIds::matrixTargetId).toString();

    return {};
}

bool ScriptModulationMatrix::drivesMatrixModulator (const Component& c, const juce::String& modulatorId)
{
    // The index is tested before the processor because an equal number can belong to a parameter
    // of another kind of module; both must match, and then the id.
    if (c.getConnectedParameterIndex() != MatrixModulator::Value)
        return false;

    auto* m = dynamic_cast<MatrixModulator*> (c.getConnectedProcessor());
    return m != nullptr && m->getId() == modulatorId;
}

juce::var ScriptModulationMatrix::getComponent (const juce::String& targetId) const
{
    auto* content = getContent();

    if (content == nullptr || targetId.isEmpty())
        return juce::var::undefined();

    // The reverse of getTargetId, but limited to this script's own content. If several components
    // serve the same target, the one with the lowest index is returned.
    for (int i = 0; i < content->getNumComponents(); ++i)
    {
        auto* c = content->getComponentByIndex (i);

        if (c == nullptr)
            continue;

        if (drivesMatrixModulator (*c, targetId))
            return juce::var (c);

        if (dynamic_cast<Slider*> (c) != nullptr && c->getScriptObjectProperty (MatrixIds::matrixTargetId).toString() == targetId)
            return juce::var (c);
    }

    return juce::var::undefined();
}

void ScriptModulationMatrix::collectSliderTargets (juce::StringArray& targets) const
{
    auto* mc = getController();

    if (mc == nullptr)
        return;

    // Walks the modules of the whole main chain, not just this script, so sliders of other script
    // processors are found as well. An id used by several sliders is listed once.
    ProcessorIterator<Processor> iter (Processor::getMainSynthChainAsProcessor (mc));

    while (auto* p = iter.next())
    {
        auto* owner = dynamic_cast<ContentOwner*> (p);
        auto* content = owner != nullptr ? owner->getScriptingContent() : nullptr;

        if (content == nullptr)
            continue;

        for (int i = 0; i < content->getNumComponents(); ++i)
        {
            if (auto* s = dynamic_cast<Slider*> (content->getComponentByIndex (i)))
            {
                const auto id = s->getScriptObjectProperty (MatrixIds::matrixTargetId).toString();

                if (id.isNotEmpty())
                    targets.addIfNotAlreadyThere (id);
            }
        }
    }
}

//==============================================================================
void ScriptModulationMatrix::setCurrentlySelectedSource (const juce::String& sourceId)
{
    const auto sourceIndex = sourceNames.indexOf (sourceId);
    auto* c = getContainer();

    if (sourceIndex == -1 || c == nullptr)
        return;

    {
        // The script thread rebuilds the properties under the script lock.
        const AudioThreadRead read (getController(), ProcessorHandle::isOnAudioThread (getScriptProcessor()));

        // A disabled selection is reported but not stopped: the message below goes out either way.
        // If the audio thread cannot get the lock, the check is skipped and no report is made. The
        // block ends before the message, so the lock is not held while listeners run.
        if (read.mayRead() && ! c->getMatrixProperties().selectableSources)
            reportFixed (selectableSourcesDisabled, selectableSourcesError);
    }

    c->selectionBroadcaster.sendMessage (juce::sendNotificationSync, sourceIndex, sourceId);
}

ScriptModulationMatrix::Holder ScriptModulationMatrix::makeHolder (const juce::var& f, int numArgs)
{
    // The holder is returned without being put in a slot. The setters first complete it with
    // registerSource and then publish it through setHolder, so other threads do not see a
    // half-prepared one.
    auto h = std::make_shared<WeakCallbackHolder> (getScriptProcessor(), this, engine.get(), f, numArgs);
    return h;
}

// Copies the shared pointer under the lock. The copy keeps the holder alive for the caller even if
// setHolder replaces the slot a moment later. The argument has to be one of the member slots this
// lock guards.
ScriptModulationMatrix::Holder ScriptModulationMatrix::getHolder (const Holder& h) const
{
    const juce::SpinLock::ScopedLockType sl (callbackLock);
    return h;
}

void ScriptModulationMatrix::setHolder (Holder& h, Holder newHolder)
{
    // Declared outside the locked block, so that a holder is not freed while the spin lock is
    // held.
    Holder old;

    {
        const juce::SpinLock::ScopedLockType sl (callbackLock);
        old = std::exchange (h, std::move (newHolder));
    }

    // A call on the audio thread may still hold the old holder (a callback replaced from inside
    // another thread's delivery): kept until no such call runs, so that it is never freed there.
    // Waiting could meet that call waiting for this thread's delivery.
    const juce::ScopedLock rl (retiredLock);

    // The counter is read after the exchange. If it is 0, a call that starts later finds the new
    // holder, so the old one can go here. If it is 1, that call may have copied the old one, which
    // then waits in retiredHolders until a later setHolder finds the counter at 0.
    if (audioThreadCalls.load() > 0)
    {
        if (old != nullptr)
            retiredHolders.push_back (std::move (old));
    }
    else
    {
        retiredHolders.clear();
    }
}

void ScriptModulationMatrix::callFromSlot (const Holder& slot, const juce::var* args, int numArgs) const
{
    const auto onAudioThread = ProcessorHandle::isOnAudioThread (getScriptProcessor());

    // Counted before the slot is read. The other way round, setHolder could see 0 between the two
    // steps and drop its reference, and the copy on the audio thread would be the last one and be
    // freed there.
    if (onAudioThread)
        audioThreadCalls.fetch_add (1);

    callHolder (getHolder (slot), args, numArgs);

    if (onAudioThread)
        audioThreadCalls.fetch_sub (1);
}

void ScriptModulationMatrix::callHolder (const Holder& h, const juce::var* args, int numArgs) const
{
    auto* mc = getController();

    // Nothing is called without a holder, a controller, a callable function or a living engine. An
    // empty slot is therefore a normal case and needs no check by the callers.
    if (h == nullptr || mc == nullptr || ! h->isCallable() || h->getEngine() == nullptr)
        return;

    // A copy, so that calls on two threads never share the holder's state.
    WeakCallbackHolder call (*h);
    // Tried and not waited for, because the thread that holds the script lock may itself be
    // waiting for the delivery this call belongs to; waiting here would then be a deadlock.
    const LockHelpers::ScopedTrySectionLock sl (mc->getLockForType (LockHelpers::ScriptLock));

    // The audio thread may neither wait nor queue (that allocates); its MIDI callback runs
    // script code already, so the call is made there.
    if (sl.isLocked() || ProcessorHandle::isOnAudioThread (getScriptProcessor()))
    {
        call.callSync (args, numArgs);
        return;
    }

    // Another thread runs script code and may wait for the broadcaster this call comes from
    // (it replaces its listener while this thread delivers under the broadcaster's lock). The
    // holder's own hand-over would run the call here on the message thread, waiting for the
    // script lock inside the delivery: the call leaves the delivery first and is handed to the
    // script thread pool from the message thread.
    juce::WeakReference<ConstScriptingObject> weakThis (const_cast<ScriptModulationMatrix*> (this));
    auto later = std::make_shared<WeakCallbackHolder> (call);
    // The arguments usually lie on the caller's stack, which is gone when the message thread gets
    // to the call, so they are copied.
    juce::Array<juce::var> arguments (args, numArgs);

    juce::MessageManager::callAsync ([weakThis, later, arguments]
    {
        // The call is dropped if the matrix was deleted in between.
        if (weakThis != nullptr)
            later->call (arguments);
    });
}

void ScriptModulationMatrix::setConnectionCallback (const juce::var& f)
{
    // The holder allocates, and the one it replaces would be freed here.
    if (refuseOnAudioThread())
        return;

    // A value that is no function leaves the current callback in place. No listener is registered
    // here because the constructor has already installed the one on the tree.
    if (! isCallableValue (f))
        return;

    auto h = makeHolder (f, 3);
    h->registerSource (this, "onConnectionChange", false);
    setHolder (connectionCallback, std::move (h));
}

void ScriptModulationMatrix::setEditCallback (const juce::var& items, const juce::var& f)
{
    if (refuseOnAudioThread())
        return;

    juce::StringArray names;

    if (auto* a = items.getArray())
    {
        // Entries become texts; blank ones and repeats are then removed. ["Edit", "", "Edit",
        // "Clear"] ends as Edit, Clear, and a single value becomes a list of one.
        for (const auto& item : *a)
            names.add (item.toString());
    }
    else
    {
        names.add (items.toString());
    }

    names.removeEmptyStrings (true);
    names.removeDuplicates (false);

    auto* c = getContainer();

    if (c == nullptr)
        return;

    const auto* self = static_cast<ConstScriptingObject*> (this);

    // From inside an edit delivery the listener stays: the new function takes its place.
    const auto inDelivery = Delivery::isRunning (&c->editBroadcaster);

    // A second registration replaces the first: the function runs once per choice.
    if (! inDelivery)
    {
        c->editBroadcaster.removeListener (self);
        listening[editListener].store (false);
    }

    if (isCallableValue (f) && ! names.isEmpty())
    {
        auto h = makeHolder (f, 1);
        h->registerSource (this, "onEdit", false);
        // The holder is in its slot before the listener is added, so the first choice that arrives
        // finds the function.
        setHolder (editCallback, std::move (h));

        c->setMatrixEditItems (names);

        if (! inDelivery)
        {
            auto* broadcaster = &c->editBroadcaster;
            c->editBroadcaster.addListener (static_cast<ConstScriptingObject*> (this), [broadcaster] (ConstScriptingObject& o, int index, juce::String targetId)
            {
                // Marks the delivery for as long as the script function runs, which is what the
                // check at the top of setEditCallback relies on.
                const Delivery d (broadcaster);
                static_cast<ScriptModulationMatrix&> (o).editItemChosen (index, targetId);
            }, false);

            listening[editListener].store (true);
        }
    }
    else
    {
        // Without a function or without items the menu entries are cleared together with the
        // callback. Inside a delivery the listener remains, and callHolder then finds an empty
        // slot and does nothing.
        c->setMatrixEditItems ({});
        setHolder (editCallback, nullptr);
    }
}

void ScriptModulationMatrix::setSourceSelectionCallback (const juce::var& f)
{
    if (refuseOnAudioThread())
        return;

    auto* c = getContainer();

    if (c == nullptr)
        return;

    auto* self = static_cast<ConstScriptingObject*> (this);

    // From inside a selection delivery the listener stays: the new function takes its place.
    if (Delivery::isRunning (&c->selectionBroadcaster))
    {
        if (! isCallableValue (f))
        {
            setHolder (sourceSelectionCallback, nullptr);
            return;
        }

        auto h = makeHolder (f, 1);
        h->registerSource (this, "onSourceSelection", false);
        setHolder (sourceSelectionCallback, std::move (h));

        if (! c->getMatrixProperties().selectableSources)
            reportObjectError (selectableSourcesError);

        // What the new listener would hear at once.
        if (listening[selectionListener].load())
            sourceSelected (std::get<0> (c->selectionBroadcaster.getLastValue()));

        return;
    }

    // Outside a delivery the listener is taken out first, even if the new value is no function;
    // passing something that cannot be called therefore switches the selection callback off.
    c->selectionBroadcaster.removeListener (self);
    listening[selectionListener].store (false);

    if (! isCallableValue (f))
        return;

    auto h = makeHolder (f, 1);
    h->registerSource (this, "onSourceSelection", false);
    setHolder (sourceSelectionCallback, std::move (h));

    if (! c->getMatrixProperties().selectableSources)
        reportObjectError (selectableSourcesError);

    // Set before addListener, because that call delivers the last value at once. If the script
    // function then calls this method again, it lands in the branch above, which reads this flag.
    listening[selectionListener].store (true);
    auto* broadcaster = &c->selectionBroadcaster;

    c->selectionBroadcaster.addListener (self, [broadcaster] (ConstScriptingObject& o, int index, juce::String)
    {
        const Delivery d (broadcaster);
        // The text in the message is ignored: sourceSelected takes the name from sourceNames by
        // the index, so an index outside that list does not reach the script.
        static_cast<ScriptModulationMatrix&> (o).sourceSelected (index);
    }, true);
}

void ScriptModulationMatrix::setDragCallback (const juce::var& f)
{
    if (refuseOnAudioThread())
        return;

    auto* c = getContainer();

    if (c == nullptr)
        return;

    auto* self = static_cast<ConstScriptingObject*> (this);

    // From inside a drag delivery the listener stays: the new function takes its place.
    if (Delivery::isRunning (&c->dragBroadcaster))
    {
        // During a delivery a value that is no function just empties the slot. The listener
        // remains registered, and its later messages end in callHolder.
        if (! isCallableValue (f))
        {
            setHolder (dragCallback, nullptr);
            return;
        }

        auto h = makeHolder (f, 3);
        h->registerSource (this, "onDrag", false);
        setHolder (dragCallback, std::move (h));
        return;
    }

    // Removing first means that repeated calls leave one listener, not several, so a drag step
    // calls the function once.
    c->dragBroadcaster.removeListener (self);
    listening[dragListener].store (false);

    if (! isCallableValue (f))
        return;

    auto h = makeHolder (f, 3);
    h->registerSource (this, "onDrag", false);
    setHolder (dragCallback, std::move (h));

    listening[dragListener].store (true);
    auto* broadcaster = &c->dragBroadcaster;

    c->dragBroadcaster.addListener (self, [broadcaster] (ConstScriptingObject& o, int index, juce::String targetId,
                                                         GlobalModulatorContainer::DragAction action)
    {
        const Delivery d (broadcaster);
        // The action travels as an int and is turned into a text for the script in
        // getDragActionName. The false at the end of the registration means that no past drag is
        // reported on registering.
        static_cast<ScriptModulationMatrix&> (o).dragged (index, targetId, (int) action);
    }, false);
}

//==============================================================================
void ScriptModulationMatrix::connectionChanged (const juce::ValueTree& child, bool wasAdded)
{
    // Checked before the arguments are built, since every change of the tree comes through here,
    // including those made while no script function is set.
    if (getHolder (connectionCallback) == nullptr)
        return;

    // The arguments are the source's name, the target id and whether the connection was added. An
    // index outside the list gives an empty name, as StringArray returns an empty text for it.
    const juce::var args[] = { sourceNames[(int) child[MatrixIds::SourceIndex]], child[MatrixIds::TargetId], wasAdded };
    callFromSlot (connectionCallback, args, 3);
}

void ScriptModulationMatrix::sourceSelected (int sourceIndex)
{
    // With five sources, 0 to 4 pass, while -1 and 5 end here without a call. This also drops a
    // first message that names no source.
    if (! juce::isPositiveAndBelow (sourceIndex, sourceNames.size()))
        return;

    const juce::var arg (sourceNames[sourceIndex]);
    callFromSlot (sourceSelectionCallback, &arg, 1);
}

void ScriptModulationMatrix::editItemChosen (int itemIndex, const juce::String& targetId)
{
    // A choice without a target has nothing to act on and is not passed to the script.
    if (targetId.isEmpty())
        return;

    const juce::var args[] = { itemIndex, targetId };
    callFromSlot (editCallback, args, 2);
}

void ScriptModulationMatrix::dragged (int sourceIndex, const juce::String& targetId, int action)
{
    // Unlike in sourceSelected, an index without a source still leads to a call, with an empty
    // name, so the script also hears of such drag steps.
    const juce::var args[] = { sourceNames[sourceIndex], targetId, getDragActionName (action) };
    callFromSlot (dragCallback, args, 3);
}

// These texts are what script code compares against, so changing one breaks existing scripts. A
// number outside the known actions gives an empty text.
juce::String ScriptModulationMatrix::getDragActionName (int action)
{
    using DragAction = GlobalModulatorContainer::DragAction;

    switch ((DragAction) action)
    {
        case DragAction::DragEnd:       return "DragEnd";
        case DragAction::DragStart:     return "DragStart";
        case DragAction::Drop:          return "Drop";
        case DragAction::Hover:         return "Hover";
        case DragAction::DisabledHover: return "DisabledHover";
        default:                        break;
    }

    return {};
}

//==============================================================================
void ScriptModulationMatrix::setMatrixModulationProperties (const juce::var& newProperties)
{
    auto* c = getContainer();

    if (c == nullptr || refuseOnAudioThread())
        return;

    auto& properties = c->getMatrixProperties();
    // The properties are replaced before they are checked. The loop then reports entries without
    // stopping: an initial intensity of 0.5 without a mode is stored and reported, one of 0 is not
    // reported.
    properties.fromJSON (newProperties);

    for (const auto& [targetId, value] : properties.defaultInitValues)
        if (value.intensity != 0.0f && value.mode == MatrixIds::Helpers::DefaultInitValue::None)
            reportObjectError (targetId + " init value has no Mode property defined");
}

juce::var ScriptModulationMatrix::getMatrixModulationProperties() const
{
    auto* c = getContainer();

    // The object allocates, and the script thread may be storing new properties meanwhile.
    if (c == nullptr || refuseOnAudioThread())
        return juce::var::undefined();

    const auto& properties = c->getMatrixProperties();
    auto result = properties.toJSON (getController());

    // The engine lists the matrix modulators only; the sliders' targets join here.
    juce::StringArray sliderTargets;
    // Collected afresh on each call, unlike the lists made in the constructor, so sliders whose
    // target id has changed since are covered.
    collectSliderTargets (sliderTargets);

    // These point into the objects that result refers to, so entries added below appear in result
    // without being written back. If one of the two is missing, the engine's answer is returned as
    // it is.
    auto* initValues = result[MatrixIds::DefaultInitValues].getDynamicObject();
    auto* ranges = result[MatrixIds::RangeProperties].getDynamicObject();

    if (initValues == nullptr || ranges == nullptr)
        return result;

    const auto modeNames = MatrixIds::Helpers::DefaultInitValue::getModeNames();

    for (const auto& t : sliderTargets)
    {
        // An entry the engine has already listed is kept; the loop adds just the missing ones. It
        // leaves out the range for those entries too.
        if (initValues->hasProperty (t))
            continue;

        MatrixIds::Helpers::DefaultInitValue dv;

        // find is used because operator[] would insert an entry for the unknown target, and the
        // properties are const here. Without a stored entry the defaults of DefaultInitValue are
        // reported.
        if (auto it = properties.defaultInitValues.find (t); it != properties.defaultInitValues.end())
            dv = it->second;

        auto* entry = new juce::DynamicObject();
        entry->setProperty (MatrixIds::Intensity, dv.intensity);
        entry->setProperty (MatrixIds::IsNormalized, dv.isNormalized);

        // A mode without a name in the list leaves the Mode property out, so a script has to
        // expect entries that lack it.
        if (juce::isPositiveAndBelow (dv.mode, modeNames.size()))
            entry->setProperty (MatrixIds::Mode, modeNames[dv.mode]);

        initValues->setProperty (t, juce::var (entry));

        // Ranges appear just for targets with a stored one; no default range is made up.
        if (auto it = properties.rangeProperties.find (t); it != properties.rangeProperties.end())
            ranges->setProperty (t, it->second.toVar());
    }

    return result;
}

juce::var ScriptModulationMatrix::getModulationDisplayData (const juce::String& targetId)
{
    // The cache and the answer allocate, and the script thread may be filling the cache.
    if (refuseOnAudioThread())
        return juce::var::undefined();

    // The search through the components runs once per target id; afterwards component, processor
    // and query function come from the cache. An id that was not found is not stored, so it is
    // searched for again on the next call.
    auto it = displayCache.find (targetId);

    if (it == displayCache.end())
    {
        auto* content = getContent();
        auto* owner = dynamic_cast<ContentOwner*> (getScriptProcessor());

        if (content == nullptr || owner == nullptr || targetId.isEmpty())
            return juce::var::undefined();

        for (int i = 0; i < content->getNumComponents() && it == displayCache.end(); ++i)
        {
            auto* c = content->getComponentByIndex (i);

            if (c == nullptr)
                continue;

            if (drivesMatrixModulator (*c, targetId))
            {
                // drivesMatrixModulator has already checked that the connected processor is a
                // matrix modulator, so m is not null here.
                auto* m = c->getConnectedProcessor();
                it = displayCache.emplace (targetId, DisplayEntry { c, m, m->getModulationQueryFunction (MatrixModulator::Value) }).first;
            }
            else if (dynamic_cast<Slider*> (c) != nullptr && c->getScriptObjectProperty (MatrixIds::matrixTargetId).toString() == targetId)
            {
                // For a slider with a target id the script's content processor answers, and the
                // component's index i serves as the parameter index in the query.
                auto* p = owner->getContentProcessor();
                auto query = p != nullptr ? p->getModulationQueryFunction (i) : nullptr;
                it = displayCache.emplace (targetId, DisplayEntry { c, p, query }).first;
            }
        }

        if (it == displayCache.end())
            return juce::var::undefined();
    }

    const auto& entry = it->second;
    auto* slider = dynamic_cast<Slider*> (entry.component.get());
    auto* processor = entry.processor.get();

    // Tested on each call, also for cached entries: the component may be no slider, since a
    // connected component of any kind can be stored, and component or processor may be gone or
    // have no query function.
    if (slider == nullptr || processor == nullptr || entry.query == nullptr)
        return juce::var::undefined();

    const auto value = (double) slider->getValue();
    const auto lo = (double) slider->getScriptObjectProperty ("min");
    const auto hi = (double) slider->getScriptObjectProperty ("max");
    const auto mid = (double) slider->getScriptObjectProperty ("middlePosition");

    juce::NormalisableRange<double> range;
    range.start = lo;
    range.end = hi;
    range.interval = 0.0;
    range.skew = 1.0;

    // A middle position inside the range skews it so that the middle sits at half way.
    if (hi > lo && mid >= lo && mid < hi)
    {
        const auto proportion = (mid - lo) / (hi - lo);

        if (proportion > 0.0)
        {
            // Solves proportion ^ skew = 0.5 for the skew. With a range of 0 to 100 and a middle
            // of 25 the proportion is 0.25, and log(0.5) / log(0.25) gives 0.5; the value 25 then
            // sits at 0.25 ^ 0.5 = 0.5. A middle equal to the minimum has no such solution, so the
            // skew stays 1.0.
            const auto skew = std::log (0.5) / std::log (proportion);

            if (std::isfinite (skew) && skew > 0.0)
                range.skew = skew;
        }
    }

    const auto display = entry.query->getDisplayValue (processor, value, range);

    auto* o = new juce::DynamicObject();
    writeDisplayValue (*o, display);
    return juce::var (o);
}

//==============================================================================
juce::ValueTree ScriptModulationMatrix::exportState() const
{
    // A copy, so that later changes to the connections do not reach the exported state. Without a
    // container the result is an invalid tree.
    return getConnectionTree().createCopy();
}

void ScriptModulationMatrix::restoreState (const juce::ValueTree& previouslyExportedState)
{
    auto tree = getConnectionTree();

    // Works on the live tree directly, so a caller such as fromBase64 goes through runSafely
    // first. Each removal and each addition reaches the connection listener separately.
    if (tree.isValid())
        replaceConnections (tree, previouslyExportedState, undoManager);
}

void ScriptModulationMatrix::replaceConnections (juce::ValueTree connectionTree, const juce::ValueTree& source, juce::UndoManager* um)
{
    // The source must not be the live tree itself: it is emptied first, and nothing would be left
    // to copy. An empty or invalid source therefore clears the connections.
    connectionTree.removeAllChildren (um);

    for (const auto& c : source)
        connectionTree.appendChild (c.createCopy(), um);
}

juce::ValueTree ScriptModulationMatrix::decodeConnections (const juce::String& b64)
{
    juce::MemoryBlock frame;

    // Undoes encodeConnections step by step: text to bytes, bytes expanded, bytes read as a tree.
    // A failure in either of the first two steps gives an invalid tree, which fromBase64 takes as
    // a sign to change nothing.
    if (! Base64Helpers::decodeMemoryBlock (b64, frame) || frame.isEmpty())
        return {};

    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (2, 19);
    juce::MemoryBlock content;

    if (compressor.expand (frame, content).failed())
        return {};

    return ValueTreeReader::readFromData (content.getData(), content.getSize());
}

juce::String ScriptModulationMatrix::encodeConnections (const juce::ValueTree& connections)
{
    // Uses the same compressor type and settings as decodeConnections; the two have to be changed
    // together, or texts stored earlier may no longer load.
    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (2, 19);
    juce::MemoryBlock frame;

    // After a failure the block is emptied, so no partly written data gets into the text.
    // decodeConnections turns such an empty block away.
    if (compressor.compress (connections, frame).failed())
        frame.reset();

    return frame.toBase64Encoding();
}

} // namespace ScriptingObjects
} // namespace orvo
