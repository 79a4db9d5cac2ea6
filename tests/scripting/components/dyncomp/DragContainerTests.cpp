#include "scripting/components/dyncomp/DragContainer.h"
#include "scripting/components/dyncomp/DragOrderComparator.h"
#include "tests/scripting/components/dyncomp/DynCompFixture.h"
#include "ui/css/StyleSheetLookAndFeel.h"

namespace orvo::testing
{
namespace
{

using dyncomp::Data;
using dyncomp::DragContainer;

/** A rack "rack" of 300 x 300 under a shown root, with items of the given heights (after
    the leading child nodes, when given, which must produce no component).
*/
struct Rack
{
    Rack (const juce::String& rackProperties, std::initializer_list<int> heights, const juce::String& leadingNodes = {})
        : d (makeJson (rackProperties, heights, leadingNodes)),
          root (d.data)
    {
        host.setBounds (0, 0, 400, 400);
        host.addAndMakeVisible (root);
        root.setBounds (host.getLocalBounds());
        const int numItems = (int) heights.size();

        EXPECT_TRUE (runMessageLoopUntil ([&]
        {
            rack = root.getNumChildBases() > 0 ? dynamic_cast<DragContainer*> (root.getChildBase (0)) : nullptr;
            return rack != nullptr && rack->getNumDraggers() == numItems && rack->getWidth() == 300;
        }));

        runMessageLoopFor (30);
        settle();
    }

    ~Rack()
    {
        host.removeChildComponent (&root);
    }

    static juce::String makeJson (const juce::String& rackProperties, std::initializer_list<int> heights,
                                  const juce::String& leadingNodes)
    {
        juce::StringArray items;
        int i = 0;

        if (leadingNodes.isNotEmpty())
            items.add (leadingNodes);

        for (auto h : heights)
            items.add ("{ \"id\": \"item" + juce::String (i++) + "\", \"type\": \"Plain\", \"height\": " + juce::String (h) + " }");

        return "[ { \"id\": \"rack\", \"type\": \"DragContainer\", \"width\": 300, \"height\": 300, \"max\": 10"
               + rackProperties + ", \"childComponents\": [ " + items.joinIntoString (", ") + " ] } ]";
    }

    /** Waits until no item moves any more. */
    void settle()
    {
        runMessageLoopUntil ([&]
        {
            for (int i = 0; i < rack->getNumDraggers(); ++i)
                if (juce::Desktop::getInstance().getAnimator().isAnimating (rack->getDragger (i)->getItem()))
                    return false;

            return true;
        });
    }

    dyncomp::Base* item (int i) const       { return rack->getDragger (i)->getItem(); }

    juce::String order() const              { return juce::JSON::toString (d.data->getValueTree()["rack"], true); }

    DynCompData d;
    CssHost host;
    dyncomp::Root root;
    DragContainer* rack = nullptr;
};

juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys::leftButtonModifier,
                             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downPos, now, 1, dragged);
}

TEST (DynamicDragContainer, ItemsAreStackedInsideTheMarginAndCutWhereTheyNoLongerFit)
{
    Rack r ("", { 100, 120, 150 });

    struct Case { int item; juce::Rectangle<int> bounds; };

    const Case cases[] =
    {
        { 0, { 3, 3, 294, 100 } },
        { 1, { 3, 103, 294, 120 } },
        { 2, { 3, 223, 294, 74 } },   // 297 is the end of the inset area
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (r.item (c.item)->getBounds(), c.bounds) << c.item;

        // The layout after a child change is written to the item nodes.
        const auto n = r.item (c.item)->getValueTree();
        EXPECT_EQ ((int) n.getProperty ("y"), c.bounds.getY()) << c.item;
        EXPECT_EQ ((int) n.getProperty ("width"), 294) << c.item;
    }

    EXPECT_EQ (r.order(), "[0, 1, 2]");
    EXPECT_EQ (r.rack->getProperties()["id"].toString(), "#rack");
    EXPECT_FALSE (r.rack->isWrapper());
}

TEST (DynamicDragContainer, TheNodeChoosesAxisSpeedAndMargin)
{
    struct Case { const char* properties; bool vertical; double speed; int margin; juce::Rectangle<int> second; };

    const Case cases[] =
    {
        { "",                                          true,  150.0, 3, { 3, 43, 294, 40 } },
        { ", \"dragMargin\": 10, \"animationSpeed\": 0", true,  0.0,  10, { 10, 50, 280, 40 } },
        { ", \"isVertical\": false",                   false, 150.0, 3, { 131, 3, 128, 294 } },
    };

    for (const auto& c : cases)
    {
        Rack r (c.properties, { 40, 40 });
        EXPECT_EQ (r.rack->isVertical(), c.vertical) << c.properties;
        EXPECT_EQ (r.rack->getAnimationSpeed(), c.speed) << c.properties;
        EXPECT_EQ (r.rack->getDragMargin(), c.margin) << c.properties;
        EXPECT_EQ (r.item (1)->getBounds(), c.second) << c.properties;
    }
}

TEST (DynamicDragContainer, DraggingTheFirstItemBelowTheSecondSwapsThemOnRelease)
{
    Rack r ("", { 50, 50, 50 });
    auto* first = r.item (0);
    ASSERT_EQ (first->getY(), 3);

    r.rack->getDragger (0)->mouseDown (mouseAt (*first, { 10.0f, 10.0f }, { 10.0f, 10.0f }, false));
    EXPECT_EQ (r.rack->getDraggedItem(), first);

    r.rack->getDragger (0)->mouseDrag (mouseAt (*first, { 10.0f, 70.0f }, { 10.0f, 10.0f }, true));
    EXPECT_EQ (first->getY(), 63);                               // follows the mouse
    EXPECT_EQ (r.rack->getCurrentOrder(), juce::Array<int> ({ 1, 0, 2 }));
    EXPECT_EQ (r.order(), "[0, 1, 2]");                          // nothing written while dragging

    r.rack->getDragger (0)->mouseUp (mouseAt (*first, { 10.0f, 70.0f }, { 10.0f, 10.0f }, true));
    EXPECT_EQ (r.rack->getDraggedItem(), nullptr);
    EXPECT_EQ (r.order(), "[1, 0, 2]");

    struct Case { int item; int y; };
    const Case cases[] = { { 0, 53 }, { 1, 3 }, { 2, 103 } };

    for (const auto& c : cases)
        EXPECT_EQ ((int) r.item (c.item)->getValueTree().getProperty ("y"), c.y) << c.item;

    r.settle();

    for (const auto& c : cases)
        EXPECT_EQ (r.item (c.item)->getY(), c.y) << c.item;
}

TEST (DynamicDragContainer, ADropWritesTheSlotsOfTheDraggedItemsWhenANodeBeforeThemHasNoComponent)
{
    // The first child node has a type no factory entry knows: it takes slot 0 but has no
    // component, so the item components sit one place later in the child list.
    Rack r (", \"animationSpeed\": 0", { 50, 50 }, R"({ "id": "ghost", "type": "NoSuchType", "height": 50 })");
    ASSERT_EQ (r.rack->getNumDraggers(), 2);
    ASSERT_EQ ((int) r.item (0)->getValueTree().getProperty ("index"), 1);
    ASSERT_EQ ((int) r.item (1)->getValueTree().getProperty ("index"), 2);

    auto* first = r.item (0);
    r.rack->getDragger (0)->mouseDown (mouseAt (*first, { 10.0f, 10.0f }, { 10.0f, 10.0f }, false));
    r.rack->getDragger (0)->mouseDrag (mouseAt (*first, { 10.0f, 70.0f }, { 10.0f, 10.0f }, true));
    r.rack->getDragger (0)->mouseUp (mouseAt (*first, { 10.0f, 70.0f }, { 10.0f, 10.0f }, true));

    EXPECT_EQ (r.order(), "[2, 1]");

    // The written order shows both items again, the second one first.
    runMessageLoopFor (40);
    EXPECT_EQ (r.rack->getCurrentOrder(), juce::Array<int> ({ 1, 0 }));
    EXPECT_EQ (r.item (1)->getY(), 3);
    EXPECT_EQ (r.item (0)->getY(), 53);
}

TEST (DynamicDragContainer, ADraggedItemStaysInsideTheContainerAcrossTheAxis)
{
    Rack r ("", { 50, 50 });
    auto* d = r.rack->getDragger (0);

    struct Case { juce::Rectangle<int> proposed; juce::Rectangle<int> expected; };

    const Case cases[] =
    {
        { { -40, 500, 100, 50 },  { 3, 500, 100, 50 } },     // along the axis it may go anywhere
        { { 250, -20, 100, 50 },  { 197, -20, 100, 50 } },
        { { 10, 10, 400, 500 },   { 3, 10, 294, 294 } },
    };

    for (const auto& c : cases)
    {
        auto b = c.proposed;
        d->checkBounds (b, {}, {}, false, false, false, false);
        EXPECT_EQ (b, c.expected) << c.proposed.toString();
    }
}

TEST (DynamicDragContainer, AMarginBeyondHalfTheContainerLeavesTheItemsNoRoom)
{
    Rack r (", \"dragMargin\": 2e9, \"animationSpeed\": 0", { 40, 40 });
    ASSERT_EQ (r.rack->getDragMargin(), 2000000000);

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (r.item (i)->getWidth(), 0) << i;
        EXPECT_EQ (r.item (i)->getHeight(), 0) << i;
    }

    juce::Rectangle<int> b (10, 10, 100, 50);
    r.rack->getDragger (0)->checkBounds (b, {}, {}, false, false, false, false);
    EXPECT_EQ (b.getWidth(), 0);
    EXPECT_EQ (b.getHeight(), 0);
}

TEST (DynamicDragContainer, WritingTheOrderReordersAtOnceWithoutAnimation)
{
    Rack r ("", { 40, 60, 80 });

    r.d.data->getValueTree().setProperty ("rack", juce::JSON::parse ("[2, 1, 0]"), nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return r.rack->getCurrentOrder() == juce::Array<int> ({ 2, 1, 0 }); }));

    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (juce::Desktop::getInstance().getAnimator().isAnimating (r.item (i))) << i;

    EXPECT_EQ (r.item (2)->getY(), 3);
    EXPECT_EQ (r.item (1)->getY(), 83);
    EXPECT_EQ (r.item (0)->getY(), 143);
    EXPECT_EQ ((int) r.item (0)->getValueTree().getProperty ("y"), 143);

    // An array of another length, or no array, changes nothing.
    for (auto* text : { "[0, 1]", "[0, 1, 2, 0]", "\"text\"" })
    {
        r.d.data->getValueTree().setProperty ("rack", juce::JSON::parse (text), nullptr);
        runMessageLoopFor (40);
        EXPECT_EQ (r.rack->getCurrentOrder(), juce::Array<int> ({ 2, 1, 0 })) << text;
        EXPECT_EQ (r.item (2)->getY(), 3) << text;
    }
}

TEST (DynamicDragContainer, ItemsSharingAnIndexEachTakeOnePlaceOfTheWrittenOrder)
{
    Rack r ("", { 40, 60, 80 });
    auto second = r.item (1)->getValueTree();
    second.setProperty ("index", 0, nullptr);

    // What a drop writes for these items: both of index 0 keep a place of their own.
    r.d.data->getValueTree().setProperty ("rack", juce::JSON::parse ("[2, 0, 0]"), nullptr);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return r.rack->getCurrentOrder() == juce::Array<int> ({ 2, 0, 1 }); }));

    EXPECT_EQ (r.item (2)->getY(), 3);
    EXPECT_EQ (r.item (0)->getY(), 83);
    EXPECT_EQ (r.item (1)->getY(), 123);
}

TEST (DynamicDragContainer, ReorderingAnimatesUnlessTheSpeedIsZero)
{
    for (auto speed : { 150, 0 })
    {
        Rack r (", \"animationSpeed\": " + juce::String (speed), { 40, 40, 40 });
        r.rack->setOrder ({ 2, 0, 1 }, false);

        const bool animating = juce::Desktop::getInstance().getAnimator().isAnimating (r.item (2));
        EXPECT_EQ (animating, speed != 0) << speed;

        if (speed == 0)
        {
            EXPECT_EQ (r.item (2)->getY(), 3);
        }

        r.settle();
        EXPECT_EQ (r.item (2)->getY(), 3) << speed;
        EXPECT_EQ (r.item (1)->getY(), 83) << speed;

        // Setting the same order again lays nothing out unless forced.
        r.item (1)->setTopLeftPosition (3, 200);
        r.rack->setOrder ({ 2, 0, 1 }, false);
        EXPECT_EQ (r.item (1)->getY(), 200) << speed;
    }
}

TEST (DynamicDragContainer, RemovingAnItemDropsItsDraggerAndClosesTheGap)
{
    Rack r (", \"animationSpeed\": 0", { 40, 50, 60 });

    r.d.data->getRootTree().getChild (0).removeChild (0, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return r.rack->getNumDraggers() == 2; }));
    r.settle();

    EXPECT_EQ (r.item (0)->getNodeId(), "item1");
    EXPECT_EQ (r.item (0)->getY(), 3);
    EXPECT_EQ (r.item (1)->getY(), 53);
    EXPECT_EQ (r.order(), "[1, 2]");
}

TEST (DynamicDragContainer, AnEmptyContainerIsDrawnInItsEmptyState)
{
    DynCompData d (R"([ { "id": "rack", "type": "DragContainer", "class": ".rack", "width": 100, "height": 60 } ])");
    dyncomp::Root root (d.data);
    CssHost host;
    host.setStyleSheet (".rack { background: #000040; } .rack:empty { content: 'XXXXXXXX'; color: #ff0000; font-size: 40px; }");
    simple_css::StyleSheetLookAndFeel laf (host);
    host.setBounds (0, 0, 100, 60);
    host.addAndMakeVisible (root);
    root.setBounds (host.getLocalBounds());

    DragContainer* rack = nullptr;
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        rack = root.getNumChildBases() > 0 ? dynamic_cast<DragContainer*> (root.getChildBase (0)) : nullptr;
        return rack != nullptr && rack->getWidth() == 100;
    }));
    runMessageLoopFor (30);
    rack->setLookAndFeel (&laf);

    auto countRed = [&]
    {
        juce::Image img (juce::Image::ARGB, 100, 60, true);
        juce::Graphics g (img);
        rack->paint (g);
        int red = 0;

        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 100; ++x)
                if (auto c = img.getPixelAt (x, y); c.getRed() > 200 && c.getBlue() < 100)
                    ++red;

        return std::make_pair (red, img.getPixelAt (1, 1));
    };

    const auto [emptyRed, emptyCorner] = countRed();
    EXPECT_GT (emptyRed, 20);
    EXPECT_EQ (emptyCorner, juce::Colour (0xff000040));

    juce::ValueTree item ("Component");
    item.setProperty ("id", "i", nullptr).setProperty ("type", "Plain", nullptr);
    d.data->getRootTree().getChild (0).appendChild (item, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rack->getNumDraggers() == 1; }));

    const auto [fullRed, fullCorner] = countRed();
    EXPECT_EQ (fullRed, 0);
    EXPECT_EQ (fullCorner, juce::Colour (0xff000040));

    rack->setLookAndFeel (nullptr);
    host.removeChildComponent (&root);
}

TEST (DragOrderComparator, ItemsFarAlongTheAxisStillCompareByTheirCentres)
{
    const dyncomp::DragOrderComparator vertical (true, 300);

    struct Case { const char* what; juce::Rectangle<int> a, b; int expected; };

    const Case cases[] =
    {
        { "larger, centre beyond the int range",  { 0, 2147483000, 10, 2000 }, { 0, 100, 10, 50 }, 1 },
        { "smaller, centre beyond the int range", { 0, 2147483600, 10, 100 },  { 0, 10, 10, 200 }, 1 },
        { "the other far away",                   { 0, 100, 10, 50 },  { 0, 2147483000, 10, 2000 }, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (vertical.compareBounds (c.a, c.b), c.expected) << c.what;
}

TEST (DragOrderComparator, OrdersItemsByTheirBoundsAlongTheAxis)
{
    const dyncomp::DragOrderComparator vertical (true, 300), horizontal (false, 300);

    struct Case { const char* what; juce::Rectangle<int> a, b; int expected; };

    const Case cases[] =
    {
        { "equal sizes: start decides",          { 0, 10, 10, 50 },  { 0, 60, 10, 50 },  -1 },
        { "equal sizes, same start",             { 5, 10, 10, 50 },  { 0, 10, 10, 50 },  0 },
        { "equal sizes, later start",            { 0, 90, 10, 50 },  { 0, 60, 10, 50 },  1 },
        { "smaller first: centre decides",       { 0, 40, 10, 20 },  { 0, 10, 10, 100 }, -1 },  // 50 < 60
        { "smaller, later centre",               { 0, 70, 10, 20 },  { 0, 10, 10, 100 }, 1 },
        { "smaller, same centre",                { 0, 50, 10, 20 },  { 0, 10, 10, 100 }, 0 },   // 60 = 60
        { "larger at 0 goes first",              { 0, 0, 10, 100 },  { 0, 10, 10, 20 },  -1 },
        { "larger, other at 0 goes last",        { 0, 5, 10, 100 },  { 0, 0, 10, 20 },   1 },
        { "larger ending at the extent is last", { 0, 200, 10, 100 }, { 0, 260, 10, 20 }, 1 },
        { "larger, centres decide",              { 0, 10, 10, 100 }, { 0, 70, 10, 20 },  -1 },  // 60 < 80
        { "larger, both ending at the extent",   { 0, 200, 10, 100 }, { 0, 280, 10, 20 }, -1 }, // 250 < 290
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (vertical.compareBounds (c.a, c.b), c.expected) << c.what;

        // The same case turned by 90 degrees, for a horizontal container.
        const juce::Rectangle<int> ta (c.a.getY(), c.a.getX(), c.a.getHeight(), c.a.getWidth());
        const juce::Rectangle<int> tb (c.b.getY(), c.b.getX(), c.b.getHeight(), c.b.getWidth());
        EXPECT_EQ (horizontal.compareBounds (ta, tb), c.expected) << c.what << " (horizontal)";
    }

    juce::Component a, b;
    a.setBounds (0, 100, 10, 10);
    b.setBounds (0, 20, 10, 10);
    EXPECT_EQ (vertical.compareElements (&a, &b), 1);
    EXPECT_EQ (vertical.compareElements (&a, nullptr), 0);
}

} // namespace
} // namespace orvo::testing
