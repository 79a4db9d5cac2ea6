/*
 * Ties a modulator to one source in a global modulator container through a text made of both ids.
 * Connecting searches the main synth chain for that text and then replaces the weak references and
 * the audio thread's raw pointer together under the controller's lock. A restored text that finds
 * no source stays pending, and connectPendingSource() tries it again. The text last asked for is
 * kept separately, as the fallback for saving while the source can't be named.
 */
#include "engine/modules/modulators/GlobalModulator.h"

#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/main_controller/DelayedFunctionCaller.h"
#include "engine/main_controller/MainController.h"
#include "engine/processors/base/LookupTableProcessor.h"
#include "engine/processors/base/ProcessorIterator.h"

namespace orvo
{

bool isSelfOrAncestor (const Processor* start, const Processor* target)
{
    // The loop ends at null before comparing, so a null target gives false as well.
    for (auto* p = start; p != nullptr; p = p->lookUpAncestor (false))
        if (p == target)
            return true;

    return false;
}

//==============================================================================
GlobalModulator::GlobalModulator (Modulator& ownerModulator, SourceKind kind)
    : LookupTableProcessor (ownerModulator.getMainController(), 1),
      owner (ownerModulator),
      sourceKind (kind)
{
    cachedTable = getTableUnchecked (0);
}

void GlobalModulator::onDataObjectChanged (DataType, int)
{
    cachedTable = getTableUnchecked (0);
}

juce::StringArray GlobalModulator::getListOfConnectableModulators() const
{
    juce::StringArray list;
    auto* mainChain = Processor::getMainSynthChainAsProcessor (owner.getMainController());

    if (mainChain == nullptr)
        return list;

    ProcessorIterator<Processor> it (mainChain);

    while (auto* p = it.next())
    {
        if (p == &owner)
        {
            auto* parent = owner.lookUpAncestor (false);
            // The walk normally ends at the owner, because containers after it render later. An
            // owner inside one of these two chains renders after them all, so the walk goes on
            // past it.
            const auto rendersLast = isSelfOrAncestor (parent, mainChain->getChildProcessor (3))
                                      || isSelfOrAncestor (parent, mainChain->getChildProcessor (1));

            if (! rendersLast)
                break;

            continue;
        }

        auto* c = dynamic_cast<GlobalModulatorContainer*> (p);

        if (c == nullptr)
            continue;

        auto* gainChain = c->getGainChain();

        const auto& sources = sourceKind == SourceKind::VoiceStart  ? gainChain->getVoiceStartModulators()
                            : sourceKind == SourceKind::TimeVariant ? gainChain->getTimeVariantModulators()
                                                                    : gainChain->getEnvelopeModulators();

        for (auto* m : sources)
            list.add (c->getId() + ":" + m->getId());
    }

    return list;
}

GlobalModulator::~GlobalModulator()
{
    // The source's tables still show this reader's texts; they drop them once it is gone.
    if (dynamic_cast<LookupTableProcessor*> (sourceModulator.get()) != nullptr
         && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        // By the time this runs the reader is gone, so the lambda captures only a weak reference
        // to the source and calls a static method. A source deleted during the delay is then
        // simply skipped.
        new DelayedFunctionCaller ([source = sourceModulator] { refreshSourceTables (source); }, tableRefreshDelayMs);
    }
}

void GlobalModulator::refreshSourceTables (const juce::WeakReference<Processor>& source)
{
    if (auto* tables = dynamic_cast<LookupTableProcessor*> (source.get()))
        tables->removeDeadValueConverters();
}

bool GlobalModulator::connectToGlobalModulator (const juce::String& connection)
{
    // Returning here leaves an existing connection untouched, and the result of true keeps
    // restoreConnection() from marking an empty text as pending.
    if (connection.isEmpty())
        return true;

    requestedConnection = connection;

    // The split is at the first colon: "Global:LFO:2" names container "Global" and modulator
    // "LFO:2", so a container id with a colon can't be found. Without a colon the modulator id is
    // empty.
    const auto containerId = connection.upToFirstOccurrenceOf (":", false, false);
    const auto modulatorId = connection.fromFirstOccurrenceOf (":", false, false);

    // Both stay null unless the container and the modulator are found, and they are stored either
    // way, so a failed attempt also drops the previous connection.
    GlobalModulatorContainer* foundContainer = nullptr;
    Processor* foundSource = nullptr;

    ProcessorIterator<GlobalModulatorContainer> containers (Processor::getMainSynthChainAsProcessor (owner.getMainController()));

    while (auto* c = containers.next())
    {
        if (c->getId() != containerId)
            continue;

        auto* handler = c->getGainChain()->getHandler();

        for (int i = 0; i < handler->getNumProcessors(); ++i)
        {
            if (handler->getProcessor (i)->getId() == modulatorId)
            {
                foundContainer = c;
                foundSource = handler->getProcessor (i);
                break;
            }
        }

        // The search ends with the first container of that id, even if it lacks the modulator.
        break;
    }

    {
        // The audio thread follows the connection while it renders.
        const juce::ScopedLock sl (owner.getMainController()->getLock());

        container = foundContainer;
        sourceModulator = foundSource;
        sourceForAudio = foundSource;
    }

    // A source with tables shows its values in the units of the chain this reader sits in.
    if (auto* tables = dynamic_cast<LookupTableProcessor*> (sourceModulator.get()))
        if (auto* chain = dynamic_cast<ModulatorChain*> (owner.lookUpAncestor (false)))
            if (auto converter = chain->getModulatorChainHandler().getTableConverterFunction())
                tables->addValueConverter (converter, &owner);

    return container != nullptr && sourceModulator != nullptr;
}

GlobalModulatorContainer* GlobalModulator::getConnectedContainer() const noexcept
{
    // The static cast holds because connectToGlobalModulator() is the one place that sets this
    // reference, to a GlobalModulatorContainer or to null.
    return static_cast<GlobalModulatorContainer*> (container.get());
}

juce::String GlobalModulator::getConnectionText() const
{
    if (container == nullptr || sourceModulator == nullptr)
        return {};

    // Built from the current ids, so a source renamed after connecting is saved under its new
    // name, while requestedConnection keeps the old one.
    return container->getId() + ":" + sourceModulator->getId();
}

void GlobalModulator::connectPendingSource()
{
    // A failed attempt leaves the text pending for the next call; without a pending text the
    // search through the chain is skipped.
    if (pendingConnection.isNotEmpty() && connectToGlobalModulator (pendingConnection))
        pendingConnection = {};
}

void GlobalModulator::exportConnection (juce::ValueTree& v) const
{
    // A source whose container was deleted is still saved by the text that named it, so that
    // the preset finds it again once the container is back.
    const auto text = getConnectionText();
    v.setProperty (connectionId, text.isNotEmpty() ? text : requestedConnection, nullptr);
}

void GlobalModulator::restoreConnection (const juce::ValueTree& v)
{
    const auto text = v.getProperty (connectionId).toString();

    // Clearing first keeps a text left over from an earlier restore from connecting later in place
    // of this one. The requested text is set here too, because connectToGlobalModulator() returns
    // before storing an empty one, and an older name would remain as the fallback for saving.
    pendingConnection = {};
    requestedConnection = text;

    if (! connectToGlobalModulator (text))
        pendingConnection = text;
}

} // namespace orvo
