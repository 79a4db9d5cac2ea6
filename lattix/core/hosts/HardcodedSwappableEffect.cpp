#include "lattix/core/hosts/HardcodedSwappableEffect.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/modules/routing/GlobalRoutingManager.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/routing/RoutableProcessor.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/modules/sampler/XYZSFZProvider.h"
#include "engine/project/pools/PooledAudioFileDataProvider.h"
#include "engine/foundation/values/ValueToTextConverter.h"
#include "lattix/core/parameter/ParameterData.h"

#include "engine/foundation/runtime_target/RuntimeTargetHook.h"
#include "lattix/core/PropertyHelpers.h"

#include <cmath>

namespace orvo
{

HardcodedSwappableEffect::HardcodedSwappableEffect (MainController* mc, bool isPolyphonic)
    : ProcessorWithDynamicExternalData (mc),
      mainController (mc),
      factory (lattix::dll::FactoryBase::createCompiledNetworkFactory()),
      voiceIndexHandler (isPolyphonic),
      polyphonic (isPolyphonic)
{
    // Weak references to it are made on several threads at once (two swaps of one pair): the
    // part they share is made here, so that they only read it.
    masterReference.getSharedPointer (this);

    tempoSyncer.onTempoChange (120.0);
    tempoSyncer.setModValue (&modValue);
    voiceIndexHandler.setTempoSyncer (&tempoSyncer);

    if (mc != nullptr)
    {
        tempoSyncer.bindToMasterClock (mc->getMasterClock());
        mc->addTempoListener (&tempoSyncer);
    }
}

HardcodedSwappableEffect::~HardcodedSwappableEffect()
{
    stopNetworkChanges();

    if (mainController != nullptr)
        mainController->removeTempoListener (&tempoSyncer);

    masterReference.clear();
    networkChangeBroadcaster.cancelPendingMessages();
    networkChangeBroadcaster.removeAllListeners();
    errorBroadcaster.cancelPendingMessages();
    errorBroadcaster.removeAllListeners();

    if (opaqueNode != nullptr && factory != nullptr)
        factory->deInitOpaqueNode (opaqueNode.get());

    dataListeners.clear();
    nodePresent = false;
    opaqueNode = nullptr;
}

void HardcodedSwappableEffect::shutdownForRemoval()
{
    stopNetworkChanges();

    if (mainController != nullptr)
        mainController->removeTempoListener (&tempoSyncer);

    networkChangeBroadcaster.cancelPendingMessages();
    errorBroadcaster.cancelPendingMessages();

    for (int i = dataListeners.size(); --i >= 0;)
        dataListeners.remove (i);

    if (opaqueNode != nullptr)
        connectNodeToRuntimeTargets (opaqueNode.get(), false);

    releaseNode();

    SpinReadWriteLock::ScopedWriteLock sl (nodeLock);

    for (int t = 0; t < (int) kurn::ExternalData::DataType::numDataTypes; ++t)
        if (const auto type = (kurn::ExternalData::DataType) t; type != kurn::ExternalData::DataType::DisplayBuffer)
            getList (type)->clear();
}

void HardcodedSwappableEffect::stopNetworkChanges()
{
    const std::lock_guard<std::mutex> sl (changeGate->lock);
    changeGate->open = false;
}

//==============================================================================
juce::StringArray HardcodedSwappableEffect::getModuleList() const
{
    juce::StringArray ids;

    if (factory != nullptr)
        for (int i = 0; i < factory->getNumNodes(); ++i)
            ids.add (factory->getId (i));

    return ids;
}

const Processor* HardcodedSwappableEffect::getCurrentEffect() const   { return &asProcessor(); }
Processor* HardcodedSwappableEffect::getCurrentEffect()               { return &asProcessor(); }

bool HardcodedSwappableEffect::setEffect (const juce::String& networkId, bool)
{
    if (networkId == getCurrentEffectId())
        return true;

    auto& handler = mainController->getKillStateHandler();
    using KSH = MainController::KillStateHandler;

    // While the instrument plays, the node is built and exchanged on the loading thread with
    // the voices silenced, as module exchanges are; the audio never meets a half-built node.
    if (handler.isAudioRunning() && handler.getCurrentThread() != KSH::SampleLoadingThread)
    {
        const auto isKnown = getModuleList().contains (networkId);
        juce::WeakReference<HardcodedSwappableEffect> safeThis (this);

        handler.killVoicesAndCall (&asProcessor(), [gate = changeGate, safeThis, networkId] (Processor*)
        {
            changeUnderGate (gate, safeThis, [networkId] (HardcodedSwappableEffect& h) { return h.changeNetwork (networkId); });
            return SafeFunctionCall::OK;
        }, KSH::SampleLoadingThread);

        return isKnown;
    }

    // Built at once, yet under the same gate as a queued change: a move meanwhile leaves its
    // follow-up to this change instead of running it on the half-changed host.
    return changeUnderGate (changeGate, this, [&networkId] (HardcodedSwappableEffect& h) { return h.changeNetwork (networkId); });
}

bool HardcodedSwappableEffect::changeUnderGate (const std::shared_ptr<NetworkChangeGate>& gate,
                                                const juce::WeakReference<HardcodedSwappableEffect>& safeThis,
                                                const std::function<bool (HardcodedSwappableEffect&)>& change)
{
    auto ok = false;

    {
        const std::lock_guard<std::mutex> sl (gate->lock);

        if (auto* h = safeThis.get(); h != nullptr && gate->open)
        {
            ok = change (*h);
            h->followMoveUnderGate();
        }
    }

    // A move that came while the gate was held, after the look above, left its work here too.
    while (gate->moveWaiting.load())
    {
        const std::lock_guard<std::mutex> sl (gate->lock);

        if (auto* h = safeThis.get(); h != nullptr && gate->open)
            h->followMoveUnderGate();
        else
            gate->moveWaiting = false;
    }

    return ok;
}

bool HardcodedSwappableEffect::changeNetwork (const juce::String& networkId)
{
    if (networkId == getCurrentEffectId())
        return opaqueNode != nullptr;

    if (opaqueNode != nullptr)
        connectNodeToRuntimeTargets (opaqueNode.get(), false);

    const auto index = getModuleList().indexOf (networkId);

    // The listeners link their objects into the running node; they go before it changes.
    dataListeners.clear();

    std::unique_ptr<lattix::OpaqueNode> newNode;
    lattix::parameter::data::List newParameters;

    // A polyphonic node's voices can hold hundreds of megabytes: the old node goes before the
    // new one is made, so the two are never held at once. The voices are silenced for a
    // change, so the host plays nothing meanwhile anyway.
    if (polyphonic && index >= 0)
        releaseNode();

    if (index >= 0)
    {
        newNode = std::make_unique<lattix::OpaqueNode>();

        // A factory that cannot build its own entry leaves the host without a network, as an
        // unknown id does.
        if (! factory->initOpaqueNode (newNode.get(), index, polyphonic) || ! newNode->isCreated())
            newNode = nullptr;
        else
            newParameters = newNode->createParameters();
    }

    if (newNode == nullptr)
    {
        const auto hasNetworks = factory != nullptr && factory->getNumNodes() > 0;
        setCurrentEffectId (hasNetworks ? juce::String() : networkId);

        if (hasNetworks)
            networkChangeBroadcaster.sendMessage (juce::sendNotificationAsync, getCurrentEffectId(), 1, false);

        releaseNode();
        networkChanged();
        return false;
    }

    connectNodeToRuntimeTargets (newNode.get(), true);

    // Filter objects still list the displays of nodes that are gone.
    removeDeadFilterSources();

    const auto dataChanged = linkDataObjects (*newNode);

    setErrorMessage (prepareOpaqueNode (newNode.get()).getErrorMessage());

    const auto newChannels = newNode->numChannels;
    std::unique_ptr<lattix::OpaqueNode> oldNode;

    {
        SpinReadWriteLock::ScopedWriteLock sl (nodeLock);

        for (auto& p : newParameters)
            p.callback.call (p.defaultValue);

        oldNode = std::move (opaqueNode);
        opaqueNode = std::move (newNode);
        nodePresent = opaqueNode != nullptr;
        parameters = std::move (newParameters);
        numParameters = parameters.size();
        lastParameters.clearQuick();
        lastParameters.insertMultiple (0, 0.0f, numParameters);

        for (int i = 0; i < numParameters; ++i)
            lastParameters.set (i, (float) parameters.getReference (i).defaultValue);

        parameterProperties = opaqueNode->getParameterProperties();
        nodeChannels = newChannels;
        tailFlag = opaqueNode->hasTail;
        suspendFlag = opaqueNode->canBeSuspended;
        channelsOk = checkHardcodedChannelCount();
    }

    // The module's attributes: its own first, then the network's parameters by name.
    auto& ids = getAttributeIds();
    ids.removeRange (getParameterOffset(), ids.size());
    parameterRanges.clearQuick();

    const auto reserved = getFixedParameterIds();

    for (const auto& p : parameters)
    {
        parameterRanges.add (p.range);

        if (reserved.contains (p.id))
        {
            setErrorMessage ("Reserved parameter ID in network: " + p.id);
            channelsOk = false;
        }

        ids.add (juce::Identifier (p.id.isNotEmpty() ? p.id : juce::String ("Parameter")));
    }

    // The new id shows once the node, its parameters and its channel check are in place: a
    // caller that waits for the id must not read the last network's state.
    setCurrentEffectId (networkId);
    networkChangeBroadcaster.sendMessage (juce::sendNotificationAsync, getCurrentEffectId(), dataChanged ? 1 : 0, numParameters > 0);

    // A node that registered with the relay while it was prepared hears the tempo at once.
    tempoSyncer.onTempoChange (mainController != nullptr ? mainController->getBpm() : 120.0);

    if (oldNode != nullptr)
        factory->deInitOpaqueNode (oldNode.get());

    oldNode = nullptr;
    networkChanged();
    return true;
}

void HardcodedSwappableEffect::releaseNode()
{
    std::unique_ptr<lattix::OpaqueNode> oldNode;

    {
        SpinReadWriteLock::ScopedWriteLock sl (nodeLock);
        oldNode = std::move (opaqueNode);
        nodePresent = false;
        parameters.clearQuick();
        numParameters = 0;
        channelsOk = false;
        parameterProperties.reset();
    }

    if (oldNode != nullptr && factory != nullptr)
        factory->deInitOpaqueNode (oldNode.get());
}

void HardcodedSwappableEffect::setCurrentEffectId (const juce::String& newId)
{
    const juce::SpinLock::ScopedLockType sl (currentEffectLock);
    currentEffect = newId;
}

void HardcodedSwappableEffect::setErrorMessage (const juce::String& message)
{
    lastError = message;
    errorBroadcaster.sendMessage (juce::sendNotificationAsync, message);
}

bool HardcodedSwappableEffect::swap (HotswappableProcessor* other)
{
    auto* o = dynamic_cast<HardcodedSwappableEffect*> (other);

    if (o == nullptr || o == this || o->polyphonic != polyphonic)
        return false;

    // The swap prepares both nodes and waits for the hosts' gates: never on the audio thread.
    using KSH = MainController::KillStateHandler;

    for (auto* h : { this, o })
        if (h->mainController != nullptr && h->mainController->getKillStateHandler().getCurrentThread() == KSH::AudioThread)
            return false;

    // A network change that runs on the loading thread rebuilds its host's node, data and
    // listeners holding the host's gate: the swap waits for it. Both gates are taken at once,
    // so that two swaps of one pair in opposite order never hold one each.
    auto swapped = false;

    {
        std::scoped_lock gates (changeGate->lock, o->changeGate->lock);

        if (changeGate->open && o->changeGate->open)
        {
            swapUnderGates (*o);
            swapped = true;
        }
    }

    // a move that found a gate taken left its follow-up to the holder
    for (auto* h : { this, o })
        changeUnderGate (h->changeGate, h, [] (HardcodedSwappableEffect&) { return true; });

    return swapped;
}

void HardcodedSwappableEffect::swapUnderGates (HardcodedSwappableEffect& other)
{
    auto* o = &other;

    {
        const auto mine = getCurrentEffectId();
        setCurrentEffectId (o->getCurrentEffectId());
        o->setCurrentEffectId (mine);
    }
    std::swap (getAttributeIds(), o->getAttributeIds());

    const std::array<HardcodedSwappableEffect*, 2> hosts { this, o };
    std::array<juce::String, 2> prepareMessages;

    {
        SpinReadWriteLock::ScopedWriteLock sl1 (nodeLock);
        SpinReadWriteLock::ScopedWriteLock sl2 (o->nodeLock);

        std::swap (opaqueNode, o->opaqueNode);
        nodePresent = opaqueNode != nullptr;
        o->nodePresent = o->opaqueNode != nullptr;
        std::swap (factory, o->factory);
        std::swap (parameters, o->parameters);
        std::swap (numParameters, o->numParameters);
        lastParameters.swapWith (o->lastParameters);
        parameterRanges.swapWith (o->parameterRanges);
        std::swap (nodeChannels, o->nodeChannels);
        tailFlag = o->tailFlag.exchange (tailFlag.load());
        suspendFlag = o->suspendFlag.exchange (suspendFlag.load());
        dataListeners.swapWith (o->dataListeners);

        // The data objects go with the nodes that hold them, so that editors and the stored
        // state show what each node plays.
        for (int t = 0; t < (int) kurn::ExternalData::DataType::numDataTypes; ++t)
        {
            const auto type = (kurn::ExternalData::DataType) t;
            getList (type)->swapWith (*o->getList (type));
        }

        // Each node is prepared for its new host before the audio thread may render it there:
        // a preparation of a node that renders would meet its block.
        for (size_t i = 0; i < hosts.size(); ++i)
        {
            auto* h = hosts[i];
            h->channelsOk = h->checkHardcodedChannelCount();

            if (h->opaqueNode != nullptr)
                prepareMessages[i] = h->prepareOpaqueNode (h->opaqueNode.get()).getErrorMessage();
        }
    }

    for (size_t i = 0; i < hosts.size(); ++i)
    {
        auto* h = hosts[i];

        if (h->opaqueNode != nullptr)
            h->setErrorMessage (prepareMessages[i]);

        h->networkChangeBroadcaster.sendMessage (juce::sendNotificationAsync, h->getCurrentEffectId(), 1, h->numParameters > 0);
        h->networkChanged();
    }
}

bool HardcodedSwappableEffect::linkDataObjects (lattix::OpaqueNode& node)
{
    bool dataChanged = false;

    for (int t = 0; t < (int) kurn::ExternalData::DataType::numDataTypes; ++t)
    {
        const auto type = (kurn::ExternalData::DataType) t;
        const auto n = node.getNumDataObjects (type);
        dataChanged = dataChanged || n != getNumDataObjects (type);

        for (int i = 0; i < n; ++i)
            if (auto* object = getComplexDataObject (type, i))
                dataListeners.add (new DataWithListener (*this, object, type, i, &node));
    }

    return dataChanged;
}

void HardcodedSwappableEffect::onDataObjectChanged (kurn::ExternalData::DataType t, int index)
{
    // Called with the audio thread locked out, so the node may take the new object at once.
    if (opaqueNode != nullptr && juce::isPositiveAndBelow (index, opaqueNode->getNumDataObjects (t)))
    {
        if (auto* object = getComplexDataObject (t, index))
        {
            // The new object gets the listener, so that its own reloads reach the node too.
            for (int i = dataListeners.size(); --i >= 0;)
                if (dataListeners[i]->type == t && dataListeners[i]->index == index)
                    dataListeners.remove (i);

            opaqueNode->setExternalData (t, object, index);
            dataListeners.add (new DataWithListener (*this, object, t, index, nullptr));
            dataListeners.getLast()->node = opaqueNode.get();
        }
    }
}

//==============================================================================
HardcodedSwappableEffect::DataWithListener::DataWithListener (HardcodedSwappableEffect& owner, ComplexDataUIBase* o,
                                                              kurn::ExternalData::DataType t, int i, lattix::OpaqueNode* n)
    : object (o), type (t), index (i), node (n), mainController (owner.mainController)
{
    if (owner.mainController != nullptr)
        object->getUpdater().setUpdater (owner.mainController->getGlobalUIUpdater());

    object->getUpdater().addEventListener (this);

    // An audio file of the network loads through the project's pool and may hold a sample set.
    if (auto* audio = dynamic_cast<MultiChannelAudioBuffer*> (object.get()); audio != nullptr && owner.mainController != nullptr)
    {
        audio->setProvider (new PooledAudioFileDataProvider (owner.mainController));
        registerSampleSetProviders (*audio, owner.mainController);
    }

    if (node != nullptr)
        link();
}

HardcodedSwappableEffect::DataWithListener::~DataWithListener()
{
    object->getUpdater().removeEventListener (this);
}

void HardcodedSwappableEffect::DataWithListener::link()
{
    {
        SpinReadWriteLock::ScopedWriteLock sl (object->getDataLock());
        node->setExternalData (type, object.get(), index);
    }

    // The buffer takes the property object of the writer that now uses it.
    if (auto* ring = dynamic_cast<SimpleRingBuffer*> (object.get()))
        ring->refreshPropertyObject();
}

void HardcodedSwappableEffect::DataWithListener::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var)
{
    using ET = ComplexDataUIUpdaterBase::EventType;

    if (node == nullptr || (t != ET::ContentChange && t != ET::ContentRedirected))
        return;

    // A change sent from the audio thread (a script editing a table) keeps the object the
    // node holds already; linking there would wait for the data's write lock.
    using KSH = MainController::KillStateHandler;

    if (mainController != nullptr && mainController->getKillStateHandler().getCurrentThread() == KSH::AudioThread)
        return;

    link();
}

//==============================================================================
juce::var HardcodedSwappableEffect::getParameterProperties() const
{
    juce::Array<juce::var> list;
    SpinReadWriteLock::ScopedReadLock sl (nodeLock);

    if (opaqueNode == nullptr)
        return juce::var (list);

    for (const auto& p : parameters)
    {
        auto* obj = new juce::DynamicObject();
        const auto& r = p.range;
        obj->setProperty ("text", p.id);
        obj->setProperty ("min", r.start);
        obj->setProperty ("max", r.end);
        obj->setProperty ("stepSize", r.interval);

        // A symmetric skew bends both halves around the middle, which stays where it is.
        const auto proportion = (r.skew == 1.0 || r.symmetricSkew) ? 0.5 : std::exp (std::log (0.5) / r.skew);
        obj->setProperty ("middlePosition", r.start + (r.end - r.start) * proportion);
        obj->setProperty ("defaultValue", p.defaultValue);
        list.add (juce::var (obj));
    }

    return juce::var (list);
}

bool HardcodedSwappableEffect::checkHardcodedChannelCount()
{
    numChannelIndexes = 0;

    if (auto* rp = dynamic_cast<RoutableProcessor*> (&asProcessor()))
    {
        const auto& m = rp->getMatrix();

        for (int i = 0; i < m.getNumSourceChannels() && numChannelIndexes < (int) channelIndexes.size(); ++i)
        {
            const auto d = m.getConnectionForSourceChannel (i);

            if (d != -1)
                channelIndexes[(size_t) numChannelIndexes++] = d;
        }
    }

    return opaqueNode != nullptr && (nodeChannels < 0 || numChannelIndexes == nodeChannels);
}

void HardcodedSwappableEffect::connectNodeToRuntimeTargets (lattix::OpaqueNode* node, bool connect)
{
    if (node == nullptr || ! node->hasRuntimeTargetHook() || mainController == nullptr)
        return;

    struct NodeHook  : public runtime_target::hook
    {
        explicit NodeHook (lattix::OpaqueNode& n) : node (n) {}

        void connectToRuntimeTarget (bool add, const runtime_target::connection& c) override
        {
            node.connectToRuntimeTarget (add, c);
        }

        lattix::OpaqueNode& node;
    };

    NodeHook hook (*node);
    mainController->connectToRuntimeTargets (hook, connect);

    // A node gives back the chain it was given, even when the module has moved since.
    ModulatorChain* pitchChain = nullptr;

    if (connect)
        offeredPitchChain = pitchChain = getKnownPitchChain();
    else
        pitchChain = dynamic_cast<ModulatorChain*> (offeredPitchChain.get());

    if (pitchChain != nullptr)
        node->connectToRuntimeTarget (connect, pitchChain->getRuntimeTargetSource().createConnection());

    if (auto* source = getModulationTargetSource())
        node->connectToRuntimeTarget (connect, source->createConnection());
}

namespace
{
    /** The value names, else the display type the parameter names, else plain numbers. */
    ValueToTextConverter getDisplayConverter (const lattix::parameter::data& p)
    {
        if (! p.valueNames.isEmpty())
            return ValueToTextConverter (p.valueNames);

        if (p.converter != "Undefined" && lattix::parameter::ParameterData::getConverterNames().contains (p.converter))
            return ValueToTextConverter::createForMode (p.converter);

        return {};
    }
}

void HardcodedSwappableEffect::updateModulationTargetSource (ModulatorChain::ExtraModulatorRuntimeTargetSource& source)
{
    const auto& table = getParameterPropertyTable();
    juce::Array<ModulatorChain::ExtraModulatorRuntimeTargetSource::ParameterInitData> outputs;

    for (int s = 0; s < source.getNumExtraChains(); ++s)
    {
        ModulatorChain::ExtraModulatorRuntimeTargetSource::ParameterInitData o;
        o.parameterIndex = table.getParameter (s);
        o.connected = table.isSlotConnected (s) && o.parameterIndex >= 0 && o.parameterIndex < getNumNetworkParameters();

        if (o.connected)
        {
            o.modulationKind = table.getMode (o.parameterIndex);
            const auto r = getNetworkParameterRange (o.parameterIndex);
            o.range = juce::NormalisableRange<double> (r.start, r.end, r.interval, r.skew, r.symmetricSkew);
            o.inverted = r.inverted;
            o.value = getHardcodedAttribute (o.parameterIndex);

            // The chain shows its values as the parameter does: its display type or value names.
            const auto converter = getDisplayConverter (parameters.getReference (o.parameterIndex));
            o.valueToText = [converter] (float v) { return converter.getTextForValue ((double) v); };
        }

        outputs.add (o);
    }

    source.updateFromNetwork (outputs);
}

ModulationDisplayValue::QueryFunction::Ptr HardcodedSwappableEffect::getModulationQueryFor (const ModulatorChain::ExtraModulatorRuntimeTargetSource& source,
                                                                                            int parameterIndex) const
{
    const auto slot = parameterProperties.getSlot (parameterIndex);
    const auto* chainSlot = source.getExtraSlot (slot);

    if (chainSlot == nullptr || chainSlot->getChain() == nullptr)
        return nullptr;

    return source.getQueryFunction (slot);
}

void HardcodedSwappableEffect::connectAllRuntimeTargets (Processor*)
{
    // a network change exchanges the node under the gate; a closed gate means shutting down
    const std::lock_guard<std::mutex> sl (changeGate->lock);

    // the running node rewrites what its audio reads: the audio leaves it out meanwhile
    SpinReadWriteLock::ScopedWriteLock nl (nodeLock);

    if (changeGate->open && opaqueNode != nullptr)
        connectNodeToRuntimeTargets (opaqueNode.get(), true);
}

void HardcodedSwappableEffect::disconnectAllRuntimeTargets (Processor*)
{
    const std::lock_guard<std::mutex> sl (changeGate->lock);
    SpinReadWriteLock::ScopedWriteLock nl (nodeLock);

    if (opaqueNode != nullptr)
        connectNodeToRuntimeTargets (opaqueNode.get(), false);
}

ModulatorChain* HardcodedSwappableEffect::findPitchChain() const
{
    const auto& p = asProcessor();
    auto* synth = dynamic_cast<const ModulatorSynth*> (&p);

    if (synth == nullptr)
        synth = dynamic_cast<const ModulatorSynth*> (p.findAncestor (true));

    return synth != nullptr ? synth->getPitchChain() : nullptr;
}

ModulatorChain* HardcodedSwappableEffect::getKnownPitchChain() const
{
    {
        const juce::SpinLock::ScopedLockType sl (knownPitchChainLock);

        if (pitchChainKnown)
            return dynamic_cast<ModulatorChain*> (knownPitchChain.get());
    }

    return findPitchChain();
}

void HardcodedSwappableEffect::soundGeneratorMayHaveChanged()
{
    {
        // the mover's thread may walk the parents: it changed them
        auto* chain = findPitchChain();
        const juce::SpinLock::ScopedLockType sl (knownPitchChainLock);
        knownPitchChain = chain;
        pitchChainKnown = true;
    }

    // A module moves under the audio lock, and a network change on the loading thread holds
    // the gate through its run, which may want that lock: the move never waits for the gate.
    // When a change holds it, the change follows the move once it is done.
    changeGate->moveWaiting = true;
    std::unique_lock<std::mutex> sl (changeGate->lock, std::try_to_lock);

    if (sl.owns_lock())
        followMoveUnderGate();
}

void HardcodedSwappableEffect::followMoveUnderGate()
{
    if (! changeGate->moveWaiting.exchange (false))
        return;

    if (getKnownPitchChain() == offeredPitchChain.get())
        return;

    if (opaqueNode == nullptr)
    {
        offeredPitchChain = getKnownPitchChain();
        return;
    }

    connectNodeToRuntimeTargets (opaqueNode.get(), false);
    connectNodeToRuntimeTargets (opaqueNode.get(), true);
}

bool HardcodedSwappableEffect::takeModValue (double& v) noexcept
{
    float f = 0.0f;

    if (! modValue.takeModValue (f))
        return false;

    v = (double) f;
    return true;
}

void HardcodedSwappableEffect::linkRoutingManager() noexcept
{
    if (mainController != nullptr)
        if (auto* manager = dynamic_cast<lattix::routing::GlobalRoutingManager*> (mainController->getGlobalRoutingManager()))
            tempoSyncer.setRoutingManager (manager);
}

juce::Result HardcodedSwappableEffect::prepareOpaqueNode (lattix::OpaqueNode* node)
{
    linkRoutingManager();

    const auto& p = asProcessor();

    if (node != nullptr && p.getSampleRate() > 0.0 && p.getBlockSize() > 0)
    {
        lattix::PrepareSpecs specs;
        specs.sampleRate = p.getSampleRate();
        // The node's own table: a new node is prepared before the host takes its table over.
        specs.blockSize = node->getParameterProperties().getModulationBlockSize (p.getBlockSize());
        specs.numChannels = numChannelIndexes;
        specs.voiceIndex = &voiceIndexHandler;

        try
        {
            node->prepare (specs);
            node->reset();
        }
        catch (...)
        {
            return juce::Result::fail ("The network could not be prepared");
        }
    }

    return juce::Result::ok();
}

//==============================================================================
void HardcodedSwappableEffect::setHardcodedAttribute (int parameterIndex, float newValue) noexcept
{
    // Host automation comes on the audio thread: a value that meets a network change is kept
    // by nobody, as the change gives every parameter its default anyway.
    SpinReadWriteLock::ScopedTryReadLock sl (nodeLock);

    if (! sl.isHeld() && ! nodeLock.isWriteLockedByCurrentThread())
        return;

    // The filter displays of the module redraw after every value once one was made.
    struct FilterDisplayNotifier
    {
        ~FilterDisplayNotifier()
        {
            if (owner.hasFilterStatistics())
                owner.asProcessor().notifyOtherChange (filterStatisticsChangeKind, dispatch::DispatchType::async);
        }

        HardcodedSwappableEffect& owner;
    } notifier { *this };

    if (! juce::isPositiveAndBelow (parameterIndex, numParameters))
        return;

    lastParameters.getReference (parameterIndex) = newValue;

    if (opaqueNode == nullptr)
        return;

    auto& p = parameters.getReference (parameterIndex);
    const auto slot = parameterProperties.getSlot (parameterIndex);

    // A parameter that a chain drives takes the value as the chain's constant: the chain's
    // modulators then move it around that value while the module processes.
    if (parameterProperties.isSlotUsed (slot))
    {
        if (auto* slots = getModulationChains())
        {
            const auto chainIndex = getModulationSlotIndex (slot);

            if (juce::isPositiveAndBelow (chainIndex, (int) slots->size()))
            {
                (*slots)[(size_t) chainIndex].getChain()->setConstantModulationValue ((float) p.range.convertTo0to1 ((double) newValue));
                return;
            }
        }
    }

    // An attribute is the module's, not a voice's: while the audio thread renders a voice on
    // another thread, the shared voice index would narrow the change to that voice alone.
    const lattix::VoiceIndexHandler::ScopedRenderingThread allVoices (&voiceIndexHandler);
    p.callback.call ((double) newValue);
}

float HardcodedSwappableEffect::getHardcodedAttribute (int parameterIndex) const noexcept
{
    SpinReadWriteLock::ScopedTryReadLock sl (nodeLock);

    if ((sl.isHeld() || nodeLock.isWriteLockedByCurrentThread()) && juce::isPositiveAndBelow (parameterIndex, numParameters))
        return lastParameters[parameterIndex];

    return 0.0f;
}

bool HardcodedSwappableEffect::nodeHasTail() const noexcept
{
    // without the node lock: the atomic flags, never the node pointer a change replaces
    return nodePresent.load() && tailFlag.load();
}

bool HardcodedSwappableEffect::nodeCanSuspend() const noexcept
{
    return ! nodePresent.load() || suspendFlag.load();
}

juce::String HardcodedSwappableEffect::getCleanedParameterKey (const juce::String& name)
{
    return name.removeCharacters (" \t\n/-+.,");
}

juce::ValueTree HardcodedSwappableEffect::writeHardcodedData (juce::ValueTree& v) const
{
    v.setProperty ("Network", getCurrentEffectId(), nullptr);

    SpinReadWriteLock::ScopedReadLock sl (nodeLock);

    for (int i = 0; i < numParameters; ++i)
    {
        const auto key = getCleanedParameterKey (parameters.getReference (i).id);

        if (key.isNotEmpty())
            v.setProperty (juce::Identifier (key), lastParameters[i], nullptr);
    }

    if (opaqueNode == nullptr)
        return v;

    using DT = kurn::ExternalData::DataType;
    auto* self = const_cast<HardcodedSwappableEffect*> (this);

    for (auto type : { DT::Table, DT::SliderPack, DT::AudioFile })
    {
        juce::ValueTree list (kurn::ExternalData::getDataTypeName (type, true));

        for (int i = 0; i < opaqueNode->getNumDataObjects (type); ++i)
        {
            juce::ValueTree child (kurn::ExternalData::getDataTypeName (type, false));

            if (auto* object = self->getComplexDataObject (type, i))
            {
                child.setProperty ("EmbeddedData", object->toBase64String(), nullptr);

                if (auto* audio = dynamic_cast<MultiChannelAudioBuffer*> (object))
                {
                    child.setProperty ("MinValue", audio->getCurrentRange().getStart(), nullptr);
                    child.setProperty ("MaxValue", audio->getCurrentRange().getEnd(), nullptr);
                }
            }

            list.addChild (child, -1, nullptr);
        }

        if (list.getNumChildren() > 0)
            v.addChild (list, -1, nullptr);
    }

    return v;
}

void HardcodedSwappableEffect::restoreHardcodedData (const juce::ValueTree& v)
{
    // Builds at once, under the gate as every network change: a move meanwhile leaves its
    // follow-up to the restore instead of running it on the half-restored host.
    changeUnderGate (changeGate, this, [&v] (HardcodedSwappableEffect& h) { h.restoreUnderGate (v); return true; });
}

void HardcodedSwappableEffect::restoreUnderGate (const juce::ValueTree& v)
{
    changeNetwork (v.getProperty ("Network").toString());

    for (int i = 0; i < numParameters; ++i)
    {
        const auto& p = parameters.getReference (i);
        const auto key = getCleanedParameterKey (p.id);
        const auto value = key.isNotEmpty() ? (float) (double) v.getProperty (juce::Identifier (key), p.defaultValue)
                                            : (float) p.defaultValue;
        setHardcodedAttribute (i, value);
    }

    using DT = kurn::ExternalData::DataType;

    for (auto type : { DT::Table, DT::SliderPack, DT::AudioFile })
    {
        const auto list = v.getChildWithName (kurn::ExternalData::getDataTypeName (type, true));
        const auto n = opaqueNode != nullptr ? juce::jmin (list.getNumChildren(), opaqueNode->getNumDataObjects (type)) : 0;

        for (int i = 0; i < n; ++i)
        {
            const auto child = list.getChild (i);

            if (auto* object = getComplexDataObject (type, i))
            {
                object->fromBase64String (child.getProperty ("EmbeddedData").toString());

                if (auto* audio = dynamic_cast<MultiChannelAudioBuffer*> (object))
                {
                    // stored bytes: NaN or huge numbers must not reach an int conversion
                    const auto start = lattix::PropertyHelpers::toIntClamped (child.getProperty ("MinValue", 0), 0);
                    audio->setRange ({ start, juce::jmax (start, lattix::PropertyHelpers::toIntClamped (child.getProperty ("MaxValue", 0), 0)) });
                }
            }
        }
    }
}

//==============================================================================
bool HardcodedSwappableEffect::processHardcoded (juce::AudioSampleBuffer& b, const OrvoEventBuffer* events,
                                                 int startSample, int numSamples) noexcept
{
    SpinReadWriteLock::ScopedTryReadLock sl (nodeLock);

    if (! sl.isHeld() || opaqueNode == nullptr || ! channelsOk.load())
        return false;

    std::array<float*, lattix::BlockData::maxChannels> channels {};
    int numChannels = 0;

    for (int i = 0; i < numChannelIndexes; ++i)
    {
        const auto c = channelIndexes[(size_t) i];

        if (! juce::isPositiveAndBelow (c, b.getNumChannels()))
            return false;

        channels[(size_t) numChannels++] = b.getWritePointer (c, startSample);
    }

    lattix::BlockData d;
    d.channels = channels.data();
    d.numChannels = numChannels;
    d.numSamples = numSamples;

    if (events != nullptr)
    {
        const auto n = juce::jmin (events->getNumUsed(), (int) eventCopy.size());

        for (int i = 0; i < n; ++i)
        {
            auto e = events->getEvent (i);
            e.setTimeStamp (juce::jmax (0, (int) e.getTimeStamp() - startSample));
            eventCopy[(size_t) i] = e;
        }

        d.events = eventCopy.data();
        d.numEvents = n;
    }

    processNetworkWithChains (d, startSample);
    return true;
}

bool HardcodedSwappableEffect::processValues (float* values, int numValues, int voiceIndex) noexcept
{
    float* channels[1] = { values };
    return processChannels (channels, 1, numValues, voiceIndex);
}

bool HardcodedSwappableEffect::processChannels (float** channels, int numChannels, int numSamples, int voiceIndex, int startSample) noexcept
{
    SpinReadWriteLock::ScopedTryReadLock sl (nodeLock);

    if (! sl.isHeld() || opaqueNode == nullptr || ! channelsOk.load())
        return false;

    lattix::BlockData d;
    d.channels = channels;
    d.numChannels = numChannels;
    d.numSamples = numSamples;

    voiceIndexHandler.setVoiceIndex (voiceIndex);
    processNetworkWithChains (d, startSample);
    voiceIndexHandler.setVoiceIndex (-1);
    return true;
}

void HardcodedSwappableEffect::processNetworkWithChains (lattix::BlockData& d, int startSample) noexcept
{
    auto* slots = getModulationChains();
    const auto firstChain = getModulationSlotIndex (0);
    const auto numChains = slots != nullptr ? juce::jmax (0, (int) slots->size() - firstChain) : 0;
    const auto numSlots = juce::jmin (parameterProperties.getNumSlots(), numChains);

    if (numSlots == 0)
    {
        processNetwork (d);
        return;
    }

    auto applyChainValues = [&] (int position)
    {
        for (int s = 0; s < numSlots; ++s)
        {
            if (! parameterProperties.isSlotConnected (s))
                continue;

            const auto pi = parameterProperties.getParameter (s);

            if (! juce::isPositiveAndBelow (pi, numParameters))
                continue;

            auto& p = parameters.getReference (pi);
            const auto& slot = (*slots)[(size_t) (firstChain + s)];
            p.callback.call (p.range.convertFrom0to1 ((double) slot.getModulationValueAtSample (position)));
        }
    };

    const auto m = parameterProperties.getModulationBlockSize (d.numSamples);

    if (m >= d.numSamples)
    {
        applyChainValues (startSample);
        processNetwork (d);
        return;
    }

    // Sub-blocks of the modulation block size, each with its own events and chain values.
    std::array<float*, lattix::BlockData::maxChannels> channels {};
    const auto numChannels = juce::jmin (d.numChannels, (int) channels.size());

    for (int c = 0; c < numChannels; ++c)
        channels[(size_t) c] = d.channels[c];

    auto* events = d.events;
    const auto numEvents = d.numEvents;
    int eventIndex = 0;

    for (int offset = 0; offset < d.numSamples; offset += m)
    {
        const auto n = juce::jmin (m, d.numSamples - offset);

        const auto firstEvent = eventIndex;

        while (eventIndex < numEvents && (int) events[eventIndex].getTimeStamp() < offset + n)
            events[eventIndex++].addToTimeStamp ((juce::int16) -offset);

        lattix::BlockData sub;
        sub.channels = channels.data();
        sub.numChannels = numChannels;
        sub.numSamples = n;
        sub.events = events != nullptr ? events + firstEvent : nullptr;
        sub.numEvents = eventIndex - firstEvent;

        applyChainValues (startSample + offset);
        processNetwork (sub);

        for (int i = firstEvent; i < eventIndex; ++i)
            events[i].addToTimeStamp ((juce::int16) offset);

        for (int c = 0; c < numChannels; ++c)
            channels[(size_t) c] += n;
    }
}

void HardcodedSwappableEffect::processNetwork (lattix::BlockData& d) noexcept
{
    opaqueNode->process (d);
}

} // namespace orvo
