// Values that a knob, a host or a script sets from another thread while a network runs wait
// for the thread that renders it. Whatever a node type's setters do, the audio thread that
// applies them neither allocates nor waits, and no value is lost on the way.
#include "lattix/core/containers/NodeContainerFactory.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/project/FrontendHostFactory.h"
#include "lattix/nodes/templates/TemplateNodeFactory.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/lattix/nodes/support/LibraryFactoryMakers.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

// A named namespace: the guard's sources are compiled together, and their file-local names meet.
namespace parameter_hand_over_guard
{
using orvo::testing::RealtimeCounts;
using orvo::testing::RealtimeWatch;
using orvo::testing::RenderThread;

constexpr int numChannels = 2;
constexpr int blockSize = 64;
constexpr int numSweeps = 3;

/** The value sent to parameter i in sweep s: steps over the whole range, never twice alike. */
double sweepValue (const lattix::ParameterRange& range, int sweep, int i)
{
    return range.convertFrom0to1 ((double) ((sweep + 3 * i + 1) % 5) / 4.0, false);
}

/** Every node type the network offers: the containers, the library, the templates and the
    compiled networks.
*/
juce::StringArray allNodePaths()
{
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate ("paths");
    juce::StringArray paths;

    std::vector<nettest::FactoryMaker> makers {
        [] (lattix::DspNetwork* n) -> lattix::NodeFactory* { return new lattix::NodeContainerFactory (n); },
        [] (lattix::DspNetwork* n) -> lattix::NodeFactory* { return new lattix::TemplateNodeFactory (n); },
        [] (lattix::DspNetwork* n) -> lattix::NodeFactory* { return new orvo::FrontendHostFactory (n); } };

    for (auto& m : nettest::libraryFactoryMakers())
        makers.push_back (m);

    for (const auto& make : makers)
    {
        std::unique_ptr<lattix::NodeFactory> factory (make (network));
        paths.addArray (factory->getModuleList());
    }

    return paths;
}

/** Renders one block of the network on a thread of its own, as after a host's audio device
    restarted, and counts what that thread did. A block that does not end within the bound
    (a setter that waits for the lock its own block holds) ends the test run.
*/
RealtimeCounts renderOnANewThread (lattix::DspNetwork& network, juce::AudioBuffer<float>& buffer, const juce::String& what)
{
    RealtimeCounts counts;
    std::promise<void> finished;
    auto done = finished.get_future();

    std::thread audio ([&]
    {
        {
            RealtimeWatch watch;
            network.process (buffer, nullptr, 0);
            counts = watch.getCounts();
        }

        finished.set_value();
    });

    if (done.wait_for (std::chrono::minutes (2)) != std::future_status::ready)
    {
        std::fprintf (stderr, "%s: the audio thread's block never ended\n", what.toRawUTF8());
        std::fflush (stderr);
        std::_Exit (EXIT_FAILURE);
    }

    audio.join();
    return counts;
}

// Each node type alone in a chain of a mono and of a polyphonic network, rendered on one audio
// thread; then every parameter is set from the test's thread and the next block comes from a new
// audio thread. That block must neither allocate nor wait, and every target must end at the
// value sent. Setters that prepare again, lock or allocate (block sizes, oversampling, clone
// counts) run on the setting thread instead.
TEST (LattixParameterHandOverRealtime, ValuesFromAnotherThreadReachEveryNodeTypeWithoutAllocatingOrWaitingConcurrency)
{
    lattix::NodeLibrary::registerFactories();
    const auto paths = allNodePaths();
    ASSERT_GT (paths.size(), 150);

    RenderThread firstAudioThread;
    int numChecked = 0;

    for (const bool poly : { false, true })
    {
        for (const auto& path : paths)
        {
            const auto what = path + (poly ? " (poly)" : " (mono)");
            SCOPED_TRACE (what);

            nettest::TestNetworkHolder holder (poly);
            auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
                nettest::makeNode (path, "n", { nettest::makeNode ("core.gain", "inner") }) })));
            ASSERT_NE (network, nullptr);

            auto* node = network->findNodeById ("n");

            if (node == nullptr || node->getNumParameters() == 0)
                continue;

            network->setChannelCount (numChannels);
            network->prepareToPlay (44100.0, blockSize);

            // the types a network of this kind cannot run render nothing
            if (! network->getErrorHandler().isOk())
                continue;

            juce::Array<lattix::Parameter*> parameters;

            for (int i = 0; i < node->getNumParameters(); ++i)
                if (auto* p = node->getParameterFromIndex (i); p->getDynamicParameter() != nullptr)
                    parameters.add (p);

            juce::AudioBuffer<float> buffer (numChannels, blockSize);
            buffer.clear();
            firstAudioThread.run ([&] { network->process (buffer, nullptr, 0); });

            for (int sweep = 0; sweep < numSweeps; ++sweep)
            {
                for (int i = 0; i < parameters.size(); ++i)
                    parameters[i]->setValueAsync (sweepValue (parameters[i]->getDynamicParameter()->getRange(), sweep, i));

                RealtimeWatch::forgetCallSites();
                const auto counts = renderOnANewThread (*network, buffer, what);

                if (RealtimeWatch::isAvailable())
                {
                    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
                }

                for (int i = 0; i < parameters.size(); ++i)
                {
                    auto* target = parameters[i]->getDynamicParameter();
                    EXPECT_EQ (target->getDisplayValue(), sweepValue (target->getRange(), sweep, i)) << parameters[i]->getId() << ", sweep " << sweep;
                }
            }

            ++numChecked;
        }
    }

    EXPECT_GT (numChecked, paths.size());
}

} // namespace parameter_hand_over_guard
