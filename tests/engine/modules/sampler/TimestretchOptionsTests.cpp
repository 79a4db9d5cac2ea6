/*
 * Checks that time-stretch settings survive being written and read back, both as a value tree and
 * as JSON, and that unusable input falls back to defaults. One helper fills a settings object and
 * another compares two of them field by field, so a test states whole objects and a field left
 * over from earlier shows up.
 */
#include "engine/modules/sampler/TimestretchOptions.h"

#include <gtest/gtest.h>

using orvo::TimestretchOptions;

namespace
{

TimestretchOptions makeOptions (int mode, double tonality, bool skipLatency, double numQuarters, const juce::String& engine)
{
    TimestretchOptions o;
    o.mode = mode;
    o.tonality = tonality;
    o.skipLatency = skipLatency;
    o.numQuarters = numQuarters;
    o.preferredEngine = engine;
    return o;
}

// Doubles are compared exactly, which works because the round trip uses values such as 0.25 * mode
// and 3.5 + mode that binary holds without rounding.
void expectSame (const TimestretchOptions& a, const TimestretchOptions& b, const std::string& what)
{
    EXPECT_EQ (a.mode, b.mode) << what;
    EXPECT_EQ (a.tonality, b.tonality) << what;
    EXPECT_EQ (a.skipLatency, b.skipLatency) << what;
    EXPECT_EQ (a.numQuarters, b.numQuarters) << what;
    EXPECT_EQ (a.preferredEngine, b.preferredEngine) << what;
}

} // namespace

TEST (TimestretchOptions, ExportAndRestoreReproduceEveryMode)
{
    for (int mode = 0; mode < (int) TimestretchOptions::Mode::numModes; ++mode)
    {
        // The fields change with the mode, so a lost or swapped one is noticed: mode 2 has
        // tonality 0.5, no skipped latency, 5.5 quarters and the engine "other".
        const auto original = makeOptions (mode, 0.25 * mode, mode % 2 == 1, 3.5 + mode, mode == 2 ? "other" : "");
        const auto tree = original.exportState();
        EXPECT_EQ (tree.getType().toString(), "TimestretchOptions");
        // The tree stores the mode by name, not by number.
        EXPECT_EQ (tree.getProperty (TimestretchOptions::modeId).toString(), TimestretchOptions::getModeNames()[mode]);

        TimestretchOptions restored;
        restored.restoreState (tree);
        expectSame (restored, original, "mode " + std::to_string (mode));
    }
}

TEST (TimestretchOptions, TreesOfAnotherTypeResetEveryField)
{
    for (const auto& tree : { juce::ValueTree ("channelData"), juce::ValueTree() })
    {
        // Starts with values that differ from the defaults, so the test fails if a foreign or
        // invalid tree leaves a field alone.
        auto options = makeOptions (3, 0.5, true, 8.0, "other");
        options.restoreState (tree);
        expectSame (options, TimestretchOptions(), tree.getType().toString().toStdString());
    }
}

TEST (TimestretchOptions, ReadsTheJsonFormWithItsLimitsAndDefaults)
{
    // Tonality is held within 0 to 1, so 1.7 gives 1 and -0.2 gives 0. A mode name without a
    // match, including the empty one, reads as mode 0.
    const struct { const char* json; int mode; double tonality; bool skipLatency; double numQuarters; const char* engine; } cases[] =
    {
        { R"({"Tonality": 1.7})",                           0, 1.0, false, 0.0, "" },
        { R"({"Tonality": -0.2, "Mode": "TimeVariant"})",   2, 0.0, false, 0.0, "" },
        { R"({"Mode": "tempoSynced"})",                     0, 0.0, false, 0.0, "" },
        { R"({"Mode": "", "Tonality": 0.5})",               0, 0.5, false, 0.0, "" },
        { R"({"SkipLatency": true, "NumQuarters": 16, "PreferredEngine": "x"})", 0, 0.0, true, 16.0, "x" },
        { R"({})",                                          0, 0.0, false, 0.0, "" },
    };

    for (const auto& c : cases)
    {
        // Keys missing from the JSON must reset their fields; none of these starting values may
        // survive.
        auto options = makeOptions (1, 0.3, true, 2.0, "before");
        options.fromJSON (juce::JSON::parse (c.json));
        expectSame (options, makeOptions (c.mode, c.tonality, c.skipLatency, c.numQuarters, c.engine), c.json);
    }
}

TEST (TimestretchOptions, AModeOutsideTheListDoesNotStretchAndReadsBackDisabled)
{
    // An unknown mode would stretch without any rule for the ratio: it counts as disabled.
    for (const int mode : { -1, 4 })
    {
        auto options = makeOptions (mode, 0.0, false, 0.0, "");
        EXPECT_FALSE (options.isEnabled()) << mode;

        const auto json = options.toJSON();
        // The "x" would come back if the key were absent, so "" shows that the mode is written
        // with an empty name.
        EXPECT_EQ (json.getProperty (TimestretchOptions::modeId, "x").toString(), "") << mode;

        TimestretchOptions restored;
        // Mode 2 is set first so that Disabled has to come from the restore.
        restored.mode = 2;
        restored.restoreState (options.exportState());
        EXPECT_EQ (restored.mode, (int) TimestretchOptions::Mode::Disabled) << mode;
        EXPECT_FALSE (restored.isEnabled()) << mode;
    }
}

TEST (TimestretchOptions, TheJsonFormKeepsItsKeysInOrder)
{
    const auto json = makeOptions (1, 0.0, false, 0.0, "").toJSON();
    auto* object = json.getDynamicObject();
    ASSERT_NE (object, nullptr);
    juce::StringArray keys;

    for (const auto& p : object->getProperties())
        keys.add (p.name.toString());

    // StringArray equality depends on order, so this fails when a key moves as well as when one is
    // added or missing.
    EXPECT_EQ (keys, juce::StringArray ({ "Tonality", "SkipLatency", "Mode", "NumQuarters", "PreferredEngine" }));
}
