#include "lattix/core/NetworkHolder.h"

#include "lattix/core/containers/BlockSizeHelpers.h"

namespace lattix
{

namespace
{
    // the innermost withAudioNetwork() or withParameterHandler() function the thread is in
    thread_local const void* innermostRead = nullptr;
}

NetworkHolder::ReadScope::ReadScope (const NetworkHolder& h, bool holdsCount) noexcept
    : holder (h), outer (static_cast<const ReadScope*> (innermostRead)), holdsReadCount (holdsCount)
{
    innermostRead = this;
}

NetworkHolder::ReadScope::~ReadScope() noexcept
{
    innermostRead = outer;
}

bool NetworkHolder::isReadByThisThread() const noexcept
{
    for (auto* s = static_cast<const ReadScope*> (innermostRead); s != nullptr; s = s->outer)
        if (&s->holder == this)
            return true;

    return false;
}

int NetworkHolder::getNumReadCountsOfThisThread() const noexcept
{
    int n = 0;

    for (auto* s = static_cast<const ReadScope*> (innermostRead); s != nullptr; s = s->outer)
        if (&s->holder == this && s->holdsReadCount)
            ++n;

    return n;
}

NetworkHolder::ParameterReadCount::ParameterReadCount (const NetworkHolder& h) noexcept
    : lock (const_cast<orvo::SpinReadWriteLock&> (h.connectionLock))
{
    if (h.isReadByThisThread() || lock.isWriteLockedByCurrentThread())
        return;

    held = lock.tryEnterRead();

    if (held)
        return;

    if (! blocksize::mayPrepareOnThisThread())
    {
        allowed = false;
        return;
    }

    held = lock.enterRead();
}

NetworkHolder::ParameterReadCount::~ParameterReadCount() noexcept
{
    if (held)
        lock.exitRead();
}

NetworkHolder::NetworkHolder() = default;

NetworkHolder::~NetworkHolder()
{
    {
        orvo::SpinReadWriteLock::ScopedWriteLock sl (connectionLock);
        activeNetwork = nullptr;
        debuggedNetwork = nullptr;
    }

    networks.clear();
    masterReference.clear();
}

DspNetwork* NetworkHolder::addNetwork (const juce::ValueTree& tree)
{
    auto* owner = dynamic_cast<orvo::ScriptEngineOwner*> (this);
    DspNetwork::Ptr n = new DspNetwork (owner, tree, isPolyphonic());

    if (auto* r = voiceResetter.get(); r != nullptr && n->isPolyphonic())
        n->getVoiceIndexHandler().setVoiceResetter (r);

    if (n->isPolyphonic())
        n->getVoiceIndexHandler().setNumVoices (networkVoiceCount);

    networks.add (n.get());
    setActiveNetwork (n.get());
    return n.get();
}

DspNetwork* NetworkHolder::getOrCreate (const juce::String& id)
{
    for (auto* n : networks)
    {
        if (n->getValueTree()[PropertyIds::ID].toString() == id)
        {
            setActiveNetwork (n);
            return n;
        }
    }

    juce::ValueTree t (PropertyIds::Network);
    t.setProperty (PropertyIds::ID, id, nullptr);

    juce::ValueTree rootTree (PropertyIds::Node);
    rootTree.setProperty (PropertyIds::FactoryPath, "container.chain", nullptr);
    rootTree.setProperty (PropertyIds::ID, id, nullptr);
    t.addChild (rootTree, -1, nullptr);

    return addNetwork (t);
}

DspNetwork* NetworkHolder::getOrCreate (const juce::ValueTree& networkTree)
{
    const auto id = networkTree[PropertyIds::ID].toString();

    for (auto* n : networks)
        if (n->getValueTree()[PropertyIds::ID].toString() == id)
            return n;

    return addNetwork (networkTree);
}

void NetworkHolder::setVoiceResetter (kurn::Types::VoiceResetter* newResetter)
{
    if (! isPolyphonic())
        return;

    // The audio thread reaches the network's resetter while it starts and renders voices: a
    // killer registers itself on the message thread while the audio plays. As an edit, the
    // audio skips meanwhile; a thread inside a read of the holder waits for the others only.
    const orvo::SpinReadWriteLock::ScopedWriteLockInsideRead sl (connectionLock, getNumReadCountsOfThisThread());

    voiceResetter = newResetter;

    if (auto* n = getActiveNetwork(); n != nullptr && n->isPolyphonic())
        n->getVoiceIndexHandler().setVoiceResetter (newResetter);
}

void NetworkHolder::forgetVoiceResetter (kurn::Types::VoiceResetter* goingResetter) noexcept
{
    if (goingResetter == nullptr)
        return;

    const orvo::SpinReadWriteLock::ScopedWriteLockInsideRead sl (connectionLock, getNumReadCountsOfThisThread());

    if (voiceResetter.get() == goingResetter)
        voiceResetter = nullptr;

    for (auto* n : networks)
        if (n->getVoiceIndexHandler().getVoiceResetter() == goingResetter)
            n->getVoiceIndexHandler().setVoiceResetter (nullptr);
}

void NetworkHolder::setNetworkVoiceCount (int numVoices)
{
    networkVoiceCount = juce::jmax (0, numVoices);

    for (auto* n : networks)
        if (n->isPolyphonic())
            n->getVoiceIndexHandler().setNumVoices (networkVoiceCount);
}

juce::StringArray NetworkHolder::getNetworkIds() const
{
    juce::StringArray ids;

    for (auto* n : networks)
        ids.add (n->getValueTree()[PropertyIds::ID].toString());

    return ids;
}

void NetworkHolder::saveNetworks (juce::ValueTree& processorState) const
{
    if (networks.isEmpty())
        return;

    juce::ValueTree list (PropertyIds::Networks);

    for (auto* n : networks)
        list.addChild (n->getValueTree().createCopy(), -1, nullptr);

    processorState.addChild (list, -1, nullptr);
}

void NetworkHolder::restoreNetworks (const juce::ValueTree& processorState)
{
    auto list = processorState.getChildWithName (PropertyIds::Networks);

    if (! list.isValid())
        return;

    clearAllNetworks();

    for (auto child : list)
    {
        auto tree = child;

        if (tree.getNumChildren() == 0)
        {
            tree = resolveNetworkReference (child[PropertyIds::ID].toString());

            if (! tree.isValid())
                return;
        }

        addNetwork (tree.createCopy());
    }
}

orvo::ScriptParameterHandler& NetworkHolder::selectParameterHandler (orvo::ScriptParameterHandler& processorDefault) const
{
    auto* n = activeNetwork.load();

    if (n == nullptr)
        n = debuggedNetwork.get();

    if (n != nullptr && n->getForwardControlsToParameters())
        return n->getNetworkParameterHandler();

    return processorDefault;
}

void NetworkHolder::connectAllRuntimeTargets (orvo::Processor*)
{
    // The nodes rewrite what their audio reads, and the script thread may add or remove nodes
    // meanwhile: as the network's own edits do, the walk holds the write side (the audio
    // skips a block instead of waiting).
    orvo::SpinReadWriteLock::ScopedWriteLock sl (connectionLock);

    if (auto* n = getActiveNetwork())
        for (auto* node : n->nodes)
            node->connectToRuntimeTargets (true);
}

void NetworkHolder::disconnectAllRuntimeTargets (orvo::Processor*)
{
    orvo::SpinReadWriteLock::ScopedWriteLock sl (connectionLock);

    if (auto* n = getActiveNetwork())
        for (auto* node : n->nodes)
            node->connectToRuntimeTargets (false);
}

void NetworkHolder::reconnectRuntimeTargets (const std::function<void()>& whileDisconnected)
{
    // One edit, as connectAllRuntimeTargets() is: a node created or removed on the script
    // thread meanwhile would change the lists under the walks, and one created between them
    // would be offered what the processor is changing.
    orvo::SpinReadWriteLock::ScopedWriteLock sl (connectionLock);

    if (runtimeTargetsClosed)
        return;

    for (auto* n : networks)
        for (auto* node : n->nodes)
            node->connectToRuntimeTargets (false);

    if (whileDisconnected != nullptr)
        whileDisconnected();

    for (auto* n : networks)
        for (auto* node : n->nodes)
            node->connectToRuntimeTargets (true);
}

void NetworkHolder::closeRuntimeTargets()
{
    // Closed in the same edit as the last walk: a node created after it finds the flag set.
    orvo::SpinReadWriteLock::ScopedWriteLock sl (connectionLock);

    if (runtimeTargetsClosed)
        return;

    for (auto* n : networks)
        for (auto* node : n->nodes)
            node->connectToRuntimeTargets (false);

    runtimeTargetsClosed = true;
}

void NetworkHolder::clearAllNetworks()
{
    juce::ReferenceCountedArray<DspNetwork> toRelease;

    {
        orvo::SpinReadWriteLock::ScopedWriteLock sl (connectionLock);
        toRelease.swapWith (networks);
        activeNetwork = nullptr;
    }

    // networks whose last reference this was are destroyed here, outside the lock
    toRelease.clear();
}

void NetworkHolder::setActiveNetwork (DspNetwork* n)
{
    orvo::SpinReadWriteLock::ScopedWriteLock sl (connectionLock);
    activeNetwork = n;
    handOverVoiceResetter();
}

void NetworkHolder::handOverVoiceResetter() noexcept
{
    // the network made active reports to the resetter registered now, not to one it kept from
    // an earlier registration (its editors read it on this thread, not at the voice starts)
    if (auto* n = activeNetwork.load(); n != nullptr && n->isPolyphonic() && isPolyphonic())
        if (n->getVoiceIndexHandler().getVoiceResetter() != voiceResetter.get())
            n->getVoiceIndexHandler().setVoiceResetter (voiceResetter.get());
}

DspNetwork* NetworkHolder::getActiveOrDebuggedNetwork() const
{
    if (auto* n = activeNetwork.load())
        return n;

    return debuggedNetwork.get();
}

void NetworkHolder::swapActiveAndDebugged()
{
    orvo::SpinReadWriteLock::ScopedWriteLock sl (connectionLock);
    auto* previouslyActive = activeNetwork.load();
    activeNetwork.store (debuggedNetwork.get());
    debuggedNetwork = previouslyActive;
    handOverVoiceResetter();
}

} // namespace lattix
