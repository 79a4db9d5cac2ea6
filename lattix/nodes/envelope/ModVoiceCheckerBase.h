#pragma once

#include "engine/foundation/events/OrvoEvent.h"
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "engine/foundation/runtime_target/RuntimeTarget.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/modulation/ChainConnectionReader.h"
#include "lattix/nodes/voices/VoiceData.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace lattix::envelope
{

/** A modulation source's state of one of its voices: an array of per-voice state bytes
    (3 marks a finished voice), or none.
*/
struct ModVoiceRecord
{
    const std::uint8_t* states = nullptr;
};

/** What a modulation source offers the gate nodes for each of its slots 0..63: the voice
    record of a note-on. A source hands the table in the second payload word of its runtime
    connection; a source that leaves that word null offers no records.
*/
struct ModVoiceRecordTable
{
    static constexpr int numSlots = 64;

    struct Accessor
    {
        using QueryFunction = ModVoiceRecord (*) (void* object, const orvo::OrvoEvent& e, bool polyphonic);

        void* object = nullptr;
        QueryFunction query = nullptr;
    };

    std::array<Accessor, numSlots> accessors {};
};

//==============================================================================
/** The common part of the two gate nodes: binds to the modulation source of its kind and
    hash, fetches at each note-on the record of the slot its "Index" names, and sends 1.0
    from the note-on until the source marks that voice finished (0.0 then, again on every
    block while the mark stays). The signal is not touched. Audio-thread code neither
    allocates nor locks; binding happens while audio is held.
*/
template <int NV, typename Indexer, int SourceType>
struct mod_voice_checker_base  : public orvo::runtime_target::indexable_target<Indexer, SourceType>
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;

    // "Index" is made without an index and keeps -1
    static constexpr bool leavesParameterIndexUnset = true;

    /** The byte of a source's voice that has finished. */
    static constexpr std::uint8_t finishedState = 3;

    explicit mod_voice_checker_base (const juce::Identifier& id)
    {
        NodeTraitRegistry::addNodeToTrait (id, "IsPolyphonic");
        NodeTraitRegistry::addNodeToTrait (id, "IsFixRuntimeTarget");
    }

    void prepare (PrepareSpecs specs) noexcept  { voices.prepare (specs.voiceIndex); }

    void reset() noexcept {}

    /** A source's own table comes in the second payload word; a modulator chain (alone or as
        a host's extra chains) has none, and its slots read each chain's event-slot states.
    */
    void onConnectionChanged() override
    {
        const auto& c = this->getCurrentConnection();
        table = c.source != nullptr ? static_cast<const ModVoiceRecordTable*> (c.payload[1]) : nullptr;

        if (c.source != nullptr && table == nullptr)
        {
            chains.update (c);
            chainRecords = {};

            for (int i = 0; i < ModVoiceRecordTable::numSlots; ++i)
                if (auto* chain = chains.getChain (i))
                    chainRecords.accessors[(size_t) i] = { chain, &queryChainStates };

            table = &chainRecords;
        }
    }

    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept
    {
        if (! e.isNoteOn())
            return;

        auto& v = voices.get();
        v.record = {};

        if (table != nullptr && juce::isPositiveAndBelow (slotIndex, ModVoiceRecordTable::numSlots))
        {
            const auto& a = table->accessors[(size_t) slotIndex];

            if (a.query != nullptr)
                v.record = a.query (a.object, e, isPolyphonic);
        }

        v.stateIndex = isPolyphonic ? (int) (e.getEventId() & 0xff) : 0;
        setPending (1.0f);
    }

    void process (BlockData&) noexcept          { checkVoice(); }
    void processMonoFrame (float&) noexcept     { checkVoice(); }
    void processStereoFrame (float&, float&) noexcept  { checkVoice(); }

    bool handleModulation (double& value) noexcept
    {
        if (! pending)
            return false;

        value = (double) pendingValue;
        pending = false;
        return true;
    }

    void setIndex (double value) noexcept
    {
        slotIndex = std::isfinite (value) ? juce::jlimit (-1, 64, (int) std::lround (value)) : -1;
    }

    void createParameters (parameter::data::List& list)
    {
        parameter::data p ("Index", ParameterRange (0.0, 16.0, 1.0), 1.0);
        p.callback = parameter::ParameterCallback::forMember<mod_voice_checker_base, &mod_voice_checker_base::setIndex> (this);
        list.add (p);
    }

    int getSlotIndex() const noexcept           { return slotIndex; }

protected:
    /** For sources that hand their records otherwise than in the connection. Not on the audio thread. */
    void setRecordTable (const ModVoiceRecordTable* t) noexcept
    {
        table = t;
        forgetRecords();
    }

    /** Drops the records fetched so far: they point into stores the source may free now. */
    void forgetRecords() noexcept
    {
        for (auto& v : voices)
            v.record = {};
    }

private:
    struct VoiceState
    {
        ModVoiceRecord record;
        int stateIndex = 0;
    };

    void checkVoice() noexcept
    {
        const auto& v = voices.get();

        if (v.record.states != nullptr && v.record.states[v.stateIndex] == finishedState)
            setPending (0.0f);
    }

    void setPending (float v) noexcept
    {
        pendingValue = v;
        pending = true;
    }

    static ModVoiceRecord queryChainStates (void* object, const orvo::OrvoEvent&, bool) noexcept
    {
        return { static_cast<modulation::ChainConnectionReader::ChainSource*> (object)->getEventSlotStates() };
    }

    modulation::ChainConnectionReader chains;
    ModVoiceRecordTable chainRecords;
    const ModVoiceRecordTable* table = nullptr;
    int slotIndex = 1;
    VoiceData<VoiceState, NV> voices;
    bool pending = false;
    float pendingValue = 0.0f;
};

} // namespace lattix::envelope
