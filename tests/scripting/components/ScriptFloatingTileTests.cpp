/*
 * Compiles small interface scripts around one floating tile and checks what its properties,
 * content data, value and change notifications do in response. The fixture declares the tile in
 * the script, runs further statements under the script lock, and reads results back either through
 * script expressions or from the C++ component found by name. Data flows both ways: property
 * changes merge into the content data object, while replacing that object or reading a live tile
 * writes properties back. An interface has to be compiled before the tile can be looked up or
 * used. The last test repeats the writes on a second thread while the main one reads.
 */
#include "scripting/components/ScriptFloatingTile.h"

#include "ui/floating_tiles/FloatingTile.h"

#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{

using Tile = ScriptingApi::Content::ScriptFloatingTile;

/** A script with the floating tile T at (3, 4), named "T" unless a test picks another name
    (a recompiled interface keeps the properties of a component of the same name).
*/
struct ScriptFloatingTileRig  : public ::testing::Test
{
    // The tile is declared before the text in more, so that text can already use T during onInit.
    // A failed compile returns from this helper only: the calling test carries on, and its next
    // use of tile() may find null.
    void compileInterface (const juce::String& more = {}, const juce::String& onControl = {})
    {
        const auto r = instrument.compile (ScriptProcessorInstrument::makeScript ("const var T = Content.addFloatingTile (\"" + tileName + "\", 3, 4);\n" + more,
                                                                                  {}, {}, {}, {}, onControl));
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    // Looks the component up by its current name on every call, so no pointer is kept across a
    // recompile. Gives null when there is no content, or when the name is unknown or belongs to a
    // component of another type.
    Tile* tile()
    {
        auto* content = instrument.script->getContent();
        return content != nullptr ? dynamic_cast<Tile*> (content->getComponentById (juce::Identifier (tileName))) : nullptr;
    }

    juce::var eval (const juce::String& expression)     { return instrument.evaluateLocked (expression); }

    // Runs statements in the already compiled script, so T and its other variables are in reach. A
    // failure is reported together with the statements but does not stop the test, which also
    // makes this usable from a second thread.
    void run (const juce::String& statements)
    {
        // Held for the whole execution, so statements passed in one call run as one unit with
        // respect to other holders of the script lock.
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        const auto r = instrument.script->getScriptEngine()->execute (statements, false, "test");
        EXPECT_TRUE (r.wasOk()) << statements << ": " << r.getErrorMessage();
    }

    /** The content data as one line of JSON ("undefined" for no data). */
    juce::String contentJson()
    {
        // Dereferences tile() unchecked, so a successful compile must come first.
        const auto data = tile()->getContentData();
        return data.isUndefined() ? juce::String ("undefined") : juce::JSON::toString (data, true);
    }

    ScriptProcessorInstrument instrument;
    // Read both when the script text is built and when the component is looked up. After changing
    // it, call compileInterface() before tile(), or the lookup searches for a name that was never
    // added.
    juce::String tileName { "T" };
};

/** Counts the changes of one property in a component's property tree. */
struct TilePropertyChangeCounter  : public juce::ValueTree::Listener
{
    // JUCE ties a listener to the ValueTree object it was added to, not to the shared data behind
    // it. The counter therefore keeps its own tree member alive for as long as it listens.
    TilePropertyChangeCounter (juce::ValueTree t, const juce::Identifier& id) : tree (t), watched (id)     { tree.addListener (this); }
    ~TilePropertyChangeCounter() override                                                                   { tree.removeListener (this); }

    // Changes to other properties are counted apart, so a test can also prove that nothing else in
    // the tree moved.
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override
    {
        if (id == watched)
            ++count;
        else
            ++others;
    }

    juce::ValueTree tree;
    juce::Identifier watched;
    int count = 0, others = 0;
};

} // namespace

TEST_F (ScriptFloatingTileRig, ANewTileHasItsDefaultsAndNoContentData)
{
    compileInterface();
    // Fatal on purpose: the lines below dereference the pointer.
    ASSERT_NE (tile(), nullptr);
    EXPECT_EQ (tile()->getObjectName().toString(), "ScriptFloatingTile");
    EXPECT_TRUE (tile()->getContentData().isUndefined());

    // The index is the position of the id in the component's property list. Data at 34 is the last
    // one, which agrees with the total of 35 checked below; inserting a property shifts the
    // indexes after it.
    struct Case { const char* id; juce::var value; int index; };
    const Case cases[] = {
        { "x", 3, 4 }, { "y", 4, 5 }, { "width", 200, 6 }, { "height", 100, 7 }, { "saveInPreset", false, 17 },
        { "itemColour3", 0, 29 }, { "updateAfterInit", true, 30 }, { "ContentType", "Empty", 31 }, { "Font", "Default", 32 },
        { "FontSize", 14.0, 33 }, { "Data", "{\n}", 34 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (eval (juce::String ("T.get (\"") + c.id + "\")"), c.value) << c.id;
        EXPECT_EQ (tile()->getIndexForId (c.id), c.index) << c.id;
    }

    EXPECT_EQ (tile()->getNumIds(), 35);

    // Deactivated does not mean absent: saveInPreset is in this list and still answers with false
    // in the table above.
    for (const auto* id : { "saveInPreset", "macroControl", "isPluginParameter", "min", "max", "defaultValue",
                            "pluginParameterName", "text", "tooltip", "useUndoManager", "processorId", "parameterId",
                            "isMetaParameter", "linkedTo", "automationID", "deferControlCallback", "pluginParameterGroup" })
        EXPECT_TRUE (tile()->isPropertyDeactivated (id)) << id;

    for (const auto* id : { "bgColour", "itemColour", "itemColour2", "textColour", "itemColour3", "ContentType", "Data", "x", "visible" })
        EXPECT_FALSE (tile()->isPropertyDeactivated (id)) << id;
}

TEST_F (ScriptFloatingTileRig, PropertiesAreCopiedIntoTheContentData)
{
    struct Case { const char* code; const char* expected; };
    // Each case starts from undefined content data. ContentType lands under Type and is turned
    // into text, so 12 becomes "12". Colours are nested in ColourData, where itemColour is renamed
    // to itemColour1, and keep the form they were given: 0xFF00FF00 appears as the number
    // 4278255360, a string stays a string. Data is parsed and merged key by key, so Title survives
    // a later Data holding only Other, while a second Title overwrites the first.
    const Case cases[] = {
        { "T.set (\"ContentType\", \"Keyboard\");",           R"({"Type": "Keyboard"})" },
        { "T.set (\"ContentType\", 12);",                     R"({"Type": "12"})" },
        { "T.set (\"itemColour\", 0xFF00FF00);",              R"({"ColourData": {"itemColour1": 4278255360}})" },
        { "T.set (\"bgColour\", 0xFF112233);",                R"({"ColourData": {"bgColour": 4279312947}})" },
        { "T.set (\"textColour\", 5); T.set (\"itemColour2\", 6); T.set (\"itemColour3\", \"0xFF000007\");",
                                                              R"({"ColourData": {"textColour": 5, "itemColour2": 6, "itemColour3": "0xFF000007"}})" },
        { "T.set (\"Font\", \"Oxygen\"); T.set (\"FontSize\", 18);", R"({"Font": "Oxygen", "FontSize": 18})" },
        { "T.set (\"Data\", \"{\\\"Title\\\": \\\"A\\\"}\"); T.set (\"Data\", \"{\\\"Other\\\": 2}\");",
                                                              R"({"Title": "A", "Other": 2})" },
        { "T.set (\"Data\", \"{\\\"Title\\\": \\\"A\\\"}\"); T.set (\"Data\", \"{\\\"Title\\\": \\\"B\\\"}\");",
                                                              R"({"Title": "B"})" },
        // Not an object: the property is stored, the content data stays as it was.
        { "T.set (\"Data\", \"[1, 2]\");",                    "undefined" },
        { "T.set (\"Data\", \"{ broken\");",                  "undefined" },
        { "T.set (\"Data\", \"5\");",                         "undefined" },
        // Properties of no meaning to the panel do not touch it.
        { "T.set (\"visible\", false); T.set (\"x\", 40); T.set (\"updateAfterInit\", false);", "undefined" },
    };

    for (const auto& c : cases)
    {
        // The index comes from pointer arithmetic, so c must stay a reference into the array. The
        // first case gets T0, the next T1, and none inherits properties from the one before.
        tileName = juce::String ("T") + juce::String ((int) (&c - cases));
        compileInterface();
        run (c.code);
        EXPECT_EQ (contentJson(), c.expected) << c.code;
    }

    tileName = "Last";
    compileInterface ("T.set (\"Data\", \"[1, 2]\");");
    EXPECT_EQ (eval ("T.get (\"Data\")").toString(), "[1, 2]");
}

TEST_F (ScriptFloatingTileRig, PropertiesSetDuringOnInitReachTheContentDataToo)
{
    // Same route as above, but the properties are set while onInit is still running instead of
    // after it.
    compileInterface ("T.set (\"ContentType\", \"Keyboard\");\nT.set (\"bgColour\", 0xFF000000);");
    EXPECT_EQ (contentJson(), R"({"Type": "Keyboard", "ColourData": {"bgColour": 4278190080}})");
}

TEST_F (ScriptFloatingTileRig, SetContentDataReplacesTheDataAndWritesTheType)
{
    // The third column is what ContentType reads afterwards. Only an object writes it; for the
    // array in the last case it keeps the default, Empty.
    struct Case { const char* code; const char* json; juce::var contentType; };
    const Case cases[] = {
        { "T.setContentData ({\"Type\": \"Keyboard\", \"Title\": \"K\"});", R"({"Type": "Keyboard", "Title": "K"})", "Keyboard" },
        // Without "Type" the type becomes undefined.
        { "T.setContentData ({\"Title\": \"K\"});",                         R"({"Title": "K"})", juce::var() },
        // Anything else replaces the data and leaves the type alone.
        { "T.set (\"ContentType\", \"Keyboard\"); T.setContentData (\"text\");", "\"text\"", "Keyboard" },
        { "T.set (\"ContentType\", \"Keyboard\"); T.setContentData (undefined);", "undefined", "Keyboard" },
        { "T.setContentData ([1]);",                                        "[1]", "Empty" },
    };

    for (const auto& c : cases)
    {
        tileName = juce::String ("T") + juce::String ((int) (&c - cases));
        compileInterface();
        run (c.code);
        EXPECT_EQ (contentJson(), c.json) << c.code;
        EXPECT_EQ (eval ("T.get (\"ContentType\")"), c.contentType) << c.code;
        // The call returns nothing to the script. It comes last because it replaces the data
        // compared above.
        EXPECT_TRUE (eval ("T.setContentData ({})").isUndefined());
    }
}

TEST_F (ScriptFloatingTileRig, APropertyChangeAfterDataWithoutAnObjectStartsAFreshObject)
{
    // Font is set first and must not reappear: once the data has been replaced by a value that is
    // not an object, the next property change begins a new object holding just FontSize.
    for (const auto* data : { "\"text\"", "undefined", "42", "[1, 2]" })
    {
        tileName = juce::String ("T") + juce::String (juce::String (data).hashCode());
        compileInterface();
        run (juce::String ("T.set (\"Font\", \"Oxygen\"); T.setContentData (") + data + "); T.set (\"FontSize\", 20);");
        EXPECT_EQ (contentJson(), R"({"FontSize": 20})") << data;
    }
}

TEST_F (ScriptFloatingTileRig, SetContentDataSharesTheScriptsObject)
{
    // Title is added after the tile has received d, so it can only show up in the content data if
    // both refer to the same object.
    compileInterface ("const var d = {\"Type\": \"Keyboard\"};\nT.setContentData (d);\nd.Title = \"Later\";");
    EXPECT_EQ (contentJson(), R"({"Type": "Keyboard", "Title": "Later"})");

    // A property change writes into the same object, which the script sees.
    run ("T.set (\"Font\", \"Oxygen\");");
    EXPECT_EQ (eval ("d.Font").toString(), "Oxygen");

    // What the view is handed is a copy: changing it leaves the tile's data alone.
    auto copy = tile()->getContentData();
    copy.getDynamicObject()->setProperty ("Title", "Changed");
    EXPECT_EQ (contentJson(), R"({"Type": "Keyboard", "Title": "Later", "Font": "Oxygen"})");
}

TEST_F (ScriptFloatingTileRig, SetContentDataWithTheSameTypeStillAnnouncesATypeChange)
{
    compileInterface ("T.set (\"ContentType\", \"Keyboard\");");

    // All cases run on the same tile, so each one first puts the type into a known state. The last
    // one has no Type, which changes the property to undefined and counts as a change too.
    struct Case { const char* data; const char* typeBefore; };
    const Case cases[] = {
        { "{\"Type\": \"Keyboard\"}", "Keyboard" },
        { "{\"Type\": \"Empty\"}",    "Empty" },       // the default, not stored in the tree
        { "{\"Type\": \"Empty\"}",    "Empty" },
        { "{\"Title\": \"x\"}",       "Empty" },
    };

    for (const auto& c : cases)
    {
        run (juce::String ("T.set (\"ContentType\", \"") + c.typeBefore + "\");");
        // Created after the type has been prepared, so that write is not counted, and renewed in
        // each round so the counts start at zero.
        TilePropertyChangeCounter counter (tile()->getPropertyValueTree(), "ContentType");
        run (juce::String ("T.setContentData (") + c.data + ");");
        // At least one, because a single call may notify more than once when the type has to be
        // reset before it is written again.
        EXPECT_GE (counter.count, 1) << c.data << " after " << c.typeBefore;
        EXPECT_EQ (counter.others, 0) << c.data;
    }
}

TEST_F (ScriptFloatingTileRig, SettingTheValueCallsNoCallbackAndChangesNoProperty)
{
    // The second argument is the body of the control callback, so calls would go up with each
    // callback the tile triggers.
    compileInterface ("reg calls = 0;", "calls++;");
    TilePropertyChangeCounter counter (tile()->getPropertyValueTree(), "value");

    run ("T.setValue (5);");
    // Gives a deferred callback time to arrive; without this the zero below could merely mean that
    // it had not run yet.
    runMessageLoopFor (100);

    EXPECT_EQ (eval ("T.getValue()"), juce::var (5));
    EXPECT_EQ ((int) eval ("calls"), 0);
    // The sum covers the whole property tree: the value is kept outside it.
    EXPECT_EQ (counter.count + counter.others, 0);
    EXPECT_TRUE (tile()->getContentData().isUndefined());

    run ("T.setValue (\"text\");");
    EXPECT_EQ (tile()->getValue(), juce::var ("text"));
}

TEST_F (ScriptFloatingTileRig, TheValueIsSavedAndRestored)
{
    compileInterface();
    tile()->setValue (7);
    const auto state = tile()->exportState();

    // Overwrites the value so that the 7 below can only come from the restored state.
    tile()->setValue (0);
    tile()->restoreState (state);
    EXPECT_EQ ((int) tile()->getValue(), 7);
}

TEST_F (ScriptFloatingTileRig, TheOptionsListThePanelTypesAndTheFonts)
{
    compileInterface();

    // The comparison includes the order, so adding, renaming or moving a panel type means changing
    // this list as well.
    const juce::StringArray types { "Empty", "PresetBrowser", "AboutPagePanel", "Keyboard", "PerformanceLabel", "MidiOverlayPanel",
                                    "ActivityLed", "CustomSettings", "MidiSources", "MidiChannelList", "TooltipPanel",
                                    "MidiLearnPanel", "FrontendMacroPanel", "Plotter", "AudioAnalyser", "Waveform",
                                    "FilterDisplay", "DraggableFilterPanel", "WavetableWaterfall", "MPEPanel", "ModulationMatrix",
                                    "ModulationMatrixController", "AHDSRGraph", "FlexAHDSRGraph", "MarkdownPanel", "MatrixPeakMeter" };
    EXPECT_EQ (tile()->getOptionsForProperty ("ContentType"), types);

    const auto fonts = tile()->getOptionsForProperty ("Font");
    ASSERT_GE (fonts.size(), 3);
    EXPECT_EQ (fonts[0], "Default");
    EXPECT_EQ (fonts[1], "Oxygen");
    EXPECT_EQ (fonts[2], "Source Code Pro");
    // The system's typefaces follow the three fixed entries without duplicates being removed: with
    // 40 installed the list has 43 entries, even if Oxygen is one of them.
    EXPECT_EQ (fonts.size(), 3 + juce::Font::findAllTypefaceNames().size());
}

TEST_F (ScriptFloatingTileRig, ALiveTilesColoursAndSettingsBecomeProperties)
{
    // The live tile's data has no itemColour3, so this 9 has to survive the update.
    compileInterface ("T.set (\"itemColour3\", 9);");

    auto data = juce::JSON::parse (R"({"Type": "Keyboard", "Title": "Keys", "Font": "Oxygen", "FontSize": 20,
                                       "ColourData": {"bgColour": "0xFF112233", "textColour": "0xFF445566",
                                                      "itemColour1": "0xFF778899", "itemColour2": "0xFFAABBCC"}})");
    FloatingTile live (&instrument.instrument, nullptr, data);

    EXPECT_TRUE (tile()->updateFromFloatingTile (live));

    // An opaque colour exceeds the signed 32-bit range, hence the step through int64. Narrowing to
    // uint32 then compares just the low 32 bits.
    EXPECT_EQ ((juce::uint32) (juce::int64) eval ("T.get (\"bgColour\")"), 0xFF112233u);
    EXPECT_EQ ((juce::uint32) (juce::int64) eval ("T.get (\"itemColour\")"), 0xFF778899u);
    EXPECT_EQ ((juce::uint32) (juce::int64) eval ("T.get (\"itemColour2\")"), 0xFFAABBCCu);
    EXPECT_EQ ((juce::uint32) (juce::int64) eval ("T.get (\"textColour\")"), 0xFF445566u);
    EXPECT_EQ ((int) eval ("T.get (\"itemColour3\")"), 9);

    // Data is a property holding text, written over several lines, so it has to be parsed before
    // its keys can be checked.
    const auto text = eval ("T.get (\"Data\")").toString();
    EXPECT_TRUE (text.containsChar ('\n')) << text;

    const auto settings = juce::JSON::parse (text);
    ASSERT_TRUE (settings.isObject()) << text;
    EXPECT_EQ (settings["Title"].toString(), "Keys");

    // These keys are stripped from the text, and what is left are the panel's own settings, here
    // Title.
    for (const auto* removed : { "Type", "ColourData", "StyleData", "LayoutData", "Font", "FontSize" })
        EXPECT_FALSE (settings.hasProperty (removed)) << removed << " in " << text;

    // The panel's own settings come along and merge into the content data.
    EXPECT_EQ (tile()->getContentData()["Title"].toString(), "Keys");
}

TEST_F (ScriptFloatingTileRig, AStoredInterfaceRebuildsTheTile)
{
    compileInterface ("T.set (\"ContentType\", \"Keyboard\");");
    auto* content = instrument.script->getContent();

    // Holds only the type, the id and the position, so the width checked below has to come from
    // the defaults.
    juce::ValueTree v ("Component");
    v.setProperty ("type", "ScriptFloatingTile", nullptr).setProperty ("id", "Again", nullptr)
     .setProperty ("x", 1, nullptr).setProperty ("y", 2, nullptr);

    ScriptingApi::Content::ScriptComponent::Ptr rebuilt (content->createComponentFromValueTree (v));
    ASSERT_NE (dynamic_cast<Tile*> (rebuilt.get()), nullptr);
    EXPECT_EQ ((int) rebuilt->getScriptObjectProperty ("width"), 200);
}

TEST_F (ScriptFloatingTileRig, AddFloatingTileReusesTheComponentAndRefusesAnotherType)
{
    // The second call for T returns the existing component and moves it from (3, 4) to (10, 20). B
    // is already a button, so asking for a tile of that name yields no object and leaves the
    // button working. Without coordinates the position is 0.
    compileInterface ("const var again = Content.addFloatingTile (\"T\", 10, 20);\n"
                      "const var B = Content.addButton (\"B\");\n"
                      "const var notATile = Content.addFloatingTile (\"B\", 5, 5);\n"
                      "const var one = Content.addFloatingTile (\"One\");");

    EXPECT_TRUE ((bool) eval ("again == T"));
    EXPECT_EQ ((int) eval ("T.get (\"x\")"), 10);
    EXPECT_EQ ((int) eval ("T.get (\"y\")"), 20);
    EXPECT_FALSE (eval ("notATile").isObject());
    EXPECT_TRUE ((bool) eval ("B.getAllProperties().length > 0"));
    EXPECT_EQ ((int) eval ("one.get (\"x\")"), 0);

    // After onInit nothing is added.
    EXPECT_FALSE (eval ("Content.addFloatingTile (\"Late\", 1, 1)").isObject());
}

TEST_F (ScriptFloatingTileRig, ContentDataReadsWhileTheScriptWritesConcurrency)
{
    compileInterface();
    std::atomic<bool> done { false };

    // The view reads the data on the message thread while the script thread writes it.
    std::thread writer ([this, &done]
    {
        // The keys k0 to k6 recur, so the object both gains keys and has existing ones overwritten
        // while it is being read.
        for (int i = 0; i < 300; ++i)
        {
            run ("T.set (\"Data\", \"{\\\"Title\\\": \\\"" + juce::String (i) + "\\\", \\\"k" + juce::String (i % 7) + "\\\": 1}\");"
                 "T.set (\"bgColour\", " + juce::String (i) + ");");

            // Swaps the whole object at 0, 50 and so on up to 250, so a read can also meet the
            // replacement itself. The writes from 251 onwards merge into the last one.
            if (i % 50 == 0)
                run ("T.setContentData ({\"Type\": \"Keyboard\"});");
        }

        done = true;
    });

    int reads = 0;

    // The second condition forces one read even if the writer finishes before the loop begins.
    while (! done.load() || reads == 0)
    {
        const auto data = tile()->getContentData();
        // Undefined is valid until the first write. A fatal assertion must not be used here:
        // returning before the join would destroy a running std::thread and terminate the process.
        EXPECT_TRUE (data.isObject() || data.isUndefined());
        // Turning the data into text walks through the nested objects as well, which would touch
        // anything still shared with the writer.
        juce::ignoreUnused (juce::JSON::toString (data, true));
        ++reads;
    }

    // Joining first makes the final state stable: the last round wrote Title 299 and no
    // replacement came after it.
    writer.join();
    EXPECT_GT (reads, 0);
    EXPECT_EQ (tile()->getContentData()["Title"].toString(), "299");
}

} // namespace orvo::testing
