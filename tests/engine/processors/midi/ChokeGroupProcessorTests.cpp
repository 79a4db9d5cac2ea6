/*
 * Feeds single events to ChokeGroupProcessor and checks which note-ons it ignores, how many active
 * notes and pending note-offs it counts, and how a note-on in one member empties the counts of the
 * others in its group. The fixture makes processors with the factory of the synth's MIDI chain but
 * keeps them in its own vector, so tests call processEvent directly and no block is rendered.
 * Members of a group reach each other through the event id handler of the shared controller, where
 * they are counted as choke listeners. Further tests cover attribute limits and saving and
 * restoring state.
 */
#include "engine/processors/midi/ChokeGroupProcessor.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "tests/engine/processors/support/SynthTestModules.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvo
{
namespace choke_group_tests
{

// Comparing the binary form is stricter than comparing values, as the order and the stored type of
// the properties count too.
juce::MemoryBlock toBytes (const juce::ValueTree& v)
{
    juce::MemoryOutputStream out;
    v.writeToStream (out);
    return out.getMemoryBlock();
}

// The transpose amount is kept apart from the note number: noteOn (40, 1, 10) still carries note
// 40 but plays 50.
OrvoEvent noteOn (int note, juce::uint16 eventId, int transpose = 0)
{
    OrvoEvent e (OrvoEvent::Type::NoteOn, note, 100, 1);
    e.setEventId (eventId);
    e.setTransposeAmount (transpose);
    return e;
}

OrvoEvent noteOff (int note, juce::uint16 eventId)
{
    OrvoEvent e (OrvoEvent::Type::NoteOff, note, 0, 1);
    e.setEventId (eventId);
    return e;
}

// Controller 64 is the sustain pedal in the MIDI standard.
OrvoEvent sustain (int value)
{
    return OrvoEvent (OrvoEvent::Type::Controller, 64, value, 1);
}

class ChokeGroupTest  : public ::testing::Test
{
protected:
    ~ChokeGroupTest() override
    {
        // Explicit resets put these deletions before the message loop run, while the controller
        // still exists. Left to the member destructors, they would happen after it.
        processors.clear();
        synth.reset();
        testing::runMessageLoopFor (20);
    }

    // The vector holds pointers, so a returned reference stays valid when later calls make the
    // vector grow. The processor is not added to the chain's handler; the fixture owns it.
    ChokeGroupProcessor& create (int group = 0)
    {
        auto p = synth->getMidiProcessorChain()->getFactoryType()->createFromType ("ChokeGroupProcessor", "Choke");
        auto* c = dynamic_cast<ChokeGroupProcessor*> (p.release());
        jassert (c != nullptr);
        c->setAttribute (ChokeGroupProcessor::ChokeGroup, (float) group, dispatch::DispatchType::ignore);
        processors.emplace_back (c);
        return *c;
    }

    // The controller is declared first because the synth is built with its address, and members
    // are destroyed in reverse order.
    testing::TestMainController mc;
    std::unique_ptr<testing::SynthTestSynth> synth = std::make_unique<testing::SynthTestSynth> (&mc, "Synth");
    std::vector<std::unique_ptr<ChokeGroupProcessor>> processors;
};

//==============================================================================
TEST_F (ChokeGroupTest, OnlyNoteOnsFromLoKeyUpToButNotIncludingHiKeySound)
{
    // The key test uses note plus transpose, and hiKey itself is outside the range. With 36..48,
    // note 47 passes and 48 is ignored; note 30 transposed by 10 plays 40 and passes, although 30
    // alone lies below the range.
    struct Case { int loKey; int hiKey; int note; int transpose; bool ignored; };

    // -1 keeps the bound of a new processor.
    const Case cases[] = {
        { -1, -1, 127, 0,  true },
        { -1, -1, 126, 0,  false },
        { -1, -1, 0,   0,  false },
        { -1, -1, 60,  0,  false },
        { 36, 48, 48,  0,  true },
        { 36, 48, 47,  0,  false },
        { 36, 48, 36,  0,  false },
        { 36, 48, 49,  0,  true },
        { 36, 48, 35,  0,  true },
        { 36, 48, 40,  10, true },     // the played note is 50
        { 36, 48, 30,  10, false },
        { 36, 48, 38,  10, true },     // the played note is 48
    };

    for (const auto& c : cases)
    {
        // Group 0 shows that the key range filters notes even when the processor belongs to no
        // group.
        for (int group : { 0, 3 })
        {
            auto& p = create (group);

            if (c.loKey >= 0)
            {
                p.setAttribute (ChokeGroupProcessor::LoKey, (float) c.loKey, dispatch::DispatchType::ignore);
                p.setAttribute (ChokeGroupProcessor::HiKey, (float) c.hiKey, dispatch::DispatchType::ignore);
            }

            auto e = noteOn (c.note, 1, c.transpose);
            p.processEvent (e);
            EXPECT_EQ (e.isIgnored(), c.ignored) << c.loKey << ".." << c.hiKey << " note " << c.note << "+" << c.transpose << " group " << group;
            // A note is counted only if it passed the key range and the processor has a group, so
            // group 0 stays at zero throughout.
            EXPECT_EQ (p.getNumActiveNotes(), (group != 0 && ! c.ignored) ? 1 : 0);
        }
    }
}

TEST_F (ChokeGroupTest, KeyBoundsThatCrossMoveTheOtherBound)
{
    auto& p = create();
    p.setAttribute (ChokeGroupProcessor::HiKey, 40.0f, dispatch::DispatchType::ignore);
    // The bound written last wins: LoKey 50 is above HiKey 40, so HiKey is pushed up to 50. Below,
    // HiKey 20 pulls LoKey down from 50 to 20.
    p.setAttribute (ChokeGroupProcessor::LoKey, 50.0f, dispatch::DispatchType::ignore);
    EXPECT_FLOAT_EQ (p.getAttribute (ChokeGroupProcessor::HiKey), 50.0f);

    p.setAttribute (ChokeGroupProcessor::HiKey, 20.0f, dispatch::DispatchType::ignore);
    EXPECT_FLOAT_EQ (p.getAttribute (ChokeGroupProcessor::LoKey), 20.0f);

    // Group numbers are limited to 16, so 40 is stored as 16.
    p.setAttribute (ChokeGroupProcessor::ChokeGroup, 40.0f, dispatch::DispatchType::ignore);
    EXPECT_FLOAT_EQ (p.getAttribute (ChokeGroupProcessor::ChokeGroup), 16.0f);
}

TEST_F (ChokeGroupTest, ANoteOnEmptiesTheListsOfTheOtherMembersOfItsGroupOnly)
{
    auto& sender = create (3);
    auto& sameGroup = create (3);
    auto& otherGroup = create (4);
    auto& noGroup = create (0);

    // Two note-ons and the release of the first leave one active note and one pending note-off in
    // a processor that has a group. The pending count shows that the release is remembered
    // although no pedal event was sent.
    for (auto* p : { &sameGroup, &otherGroup, &noGroup })
    {
        auto first = noteOn (60, 1);
        auto second = noteOn (62, 2);
        auto release = noteOff (60, 1);
        p->processEvent (first);
        p->processEvent (second);
        p->processEvent (release);
    }

    EXPECT_EQ (sameGroup.getNumActiveNotes(), 1);
    EXPECT_EQ (sameGroup.getNumPendingNoteOffs(), 1);
    EXPECT_EQ (noGroup.getNumActiveNotes(), 0);

    // The sender has no notes before this event, so its count of 1 afterwards can only be this
    // note.
    auto e = noteOn (40, 9);
    sender.processEvent (e);

    EXPECT_EQ (sameGroup.getNumActiveNotes(), 0);
    EXPECT_EQ (sameGroup.getNumPendingNoteOffs(), 0);
    EXPECT_EQ (otherGroup.getNumActiveNotes(), 1);
    EXPECT_EQ (otherGroup.getNumPendingNoteOffs(), 1);
    EXPECT_EQ (sender.getNumActiveNotes(), 1) << "the sender keeps its own note";
}

TEST_F (ChokeGroupTest, ADeletedProcessorLeavesTheListOfTheGroupSoNoNoteOnWalksIt)
{
    auto& handler = mc.getEventIdHandler();
    // Counting from a baseline keeps the test independent of listeners that were registered before
    // it.
    const auto before = handler.getNumChokeListeners();

    auto& sender = create (3);
    create (3);
    auto& kept = create (3);
    EXPECT_EQ (handler.getNumChokeListeners(), before + 3);

    // Without a held note in the last member, its count of zero at the end would prove nothing.
    auto held = noteOn (60, 1);
    kept.processEvent (held);

    // Erasing shifts the pointers in the vector, not the processors, so the references to the
    // sender and the kept member stay valid.
    processors.erase (processors.begin() + 1);
    EXPECT_EQ (handler.getNumChokeListeners(), before + 2);

    auto e = noteOn (40, 2);
    sender.processEvent (e);
    EXPECT_EQ (kept.getNumActiveNotes(), 0) << "the live member is still choked";
}

TEST_F (ChokeGroupTest, ThePedalAndAllNotesOffEmptyTheLists)
{
    struct Case { OrvoEvent event; int activeAfter; int pendingAfter; };

    OrvoEvent allOff (OrvoEvent::Type::AllNotesOff, 0, 0, 1);

    // Each case starts with one active note and one pending note-off. Pedal value 65 leaves both
    // alone, 64 already counts as released and clears the pending one, and all-notes-off clears
    // both lists.
    const Case cases[] = {
        { sustain (65), 1, 1 },
        { sustain (64), 1, 0 },
        { allOff,       0, 0 },
    };

    for (const auto& c : cases)
    {
        // Processors of earlier cases stay alive in the same group and are choked by these
        // note-ons, but only the new one is checked.
        auto& p = create (2);
        auto a = noteOn (60, 1), b = noteOn (61, 2), off = noteOff (60, 1);
        p.processEvent (a);
        p.processEvent (b);
        p.processEvent (off);

        // The table is const and processEvent takes a mutable reference, so it gets a copy.
        auto e = c.event;
        p.processEvent (e);
        EXPECT_EQ (p.getNumActiveNotes(), c.activeAfter) << e.toDebugString();
        EXPECT_EQ (p.getNumPendingNoteOffs(), c.pendingAfter) << e.toDebugString();
    }
}

TEST_F (ChokeGroupTest, KeysThatAreNotNumbersOrOutOfRangeKeepAUsableRange)
{
    // Expected bounds after one write to a processor set to 36..48 in group 2. NaN leaves the old
    // value, while infinities and huge values are limited to 0..127 and may drag the other bound
    // along: LoKey 3.0e9 becomes 127 and lifts HiKey from 48 to 127. Such a value does not fit a
    // 32-bit int, so the limit has to be applied before any conversion to one.
    struct Case { int index; float value; float loKey; float hiKey; };

    const Case cases[] = {
        { ChokeGroupProcessor::LoKey,      std::numeric_limits<float>::quiet_NaN(),  36.0f,  48.0f },
        { ChokeGroupProcessor::HiKey,      std::numeric_limits<float>::quiet_NaN(),  36.0f,  48.0f },
        { ChokeGroupProcessor::HiKey,      std::numeric_limits<float>::infinity(),   36.0f,  127.0f },
        { ChokeGroupProcessor::LoKey,      -std::numeric_limits<float>::infinity(),  0.0f,   48.0f },
        { ChokeGroupProcessor::LoKey,      3.0e9f,                                   127.0f, 127.0f },
        { ChokeGroupProcessor::HiKey,      -3.0e9f,                                  0.0f,   0.0f },
        { ChokeGroupProcessor::ChokeGroup, std::numeric_limits<float>::quiet_NaN(),  36.0f,  48.0f },
    };

    for (const auto& c : cases)
    {
        auto& p = create (2);
        p.setAttribute (ChokeGroupProcessor::LoKey, 36.0f, dispatch::DispatchType::ignore);
        p.setAttribute (ChokeGroupProcessor::HiKey, 48.0f, dispatch::DispatchType::ignore);
        p.setAttribute (c.index, c.value, dispatch::DispatchType::ignore);

        EXPECT_FLOAT_EQ (p.getAttribute (ChokeGroupProcessor::LoKey), c.loKey) << c.index << " " << c.value;
        EXPECT_FLOAT_EQ (p.getAttribute (ChokeGroupProcessor::HiKey), c.hiKey) << c.index << " " << c.value;
        EXPECT_FLOAT_EQ (p.getAttribute (ChokeGroupProcessor::ChokeGroup), 2.0f) << c.index << " " << c.value;
    }
}

TEST_F (ChokeGroupTest, TheListsCountAtMost255Notes)
{
    auto& p = create (1);

    // Notes 127 at i = 127 and i = 255 fall outside the default range, which leaves 298 accepted
    // note-ons, still more than the lists can count.
    for (int i = 0; i < 300; ++i)
    {
        auto e = noteOn (i % 128, (juce::uint16) (i + 1));
        p.processEvent (e);
    }

    EXPECT_EQ (p.getNumActiveNotes(), ChokeGroupProcessor::maxNumEvents);
}

TEST_F (ChokeGroupTest, IsCreatedByItsTypeIdAndRestoresItsStateByteForByte)
{
    auto& original = create (5);
    EXPECT_EQ (original.getName(), "Choke Group Processor");
    EXPECT_EQ (original.getDescription(), "Kills notes when another choke group processor receives a note on.");
    EXPECT_EQ (original.getOwnerSynth(), synth.get());

    original.setAttribute (ChokeGroupProcessor::LoKey, 30.0f, dispatch::DispatchType::ignore);
    original.setAttribute (ChokeGroupProcessor::HiKey, 70.0f, dispatch::DispatchType::ignore);
    // The default of this attribute is 1, so a restore that skipped it would show up in the byte
    // comparison.
    original.setAttribute (ChokeGroupProcessor::KillVoice, 0.0f, dispatch::DispatchType::ignore);
    const auto state = original.exportState();

    // The copy starts in group 0 but has the same id as the original, without which the exported
    // trees could not match.
    auto& copy = create();
    copy.restoreState (state);
    EXPECT_EQ (toBytes (copy.exportState()), toBytes (state));
    EXPECT_FLOAT_EQ (copy.getAttribute (ChokeGroupProcessor::ChokeGroup), 5.0f);
}

TEST_F (ChokeGroupTest, ANewProcessorStartsAtItsDefaultsAndLetsNotesBelow127Through)
{
    auto& fresh = create();

    for (int i = 0; i < ChokeGroupProcessor::numSpecialParameters; ++i)
        EXPECT_FLOAT_EQ (fresh.getAttribute (i), fresh.getDefaultValue (i)) << i;

    EXPECT_FLOAT_EQ (fresh.getAttribute (ChokeGroupProcessor::HiKey), 127.0f);
    EXPECT_FLOAT_EQ (fresh.getAttribute (ChokeGroupProcessor::KillVoice), 1.0f);

    auto e = noteOn (126, 1);
    fresh.processEvent (e);
    EXPECT_FALSE (e.isIgnored());
}

TEST_F (ChokeGroupTest, ARestoredTreeWithoutKeysReadsEachAsZeroAndIgnoresEveryNote)
{
    // Non-zero settings first, so the zeros read later must come from the restore and are not left
    // over.
    auto& restored = create (4);
    restored.setAttribute (ChokeGroupProcessor::LoKey, 10.0f, dispatch::DispatchType::ignore);
    restored.setAttribute (ChokeGroupProcessor::HiKey, 20.0f, dispatch::DispatchType::ignore);
    restored.restoreState (juce::ValueTree ("Processor").setProperty ("Type", "ChokeGroupProcessor", nullptr)
                                                         .setProperty ("ID", "Choke", nullptr));

    for (int i = 0; i < ChokeGroupProcessor::numSpecialParameters; ++i)
        EXPECT_FLOAT_EQ (restored.getAttribute (i), 0.0f) << i;

    // With both keys at 0 the range is empty, because hiKey is excluded; even note 0 is ignored.
    for (int note : { 0, 60, 127 })
    {
        auto e = noteOn (note, (juce::uint16) (note + 1));
        restored.processEvent (e);
        EXPECT_TRUE (e.isIgnored()) << note;
    }
}

} // namespace choke_group_tests
} // namespace orvo
