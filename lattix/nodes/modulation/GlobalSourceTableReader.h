#pragma once

#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "lattix/nodes/modulation/ModBase.h"

namespace lattix::modulation
{

/** Turns the global modulator container's table of sources into the signal table the
    modulation nodes read: each entry becomes a slot whose query reads the entry for the event.

    The length of a signal is kept per slot (the container's signals of one slot share the
    control block length). The table points into this object: it must live as long as the
    nodes that read it. Updating runs on the thread that changes the network, never during
    its processing.
*/
class GlobalSourceTableReader
{
public:
    using Container = orvo::GlobalModulatorContainer;

    static_assert ((int) SignalSource::numSlots >= Container::maxSources, "a slot for every source");

    SignalSource update (const Container::SourceTable& table) noexcept
    {
        SignalSource s;
        s.sampleRate = table.controlSampleRate;
        s.blockSize = table.controlBlockSize;

        for (int i = 0; i < Container::maxSources; ++i)
        {
            auto& e = table.entries[(size_t) i];
            entries[(size_t) i] = { e.record, e.read, 0 };

            if (e.read != nullptr)
                s.slots[(size_t) i] = { &entries[(size_t) i], &queryEntry };
        }

        return s;
    }

private:
    struct Entry
    {
        const void* record = nullptr;
        Container::ReadFunction read = nullptr;
        int length = 0;
    };

    static ModulationSignal queryEntry (void* object, const orvo::OrvoEvent& e, bool)
    {
        auto& entry = *static_cast<Entry*> (object);
        const auto q = entry.read (entry.record, e);
        ModulationSignal m;

        if (q.kind == Container::SourceQuery::Signal && q.data != nullptr && q.length > 0)
        {
            entry.length = q.length;
            m.tag = 1;
            m.values = q.data;
            m.count = &entry.length;
        }
        else if (q.kind == Container::SourceQuery::Constant)
        {
            m.tag = 1;
            m.constant = q.value;
        }

        return m;
    }

    std::array<Entry, (size_t) Container::maxSources> entries {};
};

} // namespace lattix::modulation
