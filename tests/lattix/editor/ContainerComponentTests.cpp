#include "lattix/editor/ContainerParameterComponent.h"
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

namespace
{
juce::Colour cableAt (juce::Image& image, float x, float y)
{
    return image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y));
}
} // namespace

TEST (SerialNodeComponent, AnEmptyChainDrawsItsInputAndOutputStubs)
{
    GraphRig rig (makeNode ("container.chain", "net", { makeNode ("container.chain", "k") }));
    rig.network->setChannelCount (1);
    rig.network->prepareToPlay (44100.0, 64);
    auto* k = rig.component ("k");
    ASSERT_NE (k, nullptr);
    auto image = paint (*k);
    const auto x = (float) (k->getWidth() / 2);
    const auto h = (float) k->getHeight();
    const juce::Colour cable (0xffaaaaaa);

    EXPECT_EQ (cableAt (image, x, 36.0f + 16.0f), cable);      // the input stub runs 22 pixels down
    EXPECT_EQ (cableAt (image, x, h - 34.0f + 10.0f), cable);  // the output stub ends at the arrow

    if (h - 34.0f > 36.0f + 32.0f)
        EXPECT_NE (cableAt (image, x, 36.0f + 30.0f), cable);  // nothing in between
    EXPECT_NE (cableAt (image, x + 20.0f, 36.0f + 16.0f), cable);
}

TEST (ParallelNodeComponent, ASplitFeedsEveryChildAndABypassedOneDrawsNoLines)
{
    GraphRig rig (containerOfThree ("container.split"));
    rig.network->setChannelCount (1);
    rig.network->prepareToPlay (44100.0, 64);
    auto* k = dynamic_cast<ContainerComponent*> (rig.component ("k"));
    ASSERT_NE (k, nullptr);
    const juce::Point<float> in ((float) (k->getWidth() / 2), 41.0f);

    auto image = paint (*k);

    for (int i = 0; i < 3; ++i)
    {
        auto top = k->getChildComponent (i)->getBounds().toFloat();
        auto mid = (in + juce::Point<float> (top.getCentreX(), top.getY())) * 0.5f;
        EXPECT_GT (cableAt (image, mid.x, mid.y).getRed(), 0x50) << i;   // the (smoothed) line over the dark body
    }

    rig.node ("k")->setBypassed (true);
    auto bypassed = paint (*k);
    auto top = k->getChildComponent (0)->getBounds().toFloat();
    auto mid = (in + juce::Point<float> (top.getCentreX(), top.getY())) * 0.5f;
    EXPECT_LT (cableAt (bypassed, mid.x, mid.y).getRed(), 0x40);
}

namespace
{
/** A chain "k" with a macro "M" and two gains inside, below the root. */
juce::ValueTree chainWithMacro (bool showParameters)
{
    auto k = makeNode ("container.chain", "k", { nettest::makeLinearGain ("a"), nettest::makeLinearGain ("b") });
    juce::ValueTree parameters ("Parameters");
    juce::ValueTree p ("Parameter");
    p.setProperty ("ID", "M", nullptr);
    p.setProperty ("MinValue", 0.0, nullptr);
    p.setProperty ("MaxValue", 1.0, nullptr);
    p.setProperty ("Value", 0.5, nullptr);
    parameters.addChild (p, -1, nullptr);
    k.addChild (parameters, -1, nullptr);
    k.setProperty ("ShowParameters", showParameters, nullptr);
    return makeNode ("container.chain", "net", { k });
}
} // namespace

TEST (ContainerComponent, TheParameterAreaSitsBelowTheHeaderAndTheChildrenBelowIt)
{
    int childOffset[2] = {};

    for (auto shown : { true, false })
    {
        GraphRig rig (chainWithMacro (shown));
        auto* k = dynamic_cast<ContainerComponent*> (rig.component ("k"));
        ASSERT_NE (k, nullptr);
        auto* area = k->getParameterComponent();
        ASSERT_NE (area, nullptr);
        ASSERT_EQ (area->getParentComponent(), k);

        EXPECT_EQ (area->isVisible(), shown);
        EXPECT_EQ (area->getBounds(), juce::Rectangle<int> (10, 24, k->getWidth() - 20, 106));
        EXPECT_EQ (area->getNumSliders(), 1);

        const auto firstChildY = k->getChildComponent (0)->getY();
        EXPECT_EQ (k->getStartPosition().y, shown ? 58 + 106 : 58);
        childOffset[shown ? 0 : 1] = firstChildY - k->getStartPosition().y;
        if (shown)
            EXPECT_GE (firstChildY, area->getBottom());

        // The canvas leaves exactly that room: the last child still fits.
        EXPECT_TRUE (k->getLocalBounds().contains (k->getChildComponent (1)->getBounds()))
            << k->getLocalBounds().toString() << " " << k->getChildComponent (1)->getBounds().toString();

        // The macro's knob is painted where the area places it.
        auto* knob = area->getSlider (0);
        ASSERT_NE (knob, nullptr);
        const auto knobInGraph = rig.graph->getLocalArea (knob->getParentComponent(), knob->getBounds());
        const auto image = paint (*rig.graph);
        const auto knobPixel = image.getPixelAt (knobInGraph.getCentreX(), knobInGraph.getY() + 27);
        const auto background = image.getPixelAt (knobInGraph.getCentreX(), k->getChildComponent (0)->getY() - 3
                                                                             + rig.graph->getLocalPoint (k, juce::Point<int>()).y);

        if (shown)
            EXPECT_NE (knobPixel, background) << "the knob is drawn inside the container";
    }

    EXPECT_EQ (childOffset[0], childOffset[1]) << "the children move down by the area's height";
}

TEST (ContainerComponent, ShowingTheParametersMovesTheChildrenDown)
{
    GraphRig rig (chainWithMacro (false));
    rig.network->setUndoEnabled (true);
    const auto before = rig.network->getValueTree().toXmlString();

    rig.node ("k")->getValueTree().setProperty ("ShowParameters", true, rig.network->getUndoManager (true));
    rig.settle();

    auto* k = dynamic_cast<ContainerComponent*> (rig.component ("k"));
    ASSERT_NE (k, nullptr);
    EXPECT_TRUE (k->getParameterComponent()->isVisible());
    const auto shownY = k->getChildComponent (0)->getY();
    EXPECT_EQ (k->getStartPosition().y, 58 + 106);

    rig.network->getUndoManager (true)->undo();
    rig.settle();
    k = dynamic_cast<ContainerComponent*> (rig.component ("k"));
    EXPECT_FALSE (k->getParameterComponent()->isVisible());
    EXPECT_EQ (k->getChildComponent (0)->getY(), shownY - 106);
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);
}

TEST (ContainerComponent, SignalLinesWidenWithTheMeteredLevelOnlyWhileTheSignalFlowIsShown)
{
    struct Level { float peak, factor; };
    const Level levels[] = { { 0.0f, 0.0f }, { 0.0005f, 0.0005f }, { 0.001f, 0.25075f }, { 0.5f, 0.625f },
                             { 1.0f, 1.0f }, { 3.0f, 1.0f } };

    for (auto [path, width] : { std::pair<const char*, float> { "container.chain", 4.0f }, { "container.split", 6.0f } })
    {
        GraphRig rig (containerOfThree (path));
        auto* container = dynamic_cast<ContainerComponent*> (rig.component ("k"));
        ASSERT_NE (container, nullptr) << path;
        EXPECT_EQ (container->getLineWidth(), width) << path;

        auto* y = rig.node ("y");
        y->setPeakMeterValue (1, 1, 1.0f);
        rig.node ("k")->setPeakMeterValue (0, 0, 1.0f);
        EXPECT_EQ (container->getSignalLineWidth (1, 1, 1), 0.0f) << "display off, " << path;

        rig.network->setSignalDisplayEnabled (true);

        for (auto l : levels)
        {
            y->setPeakMeterValue (1, 1, l.peak);
            EXPECT_NEAR (container->getSignalLineWidth (1, 1, 1), width * l.factor, 1.0e-5f) << path << " at " << l.peak;
        }

        EXPECT_EQ (container->getSignalLineWidth (1, 0, 1), 0.0f) << "another channel, " << path;
        EXPECT_EQ (container->getSignalLineWidth (1, 1, 0), 0.0f) << "the input side, " << path;
        EXPECT_EQ (container->getSignalLineWidth (-1, 0, 0), width) << "the container itself, " << path;
        EXPECT_EQ (container->getSignalLineWidth (3, 1, 1), 0.0f) << "no such child, " << path;
        EXPECT_EQ (container->getSignalLineWidth (-2, 0, 0), 0.0f) << "no such child, " << path;
    }
}

TEST (ContainerComponent, ALassoSelectsTheChildrenItTouchesIntoTheNetworksSelection)
{
    GraphRig rig (containerOfThree ("container.split"));
    auto* container = dynamic_cast<ContainerComponent*> (rig.component ("k"));
    ASSERT_NE (container, nullptr);
    EXPECT_EQ (&container->getLassoSelection(), &rig.network->getSelection());

    const auto x = container->getChildComponent (0)->getBounds();
    const auto y = container->getChildComponent (1)->getBounds();
    juce::Array<juce::WeakReference<NodeBase>> items;
    container->findLassoItemsInArea (items, x.getUnion (y.withWidth (1)));

    ASSERT_EQ (items.size(), 2);
    EXPECT_EQ (items[0].get(), rig.node ("x"));
    EXPECT_EQ (items[1].get(), rig.node ("y"));

    items.clear();
    container->findLassoItemsInArea (items, { x.getX(), x.getY() - 5, 1, 1 });
    EXPECT_TRUE (items.isEmpty());
}
