/*
 * Checks nodes that write and read values in a table addressed by event id and slot. EventDataHost
 * supplies what the nodes need in order to prepare: a voice handler that leads to a tempo syncer,
 * which leads to the routing manager owning the table. In each exchange a node must first receive
 * a note, which gives it the event id, and only then is a value set or queried. Later tests run
 * the same nodes inside whole networks, checking the error codes after preparing and the exchange
 * between two networks that share one controller.
 */
#include "engine/modules/routing/GlobalRoutingManager.h"
#include "engine/modules/stretch/DllBoundaryTempoSyncer.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/routing/EventData.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

using namespace lattix;

namespace
{
/** The network's side of the event-data table: a routing manager carried by the tempo syncer. */
struct EventDataHost
{
    explicit EventDataHost (bool polyphonic) : handler (polyphonic)
    {
        // The nodes only see the handler through their specs, so this chain from handler to syncer
        // to manager is how they reach the table.
        syncer.setRoutingManager (manager.get());
        handler.setTempoSyncer (&syncer);
    }

    // The specs point to this host's handler, so the host has to outlive the nodes prepared with
    // them; the tests declare it first.
    PrepareSpecs specs() { return { 44100.0, 512, 2, &handler }; }

    // Members are destroyed in reverse order, so the handler goes before the syncer it points to,
    // and the syncer before this reference to the manager is released.
    routing::GlobalRoutingManager::Ptr manager { new routing::GlobalRoutingManager() };
    kurn::Types::DllBoundaryTempoSyncer syncer;
    VoiceIndexHandler handler;
};

// Notes differ only in their event id, so a lookup can succeed or fail for no other reason.
orvo::OrvoEvent noteOn (std::uint16_t eventId)
{
    orvo::OrvoEvent e (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1);
    e.setEventId (eventId);
    return e;
}
}

TEST (EventDataNodes, AWriterStoresItsValueForEachVoicesNoteAndAReaderFindsIt)
{
    EventDataHost host (true);
    routing::event_data_writer<256> writer;
    routing::event_data_reader<256> reader;
    writer.prepare (host.specs());
    reader.prepare (host.specs());
    writer.setSlotIndex (3.0);
    reader.setSlotIndex (3.0);

    struct Voice { int index; std::uint16_t eventId; };
    const Voice voices[] = { { 0, 17 }, { 5, 1041 }, { 9, 300 } };     // 1041 shares its row with 17

    for (auto v : voices)
    {
        // The voice must be selected before the event is handled, so that each note's id is kept
        // for its own voice. 17 and 1041 differ by 1024 and compete for one row.
        host.handler.setVoiceIndex (v.index);
        auto e = noteOn (v.eventId);
        writer.handleOrvoEvent (e);
        reader.handleOrvoEvent (e);
    }

    // every voice in scope takes the value, written under its own note's id
    host.handler.setVoiceIndex (-1);
    // Index -1 puts all voices in scope, so a single call writes once per voice.
    writer.setValue (0.625);

    double stored = 0.0;
    EXPECT_TRUE (host.manager->getEventDataValue (300, 3, stored));
    EXPECT_EQ (stored, 0.625);
    EXPECT_FALSE (host.manager->getEventDataValue (17, 3, stored)) << "the later note of the same row owns the entry";
    EXPECT_TRUE (host.manager->getEventDataValue (1041, 3, stored));

    // the reader reports on every query while its note's entry matches
    host.handler.setVoiceIndex (9);
    // The start value of -1 is not written by anyone, so reading 0.625 shows that the reader
    // filled it in.
    double v = -1.0;
    EXPECT_TRUE (reader.handleModulation (v));
    EXPECT_EQ (v, 0.625);
    EXPECT_TRUE (reader.handleModulation (v));

    // Voice 0 holds id 17, whose row now belongs to 1041. The reader has to compare the id, or it
    // would return the value of a different note.
    host.handler.setVoiceIndex (0);
    EXPECT_FALSE (reader.handleModulation (v)) << "an entry of another event is rejected";
    host.handler.setVoiceIndex (-1);
}

TEST (EventDataNodes, SlotSixteenIsSlotZeroAndAStaticReaderReportsOncePerNote)
{
    EventDataHost host (false);
    routing::event_data_writer<1> writer;
    routing::event_data_reader<1> reader;
    writer.prepare (host.specs());
    reader.prepare (host.specs());
    // The reader uses slot 0, so it finds the value only if 16 wraps round to 0.
    writer.setSlotIndex (16.0);
    reader.setSlotIndex (0.0);
    reader.setStatic (1.0);

    auto e = noteOn (42);
    writer.handleOrvoEvent (e);
    writer.setValue (0.5);
    reader.handleOrvoEvent (e);

    double v = -1.0;
    EXPECT_TRUE (reader.handleModulation (v));
    EXPECT_EQ (v, 0.5);
    EXPECT_FALSE (reader.handleModulation (v)) << "once per note-on";

    // The writer still holds id 42 from its note, so the entry is overwritten without another
    // event.
    writer.setValue (0.75);
    EXPECT_FALSE (reader.handleModulation (v)) << "the static value waits for the next note";
    // Handling the same event again is enough to rearm the reader; the id need not change.
    reader.handleOrvoEvent (e);
    EXPECT_TRUE (reader.handleModulation (v));
    EXPECT_EQ (v, 0.75);
}

TEST (EventDataNodes, PreparingNeedsAMidiContextAndARoutingManager)
{
    NodeLibrary::registerFactories();

    struct Case { bool polyphonic, withManager; const char* container; int error; };

    // Each failing row differs from a passing one in one respect. A polyphonic chain works with a
    // manager and fails without it; a monophonic network needs a midichain around the node;
    // no_midi fails even in a polyphonic network. Code 0 means no error.
    for (auto c : { Case { true, false, "container.chain", (int) Error::NoGlobalManager },
                    Case { true, true, "container.no_midi", (int) Error::NoMatchingParent },
                    Case { false, true, "container.chain", (int) Error::NoMatchingParent },
                    Case { false, true, "container.midichain", 0 },
                    Case { true, true, "container.chain", 0 } })
    {
        for (auto path : { "routing.event_data_reader", "routing.event_data_writer" })
        {
            nettest::TestNetworkHolder holder (c.polyphonic);
            // The container under test is the node's direct parent, while the outer chain stays
            // the same for every case.
            auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
                nettest::makeNode (c.container, "inner", { nettest::makeNode (path, "e") }) })));

            routing::GlobalRoutingManager::Ptr manager (new routing::GlobalRoutingManager());

            // The manager has to be in place before prepareToPlay, since preparing is what looks
            // for it.
            if (c.withManager)
                network->getTempoSyncer().setRoutingManager (manager.get());

            network->setChannelCount (2);
            network->prepareToPlay (44100.0, 512);

            auto* node = network->findNodeById ("e");
            ASSERT_NE (node, nullptr) << path;
            EXPECT_EQ ((int) network->getErrorHandler().getErrorForNode (node).code, c.error) << path << " in " << c.container;
        }
    }
}

namespace
{
/** A script processor on a controller: its networks find the controller's routing manager. */
class ControllerHolder  : public nettest::TestNetworkHolder
{
public:
    explicit ControllerHolder (orvo::MainController* m) : mc (m) {}
    orvo::MainController* getMainControllerForScripts() override    { return mc; }

    // Not owned: the controller must outlive the holder, so the test declares it first.
    orvo::MainController* mc;
};
}

// A writer in one hosted network and a script both write the controller's event-data table; a
// reader in another hosted network reads what they set for its note's event.
TEST (EventDataNodes, AReaderInAHostedNetworkReadsWhatAWriterOrAScriptSet)
{
    NodeLibrary::registerFactories();
    orvo::testing::TestMainController mc;

    ControllerHolder writerHolder (&mc), readerHolder (&mc);
    auto* writerNetwork = writerHolder.getOrCreate (nettest::makeNetwork ("w", nettest::makeNode ("container.midichain", "w", {
        nettest::makeNode ("routing.event_data_writer", "writer") })));

    // the manager made after the networks (a script's Engine.getGlobalRoutingManager()) is
    // found when they are prepared
    auto manager = routing::GlobalRoutingManager::getOrCreate (&mc);
    // This network is made after the manager and the writer's before it, so both orders of
    // creation are covered.
    auto* readerNetwork = readerHolder.getOrCreate (nettest::makeNetwork ("r", nettest::makeNode ("container.midichain", "r", {
        nettest::makeNode ("routing.event_data_reader", "reader") })));

    for (auto* n : { writerNetwork, readerNetwork })
    {
        n->setChannelCount (2);
        n->prepareToPlay (44100.0, 512);
    }

    auto* writerNode = writerNetwork->findNodeById ("writer");
    auto* readerNode = dynamic_cast<InterpretedModNode*> (readerNetwork->findNodeById ("reader"));
    ASSERT_NE (writerNode, nullptr);
    ASSERT_NE (readerNode, nullptr);
    EXPECT_EQ ((int) writerNetwork->getErrorHandler().getErrorForNode (writerNode).code, 0);
    EXPECT_EQ ((int) readerNetwork->getErrorHandler().getErrorForNode (readerNode).code, 0);
    // static_cast checks nothing, so the single-voice type named here must be the one the factory
    // created for this network.
    auto& reader = *static_cast<routing::event_data_reader<1>*> (readerNode->getObjectPtr());

    // what a script's setEventData wrote
    manager->setEventData (5, 0, 0.6);
    auto first = noteOn (5);
    readerNetwork->handleOrvoEvent (first);
    double v = 0.0;
    ASSERT_TRUE (reader.handleModulation (v));
    EXPECT_DOUBLE_EQ (v, 0.6);

    // what the writer wrote for its last note
    auto second = noteOn (9);
    // The note has to come first, because the value set next is stored under the id of the
    // writer's last note.
    writerNetwork->handleOrvoEvent (second);
    writerNode->getParameterFromIndex (1)->setValueSync (0.25);
    // The reader last saw event 5; without a note carrying id 9 it would go on looking up the
    // script's 0.6.
    auto sameNote = noteOn (9);
    readerNetwork->handleOrvoEvent (sameNote);
    ASSERT_TRUE (reader.handleModulation (v));
    EXPECT_DOUBLE_EQ (v, 0.25);
}
