#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;

namespace
{
juce::ValueTree containerOfThree (const char* path)
{
    return makeNode ("container.chain", "net", { makeNode (path, "k", { makeNode ("container.chain", "x"),
                                                                        makeNode ("container.chain", "y", { makeNode ("container.chain", "y1") }),
                                                                        makeNode ("container.chain", "z") }) });
}
} // namespace

TEST (ContainerComponent, SerialChildrenStackAndTheOthersSitSideBySide)
{
    struct Case { const char* path; bool stacked; };

    for (auto c : { Case { "container.chain", true }, Case { "container.split", false },
                    Case { "container.multi", false }, Case { "container.branch", false } })
    {
        GraphRig rig (containerOfThree (c.path));
        auto* container = dynamic_cast<ContainerComponent*> (rig.component ("k"));
        ASSERT_NE (container, nullptr) << c.path;
        ASSERT_EQ (container->getNumChildComponents(), 3) << c.path;

        auto x = container->getChildComponent (0)->getBounds();
        auto y = container->getChildComponent (1)->getBounds();
        auto z = container->getChildComponent (2)->getBounds();

        EXPECT_EQ (x.getY(), container->getStartPosition().y) << c.path;

        if (c.stacked)
        {
            EXPECT_EQ (y.getY(), x.getBottom() + 10) << c.path;
            EXPECT_EQ (z.getY(), y.getBottom() + 10) << c.path;

            for (auto b : { x, y, z })
                EXPECT_NEAR (b.getCentreX(), container->getWidth() / 2, 1) << c.path;
        }
        else
        {
            EXPECT_EQ (x.getX(), container->getStartPosition().x) << c.path;
            EXPECT_EQ (y.getX(), x.getRight() + 10) << c.path;
            EXPECT_EQ (z.getX(), y.getRight() + 10) << c.path;
            EXPECT_EQ (x.getY(), y.getY()) << c.path;
        }

        for (auto b : { x, y, z })
            EXPECT_TRUE (container->getLocalBounds().contains (b)) << c.path << " " << b.toString();
    }
}

TEST (ContainerComponent, AHorizontalChainIsShownSideBySide)
{
    GraphRig rig (containerOfThree ("container.chain"));
    EXPECT_NE (dynamic_cast<SerialNodeComponent*> (rig.component ("k")), nullptr);
    rig.node ("k")->setNodePropertyValue ("IsVertical", false);
    rig.settle();
    EXPECT_NE (dynamic_cast<ParallelNodeComponent*> (rig.component ("k")), nullptr);

    // Turning it back rebuilds it as a stacking component.
    rig.node ("k")->setNodePropertyValue ("IsVertical", true);
    rig.settle();
    EXPECT_NE (dynamic_cast<SerialNodeComponent*> (rig.component ("k")), nullptr);
}

TEST (ContainerComponent, InsertPositionsFollowTheChildrensMiddles)
{
    for (auto path : { "container.chain", "container.split" })
    {
        GraphRig rig (containerOfThree (path));
        auto* container = dynamic_cast<ContainerComponent*> (rig.component ("k"));
        ASSERT_NE (container, nullptr);
        const bool serial = juce::String (path) == "container.chain";

        auto pointAt = [&] (int child, float fraction)
        {
            auto b = container->getChildComponent (child)->getBounds();
            return serial ? juce::Point<int> (b.getCentreX(), b.getY() + (int) ((float) b.getHeight() * fraction))
                          : juce::Point<int> (b.getX() + (int) ((float) b.getWidth() * fraction), b.getCentreY());
        };

        struct Case { int child; float fraction; int expected; };

        for (auto c : { Case { 0, 0.1f, 0 }, Case { 0, 0.9f, 1 }, Case { 1, 0.1f, 1 }, Case { 2, 0.4f, 2 }, Case { 2, 0.9f, 3 } })
            EXPECT_EQ (container->getInsertPosition (pointAt (c.child, c.fraction)), c.expected) << path << " " << c.child << " " << c.fraction;

        auto end = container->getInsertRuler (3);

        if (serial)
            EXPECT_EQ (end, juce::Rectangle<float> (10.0f, (float) (container->getHeight() - 31), (float) (container->getWidth() - 20), 5.0f));
        else
            EXPECT_EQ (end, juce::Rectangle<float> ((float) (container->getWidth() - 7), 24.0f, 5.0f, (float) (container->getHeight() - 24)));
    }
}

TEST (ContainerComponent, AHoveredInsertPositionPaintsItsRuler)
{
    GraphRig rig (containerOfThree ("container.chain"));
    auto* container = dynamic_cast<ContainerComponent*> (rig.component ("k"));
    ASSERT_NE (container, nullptr);

    auto ruler = container->getInsertRuler (1).toNearestInt();
    auto probe = juce::Point<int> (ruler.getX() + 4, ruler.getCentreY());

    auto plain = paint (*container).getPixelAt (probe.x, probe.y);
    container->setDropTarget (container->getChildComponent (1)->getBounds().getTopLeft() + juce::Point<int> (1, 1));
    EXPECT_EQ (container->getCurrentInsertPosition(), 1);
    auto marked = paint (*container).getPixelAt (probe.x, probe.y);

    EXPECT_NE (plain, marked);
    EXPECT_GT (marked.getGreen(), 200);   // the drop ruler's green

    container->setDropTarget ({});
    EXPECT_EQ (container->getCurrentInsertPosition(), -1);
}
