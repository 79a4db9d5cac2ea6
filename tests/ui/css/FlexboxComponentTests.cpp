/*
 * Real components are laid out under small style sheets, and the tests read back their bounds,
 * their visibility, the child flags in their properties and the pixels they paint. Most tests use
 * FlexFixture, which parses a sheet into a root, puts one flexbox below it and fills that with
 * children whose classes are stored as component properties. Styles reach the flexbox through
 * setCSS, and changes made directly to properties or visibility entries are followed by
 * rebuildLayout. The tests on viewports, text elements and moves between roots build their own
 * trees, as they need control over sizes and lifetimes.
 */
#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/css/FlexboxComponent.h"
#include "ui/css/FlexboxViewport.h"
#include "ui/css/Parser.h"

#include <gtest/gtest.h>

#include <map>

using namespace orvo::simple_css;

namespace
{
    // The root is the top of the component tree and, through CSSRootComponent, also the owner of
    // the css values, the animator and the state watcher that the tests reach through it.
    struct LayoutRoot  : public juce::Component, public CSSRootComponent {};

    /** A root holding one flexbox "#box" with plain children of the given classes. */
    struct FlexFixture
    {
        // The order matters: the css values are in the root and the children, with their classes,
        // are in the box before setCSS comes last. Tests read bounds straight after construction,
        // so that call has to find everything in place.
        FlexFixture (const juce::String& code, const juce::StringArray& childClasses, int w = 300, int h = 100)
        {
            Parser p (code);
            p.parse();
            root.css = p.getCSSValues();
            root.css.setAnimator (&root.animator);
            root.setSize (w, h);
            root.addAndMakeVisible (box);

            for (auto& c : childClasses)
            {
                auto* child = children.add (new juce::Component());
                ComponentStyleProperties::writeSelectorsToProperties (*child, { c });
                box.addFlexItem (*child);
            }

            box.setBounds (0, 0, w, h);
            box.setCSS (root.css);
        }

        // A property that was never written reads as false too, so false does not prove that the
        // layout set the flag.
        bool flag (int i, const char* name) { return (bool) children[i]->getProperties()[name]; }

        // Members are destroyed in reverse order: the children first, then the box, then the root.
        // Each component is thus gone before the parent it sits in.
        LayoutRoot root;
        FlexboxComponent box { Selector (juce::String ("#box")) };
        juce::OwnedArray<juce::Component> children;
    };
}

TEST (FlexboxComponent, ChildrenAreLaidOutAtTheBoxesABrowserGives)
{
    auto file = juce::File (ORVO_TEST_DATA_DIR).getChildFile ("css/chromium-flex-boxes.tsv");
    juce::StringArray lines;
    file.readLines (lines);

    // Lines starting with "rule" store a sheet under a key, and "box" lines name that key, a child
    // and its x, y, width and height. A rule has to come before its boxes, as looking up an
    // unknown key yields an empty sheet. Other lines are skipped, blank ones included, because a
    // missing cell reads as an empty string.
    std::map<juce::String, juce::String> rules;
    int numBoxes = 0;

    for (auto& line : lines)
    {
        auto cells = juce::StringArray::fromTokens (line, "\t", "");

        if (cells[0] == "rule")
        {
            rules[cells[1]] = cells[2];
            continue;
        }

        if (cells[0] != "box")
            continue;

        FlexFixture f (rules[cells[1]], { ".a", ".b", ".c" });
        auto index = cells[2] == "a" ? 0 : cells[2] == "b" ? 1 : 2;
        juce::Rectangle<int> expected (cells[3].getIntValue(), cells[4].getIntValue(), cells[5].getIntValue(), cells[6].getIntValue());

        // The framework lays out in floats and truncates to whole pixels, so an edge at 90
        // can land on 89.
        auto b = f.children[index]->getBounds();
        EXPECT_NEAR (b.getX(), expected.getX(), 1) << line;
        EXPECT_NEAR (b.getY(), expected.getY(), 1) << line;
        EXPECT_NEAR (b.getRight(), expected.getRight(), 1) << line;
        EXPECT_NEAR (b.getBottom(), expected.getBottom(), 1) << line;
        ++numBoxes;
    }

    // Without this count a data file that is missing or cannot be read would let the test pass
    // with nothing compared.
    EXPECT_EQ (numBoxes, 27);
}

TEST (FlexboxComponent, AGapSeparatesRowItemsAsInABrowserAndInsetsThemAcross)
{
    // Along the row the items sit where a browser puts them (300 - 50 - 60 - two gaps of 10
    // leave 170); across it every item keeps half the gap as margin, unlike a browser.
    FlexFixture f ("#box { display: flex; align-items: stretch; gap: 10px; } .a { width: 50px; } .b { flex-grow: 1; } .c { width: 60px; }",
                   { ".a", ".b", ".c" });

    // The items span 0 to 50, 60 to 230 and 240 to 300, with 10 between neighbours. Across the
    // row, 5 above and 5 below leave 90 of the height of 100.
    const juce::Rectangle<int> expected[] = { { 0, 5, 50, 90 }, { 60, 5, 170, 90 }, { 240, 5, 60, 90 } };

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (f.children[i]->getBounds(), expected[i]) << i;
}

TEST (FlexboxComponent, AGapBecomesHalfMarginsWithoutTheOuterSidesOfTheEnds)
{
    FlexFixture f ("#box { display: flex; gap: 10px; } .a { width: 20px; }", { ".a", ".a", ".a" });
    auto layout = f.box.buildFlexBox();
    ASSERT_EQ (layout.flexBox.items.size(), 3);

    struct Expected { float left, right; };
    // Two neighbouring halves add up to the gap, 5 + 5 = 10, while the outer left and right sides
    // stay 0 so that the row starts and ends at the box's edges.
    const Expected e[] = { { 0, 5 }, { 5, 5 }, { 5, 0 } };

    for (int i = 0; i < 3; ++i)
    {
        auto m = layout.flexBox.items[i].margin;
        EXPECT_EQ (m.left, e[i].left) << i;
        EXPECT_EQ (m.right, e[i].right) << i;
        EXPECT_EQ (m.top, 5.0f) << i;
        EXPECT_EQ (m.bottom, 5.0f) << i;
    }
}

TEST (FlexboxComponent, AChildWithDisplayNoneIsHiddenUnlessItsOwnerShowsIt)
{
    FlexFixture f ("#box { display: flex; } .gone { display: none; width: 20px; } .a { width: 20px; }", { ".gone", ".a" });
    EXPECT_FALSE (f.children[0]->isVisible());
    EXPECT_EQ (f.box.buildFlexBox().flexBox.items.size(), 1);

    // The three values are shown, hidden and always, in the order the case table of the next test
    // uses. Writing to the map does not lay anything out, hence the rebuildLayout that follows.
    f.box.childVisibility[f.children[0]] = { true, false, false };
    f.box.rebuildLayout();
    EXPECT_TRUE (f.children[0]->isVisible());
}

TEST (FlexboxComponent, AVisibilityEntryDecidesWhetherAChildTakesPartInTheLayout)
{
    struct Case { bool visible, hasEntry, shown, hidden, always, takesPart; };
    // Always outranks hidden, and hidden outranks both shown and the child's own visibility. With
    // neither always nor hidden set, it is enough that the child is visible or marked as shown. In
    // the second row shown is true but no entry is made, so the invisible child stays out.
    const Case cases[] = {
        { true, false, false, false, false, true },  { false, false, true, false, false, false },
        { false, true, true, false, false, true },   { true, true, false, false, false, true },
        { false, true, false, false, false, false }, { true, true, true, true, false, false },
        { false, true, false, true, true, true },
    };

    for (const auto& c : cases)
    {
        FlexboxComponent box { Selector (juce::String ("#box")) };
        juce::Component child;
        box.addFlexItem (child);
        // This comes after addFlexItem so that the value from the table is the one that counts,
        // whatever adding did to the child.
        child.setVisible (c.visible);

        if (c.hasEntry)
            box.childVisibility[&child] = { c.shown, c.hidden, c.always };

        EXPECT_EQ (box.isFlexItemVisible (&child), c.takesPart)
            << c.visible << c.hasEntry << c.shown << c.hidden << c.always;
    }
}

TEST (FlexboxComponent, AChildWithoutASheetIsLaidOutAtItsDefaultSize)
{
    // Aligning at the start keeps the first child at its height of 20; stretching would fill the
    // 100 of the box.
    FlexFixture f ("#box { display: flex; align-items: flex-start; }", { ".unstyled", ".unstyled" });
    f.children[0]->getProperties().set ("defaultWidth", 40);
    f.children[0]->getProperties().set ("defaultHeight", 20);
    f.box.rebuildLayout();

    EXPECT_EQ (FlexboxComponent::getDefaultSize (f.children[0]), juce::Rectangle<int> (0, 0, 40, 20));
    EXPECT_EQ (FlexboxComponent::getDefaultSize (f.children[1]), juce::Rectangle<int>());
    EXPECT_EQ (f.children[0]->getBounds(), juce::Rectangle<int> (0, 0, 40, 20));
    // The second child has neither a sheet nor default sizes, yet it is still placed behind the
    // first one, at 40.
    EXPECT_EQ (f.children[1]->getX(), 40);
}

TEST (FlexboxComponent, AnAbsoluteChildIsPlacedByItsSheetAndIsNeitherFirstNorLast)
{
    // The absolute child is added first, so if it counted as part of the row it would take the
    // first-child flag from the next one.
    FlexFixture f ("#box { display: flex; } .a { width: 20px; } .abs { position: absolute; left: 30px; top: 10px; width: 40px; height: 20px; }",
                   { ".abs", ".a", ".a" });

    EXPECT_EQ (f.children[0]->getBounds(), juce::Rectangle<int> (30, 10, 40, 20));
    EXPECT_EQ (f.box.getIndexOfChildComponent (f.children[0]), 2);   // brought to the front
    EXPECT_FALSE (f.flag (0, "first-child"));
    EXPECT_TRUE (f.flag (1, "first-child"));
    EXPECT_TRUE (f.flag (2, "last-child"));
}

TEST (FlexboxComponent, OrderDecidesTheFirstAndLastChildAndUnorderedChildrenComeFirst)
{
    FlexFixture f ("#box { display: flex; } .two { order: 2; width: 10px; } .one { order: 1; width: 10px; }", { ".two", ".one" });
    EXPECT_TRUE (f.flag (1, "first-child"));
    EXPECT_TRUE (f.flag (0, "last-child"));

    // A child without an order counts as 0, the initial value in CSS, and so comes before order 1
    // although it was added later.
    FlexFixture g ("#box { display: flex; } .one { order: 1; width: 10px; } .plain { width: 10px; }", { ".one", ".plain" });
    EXPECT_TRUE (g.flag (1, "first-child"));
    EXPECT_TRUE (g.flag (0, "last-child"));
}

// The order is read as a whole number within an int, however long or large the text.
TEST (FlexboxComponent, AHostileOrderStillDecidesTheFirstAndLastChild)
{
    struct Case { const char* order; bool comesFirst; };
    // The rival has order 1. A text held at the largest int comes after it; one held at the
    // smallest int, or read as 0 like "nan", "-" and the empty text, comes before it.
    const Case cases[] = { { "99999999999999999999", false }, { "-99999999999999999999", true },
                           { "1e66666666666666612", false }, { "nan", true }, { "inf", false }, { "-", true },
                           { "", true } };

    for (const auto& c : cases)
    {
        FlexFixture f ("#box { display: flex; } .odd { order: " + juce::String (c.order) + "; width: 10px; }"
                       " .one { order: 1; width: 10px; }", { ".odd", ".one" });
        EXPECT_EQ (f.flag (0, "first-child"), c.comesFirst) << c.order;
        EXPECT_EQ (f.flag (1, "first-child"), ! c.comesFirst) << c.order;
    }
}

TEST (FlexboxComponent, AutomaticSizesAddGapsPaddingsAndTheLargerMarginOfEachItem)
{
    FlexFixture column ("#box { display: flex; flex-direction: column; gap: 10px; padding: 5px; } .s { height: 20px; } .l { height: 30px; }",
                        { ".s", ".l" });
    // 20 + 30 for the items, 10 for the gap and 5 of padding at both ends make 70. The row below
    // has no padding: 40 + 60 + 10 = 110.
    EXPECT_FLOAT_EQ (column.box.getAutoHeightForWidth (300.0f), 70.0f);

    FlexFixture row ("#box { display: flex; gap: 10px; } .s { width: 40px; } .l { width: 60px; }", { ".s", ".l" });
    EXPECT_FLOAT_EQ (row.box.getAutoWidthForHeight (100.0f), 110.0f);
}

TEST (FlexboxComponent, AWrapperReportsItsChildsHeightWithinTheChildsLimits)
{
    struct Case { const char* maxHeight; float expected; };
    // A limit of 40px cuts the child's 50 to 40. A limit of 0px counts as no limit here, so 50
    // stands, whereas a browser would collapse the child.
    const Case cases[] = { { "40px", 40.0f }, { "0px", 50.0f } };

    for (auto& c : cases)
    {
        FlexFixture f (juce::String ("#box { display: flex; } .a { height: 50px; max-height: ") + c.maxHeight + "; }", { ".a" });
        f.box.setSingleChildWrapper (true);
        EXPECT_FLOAT_EQ (f.box.getAutoHeightForWidth (100.0f), c.expected) << c.maxHeight;
    }
}

TEST (FlexboxComponent, TheFirstChildsItemComesFromItsSheetWhichIsThenKept)
{
    FlexFixture f ("#box { display: flex; } .a { width: 30px; height: 50px; max-height: 40px; }", { ".a", ".a" });
    auto item = f.box.getFirstChildBounds ({ 0.0f, 0.0f, 100.0f, 0.0f });
    EXPECT_FLOAT_EQ (item.width, 30.0f);
    EXPECT_FLOAT_EQ (item.maxHeight, 40.0f);
    EXPECT_EQ (item.associatedComponent, f.children[0]);

    // a sheet dropped from the cache is fetched from the root again and kept
    f.box.removeFlexItem (*f.children[0]);
    // Adding the child as a plain component at index 0 makes it the first child again without
    // fetching a sheet, which the next check confirms. Only getFirstChildBounds then brings the
    // sheet back.
    f.box.addChildComponent (*f.children[0], 0);
    ASSERT_EQ (f.box.getChildSheet (f.children[0]), nullptr);
    EXPECT_FLOAT_EQ (f.box.getFirstChildBounds ({}).width, 30.0f);
    EXPECT_NE (f.box.getChildSheet (f.children[0]), nullptr);

    // without a first child, or one without a sheet, the item is a default one
    FlexFixture empty ("#box { display: flex; }", {});
    EXPECT_FLOAT_EQ (empty.box.getFirstChildBounds ({}).width, (float) juce::FlexItem::notAssigned);

    FlexFixture unstyled ("#box { display: flex; }", { ".none" });
    EXPECT_FLOAT_EQ (unstyled.box.getFirstChildBounds ({}).width, (float) juce::FlexItem::notAssigned);
}

TEST (FlexboxComponent, ChangeClassOnAWrapperChangesItsFirstChild)
{
    FlexFixture f ("#box { display: flex; } .a { height: 50px; }", { ".a" });
    f.box.setSingleChildWrapper (true);
    f.box.changeClass (Selector (SelectorType::Class, "extra"), true);

    EXPECT_EQ (ComponentStyleProperties::describeComponentSelectors (*f.children[0]), "div, #box, .extra");   // the wrapper's identity replaced .a
    EXPECT_TRUE (ComponentStyleProperties::getClassSelectorsForComponent (f.box).empty());

    // Removing "*" clears every class of the child, not just one of that name.
    f.box.changeClass (Selector (SelectorType::All, "*"), false);
    EXPECT_TRUE (ComponentStyleProperties::getClassSelectorsForComponent (*f.children[0]).empty());
}

TEST (FlexboxComponent, TypeSelectorsOfFlexboxesAndTextDisplays)
{
    // A flexbox made from a class or an id has the type "div", while one made from a type selector
    // takes that type itself. The description lists the type first.
    FlexboxComponent byClass (Selector (juce::String (".panel")));
    FlexboxComponent byType (Selector (juce::String ("body")));
    FlexboxViewport viewport (Selector (juce::String ("#list")));
    FlexboxComponent::SimpleTextDisplay text ((int) ElementType::Label);

    EXPECT_EQ (ComponentStyleProperties::getTypeSelectorForComponent (byClass).toString(), "div");
    EXPECT_EQ (ComponentStyleProperties::getTypeSelectorForComponent (byType).toString(), "body");
    EXPECT_EQ (ComponentStyleProperties::getTypeSelectorForComponent (text).toString(), "label");
    EXPECT_EQ (ComponentStyleProperties::describeComponentSelectors (byClass), "div, .panel");
    EXPECT_EQ (ComponentStyleProperties::getIdSelectorForComponent (viewport).toString(), "#list");
}

TEST (FlexboxViewport, TheContentTakesItsAutomaticHeightAndMakesRoomForTheScrollBar)
{
    struct Case { int childHeight; int width, height; };
    // A child of 300 overflows the view of 200, so the scroll bar takes 13 from the width and
    // leaves 187. One of 150 fits, so the content keeps the full width, and its height stays 150
    // instead of growing to the view.
    const Case cases[] = { { 300, 200 - 13, 300 }, { 150, 200, 150 } };

    for (auto& c : cases)
    {
        LayoutRoot root;
        Parser p ("#list { display: flex; flex-direction: column; } .item { height: " + juce::String (c.childHeight) + "px; }");
        p.parse();
        root.css = p.getCSSValues();
        root.setSize (200, 200);

        FlexboxViewport v (Selector (juce::String ("#list")));
        root.addAndMakeVisible (v);
        juce::Component item;
        ComponentStyleProperties::writeSelectorsToProperties (item, { ".item" });
        v.addFlexItem (item);
        v.setCSS (root.css);
        // The bounds come after the sheet here, the other way round from FlexFixture, so the
        // expected sizes depend on the resize laying out the content.
        v.setBounds (0, 0, 200, 200);

        EXPECT_EQ (v.getContent().getWidth(), c.width) << c.childHeight;
        EXPECT_EQ (v.getContent().getHeight(), c.height) << c.childHeight;
    }
}

TEST (FlexboxViewport, AnEmptyViewportMatchesEmptyAndSaysSo)
{
    LayoutRoot root;
    // Blue applies only while the viewport has no items, and red is the text colour, so background
    // and message can be told apart by pixel.
    Parser p ("#list { color: #ff0000; font-size: 20px; } #list:empty { background-color: #0000ff; }");
    p.parse();
    root.css = p.getCSSValues();
    root.setSize (200, 100);

    FlexboxViewport v (Selector (juce::String ("#list")));
    root.addAndMakeVisible (v);
    v.setCSS (root.css);
    v.setBounds (0, 0, 200, 100);

    auto shot = v.createComponentSnapshot (v.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (shot.getPixelAt (2, 2), juce::Colour (0xff0000ff));

    // The blue background has no red in it, so strongly red pixels must come from the drawn text.
    // Their number depends on the font, which is why only a lower bound is checked.
    int reddish = 0;

    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (shot.getPixelAt (x, y).getRed() > 200)
                ++reddish;

    EXPECT_GT (reddish, 50);
}

TEST (FlexboxComponent, AChildDeletedWithoutRemovingItLeavesTheLayoutWorking)
{
    FlexFixture f ("#box { display: flex; } .a { width: 20px; }", { ".a", ".a" });
    f.children.remove (0);   // deleted while still in the flexbox's sheet map

    f.box.rebuildLayout();
    // A juce component leaves its parent when it is deleted, so one child remains. It has moved up
    // to index 0 of the array and now starts the row at 0.
    EXPECT_EQ (f.box.getNumChildComponents(), 1);
    EXPECT_EQ (f.children[0]->getBounds().getX(), 0);
}

TEST (FlexboxComponent, TheSheetsOfChildrenDeletedWithoutRemovingThemAreDropped)
{
    FlexFixture f ("#box { display: flex; color: red; } .a { width: 20px; }", { ".a" });
    // This pointer keeps the sheet alive after its child is gone, so that its reference count can
    // be read at the end.
    auto firstSheet = f.box.getChildSheet (f.children[0]);
    ASSERT_NE (firstSheet, nullptr);

    juce::OwnedArray<juce::Component> batch;

    for (int i = 0; i < 2000; ++i)
    {
        auto* c = batch.add (new juce::Component());
        ComponentStyleProperties::writeSelectorsToProperties (*c, { ".a" });
        f.box.addFlexItem (*c);
        // A child has its sheet as soon as it is added, with no further setCSS or rebuildLayout.
        ASSERT_NE (f.box.getChildSheet (c), nullptr);
    }

    f.children.clear();
    batch.clear();
    // This drops the references held by the root's cache. Any count above the test's own 1 would
    // then point to the flexbox still holding the sheet; it is read after one more child has been
    // added.
    f.root.css.clearCache();

    juce::Component next;
    ComponentStyleProperties::writeSelectorsToProperties (next, { ".a" });
    f.box.addFlexItem (next);

    // The flexbox no longer holds the sheet of a deleted child.
    EXPECT_EQ (firstSheet->getReferenceCount(), 1);
    EXPECT_NE (f.box.getChildSheet (&next), nullptr);
}

namespace
{
    struct CountingLayoutRoot  : public juce::Component, public CSSRootComponent
    {
        // The test below never sets the root's size, so a higher count means that a new layout was
        // asked for.
        void resized() override   { ++numLayouts; }
        int numLayouts = 0;
    };
}

TEST (FlexboxComponent, ATextElementRelaysOutItsRootOnlyWhenItsTextChanges)
{
    CountingLayoutRoot root;
    FlexboxComponent box (Selector (juce::String (".panel")));
    root.addAndMakeVisible (box);
    auto* text = box.addTextElement ({ ".caption" }, "Hello");
    // The count is taken after the element was added, so layouts caused by adding it do not
    // matter.
    auto before = root.numLayouts;

    text->setText ("Hello");
    EXPECT_EQ (root.numLayouts, before);

    text->setText ("World");
    EXPECT_EQ (root.numLayouts, before + 1);
    EXPECT_EQ (text->getTextForAutoSize(), "World");
    // An element added with only a class gets the type "p".
    EXPECT_EQ (ComponentStyleProperties::describeComponentSelectors (*text), "p, .caption");
}

TEST (FlexboxComponent, AFlexboxMovedToAnotherRootPaintsThroughTheNewRoot)
{
    auto first = std::make_unique<LayoutRoot>();
    LayoutRoot second;

    // Both roots get the same rule, so the box has the same look under either, and only the state
    // watchers tell which root it is registered with.
    for (auto* r : { first.get(), &second })
    {
        Parser p ("#box { background: red; }");
        p.parse();
        r->css = p.getCSSValues();
        r->setSize (100, 100);
    }

    FlexboxComponent box { Selector (juce::String ("#box")) };
    first->addAndMakeVisible (box);
    box.setBounds (0, 0, 100, 100);
    box.setCSS (first->css);
    box.createComponentSnapshot (box.getLocalBounds());
    EXPECT_EQ (first->stateWatcher.getNumItems(), 1);

    first->removeChildComponent (&box);
    second.addAndMakeVisible (box);
    // The first root is deleted before the box gets its new sheets, so anything in the box still
    // relying on that root would be met by the setCSS and the paint that follow.
    first.reset();

    box.setCSS (second.css);
    auto shot = box.createComponentSnapshot (box.getLocalBounds());
    EXPECT_EQ (second.stateWatcher.getNumItems(), 1);
    EXPECT_EQ (shot.getPixelAt (50, 50), juce::Colours::red);
}

TEST (FlexboxComponent, ASheetKeptPastItsRootsDeletionStillPaints)
{
    // Only the first root gets css values, so red in the last snapshot can come from nowhere but
    // the sheet the box kept. The transition ties that sheet to the animator of the root that is
    // about to go.
    auto first = std::make_unique<LayoutRoot>();
    LayoutRoot second;
    Parser p ("#box { background: red; transition: background 1s; } #box:hover { background: blue; }");
    p.parse();
    first->css = p.getCSSValues();
    first->css.setAnimator (&first->animator);
    first->setSize (100, 100);
    second.setSize (100, 100);

    FlexboxComponent box { Selector (juce::String ("#box")) };
    first->addAndMakeVisible (box);
    box.setBounds (0, 0, 100, 100);
    box.setCSS (first->css);
    // Painting once while the first root is alive puts the sheet to use there before the move.
    box.createComponentSnapshot (box.getLocalBounds());

    // Moved without new sheets: the old root's sheet outlives the root.
    first->removeChildComponent (&box);
    second.addAndMakeVisible (box);
    first.reset();

    // No setCSS comes between the move and this paint, unlike in the test before.
    auto shot = box.createComponentSnapshot (box.getLocalBounds());
    EXPECT_EQ (shot.getPixelAt (50, 50), juce::Colours::red);
}
