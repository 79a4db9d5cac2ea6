/*
 * Exercises the watch table's data side: how it turns a provider's debug entries into a tree of
 * roots and then into the flat list of visible lines. Most tests use a hand-made holder that is
 * its own provider, and two run a real script engine. The usual path is to fill the holder, attach
 * it with setHolder(), apply a configuration and read the line names, where one leading blank
 * stands for each level. Later changes reach the table through the holder's notifications, a
 * scheduled rebuild, or direct calls to rebuildTree() and refreshValues() that stand in for timer
 * ticks. The last test rebuilds while a second thread replaces the entries, which relies on the
 * holder's debug lock.
 */
#include "script_editor/ScriptWatchTable.h"

#include "language/interpreter/OrvoJavascriptEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{

namespace
{
    // A hand-made entry tree: name, type number, data-type text and a value the test changes.
    struct Entry  : public DebugInformationBase
    {
        Entry (juce::String n, int t = 1, juce::String dataType = "int", bool watchable = true)
            : name (n), type (t), typeText (dataType), canWatch (watchable) {}

        juce::String getTextForName() const override        { return name; }
        int getType() const override                        { return type; }
        juce::String getTextForDataType() const override    { return typeText; }
        juce::String getTextForValue() const override       { return value; }
        bool isWatchable() const override                   { return canWatch; }
        int getNumChildElements() const override            { return children.size(); }
        Ptr getChildElement (int index) override            { return children[index]; }

        // Returns the child and not this entry, so a chained add() goes one level deeper. The list
        // holds the entry; callers keep the plain pointer only to change its value later.
        Entry* add (Entry* child)                           { children.add (child); return child; }

        juce::String name;
        int type;
        juce::String typeText;
        bool canWatch;
        juce::String value { "0" };
        List children;
    };

    // Holder and provider are one object, so a test can edit the entries directly. Editing them
    // tells the table nothing: a notification or a rebuild has to follow.
    struct TreeHolder  : public ApiProviderBase::Holder,
                         public ApiProviderBase
    {
        ApiProviderBase* getProviderBase() override                          { return this; }
        int getCodeFontSize() const override                                { return 14; }
        int getNumDebugObjects() const override                             { return entries.size(); }
        DebugInformationBase::Ptr getDebugInformation (int index) override  { return entries[index]; }

        Entry* add (Entry* e)                                               { entries.add (e); return e; }

        DebugInformationBase::List entries;
    };

    struct EngineHolder  : public ApiProviderBase::Holder
    {
        // The script must run before the debug information is rebuilt, because the variables exist
        // only after execution. A constructor cannot use the ASSERT macros, which return from the
        // function, so a script error is reported with EXPECT and the setup goes on.
        explicit EngineHolder (const juce::String& script)
        {
            EXPECT_TRUE (engine.execute (script).wasOk());
            engine.rebuildDebugInformation();
        }

        ApiProviderBase* getProviderBase() override      { return &engine; }
        int getCodeFontSize() const override            { return 14; }

        OrvoJavascriptEngine engine;
    };

    juce::StringArray lineNames (ScriptWatchTable& t)
    {
        juce::StringArray names;

        for (auto* l : t.getLines())
            names.add (l->name);

        return names;
    }

    // Gives a borrowed pointer into the table's own tree, or null when no entry has the name. The
    // name includes the indentation, so a child of "a" is looked up as " a.x".
    ScriptWatchTable::Info* findInfo (ScriptWatchTable& t, const juce::String& name)
    {
        ScriptWatchTable::Info* found = nullptr;

        for (auto* r : t.getRoots())
            r->forEach ([&] (ScriptWatchTable::Info& i) { if (i.name == name) found = &i; return found != nullptr; }, true);

        return found;
    }

    // Two roots: "a" with children "%PARENT%.x" and "%PARENT%.y" (y has a child z), and "b".
    void addSmallTree (TreeHolder& h)
    {
        // The wildcard stands for the full name of the parent, so "%PARENT%[0]" below "a.y"
        // becomes "a.y[0]". The types matter to the filter test: "a" has 1, everything below it
        // has 2 and "b" has 3.
        auto* a = h.add (new Entry ("a", 1, "Object"));
        a->add (new Entry ("%PARENT%.x", 2, "int"));
        a->add (new Entry ("%PARENT%.y", 2, "Array"))->add (new Entry ("%PARENT%[0]", 2, "double"));
        a->add (new Entry ("hidden", 2, "int", false));
        h.add (new Entry ("b", 3, "String"));
    }

    juce::var settings (const char* json)
    {
        return juce::JSON::parse (juce::String (json));
    }
} // namespace

//==============================================================================
TEST (ScriptWatchTable, BuildsIndentedNamesFromTheParentWildcardAndSkipsUnwatchableChildren)
{
    TreeHolder h;
    addSmallTree (h);

    ScriptWatchTable t;
    t.setHolder (&h);

    // Branches start collapsed, so only the roots are lines at first. The unwatchable child is
    // already absent from the tree itself, which leaves two of the three children of "a".
    EXPECT_EQ (lineNames (t), juce::StringArray ({ "a", "b" }));
    ASSERT_EQ (t.getRoots().size(), 2);
    EXPECT_EQ (t.getRoots()[0]->children.size(), 2);

    t.setFlag (ScriptWatchTable::ExpandEverything, true);
    EXPECT_EQ (lineNames (t), juce::StringArray ({ "a", " a.x", " a.y", "  a.y[0]", "b" }));
    EXPECT_EQ (t.getName(), "Watch Script Variable");
    EXPECT_EQ (t.getTable().getRowHeight(), 20);
}

TEST (ScriptWatchTable, ShowsEntriesDownToLevelTenOnly)
{
    TreeHolder h;
    auto* e = h.add (new Entry ("e0"));

    // Each pass hangs the new entry below the previous one, which gives a single chain with levels
    // 0 to 14. Levels 0 to 10 are shown, hence 11 lines.
    for (int i = 1; i <= 14; ++i)
        e = e->add (new Entry ("e" + juce::String (i)));

    ScriptWatchTable t;
    t.setHolder (&h);
    t.setFlag (ScriptWatchTable::ExpandEverything, true);

    ASSERT_EQ (t.getLines().size(), 11);
    EXPECT_EQ (t.getLines().getLast()->level, 10);
}

TEST (ScriptWatchTable, FiltersLinesBySearchTextDataTypeRootAndPins)
{
    TreeHolder h;
    addSmallTree (h);

    ScriptWatchTable t;
    // Names and type numbers pair up by index: "Objects" is 1 and "Members" is 2. Type 3 of "b"
    // gets no entry on purpose, so the data-type filter can never hide that line.
    t.setDataTypes ({ "Objects", "Members" }, { 1, 2 });
    t.setHolder (&h);

    struct Case
    {
        const char* name;
        const char* settingsJson;
        const char* search;
        bool onlyPinned;
        juce::StringArray expected;
    };

    // Stored names carry their indentation, as in " a.y". A pinned line moves to the front and is
    // not repeated in the tree. Filtering by type works line by line: with "Objects" off, "a"
    // disappears but its expanded children stay. An empty DataTypes list switches every listed
    // type off, while a missing one switches them all on.
    const Case cases[] =
    {
        { "search finds names inside collapsed branches, ignoring case", "{}", "Y",  false, { " a.y", "  a.y[0]" } },
        { "search finds the data-type text",                             "{}", "str", false, { "b" } },
        { "only pinned without pins shows nothing",                     "{}", "",   true,  {} },
        { "a pinned entry comes first, then the tree",                  "{\"PinnedEntries\": [\"b\"]}", "", false, { "b", "a" } },
        { "a pinned expanded entry brings its children",               "{\"PinnedEntries\": [\" a.y\"], \"ExpandedEntries\": [\" a.y\"]}", "", true,
                                                                          { " a.y", "  a.y[0]" } },
        { "the root shows itself and what lies below it",              "{\"Root\": \"a\", \"ExpandedEntries\": [\"a\"]}", "", false, { "a", " a.x", " a.y" } },
        { "a pin outside the root is not shown",                        "{\"Root\": \"a\", \"PinnedEntries\": [\"b\"]}", "", false, { "a" } },
        { "a disabled data type hides its lines",                       "{\"DataTypes\": [\"Members\"], \"ExpandedEntries\": [\"a\"]}", "", false,
                                                                          { " a.x", " a.y", "b" } },
        { "no data types enabled leaves only types without an entry",  "{\"DataTypes\": [], \"ExpandedEntries\": [\"a\"]}", "", false, { "b" } },
        { "a missing data-type list enables them all",                 "{\"ExpandedEntries\": [\"a\"]}", "", false, { "a", " a.x", " a.y", "b" } },
    };

    for (auto& c : cases)
    {
        // Each case starts from a full replacement of the configuration: keys missing from the
        // JSON return to their defaults, so pins or a root from the case before do not carry over.
        t.restoreViewSettings (settings (c.settingsJson));
        // The text is set without a notification, so the call to setFlag() comes last and the
        // lines have to reflect the new search text after it, even when the flag keeps its value.
        t.getSearchField().setText (c.search, juce::dontSendNotification);
        t.setFlag (ScriptWatchTable::ShowOnlyPinned, c.onlyPinned);

        EXPECT_EQ (lineNames (t), c.expected) << c.name;
    }
}

TEST (ScriptWatchTable, StoredConfigurationRoundTripsExactly)
{
    TreeHolder h;
    addSmallTree (h);

    ScriptWatchTable t;
    // There are three names but only two numbers; the missing third number becomes 0, as checked
    // further down.
    t.setDataTypes ({ "Objects", "Members", "Texts" }, { 1, 2 });
    t.setHolder (&h);

    const auto stored = juce::String (R"({"Root": "a", "DebugEntries": [" a.x"], "PinnedEntries": ["b", " a.y"], )"
                                      R"("ExpandedEntries": ["a"], "DataTypes": ["Objects", "Texts"]})");
    t.restoreViewSettings (juce::JSON::parse (stored));

    const auto exported = t.exportViewSettings();
    // Printing both sides on one line removes differences in white space but keeps the order of
    // the keys, so the comparison also covers the order in which they are written.
    EXPECT_EQ (juce::JSON::toString (exported, true), juce::JSON::toString (juce::JSON::parse (stored), true));

    auto* props = exported.getDynamicObject();
    ASSERT_NE (props, nullptr);
    EXPECT_EQ (props->getProperties().getName (0).toString(), "Root");
    EXPECT_EQ (props->getProperties().getName (4).toString(), "DataTypes");
    EXPECT_EQ (t.getViewConfiguration().dataTypes[2].typeNumber, 0);

    // This table has no holder. The root, pins and expanded names must survive as plain text even
    // though there is no tree to look them up in.
    ScriptWatchTable second;
    second.setDataTypes ({ "Objects", "Members", "Texts" }, { 1, 2 });
    second.restoreViewSettings (exported);
    EXPECT_EQ (juce::JSON::toString (second.exportViewSettings()), juce::JSON::toString (exported));

    const auto fileText = t.getViewSettingsText();
    EXPECT_FALSE (fileText.containsChar ('\r'));
    EXPECT_GT (juce::StringArray::fromLines (fileText).size(), 1);
    EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (fileText)), juce::JSON::toString (exported));

    // An empty var resets everything: the lists become empty and "Members", which the stored text
    // had switched off, is enabled again.
    t.restoreViewSettings ({});
    EXPECT_EQ (juce::JSON::toString (t.exportViewSettings(), true),
               R"({"Root": "", "DebugEntries": [], "PinnedEntries": [], "ExpandedEntries": [], "DataTypes": ["Objects", "Members", "Texts"]})");
}

TEST (ScriptWatchTable, ClearsARootWhoseEntryWentWithARecompilation)
{
    TreeHolder h;
    addSmallTree (h);

    ScriptWatchTable t;
    t.setHolder (&h);
    t.restoreViewSettings (settings ("{\"Root\": \"b\"}"));
    EXPECT_EQ (lineNames (t), juce::StringArray ({ "b" }));

    // Index 1 is "b", the current root. Removing it changes only the holder; the table notices at
    // the notification, drops the root name and shows the whole tree again instead of an empty
    // list.
    h.entries.remove (1);
    h.notifyComponentsRebuilt();

    EXPECT_TRUE (t.getViewConfiguration().root.isEmpty());
    EXPECT_EQ (lineNames (t), juce::StringArray ({ "a" }));
}

TEST (ScriptWatchTable, MarksChangedValuesAndLogsEveryChangeOfALoggedLine)
{
    TreeHolder h;
    auto* counter = h.add (new Entry ("counter"));
    auto* still = h.add (new Entry ("still"));
    juce::ignoreUnused (still);

    ScriptWatchTable t;
    juce::StringArray log;
    t.setLogFunction ([&log] (const juce::String& m) { log.add (m); });
    t.setHolder (&h);
    t.restoreViewSettings (settings ("{\"DebugEntries\": [\"counter\"]}"));
    t.refreshValues();      // the first tick only fetches the shown values

    for (int tick = 1; tick <= 3; ++tick)
    {
        // Every tick sees a new value, so the row of "counter" must be marked each time and three
        // lines logged. The second entry never changes and shows that marks belong to single rows.
        counter->value = juce::String (tick);
        t.refreshValues();

        EXPECT_TRUE (t.getChangedRows()[0]) << tick;
        EXPECT_FALSE (t.getChangedRows()[1]) << tick;
    }

    EXPECT_EQ (log, juce::StringArray ({ "counter: 1", "counter: 2", "counter: 3" }));

    // A tick without a change clears the marks of the previous one and logs nothing.
    t.refreshValues();
    EXPECT_TRUE (t.getChangedRows().isZero());
    EXPECT_EQ (log.size(), 3);
}

TEST (ScriptWatchTable, CellTextsShortenDottedNamesAndMarkLoggedValues)
{
    TreeHolder h;
    addSmallTree (h);

    ScriptWatchTable t;
    t.setHolder (&h);
    t.restoreViewSettings (settings ("{\"ExpandedEntries\": [\"a\"], \"DebugEntries\": [\" a.x\"], \"PinnedEntries\": [\" a.y\"]}"));

    auto* x = findInfo (t, " a.x");
    auto* y = findInfo (t, " a.y");
    ASSERT_NE (x, nullptr);
    ASSERT_NE (y, nullptr);

    // Normally the name is cut to the part after the last dot and keeps its indentation; with true
    // as the last argument the full name comes back without indentation. The pinned " a.y" is
    // shown in full either way, since a pinned line stands apart from its parent.
    EXPECT_EQ (t.getCellText (ScriptWatchTable::NameColumn, *x, false), " x");
    EXPECT_EQ (t.getCellText (ScriptWatchTable::NameColumn, *x, true), "a.x");
    EXPECT_EQ (t.getCellText (ScriptWatchTable::NameColumn, *y, false), "a.y");
    // The star marks a logged entry and is only added for display; with true as the last argument
    // the bare value comes back.
    EXPECT_EQ (t.getCellText (ScriptWatchTable::ValueColumn, *x, false), "0*");
    EXPECT_EQ (t.getCellText (ScriptWatchTable::ValueColumn, *x, true), "0");
    EXPECT_EQ (t.getCellText (ScriptWatchTable::DataTypeColumn, *y, false), "Array");
}

TEST (ScriptWatchTable, ListsTheVariablesOfARealScriptEngine)
{
    EngineHolder h ("var x = 5; const var c = [1, [2, 3]]; namespace N { const var k = 4; }");

    ScriptWatchTable t;
    t.setHolder (&h);
    t.restoreViewSettings (settings ("{\"ExpandedEntries\": [\"c\", \"N\"]}"));

    const auto names = lineNames (t);
    // The elements are checked relative to the row of "c", so the test does not depend on where
    // the engine lists the variables.
    const auto c = names.indexOf ("c");
    ASSERT_GE (c, 0);
    EXPECT_EQ (names[c + 1], " c[0]");
    EXPECT_EQ (names[c + 2], " c[1]");
    EXPECT_FALSE (names.contains ("  c[1][0]"));       // c[1] is collapsed

    auto* k = findInfo (t, " N.k");
    ASSERT_NE (k, nullptr);
    EXPECT_EQ (t.getCellText (ScriptWatchTable::NameColumn, *k, false), " k");
    EXPECT_EQ (k->getValueText(), "4");

    auto* xInfo = findInfo (t, "x");
    ASSERT_NE (xInfo, nullptr);
    EXPECT_EQ (xInfo->getValueText(), "5");

    // The script changes x without a rebuild of the tree, so xInfo and the row numbers in names
    // remain valid and refreshValues() alone has to fetch the 7.
    ASSERT_TRUE (h.engine.execute ("x = 7;").wasOk());
    t.refreshValues();
    EXPECT_EQ (xInfo->getValueText(), "7");
    EXPECT_TRUE (t.getChangedRows()[names.indexOf ("x")]);
}

TEST (ScriptWatchTable, AListedFunctionKeepsItsLastCallOnlyWhileTheTableWatchesIt)
{
    EngineHolder h ("var f = function (a) { var b = a; return b; };");
    // The temporary var ends with this statement. The plain pointer stays usable because the
    // script variable f still holds the function object.
    auto* function = dynamic_cast<DebugableObjectBase*> (h.engine.evaluate ("f").getObject());
    ASSERT_NE (function, nullptr);

    ASSERT_TRUE (h.engine.execute ("f (1);").wasOk());
    // Nobody watches the function yet, so the call with 1 leaves no recorded values behind.
    EXPECT_EQ (function->getNumChildElements(), 0);

    {
        ScriptWatchTable t;
        t.setHolder (&h);
        ASSERT_TRUE (lineNames (t).contains ("f"));

        ASSERT_TRUE (h.engine.execute ("f (5);").wasOk());
        ASSERT_GT (function->getNumChildElements(), 0);
        EXPECT_EQ (function->getChildElement (0)->getTextForValue(), "5");

        // A rebuild that lists it again keeps one watch, not two.
        t.rebuildTree();
        t.rebuildLines();
    }

    // Leaving the block destroyed the table and with it the watch, so this call is not recorded
    // and the 5 remains. A second watch left over from the rebuild would make the value 6.
    ASSERT_TRUE (h.engine.execute ("f (6);").wasOk());
    EXPECT_EQ (function->getChildElement (0)->getTextForValue(), "5");
}

TEST (ScriptWatchTable, EmptiesWhenTheProviderIsClearedOrTheHolderGoes)
{
    TreeHolder h;
    addSmallTree (h);

    ScriptWatchTable t;
    t.setHolder (&h);
    ASSERT_EQ (t.getLines().size(), 2);
    EXPECT_TRUE (t.isTimerRunning());

    // The entries are still in the holder, yet the table must let go of its lines and its tree at
    // once. The next rebuilt notification reads the same entries again.
    h.notifyComponentsCleared();
    EXPECT_TRUE (t.getLines().isEmpty());
    EXPECT_TRUE (t.getRoots().isEmpty());

    h.notifyComponentsRebuilt();
    EXPECT_EQ (t.getLines().size(), 2);

    t.setAutoHeight (true);
    t.setFlag (ScriptWatchTable::ExpandEverything, true);
    // The height is the header, the 24 pixels of the top bar and 20 for each of the five lines of
    // the fully expanded tree.
    EXPECT_EQ (t.getHeight(), ScriptWatchTable::headerHeight + 24 + 5 * 20);

    // Detaching does more than empty the list: it stops the timer and takes the table off the
    // holder's list of registered components.
    t.setHolder (nullptr);
    EXPECT_TRUE (t.getLines().isEmpty());
    EXPECT_FALSE (t.isTimerRunning());
    EXPECT_EQ (h.getNumRegisteredComponents(), 0);
}

TEST (ScriptWatchTable, ARebuildScheduledFromAnotherThreadRunsOnTheMessageThread)
{
    TreeHolder h;
    addSmallTree (h);

    ScriptWatchTable t;
    t.setHolder (&h);
    h.add (new Entry ("late"));

    // The join makes sure that the call has returned, yet the two old lines remain: the rebuild is
    // only queued until the message loop runs.
    std::thread ([&t] { t.scheduleRebuild(); }).join();
    EXPECT_EQ (t.getLines().size(), 2);

    // Runs the loop in steps of 10 ms and stops as soon as the new line appears, so a failure
    // costs about half a second instead of hanging.
    for (int i = 0; i < 50 && t.getLines().size() == 2; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (lineNames (t), juce::StringArray ({ "a", "b", "late" }));
}

TEST (ScriptWatchTable, ADeeplyNestedConfigurationFileResetsTheConfiguration)
{
    TreeHolder h;
    addSmallTree (h);

    ScriptWatchTable t;
    t.setDataTypes ({ "Objects" }, { 1 });
    t.setHolder (&h);

    // Sets a root and a pin first, so that the checks below can tell a reset from a configuration
    // that was simply kept.
    t.restoreViewSettingsText (R"({"Root": "b", "PinnedEntries": ["b"]})");
    EXPECT_EQ (t.getViewConfiguration().root, "b");
    EXPECT_EQ (t.getViewConfiguration().pinnedEntries, juce::StringArray ({ "b" }));

    // A file a user picks may hold anything; nesting this deep overflows a recursive reader.
    const auto deep = "{\"Root\": " + juce::String::repeatedString ("[", 1000000) + juce::String::repeatedString ("]", 1000000) + "}";
    t.restoreViewSettingsText (deep);

    EXPECT_TRUE (t.getViewConfiguration().root.isEmpty());
    EXPECT_TRUE (t.getViewConfiguration().pinnedEntries.isEmpty());
    EXPECT_EQ (lineNames (t), juce::StringArray ({ "a", "b" }));
}

TEST (ScriptWatchTable, RebuildsWhileACompileReplacesTheEntriesConcurrency)
{
    TreeHolder h;
    addSmallTree (h);

    ScriptWatchTable t;
    t.setHolder (&h);

    // The scripting thread compiles again and again, each time replacing the entries under
    // the debug write lock as a compilation does.
    std::atomic<bool> stop { false };
    std::atomic<int> compiles { 0 };

    std::thread compiler ([&]
    {
        while (! stop.load())
        {
            // The lock is held from clearing to the last new entry and is released at the end of
            // each round. A reader that takes the matching lock sees a complete list, never a
            // half-filled one.
            const ApiProviderBase::Holder::ScopedDebugWriteLock writing (h);
            h.entries.clear();

            for (int i = 0; i < 20; ++i)
                h.add (new Entry ("v" + juce::String (i)))->add (new Entry ("%PARENT%.x"));

            ++compiles;
        }
    });

    // Runs at least 2000 rounds and goes on until ten compilations are done, so the two threads
    // overlap even when the second one starts late.
    for (int i = 0; i < 2000 || compiles.load() < 10; ++i)
    {
        t.rebuildTree();
        t.refreshValues();
    }

    // The thread has to be joined before the final check, which needs a list that no longer
    // changes, and before the locals it uses are destroyed. Destroying a thread that can still be
    // joined would end the program.
    stop = true;
    compiler.join();

    t.rebuildTree();
    EXPECT_EQ (t.getLines().size(), 20);
}

} // namespace orvo
