/*
 * Checks how a jlinkwitzriley node passes its sample rate to a filter data object and what curve
 * it offers for display. Two tests drive the node directly, one with a data object of its own and
 * one without, and compare its state before and after prepare. The last test lets a network make
 * both node and data, so the rate has to travel down from prepareToPlay.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/jdsp/JLinkwitzRiley.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;

TEST (JLinkwitzRiley, ItsFilterDataTakesTheRateOnlyWhenItDiffers)
{
    orvo::FilterDataObject::Ptr data (new orvo::FilterDataObject());
    jdsp::jlinkwitzriley node;
    node.setExternalData (kurn::ExternalData::DataType::FilterCoefficients, data.get(), 0);
    EXPECT_EQ (data->getNumFilters(), 1);
    EXPECT_EQ (data->getSampleRate(), -1.0) << "no rate before a prepare";

    node.prepare ({ 48000.0, 512, 2, nullptr });
    EXPECT_EQ (data->getSampleRate(), 48000.0);
    EXPECT_EQ (data->getUpdater().getLastDisplayValue(), 48000.0f);

    // a marker: a second update at the same rate would overwrite it
    data->getUpdater().sendDisplayIndexMessage (7.0f, juce::sendNotificationAsync, true);
    node.prepare ({ 48000.0, 256, 2, nullptr });
    EXPECT_EQ (data->getUpdater().getLastDisplayValue(), 7.0f) << "prepared twice at one rate: no second update";

    // The block size stays at 256, so the new rate alone brings the update that replaces the
    // marker 7.
    node.prepare ({ 96000.0, 256, 2, nullptr });
    EXPECT_EQ (data->getSampleRate(), 96000.0);
    EXPECT_EQ (data->getUpdater().getLastDisplayValue(), 96000.0f);
}

TEST (JLinkwitzRiley, ItsCurveIsOneBiquadWithQOneOnceARateIsKnown)
{
    jdsp::jlinkwitzriley node;
    node.setFrequency (1000.0);

    const auto before = node.getDisplayCoefficients();
    EXPECT_EQ (before.numStages, 0) << "no rate yet: not valid";
    // JUCE stores five coefficients, b0, b1, b2, a1 and a2, with a0 divided out, so a leading 1
    // and four zeros let the signal through unchanged.
    const double identity[] = { 1.0, 0.0, 0.0, 0.0, 0.0 };

    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (before.coefficients.coefficients[i], (float) identity[i]) << i;

    EXPECT_EQ (before.object, nullptr);
    EXPECT_EQ (before.responseFunction, nullptr);

    node.prepare ({ 48000.0, 512, 2, nullptr });

    struct Case { double type; juce::IIRCoefficients expected; };

    // One prepared node serves all three cases, so the curve has to follow setType without another
    // prepare.
    for (auto c : { Case { 0.0, juce::IIRCoefficients::makeLowPass (48000.0, 1000.0, 1.0) },
                    Case { 1.0, juce::IIRCoefficients::makeHighPass (48000.0, 1000.0, 1.0) },
                    Case { 2.0, juce::IIRCoefficients::makeAllPass (48000.0, 1000.0, 1.0) } })
    {
        node.setType (c.type);
        const auto d = node.getDisplayCoefficients();
        EXPECT_EQ (d.numStages, 1) << c.type;

        for (int i = 0; i < 5; ++i)
            EXPECT_FLOAT_EQ (d.coefficients.coefficients[i], c.expected.coefficients[i]) << c.type << " " << i;
    }
}

TEST (JLinkwitzRiley, AFilterDataObjectIsMadeForItInANetwork)
{
    // Has to come before the network is built, because the network finds the node type by its
    // path.
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("jdsp.jlinkwitzriley", "lr") })));
    ASSERT_NE (network, nullptr);
    auto* node = dynamic_cast<InterpretedNode*> (network->findNodeById ("lr"));
    ASSERT_NE (node, nullptr);
    ASSERT_NE (node->getDataSlot (0), nullptr);
    auto* data = node->getDataSlot (0)->getFilterData (0);
    ASSERT_NE (data, nullptr);

    network->setChannelCount (2);
    network->prepareToPlay (44100.0, 256);
    EXPECT_EQ (data->getSampleRate(), 44100.0);
    EXPECT_EQ (data->getNumFilters(), 1);
}
