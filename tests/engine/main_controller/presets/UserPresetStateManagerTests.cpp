/*
 * Checks how a preset part finds its data in a preset, how it adds its data on saving, and which
 * ids count as built in. A small manager counts its restores and resets, so a test can tell which
 * of the two calls the base class chose. restoreFromPreset picks the child by the manager's id,
 * and saveToPreset appends what exportState returns.
 */
#include "engine/main_controller/presets/UserPresetStateManager.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
    /** A preset part that stores one number, or nothing when it exports an invalid tree. */
    struct CountingStateManager  : public UserPresetStateManager
    {
        explicit CountingStateManager (juce::Identifier stateId) : id (stateId) {}

        juce::ValueTree exportState() const override
        {
            if (! exportsValidTree)
                return {};

            juce::ValueTree v (id);
            v.setProperty ("value", value, nullptr);
            return v;
        }

        // A missing property reads as a void var and converts to 0, the same value a reset leaves.
        // The two counters are what tells both paths apart.
        void restoreState (const juce::ValueTree& v) override  { value = v["value"]; ++numRestores; }
        juce::Identifier getStateId() const override           { return id; }
        void resetState() override                             { value = 0; ++numResets; }

        juce::Identifier id;
        bool exportsValidTree = true;
        int value = 0, numRestores = 0, numResets = 0;
    };
}

TEST (UserPresetStateManager, RestoresFromItsOwnChildOrResets)
{
    juce::ValueTree preset ("Preset");
    preset.appendChild (juce::ValueTree ("Other").setProperty ("value", 1, nullptr), nullptr);
    preset.appendChild (juce::ValueTree ("Mine").setProperty ("value", 42, nullptr), nullptr);

    // "Mine" is the second child, so the lookup has to go by type and not by position: taking the
    // first child would give 1 instead of 42. No child has the type "Missing", so that manager is
    // reset once and never restored.
    CountingStateManager present ("Mine"), absent ("Missing");

    EXPECT_TRUE (present.restoreFromPreset (preset));
    EXPECT_TRUE (absent.restoreFromPreset (preset));

    EXPECT_EQ (present.value, 42);
    EXPECT_EQ (present.numResets, 0);
    EXPECT_EQ (absent.numRestores, 0);
    EXPECT_EQ (absent.numResets, 1);
}

TEST (UserPresetStateManager, AppendsOnlyValidExportsToValidPresets)
{
    struct Case { bool validPreset; bool validExport; int expectedChildren; };
    // A valid export joins "First" and makes 2 children, and an invalid one leaves "First" alone.
    // The last preset is a default-constructed tree, which cannot hold children, so its count
    // stays 0.
    const Case cases[] = { { true, true, 2 }, { true, false, 1 }, { false, true, 0 } };

    for (const auto& c : cases)
    {
        juce::ValueTree preset;

        if (c.validPreset)
        {
            preset = juce::ValueTree ("Preset");
            preset.appendChild (juce::ValueTree ("First"), nullptr);
        }

        CountingStateManager manager ("Mine");
        manager.value = 7;
        manager.exportsValidTree = c.validExport;
        manager.saveToPreset (preset);

        EXPECT_EQ (preset.getNumChildren(), c.expectedChildren);

        if (c.expectedChildren == 2)
        {
            EXPECT_EQ ((int) preset.getChild (1)["value"], 7) << "appended as the last child";
        }
    }
}

TEST (UserPresetStateManager, FourIdsAreBuiltIn)
{
    for (const auto* id : { "MidiAutomation", "MPEData", "CustomJSON", "Modules" })
        EXPECT_TRUE (UserPresetStateManager::isBuiltInStateId (juce::Identifier (id))) << id;

    for (const auto* id : { "AdditionalStates", "ModulationMatrix", "macro_controls" })
        EXPECT_FALSE (UserPresetStateManager::isBuiltInStateId (juce::Identifier (id))) << id;
}

TEST (UserPresetStateManager, WeakReferencesForgetDeletedManagers)
{
    auto manager = std::make_unique<CountingStateManager> ("Mine");
    // Made from the raw pointer, the weak reference does not own the manager. The reset() below
    // therefore deletes it, and the reference turns null instead of dangling.
    juce::WeakReference<UserPresetStateManager> ref (manager.get());

    EXPECT_EQ (ref.get(), manager.get());
    manager.reset();
    EXPECT_EQ (ref.get(), nullptr);
}

} // namespace orvo
