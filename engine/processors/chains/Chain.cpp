#include "engine/processors/chains/Chain.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/main_controller/scripts/JavascriptProcessorBase.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/chains/FactoryType.h"

namespace orvo
{

namespace
{
    /** Takes the first processor out of the handler without deleting it and hands it to the
        controller's asynchronous removal, which deletes it away from the audio thread.
    */
    void removeFirstProcessorAsync (Chain::Handler& handler)
    {
        if (auto* p = handler.getProcessor (0))
        {
            handler.remove (p, false);
            p->getMainController()->removeProcessorAsync (p, {});
        }
    }
}

//==============================================================================
Chain::Handler::~Handler() = default;

void Chain::Handler::moveProcessor (Processor*, int)
{
}

void Chain::Handler::addListener (Listener* listener)
{
    addTo (listeners, listenerLock, listener);
}

void Chain::Handler::removeListener (Listener* listener)
{
    removeFrom (listeners, listenerLock, listener);
}

void Chain::Handler::addSecondaryListener (Listener* listener)
{
    addTo (secondaryListeners, secondaryListenerLock, listener);
}

void Chain::Handler::removeSecondaryListener (Listener* listener)
{
    removeFrom (secondaryListeners, secondaryListenerLock, listener);
}

void Chain::Handler::notifyListeners (EventType eventType, Processor* processor)
{
    notify (listeners, listenerLock, eventType, processor);
}

void Chain::Handler::notifySecondaryListeners (EventType eventType, Processor* processor)
{
    notify (secondaryListeners, secondaryListenerLock, eventType, processor);
}

void Chain::Handler::addTo (ListenerList& list, const juce::CriticalSection& lock, Listener* listener)
{
    const juce::ScopedLock sl (lock);

    for (const auto& l : list)
        if (l.get() == listener)
            return;

    list.add (listener);
}

void Chain::Handler::removeFrom (ListenerList& list, const juce::CriticalSection& lock, Listener* listener)
{
    const juce::ScopedLock sl (lock);

    for (int i = list.size(); --i >= 0;)
        if (list.getReference (i).get() == listener)
            list.remove (i);
}

void Chain::Handler::notify (const ListenerList& list, const juce::CriticalSection& lock, EventType eventType, Processor* processor)
{
    const juce::ScopedLock sl (lock);

    for (const auto& l : list)
    {
        // The copy keeps the listener's holder alive for the call.
        const juce::WeakReference<Listener> keepAlive (l);

        if (auto* listener = keepAlive.get())
            listener->processorChanged (eventType, processor);
    }
}

void Chain::Handler::clearAsync (Processor* parent)
{
    const auto numProcessors = getNumProcessors();

    if (parent != nullptr)
    {
        auto* mc = parent->getMainController();
        const auto isLive = parent->isLive();

        // Destructors empty their chains this way: they can't give the waits up.
        using IfGoes = LockHelpers::ScopedTypeLock::IfCalledObjectGoes;
        LockHelpers::ScopedTypeLock itLock (mc, LockHelpers::IteratorLock, isLive, IfGoes::wait);
        LockHelpers::ScopedTypeLock audioLock (mc, LockHelpers::AudioLock, isLive, IfGoes::wait);

        parent->setLive (false);
    }

    for (int i = 0; i < numProcessors; ++i)
        removeFirstProcessorAsync (*this);
}

//==============================================================================
namespace
{
    bool holdsScriptModule (Processor& p)
    {
        for (int i = 0; i < p.getNumChildProcessors(); ++i)
            if (auto* child = p.getChildProcessor (i))
                if (dynamic_cast<JavascriptProcessorBase*> (child) != nullptr || holdsScriptModule (*child))
                    return true;

        return false;
    }

    bool describesScriptModule (const juce::ValueTree& tree)
    {
        for (const auto& child : tree)
            if (child.hasProperty ("Script") || describesScriptModule (child))
                return true;

        return false;
    }
}

bool Chain::restoreChain (const juce::ValueTree& childTrees)
{
    auto* chainProcessor = dynamic_cast<Processor*> (this);
    auto* handler = getHandler();
    auto* factory = getFactoryType();

    jassert (chainProcessor != nullptr && handler != nullptr);

    if (chainProcessor == nullptr || handler == nullptr)
        return false;

    // A restore that takes values only never builds script modules from the tree (their code
    // would come with them) nor deletes the ones there are: such a chain keeps its children,
    // and the processor's restore gives the matching ones their values by id.
    if (Processor::isRestoringValuesOnly() && (holdsScriptModule (*chainProcessor) || describesScriptModule (childTrees)))
        return true;

    const auto wasLive = chainProcessor->isLive();

    const auto numProcessors = handler->getNumProcessors();

    for (int i = 0; i < numProcessors; ++i)
        removeFirstProcessorAsync (*handler);

    if (chainProcessor->isLive() != wasLive)
    {
        auto* mc = chainProcessor->getMainController();
        LockHelpers::ScopedTypeLock itLock (mc, LockHelpers::IteratorLock);
        LockHelpers::ScopedTypeLock audioLock (mc, LockHelpers::AudioLock);

        chainProcessor->setLive (wasLive);
    }

    for (int i = 0; i < childTrees.getNumChildren(); ++i)
    {
        const auto childTree = childTrees.getChild (i);

        // Trees below the current child count belong to the internal chains and to modules of
        // earlier rounds; the processor's restore finds them by id afterwards.
        if (! childTree.hasType (ProcessorIds::Processor) || i < chainProcessor->getNumChildProcessors())
            continue;

        const auto id = childTree.getProperty (ProcessorIds::ID).toString();
        const auto typeText = childTree.getProperty (ProcessorIds::Type).toString();

        std::unique_ptr<Processor> newProcessor;

        if (factory != nullptr && typeText.isNotEmpty())
            newProcessor = factory->createFromType (juce::Identifier (typeText), id);

        if (newProcessor == nullptr)
            return false;

        handler->add (newProcessor.release(), nullptr);
    }

    return chainProcessor->getNumChildProcessors() == childTrees.getNumChildren();
}

} // namespace orvo
