#include "engine/main_controller/threading/KillStateHandler.h"
#include "language/interpreter/WeakCallbackHolder.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvo
{
namespace
{

using testing::RealtimeWatch;
using testing::ScriptProcessorInstrument;

} // namespace

// A script callback called on the audio thread (a data cable's or a dynamic container's
// callback is, when a note callback sends to it): each call waits in a slot made with the
// holder, so that the audio thread neither allocates, releases nor locks, and the message
// thread hands the calls to the script thread in their order. Beyond the slots the newest call
// takes the place of the newest waiting one: the last value still arrives, and arrives last.
TEST (ScriptCallbackHolderRealtime, CallsOnTheAudioThreadNeitherAllocateNorReleaseAndArriveInTheirOrder)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    for (const bool highPriority : { true, false })
    {
        SCOPED_TRACE (highPriority ? "high priority" : "low priority");
        ScriptProcessorInstrument s;
        ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var heard = []; function f(a, b) { heard.push(a * 10 + b); }")).r.wasOk());
        ASSERT_NE (JavascriptThreadPool::getOrCreate (&s.instrument), nullptr);

        WeakCallbackHolder holder (s.script, s.script->getScriptEngine(), s.evaluateLocked ("f"), 2);
        ASSERT_TRUE (holder.isCallable());

        if (highPriority)
            holder.setHighPriority();

        constexpr int numSlots = PendingCallbackCall::numSlots;
        constexpr int numCalls = numSlots + 4;
        testing::RealtimeCounts counts;

        std::thread audio ([&]
        {
            auto& handler = s.instrument.getKillStateHandler();
            handler.addThreadIdToAudioThreadList();
            RealtimeWatch::forgetCallSites();

            {
                const RealtimeWatch watch;

                for (int i = 0; i < numCalls; ++i)
                {
                    const juce::var values[] = { i, 3 };
                    holder.callWithArgumentArray (values, 2);
                }

                counts = watch.getCounts();
            }

            handler.removeThreadIdFromAudioThreadList();
        });

        audio.join();

        EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();

        juce::StringArray expected;

        for (int i = 0; i < numSlots - 1; ++i)
            expected.add (juce::String (i * 10 + 3));

        expected.add (juce::String ((numCalls - 1) * 10 + 3));

        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("heard.length") >= numSlots; }, 5000));
        testing::runMessageLoopFor (50);
        EXPECT_EQ (s.evaluateLocked ("heard.join(\",\")").toString(), expected.joinIntoString (","));
    }
}

} // namespace orvo
