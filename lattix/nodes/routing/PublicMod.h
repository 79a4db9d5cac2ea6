#pragma once

#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "engine/modules/stretch/DllBoundaryTempoSyncer.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/VoiceIndexHandler.h"
#include "lattix/core/parameter/ParameterData.h"

namespace lattix::routing
{

/** Hands its "Value" to the modulation record that the network's owner publishes through the
    tempo syncer, so a compiled node or nested network offers a modulation slot. It leaves the
    signal alone; without a record it does nothing.
*/
struct public_mod
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr bool hasTail = false;

    // "Value" is made without an index and keeps -1
    static constexpr bool leavesParameterIndexUnset = true;

    static juce::Identifier getStaticId()       { return "public_mod"; }
    static juce::String getDescription()        { return "Creates a modulation signal slot in the compiled node / nested network"; }

    public_mod()
    {
        NodeTraitRegistry::addNodeToTrait (getStaticId(), "OutsideSignalPath");
        NodeTraitRegistry::addNodeToTrait (getStaticId(), "IsPublicMod");
    }

    void prepare (PrepareSpecs specs) noexcept
    {
        if (record == nullptr && specs.voiceIndex != nullptr)
            if (auto* syncer = specs.voiceIndex->getTempoSyncer())
                record = syncer->getModValue();
    }

    void reset() noexcept                               {}
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}
    bool handleModulation (double&) noexcept            { return false; }
    void process (BlockData&) noexcept                  {}
    void processMonoFrame (float&) noexcept             {}
    void processStereoFrame (float&, float&) noexcept   {}

    void setValue (double v) noexcept
    {
        if (record == nullptr)
            return;

        const auto x = (float) v;

        // written as a negation so that a NaN counts as a change
        if (! (x == record->value))
        {
            record->value = x;
            record->changed = 1;
        }
    }

    void createParameters (parameter::data::List& list)
    {
        parameter::data value ("Value", { 0.0, 1.0 }, 0.0);
        value.callback = parameter::ParameterCallback::forMember<public_mod, &public_mod::setValue> (this);
        list.add (std::move (value));
    }

    kurn::Types::DllBoundaryTempoSyncer::ModValue* record = nullptr;
};

} // namespace lattix::routing
