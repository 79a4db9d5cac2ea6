/*
 * Checks how components that know their preferred size are measured, stacked and cut to the room
 * they get, using a box of fixed size and a list that counts its layouts. Measuring and placing
 * are separate steps: the preferred size is computed from the children, while their bounds are set
 * when the list is laid out. relayoutParents joins the two, going up from a changed child to the
 * outermost list.
 */
#include "ui/controls/ComponentWithPreferredSize.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace
{
    struct Box  : public juce::Component,
                  public ComponentWithPreferredSize
    {
        Box (int w, int h) : width (w), height (h) {}

        int getPreferredHeight() const override     { return height; }
        int getPreferredWidth() const override      { return width; }

        int width, height;
    };

    struct List  : public juce::Component,
                   public ComponentWithPreferredSize
    {
        // The count lets a test see that a layout ran even when no bounds changed.
        void resized() override     { ++layouts; layoutChildren(); }

        Box* add (int w, int h)
        {
            auto b = std::make_unique<Box> (w, h);
            auto* raw = b.get();
            addChildWithPreferredSize (std::move (b));
            return raw;
        }

        int layouts = 0;
    };
}

TEST (ComponentWithPreferredSize, AVerticalListStacksItsChildrenWithGapAndMargins)
{
    List list;
    list.setGap (5);
    list.setMargins (2, 2, 2, 2);
    auto* a = list.add (40, 20);
    auto* b = list.add (60, 30);

    // Height is 2 + 20 + 5 + 30 + 2 = 59; width is the wider child, 60, plus both side margins.
    // The second box then starts at 2 + 20 + 5 = 27.
    EXPECT_EQ (list.getPreferredHeight(), 59);
    EXPECT_EQ (list.getPreferredWidth(), 64);

    ComponentWithPreferredSize::resetSize (list);
    EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (0, 0, 64, 59));
    EXPECT_EQ (a->getBounds(), juce::Rectangle<int> (2, 2, 40, 20));
    EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (2, 27, 60, 30));
}

TEST (ComponentWithPreferredSize, PreferredSizesFollowTheListRules)
{
    struct Case { const char* name; int mode; std::vector<juce::Point<int>> children; int gap; int expectedWidth, expectedHeight; };

    // Mode 1 is vertical, 2 horizontal. A child of zero height adds no gap: 20 + 4 = 24. Two of
    // height 20 have one gap: 20 + 5 + 20 + 4 = 49. Horizontal widths give 10 + 3 + 30 + 4 = 47.
    // Where no child has a height, the margins are not counted in the height either.
    const Case cases[] = {
        { "empty vertical keeps side margins",    1, {},                           5, 4, 0 },
        { "empty horizontal has no size",         2, {},                           5, 0, 0 },
        { "zero height takes no gap",             1, { { 10, 0 }, { 10, 20 } },    5, 14, 24 },
        { "no gap after the last child",          1, { { 10, 20 }, { 30, 20 } },   5, 34, 49 },
        { "horizontal sums widths",               2, { { 10, 20 }, { 30, 8 } },    3, 47, 24 },
        { "horizontal without heights",           2, { { 10, 0 } },                3, 14, 0 },
        { "other modes lay nothing out",          3, { { 10, 20 } },               3, 0, 0 },
    };

    for (auto& c : cases)
    {
        List list;
        list.setLayoutMode (c.mode);
        list.setGap (c.gap);
        list.setMargins (2, 2, 2, 2);

        for (auto s : c.children)
            list.add (s.x, s.y);

        EXPECT_EQ (list.getPreferredWidth(), c.expectedWidth) << c.name;
        EXPECT_EQ (list.getPreferredHeight(), c.expectedHeight) << c.name;
    }
}

TEST (ComponentWithPreferredSize, InvisibleChildrenTakeNoRoomAndStretchFillsTheCrossSize)
{
    List list;
    list.setGap (4);
    list.setStretchChildren (true);
    auto* hidden = list.add (10, 50);
    auto* shown = list.add (10, 20);
    hidden->setVisible (false);

    // The hidden box adds neither its 50 nor the gap of 4.
    EXPECT_EQ (list.getPreferredHeight(), 20);

    list.setSize (100, 100);
    EXPECT_EQ (shown->getBounds(), juce::Rectangle<int> (0, 0, 100, 20));
}

TEST (ComponentWithPreferredSize, ChildrenAreCutToTheRemainingArea)
{
    List list;
    list.setGap (10);
    auto* a = list.add (200, 30);
    auto* b = list.add (20, 30);

    list.setSize (50, 35);
    EXPECT_EQ (a->getBounds(), juce::Rectangle<int> (0, 0, 50, 30));
    // The second box would start at 30 + 10 = 40, past the end at 35, so it is held at 35 with
    // height 0 and keeps its own width.
    EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (0, 35, 20, 0));
}

TEST (ComponentWithPreferredSize, RelayoutFromInsideResetsTheOutermostList)
{
    juce::Component plainOwner;
    List outer;
    plainOwner.addAndMakeVisible (outer);

    auto inner = std::make_unique<List>();
    auto* innerRaw = inner.get();
    auto* leaf = innerRaw->add (10, 10);
    outer.addChildWithPreferredSize (std::move (inner));
    ComponentWithPreferredSize::resetSize (outer);
    EXPECT_EQ (outer.getHeight(), 10);

    // A plain field write, which the lists learn of only through relayoutParents. That call ends
    // at outer, as plainOwner has no preferred size.
    leaf->height = 25;
    const auto layoutsBefore = outer.layouts;
    ComponentWithPreferredSize::relayoutParents (leaf);

    EXPECT_EQ (outer.getHeight(), 25);
    EXPECT_GT (outer.layouts, layoutsBefore);

    // Unchanged size: the layout still runs.
    const auto layoutsAgain = outer.layouts;
    ComponentWithPreferredSize::relayoutParents (leaf);
    EXPECT_EQ (outer.layouts, layoutsAgain + 1);
}

TEST (ComponentWithPreferredSize, TheBodyFactoryTakesTheFirstBodyWithAPreferredSize)
{
    ComponentWithPreferredSize::BodyFactory f;
    f.registerCreator ([] (const juce::var& v) -> std::unique_ptr<juce::Component>
    {
        if (v.isString())
            return std::make_unique<juce::Component>(); // no preferred size: refused

        return {};
    });
    f.registerCreator ([] (const juce::var& v) -> std::unique_ptr<juce::Component>
    {
        // A text gets here only after the first creator's plain component was refused, the number
        // 2 because that creator returned null. For 1 both return null, and so does create.
        return v.isString() || (int) v == 2 ? std::make_unique<Box> (7, 8) : nullptr;
    });

    EXPECT_EQ (f.create (juce::var (1)), nullptr);

    auto fromNumber = f.create (juce::var (2));
    ASSERT_NE (dynamic_cast<Box*> (fromNumber.get()), nullptr);

    auto fromText = f.create (juce::var ("text"));
    ASSERT_NE (dynamic_cast<Box*> (fromText.get()), nullptr);
}

} // namespace orvo
