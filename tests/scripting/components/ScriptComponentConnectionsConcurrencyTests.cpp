#include "scripting/components/Content.h"
#include "scripting/components/ScriptComponent.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{

using ScriptComponent = ScriptingApi::Content::ScriptComponent;

struct PlainComponent  : public ScriptComponent
{
    PlainComponent (ContentOwner* o, const juce::Identifier& n)  : ScriptComponent (o, n) {}

    juce::Identifier getObjectName() const override     { return "PlainComponent"; }
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptComponentWrapperFactory&, int) override { return nullptr; }
};

} // namespace

// A host moves a knob from its own thread while the script connects the knob to a module and
// away again and links another component to it and away: the host's path reads the module,
// the link and the linked list the script changes, so they must be guarded (run under TSan).
TEST (ScriptComponentConnectionsConcurrency, AHostMovingAKnobWhileTheScriptChangesItsConnectionsRacesNothing)
{
    testing::ScriptProcessorInstrument s;
    auto* content = s.script->getScriptingContent();
    auto* knob = content->addComponent (new PlainComponent (s.script, "Knob"));
    auto* follower = content->addComponent (new PlainComponent (s.script, "Follower"));

    const auto set = [] (ScriptComponent* c, const char* id, const juce::var& v)
    {
        c->setScriptObjectPropertyWithChangeMessage (id, v, true);
    };

    set (knob, "processorId", "Sine");
    set (knob, "parameterId", "Gain");

    std::atomic<bool> running { true };
    std::atomic<int> hostSteps { 0 };

    std::thread host ([&]
    {
        for (int i = 0; running.load(); ++i)
        {
            s.script->setAttribute (0, (float) (i % 100) / 100.0f, dispatch::DispatchType::sync);
            hostSteps.fetch_add (1);
        }
    });

    for (int i = 0; i < 200 || hostSteps.load() < 200; ++i)
    {
        set (knob, "processorId", i % 2 == 0 ? " " : "Sine");
        set (knob, "parameterId", "Gain");
        set (follower, "linkedTo", i % 3 == 0 ? "" : "Knob");
        knob->addToMacroControl (i % 4 == 0 ? 2 : -1);
    }

    running.store (false);
    host.join();

    // After the last round the knob drives the module again and the follower mirrors it.
    knob->addToMacroControl (-1);
    set (knob, "processorId", "Sine");
    set (knob, "parameterId", "Gain");
    set (follower, "linkedTo", "Knob");
    s.script->setAttribute (0, 0.5f, dispatch::DispatchType::sync);

    EXPECT_FLOAT_EQ (s.sine->getAttribute (s.sine->getParameterIndex ("Gain")), 0.5f);
    EXPECT_DOUBLE_EQ ((double) follower->getValue(), 0.5);
}

} // namespace orvo
