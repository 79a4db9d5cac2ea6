/*
 * Checks the list of voices that play in a network: which voices an event reaches, and what
 * happens when the network ends voices while it handles one. Starting a voice makes it the
 * handler's current voice, resets the node and hands it the note-on under that index, then sets
 * the index back to -1. The small networks below read the current voice from the handler to tell
 * whose call they are in. Two of them can end voices through the handler's resetter, and with
 * EndingResetter a call on the list leads back into the list before it returns.
 */
#include "lattix/core/hosts/NetworkVoiceList.h"
#include "lattix/nodes/envelope/VoiceManagerNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace orvo
{
namespace
{
/** Records every event it gets with the voice the handler names at that moment. */
struct VoiceRecorder
{
    static constexpr bool isPolyphonic = true;
    static constexpr bool isProcessingOrvoEvent = true;
    static constexpr bool isNormalisedModulation = true;
    static juce::String getDescription()                    { return "records events per voice"; }

    void prepare (lattix::PrepareSpecs) {}
    void reset()                                            { resets.push_back (handler->getVoiceIndex()); }
    void process (lattix::BlockData&) {}
    void processMonoFrame (float&) {}
    void processStereoFrame (float&, float&) {}
    bool handleModulation (double&)                         { return false; }
    void createParameters (lattix::parameter::data::List&) {}

    void handleOrvoEvent (orvo::OrvoEvent& e)               { received.push_back ({ handler->getVoiceIndex(), e }); }

    struct Delivery
    {
        int voice;
        OrvoEvent event;
    };

    // The node builds the recorder itself, so the handler comes in through this static pointer. It
    // names the handler of the latest Voices, so only one Voices may be in use at a time.
    inline static lattix::VoiceIndexHandler* handler = nullptr;
    std::vector<Delivery> received;
    std::vector<int> resets;
};

struct Voices
{
    Voices()
    {
        VoiceRecorder::handler = &handler;
        node.create<VoiceRecorder>();
    }

    VoiceRecorder& recorder()                               { return *static_cast<VoiceRecorder*> (node.getObjectPtr()); }

    /** Starts a voice with a note-on of that channel and event id. */
    void start (int voice, int channel, int eventId)
    {
        // The note number follows the voice: voice 3 plays 60 + 3 = 63, which lets a test tell
        // whose note an event carries.
        OrvoEvent on (OrvoEvent::Type::NoteOn, 60 + voice, 100, channel);
        on.setEventId ((std::uint16_t) eventId);
        list.startVoice (node, handler, voice, on);
    }

    std::vector<int> forward (OrvoEvent e)
    {
        // Drops the note-ons delivered by the starts, so that the result holds only the voices the
        // forwarded event reached.
        recorder().received.clear();
        list.forwardEvent (node, handler, e);

        std::vector<int> voicesReached;

        for (const auto& d : recorder().received)
            voicesReached.push_back (d.voice);

        return voicesReached;
    }

    lattix::VoiceIndexHandler handler { true };
    lattix::OpaqueNode node;
    NetworkVoiceList list;
};

OrvoEvent withId (OrvoEvent e, int eventId)
{
    e.setEventId ((std::uint16_t) eventId);
    return e;
}
}

/** A network whose envelope drives a voice manager: its reset closes the gate, as an
    envelope's reset sends 0 to its "Gate" output, and a closed gate ends the voice.
*/
struct GateDrivenVoiceManager
{
    static constexpr bool isPolyphonic = true;
    static constexpr bool isProcessingOrvoEvent = true;
    static constexpr bool isNormalisedModulation = false;
    static juce::String getDescription()                    { return "an envelope gate into a voice manager"; }

    void prepare (lattix::PrepareSpecs specs)               { manager.prepare (specs); }
    // Closes the gate on the start's own reset, which asks for the end of the very voice being
    // started.
    void reset()                                            { closeGate(); }
    void process (lattix::BlockData&) {}
    void processMonoFrame (float&) {}
    void processStereoFrame (float&, float&) {}
    bool handleModulation (double&)                         { return false; }
    void createParameters (lattix::parameter::data::List&) {}
    void handleOrvoEvent (orvo::OrvoEvent&) {}

    void closeGate()                                        { manager.setKillVoice (0.0); }

    lattix::envelope::voice_manager manager;
};

struct StartWatchingResetter  : public kurn::Types::VoiceResetter
{
    void onVoiceReset (bool allVoices, int voiceIndex) override     { calls.push_back ({ allVoices, voiceIndex }); }
    int getNumActiveVoices() const override                         { return 1; }
    bool shouldResetVoices() const override                         { return true; }

    std::vector<std::pair<bool, int>> calls;
};

TEST (NetworkVoiceList, TheResetThatStartsAVoiceDoesNotEndItThroughItsVoiceNodes)
{
    StartWatchingResetter resetter;
    lattix::VoiceIndexHandler handler { true };
    handler.setVoiceResetter (&resetter);

    lattix::OpaqueNode node;
    node.create<GateDrivenVoiceManager>();
    node.prepare ({ 44100.0, 512, 2, &handler });
    auto& net = *static_cast<GateDrivenVoiceManager*> (node.getObjectPtr());

    NetworkVoiceList list;
    // The path is startVoice, reset, closeGate and setKillVoice (0.0); the request has to stop
    // there, or a new note would end before its first sample.
    list.startVoice (node, handler, 3, OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));
    EXPECT_TRUE (resetter.calls.empty()) << "the start's reset closed the gate of the voice it starts";
    // -1 means that no voice is starting any more; if 3 stayed marked, the gate closing below
    // would be ignored as well.
    EXPECT_EQ (resetter.getStartingVoiceIndex(), -1);

    // a gate that closes while the voice renders still ends it
    handler.setVoiceIndex (3);
    // The manager ends whichever voice is current, so the index is set to 3 around the call, as it
    // is during rendering.
    net.closeGate();
    handler.setVoiceIndex (-1);
    ASSERT_EQ (resetter.calls.size(), 1u);
    EXPECT_EQ (resetter.calls[0], std::make_pair (false, 3));
}

TEST (NetworkVoiceList, AStartResetsTheNetworkForTheVoiceAndHandsItTheNoteOn)
{
    Voices v;
    v.start (7, 1, 100);

    // One entry, and it is 7: the reset ran once and with the index already set, so a network with
    // state per voice clears that voice alone.
    EXPECT_EQ (v.recorder().resets, std::vector<int> ({ 7 }));
    ASSERT_EQ (v.recorder().received.size(), 1u);
    EXPECT_EQ (v.recorder().received[0].voice, 7);
    EXPECT_TRUE (v.recorder().received[0].event.isNoteOn());
    EXPECT_EQ (v.handler.getVoiceIndex(), -1) << "the voice index returns to none";
    EXPECT_TRUE (v.list.isPlaying (7));
}

TEST (NetworkVoiceList, EventsReachTheVoicesTheyBelongTo)
{
    struct Case
    {
        const char* what;
        OrvoEvent event;
        std::vector<int> voicesReached;
    };

    // Voices 0 and 1 play on channel 1 with ids 100 and 101, voice 2 on channel 2 with id 102.
    // Note-offs go by event id, controllers and pitch bends by channel. The rest ignore the
    // channel: the program change comes on channel 5, where no voice plays, and all notes off on
    // channel 1 still reaches voice 2.
    const Case cases[] = {
        { "a note-on is not forwarded",             withId (OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1), 100), {} },
        { "a note-off reaches its note's voice",    withId (OrvoEvent (OrvoEvent::Type::NoteOff, 61, 0, 1), 101), { 1 } },
        { "a note-off of no voice reaches none",    withId (OrvoEvent (OrvoEvent::Type::NoteOff, 70, 0, 1), 999), {} },
        { "a controller reaches its channel's voices", OrvoEvent (OrvoEvent::Type::Controller, 1, 64, 2), { 2 } },
        { "a pitch bend reaches its channel's voices", OrvoEvent (OrvoEvent::Type::PitchBend, 0, 0, 1), { 0, 1 } },
        { "other events reach every voice",         OrvoEvent (OrvoEvent::Type::ProgramChange, 3, 0, 5), { 0, 1, 2 } },
        { "all notes off reaches every voice",      OrvoEvent (OrvoEvent::Type::AllNotesOff, 0, 0, 1), { 0, 1, 2 } },
    };

    for (const auto& c : cases)
    {
        Voices v;
        v.start (0, 1, 100);
        v.start (1, 1, 101);
        v.start (2, 2, 102);
        EXPECT_EQ (v.forward (c.event), c.voicesReached) << c.what;
    }
}

TEST (NetworkVoiceList, AllNotesOffBecomesANoteOffOfEachVoicesStartEvent)
{
    Voices v;
    v.start (3, 1, 555);
    // The event carries no id or note that fits the voice, so the list builds a note-off from the
    // voice's start event: id 555 and note 60 + 3 = 63. A network that releases on note-offs then
    // needs no special case.
    v.forward (OrvoEvent (OrvoEvent::Type::AllNotesOff, 0, 0, 1));

    ASSERT_EQ (v.recorder().received.size(), 1u);
    const auto& off = v.recorder().received[0].event;
    EXPECT_TRUE (off.isNoteOff());
    EXPECT_EQ (off.getEventId(), 555);
    EXPECT_EQ (off.getNoteNumber(), 63);
    EXPECT_EQ (off.getVelocity(), 0);
}

TEST (NetworkVoiceList, AControllerWithNoVoiceListedGoesOnceWithoutAVoice)
{
    Voices v;
    // With an empty list there is no channel to match. The event is still delivered, once and with
    // index -1, so the network does not miss a controller moved between notes.
    EXPECT_EQ (v.forward (OrvoEvent (OrvoEvent::Type::Controller, 1, 64, 1)), std::vector<int> ({ -1 }));
}

TEST (NetworkVoiceList, AnEndedVoiceNoLongerGetsItsNotesEvents)
{
    Voices v;
    v.start (0, 1, 100);
    v.start (1, 1, 101);
    v.list.endVoice (0);

    EXPECT_FALSE (v.list.isPlaying (0));
    EXPECT_EQ (v.list.getNumVoices(), 1);
    EXPECT_EQ (v.forward (withId (OrvoEvent (OrvoEvent::Type::NoteOff, 60, 0, 1), 100)), std::vector<int>());
    EXPECT_EQ (v.forward (withId (OrvoEvent (OrvoEvent::Type::NoteOff, 61, 0, 1), 101)), std::vector<int> ({ 1 }));
}

/** A network that ends a voice as soon as it hears that voice's note-off (a voice manager
    behind an envelope without release), or with endsTheFirstVoiceAt, one whose release in that
    voice ends voice 0 instead; and the host's resetter, which takes the voice off the list at
    once: the list changes while an event is handed round.
*/
struct EndOnNoteOff
{
    static constexpr bool isPolyphonic = true;
    static constexpr bool isProcessingOrvoEvent = true;
    static constexpr bool isNormalisedModulation = false;
    static juce::String getDescription()                    { return "ends a voice at its note-off"; }

    void prepare (lattix::PrepareSpecs specs)               { manager.prepare (specs); }
    void reset() {}
    void process (lattix::BlockData&) {}
    void processMonoFrame (float&) {}
    void processStereoFrame (float&, float&) {}
    bool handleModulation (double&)                         { return false; }
    void createParameters (lattix::parameter::data::List&) {}

    void handleOrvoEvent (orvo::OrvoEvent& e)
    {
        // Logged before anything is ended, so a release counts even if it takes its own voice off
        // the list.
        heard.push_back ({ manager.getVoiceIndex(), e.getType() });

        if (! e.isNoteOff())
            return;

        // A negative value ends the current voice through the manager. Otherwise the resetter is
        // called directly, because the manager ends the voice that is current, and here voice 2,
        // say, has to end voice 0.
        if (endsTheFirstVoiceAt < 0)
            manager.setKillVoice (0.0);
        else if (manager.getVoiceIndex() == endsTheFirstVoiceAt)
            manager.getVoiceIndexHandler()->getVoiceResetter()->onVoiceReset (false, 0);
    }

    lattix::envelope::voice_manager manager;
    int endsTheFirstVoiceAt = -1;
    std::vector<std::pair<int, OrvoEvent::Type>> heard;
};

struct EndingResetter  : public kurn::Types::VoiceResetter
{
    void onVoiceReset (bool allVoices, int voiceIndex) override
    {
        if (allVoices)
            list->clear();
        else
            list->endVoice (voiceIndex);
    }

    int getNumActiveVoices() const override                         { return list->getNumVoices(); }
    bool shouldResetVoices() const override                         { return true; }

    NetworkVoiceList* list = nullptr;
};

TEST (NetworkVoiceList, EveryVoiceHearsTheEventEvenWhenTheNetworkEndsVoicesMeanwhile)
{
    struct Case
    {
        const char* what;
        OrvoEvent event;
        int endsTheFirstVoiceAt;
        int numVoicesLeft;
    };

    const auto allNotesOff = OrvoEvent (OrvoEvent::Type::AllNotesOff, 0, 0, 1);
    const auto sharedNoteOff = withId (OrvoEvent (OrvoEvent::Type::NoteOff, 60, 0, 1), 100);

    // In the first two cases each of the four voices ends itself, which leaves 0. In the last two
    // only voice 0 is ended, by voice 2 or voice 1, which leaves 4 - 1 = 3. Removing an entry
    // during the round can shift the others, so a walk over the live list could skip a voice.
    const Case cases[] = {
        { "all notes off",                                          allNotesOff,   -1, 0 },
        { "a note-off of a note four voices play",                  sharedNoteOff, -1, 0 },
        { "all notes off, a later voice ending an earlier one",     allNotesOff,    2, 3 },
        { "a shared note-off, a later voice ending an earlier one", sharedNoteOff,  1, 3 },
    };

    for (const auto& c : cases)
    {
        NetworkVoiceList list;
        EndingResetter resetter;
        resetter.list = &list;

        lattix::VoiceIndexHandler handler { true };
        handler.setVoiceResetter (&resetter);

        lattix::OpaqueNode node;
        node.create<EndOnNoteOff>();
        node.prepare ({ 44100.0, 512, 2, &handler });
        auto& net = *static_cast<EndOnNoteOff*> (node.getObjectPtr());
        net.endsTheFirstVoiceAt = c.endsTheFirstVoiceAt;

        // the same note in every voice, as a host that starts one note in several voices has it
        for (int voice = 0; voice < 4; ++voice)
            list.startVoice (node, handler, voice, withId (OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1), 100));

        net.heard.clear();
        list.forwardEvent (node, handler, c.event);

        std::vector<int> released;

        for (const auto& h : net.heard)
            if (h.second == OrvoEvent::Type::NoteOff)
                released.push_back (h.first);

        // The order of the releases is left open. Sorting keeps duplicates, so a voice released
        // twice fails the comparison just as a missing one does.
        std::sort (released.begin(), released.end());
        EXPECT_EQ (released, std::vector<int> ({ 0, 1, 2, 3 })) << c.what << ": a voice missed its release";
        EXPECT_EQ (list.getNumVoices(), c.numVoicesLeft) << c.what;
    }
}

TEST (NetworkVoiceList, TheTwoHundredFiftySixthVoiceStartsButIsNotListed)
{
    Voices v;

    // Voices 0 to 254 fill the 255 places, so voice 255 is the first to find the list full.
    for (int i = 0; i < 256; ++i)
        v.start (i, 1, 1000 + i);

    EXPECT_EQ (v.list.getNumVoices(), 255);
    EXPECT_FALSE (v.list.isPlaying (255));
    EXPECT_EQ (v.recorder().resets.back(), 255) << "the unlisted voice is still reset in the network";
}

} // namespace orvo
