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

// The designer reads a component's group choices on the message thread while the script
// thread declares the groups again and again: every read is one whole declared list.
TEST (ScriptComponentConnectionsConcurrency, TheGroupChoicesReadWhileTheScriptDeclaresGroupsAreWholeLists)
{
    testing::ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (testing::ScriptProcessorInstrument::makeScript (
        "const var uph = Engine.createUserPresetHandler();\n"
        "const var first = [\"Filter\", \"Amp\"];\n"
        "const var second = [\"Env\", \"Lfo\", \"Mod\", \"Fx\"];\n"
        "const var k = Content.addKnob(\"Knob\", 0, 0);")).r.wasOk());

    auto* knob = s.script->getScriptingContent()->getComponentById ("Knob");
    ASSERT_NE (knob, nullptr);

    std::atomic<bool> done { false };

    std::thread scriptThread ([&]
    {
        for (int i = 0; i < 500; ++i)
            s.evaluateLocked (i % 2 == 0 ? "uph.setPluginParameterGroupNames(first)"
                                         : "uph.setPluginParameterGroupNames(second)");

        done.store (true);
    });

    const juce::StringArray first { "Filter", "Amp" }, second { "Env", "Lfo", "Mod", "Fx" };
    int reads = 0, torn = 0;

    while (! done.load())
    {
        const auto options = knob->getOptionsForProperty ("pluginParameterGroup");
        ++reads;

        if (! options.isEmpty() && options != first && options != second)
            ++torn;
    }

    scriptThread.join();

    EXPECT_GT (reads, 0);
    EXPECT_EQ (torn, 0);
    EXPECT_EQ (knob->getOptionsForProperty ("pluginParameterGroup"), second);
}

} // namespace orvo
