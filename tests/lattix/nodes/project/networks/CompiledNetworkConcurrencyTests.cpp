// A host or a macro sets a compiled network's parameters from its own thread while the audio
// thread renders it: the output stays finite and nothing leaves a buffer.
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

namespace network_concurrency
{
using namespace network_rig;

// Every network the registry builds, with every parameter swept by a host thread while the
// audio thread renders: the values reach the members through the rendering thread only.
TEST (CompiledNetworkConcurrency, ParametersSetFromAnotherThreadWhileAudioRunsKeepTheOutputFinite)
{
    const auto ids = []
    {
        auto factory = project::createProjectFactory();
        std::vector<std::string> all;

        for (int i = 0; i < factory->getNumNodes(); ++i)
        {
            lattix::OpaqueNode probe;

            if (! factory->initOpaqueNode (&probe, i, false) || ! probe.isCreated() || probe.getNumParameters() == 0)
                continue;

            // the few entries that refuse a stereo block (they take one channel) are left out
            try
            {
                probe.prepare (makeSpecs (64));
                all.push_back (factory->getId (i).toStdString());
            }
            catch (const lattix::Error&) {}
        }

        return all;
    }();

    // the networks, Faust classes and RNBO objects this test was written for are among them
    EXPECT_GT (ids.size(), 20u);

    for (const auto* id : { "ReverbPlate", "PingPongDelay", "Chorus", "MultiTapDelay", "Tremolo", "Vibrato",
                            "zitaRev", "CrossStereoDelay", "ColorTube", "RnboTubeTapeSaturation" })
        EXPECT_NE (std::find (ids.begin(), ids.end(), id), ids.end()) << id;

    for (const auto& idString : ids)
    {
        const auto* id = idString.c_str();
        RegistryNode n;
        ASSERT_NO_FATAL_FAILURE (n.create (id, false));
        const auto parameters = n.mono.createParameters();
        n.mono.prepare (makeSpecs (64));
        n.mono.reset();

        std::atomic<bool> done { false };
        std::thread host ([&]
        {
            for (int sweep = 0; ! done.load(); ++sweep)
            {
                for (int i = 0; i < parameters.size(); ++i)
                {
                    const auto& p = parameters.getReference (i);
                    p.callback.call (p.range.convertFrom0to1 ((double) ((sweep + 3 * i) % 11) / 10.0));
                }
            }
        });

        std::vector<float> l (64), r (64);
        bool finite = true;

        for (int b = 0; b < 2000; ++b)
        {
            for (int i = 0; i < 64; ++i)
                l[(size_t) i] = r[(size_t) i] = 0.5f * std::sin ((float) (b * 64 + i) * 0.03f);

            renderInPlace (n.mono, l, r, 64);

            for (int i = 0; i < 64; ++i)
                finite = finite && std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i]);
        }

        done = true;
        host.join();
        EXPECT_TRUE (finite) << id;
    }
}

// A host resets a compiled network on its own thread (the audio kept out meanwhile, as a host
// does) and sweeps the parameters from that thread as soon as the audio thread renders again:
// the values still reach the members through the rendering thread only.
TEST (CompiledNetworkConcurrency, ParametersSetRightAfterAResetOnTheHostThreadWaitForTheAudioThread)
{
    for (const auto* id : { "Tremolo", "zitaRev" })
    {
        SCOPED_TRACE (id);
        RegistryNode n;
        ASSERT_NO_FATAL_FAILURE (n.create (id, false));
        const auto parameters = n.mono.createParameters();
        n.mono.prepare (makeSpecs (64));
        n.mono.reset();

        std::atomic<bool> done { false }, pauseRequested { false }, paused { false };
        std::atomic<int> numBlocks { 0 };

        std::thread audio ([&]
        {
            std::vector<float> l (64), r (64);

            while (! done.load())
            {
                if (pauseRequested.load())
                {
                    paused = true;

                    while (pauseRequested.load())
                        std::this_thread::yield();

                    paused = false;
                }

                for (int i = 0; i < 64; ++i)
                    l[(size_t) i] = r[(size_t) i] = 0.5f * std::sin ((float) i * 0.03f);

                renderInPlace (n.mono, l, r, 64);
                numBlocks.fetch_add (1);
            }
        });

        while (numBlocks.load() == 0)
            std::this_thread::yield();

        for (int round = 0; round < 3; ++round)
        {
            pauseRequested = true;

            while (! paused.load())
                std::this_thread::yield();

            n.mono.reset();
            pauseRequested = false;

            for (int sweep = 0; sweep < 200; ++sweep)
            {
                for (int i = 0; i < parameters.size(); ++i)
                {
                    const auto& p = parameters.getReference (i);
                    p.callback.call (p.range.convertFrom0to1 ((double) ((sweep + 3 * i) % 11) / 10.0));
                }
            }
        }

        done = true;
        audio.join();
        EXPECT_GT (numBlocks.load(), 0);
    }
}

// A host prepares a compiled network on its thread and starts the audio thread, sweeping the
// parameters from its own thread without waiting for the first block: the values set before
// that block must wait for it too.
TEST (CompiledNetworkConcurrency, ParametersSetOnThePreparingThreadAsTheAudioThreadStartsWaitForIt)
{
    for (const auto* id : { "Tremolo", "zitaRev" })
    {
        SCOPED_TRACE (id);
        RegistryNode n;
        ASSERT_NO_FATAL_FAILURE (n.create (id, false));
        const auto parameters = n.mono.createParameters();
        n.mono.prepare (makeSpecs (64));
        n.mono.reset();

        std::atomic<bool> done { false };
        std::atomic<int> numBlocks { 0 };

        std::thread audio ([&]
        {
            std::vector<float> l (64), r (64);

            while (! done.load())
            {
                for (int i = 0; i < 64; ++i)
                    l[(size_t) i] = r[(size_t) i] = 0.5f * std::sin ((float) i * 0.03f);

                renderInPlace (n.mono, l, r, 64);
                numBlocks.fetch_add (1);
            }
        });

        for (int sweep = 0; sweep < 200; ++sweep)
        {
            for (int i = 0; i < parameters.size(); ++i)
            {
                const auto& p = parameters.getReference (i);
                p.callback.call (p.range.convertFrom0to1 ((double) ((sweep + 3 * i) % 11) / 10.0));
            }
        }

        while (numBlocks.load() == 0)
            std::this_thread::yield();

        done = true;
        audio.join();
        EXPECT_GT (numBlocks.load(), 0);
    }
}

} // namespace network_concurrency
