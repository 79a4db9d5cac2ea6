/*
 * Renders a chorus and a phaser on the test thread while a second thread writes their attributes,
 * and checks that the output stays finite. Two flags tie the loops together: the writer waits for
 * the first rendered block, and the rendering goes on until the writer is done.
 */
#include "engine/modules/effects/ChorusEffect.h"
#include "engine/modules/effects/PhaseFX.h"
#include "tests/engine/modules/effects/TimeEffectTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{

TEST (ModulationEffectsConcurrency, ChorusAndPhaserTakeAttributeChangesWhileTheyRender)
{
    for (const char* type : { "Chorus", "PhaseFX" })
    {
        testing::EffectFactoryRig rig;
        auto fx = rig.create<MasterEffectProcessor> (type);
        ASSERT_NE (fx, nullptr) << type;
        fx->prepareToPlay (44100.0, 128);

        std::atomic<bool> done { false }, rendering { false };

        std::thread messageThread ([&]
        {
            while (! rendering.load())      // the changes must meet the rendering
                std::this_thread::yield();

            // For PhaseFX, attributes 0 and 1 run from 200 to 599; the others cycle through 0 to
            // 0.9.
            for (int i = 0; i < 400; ++i)
                for (int a = 0; a < 4; ++a)
                    fx->setAttribute (a, a < 2 && juce::String (type) == "PhaseFX" ? 200.0f + (float) i : (float) (i % 10) * 0.1f,
                                      dispatch::DispatchType::ignore);

            done = true;
        });

        juce::AudioSampleBuffer b (2, 128);
        bool finite = true;

        while (! done.load())
        {
            // Filled again for each block, since applyEffect works in place.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    b.setSample (c, i, std::sin ((float) i * 0.2f));

            fx->applyEffect (b, 0, 128);
            rendering = true;
            finite = finite && std::isfinite (b.getMagnitude (0, 128));
        }

        messageThread.join();
        EXPECT_TRUE (finite) << type;
    }
}

} // namespace
} // namespace orvo
