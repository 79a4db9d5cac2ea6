// A knob, a script or a host sets the parameters of the library's nodes inside a script
// network from its own thread while the audio thread processes the network: the values reach
// the nodes through the audio thread, and the last one sent is where each parameter ends.
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/lattix/nodes/support/LibraryFactoryMakers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace lattix
{

namespace
{
/** The value the setting thread sends to parameter i in sweep s: steps over the whole range. */
double sweepValue (const ParameterRange& range, int sweep, int i)
{
    return range.convertFrom0to1 ((double) ((sweep + 3 * i) % 11) / 10.0, false);
}
} // namespace

// Every library node type, alone in a chain of a mono and of a polyphonic network, with every
// parameter swept from another thread while the network renders. Under ThreadSanitizer nothing
// the setters touch may be written beside the audio thread; once the setting thread is done,
// one more block brings each parameter's target to the last value sent.
TEST (LibraryNodeConcurrency, ParametersSetFromAnotherThreadWhileTheNetworkRunsReachEveryNode)
{
    NodeLibrary::registerFactories();
    constexpr int blockSize = 64;

    juce::StringArray paths;

    {
        nettest::TestNetworkHolder holder;
        auto* network = holder.getOrCreate ("paths");

        for (const auto& make : nettest::libraryFactoryMakers())
        {
            std::unique_ptr<NodeFactory> factory (make (network));
            paths.addArray (factory->getModuleList());
        }
    }

    ASSERT_GT (paths.size(), 100);
    int numRendered = 0;

    for (const bool poly : { false, true })
    {
        for (const auto& path : paths)
        {
            SCOPED_TRACE (path + (poly ? " (poly)" : " (mono)"));
            nettest::TestNetworkHolder holder (poly);
            auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
                nettest::makeNode (path, "n") })));
            ASSERT_NE (network, nullptr);
            auto* node = network->findNodeById ("n");

            if (node == nullptr || node->getNumParameters() == 0)
                continue;

            network->setChannelCount (2);
            network->prepareToPlay (44100.0, blockSize);

            // the types a network of this kind cannot run (mono only, one channel) render nothing
            if (! network->getErrorHandler().isOk())
                continue;

            juce::Array<Parameter*> parameters;

            for (int i = 0; i < node->getNumParameters(); ++i)
                if (auto* p = node->getParameterFromIndex (i); p->getDynamicParameter() != nullptr)
                    parameters.add (p);

            std::atomic<bool> done { false };
            std::atomic<int> sweeps { 0 };

            std::thread setter ([&]
            {
                for (int sweep = 0; ! done.load(); ++sweep)
                {
                    for (int i = 0; i < parameters.size(); ++i)
                        parameters[i]->setValueAsync (sweepValue (parameters[i]->getDynamicParameter()->getRange(), sweep, i));

                    sweeps = sweep + 1;
                }
            });

            juce::AudioBuffer<float> buffer (2, blockSize);

            // rendered until the setting thread has swept a few times beside the audio
            for (int b = 0; b < 40 || sweeps.load() < 3; ++b)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (c, i, 0.5f * std::sin ((float) (b * blockSize + i) * 0.03f));

                network->process (buffer, nullptr, 0);
            }

            done = true;
            setter.join();
            const auto lastSweep = sweeps.load() - 1;

            network->process (buffer, nullptr, 0);
            ++numRendered;

            for (int i = 0; i < parameters.size(); ++i)
            {
                auto* target = parameters[i]->getDynamicParameter();
                EXPECT_EQ (target->getDisplayValue(), sweepValue (target->getRange(), lastSweep, i)) << parameters[i]->getId();
            }
        }
    }

    // both kinds of network ran most of the library
    EXPECT_GT (numRendered, paths.size());
}

} // namespace lattix
