#pragma once

#include "engine/foundation/events/EventIdHandler.h"
#include "engine/processors/midi/MidiProcessor.h"

#include <array>
#include <atomic>

namespace orvo
{

//==============================================================================
/** A MIDI processor that ends the notes of its synth when another choke group processor of
    the same group receives a note-on (an open hi-hat cut by a closed one in another sampler),
    and lets only note-ons of its key range sound.

    Every choke group processor registers itself with the controller's event-id handler, which
    relays the note-ons between the members of a group within the same block.
*/
class ChokeGroupProcessor  : public MidiProcessor,
                             public EventIdHandler::ChokeListener
{
public:
    enum SpecialParameters
    {
        ChokeGroup = 0,
        LoKey,
        HiKey,
        KillVoice,
        numSpecialParameters
    };

    static constexpr int maxChokeGroup = 16;

    /** The stored notes of each list; a push past the last counted entry overwrites the spare slot. */
    static constexpr int maxNumEvents = 255;

    static juce::Identifier getClassType()                  { return "ChokeGroupProcessor"; }

    ChokeGroupProcessor (MainController* mc, const juce::String& id);
    ~ChokeGroupProcessor() override;

    //==============================================================================
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "Choke Group Processor"; }
    juce::String getDescription() const override            { return "Kills notes when another choke group processor receives a note on."; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;

    /** The group is clamped to 0 .. 16 and the keys to 0 .. 127; a key bound that crosses the
        other moves it along; a non-number is ignored.
    */
    void applyAttribute (int index, float newValue) override;

    /** Tracks the held notes, keeps note-ons outside LoKey .. HiKey (HiKey itself excluded)
        from sounding and announces every sounding note-on to the group. Audio thread.
    */
    void processEvent (OrvoEvent& e) override;

    /** Ends the notes that a later note of the previous block choked after this synth had
        passed it. Audio thread, before the synths render.
    */
    void chokeBlockStarted() override;

    /** Ends (or kills) the tracked notes of the owner synth. Audio thread, inside another
        member's event handling.
    */
    void chokeMessageSent() override;

    /** Ends the tracked notes that started before the timestamp (all of older blocks) and
        answers the first one that starts after it in the same block. Audio thread, inside
        another member's event handling.
    */
    int chokeMessageSentAt (int timestamp, std::uint32_t blockIndex) override;

    juce::ValueTree exportState() const override;

    /** A missing key reads as 0: no "HiKey" lets no note through, no "KillVoice" releases. */
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    int getNumActiveNotes() const noexcept                  { return activeNotes.size; }
    int getNumPendingNoteOffs() const noexcept              { return pendingNoteOffs.size; }

private:
    /** A fixed list of events, each with the block and the timestamp at which its note
        started (a note-off's note-on), whose count stops at maxNumEvents.
    */
    struct EventStack
    {
        void push (const OrvoEvent& e, std::uint32_t blockIndex, int startTime) noexcept;
        void removeAt (int index) noexcept;
        void clear() noexcept                               { size = 0; }

        std::array<OrvoEvent, maxNumEvents + 1> events {};
        std::array<std::uint32_t, maxNumEvents + 1> blocks {};
        std::array<int, maxNumEvents + 1> starts {};
        int size = 0;
    };

    /** Ends the notes of both lists that started before the timestamp of the block (every
        note of an older block) and removes them.
    */
    void endNotesBefore (int timestamp, std::uint32_t blockIndex);

    /** Ends a held note (given by its note-on) or a released one (by its note-off). */
    void endNote (const OrvoEvent& e);

    /** True when the note-on with the id is still in the active list. */
    bool isHeldNote (std::uint16_t eventId) const noexcept;

    std::uint32_t getCurrentBlockIndex() noexcept;

    // Set on the message thread, read by the audio thread.
    std::atomic<bool> killVoice { true };
    std::atomic<int> loKey { 0 };
    // A new processor starts at the HiKey it reports as its default: starting at 0 would
    // ignore every note while the default says 127.
    std::atomic<int> hiKey { 127 };

    EventStack activeNotes;
    EventStack pendingNoteOffs;

    // The events that one choke ends, both lists' worth.
    struct
    {
        void clear() noexcept                               { size = 0; }

        std::array<OrvoEvent, 2 * (maxNumEvents + 1)> events {};
        int size = 0;
    } chokedNotes;

    // A member had already passed a later note of this block when this synth announced its
    // own: the notes of that block before the latest such note end with the next block.
    int deferredChokeTimestamp = -1;
    std::uint32_t deferredChokeBlock = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChokeGroupProcessor)
};

} // namespace orvo
