#include "engine/processors/base/Processor.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/scripts/JavascriptProcessorBase.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/main_controller/threading/ProcessorJobRegistry.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/base/SoundGeneratorFollower.h"
#include "engine/processors/chains/Chain.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/main_controller/threading/LockFreeDispatcher.h"

namespace orvo
{

namespace
{
    bool isSoundGenerator (const Processor* p)
    {
        return dynamic_cast<const ModulatorSynth*> (p) != nullptr;
    }
}

//==============================================================================
Processor::BypassListener::BypassListener (dispatch::RootObject& root)
    : listener (root, this, [this] (dispatch::library::Processor* source, bool isNowBypassed)
      {
          bypassStateChanged (dynamic_cast<Processor*> (source->getOwner()), isNowBypassed);
      })
{
}

Processor::BypassListener::~BypassListener()
{
    listener.disconnectAllSignals();
    masterReference.clear();
}

Processor::AttributeListener::AttributeListener (dispatch::RootObject& root)
    : listener (root, this, [this] (dispatch::library::Processor* source, juce::uint16 attributeIndex)
      {
          attributeChanged (dynamic_cast<Processor*> (source->getOwner()), attributeIndex);
      })
{
}

Processor::AttributeListener::~AttributeListener()
{
    listener.disconnectAllSignals();
    masterReference.clear();
}

Processor::OtherListener::OtherListener (Processor* p, int kindToListenFor)
    : kind (kindToListenFor),
      watchedProcessor (p),
      listener (p->getMainController()->getRootDispatcher(), this,
                [this] (dispatch::library::Processor* source)
                {
                    otherChange (dynamic_cast<Processor*> (source->getOwner()));
                },
                (juce::uint8) juce::jlimit (0, maxOtherChangeKind, kindToListenFor))
{
    auto& source = p->getDispatcher();

    // Every kind arrives through one whole-sender registration; a single kind through its slot.
    if (kind <= 0)
        listener.addWholeSender (source, dispatch::library::Processor::otherChangeSender, dispatch::DispatchType::async);
    else if (kind < dispatch::library::Processor::numOtherChangeSlots)
        listener.addSingleSlot (source, dispatch::library::Processor::otherChangeSender, (juce::uint8) kind,
                                dispatch::DispatchType::async);
}

Processor::OtherListener::~OtherListener()
{
    listener.disconnectAllSignals();

    if (auto* p = watchedProcessor.get())
        listener.removeFromSource (p->getDispatcher(), dispatch::DispatchType::async);
}

//==============================================================================
Processor::Processor (MainController* controller, const juce::String& newId, int numVoices)
    : ControlledObject (controller, false),
      dispatcher (controller->getProcessorHandler(), this, dispatch::HashedCharPtr (newId)),
      voiceCount (numVoices),
      idString (newId),
      idAsIdentifier (newId.isNotEmpty() ? juce::Identifier (newId) : juce::Identifier())
{
    setEditorState (BodyShown, true, juce::dontSendNotification);
    setEditorState (Visible, true, juce::dontSendNotification);
    setEditorState (Solo, false, juce::dontSendNotification);

    viewBroadcaster.setHandler (controller->getGlobalUIUpdater());
}

Processor::~Processor()
{
    viewBroadcaster.removeAllChangeListeners();

    // A module deleted outside the controller's removal was not prepared for it: it takes its
    // macro connections with it here, and its weak references read null from here on. Other
    // threads claim a module through them under the job registry's lock (deferred jobs, the
    // front API's listeners), so they are cleared under it, and a claim made before is given
    // back before the rest of the module goes.
    if (! preparedForDeletion.load())
    {
        auto* mc = getMainController();
        mc->getMacroManager().removeProcessorConnections (this);

        auto& jobs = mc->getProcessorJobRegistry();
        jobs.callWhileNoJobStarts ([this] { masterReference.clear(); });
        jobs.waitForJobsOn ({ this });
    }
}

//==============================================================================
void Processor::setBypassed (bool shouldBeBypassed, dispatch::DispatchType dispatchType)
{
    if (bypassFlag.load() == shouldBeBypassed)
        return;

    bypassFlag.store (shouldBeBypassed);

    for (auto& v : displayValues)
        v.store (0.0f, std::memory_order_relaxed);

    dispatcher.setBypassed (shouldBeBypassed, dispatchType);
}

void Processor::prepareToPlay (double newSampleRate, int newBlockSize)
{
    processorSampleRate = newSampleRate;
    processorBlockSize = newBlockSize;

    // The first weak reference to a module makes its shared master on the heap: made here, a
    // reference taken on the audio thread (a debug logger's performance warning) allocates
    // nothing. A module being deleted has its master cleared and is not prepared again.
    if (! preparedForDeletion.load())
        masterReference.getSharedPointer (this);
}

juce::Identifier Processor::getParameterId (int index) const
{
    return juce::isPositiveAndBelow (index, parameterNames.size()) ? parameterNames.getReference (index)
                                                                     : juce::Identifier();
}

int Processor::getParameterIndex (const juce::Identifier& parameterId) const
{
    return parameterNames.indexOf (parameterId);
}

int Processor::getNumParameters() const
{
    return parameterNames.size();
}

int Processor::getNumAttributes() const
{
    return getNumParameters();
}

juce::String Processor::getParameterIdAsString (int index) const
{
    return getParameterId (index).toString();
}

void Processor::registerRuntimeTargets (lattix::OpaqueNode* node, bool shouldBeRegistered)
{
    auto* mc = getMainController();
    const auto f = nodeTargetRegistration().load();

    if (node != nullptr && mc != nullptr && f != nullptr)
        f (*mc, *node, shouldBeRegistered);
}

std::atomic<Processor::NodeTargetRegistration>& Processor::nodeTargetRegistration() noexcept
{
    static std::atomic<NodeTargetRegistration> f { nullptr };
    return f;
}

//==============================================================================
void Processor::setId (const juce::String& newId)
{
    idString = newId;
    idAsIdentifier = newId.isNotEmpty() ? juce::Identifier (newId) : juce::Identifier();
    dispatcher.setId (dispatch::HashedCharPtr (newId));
}

juce::Path Processor::getSymbol() const
{
    return customSymbol.isEmpty() ? getIcon() : customSymbol;
}

//==============================================================================
void Processor::setAttribute (int index, float newValue, dispatch::DispatchType dispatchType)
{
    applyAttribute (index, newValue);

    const auto typeToUse = suppressAttributeNotifications.load() ? dispatch::DispatchType::ignore : dispatchType;
    dispatcher.sendAttributeChangeMessage ((juce::uint16) index, typeToUse);
}

juce::String Processor::getParameterDescription (int index) const
{
    if (parameterDescriptions.size() != parameterNames.size())
        return "-";

    return parameterDescriptions[index];
}

void Processor::addBypassListener (BypassListener* listener, dispatch::DispatchType dispatchType)
{
    getMainController()->getProcessorHandler().addBypassListener (dispatcher, listener->getDispatchListener(), dispatchType);
}

void Processor::removeBypassListener (BypassListener* listener)
{
    getMainController()->getProcessorHandler().removeBypassListener (dispatcher, listener->getDispatchListener());
}

void Processor::addAttributeListener (AttributeListener* listener, const juce::uint16* attributeIndexes,
                                      int numIndexes, dispatch::DispatchType dispatchType)
{
    // Modules name most of their attributes after their chains are set up, which sized the
    // senders for the attributes named by then: a change of a later one would reach nobody.
    dispatcher.setNumAttributes ((juce::uint16) juce::jmin (getNumParameters(), (int) dispatch::library::Processor::maxNumAttributes));

    getMainController()->getProcessorHandler().addAttributeListener (dispatcher, listener->getDispatchListener(),
                                                                     attributeIndexes, numIndexes, dispatchType);
}

void Processor::removeAttributeListener (AttributeListener* listener, dispatch::DispatchType dispatchType)
{
    getMainController()->getProcessorHandler().removeAttributeListener (dispatcher, listener->getDispatchListener(), dispatchType);
}

void Processor::notifyOtherChange (int kind, dispatch::DispatchType dispatchType)
{
    // Kinds beyond the sender's slots are dropped by the sender itself.
    if (! juce::isPositiveAndNotGreaterThan (kind, maxOtherChangeKind))
        return;

    if (auto* sender = dispatcher.getSlotSender (dispatch::library::Processor::otherChangeSender))
        sender->sendChangeMessage ((juce::uint8) kind, dispatchType);
}

//==============================================================================
void Processor::linkToParent (Processor* parent, bool followersToo)
{
    parentProcessor = parent;

    for (int i = 0; i < getNumChildProcessors(); ++i)
        if (auto* child = getChildProcessor (i))
            child->linkToParent (this, false);

    if (followersToo)
        tellFollowersTheParentMayHaveChanged();
}

void Processor::tellFollowersTheParentMayHaveChanged()
{
    for (int i = 0; i < getNumChildProcessors(); ++i)
        if (auto* child = getChildProcessor (i))
            child->tellFollowersTheParentMayHaveChanged();

    // a module moved to another sound generator gives its nodes that one's pitch chain
    if (auto* follower = dynamic_cast<SoundGeneratorFollower*> (this))
        follower->soundGeneratorMayHaveChanged();
}

Processor* Processor::findAncestor (bool synthOnly) const
{
    auto* p = parentProcessor.get();

    if (! synthOnly)
        return p;

    while (p != nullptr && ! isSoundGenerator (p))
        p = p->parentProcessor.get();

    return p;
}

Processor* Processor::findParentProcessor (bool getParentSynth) const
{
    if (isMainSynthChain())
        return nullptr;

    if (auto* p = findAncestor (getParentSynth))
        return p;

    auto* root = getMainSynthChainAsProcessor (const_cast<MainController*> (getMainController()));

    if (root == nullptr)
        return nullptr;

    ProcessorIterator<Processor> iter (root);

    if (! getParentSynth)
    {
        while (auto* p = iter.next())
            for (int i = 0; i < p->getNumChildProcessors(); ++i)
                if (p->getChildProcessor (i) == this)
                    return p;

        return nullptr;
    }

    if (! isSoundGenerator (this))
    {
        Processor* lastSoundGenerator = nullptr;

        while (auto* p = iter.next())
        {
            if (p == this)
                return lastSoundGenerator;

            if (isSoundGenerator (p))
                lastSoundGenerator = p;
        }

        return nullptr;
    }

    while (auto* p = iter.next())
    {
        if (auto* chain = dynamic_cast<Chain*> (p))
        {
            if (auto* handler = chain->getHandler())
                for (int i = 0; i < handler->getNumProcessors(); ++i)
                    if (handler->getProcessor (i) == this)
                        return p;
        }
    }

    return nullptr;
}

void Processor::setLive (bool shouldBeLive)
{
    liveFlag.store (shouldBeLive);

    for (int i = 0; i < getNumChildProcessors(); ++i)
        if (auto* child = getChildProcessor (i))
            child->setLive (shouldBeLive);
}

void Processor::setConstrainerOnInternalChains (FactoryType::Constrainer* constrainer)
{
    for (int i = 0; i < getNumOwnChains(); ++i)
    {
        auto* chain = dynamic_cast<ModulatorChain*> (getChildProcessor (i));

        if (chain == nullptr)
            continue;

        if (auto* factory = chain->getFactoryType())
            factory->setConstrainer (constrainer, false);

        auto* handler = chain->getHandler();

        for (int j = 0; j < handler->getNumProcessors(); ++j)
            if (auto* modulator = handler->getProcessor (j))
                modulator->setConstrainerOnInternalChains (constrainer);
    }
}

bool Processor::isValidInTree (bool requireLive) const
{
    const bool inTree = isMainSynthChain() || parentProcessor.get() != nullptr;
    return inTree && (! requireLive || isLive());
}

void Processor::markPendingDelete()
{
    pendingDeleteFlag.store (true);

    for (int i = 0; i < getNumChildProcessors(); ++i)
        if (auto* child = getChildProcessor (i))
            child->markPendingDelete();
}

void Processor::prepareForDeletion()
{
    if (preparedForDeletion.exchange (true))
        return;

    auto* mc = getMainController();

    // A compile of a script module of the subtree reads the module's references and engine,
    // which go below: none starts from here, and one that runs ends first. Only those are
    // waited for, not other scripts (a removal goes on while the script thread runs one).
    forEachInSubtree ([mc] (Processor& p)
    {
        if (auto* script = dynamic_cast<JavascriptProcessorBase*> (&p))
            script->stopCompilingForDeletion (mc);
    });

    // A macro pass holds the read side of its slot's connection lock from start to end:
    // taking the connections away waits for the passes that are still driving them.
    forEachInSubtree ([mc] (Processor& p) { mc->getMacroManager().removeProcessorConnections (&p); });

    juce::Array<const Processor*> subtree;
    forEachInSubtree ([&subtree] (Processor& p) { subtree.add (&p); });

    auto& jobs = mc->getProcessorJobRegistry();

    {
        // The whole subtree goes with this module, and the audio thread reads these references
        // under this lock. The shared pointer is made first when no reference exists yet, so
        // that a reference taken later gets the cleared one instead of a new one to the module.
        // A deferred job takes its processor from such a reference: once they are cleared, no
        // job starts on the subtree. A deletion half prepared would leave the audio thread
        // its references, so this wait is never given up.
        const LockHelpers::ScopedTypeLock sl (mc, LockHelpers::AudioLock, true, LockHelpers::ScopedTypeLock::IfCalledObjectGoes::wait);

        jobs.callWhileNoJobStarts ([&subtree]
        {
            for (auto* constP : subtree)
            {
                auto& p = *const_cast<Processor*> (constP);
                p.preparedForDeletion.store (true);
                p.masterReference.getSharedPointer (&p);
                p.masterReference.clear();
            }
        });
    }

    // A job that started before runs on: it ends before anything of the subtree goes. Outside
    // the audio lock, which the job may need.
    jobs.waitForJobsOn (subtree);

    forEachInSubtree ([] (Processor& p) { p.dispatcher.shutdown(); });
}

void Processor::forEachInSubtree (const std::function<void (Processor&)>& f)
{
    f (*this);

    for (int i = 0; i < getNumChildProcessors(); ++i)
        if (auto* child = getChildProcessor (i))
            child->forEachInSubtree (f);
}

ORVO_AUDIO_HOT_PATH Processor* Processor::getMainSynthChainAsProcessor (MainController* controller)
{
    return controller != nullptr ? controller->getMainSynthChain() : nullptr;
}

bool Processor::isMainSynthChain() const
{
    auto* root = getMainSynthChainAsProcessor (const_cast<MainController*> (getMainController()));
    return root != nullptr && root == this;
}

//==============================================================================
void Processor::addDeleteListener (DeleteListener* listener)
{
    const juce::ScopedLock sl (deleteListenerLock);

    for (auto& l : deleteListeners)
        if (l.get() == listener)
            return;

    deleteListeners.add (listener);
}

void Processor::removeDeleteListener (DeleteListener* listener)
{
    const juce::ScopedLock sl (deleteListenerLock);

    deleteListeners.removeIf ([listener] (const juce::WeakReference<DeleteListener>& l)
    {
        return l.get() == listener;
    });
}

void Processor::notifyDeleteListeners()
{
    // A copy, so that a listener may unregister itself while it is told.
    juce::Array<juce::WeakReference<DeleteListener>> copy;

    {
        const juce::ScopedLock sl (deleteListenerLock);
        copy = deleteListeners;
    }

    for (int i = copy.size(); --i >= 0;)
        if (auto* l = copy.getReference (i).get())
            l->processorDeleted (this);
}

namespace
{
    // Deliveries run at once on the message thread: a listener that changes the list of the
    // processor being told (or below it) from its own callback would start another delivery
    // inside this one, and so on without end. It is the change being told already.
    thread_local const Processor* childListDelivery = nullptr;
}

bool Processor::sendChildListChange (bool forceUpdate)
{
    for (const Processor* p = this; p != nullptr; p = p->parentProcessor.get())
        if (p->isChildListChangePending() || p == childListDelivery)
            return true;

    childListChangePending.store (true);

    auto f = [forceUpdate] (Dispatchable* d)
    {
        auto* p = static_cast<Processor*> (d);

        // The highest processor of the pending chain of ancestors tells its listeners.
        auto* top = p;

        while (auto* parent = top->parentProcessor.get())
        {
            if (! parent->isChildListChangePending())
                break;

            top = parent;
        }

        // Cleared before the listeners are told: a change made meanwhile, from another thread
        // too, posts a delivery of its own instead of being taken for this one.
        const bool wasPending = p->childListChangePending.exchange (false);

        juce::Array<juce::WeakReference<DeleteListener>> copy;

        {
            const juce::ScopedLock sl (top->deleteListenerLock);
            copy = top->deleteListeners;
        }

        {
            const juce::ScopedValueSetter<const Processor*> delivering (childListDelivery, p);

            for (auto& l : copy)
                if (auto* listener = l.get())
                    listener->childListChanged (forceUpdate);
        }

        // The change is the parent's too: it goes on up, so that views of a whole tree hear
        // of it. A pending ancestor has a job of its own that carries it further.
        if (wasPending)
            if (auto* parent = p->parentProcessor.get())
                parent->sendChildListChange (forceUpdate);

        return Dispatchable::Status::OK;
    };

    getMainController()->getLockFreeDispatcher().enqueueForMessageThread (this, f);
    return true;
}

//==============================================================================
void Processor::setEditorState (int index, bool value, juce::NotificationType notify)
{
    juce::ignoreUnused (notify);
    setEditorState (getEditorStateIdentifier (index), value);
}

void Processor::setEditorState (const juce::Identifier& state, const juce::var& value)
{
    if (state.isValid())
        editorStateValues.set (state, value);
}

bool Processor::getEditorState (int index) const
{
    return (bool) getEditorState (getEditorStateIdentifier (index));
}

juce::var Processor::getEditorState (const juce::Identifier& state) const
{
    if (! state.isValid())
        return false;

    return editorStateValues.getWithDefault (state, false);
}

juce::Identifier Processor::getEditorStateIdentifier (int index) const
{
    return juce::isPositiveAndBelow (index, editorStateIdentifiers.size()) ? editorStateIdentifiers.getReference (index)
                                                                             : juce::Identifier();
}

void Processor::toggleEditorState (int index, juce::NotificationType notify)
{
    setEditorState (index, ! getEditorState (index), notify);
}

std::unique_ptr<juce::XmlElement> Processor::createEditorStateXml() const
{
    auto xml = std::make_unique<juce::XmlElement> (ProcessorIds::EditorState);
    editorStateValues.copyToXmlAttributes (*xml);
    return xml;
}

void Processor::restoreEditorStateFromXml (const juce::XmlElement* xml)
{
    if (xml != nullptr)
        editorStateValues.setFromXmlAttributes (*xml);
}

//==============================================================================
std::array<float, Processor::numDisplayValues> Processor::getDisplayValues() const noexcept
{
    std::array<float, numDisplayValues> copy;

    for (size_t i = 0; i < copy.size(); ++i)
        copy[i] = displayValues[i].load (std::memory_order_relaxed);

    return copy;
}

//==============================================================================
juce::ValueTree Processor::exportState() const
{
    juce::ValueTree v (ProcessorIds::Processor);

    v.setProperty (ProcessorIds::Type, getType().toString(), nullptr);
    v.setProperty (ProcessorIds::ID, idString, nullptr);
    v.setProperty (ProcessorIds::Bypassed, isBypassed(), nullptr);

    juce::XmlElement editorStates (ProcessorIds::EditorStates);
    editorStateValues.copyToXmlAttributes (editorStates);
    v.addChild (juce::ValueTree::fromXml (editorStates), -1, nullptr);

    juce::ValueTree children (ProcessorIds::ChildProcessors);

    for (int i = 0; i < getNumChildProcessors(); ++i)
        if (auto* child = getChildProcessor (i))
            children.addChild (child->exportState(), i, nullptr);

    v.addChild (children, -1, nullptr);
    return v;
}

namespace
{
    thread_local bool valuesOnlyRestore = false;
}

Processor::ScopedValuesOnlyRestore::ScopedValuesOnlyRestore() noexcept
    : previous (valuesOnlyRestore)
{
    valuesOnlyRestore = true;
}

Processor::ScopedValuesOnlyRestore::~ScopedValuesOnlyRestore()
{
    valuesOnlyRestore = previous;
}

bool Processor::isRestoringValuesOnly() noexcept
{
    return valuesOnlyRestore;
}

void Processor::restoreState (const juce::ValueTree& previouslyExportedState)
{
    setBypassed ((bool) previouslyExportedState.getProperty (ProcessorIds::Bypassed, false),
                 dispatch::DispatchType::ignore);

    const auto childTrees = previouslyExportedState.getChildWithName (ProcessorIds::ChildProcessors);

    if (auto* chain = dynamic_cast<Chain*> (this))
        if (! chain->restoreChain (childTrees))
            return;

    if (suppressChildRestore)
        return;

    for (int i = 0; i < getNumChildProcessors(); ++i)
    {
        auto* child = getChildProcessor (i);

        if (child == nullptr)
            continue;

        for (const auto& childTree : childTrees)
        {
            if (childTree.getProperty (ProcessorIds::ID).toString() == child->getId())
            {
                child->restoreState (childTree);
                break;
            }
        }
    }
}

} // namespace orvo
