#pragma once

#include "engine/processors/modulator_chain/ExtraModulatorRuntimeTargetSource.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "lattix/nodes/modulation/ModBase.h"

namespace lattix::modulation
{

/** Reads what a modulator chain offers a network through a runtime connection: a single chain
    (a sound generator's pitch chain, or any chain that is neither its gain nor its pitch chain)
    in slot 0, or a hosting module's extra chains, one slot each.

    It turns the connection into the signal table the modulation nodes read (each slot reads
    the chain's connection buffer) and names the chain of each slot, whose event-slot states
    the gates read. The table points into this object: it must live as long as the node that
    reads it.

    Building runs on the thread that changes the network, never during its processing. The
    queries run on the audio thread: they only try the chain's lock and answer no signal when
    a connection change holds it.
*/
class ChainConnectionReader
{
public:
    using ChainSource = orvo::ModulatorChain::RuntimeTargetSource;
    using ExtraSource = orvo::ModulatorChain::ExtraModulatorRuntimeTargetSource;

    /** The chains of a connection by slot, all null for a connection of another kind. */
    void update (const orvo::runtime_target::connection& c) noexcept
    {
        entries = {};
        controlRate = -1.0;
        numControlValues = 0;

        if (c.source == nullptr)
            return;

        if (auto* extra = dynamic_cast<ExtraSource*> (c.source))
        {
            const auto& table = extra->getConnectionTable();
            controlRate = table.controlRate;
            numControlValues = table.numControlValues;

            for (size_t i = 0; i < entries.size() && i < table.hosts.size(); ++i)
                entries[i].chain = table.hosts[i];
        }
        else if (auto* chain = dynamic_cast<ChainSource*> (c.source))
        {
            // the chain slots fill the buffer one value per 8 samples
            controlRate = chain->getChain().getSampleRate() / 8.0;
            numControlValues = chain->getConnectionLength();
            entries[0].chain = chain;
        }
    }

    SignalSource getSignalSource() noexcept
    {
        SignalSource s;
        s.sampleRate = controlRate;
        s.blockSize = numControlValues;

        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].chain != nullptr)
                s.slots[i] = { &entries[i], &querySignal };

        return s;
    }

    ChainSource* getChain (int slot) const noexcept
    {
        return juce::isPositiveAndBelow (slot, (int) entries.size()) ? entries[(size_t) slot].chain : nullptr;
    }

private:
    struct Entry
    {
        ChainSource* chain = nullptr;
        int length = 0;
    };

    static ModulationSignal querySignal (void* object, const orvo::OrvoEvent&, bool) noexcept
    {
        auto& e = *static_cast<Entry*> (object);
        const juce::SpinLock::ScopedTryLockType sl (e.chain->getConnectionLock());

        if (! sl.isLocked())
            return {};

        const auto* values = e.chain->getConnectionValues();
        const auto length = e.chain->getConnectionLength();

        if (values == nullptr || length <= 0)
            return {};

        e.length = length;
        ModulationSignal m;
        m.tag = 1;
        m.values = values;
        m.count = &e.length;
        return m;
    }

    std::array<Entry, SignalSource::numSlots> entries {};
    double controlRate = -1.0;
    int numControlValues = 0;
};

} // namespace lattix::modulation
