#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/presets/UserPresetStateManager.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
using testing::ScriptProcessorInstrument;

/** What a custom data model keeps: one object it gives for saves and records when restored. */
struct ModelListener  : public MainController::UserPresetHandler::Listener
{
    explicit ModelListener (MainController::UserPresetHandler& h) : handler (h)     { handler.addListener (this); }
    ~ModelListener() override                                                       { handler.removeListener (this); }

    void onPresetLoaded (const juce::File&) override {}
    void onPresetListChanged() override {}

    juce::var createCustomData (const juce::String&) override     { return data; }
    void restoreCustomData (const juce::var& restored) override    { restoredData.add (juce::JSON::toString (restored, true)); }

    MainController::UserPresetHandler& handler;
    juce::var data = juce::JSON::parse (R"({"Cutoff": 0.5, "Mode": "Wide"})");
    juce::StringArray restoredData;
};

} // namespace

// With a custom data model the interface script's values live in the model's state: a
// recompile takes that state before and gives it back after, instead of the components'
// values. A script that is not the interface, or no custom model, keeps the components'.
TEST (CustomDataModel, ARecompileOfTheInterfaceScriptKeepsTheModelsState)
{
    struct Case { bool customModel; bool front; int expectedRestores; };

    const Case cases[] = {
        { true,  true,  1 },
        { true,  false, 0 },
        { false, true,  0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.customModel ? "custom model" : "no model") + (c.front ? ", interface" : ", no interface"));

        ScriptProcessorInstrument s;
        auto& presets = s.instrument.getUserPresetHandler();
        presets.setUseCustomUserPresetModel (c.customModel, false);
        ModelListener model (presets);

        const auto script = ScriptProcessorInstrument::makeScript (juce::String (c.front ? "Content.makeFrontInterface (600, 400);" : "")
                                                                   + "const var k = Content.addKnob (\"Knob\", 0, 0);");
        ASSERT_TRUE (s.compile (script).r.wasOk());
        ASSERT_EQ (s.script->isFront(), c.front);
        s.evaluate ("k.setValue (0.25)");

        model.restoredData.clear();
        ASSERT_TRUE (s.compile (script).r.wasOk());

        ASSERT_EQ (model.restoredData.size(), c.expectedRestores);

        if (c.expectedRestores > 0)
        {
            EXPECT_EQ (model.restoredData[0], juce::JSON::toString (model.data, true));
        }

        // The components' own values come back only without the model.
        EXPECT_DOUBLE_EQ ((double) s.evaluate ("k.getValue()"), c.customModel && c.front ? 0.0 : 0.25);
    }
}

// A stored state of the custom data model restores the model from its "CustomJSON" part.
TEST (CustomDataModel, RestoringAStoredStateRestoresTheModelFromIt)
{
    ScriptProcessorInstrument s;
    auto& presets = s.instrument.getUserPresetHandler();
    presets.setUseCustomUserPresetModel (true, false);
    ModelListener model (presets);

    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("Content.makeFrontInterface (600, 400);")).r.wasOk());

    auto* manager = presets.getCustomStateManager();
    ASSERT_NE (manager, nullptr);

    auto state = s.script->exportState();
    manager->saveToPreset (state);

    model.data = juce::JSON::parse (R"({"Cutoff": 0.9})");
    model.restoredData.clear();
    s.script->restoreContent (state);

    ASSERT_GE (model.restoredData.size(), 1);
    EXPECT_EQ (model.restoredData[0], R"({"Cutoff": 0.5, "Mode": "Wide"})");
}

} // namespace orvo
