/*
 * Checks how a data tree turns into child components under a root, and how later edits of nodes
 * and values reach them. The tests build the data from JSON, show a root in a CSS host, edit the
 * tree and then run the message loop until the effect shows, because deliveries do not happen
 * within the edit. Widgets that record what they receive let the tests count deliveries. Stored
 * values live in a tree of their own, apart from the nodes with type, position and style.
 */
#include "tests/scripting/components/dyncomp/DynCompFixture.h"

#include "ui/css/ComponentStyleProperties.h"

namespace orvo::testing
{
namespace
{

using dyncomp::Data;

/** A root shown in a CSS host of the root tree's size, with its first deliveries done. */
struct ShownRoot
{
    explicit ShownRoot (DynCompData& d, int numChildren)
        : root (d.data)
    {
        host.setBounds (0, 0, 300, 200);
        host.addAndMakeVisible (root);
        root.setBounds (host.getLocalBounds());
        // The number covers direct children of the root whose type can be created. Nested nodes
        // and unknown types are left out, so the three top nodes of the first test below give 2.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return root.getNumChildBases() == numChildren; }));
        // Runs a little longer so that deliveries which follow the creation, such as those to
        // nested children, can arrive as well.
        runMessageLoopFor (30);
    }

    ~ShownRoot()
    {
        // The root is declared after the host and destroyed before it, so it is taken out while
        // both still exist.
        host.removeChildComponent (&root);
    }

    CssHost host;
    dyncomp::Root root;
};

juce::StringArray classesOf (juce::Component& c)
{
    juce::StringArray names;

    for (const auto& s : simple_css::ComponentStyleProperties::getClassSelectorsForComponent (c))
        names.add (s.toString());

    return names;
}

TEST (DynamicComponentBase, ChildNodesBecomePlacedChildComponentsAfterTheFirstDeliveries)
{
    DynCompData d (R"([ { "id": "a", "type": "Plain", "bounds": [ 10, 20, 30, 40 ],
                          "childComponents": [ { "id": "inner", "type": "Wrapped", "bounds": [ 1, 2, 3, 4 ] } ] },
                        { "id": "skipped", "type": "ScriptPanel" },
                        { "id": "w", "type": "Wrapped", "x": 5, "y": 6 } ])");

    // This root is never shown. It serves to look at the state straight after construction, before
    // a message loop has run.
    dyncomp::Root root (d.data);
    EXPECT_EQ (root.getNumChildBases(), 0); // nothing before the first delivery

    ShownRoot shown (d, 2);
    auto& r = shown.root;

    auto* a = findWidget (r, "a");
    auto* inner = findWidget (r, "inner");
    auto* w = findWidget (r, "w");
    ASSERT_NE (a, nullptr);
    ASSERT_NE (inner, nullptr);
    ASSERT_NE (w, nullptr);
    EXPECT_EQ (findWidget (r, "skipped"), nullptr); // an unconverted type has no creator

    EXPECT_EQ (a->getBounds(), juce::Rectangle<int> (10, 20, 30, 40));
    // This node gives x and y but no size, so 128 by 50 are the defaults. The node "a" above gives
    // its whole place as one array.
    EXPECT_EQ (w->getBounds(), juce::Rectangle<int> (5, 6, 128, 50));
    EXPECT_EQ (inner->getBounds(), juce::Rectangle<int> (1, 2, 3, 4));
    EXPECT_EQ (a->getParentComponent(), &r);
    EXPECT_TRUE (a->isVisible());

    // A wrapper's own children go into its wrapped widget.
    juce::ValueTree child ("Component");
    // The properties are set before the node is appended, so it is complete when the tree reports
    // it.
    child.setProperty ("id", "wchild", nullptr).setProperty ("type", "Plain", nullptr);
    d.node ("w").appendChild (child, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return findWidget (r, "wchild") != nullptr; }));
    EXPECT_EQ (findWidget (r, "wchild")->getParentComponent(), &w->inner);

    // Removing a node drops its component.
    d.data->getRootTree().removeChild (d.node ("a"), nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return r.getNumChildBases() == 1; }));
    // Looked up again by its id, as the earlier pointers to "a" and its inner child must not be
    // used once the component is dropped.
    EXPECT_EQ (findWidget (r, "a"), nullptr);
    EXPECT_EQ (r.getNumChildComponents(), 1);
}

TEST (DynamicComponentBase, ASizeReachingPastTheIntRangeIsCutAtItsEnd)
{
    DynCompData d (R"([ { "id": "far", "type": "Plain", "x": 2147483000, "y": 1e12, "width": 2000, "height": 1e12 },
                        { "id": "near", "type": "Plain", "x": -100, "y": 5, "width": 1e12, "height": 10 } ])");
    ShownRoot shown (d, 2);

    auto* far = findWidget (shown.root, "far");
    auto* near = findWidget (shown.root, "near");
    ASSERT_NE (far, nullptr);
    ASSERT_NE (near, nullptr);

    // 2147483000 + 2000 would pass the int maximum of 2147483647, so the width is cut to the 647
    // that remain. The y value of 1e12 is cut to the maximum itself, which leaves no room for a
    // height.
    EXPECT_EQ (far->getBounds(), juce::Rectangle<int> (2147483000, 2147483647, 647, 0));
    // Starting at -100, even the largest int fits as a width, since the right edge is then at
    // 2147483547.
    EXPECT_EQ (near->getBounds(), juce::Rectangle<int> (-100, 5, 2147483647, 10));
    // A sum that ran past the int range would usually wrap round to a negative edge.
    EXPECT_GT (far->getRight(), 0);
    EXPECT_GT (far->getBottom(), 0);
}

TEST (DynamicComponentBase, HiddenNodesStayHiddenUntilTheirVisibleFlagIsSet)
{
    DynCompData d (R"([ { "id": "h", "type": "Plain", "visible": false }, { "id": "off", "type": "Plain", "enabled": false } ])");
    ShownRoot shown (d, 2);

    auto* h = findWidget (shown.root, "h");
    ASSERT_NE (h, nullptr);
    EXPECT_FALSE (h->isVisible());
    EXPECT_FALSE (findWidget (shown.root, "off")->isEnabled());
    // The enabled flag acts on its own and does not hide the component.
    EXPECT_TRUE (findWidget (shown.root, "off")->isVisible());

    d.node ("h").setProperty ("visible", true, nullptr);
    // The pointer from before the edit is still used, so the flag has to act on the existing
    // component.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return h->isVisible(); }));
}

TEST (DynamicComponentBase, ClassesAccumulateOnTheStyledWidget)
{
    DynCompData d (R"([ { "id": "w", "type": "Wrapped", "class": ".first .second" } ])");
    ShownRoot shown (d, 1);
    auto* w = findWidget (shown.root, "w");
    ASSERT_NE (w, nullptr);

    EXPECT_EQ (classesOf (w->inner), juce::StringArray ({ ".first", ".second" }));
    EXPECT_TRUE (classesOf (*w).isEmpty());

    d.node ("w").setProperty ("class", ".third .first", nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return classesOf (w->inner).size() == 3; }));
    // The new classes come first and the old ones follow. The class .first appears once although
    // both texts name it, and .second stays although the new text leaves it out.
    EXPECT_EQ (classesOf (w->inner), juce::StringArray ({ ".third", ".first", ".second" }));

    // The wrapped widget carries the CSS identity, the wrapper is an invisible parent.
    EXPECT_EQ (simple_css::ComponentStyleProperties::getIdSelectorForComponent (w->inner).toString(), "#w");
    EXPECT_TRUE ((bool) w->getProperties()["invisibleParent"]);
}

TEST (DynamicComponentBase, ElementStyleLandsOnTheWrappedWidget)
{
    DynCompData d (R"([ { "id": "w", "type": "Wrapped", "elementStyle": "color: red;" },
                        { "id": "p", "type": "Plain" } ])");
    ShownRoot shown (d, 2);
    auto* w = findWidget (shown.root, "w");
    auto* p = findWidget (shown.root, "p");

    EXPECT_EQ (w->inner.getProperties()["inline-style"].toString(), "color: red;");
    EXPECT_FALSE (w->getProperties().contains ("inline-style"));

    d.node ("p").setProperty ("elementStyle", "width: 10px;", nullptr);
    // A plain widget has no inner widget, so the style lands on the component itself.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return p->getProperties()["inline-style"].toString() == "width: 10px;"; }));
}

TEST (DynamicComponentBase, RefreshMessagesActAsTheirTypeSays)
{
    struct Case
    {
        Data::RefreshType type;
        bool recursive;
        juce::var parentShows;   // void: nothing new shown
        juce::var childShows;
    };

    // A number means exactly one more delivery with that value, so changed repeats the stored 3
    // and 8 while a reset shows the defaults 1 and 2. The last three types deliver no value even
    // when sent recursively.
    const Case cases[] =
    {
        { Data::RefreshType::changed,              false, 3,           {} },
        { Data::RefreshType::changed,              true,  3,           8 },
        { Data::RefreshType::resetValueToDefault,  false, 1,           {} },
        { Data::RefreshType::resetValueToDefault,  true,  1,           2 },
        { Data::RefreshType::loseFocus,            true,  {},          {} },
        { Data::RefreshType::repaint,              true,  {},          {} },
        { Data::RefreshType::updateValueFromProcessorConnection, true, {}, {} },
    };

    for (const auto& c : cases)
    {
        DynCompData d (R"([ { "id": "p", "type": "Plain", "defaultValue": 1,
                              "childComponents": [ { "id": "c", "type": "Plain", "defaultValue": 2 } ] } ])");
        ShownRoot shown (d, 1);
        auto* p = findWidget (shown.root, "p");
        auto* ch = findWidget (shown.root, "c");
        // The nested child may arrive later than its parent, so the condition looks it up again on
        // each pass and stores the pointer for the code below.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ch != nullptr || (ch = findWidget (shown.root, "c")) != nullptr; }));

        // The stored values differ from the defaults, so that a reset and a plain change can be
        // told apart.
        d.data->getValueTree().setProperty ("p", 3, nullptr);
        d.data->getValueTree().setProperty ("c", 8, nullptr);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return (int) p->shown.getLast() == 3 && (int) ch->shown.getLast() == 8; }));

        const int pBefore = p->shown.size(), cBefore = ch->shown.size();
        d.data->sendRefresh (d.node ("p"), c.type, c.recursive);
        // Runs for a fixed time and not until a condition holds, because several rows expect that
        // nothing arrives.
        runMessageLoopFor (60);

        const auto label = Data::getRefreshTypeName (c.type) + (c.recursive ? " recursive" : "");
        EXPECT_EQ (p->shown.size(), pBefore + (c.parentShows.isVoid() ? 0 : 1)) << label;
        EXPECT_EQ (ch->shown.size(), cBefore + (c.childShows.isVoid() ? 0 : 1)) << label;

        if (! c.parentShows.isVoid())
        {
            EXPECT_EQ ((int) p->shown.getLast(), (int) c.parentShows) << label;
        }

        if (! c.childShows.isVoid())
        {
            EXPECT_EQ ((int) ch->shown.getLast(), (int) c.childShows) << label;
        }

        // A reset shows the default without writing it.
        EXPECT_EQ ((int) d.value ("p"), 3) << label;
        EXPECT_EQ ((int) d.value ("c"), 8) << label;
    }
}

TEST (DynamicComponentBase, AComponentWithoutIdShowsItsDefaultWhenChanged)
{
    DynCompData d (R"([ { "type": "Plain", "defaultValue": 4 } ])");
    ShownRoot shown (d, 1);
    auto* w = dynamic_cast<RecordingWidget*> (shown.root.getChildBase (0));
    ASSERT_NE (w, nullptr);
    EXPECT_TRUE (w->shown.isEmpty()); // no value listener

    // There is no id under which a stored value could be found, so the refresh falls back to the
    // default of 4.
    d.data->sendRefresh (w->getValueTree(), Data::RefreshType::changed, false);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return w->shown.size() == 1; }));
    EXPECT_EQ ((int) w->shown[0], 4);
}

TEST (DynamicComponentBase, SeveralPositionChangesAtOncePlaceTheComponentOnce)
{
    DynCompData d (R"([ { "id": "a", "type": "Plain" } ])");
    ShownRoot shown (d, 1);
    auto* a = findWidget (shown.root, "a");
    const int before = a->numPlacements;

    // The three edits follow each other without the message loop running in between. The height is
    // not edited and keeps its default of 50.
    d.node ("a").setProperty ("x", 40, nullptr).setProperty ("width", 60, nullptr).setProperty ("y", 3, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return a->getBounds() == juce::Rectangle<int> (40, 3, 60, 50); }));
    // Runs on after the bounds are right, so that a second placement still waiting would be
    // counted.
    runMessageLoopFor (50);
    EXPECT_EQ (a->numPlacements, before + 1);
}

TEST (DynamicComponentBase, ColoursReachTheStyledWidgetAndTheStyleSheetVariables)
{
    // One colour is hex text, the other a decimal number: 4278190335 is 0xFF0000FF, an opaque
    // blue. The item colours are left out and show their default.
    DynCompData d (R"([ { "id": "w", "type": "Wrapped", "class": ".box", "bgColour": "0xFF00FF00", "textColour": 4278190335 } ])");

    dyncomp::Root root (d.data);
    // Set up by hand because ShownRoot gives its host no style sheet, which this test needs for
    // the variables.
    CssHost host;
    host.setStyleSheet (".box { background: var(--bgColour); }");
    host.setBounds (0, 0, 300, 200);
    host.addAndMakeVisible (root);
    root.setBounds (host.getLocalBounds());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return root.getNumChildBases() == 1; }));
    auto* w = findWidget (root, "w");
    // The sheet is fetched later than the child is created, so it needs a wait of its own before
    // its variables can be read.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return w->getStyleSheet() != nullptr; }));

    EXPECT_EQ (w->inner.findColour (dyncomp::Base::bgColourId), juce::Colour (0xFF00FF00));
    EXPECT_EQ (w->inner.findColour (dyncomp::Base::textColourId), juce::Colour (0xFF0000FF));
    EXPECT_EQ (w->inner.findColour (dyncomp::Base::itemColourId), juce::Colour (0x33FFFFFF));

    const auto* vars = w->getStyleSheet()->getVariables();
    ASSERT_NE (vars, nullptr);
    // The alpha comes first in this text, as in a juce::Colour: ff for opaque, then 00, ff, 00 for
    // green.
    EXPECT_EQ (vars->getProperty ("bgColour").toString(), "#ff00ff00");
    EXPECT_EQ (vars->getProperty ("itemColour2").toString(), "#33ffffff");
    EXPECT_EQ (vars->getProperty ("id").toString(), "w");
    EXPECT_EQ (vars->getProperty ("width").toString(), "128");

    d.node ("w").setProperty ("bgColour", (juce::int64) 0xFFFF0000LL, nullptr);
    // The sheet may be fetched anew: look it up each time.
    EXPECT_TRUE (runMessageLoopUntil ([&]
    {
        auto* v = w->getStyleSheet()->getVariables();
        return v != nullptr && v->getProperty ("bgColour").toString() == "#ffff0000";
    }));
    EXPECT_EQ (w->inner.findColour (dyncomp::Base::bgColourId), juce::Colour (0xFFFF0000));
    host.removeChildComponent (&root);
}

TEST (DynamicComponentBase, ADeletedComponentGetsNoPendingDelivery)
{
    // Adds every value, position and child delivery to one counter and does nothing else with
    // them.
    struct Counting  : public dyncomp::Base
    {
        Counting (Data::Ptr p, const juce::ValueTree& n, int& c) : Base (p, n), count (c) {}
        void updateFromData (const juce::var&) override     { ++count; }
        bool isWrapper() const override                      { return false; }
        void updatePosition (const juce::Identifier&, const juce::var&) override  { ++count; }
        void onChildDataChange (juce::ValueTree, bool) override                    { ++count; }
        // Refers to a counter in the test itself, which can still be read after the component is
        // gone.
        int& count;
    };

    DynCompData d (R"([ { "id": "a", "type": "Plain", "defaultValue": 1, "childComponents": [ { "id": "c" } ] } ])");
    int deliveries = 0;

    {
        Counting kept (d.data, d.node ("a"), deliveries);
        // Shows first that deliveries do arrive while a component lives. Without this the zero at
        // the end would prove nothing.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return deliveries >= 3; }));   // value, place, child
    }

    deliveries = 0;

    {
        Counting gone (d.data, d.node ("a"), deliveries);
        // A position change, a value change and a refresh are all under way when the component is
        // destroyed at the end of this block, before the message loop runs again.
        d.node ("a").setProperty ("x", 5, nullptr);
        d.data->getValueTree().setProperty ("a", 2, nullptr);
        d.data->sendRefresh (d.node ("a"), Data::RefreshType::changed, false);
    }

    runMessageLoopFor (100);
    EXPECT_EQ (deliveries, 0);
}

TEST (DynamicComponentRoot, PaintsItsStyleSheetBoxOnlyWhenItHasOne)
{
    DynCompData d (R"([])");
    dyncomp::Root root (d.data);
    CssHost host;
    host.setBounds (0, 0, 40, 30);
    host.addAndMakeVisible (root);
    root.setBounds (host.getLocalBounds());
    runMessageLoopFor (30);

    // No sheet fetched yet: nothing drawn.
    {
        // The image starts out transparent, so an alpha of 0 after the paint means that nothing
        // was drawn.
        juce::Image img (juce::Image::ARGB, 40, 30, true);
        juce::Graphics g (img);
        root.paint (g);
        EXPECT_EQ (img.getPixelAt (20, 15).getAlpha(), 0);
    }

    EXPECT_EQ (simple_css::ComponentStyleProperties::getTypeSelectorForComponent (root).toString(), "body");
    EXPECT_EQ (root.getProperties()["style"].toString(), "background-color:transparent;");

    DynCompData styled (R"([])");
    dyncomp::Root styledRoot (styled.data);
    CssHost styledHost;
    // The root answers to the type selector body, so this rule is the one that gives it a box to
    // paint.
    styledHost.setStyleSheet ("body { background: #0000ff; }");
    styledHost.setBounds (0, 0, 40, 30);
    styledHost.addAndMakeVisible (styledRoot);
    styledRoot.setBounds (styledHost.getLocalBounds());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return styledRoot.getStyleSheet() != nullptr; }));

    juce::Image img (juce::Image::ARGB, 40, 30, true);
    juce::Graphics g (img);
    styledRoot.paint (g);
    EXPECT_EQ (img.getPixelAt (20, 15), juce::Colour (0xff0000ff));

    host.removeChildComponent (&root);
    styledHost.removeChildComponent (&styledRoot);
}

TEST (DynamicComponentFactory, KnowsTheTypesInOrderAndCreatesOnlyRegisteredOnes)
{
    // A factory of its own, without the two test types that the factory inside DynCompData has in
    // addition.
    dyncomp::Factory f;
    const auto types = f.getTypes();
    const char* expected[] = { "Button", "Slider", "ComboBox", "Panel", "Label", "FloatingTile", "DragContainer",
                               "Viewport", "TextBox", "Table", "SliderPack", "AudioFile" };

    ASSERT_EQ (types.size(), 12);

    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (types[i].toString(), expected[i]);

    DynCompData d (R"([ { "id": "v", "type": "Viewport" }, { "id": "x", "type": "Nothing" } ])");
    // An unknown type gives null, so the caller has to check the result.
    EXPECT_EQ (d.data->getFactory().create (d.data, d.node ("x")), nullptr);

    int made = 0;
    d.data->getFactory().registerType ("Viewport", [&made] (Data::Ptr p, const juce::ValueTree& n) -> dyncomp::Base*
    {
        ++made;
        return new RecordingWidget (p, n, false);
    });

    EXPECT_EQ (d.data->getFactory().getTypes().size(), 14); // the two test types were appended, Viewport kept its place
    // Registering a known name sets its creator in place, so Viewport stays at index 7 and is not
    // listed twice.
    EXPECT_EQ (d.data->getFactory().getTypes()[7].toString(), "Viewport");
    EXPECT_TRUE (d.data->getFactory().canCreate ("Viewport"));

    // The creator returns a new object, and the caller has to take ownership of it.
    std::unique_ptr<dyncomp::Base> v (d.data->getFactory().create (d.data, d.node ("v")));
    EXPECT_NE (v, nullptr);
    // Registering alone creates nothing, and the one create() call runs the new creator once.
    EXPECT_EQ (made, 1);
}

} // namespace
} // namespace orvo::testing
