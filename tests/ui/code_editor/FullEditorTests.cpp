/*
 * Builds a complete code editor around short scripts and checks its fold map, code map, map
 * buttons, sticky lines and saved settings. Except for the title parser test, every test makes a
 * FullRig, which chains a code document, a text document over it and the editor over that. Input
 * goes in through the document, button clicks or handlers called directly, and the results are
 * read from the map's items, component bounds, painted pixels or the settings file. Some reactions
 * arrive through the message loop, so those tests run it briefly before they check anything.
 */
#include "ui/code_editor/full/FullEditor.h"
#include "tests/ui/code_editor/EditorTestRig.h"

#include <gtest/gtest.h>

using mcl::FoldMap;
using mcl::FullEditor;
using mcl::Selection;

namespace
{
    // Owns the whole chain from text to editor, and is itself the parent component and top-level
    // window with key mappings. The editor refers to doc and doc refers to code, so they are
    // created in that order and released in reverse.
    struct FullRig  : public juce::Component,
                      public orvo::TopLevelWindowWithKeyMappings
    {
        explicit FullRig (const juce::String& text)
        {
            code.replaceAllContent (text);
            // Filling the document is itself an undoable edit; without this, an undo in a test
            // could go back to the empty document.
            code.clearUndoHistory();
            doc = std::make_unique<mcl::TextDocument> (code);
            full = std::make_unique<FullEditor> (*doc);
            addAndMakeVisible (*full);
            setSize (800, 600);
            full->setBounds (getLocalBounds());
            FullEditor::registerKeyCommands (full.get());
            full->editor.setLanguageManager (new mcl::testing::ScriptLanguage());
        }

        // The editor goes first because it was built on a reference to the text document. The
        // explicit resets keep that order even if the members are declared in another one.
        ~FullRig() override
        {
            full.reset();
            doc.reset();
        }

        // An invalid file with no path, so the rig names no place on disk for key mappings.
        juce::File getKeyPressSettingFile() const override { return {}; }

        juce::CodeDocument code;
        std::unique_ptr<mcl::TextDocument> doc;
        std::unique_ptr<FullEditor> full;
    };

    // Rows counted from 0: namespace N spans 0 to 11, class A 2 to 10, f() 4 to 9, the if block 6
    // to 8 and g() 12 to 14. The tests below use these row numbers.
    const char* classes = "namespace N\n{\n\tclass A\n\t{\n\t\tvoid f()\n\t\t{\n\t\t\tif (x)\n\t\t\t{\n\t\t\t}\n\t\t}\n\t};\n}\nfunction g()\n{\n}\n";
}

TEST (FoldMap, ItemTypesAndTitles)
{
    // getItemType returns the type and shortens the title in place, so a case holds both results.
    // Keywords count only at the very start: "class" after two blanks gives type 4 and leaves the
    // title untouched.
    struct Case { const char* title; int type; const char* result; };
    const Case cases[] = {
        { "if (x) {", 0, "if (x) {" }, { "  for (;;)", 0, "  for (;;)" }, { "template <typename T> class Box", 1, "Box" },
        { "namespace Audio", 2, "Audio" }, { "enum Mode", 3, "Mode" }, { "  class Indented", 4, "  class Indented" },
        { "function process()", 4, "process()" }, { "inline void f()", 4, "f()" }
    };

    for (auto& c : cases)
    {
        // Needs a named string, since the call rewrites it and the second check reads what is
        // left.
        juce::String t (c.title);
        EXPECT_EQ (FoldMap::getItemType (t), c.type) << c.title;
        EXPECT_EQ (t, juce::String (c.result)) << c.title;
    }
}

TEST (FoldMap, ListsTheRangesAsATreeAndMarksTheCaret)
{
    FullRig r (classes);
    auto& map = r.full->foldMap;
    map.rebuild();

    ASSERT_EQ (map.getItems().size(), 2);
    auto* ns = map.getItems()[0];
    EXPECT_EQ (ns->type, 2);
    ASSERT_EQ (ns->children.size(), 1);
    EXPECT_EQ (ns->children[0]->type, 1);
    ASSERT_EQ (ns->children[0]->children.size(), 1);
    EXPECT_TRUE (ns->children[0]->children[0]->children.isEmpty()) << "the if block is not listed";

    // The point is row, then column. Row 5 is the opening brace of f(), so N, A and f() all
    // contain the caret, while g(), starting at row 12, does not.
    r.doc->setSelections ({ Selection (juce::Point<int> { 5, 1 }) }, false);
    EXPECT_TRUE (ns->containsCaret);
    EXPECT_TRUE (ns->children[0]->children[0]->containsCaret);
    EXPECT_FALSE (map.getItems()[1]->containsCaret);

    // Down moves to the next listed row containing no caret yet and puts the caret there.
    EXPECT_TRUE (map.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    // N, A and f() already hold the caret, so the next candidate is g() at row 12.
    EXPECT_EQ (r.doc->getSelection (0).cursor.x, 12);
}

TEST (FoldMap, AnEmptyDocumentHasAnEmptyMap)
{
    // Text without brackets gives no ranges, and the preferred width comes down to 10.
    FullRig r ("x = 1;");
    r.full->foldMap.rebuild();
    EXPECT_TRUE (r.full->foldMap.getItems().isEmpty());
    EXPECT_EQ (r.full->foldMap.getPreferredWidth(), 10);
}

TEST (FoldMap, AHundredThousandNestedLevelsBuildLayOutPaintAndGoWithinSeconds)
{
    // One bracket a line, nested 100,000 deep (a 390 KiB file): every level is one listed row.
    constexpr int levels = 100000;
    const auto text = juce::String::repeatedString ("{\n", levels) + juce::String::repeatedString ("}\n", levels);
    const auto start = juce::Time::getMillisecondCounterHiRes();

    {
        // The rig lives in an inner block so that tearing down the nested items also falls inside
        // the measured time.
        FullRig r (text);
        r.full->foldMapButton.setToggleState (true, juce::sendNotificationSync);
        auto& map = r.full->foldMap;
        ASSERT_TRUE (map.isVisible());
        ASSERT_EQ (map.getItems().size(), 1);

        int depth = 0;

        // Walks down in a loop, as recursion here would itself need 100,000 stack frames. It
        // counts steps below the root, hence levels - 1.
        for (auto* i = map.getItems()[0]; ! i->children.isEmpty(); i = i->children[0])
            ++depth;

        EXPECT_EQ (depth, levels - 1);

        map.setSize (300, 600);
        juce::Image image (juce::Image::ARGB, 800, 600, true);
        juce::Graphics g (image);
        r.paintEntireComponent (g, true);
    }

    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 120000.0);
}

TEST (FoldMap, OpeningDeeplyNestedTextTakesTimeInProportionToTheText)
{
    // Opening, showing the map, painting and closing a text nested n deep, timed for n and
    // 10 n: in proportion the larger takes about 10 times as long, by the square 100 times.
    // The best of a few runs each keeps a busy machine or a sanitizer from deciding it.
    auto openAndClose = [] (int levels)
    {
        const auto text = juce::String::repeatedString ("{\n", levels) + juce::String::repeatedString ("}\n", levels);
        const auto start = juce::Time::getMillisecondCounterHiRes();

        {
            FullRig r (text);
            r.full->foldMapButton.setToggleState (true, juce::sendNotificationSync);
            // EXPECT rather than ASSERT, because an ASSERT cannot be used in a lambda that returns
            // a value.
            EXPECT_EQ (r.full->foldMap.getAllItems().size(), levels);
            juce::Image image (juce::Image::ARGB, 400, 300, true);
            juce::Graphics g (image);
            r.paintEntireComponent (g, true);
        }

        return juce::Time::getMillisecondCounterHiRes() - start;
    };

    auto best = [&] (int levels, int runs)
    {
        auto t = openAndClose (levels);

        // Starts at 1 because the first run was made above, so runs is the total number.
        for (int i = 1; i < runs; ++i)
            t = juce::jmin (t, openAndClose (levels));

        return t;
    };

    const auto small = best (10000, 3);
    const auto large = best (100000, 2);

    // A factor of 30 lies between the 10 of linear growth and the 100 of quadratic growth. The
    // floor of 1 ms keeps a tiny first time from shrinking the limit: 0.2 ms would otherwise allow
    // only 6 ms.
    EXPECT_LT (large, 30.0 * juce::jmax (small, 1.0)) << "10,000 deep: " << small << " ms, 100,000 deep: " << large << " ms";
}

TEST (FoldMap, AClickFoldsARowAndTheRowsBelowMoveUp)
{
    FullRig r (classes);
    r.full->foldMapButton.setToggleState (true, juce::sendNotificationSync);
    auto& map = r.full->foldMap;
    ASSERT_EQ (map.getAllItems().size(), 4) << "namespace, class, function, function";
    auto* ns = map.getItems()[0];
    auto* cls = ns->children[0];
    auto* g = map.getItems()[1];
    // The class and its function lie between the namespace and g(), so g() is three rows down;
    // folding the class hides one of them and leaves two.
    EXPECT_EQ (map.getItemBounds (*g).getY() - map.getItemBounds (*ns).getY(), 3 * FoldMap::rowHeight);

    // Calls the mouse handler of whichever component lies under the centre of the row, with the
    // position converted to that component's coordinates. A double click sends only
    // mouseDoubleClick, with no mouseDown before it, so it does not also toggle the fold as a
    // single click does. The ASSERT leaves only this lambda, not the test.
    auto clickOn = [&] (FoldMap::Item& item, int clicks)
    {
        const auto p = map.getItemBounds (item).getCentre();
        auto* target = map.getComponentAt (p);
        ASSERT_NE (target, nullptr);
        const auto local = target->getLocalPoint (&map, p).toFloat();
        auto now = juce::Time::getCurrentTime();
        juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), local, {}, juce::MouseInputSource::defaultPressure,
                            0.0f, 0.0f, 0.0f, 0.0f, target, target, now, local, now, clicks, false);

        if (clicks == 2)
            target->mouseDoubleClick (e);
        else
            target->mouseDown (e);
    };

    clickOn (*cls, 1);
    EXPECT_TRUE (cls->folded);
    EXPECT_TRUE (map.getItemBounds (*cls->children[0]).isEmpty()) << "the function inside the folded class is hidden";
    EXPECT_EQ (map.getItemBounds (*g).getY() - map.getItemBounds (*ns).getY(), 2 * FoldMap::rowHeight);

    clickOn (*cls, 1);
    EXPECT_FALSE (cls->folded);
    EXPECT_EQ (map.getShownItems().size(), 4);

    // A double click chooses the row: the caret goes to the first line of its range.
    clickOn (*g, 2);
    EXPECT_TRUE (g->selected);
    EXPECT_EQ (r.doc->getSelection (0).cursor.x, 12);
    EXPECT_TRUE (g->containsCaret);
}

TEST (FoldMap, FollowsTheRangesOfAnEditByItself)
{
    FullRig r (classes);
    auto& map = r.full->foldMap;
    ASSERT_EQ (map.getItems().size(), 2);

    // No rebuild call follows: the edit alone must refresh the items. They are fetched again
    // afterwards instead of being kept in a pointer across the change.
    r.code.insertText (r.code.getNumCharacters(), "namespace M\n{\n\tx = 1;\n}\n");
    ASSERT_EQ (map.getItems().size(), 3);
    EXPECT_EQ (map.getItems()[2]->type, 2);
    EXPECT_EQ (map.getItems()[2]->text, juce::String ("M"));
}

TEST (FullEditor, TheMapButtonsShowOneMapAtATime)
{
    FullRig r (classes);
    auto& f = *r.full;
    // triggerClick only posts a message, so nothing has changed until the message loop has run.
    f.mapButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_TRUE (f.codeMap.isVisible());
    // In the 800 by 600 rig a map 150 wide starts at x = 650, and below the top 32 pixels 568
    // remain. The editor gets the other 650 and gives up its scroll bar.
    EXPECT_EQ (f.codeMap.getBounds(), juce::Rectangle<int> (650, 32, 150, 568));
    EXPECT_FALSE (f.editor.getVerticalScrollBar().isVisible());
    EXPECT_EQ (f.editor.getWidth(), 650);

    f.foldMapButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (f.codeMap.isVisible());
    EXPECT_TRUE (f.foldMap.isVisible());
    EXPECT_FALSE (f.foldMap.getItems().isEmpty());
}

TEST (FullEditor, SettingsAreSavedAndLoaded)
{
    FullRig r ("x");
    juce::TemporaryFile temp (".json");
    temp.getFile().replaceWithText ("{\"LineBreaks\": false}");
    r.full->loadSettings (temp.getFile());
    EXPECT_FALSE (r.full->editor.isLineBreakEnabled());
    // The file does not mention the width, so the value in use stays at 150.
    EXPECT_EQ (r.full->mapWidth, 150);

    // The setting is saved through a child component, yet it reaches the editor around it at once
    // and goes to the file loaded above.
    FullEditor::saveSetting (&r.full->codeMap, "MapWidth", 75);
    EXPECT_EQ (r.full->mapWidth, 75);

    // A second editor reading the same file shows that the width was stored and that the line
    // break entry survived the write.
    FullRig other ("y");
    other.full->loadSettings (temp.getFile());
    EXPECT_EQ (other.full->mapWidth, 75);
    EXPECT_FALSE (other.full->editor.isLineBreakEnabled());
}

TEST (FullEditor, StickyLinesAreTheRangesAroundTheTopRow)
{
    juce::String text ("namespace N\n{\n");

    for (int i = 0; i < 80; ++i)
        text << "\tx" << i << " = " << i << ";\n";

    text << "}\n";
    FullRig r (text);
    r.full->foldMap.rebuild();
    // The namespace starts at row 0 and closes at row 82, so with row 30 on top its first line has
    // scrolled away while its range still surrounds the view.
    r.full->editor.setFirstLineOnScreen (30);
    EXPECT_GE (r.full->editor.getFirstLineOnScreen(), 29);

    juce::Image image (juce::Image::ARGB, 800, 600, true);
    juce::Graphics g (image);
    r.full->editor.paintEntireComponent (g, true);

    // The top strip shows the sticky row's background.
    auto p = image.getPixelAt (400, 3);
    EXPECT_EQ (p.getRed(), 0x33) << p.toDisplayString (true);
}

TEST (CodeMap, MapsTheDocumentAndFollowsTheDisplayedRows)
{
    FullRig r (classes);
    // A component counts as showing only with a window behind it. Where none can be shown the test
    // skips, and both ways out take the rig off the desktop first.
    r.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    r.setVisible (true);
    r.full->mapButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    auto& map = r.full->codeMap;
    map.rebuild();

    if (! map.isShowing())
    {
        r.removeFromDesktop();
        GTEST_SKIP() << "no display";
    }

    EXPECT_FALSE (map.getRectangles().isEmpty());
    r.doc->setDisplayedRows ({ 2, 8 });
    EXPECT_EQ (map.getDisplayedLines(), juce::Range<int> (2, 8));
    EXPECT_TRUE (map.getMapLines().contains (2));
    r.removeFromDesktop();
}

TEST (FullEditor, TheViewItemsOfTheEditorsMenuToggleSaveAndApplyTheirSetting)
{
    struct Case { int id; const char* key; std::function<bool (mcl::TextEditor&)> get; };
    const Case cases[] = {
        { 12, "LineBreaks", [] (mcl::TextEditor& e) { return e.isLineBreakEnabled(); } },
        { 13, "AutoAutocomplete", [] (mcl::TextEditor& e) { return e.getAutocompleteShowsByItself(); } },
        { 14, "ShowStickyLines", [] (mcl::TextEditor& e) { return e.getShowStickyLines(); } },
    };

    // Shared by all cases. Each one toggles its setting twice and so leaves it as found for the
    // next rig that loads the file.
    juce::TemporaryFile settings (".json");

    for (auto& c : cases)
    {
        FullRig r ("x = 1;\n");
        r.full->loadSettings (settings.getFile());
        auto& ed = r.full->editor;
        const auto before = c.get (ed);

        ed.handleEditingMenuResult (c.id);
        EXPECT_EQ (c.get (ed), ! before) << c.key;
        auto stored = juce::JSON::parse (settings.getFile());
        // A missing key would read as false and could pass for a stored false, so its presence is
        // checked first.
        ASSERT_TRUE (stored.hasProperty (c.key)) << c.key;
        EXPECT_EQ ((bool) stored[c.key], ! before) << c.key;

        ed.handleEditingMenuResult (c.id);
        EXPECT_EQ (c.get (ed), before) << c.key;
        EXPECT_EQ ((bool) juce::JSON::parse (settings.getFile())[c.key], before) << c.key;
    }
}
