#pragma once

#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "lattix/nodes/envelope/ModVoiceCheckerBase.h"

namespace lattix::envelope
{

/** Sends 1.0 while the voice of a global modulator runs and 0.0 once it has finished.

    The global modulator container hands its table of sources when the gate binds and when its
    sources change; the slot of an envelope reads that envelope's event-slot states, the other
    slots give no record.
*/
template <int NV, typename Indexer = orvo::runtime_target::indexers::fix_hash<1>>
struct global_mod_gate  : public mod_voice_checker_base<NV, Indexer, 4>,
                          public orvo::GlobalModulatorContainer::SourceTableTarget
{
    using Container = orvo::GlobalModulatorContainer;

    static juce::Identifier getStaticId()       { return "global_mod_gate"; }
    static juce::String getDescription()        { return "Sends a On-Off modulation signal while the global modulator is active."; }

    global_mod_gate() : mod_voice_checker_base<NV, Indexer, 4> (getStaticId()) {}

    ~global_mod_gate() override
    {
        // while the gate is whole: the container finds its table target only in a whole node
        auto& c = this->currentConnection;

        if (c.source != nullptr && (c.disconnectFunction == nullptr || c.disconnectFunction (c.source, this)))
            c.clear();
    }

    void setSourceTable (const Container::SourceTable& t) override
    {
        records = {};

        for (int i = 0; i < Container::maxSources && i < ModVoiceRecordTable::numSlots; ++i)
            if (auto* states = t.entries[(size_t) i].slotStates)
                records.accessors[(size_t) i] = { const_cast<juce::uint8*> (states), &queryStates };

        this->forgetRecords();
    }

    /** A source that hands its own records in the connection keeps them; the container's
        come through its tables.
    */
    void onConnectionChanged() override
    {
        mod_voice_checker_base<NV, Indexer, 4>::onConnectionChanged();

        if (this->isConnected() && this->getCurrentConnection().payload[1] == nullptr)
            this->setRecordTable (&records);
    }

private:
    static ModVoiceRecord queryStates (void* object, const orvo::OrvoEvent&, bool) noexcept
    {
        return { static_cast<const std::uint8_t*> (object) };
    }

    ModVoiceRecordTable records;
};

} // namespace lattix::envelope
