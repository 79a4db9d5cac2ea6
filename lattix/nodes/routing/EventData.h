/*
 * Carries a value per note from one node to another through a table addressed by event id and
 * slot. The writer notes the event id of a voice's note-on and puts its value under that id; the
 * reader notes the id in the same way and looks the entry up, either at each query or once at the
 * note-on. Both get the table in prepare, which uses the node given to initialise, so the order is
 * initialise, prepare, then events and values. Before that the table pointer is null and nothing
 * is written or reported.
 */
#pragma once

#include "engine/modules/routing/GlobalRoutingManager.h"
#include "engine/modules/stretch/DllBoundaryTempoSyncer.h"
#include "lattix/core/Error.h"
#include "lattix/core/NetworkErrorHandler.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/PropertyHelpers.h"
#include "lattix/core/VoiceIndexHandler.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/voices/VoiceData.h"

#include <cmath>
#include <cstdint>

namespace lattix
{
class NodeBase;
}

namespace lattix::routing
{

/** The context both event-data nodes need: a MIDI context above them and the event-data table
    of the global routing manager, which the network's tempo syncer carries.
*/
struct ProcessingCheck
{
    static GlobalRoutingManager* check (NodeBase* node, PrepareSpecs specs)
    {
        if (node != nullptr)
            NetworkErrorHandler::checkMidiContext (node);

        // The manager is reached in steps, from the voice handler to its tempo syncer to the
        // routing manager. A gap at either step leaves a null pointer and ends in the same error
        // below.
        auto* syncer = specs.voiceIndex != nullptr ? specs.voiceIndex->getTempoSyncer() : nullptr;
        auto* manager = syncer != nullptr ? syncer->getRoutingManager() : nullptr;

        if (manager == nullptr)
            Error::throwError (Error::NoGlobalManager);

        return manager;
    }

    static std::uint8_t toSlot (double v) noexcept
    {
        // Both ends of the range are valid slots, matching the 0 to 16 range of the SlotIndex
        // parameters. A value of 20 becomes 16 and -3 becomes 0, so the cast to eight bits loses
        // nothing.
        return (std::uint8_t) juce::jlimit (0, 16, PropertyHelpers::toIntClamped (v, 0));
    }
};

/** Writes its "Value" for the event of each voice's last note-on into the event-data table,
    where scripts and readers elsewhere find it.
*/
template <int NV, typename CheckPolicy = ProcessingCheck>
struct event_data_writer  : public polyphonic_base
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = true;
    static constexpr bool isNormalisedModulation = false;
    static constexpr bool hasTail = false;

    static juce::Identifier getStaticId()       { return "event_data_writer"; }
    static juce::String getDescription()        { return "writes data to the event ID storage of the global routing manager"; }

    event_data_writer() : polyphonic_base (getStaticId())
    {
        NodeTraitRegistry::addNodeToTrait (getStaticId(), "IsProcessingOrvoEvent");
    }

    void initialise (NodeBase* node)                    { parentNode = node; }

    void prepare (PrepareSpecs specs)
    {
        // The per-voice states need the voice handler before an event or a value asks for the
        // current voice.
        states.prepare (specs.voiceIndex);
        storage = CheckPolicy::check (parentNode, specs);
    }

    void reset() noexcept                               {}
    bool handleModulation (double&) noexcept            { return false; }
    void process (BlockData&) noexcept                  {}
    void processMonoFrame (float&) noexcept             {}
    void processStereoFrame (float&, float&) noexcept   {}

    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept
    {
        if (! e.isNoteOn() || storage == nullptr)
            return;

        auto& s = states.get();
        // The id is kept so that a later setValue reaches the entry of this same note.
        s.eventId = e.getEventId();
        // A value set before the note is written at the note-on. With 0.7 set, slot 3 and event id
        // 12, the entry for 12 and 3 becomes 0.7; a later setValue (0.2) in that voice overwrites
        // it.
        storage->setEventData (s.eventId, slotIndex, s.value);
    }

    // Applies from the next write on: an entry already written under the former slot is neither
    // moved nor cleared.
    void setSlotIndex (double v) noexcept       { slotIndex = ProcessingCheck::toSlot (v); }

    void setValue (double v) noexcept
    {
        if (storage == nullptr)
            return;

        for (auto& s : states)
        {
            // Kept besides being written, since the next note-on of this voice has a new event id
            // and needs the value again.
            s.value = v;
            storage->setEventData (s.eventId, slotIndex, v);
        }
    }

    void createParameters (parameter::data::List& list)
    {
        parameter::data slot ("SlotIndex", { 0.0, 16.0, 1.0 }, 0.0);
        slot.callback = parameter::ParameterCallback::forMember<event_data_writer, &event_data_writer::setSlotIndex> (this);
        list.add (std::move (slot));

        parameter::data value ("Value", { 0.0, 1.0 }, 0.0);
        value.callback = parameter::ParameterCallback::forMember<event_data_writer, &event_data_writer::setValue> (this);
        list.add (std::move (value));
    }

private:
    struct State
    {
        // Zero until the voice has had its first note-on.
        std::uint16_t eventId = 0;
        double value = 0.0;
    };

    NodeBase* parentNode = nullptr;
    // Not owned: prepare fetches it again each time, and the audio callbacks test it for null.
    GlobalRoutingManager* storage = nullptr;
    std::uint8_t slotIndex = 0;
    VoiceData<State, NV> states;
};

/** Reports the event-data table's value for the event of the current voice's last note-on: on
    every query while the entry belongs to that event, or, with "Static", once per note-on.
*/
template <int NV, typename CheckPolicy = ProcessingCheck>
struct event_data_reader  : public polyphonic_base
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = true;
    static constexpr bool isNormalisedModulation = false;
    static constexpr bool hasTail = false;

    static juce::Identifier getStaticId()       { return "event_data_reader"; }
    static juce::String getDescription()        { return "reads data that was written to the event ID storage of the global routing manager"; }

    event_data_reader() : polyphonic_base (getStaticId())
    {
        NodeTraitRegistry::addNodeToTrait (getStaticId(), "IsProcessingOrvoEvent");
    }

    void initialise (NodeBase* node)                    { parentNode = node; }

    void prepare (PrepareSpecs specs)
    {
        eventIds.prepare (specs.voiceIndex);
        storage = CheckPolicy::check (parentNode, specs);
    }

    void reset() noexcept                               {}
    void process (BlockData&) noexcept                  {}
    void processMonoFrame (float&) noexcept             {}
    void processStereoFrame (float&, float&) noexcept   {}

    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept
    {
        if (! e.isNoteOn())
            return;

        auto& id = eventIds.get();
        // The id is noted in both modes, so turning "Static" off during a note finds the right
        // entry at the next query.
        id = e.getEventId();

        double v = 0.0;

        // The table is sampled while the note-on is being handled, so a writer has to have handled
        // that event earlier. What is written afterwards isn't seen in this mode until another
        // note-on. If there is no entry, the previous value and flag stay as they are.
        if (isStatic && storage != nullptr && id != 0 && storage->getEventDataValue (id, slotIndex, v))
        {
            staticValue = (float) v;
            changed = true;
        }
    }

    bool handleModulation (double& v) noexcept
    {
        if (! isStatic)
        {
            // The lookup goes into a local variable, so the caller's value stays untouched when
            // there is no entry.
            double stored = 0.0;

            if (storage == nullptr || ! storage->getEventDataValue (eventIds.get(), slotIndex, stored))
                return false;

            v = stored;
            return true;
        }

        if (! changed)
            return false;

        // Clearing the flag makes further queries return false until another note-on finds an
        // entry.
        changed = false;
        v = (double) staticValue;
        return true;
    }

    void setSlotIndex (double v) noexcept       { slotIndex = ProcessingCheck::toSlot (v); }
    // Exactly 0.5 counts as off. Switching on takes no sample by itself; that waits for a note-on.
    void setStatic (double v) noexcept          { isStatic = v > 0.5; }

    void createParameters (parameter::data::List& list)
    {
        parameter::data slot ("SlotIndex", { 0.0, 16.0, 1.0 }, 0.0);
        slot.callback = parameter::ParameterCallback::forMember<event_data_reader, &event_data_reader::setSlotIndex> (this);
        list.add (std::move (slot));

        parameter::data st ("Static", { 0.0, 1.0, 1.0 }, 0.0);
        st.valueNames = { "Off", "On" };
        st.callback = parameter::ParameterCallback::forMember<event_data_reader, &event_data_reader::setStatic> (this);
        list.add (std::move (st));
    }

private:
    NodeBase* parentNode = nullptr;
    GlobalRoutingManager* storage = nullptr;
    std::uint8_t slotIndex = 0;
    bool isStatic = false;
    float staticValue = 0.0f;
    bool changed = false;
    VoiceData<std::uint16_t, NV> eventIds;
};

} // namespace lattix::routing
