#include "engine/modules/effects/GainEffect.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "engine/modules/filters/ProcessorWithCustomFilterStatistics.h"
#include "scripting/objects/ScriptingEffect.h"
#include "tests/scripting/api/ScriptInstrument.h"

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
    const juce::var data (description);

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
