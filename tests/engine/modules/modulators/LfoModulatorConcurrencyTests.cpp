#include "tests/engine/modules/modulators/ModulatedSine.h"
#include "tests/support/MessageLoop.h"
#include "engine/modules/modulators/LfoModulator.h"

#include <atomic>
#include <thread>

namespace orvo
{

namespace
{
    /** A display whose first update holds the tick until the module's deletion has begun on
        another thread, and then looks whether the module is still whole.
    */
    struct HoldingDisplay  : public WaveformComponent::Broadcaster::Display
    {
        int getWaveformDisplayIndex() const override        { return 0; }

        void setWaveformTableValues (const float*, int, float) override
        {
            if (source == nullptr || checked)
                return;

            checked = true;
            tickRunning.signal();

            if (deletionStarted.wait (2000))
            {
                // Long enough for a destructor that does not wait for the tick to run through.
                juce::Thread::sleep (200);
                stillWhole = dynamic_cast<LfoModulator*> (source) != nullptr;
            }
        }

        WaveformComponent::Broadcaster* source = nullptr;
        bool checked = false;
        bool stillWhole = false;
        juce::WaitableEvent tickRunning, deletionStarted;
    };
}

TEST (LfoModulatorConcurrency, DeletedOffTheMessageThreadItWaitsForARunningWaveformTickFirst)
{
    testing::ModulatedSine s;
    auto lfo = std::make_unique<LfoModulator> (&s.instrument, "LFO", Modulation::GainMode);

    HoldingDisplay display;
    display.source = lfo.get();
    lfo->addWaveformListener (&display);
    lfo->triggerWaveformUpdate();

    std::atomic<bool> deleted { false };

    std::thread deleter ([&]
    {
        if (display.tickRunning.wait (2000))
        {
            display.deletionStarted.signal();
            lfo.reset();
        }

        deleted = true;
    });

    const bool finished = testing::runMessageLoopUntil ([&] { return deleted.load(); }, 5000);
    deleter.join();

    ASSERT_TRUE (finished);
    ASSERT_TRUE (display.checked) << "the updater never ticked";
    EXPECT_TRUE (display.stillWhole) << "the module's own part went while its tick still ran";
}

} // namespace orvo
