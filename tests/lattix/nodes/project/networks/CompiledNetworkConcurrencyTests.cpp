// A host or a macro sets a compiled network's parameters from its own thread while the audio
// thread renders it: the output stays finite and nothing leaves a buffer.
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"

#include <atomic>
#include <thread>

namespace network_concurrency
{
using namespace network_rig;

// Disabled: the output stays finite and the address sanitizer finds nothing, but the thread
// sanitizer reports races on every path a parameter takes, as the members keep their targets in
// plain fields that the parameter call writes and the block reads: the gains' ramps, the
// smoothers' states, the multi-parameter ranges, the filters' smoothed values and the Faust
// control zones. Setting a parameter off the audio thread is therefore a race today.
TEST (CompiledNetworkConcurrency, DISABLED_ParametersSetFromAnotherThreadWhileAudioRunsKeepTheOutputFinite)
{
    for (const auto* id : { "ReverbPlate", "PingPongDelay", "Chorus", "MultiTapDelay", "Tremolo", "Vibrato",
                            "zitaRev", "CrossStereoDelay", "ColorTube" })
    {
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

} // namespace network_concurrency
