#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/main_controller/scripts/JavascriptProcessorBase.h"
#include "tests/engine/processors/support/ChainsTestModules.h"
#include "tests/engine/processors/support/MidiplayerTestFixture.h"
#include "tests/support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using Type = OrvoEvent::Type;
using testing::ChainsTestMidiProcessor;

OrvoEvent makeEvent (Type type, int number, juce::uint16 eventId, int timestamp)
{
    OrvoEvent e (type, number, 100, 1);
    e.setEventId (eventId);
    e.setTimeStamp (timestamp);
    return e;
}

// Ignored events are included, as ignoring an event does not take it out of the buffer.
std::vector<OrvoEvent> eventsOf (const OrvoEventBuffer& buffer)
{
    std::vector<OrvoEvent> events;

    for (int i = 0; i < buffer.getNumUsed(); ++i)
        events.push_back (buffer.getEvent (i));

    return events;
}

/** The first event of the type and id in the buffer, or an Empty record. */
OrvoEvent find (const OrvoEventBuffer& buffer, Type type, juce::uint16 eventId)
{
    // Ignored events match too, so callers can check isIgnored on the result.
    for (const auto& e : eventsOf (buffer))
        if (e.getType() == type && e.getEventId() == eventId)
            return e;

    return {};
}

class MidiChainTest  : public ::testing::Test
{
protected:
    static constexpr int blockSize = 512;

    MidiChainTest()
    {
        // Prepared before any processor is added; the handler passes these settings on to
        // processors added later.
        chain.prepareToPlay (44100.0, blockSize);
    }

    ~MidiChainTest() override
    {
        // The root owns the chain, so the chain reference must not be used from here on. Deleting
        // it now, and not with the other members, lets the message loop run afterwards while the
        // controller still exists.
        root.reset();
        testing::runMessageLoopFor (50);
    }

    // The handler takes ownership, so the returned pointer is valid only until the processor is
    // removed with deletion or the chain goes away. A null sibling appends.
    ChainsTestMidiProcessor* addProcessor (const juce::String& id, std::function<void (OrvoEvent&)> onEvent = {},
                                           Processor* sibling = nullptr)
    {
        auto* p = new ChainsTestMidiProcessor (&mc, id);
        p->onEvent = std::move (onEvent);
        chain.getHandler()->add (p, sibling);
        return p;
    }

    // The null sibling does not put it last: whole-buffer processors are placed ahead of the
    // per-event ones.
    ChainsTestMidiProcessor* addWholeBufferProcessor (const juce::String& id, std::function<void (OrvoEventBuffer&, int)> onBuffer)
    {
        auto* p = new ChainsTestMidiProcessor (&mc, id);
        p->onBuffer = std::move (onBuffer);
        chain.getHandler()->add (p, nullptr);
        return p;
    }

    juce::StringArray processorIds() const
    {
        juce::StringArray ids;

        for (int i = 0; i < chain.getHandler()->getNumProcessors(); ++i)
            ids.add (chain.getHandler()->getProcessor (i)->getId());

        return ids;
    }

    /** A processor that holds back every incoming note-on by the delay. */
    std::function<void (OrvoEvent&)> delayNoteOns (int delay)
    {
        return [this, delay] (OrvoEvent& e)
        {
            // The artificial check keeps a copy from being delayed a second time if it ever passes
            // through here.
            if (e.isNoteOn() && ! e.isArtificial())
            {
                // The copy is taken before the original is ignored, so it stays playable, and it
                // keeps the event id that ties it to its note-off.
                auto copy = e;
                copy.setArtificial();
                copy.addToTimeStamp (delay);
                chain.addArtificialEvent (copy);
                e.ignoreEvent (true);
            }
        };
    }

    testing::ChainsTestController mc;
    std::unique_ptr<testing::ChainsTestModule> root = std::make_unique<testing::ChainsTestModule> (&mc, "Root");
    // Bound to an object inside the root, so it has to be declared after it.
    MidiProcessorChain& chain = root->getMidiChain();
};

} // namespace

//==============================================================================
TEST_F (MidiChainTest, ProcessorsRunInOrderAndAnIgnoredEventStopsThere)
{
    // Note 60 becomes 61 here and is then ignored by the filter, while 70 becomes 71 and passes.
    // The filter matches 61, so it would catch nothing if it ran before the transposer.
    auto* transpose = addProcessor ("Transpose", [] (OrvoEvent& e) { e.setNoteNumber (e.getNoteNumber() + 1); });
    addProcessor ("Filter", [] (OrvoEvent& e) { if (e.getNoteNumber() == 61) e.ignoreEvent (true); });
    auto* last = addProcessor ("Last");

    OrvoEventBuffer buffer;
    buffer.addEvent (makeEvent (Type::NoteOn, 60, 1, 0));
    buffer.addEvent (makeEvent (Type::NoteOn, 70, 2, 8));

    chain.renderNextEventBuffer (buffer, blockSize);

    EXPECT_EQ (transpose->numEventsSeen, 2);
    EXPECT_EQ (last->numEventsSeen, 1);

    // The ignored event keeps its slot and the changes made to it before it was stopped.
    const auto events = eventsOf (buffer);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_TRUE (events[0].isIgnored());
    EXPECT_EQ (events[0].getNoteNumber(), 61);
    EXPECT_FALSE (events[1].isIgnored());
    EXPECT_EQ (events[1].getNoteNumber(), 71);
}

TEST_F (MidiChainTest, ArtificialEventsEnterTheStreamInTheBlockOfTheirTimestamp)
{
    // The block is the timestamp divided by 512 and the position is the remainder: 1100 gives
    // block 2 and 1100 - 1024 = 76. The pair 511 and 512 pins the border between two blocks.
    struct Case { int timestamp; int block; int position; };

    const Case cases[] = {
        { 100, 0, 100 },
        { 511, 0, 511 },
        { 512, 1, 0 },
        { 600, 1, 88 },
        { 1100, 2, 76 },
    };

    for (const auto& c : cases)
    {
        auto* source = addProcessor ("Source", [this, &c] (OrvoEvent& e)
        {
            if (e.isNoteOn())
                chain.addArtificialEvent (makeEvent (Type::Controller, 1, 99, c.timestamp));
        });

        OrvoEventBuffer buffer;
        // Only the first block has a note-on. The buffer is cleared after each render, so an event
        // found in a later block came from the chain.
        buffer.addEvent (makeEvent (Type::NoteOn, 60, 1, 0));

        for (int block = 0; block <= 2; ++block)
        {
            chain.renderNextEventBuffer (buffer, blockSize);

            const auto e = find (buffer, Type::Controller, 99);

            if (block == c.block)
            {
                EXPECT_EQ (e.getTimeStamp(), c.position) << c.timestamp;
            }
            else
            {
                EXPECT_TRUE (e.isEmpty()) << c.timestamp << " in block " << block;
            }

            buffer.clear();
        }

        // Events added during a block go through no processor.
        EXPECT_EQ (source->numEventsSeen, 1);
        // The callback refers to this case, and a source left in place would add its event again
        // in the next one.
        chain.getHandler()->remove (source, true);
    }
}

TEST_F (MidiChainTest, EventsMovedPastTheBlockWaitForTheNextBlock)
{
    // Sample 700 is past the 512 samples of the block, so the event is taken out of the buffer and
    // shows up in the next block at 700 - 512 = 188. Had it passed through this callback again
    // there, it would have been moved back to 700.
    addProcessor ("Mover", [] (OrvoEvent& e) { if (e.isNoteOn()) e.setTimeStamp (700); });

    OrvoEventBuffer buffer;
    buffer.addEvent (makeEvent (Type::NoteOn, 60, 1, 0));

    chain.renderNextEventBuffer (buffer, blockSize);
    EXPECT_TRUE (buffer.isEmpty());
    EXPECT_EQ (chain.getFutureEventBuffer().getNumUsed(), 1);

    chain.renderNextEventBuffer (buffer, blockSize);
    ASSERT_EQ (buffer.getNumUsed(), 1);
    EXPECT_EQ (buffer.getEvent (0).getTimeStamp(), 188);
    EXPECT_TRUE (chain.getFutureEventBuffer().isEmpty());
}

TEST_F (MidiChainTest, EventsOfWholeBufferProcessorsSnapToTheRasterWithinTheBlock)
{
    struct Case { int timestamp; int expected; };
    // The raster is 8 samples and the block 16. Timestamp 5 goes up to 8 and 3 down to 0, but 13
    // stays at 8 because its nearest step, 16, is already outside the block.
    const Case cases[] = { { 13, 8 }, { 12, 8 }, { 3, 0 }, { 5, 8 }, { 8, 8 } };

    int placedTimestamp = 0;
    // The callback reads the timestamp by reference, so one processor serves all cases.
    auto* whole = addWholeBufferProcessor ("Player", [&] (OrvoEventBuffer& b, int)
    {
        b.addEvent (makeEvent (Type::NoteOn, 64, 3, placedTimestamp));
    });

    auto* after = addProcessor ("After");

    for (const auto& c : cases)
    {
        placedTimestamp = c.timestamp;

        OrvoEventBuffer buffer;
        chain.renderNextEventBuffer (buffer, 16);

        ASSERT_EQ (buffer.getNumUsed(), 1) << c.timestamp;
        EXPECT_EQ (buffer.getEvent (0).getTimeStamp(), c.expected) << c.timestamp;
    }

    // The placed events then pass through every processor like any other.
    EXPECT_EQ (whole->numEventsSeen, (int) std::size (cases));
    // One placed event per block also passes through the per-event processor that was added later.
    EXPECT_EQ (after->numEventsSeen, (int) std::size (cases));
}

TEST_F (MidiChainTest, NoteOffBeforeItsDelayedNoteOnCancelsBothOnlyWhenFixed)
{
    for (const bool fixed : { true, false })
    {
        // The note-on at 0 is held back to 1000, which is 488 in the second block. The note-off
        // arrives in that block at 200, so it comes before its own note-on.
        auto* delay = addProcessor ("Delay", delayNoteOns (1000));
        chain.setFixNoteOnAfterNoteOff (fixed);

        OrvoEventBuffer buffer;
        buffer.addEvent (makeEvent (Type::NoteOn, 60, 5, 0));
        chain.renderNextEventBuffer (buffer, blockSize);

        // Drops the ignored original, so the search below can only find the delayed copy.
        buffer.clear();
        buffer.addEvent (makeEvent (Type::NoteOff, 60, 5, 200));
        chain.renderNextEventBuffer (buffer, blockSize);

        const auto noteOff = find (buffer, Type::NoteOff, 5);
        const auto noteOn = find (buffer, Type::NoteOn, 5);

        ASSERT_FALSE (noteOff.isEmpty());
        ASSERT_FALSE (noteOn.isEmpty());
        EXPECT_EQ (noteOff.getTimeStamp(), 200);
        EXPECT_EQ (noteOn.getTimeStamp(), 488);
        // With the fix, both events stay in the buffer but are marked as ignored. Without it, both
        // go out in the wrong order.
        EXPECT_EQ (noteOff.isIgnored(), fixed);
        EXPECT_EQ (noteOn.isIgnored(), fixed);

        // The next pass adds its own delay; two in the chain would be a different test.
        chain.getHandler()->remove (delay, true);
    }
}

TEST_F (MidiChainTest, ArtificialNoteOffBeforeItsDelayedNoteOnIsDroppedWhenFixed)
{
    chain.setFixNoteOnAfterNoteOff (true);

    auto delayOn = delayNoteOns (1000);
    // Here the note-off is replaced by an artificial copy too. It is due at 200 in the first
    // block, while its note-on waits until 1000, so the pair is split over two blocks and cannot
    // be matched within one buffer.
    addProcessor ("Script", [&] (OrvoEvent& e)
    {
        delayOn (e);

        if (e.isNoteOff() && ! e.isArtificial())
        {
            auto copy = e;
            copy.setArtificial();
            chain.addArtificialEvent (copy);
            e.ignoreEvent (true);
        }
    });

    OrvoEventBuffer buffer;
    buffer.addEvent (makeEvent (Type::NoteOn, 60, 5, 0));
    buffer.addEvent (makeEvent (Type::NoteOff, 60, 5, 200));

    std::vector<OrvoEvent> played;

    // Three blocks reach sample 1535, well past the delayed note-on at 1000, so a note that
    // survived would have been collected.
    for (int block = 0; block < 3; ++block)
    {
        chain.renderNextEventBuffer (buffer, blockSize);

        for (const auto& e : eventsOf (buffer))
            if (! e.isIgnored())
                played.push_back (e);

        buffer.clear();
    }

    // A note-on left over here would sound with no note-off to end it.
    EXPECT_TRUE (played.empty());
}

TEST_F (MidiChainTest, AttachedNotesReceiveCopiesOfTheSourceNoteOffOnce)
{
    chain.setFixNoteOnAfterNoteOff (true);
    // The table exists only while the fix is on; switching it off at the end makes the getter
    // return null, so the pointer must not be kept beyond that.
    auto* table = chain.getAttachedNoteTable();
    ASSERT_NE (table, nullptr);

    // The source id comes first, then the attached one. Both attachments to 5 share one entry, so
    // the table has two entries, not three.
    EXPECT_TRUE (table->attachNote (5, 9));
    EXPECT_TRUE (table->attachNote (5, 10));
    EXPECT_TRUE (table->attachNote (6, 11));

    OrvoEventBuffer buffer;
    buffer.addEvent (makeEvent (Type::NoteOff, 60, 5, 16));
    chain.renderNextEventBuffer (buffer, blockSize);

    // Each copy has the id of the attached note but takes its time and note number from the
    // source's note-off.
    for (const juce::uint16 attached : { 9, 10 })
    {
        const auto copy = find (buffer, Type::NoteOff, attached);
        ASSERT_FALSE (copy.isEmpty()) << attached;
        EXPECT_TRUE (copy.isArtificial());
        EXPECT_EQ (copy.getTimeStamp(), 16);
        EXPECT_EQ (copy.getNoteNumber(), 60);
    }

    // The source's entry is gone; the last entry took its place.
    ASSERT_EQ (table->getNumEntries(), 1);
    EXPECT_EQ (table->getEntry (0).sourceId, 6);

    // The entry was used up by the first note-off, so a repeated one adds no copies and stays
    // alone in the buffer.
    buffer.clear();
    buffer.addEvent (makeEvent (Type::NoteOff, 60, 5, 16));
    chain.renderNextEventBuffer (buffer, blockSize);
    EXPECT_EQ (buffer.getNumUsed(), 1);

    chain.setFixNoteOnAfterNoteOff (false);
    EXPECT_EQ (chain.getAttachedNoteTable(), nullptr);
}

TEST (MidiProcessorChainAttachedNotes, FullEntriesAndAFullTableRefuseAttachments)
{
    MidiProcessorChain::AttachedNoteTable table;

    // Fills the single entry of source 1, so the refusal that follows comes from the entry limit
    // and not from the table.
    for (int i = 0; i < MidiProcessorChain::AttachedNoteTable::numAttachedPerEntry; ++i)
        EXPECT_TRUE (table.attachNote (1, (juce::uint16) (100 + i)));

    EXPECT_FALSE (table.attachNote (1, 999));

    // Each new source id takes a new entry. Source 1 is already there, so ids 2 to 255 bring the
    // table to 255 entries; the attached id 7 may repeat across sources.
    for (int source = 2; table.getNumEntries() < 255; ++source)
        ASSERT_TRUE (table.attachNote ((juce::uint16) source, 7));

    EXPECT_FALSE (table.attachNote (5000, 7));
    EXPECT_EQ (table.getNumEntries(), 255);

    // An existing entry still takes ids while the table is full.
    EXPECT_TRUE (table.attachNote (2, 8));
}

TEST_F (MidiChainTest, BypassSwallowsTimerEventsOnly)
{
    auto* timerOwner = addProcessor ("Timer");
    // A timer event names a slot. Slot 2 belongs to this processor, so its events are swallowed
    // while it is bypassed, and slot 3 passes on.
    timerOwner->setTimerSlotIndex (2);
    timerOwner->setBypassed (true, dispatch::DispatchType::ignore);
    auto* other = addProcessor ("Other");

    struct Case { bool chainBypassed; OrvoEvent event; bool ignored; int seenByOther; };

    // A bypassed owner stops only the timer of its own slot. A bypassed chain ignores the timer
    // event of slot 3 as well, but leaves a note-on unchanged and shows it to no processor, so the
    // note can still play.
    const Case cases[] = {
        { false, OrvoEvent::createTimerEvent (2, 0), true,  0 },
        { false, OrvoEvent::createTimerEvent (3, 0), false, 1 },
        { false, makeEvent (Type::NoteOn, 60, 1, 0), false, 1 },
        { true,  OrvoEvent::createTimerEvent (3, 0), true,  0 },
        { true,  makeEvent (Type::NoteOn, 60, 1, 0), false, 0 },
    };

    for (const auto& c : cases)
    {
        chain.setBypassed (c.chainBypassed, dispatch::DispatchType::ignore);
        other->numEventsSeen = 0;

        auto e = c.event;
        const auto before = e;
        chain.processEvent (e);

        EXPECT_EQ (e.isIgnored(), c.ignored) << e.toDebugString();
        EXPECT_EQ (other->numEventsSeen, c.seenByOther) << e.toDebugString();

        if (! c.ignored)
        {
            // Passing an event on must not alter it, which the ignored flag alone would not show.
            EXPECT_EQ (e, before);
        }
    }

    // Holds over all cases: the bypassed owner never sees an event, not even the timer that is
    // ignored on its behalf.
    EXPECT_EQ (timerOwner->numEventsSeen, 0);
}

TEST_F (MidiChainTest, PendingArtificialEventsCanBeMoved)
{
    // At 600 the event would belong to the second block. Moving it to 40 brings it into the first,
    // and the unknown id 8 is refused without touching it.
    chain.addArtificialEvent (makeEvent (Type::NoteOn, 60, 7, 600));

    EXPECT_FALSE (chain.setArtificialTimestamp (8, 40));
    EXPECT_TRUE (chain.setArtificialTimestamp (7, 40));

    // Without an owner synth a processor has no chain to reach.
    ChainsTestMidiProcessor loose (&mc, "Loose");
    EXPECT_FALSE (loose.setArtificialTimestamp (7, 0));

    OrvoEventBuffer buffer;
    chain.renderNextEventBuffer (buffer, blockSize);

    ASSERT_EQ (buffer.getNumUsed(), 1);
    EXPECT_EQ (buffer.getEvent (0).getTimeStamp(), 40);
}

//==============================================================================
TEST_F (MidiChainTest, HandlerInsertsBeforeTheSiblingOrAtTheEnd)
{
    auto* a = addProcessor ("A");
    auto* b = addProcessor ("B");
    addProcessor ("BeforeB", {}, b);
    ChainsTestMidiProcessor outsider (&mc, "Outsider");
    // A sibling that is not in this chain counts as no sibling, so the processor goes to the end.
    addProcessor ("End", {}, &outsider);
    addProcessor ("First", {}, a);

    EXPECT_EQ (processorIds(), juce::StringArray ({ "First", "A", "BeforeB", "B", "End" }));
}

TEST_F (MidiChainTest, WholeBufferProcessorsRunFirstUntilRemoved)
{
    int calls = 0;
    addProcessor ("A");
    addProcessor ("B");
    // Added after A and B but placed before them; W1 and W2 keep the order in which they were
    // added.
    auto* w1 = addWholeBufferProcessor ("W1", [&] (OrvoEventBuffer&, int) { ++calls; });
    addWholeBufferProcessor ("W2", [&] (OrvoEventBuffer&, int) { ++calls; });

    EXPECT_EQ (processorIds(), juce::StringArray ({ "W1", "W2", "A", "B" }));

    OrvoEventBuffer buffer;
    chain.renderNextEventBuffer (buffer, blockSize);
    EXPECT_EQ (calls, 2);

    chain.getHandler()->remove (w1, true);
    chain.renderNextEventBuffer (buffer, blockSize);
    // Only W2 is left to call, so the second render adds one to the two calls of the first.
    EXPECT_EQ (calls, 3);
}

TEST_F (MidiChainTest, AddedProcessorsArePreparedLinkedAndTakeTheLiveFlag)
{
    // Set before the processor is added, so the flag can only reach it through the add.
    root->setLive (true);
    auto* p = addProcessor ("P");

    EXPECT_EQ (p->getSampleRate(), 44100.0);
    EXPECT_EQ (p->getBlockSize(), blockSize);
    EXPECT_EQ (p->findAncestor (false), &chain);
    EXPECT_TRUE (p->isLive());

    // Preparing the chain again must also reach processors that are already in it.
    chain.prepareToPlay (48000.0, 256);
    EXPECT_EQ (p->getSampleRate(), 48000.0);

    // Removing with false leaves the processor alive and its ownership with the caller, so this
    // pointer now deletes it. The live flag is cleared on removal all the same.
    std::unique_ptr<Processor> removed (p);
    chain.getHandler()->remove (p, false);
    EXPECT_FALSE (p->isLive());
    EXPECT_EQ (chain.getHandler()->getNumProcessors(), 0);
}

namespace
{
/** A script MIDI processor stand-in that counts the compiles it is asked for. */
struct CountingScriptProcessor  : public ChainsTestMidiProcessor,
                                  public JavascriptProcessorBase
{
    using ChainsTestMidiProcessor::ChainsTestMidiProcessor;

    int getNumWatchedFiles() const override             { return 0; }
    juce::File getWatchedFile (int) const override      { return {}; }
    void setCallStackEnabled (bool) override {}
    // Counts the request and never calls the callback, so adding a script must not depend on the
    // compile finishing.
    void compileScript (const CompileCallback&) override { ++numCompiles; }

    int numCompiles = 0;
};
} // namespace

TEST_F (MidiChainTest, AnAddedScriptProcessorIsCompiledUnlessATreeBuildCompilesItLater)
{
    auto* script = new CountingScriptProcessor (&mc, "Script");
    chain.getHandler()->add (script, nullptr);
    EXPECT_EQ (script->numCompiles, 1);

    auto* plain = addProcessor ("Plain");
    EXPECT_NE (plain, nullptr);

    // The flag matters at the moment of adding. Clearing it afterwards does not make up for the
    // skipped compile, so the count stays at 0.
    mc.setCompilationDeferred (true);
    auto* deferred = new CountingScriptProcessor (&mc, "Deferred");
    chain.getHandler()->add (deferred, nullptr);
    mc.setCompilationDeferred (false);

    EXPECT_EQ (deferred->numCompiles, 0);
    EXPECT_EQ (script->numCompiles, 1);
}

TEST_F (MidiChainTest, ListenersHearOfRemovalWhileTheProcessorIsStillThere)
{
    struct Listener  : public Chain::Handler::Listener
    {
        void processorChanged (Chain::Handler::EventType t, Processor* p) override
        {
            // Writes the event type, the id or a dash for null, and the number of processors at
            // the time of the call, which shows whether the list had already changed.
            log.add (juce::String ((int) t) + ":" + (p != nullptr ? p->getId() : "-") + ":"
                       + juce::String (handler->getNumProcessors()));
        }

        Chain::Handler* handler = nullptr;
        juce::StringArray log;
    } listener;

    // Must be set before the first add, as the callback uses this pointer.
    listener.handler = chain.getHandler();
    chain.getHandler()->addListener (&listener);

    auto* p = addProcessor ("P");
    // A weak reference turns null when its object is deleted, which proves that clear deletes the
    // processors and does not merely detach them.
    juce::WeakReference<Processor> second = addProcessor ("Q");
    chain.getHandler()->remove (p, true);
    chain.getHandler()->clear();

    // Adding reports after the change, so the counts are 1 and 2. Removing P reports while both
    // are still listed, hence 1:P:2, and clear sends one event with no processor while Q is still
    // there, hence 3:-:1.
    EXPECT_EQ (listener.log, juce::StringArray ({ "0:P:1", "0:Q:2", "1:P:2", "3:-:1" }));
    EXPECT_EQ (second.get(), nullptr);
    EXPECT_EQ (chain.getHandler()->getNumProcessors(), 0);
}

//==============================================================================
TEST_F (MidiChainTest, NewChainStartsHiddenWithItsOwnIdentity)
{
    // Built directly and not taken from the root, so it has the root as its parent but no owner
    // synth.
    MidiProcessorChain fresh (&mc, "Midi Processor", root.get());

    EXPECT_FALSE (fresh.getEditorState (Processor::Visible));
    EXPECT_EQ (fresh.getType(), juce::Identifier ("MidiProcessorChain"));
    EXPECT_EQ (fresh.getName(), "Midi Processor Chain");
    EXPECT_EQ (fresh.getParentProcessor(), root.get());
    EXPECT_EQ (fresh.getOwnerSynth(), nullptr);
    EXPECT_FLOAT_EQ (fresh.getAttribute (3), 1.0f);
    EXPECT_NE (dynamic_cast<MidiProcessorFactoryType*> (fresh.getFactoryType()), nullptr);
}

TEST_F (MidiChainTest, FactoryListsTheBuiltInTypesInOrder)
{
    MidiProcessorFactoryType factory (root.get());

    struct Expected { const char* type; const char* name; };
    // The order is part of the contract, because menu ids and the index given to createProcessor
    // follow the position in this list.
    const Expected expected[] = { { "ScriptProcessor", "Script Processor" }, { "Transposer", "Transposer" },
                                  { "MidiPlayer", "MIDI Player" }, { "ChokeGroupProcessor", "Choke Group Processor" } };

    const auto& types = factory.listTypes();
    ASSERT_EQ (types.size(), (int) std::size (expected));

    for (int i = 0; i < types.size(); ++i)
    {
        EXPECT_EQ (types[i].type, juce::Identifier (expected[i].type));
        EXPECT_EQ (types[i].name, expected[i].name);
    }

    juce::PopupMenu menu;
    // Items get consecutive ids from 20, and the return value is the next free one: 20 + 4 = 24.
    EXPECT_EQ (factory.addTypesToMenu (menu, 20), 24);

    juce::PopupMenu::MenuItemIterator it (menu);
    int nextId = 20;

    while (it.next())
    {
        EXPECT_EQ (it.getItem().itemID, nextId);
        EXPECT_EQ (it.getItem().text, expected[nextId - 20].name);
        ++nextId;
    }

    EXPECT_EQ (nextId, 24);
    // One below the first index and one past the last; both give null.
    EXPECT_EQ (factory.createProcessor (-1, "x"), nullptr);
    EXPECT_EQ (factory.createProcessor (4, "x"), nullptr);
}

//==============================================================================
class MidiProcessorFactoryTypeTest  : public testing::midiplayer::PlayerTest {};

TEST_F (MidiProcessorFactoryTypeTest, ASavedTreeWithAMidiPlayerIsRebuiltAsItWasSaved)
{
    addNotes ({ { 60, 0.0, 480.0 }, { 64, 960.0, 1920.0 } });
    player->setAttribute (MidiPlayer::PlaybackSpeed, 2.0f, dispatch::DispatchType::sync);
    player->setAttribute (MidiPlayer::LoopEnabled, 0.0f, dispatch::DispatchType::sync);

    const auto saved = synth->exportState();

    // Uses the same id as the saved synth, so that the exported trees can be equal.
    testing::SynthTestSynth rebuilt (&mc, "Synth");
    rebuilt.restoreState (saved);

    auto* rebuiltPlayer = dynamic_cast<MidiPlayer*> (rebuilt.getMidiProcessorChain()->getChildProcessor (0));
    ASSERT_NE (rebuiltPlayer, nullptr);
    EXPECT_EQ (rebuiltPlayer->getId(), "Player");
    EXPECT_EQ (rebuiltPlayer->getOwnerSynth(), &rebuilt);
    EXPECT_EQ (rebuiltPlayer->getNumSequences(), 1);

    // Compares the whole tree, so it also covers the notes and attributes that are not read back
    // one by one.
    EXPECT_EQ (rebuilt.exportState().toXmlString(), saved.toXmlString());
}

} // namespace orvo
