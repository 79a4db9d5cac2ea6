#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/modules/raw/MainProcessor.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace raw
{
namespace
{
    /** An instrument whose sine generator carries the interface module in its MIDI chain. */
    struct InterfaceInstrument
    {
        InterfaceInstrument()
        {
            sine = new orvo::SineSynth (&instrument, "Sine", 4);
            instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);
            main = new MainProcessor (&instrument, "Interface");
            main->setOwnerSynth (sine);
            sine->getMidiProcessorChain()->getHandler()->add (main, nullptr);
        }

        orvo::testing::TestInstrumentProcessor instrument;
        orvo::SineSynth* sine = nullptr;
        MainProcessor* main = nullptr;
    };
}

// The audio thread keeps setting a parameter and handing events to the event listeners while
// another thread keeps adding parameter listeners and making and destroying event listeners:
// the audio side neither allocates nor waits for the adding side, and every synchronous
// listener added is called on the setting thread. Under ThreadSanitizer, which leaves the
// counting out, it shows that the two sides meet without a race.
TEST (RawMainProcessorRealtimeConcurrency, AValueSetWhileListenersComeAndGoNeitherAllocatesNorWaits)
{
    InterfaceInstrument i;
    auto* p = i.main->addParameter ("Cutoff");

    std::atomic<int> syncCalls { 0 };
    i.main->addParameterListener (i.sine, 0, [&] (float) { syncCalls.fetch_add (1); }, MainProcessor::synchronous);
    i.main->addParameterListener (i.sine, 0, [] (float) {}, MainProcessor::asynchronous);
    MainProcessor::AsyncOrvoEventListener steady (&i.instrument, 64);
    ASSERT_EQ (steady.getProcessor(), i.main);

    constexpr int numChanges = 1500;
    std::atomic<bool> changing { true };
    std::atomic<int> numSets { 0 };

    std::thread changer ([&]
    {
        // Wait until the audio thread sets values, so that the changes meet them.
        while (numSets.load() == 0)
            std::this_thread::yield();

        for (int n = 0; n < numChanges; ++n)
        {
            i.main->addParameterListener (i.sine, 0, [&] (float) { syncCalls.fetch_add (1); }, MainProcessor::synchronous);
            auto passing = std::make_unique<MainProcessor::AsyncOrvoEventListener> (&i.instrument, 4);
            std::this_thread::yield();
        }

        changing = false;
    });

    orvo::testing::RealtimeCounts counts;
    orvo::testing::RenderThread audioThread;
    orvo::testing::RealtimeWatch::forgetCallSites();

    audioThread.run ([&]
    {
        i.instrument.getKillStateHandler().addThreadIdToAudioThreadList();
        orvo::OrvoEvent e (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1);

        const orvo::testing::RealtimeWatch watch;

        for (int n = 1; changing.load() || n < 100; ++n)
        {
            p->setParameterValue ((float) n);
            i.main->processEvent (e);
            numSets.fetch_add (1);
        }

        counts = watch.getCounts();
    });

    changer.join();

    if (orvo::testing::RealtimeWatch::isAvailable())
    {
        EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n"
                                       << orvo::testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    }

    EXPECT_GE (syncCalls.load(), numSets.load()) << "the first listener hears every set";

    orvo::OrvoEvent received;
    EXPECT_TRUE (steady.pop (received)) << "the steady event listener got the events";

    const auto before = syncCalls.load();
    p->setParameterValue (-1.0f);
    EXPECT_EQ (syncCalls.load() - before, numChanges + 1) << "every synchronous listener added is called";
}

} // namespace raw
