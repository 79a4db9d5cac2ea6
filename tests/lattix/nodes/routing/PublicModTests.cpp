/*
 * Follows a modulation value from setValue through a shared record to the reader that takes it.
 * The node finds the record at prepare, by way of the voice handler and its tempo syncer, so a
 * record has to be published before the prepare that should pick it up. Taking a value clears its
 * changed flag, which is how the tests tell a fresh value from an old one. The last tests run the
 * same path with the node inside a network.
 */
#include "engine/modules/stretch/DllBoundaryTempoSyncer.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/routing/PublicMod.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lattix;

TEST (PublicModNode, PublishesEachNewValueOnceThroughTheOwnersRecord)
{
    kurn::Types::DllBoundaryTempoSyncer syncer;
    kurn::Types::DllBoundaryTempoSyncer::ModValue record;
    syncer.setModValue (&record);
    VoiceIndexHandler handler (false);
    handler.setTempoSyncer (&syncer);

    routing::public_mod m;
    m.prepare ({ 44100.0, 512, 2, &handler });

    // A value the node is not given here, so a take that failed to write v would show.
    float v = -1.0f;
    m.setValue (0.25);
    ASSERT_TRUE (record.takeModValue (v));
    EXPECT_EQ (v, 0.25f);
    EXPECT_FALSE (record.takeModValue (v)) << "taken once";

    // the value it already holds leaves the record untouched
    m.setValue (0.25);
    EXPECT_EQ (record.changed, 0);

    m.setValue (std::numeric_limits<double>::quiet_NaN());
    // The flag is read directly, not taken, so it stays set and has to be cleared by hand before
    // the next step.
    EXPECT_EQ (record.changed, 1);
    EXPECT_TRUE (std::isnan (record.value));

    // a NaN never equals itself, so setting it again counts as a change
    record.changed = 0;
    m.setValue (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (record.changed, 1);

    // the audio passes unchanged
    float l = 0.3f, r = -0.4f;
    m.processStereoFrame (l, r);
    EXPECT_EQ (l, 0.3f);
    EXPECT_EQ (r, -0.4f);
}

TEST (PublicModNode, KeepsTheFirstRecordAndDoesNothingWithoutOne)
{
    kurn::Types::DllBoundaryTempoSyncer syncer;
    VoiceIndexHandler handler (false);
    handler.setTempoSyncer (&syncer);

    routing::public_mod m;
    // Neither prepare offers a record: the first has no handler, the second a handler whose syncer
    // holds none yet.
    m.prepare ({ 44100.0, 512, 2, nullptr });
    m.prepare ({ 44100.0, 512, 2, &handler });
    m.setValue (0.5);     // no record published: nothing to write
    EXPECT_EQ (m.record, nullptr);

    kurn::Types::DllBoundaryTempoSyncer::ModValue first, second;
    syncer.setModValue (&first);
    m.prepare ({ 44100.0, 512, 2, &handler });
    syncer.setModValue (&second);
    // A later prepare, even with a new sample rate, does not swap the record: 0.75 lands in first
    // and second stays unchanged.
    m.prepare ({ 48000.0, 512, 2, &handler });
    m.setValue (0.75);

    EXPECT_EQ (first.value, 0.75f);
    EXPECT_EQ (second.changed, 0);
}

TEST (PublicModNode, IsCreatedByItsFactoryPath)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder (false);
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
    auto* n = dynamic_cast<InterpretedNode*> (network->createFromValueTree (false, nettest::makeNode ("routing.public_mod", "p"), true));

    ASSERT_NE (n, nullptr);
    EXPECT_EQ (n->getNodeDescription(), "Creates a modulation signal slot in the compiled node / nested network");
    ASSERT_EQ (n->getNumParameters(), 1);
    EXPECT_EQ (n->getParameterFromIndex (0)->getId(), "Value");
}

// The network publishes its record: a public modulation node's value reaches the network's
// modulation output once per change.
TEST (PublicModNode, AValueInAHostedNetworkReachesTheNetworksModulationOutput)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder (false);
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("routing.public_mod", "p") })));
    network->setChannelCount (2);
    // Preparing comes before the value is set, since a node without a record has nowhere to write.
    network->prepareToPlay (44100.0, 512);

    auto* node = network->findNodeById ("p");
    ASSERT_NE (node, nullptr);

    double v = -1.0;
    // Creating and preparing the network leaves no value pending.
    EXPECT_FALSE (network->takeModValue (v));
    // 0.625 is 5/8, exact in float and in double, so the comparison holds even after passing
    // through a float.
    node->getParameterFromIndex (0)->setValueSync (0.625);
    ASSERT_TRUE (network->takeModValue (v));
    EXPECT_DOUBLE_EQ (v, 0.625);
    EXPECT_FALSE (network->takeModValue (v)) << "taken once";
}
