/*
 * Checks how component values and properties survive the ways in which they are stored and brought
 * back: the value tree, a recompile, the processor state, user presets, control presets and a
 * rebuild from the property tree. The tests typically set values on the C++ side, save, change
 * them again, restore, run the message loop and then compare the values. Two script variables
 * filled by onControl show how often the restore called the script and with what. Other tests hand
 * values or trees directly to the conversion, clean-up and matrix helpers.
 */
#include "engine/main_controller/automation/MacroControlBroadcaster.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/files/FileHandlerBase.h"
#include "engine/project/presets/UserPresetHelpers.h"
#include "engine/processors/matrix/MatrixConnections.h"
#include "scripting/components/Content.h"
#include "scripting/components/ScriptComponent.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using Content = ScriptingApi::Content;
using ScriptComponent = Content::ScriptComponent;

/** A script interface with three knobs, "onControl" counting every call per component:
    "A" and "B" are saved in presets, "Unsaved" is not. The knobs are looked up anew each time,
    as a restore of the processor builds new ones.
*/
struct ContentStateFixture  : public ::testing::Test
{
    void SetUp() override
    {
        // The last argument is the body of onControl; the empty ones before it are the other
        // callbacks. Both counters are created in onInit, so compiling again sets them back to
        // zero.
        const auto r = s.compile (testing::ScriptProcessorInstrument::makeScript (
            "Synth.addToFront(true);\n"
            "var calls = {};\nvar numCalls = 0;\n"
            "const var A = Content.addKnob(\"A\", 0, 0);\n"
            "const var B = Content.addKnob(\"B\", 0, 50);\n"
            "const var Unsaved = Content.addKnob(\"Unsaved\", 0, 100);\n"
            "Unsaved.set(\"saveInPreset\", false);",
            {}, {}, {}, {}, "numCalls++;\ncalls[number.getId()] = value;"));
        // A fatal failure in SetUp keeps the test body from running, so the tests can use a() and
        // unsaved() without checking them again.
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        ASSERT_NE (a(), nullptr);
        ASSERT_NE (unsaved(), nullptr);
        // Lets messages from the compile run out before a test starts to count calls.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    Content* content() const                { return s.script->getScriptingContent(); }
    // The pointer is good only until the next recompile, restore or rebuild; a test that needs the
    // old component beyond that has to hold a Ptr.
    ScriptComponent* a() const              { return content()->getComponentById ("A"); }
    ScriptComponent* b() const              { return content()->getComponentById ("B"); }
    ScriptComponent* unsaved() const        { return content()->getComponentById ("Unsaved"); }

    int numCalls()                          { return (int) s.evaluateLocked ("numCalls"); }
    // Gives void for a component whose callback did not run since the last reset, as there is no
    // entry under its name.
    juce::var callValue (const char* name)  { return s.evaluateLocked ("calls." + juce::String (name)); }
    void resetCalls()                       { s.evaluateLocked ("numCalls = 0; calls = {};"); }

    // Declared before the instrument, so it is set up first and torn down last, and the instrument
    // finds the settings folder in place for its whole life.
    testing::ScopedSettingsFolder settingsFolder;
    testing::ScriptProcessorInstrument s;
};

} // namespace

TEST_F (ContentStateFixture, TheValuesTreeHoldsOneControlTreePerSavedComponent)
{
    a()->setValue (0.5);
    juce::Array<juce::var> array { 1, 2, 3 };
    b()->setValue (array);
    unsaved()->setValue (0.9);

    const auto values = content()->exportState();
    ASSERT_TRUE (values.hasType ("Content"));
    // Two of three knobs: the one with saveInPreset off gets no tree, though it has a value.
    ASSERT_EQ (values.getNumChildren(), 2);

    const auto first = values.getChild (0);
    EXPECT_TRUE (first.hasType ("Control"));
    EXPECT_EQ (first["type"].toString(), "ScriptSlider");
    EXPECT_EQ (first["id"].toString(), "A");
    EXPECT_DOUBLE_EQ ((double) first["value"], 0.5);

    // A value that is no plain number is stored as text, marked by the prefix "JSON". The same
    // form is read back by convertStoredValue.
    EXPECT_EQ (values.getChild (1)["value"].toString(), "JSON[1, 2, 3]");
}

TEST_F (ContentStateFixture, AStoredTextWithAnExponentOfManyDigitsRestoresAsZero)
{
    // JUCE's number reader overflows an int on such an exponent (undefined behaviour)
    struct Case { const char* stored; double expected; };

    // The exponents with many digits give 0 whatever their sign, while ordinary text still reads
    // as a number, with a leading blank too. 1e300 is a proper double but too large for a float,
    // so it ends at the largest float.
    const Case cases[] = {
        { "77777777777777777777e777777777771.;5", 0.0 },
        { "1e-777777777777777777", 0.0 },
        { "2.5", 2.5 },
        { " -0.25", -0.25 },
        { "1e300", (double) std::numeric_limits<float>::max() },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree stored ("Control");
        stored.setProperty ("value", c.stored, nullptr);
        a()->restoreState (stored);
        EXPECT_DOUBLE_EQ ((double) a()->getValue(), c.expected) << c.stored;
    }
}

TEST_F (ContentStateFixture, StoredValuesConvertByTheirFormAndTheComponentsKind)
{
    struct Case { juce::var stored; bool isLabel; juce::var expected; };

    // The label flag decides about "0.5": a label keeps the text, other components get the number.
    // Values that are not finite become 0, and so does JSON that is broken, nested 100000 levels
    // deep or holds a mere string instead of an array or object.
    const Case cases[] = {
        { "JSON[1, 2]", false, juce::JSON::parse ("[1, 2]") },
        { "0.5", false, 0.5 },
        { "0.5", true, "0.5" },
        { "no digits", false, 0.0 },
        { std::numeric_limits<double>::quiet_NaN(), false, 0.0 },
        { std::numeric_limits<double>::infinity(), false, 0.0 },
        { 3, false, 3.0 },
        { "JSON" + juce::String::repeatedString ("[", 100000), false, 0.0 },
        { "JSON[-  ", false, 0.0 },
        { "JSON\"just text\"", false, 0.0 },
    };

    for (const auto& c : cases)
    {
        const auto v = Content::convertStoredValue (c.stored, c.isLabel);
        // Compared as JSON text, because two arrays with equal content are still different
        // objects.
        EXPECT_EQ (juce::JSON::toString (v, true), juce::JSON::toString (c.expected, true)) << c.stored.toString();
        EXPECT_EQ (v.isString(), c.expected.isString()) << c.stored.toString();
    }
}

TEST_F (ContentStateFixture, APresetRestoreRunsOneControlPathPerSavedComponentAndResetsTheMissing)
{
    a()->setValue (0.9);
    b()->setValue (0.9);
    unsaved()->setValue (0.9);

    // The tree holds an entry for A alone. B is saved in presets but missing here, and Unsaved
    // takes no part in presets at all, so the three knobs cover the three possible outcomes.
    juce::ValueTree values ("Content");
    juce::ValueTree control ("Control");
    control.setProperty ("type", "ScriptSlider", nullptr).setProperty ("id", "A", nullptr).setProperty ("value", 0.25, nullptr);
    values.appendChild (control, nullptr);

    resetCalls();
    content()->restoreFromValueTree (values);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_DOUBLE_EQ ((double) a()->getValue(), 0.25);
    EXPECT_DOUBLE_EQ ((double) b()->getValue(), 0.0) << "a saved component without a stored value goes to its default";
    EXPECT_DOUBLE_EQ ((double) unsaved()->getValue(), 0.9);

    // One call for A with the stored value and one for B with its default. Unsaved keeps 0.9 and
    // gets no call.
    EXPECT_EQ (numCalls(), 2);
    EXPECT_DOUBLE_EQ ((double) callValue ("A"), 0.25);
    EXPECT_DOUBLE_EQ ((double) callValue ("B"), 0.0);
    EXPECT_TRUE (callValue ("Unsaved").isVoid());
}

TEST_F (ContentStateFixture, ARecompileKeepsTheSavedValuesWithOneCallbackEach)
{
    // 0.375 and 0.625 are exact in binary, so they come back unchanged even if a step on the way
    // stores them as float.
    a()->setValue (0.375);
    b()->setValue (0.625);
    unsaved()->setValue (0.9);

    const auto r = s.compileSnippets();
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_DOUBLE_EQ ((double) a()->getValue(), 0.375);
    EXPECT_DOUBLE_EQ ((double) b()->getValue(), 0.625);

    // onInit starts the count again; the restore after it calls each saved component once.
    EXPECT_EQ (numCalls(), 2);
    EXPECT_DOUBLE_EQ ((double) callValue ("A"), 0.375);
    EXPECT_DOUBLE_EQ ((double) callValue ("B"), 0.625);
}

TEST_F (ContentStateFixture, TheProcessorStateCarriesTheValuesAndRestoresThemWithOneCallbackEach)
{
    a()->setValue (0.375);
    b()->setValue (0.625);
    const auto state = s.script->exportState();

    // Both knobs move to other values after the export, so the check below can pass only if the
    // restore really wrote them.
    a()->setValue (0.0);
    b()->setValue (1.0);
    s.script->restoreState (state);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    EXPECT_DOUBLE_EQ ((double) a()->getValue(), 0.375);
    EXPECT_DOUBLE_EQ ((double) b()->getValue(), 0.625);
    // Needs no reset beforehand: restoring the processor builds the components anew through
    // onInit, which also sets the counter to zero.
    EXPECT_EQ (numCalls(), 2);
}

TEST_F (ContentStateFixture, AUserPresetCarriesTheValuesAndRestoresThemWithOneCallbackEach)
{
    a()->setValue (0.375);
    b()->setValue (0.625);
    const auto preset = UserPresetHelpers::buildPresetTree (s.instrument.getMainSynthChain());
    // The preset files the values under the id of the processor they belong to, here "Script".
    ASSERT_TRUE (preset.getChildWithProperty ("Processor", "Script").isValid());

    a()->setValue (0.0);
    b()->setValue (1.0);
    // Makes the count below cover the preset load alone and leaves out calls caused by the setup
    // above.
    resetCalls();

    s.instrument.getUserPresetHandler().loadUserPresetFromTree (preset, {}, {}, false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    EXPECT_DOUBLE_EQ ((double) a()->getValue(), 0.375);
    EXPECT_DOUBLE_EQ ((double) b()->getValue(), 0.625);
    EXPECT_EQ (numCalls(), 2);
}

TEST_F (ContentStateFixture, ControlPresetsKeepOneEntryPerProcessorAndAnUnknownNameChangesNothing)
{
    // Plain file names such as "Controls.xml" are looked up in this folder, so it has to exist
    // before the first store.
    const auto folder = s.instrument.getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::UserPresets);
    ASSERT_TRUE (folder.createDirectory());

    a()->setValue (0.1);
    content()->storeAllControlsAsPreset ("Controls.xml", {});
    a()->setValue (0.25);
    b()->setValue (0.75);
    // Stores into the same file again. The entry for this processor is replaced and not added to,
    // so the file keeps one child, and the later restore gives 0.25 and 0.75 instead of the first
    // 0.1.
    content()->storeAllControlsAsPreset ("Controls.xml", {});

    const auto stored = Content::parseControlPreset (folder.getChildFile ("Controls.xml").loadFileAsString());
    ASSERT_TRUE (stored.hasType ("Preset"));
    ASSERT_EQ (stored.getNumChildren(), 1);
    EXPECT_EQ (stored.getChild (0)["Processor"].toString(), "Script");

    a()->setValue (0.9);
    b()->setValue (0.9);
    resetCalls();

    // An unknown file must not act like an empty preset: that would reset the saved knobs to 0
    // with a callback each, whereas here they stay at 0.9 without a call.
    EXPECT_FALSE (content()->restoreAllControlsFromPreset ("Missing.xml"));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_DOUBLE_EQ ((double) a()->getValue(), 0.9);
    EXPECT_DOUBLE_EQ ((double) b()->getValue(), 0.9);
    EXPECT_EQ (numCalls(), 0);

    EXPECT_TRUE (content()->restoreAllControlsFromPreset ("Controls.xml"));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_DOUBLE_EQ ((double) a()->getValue(), 0.25);
    EXPECT_DOUBLE_EQ ((double) b()->getValue(), 0.75);
    EXPECT_EQ (numCalls(), 2);
}

TEST_F (ContentStateFixture, NumericPropertiesComeBackAsSafeNumbers)
{
    juce::ValueTree tree ("ContentProperties");
    juce::ValueTree child ("Component");
    // The property name decides, not the look of the value: "12" under x becomes the number 12,
    // the same "12" under text stays a string, and a default value that is not a number becomes 0.
    child.setProperty ("x", "12", nullptr).setProperty ("defaultValue", std::numeric_limits<double>::quiet_NaN(), nullptr)
         .setProperty ("text", "12", nullptr);
    juce::ValueTree grandChild ("Component");
    grandChild.setProperty ("borderRadius", "3.5", nullptr);
    child.appendChild (grandChild, nullptr);
    tree.appendChild (child, nullptr);

    // Changes the tree in place and goes down to the children. ValueTree copies share their data,
    // so child and grandChild show the result without being read from the tree again.
    Content::sanitizeNumericProperties (tree);

    EXPECT_TRUE (child["x"].isDouble());
    EXPECT_DOUBLE_EQ ((double) child["x"], 12.0);
    EXPECT_DOUBLE_EQ ((double) child["defaultValue"], 0.0);
    EXPECT_TRUE (child["text"].isString());
    EXPECT_DOUBLE_EQ ((double) grandChild["borderRadius"], 3.5);
}

TEST_F (ContentStateFixture, ARebuildMakesNewComponentsFromTheTreeAndKeepsOnlyTheSavedValues)
{
    a()->setValue (0.375);
    unsaved()->setValue (0.875);
    // The counted pointer keeps the old component alive during the rebuild. Without it the new one
    // could be given the same address, and the comparison below would say nothing.
    const ScriptComponent::Ptr oldA (a());

    content()->rebuildComponents();

    ASSERT_EQ (content()->getNumComponents(), 3);
    ASSERT_NE (a(), nullptr);
    EXPECT_NE (a(), oldA.get());
    EXPECT_EQ (a()->getObjectName().toString(), "ScriptSlider");
    EXPECT_DOUBLE_EQ ((double) a()->getValue(), 0.375);
    EXPECT_DOUBLE_EQ ((double) unsaved()->getValue(), 0.0) << "an unsaved component starts from its constructor value";
    // Unlike the value, the property lives in the tree from which the component was rebuilt, so it
    // is still off.
    EXPECT_FALSE ((bool) unsaved()->getScriptObjectProperty ("saveInPreset"));
}

TEST_F (ContentStateFixture, ANodeOfAnUnknownTypeIsSkippedWithItsChildrenAndTheWalkGoesOn)
{
    // Makes a node with just the type, the id and a position; a parent is given by nesting alone.
    const auto node = [] (const char* type, const char* id)
    {
        juce::ValueTree v ("Component");
        v.setProperty ("type", type, nullptr).setProperty ("id", id, nullptr)
         .setProperty ("x", 0, nullptr).setProperty ("y", 0, nullptr);
        return v;
    };

    juce::ValueTree tree ("ContentProperties");
    tree.appendChild (node ("ScriptSlider", "First"), nullptr);
    auto unknown = node ("NoSuchComponent", "Unknown");
    // The child has a known type, but without its parent there is nothing to put it in, so it must
    // be left out as well.
    unknown.appendChild (node ("ScriptButton", "Hidden"), nullptr);
    tree.appendChild (unknown, nullptr);
    auto panel = node ("ScriptPanel", "Panel");
    panel.appendChild (node ("ScriptLabel", "Child"), nullptr);
    tree.appendChild (panel, nullptr);

    // Unknown types do not make the call fail; it still reports success and goes on with the
    // siblings.
    ASSERT_TRUE (content()->resetContentProperties (tree, true).wasOk());

    juce::StringArray built;

    for (int i = 0; i < content()->getNumComponents(); ++i)
        built.add (content()->getComponentByIndex (i)->getNameAsString());

    // Nested components land in one flat list, a parent before its children.
    EXPECT_EQ (built.joinIntoString (","), "First,Panel,Child");
    // No node sets this property, so the parent's id was taken from the nesting.
    EXPECT_EQ (content()->getComponentById ("Child")->getScriptObjectProperty ("parentComponent").toString(), "Panel");
}

TEST_F (ContentStateFixture, EveryComponentClassIsRebuiltFromItsStoredTree)
{
    // These names serve both as the type in the stored tree and as the object name that the built
    // component reports, so the second loop can compare them directly.
    const char* types[] = { "ScriptSlider", "ScriptButton", "ScriptLabel", "ScriptComboBox", "ScriptTable",
                            "ScriptSliderPack", "ScriptImage", "ScriptPanel", "ScriptedViewport", "ScriptAudioWaveform",
                            "ScriptWebView", "ScriptFloatingTile", "ScriptMultipageDialog", "ScriptDynamicContainer" };

    juce::ValueTree tree ("ContentProperties");

    for (auto* type : types)
    {
        juce::ValueTree v ("Component");
        v.setProperty ("type", type, nullptr).setProperty ("id", juce::String ("c_") + type, nullptr)
         .setProperty ("x", 0, nullptr).setProperty ("y", 0, nullptr);
        tree.appendChild (v, nullptr);
    }

    // All types are built from one tree in a single pass; the loop below then finds them by their
    // ids, such as "c_ScriptSlider".
    ASSERT_TRUE (content()->resetContentProperties (tree, true).wasOk());

    for (auto* type : types)
    {
        auto* c = content()->getComponentById (juce::String ("c_") + type);
        ASSERT_NE (c, nullptr) << type;
        EXPECT_EQ (c->getObjectName().toString(), juce::String (type));
    }
}

TEST_F (ContentStateFixture, TheMatrixTargetListHoldsTheInterfaceComponentsTargetIds)
{
    // Two components share "Cutoff", which must be listed once. Unsaved counts here too, as being
    // left out of presets has no effect on modulation targets.
    a()->setScriptObjectPropertyWithChangeMessage ("matrixTargetId", "Cutoff", false);
    b()->setScriptObjectPropertyWithChangeMessage ("matrixTargetId", "Cutoff", false);
    unsaved()->setScriptObjectPropertyWithChangeMessage ("matrixTargetId", "Attack", false);

    juce::StringArray scriptTargets, allTargets;
    MatrixIds::Helpers::getTargetIds (s.script->getMainController(), scriptTargets, MatrixIds::Helpers::ScriptComponentTargets);
    MatrixIds::Helpers::getTargetIds (s.script->getMainController(), allTargets, MatrixIds::Helpers::AllTargets);

    // "Attack" comes first although its component was created last, so the list does not follow
    // the order of the components.
    EXPECT_EQ (scriptTargets, juce::StringArray ({ "Attack", "Cutoff" }));
    EXPECT_EQ (allTargets, juce::StringArray ({ "Attack", "Cutoff" }));

    juce::StringArray modulatorTargets;
    MatrixIds::Helpers::getTargetIds (s.script->getMainController(), modulatorTargets, MatrixIds::Helpers::MatrixModulatorTargets);
    // The instrument has no matrix modulator with a target, which is why the full list above
    // equals the one of the script components.
    EXPECT_TRUE (modulatorTargets.isEmpty());
}

TEST_F (ContentStateFixture, APresetValueReachesTheComponentsMacroNormalisedToItsRange)
{
    b()->setScriptObjectPropertyWithChangeMessage ("min", 10.0, true);
    b()->setScriptObjectPropertyWithChangeMessage ("max", 20.0, true);
    b()->setScriptObjectPropertyWithChangeMessage ("macroControl", "Macro 2", true);
    // The macro names count from 1 and the index from 0, so "Macro 2" is index 1, the one read in
    // the loop below.
    ASSERT_EQ (b()->getMacroIndex(), 1);

    struct Case { double value; float macroValue; };
    // The macro runs from 0 to 127 over the range 10 to 20: 15 is half way and gives 0.5 * 127 =
    // 63.5, 12.5 gives 0.25 * 127 = 31.75. Values outside the range stop at its ends, so 40 gives
    // 127 and 0 gives 0.
    const Case cases[] = { { 15.0, 63.5f }, { 12.5, 31.75f }, { 40.0, 127.0f }, { 0.0, 0.0f } };

    for (const auto& c : cases)
    {
        juce::ValueTree values ("Content");
        juce::ValueTree control ("Control");
        control.setProperty ("type", "ScriptSlider", nullptr).setProperty ("id", "B", nullptr).setProperty ("value", c.value, nullptr);
        values.appendChild (control, nullptr);

        // The macro is read right after this call without running the message loop, so its value
        // must be set before the restore returns.
        content()->restoreFromValueTree (values);
        EXPECT_FLOAT_EQ (s.instrument.getMainSynthChain()->getMacroControlData (1)->getValue(), c.macroValue) << c.value;
    }
}

} // namespace orvo
