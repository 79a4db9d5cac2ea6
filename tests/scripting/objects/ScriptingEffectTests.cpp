/*
 * Tests script handles for effects and for a child synth's effect chain against real engine
 * processors. The first test builds the handles in C++ and the others go through script code, and
 * each compares the outcome with the handle's answer or with the processors in the chain. Every
 * test has its own ScriptInstrument, so nothing carries over between tests, but the chain order
 * cases share one chain and must run in their order.
 */
#include "engine/modules/effects/GainEffect.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "engine/modules/filters/ProcessorWithCustomFilterStatistics.h"
#include "scripting/objects/ScriptingEffect.h"
#include "tests/scripting/api/ScriptInstrument.h"

#include <array>

namespace orvo
{
namespace scripting_effect_tests
{

using testing::ScriptInstrument;
using ScriptingObjects::ScriptingEffect;

/** A gain effect whose filter bands a script may describe. */
struct FilterGain  : public GainEffect,
                     public ProcessorWithCustomFilterStatistics
{
    using GainEffect::GainEffect;
};

TEST (ScriptingEffectHandles, DraggableFilterDataIsKeptOnlyByEffectsWithCustomFilterStatistics)
{
    ScriptInstrument s;
    FilterGain filterFx (&s.instrument, "Filter");
    GainEffect plainFx (&s.instrument, "Plain");

    ScriptingEffect withStats (s.script, &filterFx);
    ScriptingEffect without (s.script, &plainFx);
    ScriptingEffect missing (s.script, nullptr);

    auto* description = new juce::DynamicObject();
    description->setProperty ("TypeList", juce::Array<juce::var> { "Peak" });
    // The var holds a reference to the object, which keeps description valid for the setProperty
    // call further down.
    const juce::var data (description);

    // The plain effect and the null handle must take the same call without effect; their getters
    // answer undefined at the end of the test.
    withStats.setDraggableFilterData (data);
    without.setDraggableFilterData (data);
    missing.setDraggableFilterData (data);

    const auto stored = withStats.getDraggableFilterData();
    ASSERT_TRUE (stored.isObject());
    EXPECT_EQ (stored["TypeList"][0].toString(), "Peak");

    // A copy is stored: a later change of the script's object does not reach the effect.
    description->setProperty ("TypeList", juce::Array<juce::var> { "LowPass" });
    EXPECT_EQ (withStats.getDraggableFilterData()["TypeList"][0].toString(), "Peak");

    EXPECT_TRUE (without.getDraggableFilterData().isUndefined());
    EXPECT_TRUE (missing.getDraggableFilterData().isUndefined());
}

TEST (ScriptingEffectHandles, AnEffectThatCannotBeSuspendedIsNeverSuspended)
{
    ScriptInstrument s;
    ASSERT_TRUE (s.compile ("const var fx = Synth.addEffect ('SimpleGain', 'Gain', -1);").wasOk());

    // Silence for a long time: a gain effect still reports running.
    s.render ({}, 44100);
    EXPECT_FALSE ((bool) s.evaluate ("fx.isSuspended()"));
}

} // namespace scripting_effect_tests
} // namespace orvo

#include "engine/processors/effects/EffectProcessorChain.h"
#include "scripting/objects/ScriptingSynth.h"

namespace orvo
{
namespace effect_chain_order_tests
{

using testing::ScriptInstrument;

TEST (ChildSynthHandles, TheEffectChainOrderBypassesWhatItLeavesOut)
{
    ScriptInstrument s;
    ASSERT_TRUE (s.compile (R"(
        for (i = 0; i < 4; i++)
            Synth.addEffect ("SimpleGain", "Fx" + i, -1);

        const var child = Synth.getChildSynth ("Sine");
    )").wasOk());

    auto* handler = s.sine->getEffectChain()->getHandler();
    ASSERT_EQ (handler->getNumProcessors(), 4);

    // bypassed[i] belongs to the effect at chain index i, not to a place in the requested order.
    struct Case { const char* call; std::array<bool, 4> bypassed; };

    // The range's end is exclusive: [1, 3] covers effects 1 and 2, so effect 3 stays active though
    // the order omits it. The range [0, 0] stands for the whole chain: with [3, 9, 0], effects 1
    // and 2 are bypassed.
    const Case cases[] = {
        { "child.setEffectChainOrder (true, [1, 3], [2, 1]);", { false, false, false, false } },
        { "child.setEffectChainOrder (true, [0, 4], [2]);",    { true, true, false, true } },
        // No array: the normal order again, the bypass states as they were.
        { "child.setEffectChainOrder (true, [0, 4], undefined);", { true, true, false, true } },
        // Indexes past the chain are skipped.
        { "child.setEffectChainOrder (false, [0, 0], [3, 9, 0]);", { false, true, true, false } },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (s.script->getEngine().execute (c.call).wasOk()) << c.call;

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (handler->getProcessor (i)->isBypassed(), c.bypassed[(size_t) i]) << c.call << " effect " << i;
    }

    auto* child = dynamic_cast<ScriptingObjects::ScriptingSynth*> (s.evaluate ("child").getObject());
    ASSERT_NE (child, nullptr);

    ASSERT_TRUE (s.script->getEngine().execute ("child.setEffectChainOrder (true, 5, [0, 1, 2, 3]);").wasOk());
    EXPECT_EQ (child->getLastReport(), "Point is not an array");

    ASSERT_TRUE (s.script->getEngine().execute ("child.setEffectChainOrder (true, [1], [0, 1, 2, 3]);").wasOk());
    EXPECT_EQ (child->getLastReport(), "Point array needs 2 elements");

    // The last case left effects 1 and 2 bypassed. All four are active now, so the order list was
    // applied although the range was reported.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE (handler->getProcessor (i)->isBypassed()) << i;
}

} // namespace effect_chain_order_tests
} // namespace orvo
