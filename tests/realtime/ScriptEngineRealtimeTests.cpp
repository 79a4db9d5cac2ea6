#include "scripting/engine/OrvoJavascriptEngine.h"
#include "tests/realtime/support/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvo
{
namespace
{

/** An API class with one method, as a script calls it on the audio thread. */
class MixApi  : public ApiClass
{
public:
    MixApi() : ApiClass (0)
    {
        addFunction2 ("mix", [] (ApiClass*, juce::var a, juce::var b) -> juce::var { return (double) a * 0.5 + (double) b; });
    }

    juce::Identifier getObjectName() const override   { static const juce::Identifier id ("Mix"); return id; }
};

} // namespace

TEST (ScriptEngineRealtime, NumbersRegistersConstantsInlineAndApiCallsDoNotAllocate)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    OrvoJavascriptEngine engine;
    engine.registerApiClass (new MixApi());
    engine.registerCallbackName ("onNoteOn", 1, 0.0);

    const auto r = engine.execute (R"(
        const var gain = 3;
        reg total = 0;
        reg count = 0;

        inline function scale (a, b)
        {
            local t = a * b;
            return t + gain;
        }

        function onNoteOn (note)
        {
            local doubled = note * 2;
            total = (total + scale (doubled, 0.5) + Mix.mix (note, 1)) % 100000;

            if (total > 50 && note != 0)
                count += 1;
            else
                count = count - 1 + 1;
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    testing::RealtimeCounts counts;
    testing::RealtimeWatch::forgetCallSites();

    std::thread audioThread ([&]
    {
        const testing::RealtimeWatch watch;

        for (int i = 0; i < 10000; ++i)
        {
            engine.setCallbackParameter (0, 0, i % 128);
            engine.executeCallback (0, nullptr);
        }

        counts = watch.getCounts();
    });

    audioThread.join();

    juce::String places;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
        places << site.describe ("executeCallback");

    EXPECT_EQ (counts.allocations, 0) << places;
    EXPECT_EQ (counts.deallocations, 0) << places;
    EXPECT_GT ((int) engine.evaluate ("total"), 0);
}

} // namespace orvo
