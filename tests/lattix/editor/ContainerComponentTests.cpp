/*
 * Tests the container components of the node graph: child layout and insert positions, cables and
 * level marks, the parameter area, lasso selection, the node browser, the root switch, deferred
 * updates and colours. A test builds a value tree, opens it in a graph, changes a node or sends
 * mouse and key events, and then checks bounds, pixels or the tree. Changes to the layout are
 * deferred to the message loop, so tests let it run and look the components up again, because a
 * rebuild deletes the old ones. Meter levels, the bypass state and the clones' split mode are read
 * while painting and need just a new paint.
 */
#include "lattix/core/containers/CloneNode.h"
#include "lattix/editor/ContainerParameterComponent.h"
#include "lattix/editor/KeyboardPopup.h"
#include "script_editor/ZoomableViewport.h"
#include "tests/support/TestMainController.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;

namespace
{
// The path sets the type of "k" alone; its children are chains. "y" holds a further chain "y1",
// which makes it the largest of the three and gives the tests a node two levels below "k".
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
        // Called through ContainerComponent, the count and the indices cover the child nodes
        // alone, although the workspace button and the parameter area are child components of the
        // container as well.
        ASSERT_EQ (container->getNumChildComponents(), 3) << c.path;

        auto x = container->getChildComponent (0)->getBounds();
        auto y = container->getChildComponent (1)->getBounds();
        auto z = container->getChildComponent (2)->getBounds();

        // The first child sits at the start position, which moves down when the parameter area is
        // shown.
        EXPECT_EQ (x.getY(), container->getStartPosition().y) << c.path;

        if (c.stacked)
        {
            EXPECT_EQ (y.getY(), x.getBottom() + 10) << c.path;
            EXPECT_EQ (z.getY(), y.getBottom() + 10) << c.path;

            // Stacked children are centred on the container's width; one pixel is allowed because
            // halving an odd width rounds.
            for (auto b : { x, y, z })
                EXPECT_NEAR (b.getCentreX(), container->getWidth() / 2, 1) << c.path;
        }
        else
        {
            // Side by side, the children start at the left edge of the content and share their top
            // edge instead of being centred.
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
    // The class of the component follows the IsVertical property: a stacked chain is a
    // SerialNodeComponent, a horizontal one a ParallelNodeComponent. Switching therefore replaces
    // the object, which is why it is looked up anew for each check.
    EXPECT_NE (dynamic_cast<SerialNodeComponent*> (rig.component ("k")), nullptr);
    rig.node ("k")->setNodePropertyValue ("IsVertical", false);
    EXPECT_NE (dynamic_cast<SerialNodeComponent*> (rig.component ("k")), nullptr) << "the switch comes a loop turn later";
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

        // Gives a point at a fraction of the child's size along the layout direction and in its
        // middle across it. A fraction below 0.5 lies before the child's middle, one above 0.5
        // behind it.
        auto pointAt = [&] (int child, float fraction)
        {
            auto b = container->getChildComponent (child)->getBounds();
            return serial ? juce::Point<int> (b.getCentreX(), b.getY() + (int) ((float) b.getHeight() * fraction))
                          : juce::Point<int> (b.getX() + (int) ((float) b.getWidth() * fraction), b.getCentreY());
        };

        struct Case { int child; float fraction; int expected; };

        // The position is the number of children whose middle lies before the point. Child 1 at
        // 0.1 is past the middle of child 0 but not its own, which gives 1; child 2 at 0.4 gives
        // 2, and at 0.9 it gives 3, the end of the list.
        for (auto c : { Case { 0, 0.1f, 0 }, Case { 0, 0.9f, 1 }, Case { 1, 0.1f, 1 }, Case { 2, 0.4f, 2 }, Case { 2, 0.9f, 3 } })
            EXPECT_EQ (container->getInsertPosition (pointAt (c.child, c.fraction)), c.expected) << path << " " << c.child << " " << c.fraction;

        // Position 3 is one past the last child. With no child there to align to, its ruler is
        // expected at a fixed distance from the container's far edge: 31 pixels above the bottom
        // when stacked, 7 pixels left of the right edge otherwise.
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

    // The probe lies on the ruler, 4 pixels in from its left end, and the same pixel is read with
    // and without a drop target.
    auto ruler = container->getInsertRuler (1).toNearestInt();
    auto probe = juce::Point<int> (ruler.getX() + 4, ruler.getCentreY());

    auto plain = paint (*container).getPixelAt (probe.x, probe.y);
    // One pixel inside the top left corner of "y" is past the middle of "x" and before that of
    // "y", so the insert position is 1.
    container->setDropTarget (container->getChildComponent (1)->getBounds().getTopLeft() + juce::Point<int> (1, 1));
    EXPECT_EQ (container->getCurrentInsertPosition(), 1);
    auto marked = paint (*container).getPixelAt (probe.x, probe.y);

    EXPECT_NE (plain, marked);
    EXPECT_GT (marked.getGreen(), 200);   // the drop ruler's green

    // The origin counts as no drop target, so it clears the position to -1.
    container->setDropTarget ({});
    EXPECT_EQ (container->getCurrentInsertPosition(), -1);
}

namespace
{
// Coordinates are kept as floats by the callers, as the cables are drawn with them, and rounded to
// a pixel here.
juce::Colour cableAt (juce::Image& image, float x, float y)
{
    return image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y));
}
} // namespace

TEST (SerialNodeComponent, AnEmptyChainDrawsItsInputAndOutputStubs)
{
    GraphRig rig (makeNode ("container.chain", "net", { makeNode ("container.chain", "k") }));
    // With one channel there is a single cable to look for, at half the container's width.
    rig.network->setChannelCount (1);
    rig.network->prepareToPlay (44100.0, 64);
    auto* k = rig.component ("k");
    ASSERT_NE (k, nullptr);
    auto image = paint (*k);
    const auto x = (float) (k->getWidth() / 2);
    const auto h = (float) k->getHeight();
    const juce::Colour cable (0xffaaaaaa);

    // The stub starts at 36 and is 22 pixels long, so it ends at 58; the probe at 52 is on it.
    EXPECT_EQ (cableAt (image, x, 36.0f + 16.0f), cable);      // the input stub runs 22 pixels down
    EXPECT_EQ (cableAt (image, x, h - 34.0f + 10.0f), cable);  // the output stub ends at the arrow

    // Pixels between the stubs can be checked only when the container is tall enough to keep them
    // apart, here above 102 pixels. The probe at 66 is then below the input stub's end at 58.
    if (h - 34.0f > 36.0f + 32.0f)
    {
        EXPECT_NE (cableAt (image, x, 36.0f + 30.0f), cable);  // nothing in between
    }
    // 20 pixels to the side, the same height shows the body, so the matches above come from a
    // narrow line and not from a filled area.
    EXPECT_NE (cableAt (image, x + 20.0f, 36.0f + 16.0f), cable);
}

TEST (ParallelNodeComponent, ASplitFeedsEveryChildAndABypassedOneDrawsNoLines)
{
    GraphRig rig (containerOfThree ("container.split"));
    rig.network->setChannelCount (1);
    rig.network->prepareToPlay (44100.0, 64);
    auto* k = dynamic_cast<ContainerComponent*> (rig.component ("k"));
    ASSERT_NE (k, nullptr);
    // The point from which the lines to the children fan out.
    const juce::Point<float> in ((float) (k->getWidth() / 2), 41.0f);

    auto image = paint (*k);

    for (int i = 0; i < 3; ++i)
    {
        auto top = k->getChildComponent (i)->getBounds().toFloat();
        // A straight line passes through the middle between its ends: from (200, 41) to a child's
        // top at (100, 81) that is (150, 61).
        auto mid = (in + juce::Point<float> (top.getCentreX(), top.getY())) * 0.5f;
        EXPECT_GT (cableAt (image, mid.x, mid.y).getRed(), 0x50) << i;   // the (smoothed) line over the dark body
    }

    // The component is kept and painted again without settling, as the bypass state is read during
    // painting.
    rig.node ("k")->setBypassed (true);
    auto bypassed = paint (*k);
    auto top = k->getChildComponent (0)->getBounds().toFloat();
    auto mid = (in + juce::Point<float> (top.getCentreX(), top.getY())) * 0.5f;
    // The limit lies between the body's grey of 0x23 and the 0x50 that a line has to exceed, so
    // neither can be taken for the other.
    EXPECT_LT (cableAt (bypassed, mid.x, mid.y).getRed(), 0x40);
}

namespace
{
/** A chain "k" with a macro "M" and two gains inside, below the root. */
juce::ValueTree chainWithMacro (bool showParameters)
{
    auto k = makeNode ("container.chain", "k", { nettest::makeLinearGain ("a"), nettest::makeLinearGain ("b") });
    // One parameter is enough: the area is expected to show exactly one slider for it.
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
    // Holds the first child's distance from the start position, index 0 with the area shown and
    // index 1 with it hidden. Comparing the two at the end proves that the area shifts the
    // children and does not change their spacing.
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
        // The bounds are the same whether the area is visible or not; hiding it changes just the
        // start position of the children.
        EXPECT_EQ (area->getBounds(), juce::Rectangle<int> (10, 24, k->getWidth() - 20, 106));
        EXPECT_EQ (area->getNumSliders(), 1);

        const auto firstChildY = k->getChildComponent (0)->getY();
        // The start position is 58 without the area and 58 + 106 = 164 with it, 106 being the
        // area's height.
        EXPECT_EQ (k->getStartPosition().y, shown ? 58 + 106 : 58);
        childOffset[shown ? 0 : 1] = firstChildY - k->getStartPosition().y;
        if (shown)
        {
            EXPECT_GE (firstChildY, area->getBottom());
        }

        // The canvas leaves exactly that room: the last child still fits.
        EXPECT_TRUE (k->getLocalBounds().contains (k->getChildComponent (1)->getBounds()))
            << k->getLocalBounds().toString() << " " << k->getChildComponent (1)->getBounds().toString();

        // The macro's knob is painted where the area places it.
        auto* knob = area->getSlider (0);
        ASSERT_NE (knob, nullptr);
        // The knob's bounds are relative to its parent, while the pixels come from an image of the
        // whole graph, so they are converted to graph coordinates first.
        const auto knobInGraph = rig.graph->getLocalArea (knob->getParentComponent(), knob->getBounds());
        const auto image = paint (*rig.graph);
        const auto knobPixel = image.getPixelAt (knobInGraph.getCentreX(), knobInGraph.getY() + 27);
        // The reference pixel has the knob's x and lies 3 pixels above the first child, where the
        // container's own background shows. The child's y is relative to "k", hence the offset of
        // "k" within the graph.
        const auto background = image.getPixelAt (knobInGraph.getCentreX(), k->getChildComponent (0)->getY() - 3
                                                                             + rig.graph->getLocalPoint (k, juce::Point<int>()).y);

        if (shown)
        {
            EXPECT_NE (knobPixel, background) << "the knob is drawn inside the container";
        }
    }

    EXPECT_EQ (childOffset[0], childOffset[1]) << "the children move down by the area's height";
}

TEST (ContainerComponent, ShowingTheParametersMovesTheChildrenDown)
{
    GraphRig rig (chainWithMacro (false));
    // Undo has to be on before the property is set, or there would be no step to take back below.
    rig.network->setUndoEnabled (true);
    // The whole tree is kept as text, so the final comparison also catches a change left behind by
    // the layout update.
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
    // Undoing the property triggers another rebuild, so the pointer from before it must not be
    // used any more.
    k = dynamic_cast<ContainerComponent*> (rig.component ("k"));
    EXPECT_FALSE (k->getParameterComponent()->isVisible());
    // Hiding the area moves the first child up again by exactly its height of 106.
    EXPECT_EQ (k->getChildComponent (0)->getY(), shownY - 106);
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);
}

TEST (ContainerComponent, SignalLinesWidenWithTheMeteredLevelOnlyWhileTheSignalFlowIsShown)
{
    struct Level { float peak, factor; };
    // The factor is the share of the cable's full width. Peaks below 0.001 are passed through as
    // they are; from there on it is 0.25 + 0.75 * peak, so 0.001 gives 0.25 + 0.00075 = 0.25075
    // and 0.5 gives 0.625. Peaks above 1 are held at 1.
    const Level levels[] = { { 0.0f, 0.0f }, { 0.0005f, 0.0005f }, { 0.001f, 0.25075f }, { 0.5f, 0.625f },
                             { 1.0f, 1.0f }, { 3.0f, 1.0f } };

    for (auto [path, width] : { std::pair<const char*, float> { "container.chain", 4.0f }, { "container.split", 6.0f } })
    {
        GraphRig rig (containerOfThree (path));
        auto* container = dynamic_cast<ContainerComponent*> (rig.component ("k"));
        ASSERT_NE (container, nullptr) << path;
        EXPECT_EQ (container->getCableArrowSize(), width) << path;

        auto* y = rig.node ("y");
        // The first argument selects the side, 1 for the output and 0 for the input, and the
        // second the channel. "y" is child 1 of the container, so this is the value that
        // getSignalIntensity (1, 1, true) reads.
        y->setPeakMeterValue (1, 1, 1.0f);
        rig.node ("k")->setPeakMeterValue (0, 0, 1.0f);
        // A full peak is already stored, so the zero comes from the display being off and not from
        // silence.
        EXPECT_EQ (container->getSignalIntensity (1, 1, true), 0.0f) << "display off, " << path;

        rig.network->setSignalDisplayEnabled (true);

        for (auto l : levels)
        {
            y->setPeakMeterValue (1, 1, l.peak);
            EXPECT_NEAR (container->getSignalIntensity (1, 1, true), width * l.factor, 1.0e-5f) << path << " at " << l.peak;
        }

        EXPECT_EQ (container->getSignalIntensity (1, 0, true), 0.0f) << "another channel, " << path;
        EXPECT_EQ (container->getSignalIntensity (1, 1, false), 0.0f) << "the input side, " << path;
        // Index -1 stands for the container itself, whose input on channel 0 was set to a full
        // peak above and so gives the full width.
        EXPECT_EQ (container->getSignalIntensity (-1, 0, false), width) << "the container itself, " << path;
        // Indices outside the children, below -1 or past the last one, give 0 instead of reaching
        // into the child list.
        EXPECT_EQ (container->getSignalIntensity (3, 1, true), 0.0f) << "no such child, " << path;
        EXPECT_EQ (container->getSignalIntensity (-2, 0, false), 0.0f) << "no such child, " << path;
    }
}

TEST (ContainerComponent, ALassoSelectsTheChildrenItTouchesIntoTheNetworksSelection)
{
    GraphRig rig (containerOfThree ("container.split"));
    auto* container = dynamic_cast<ContainerComponent*> (rig.component ("k"));
    ASSERT_NE (container, nullptr);
    // The addresses are compared: the container selects straight into the network's own selection
    // and keeps no copy.
    EXPECT_EQ (&container->getLassoSelection(), &rig.network->getSelection());

    const auto x = container->getChildComponent (0)->getBounds();
    const auto y = container->getChildComponent (1)->getBounds();
    juce::Array<juce::WeakReference<NodeBase>> items;

    // the lasso lies in the graph, so its area is in graph coordinates
    const auto inGraph = [&] (juce::Rectangle<int> r) { return rig.graph->getLocalArea (container, r); };
    // The area covers "x" and just the first pixel column of "y", so touching a node is enough to
    // select it.
    container->findLassoItemsInArea (items, inGraph (x.getUnion (y.withWidth (1))));

    ASSERT_EQ (items.size(), 2);
    EXPECT_EQ (items[0].get(), rig.node ("x"));
    EXPECT_EQ (items[1].get(), rig.node ("y"));

    items.clear();
    // A single pixel 5 above "x" lies in the container but on no child, and selects nothing.
    container->findLassoItemsInArea (items, inGraph ({ x.getX(), x.getY() - 5, 1, 1 }));
    EXPECT_TRUE (items.isEmpty());
}

namespace
{
/** The network's selection as sorted ids joined with ",". */
juce::String selectedIds (GraphRig& rig)
{
    juce::StringArray ids;

    for (auto& n : rig.network->getSelection())
        if (n != nullptr)
            ids.add (n->getId());

    ids.sort (false);
    return ids.joinIntoString (",");
}

/** A Shift-lasso dragged over the container from one graph point to another. */
void dragLasso (GraphRig& rig, ContainerComponent& c, juce::Rectangle<int> areaInGraph, juce::ModifierKeys extraMods = {})
{
    const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier | extraMods.getRawFlags());
    // The area is given in graph coordinates, but the events go to the container, so both corners
    // are converted to its space.
    const auto from = c.getLocalPoint (rig.graph.get(), areaInGraph.getTopLeft()).toFloat();
    const auto to = c.getLocalPoint (rig.graph.get(), areaInGraph.getBottomRight()).toFloat();

    // The container needs the full sequence of press, drag and release. The press position stays
    // the same in all three events, as it is the fixed corner of the lasso.
    c.mouseDown (mouseAt (c, from, from, mods));
    c.mouseDrag (mouseAt (c, to, from, mods, true));
    c.mouseUp (mouseAt (c, to, from, mods, true));
}

juce::Component* childNamed (juce::Component& parent, const juce::String& name)
{
    // Searches the direct children alone and returns the first match, or null when there is none.
    for (auto* c : parent.getChildren())
        if (c->getName() == name)
            return c;

    return nullptr;
}
} // namespace

TEST (ContainerComponent, AShiftLassoSelectsTheNodesItTouchesButNotTheChildrenOfATakenContainer)
{
    GraphRig rig (containerOfThree ("container.split"));
    auto* k = dynamic_cast<ContainerComponent*> (rig.component ("k"));
    ASSERT_NE (k, nullptr);

    // a lasso around "y1" touches its container "y" too: only the container is taken
    dragLasso (rig, *k, rig.boundsInGraph ("y1").reduced (2));
    EXPECT_EQ (selectedIds (rig), "y");
    for (auto* c : rig.graph->getChildren())
        EXPECT_EQ (dynamic_cast<juce::LassoComponent<juce::WeakReference<NodeBase>>*> (c), nullptr) << "the lasso goes when the mouse is released";

    // Shift alone starts afresh, Shift+Ctrl adds to what was selected
    dragLasso (rig, *k, rig.boundsInGraph ("x").reduced (2));
    EXPECT_EQ (selectedIds (rig), "x");
    dragLasso (rig, *k, rig.boundsInGraph ("z").reduced (2), juce::ModifierKeys::commandModifier);
    EXPECT_EQ (selectedIds (rig), "x,z");

    // a lasso over the whole container leaves out the shown root and the container itself
    rig.network->getSelection().deselectAll();
    dragLasso (rig, *k, rig.graph->getLocalBounds());
    // The area covers "y1" too, but it stays out because its container "y" has been taken.
    EXPECT_EQ (selectedIds (rig), "x,y,z");
}

TEST (ContainerComponent, AClickOpensTheNodeBrowserForTheContainerAtThePositionUnderTheMouse)
{
    struct Case { const char* path; bool serial; };

    for (auto c : { Case { "container.chain", true }, Case { "container.split", false } })
    {
        GraphRig rig (containerOfThree (c.path));
        // The graph is handed over to the viewport that the browser opens in. The rig's own
        // pointer is empty from here on, so components are looked up through the local pointer.
        auto* graph = rig.graph.release();
        orvo::ZoomableViewport viewport (graph);
        viewport.setSize (1600, 1200);

        auto* k = dynamic_cast<ContainerComponent*> (graph->findNodeComponent (rig.node ("k")));
        ASSERT_NE (k, nullptr) << c.path;

        // between "x" and "y": the slot of "y"
        const auto x = k->getChildComponent (0)->getBounds();
        const auto y = k->getChildComponent (1)->getBounds();
        // The middle of the gap between "x" and "y", along the direction in which the container
        // lays out its children. It is behind the middle of "x" and before that of "y", so the
        // insert position is 1.
        const auto between = c.serial ? juce::Point<float> ((float) x.getCentreX(), (float) (x.getBottom() + y.getY()) * 0.5f)
                                      : juce::Point<float> ((float) (x.getRight() + y.getX()) * 0.5f, (float) x.getCentreY());

        // The press alone opens the browser, without a release, and it is found as the viewport's
        // modal window.
        k->mouseDown (mouseAt (*k, between, between));
        auto* browser = dynamic_cast<KeyboardPopup*> (viewport.getCurrentModalWindow());
        ASSERT_NE (browser, nullptr) << c.path;

        // Stands in for the user: typing a path and pressing return inserts the chosen node at the
        // position remembered from the click.
        browser->setSearch ("container.chain");
        browser->keyPressed (juce::KeyPress (juce::KeyPress::returnKey), &browser->getSearchField());
        // The node may arrive on a later turn of the message loop. The assertion on the count
        // below decides whether it did.
        orvo::testing::runMessageLoopUntil ([&] { return rig.node ("k")->getValueTree().getChildWithName ("Nodes").getNumChildren() == 4; });

        auto nodes = rig.node ("k")->getValueTree().getChildWithName ("Nodes");
        ASSERT_EQ (nodes.getNumChildren(), 4) << c.path;
        EXPECT_EQ (nodes.getChild (0)["ID"].toString(), "x") << c.path;
        // The order is now "x", the new node, "y", "z", so "y" has moved from index 1 to 2.
        EXPECT_EQ (nodes.getChild (2)["ID"].toString(), "y") << c.path << ": the new node went into the slot of y";
    }
}

TEST (ContainerComponent, TheWorkspaceButtonAndF3ShowTheContainerAsRootUndoably)
{
    GraphRig rig (containerOfThree ("container.chain"));
    auto* k = rig.component ("k");
    ASSERT_NE (k, nullptr);

    // The button is found by its component name, among the container's direct children.
    auto* button = dynamic_cast<juce::Button*> (childNamed (*k, "workspace"));
    ASSERT_NE (button, nullptr);
    EXPECT_TRUE (button->isVisible());
    EXPECT_EQ (button->getTooltip(), "Show this container as root");
    EXPECT_EQ (button->getWidth(), 16);

    auto* rootButton = childNamed (*rig.graph->getRootComponent(), "workspace");
    ASSERT_NE (rootButton, nullptr);
    EXPECT_FALSE (rootButton->isVisible()) << "the root's own button is hidden";

    button->triggerClick();
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return rig.graph->getCurrentRootNode() == rig.node ("k"); }));
    // Changing the shown root is recorded in an undo manager of the graph, reached through
    // getRootUndoManager(). It is a step of the view, described with the container's id.
    EXPECT_EQ (rig.graph->getRootUndoManager().getUndoDescription(), "show k as root");

    rig.graph->getRootUndoManager().undo();
    // Undo takes effect at once, so this check needs no message loop, unlike the click before it.
    EXPECT_TRUE (rig.graph->isShowingRootNode());

    // F3 clicks the button a message-loop turn later; the click rebuilds the graph
    EXPECT_TRUE (rig.component ("k")->keyPressed (juce::KeyPress (juce::KeyPress::F3Key)));
    EXPECT_TRUE (rig.graph->isShowingRootNode());
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return rig.graph->getCurrentRootNode() == rig.node ("k"); }));
}

namespace
{
/** Networks on a main controller, whose interface updater ticks the containers. */
class UpdaterHolder  : public nettest::TestNetworkHolder
{
public:
    // The controller is not owned and has to outlive the holder, which the test ensures by
    // declaring it first.
    explicit UpdaterHolder (orvo::MainController* m) : mc (m) {}
    orvo::MainController* getMainControllerForScripts() override    { return mc; }

    orvo::MainController* mc;
};

/** The number of pixels in which two images of the same size differ. */
int countDifferences (const juce::Image& a, const juce::Image& b)
{
    // Walks the size of the first image, so the second one must have the same size for the number
    // to mean anything.
    int n = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++n;

    return n;
}
} // namespace

TEST (ContainerComponent, WhileTheSignalIsShownContainersRepaintOnEveryUpdaterTick)
{
    // Declared first, so that it is destroyed last: the controller and the graph need JUCE's
    // message manager for their whole life.
    const juce::ScopedJuceInitialiser_GUI gui;
    orvo::testing::TestMainController mc;
    UpdaterHolder holder (&mc);
    auto* network = holder.getOrCreate (makeNetwork ("net", containerOfThree ("container.chain")));
    DspNetworkGraph graph (network);

    auto* k = graph.findNodeComponent (network->findNodeById ("k"));
    // The container is itself the timer, so the cast gives a pointer into the component and is
    // valid just as long as the component is.
    auto* timer = dynamic_cast<orvo::PooledUIUpdater::SimpleTimer*> (k);
    ASSERT_NE (timer, nullptr) << "a container is a timer of the interface updater";
    EXPECT_FALSE (timer->isTimerRunning()) << "nothing moves while the signal is not shown";

    DspNetworkGraph::Actions::toggleSignalDisplay (graph);
    EXPECT_TRUE (timer->isTimerRunning());

    // a rebuilt container starts ticking at once while the display is on
    graph.rebuildNodes();
    // The rebuild deleted the old container and the timer with it, so the pointer has to be
    // fetched again before it is used.
    timer = dynamic_cast<orvo::PooledUIUpdater::SimpleTimer*> (graph.findNodeComponent (network->findNodeById ("k")));
    ASSERT_NE (timer, nullptr);
    EXPECT_TRUE (timer->isTimerRunning());

    DspNetworkGraph::Actions::toggleSignalDisplay (graph);
    EXPECT_FALSE (timer->isTimerRunning());
}

TEST (ContainerComponent, MovingMarksOnTheSignalLinesShowTheLevelOnlyWhileTheSignalIsShown)
{
    for (auto path : { "container.chain", "container.split" })
    {
        GraphRig rig (makeNode ("container.chain", "net", { makeNode (path, "k", { makeNode ("container.chain", "x") }) }));
        rig.network->setChannelCount (1);
        rig.network->prepareToPlay (44100.0, 64);
        rig.settle();
        auto* k = rig.component ("k");
        ASSERT_NE (k, nullptr);

        // Channel 0 gets a full peak at both ends: the input of "k" and the output of its child
        // "x". This gives the line into the container and the line out of it something to show.
        rig.node ("k")->setPeakMeterValue (0, 0, 1.0f);
        rig.node ("x")->setPeakMeterValue (1, 0, 1.0f);
        // Painted with the levels already set but the display off, so this image is the reference
        // without marks.
        const auto off = paint (*k);

        rig.network->setSignalDisplayEnabled (true);
        const auto loud = paint (*k);
        EXPECT_GT (countDifferences (off, loud), 20) << path << ": marks on the lines";

        rig.node ("k")->setPeakMeterValue (0, 0, 0.0f);
        rig.node ("x")->setPeakMeterValue (1, 0, 0.0f);
        // With silent meters the image has to match the reference pixel for pixel: switching the
        // display on draws nothing by itself.
        EXPECT_EQ (countDifferences (off, paint (*k)), 0) << path << ": silence shows no marks";
    }
}

TEST (ParallelNodeComponent, ClonesFedInParallelFanOutLikeTheBranchesOfASplit)
{
    auto clone = makeNode ("container.clone", "k", { makeNode ("container.chain", "c1"), makeNode ("container.chain", "c2") });
    GraphRig rig (makeNode ("container.chain", "net", { clone }));
    rig.network->setChannelCount (1);
    rig.network->prepareToPlay (44100.0, 64);

    // serial clones laid out side by side: one line through the clones
    auto* cloneNode = dynamic_cast<CloneNode*> (rig.node ("k"));
    // Mode 0 feeds the clones one after the other. It is set together with the horizontal layout,
    // so that the clones lie side by side and yet are connected in series.
    cloneNode->setSplitSignal (0.0);
    rig.node ("k")->setNodePropertyValue ("IsVertical", false);
    rig.settle();

    auto* k = dynamic_cast<ParallelNodeComponent*> (rig.component ("k"));
    ASSERT_NE (k, nullptr);
    ASSERT_EQ (k->getNumChildComponents(), 2);

    // the middle of the line from the common input to the second clone's top
    const auto second = k->getChildComponent (1)->getBounds().toFloat();
    // Cables can be shifted sideways by channel, so the offset goes into both ends of the expected
    // line.
    const auto offset = k->getCableXOffset (0);
    const juce::Point<float> in ((float) (k->getWidth() / 2) + offset, 41.0f);
    const auto middle = (in + juce::Point<float> (second.getCentreX() + offset, second.getY())) * 0.5f;

    // Paints afresh on each call, because the split mode changes between the calls.
    auto isOnLine = [&]
    {
        auto img = paint (*k);
        return cableAt (img, middle.x, middle.y).getRed() > 0x50;   // the (smoothed) line over the dark body
    };

    EXPECT_FALSE (isOnLine()) << "serial clones";

    // Both modes other than 0 feed the clones in parallel and must draw the same fan. No settling
    // is needed, as the mode is read when painting.
    for (auto mode : { 1.0, 2.0 })
    {
        cloneNode->setSplitSignal (mode);
        EXPECT_TRUE (isOnLine()) << "split mode " << mode;
    }
}

//==============================================================================
namespace
{
/** Whether the component still exists: a rebuild of its container deletes it. */
bool exists (const juce::Component::SafePointer<juce::Component>& c)    { return c != nullptr; }
} // namespace

TEST (ContainerComponent, ABypassInsideRepaintsWhileFoldingInsideRecreatesTheChildrenOncePerUpdate)
{
    GraphRig rig (containerOfThree ("container.chain"));
    auto* k = dynamic_cast<ContainerComponent*> (rig.component ("k"));
    ASSERT_NE (k, nullptr);
    // Counts the graph's own rebuilds, which must not go up while the containers update
    // themselves.
    const auto graphRebuilds = rig.graph->getNumRebuilds();

    // Names the node and property to change, the update that "k" must then have pending, and
    // whether its children are recreated by it. Bypassing asks for a repaint; folding or showing
    // parameters changes sizes and asks for a rebuild, also when the node is "y1", two levels
    // below "k".
    struct Case { const char* node; const char* property; juce::var value; int pending; bool recreated; };
    const Case cases[] = {
        { "y1", "Bypassed", true, ContainerComponent::Updater::repaintOnly, false },
        { "x", "Bypassed", true, ContainerComponent::Updater::repaintOnly, false },
        { "y1", "Folded", true, ContainerComponent::Updater::rebuild, true },
        { "y", "ShowParameters", true, ContainerComponent::Updater::rebuild, true },
        { "x", "Folded", true, ContainerComponent::Updater::rebuild, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.node) + " " + c.property);
        // The previous case may have replaced "k", so each case starts from a fresh pointer.
        k = dynamic_cast<ContainerComponent*> (rig.component ("k"));
        ASSERT_NE (k, nullptr);
        juce::Component::SafePointer<juce::Component> child (k->getChildComponent (0));
        ASSERT_TRUE (exists (child));

        // two changes before the update: one update
        rig.node (c.node)->getValueTree().setProperty (c.property, c.value, nullptr);
        // The second change asks just for a repaint and comes after the first one. A rebuild that
        // is already pending must not be lowered to a repaint by it.
        rig.node ("z")->getValueTree().setProperty ("Bypassed", true, nullptr);
        EXPECT_EQ (k->getUpdater().getPendingUpdate(), c.pending);
        EXPECT_TRUE (exists (child)) << "nothing before the update";

        // every container above the change recreates its children (the outer ones the inner
        // containers with them); a repaint keeps them all
        juce::Component::SafePointer<juce::Component> container (k);
        // Running the loop carries out the pending update. The two weak pointers then tell a
        // rebuild, which deletes the components, from a repaint, which leaves them in place.
        rig.settle();
        EXPECT_EQ (exists (child), ! c.recreated);
        EXPECT_EQ (exists (container), ! c.recreated);
        k = dynamic_cast<ContainerComponent*> (rig.component ("k"));
        ASSERT_NE (k, nullptr);
        EXPECT_EQ (k->getUpdater().getPendingUpdate(), ContainerComponent::Updater::nothing);
        EXPECT_EQ (k->getNumChildComponents(), 3);

        // Takes both changes back and settles again, so that the next case starts from the same
        // tree and with no update pending.
        rig.node (c.node)->getValueTree().removeProperty (c.property, nullptr);
        rig.node ("z")->getValueTree().removeProperty ("Bypassed", nullptr);
        rig.settle();
    }

    EXPECT_EQ (rig.graph->getNumRebuilds(), graphRebuilds) << "the graph only lays the nodes out again";
}

TEST (ContainerComponent, AFoldedChildShrinksAndItsContainerShowsItFolded)
{
    GraphRig rig (containerOfThree ("container.split"));
    auto* k = dynamic_cast<ContainerComponent*> (rig.component ("k"));
    ASSERT_NE (k, nullptr);
    // In a split the tallest child decides the height. That is "y" with its nested chain, so
    // folding it has to make the container lower.
    const auto heightBefore = k->getHeight();

    rig.node ("y")->getValueTree().setProperty ("Folded", true, nullptr);
    rig.settle();

    k = dynamic_cast<ContainerComponent*> (rig.component ("k"));
    ASSERT_NE (k, nullptr);
    ASSERT_NE (rig.component ("y"), nullptr);
    EXPECT_EQ (rig.component ("y")->getHeight(), NodeComponent::headerHeight);
    EXPECT_EQ (rig.component ("y1"), nullptr) << "a folded container shows no children";
    EXPECT_LT (k->getHeight(), heightBefore);
}

//==============================================================================
namespace
{
/** What the component paints itself (without its children), into a transparent image. */
juce::Image paintOwn (juce::Component& c)
{
    // paint() is called directly, so no child covers the pixels, and the cleared image lets the
    // tests read the opacity that the component itself produces.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paint (g);
    return image;
}
} // namespace

TEST (ParallelNodeComponent, ADraggedContainerIsPaintedAtThreeTenthsOpacity)
{
    GraphRig rig (containerOfThree ("container.split"));
    auto* k = dynamic_cast<ParallelNodeComponent*> (rig.component ("k"));
    ASSERT_NE (k, nullptr);
    // The probe is a spot near the bottom right corner of the body, far from the header and the
    // cables.
    const juce::Point<int> probe (k->getWidth() - 6, k->getHeight() - 4);

    EXPECT_EQ (paintOwn (*k).getPixelAt (probe.x, probe.y).getAlpha(), 255);

    // The flag is set by hand in place of a real drag, and reset right after the paint so that it
    // does not outlast the measurement.
    k->header.isDragging = true;
    const auto alpha = paintOwn (*k).getPixelAt (probe.x, probe.y).getAlpha();
    k->header.isDragging = false;
    // 0.3 * 255 is 76.5, so an alpha from 75 to 78 passes.
    EXPECT_NEAR (alpha, 0.3 * 255, 2);
}

TEST (ParallelNodeComponent, TheHeaderCastsAShadowOnTheBody)
{
    GraphRig rig (containerOfThree ("container.split"));
    auto* k = dynamic_cast<ParallelNodeComponent*> (rig.component ("k"));
    ASSERT_NE (k, nullptr);
    auto image = paintOwn (*k);

    // column 11 lies between two stripes
    const auto below = image.getPixelAt (11, NodeComponent::headerHeight);
    // 20 pixels further down the shadow has faded out, which the exact body colour confirms before
    // it is used as the reference.
    const auto deeper = image.getPixelAt (11, NodeComponent::headerHeight + 20);
    EXPECT_EQ (deeper.getARGB(), 0xff232323u);
    // One step of an 8-bit grey is about 0.004 in brightness, so the margin of 0.005 asks for at
    // least two steps: the body is at 35, and the shaded pixel has to be 33 or darker.
    EXPECT_LT (below.getBrightness(), deeper.getBrightness() - 0.005f) << below.toString();
    EXPECT_EQ (below.getAlpha(), 255);
}

TEST (ParallelNodeComponent, OnlyAChainLaidOutSideBySideShowsTheSwapOrientationIcon)
{
    // The split mode matters for clones alone; for the other paths the cast below fails and the
    // -1.0 is never used. A clone shows the icon in mode 0, when its children are connected in
    // series as in a chain.
    struct Case { const char* path; double splitMode; bool icon; };
    const Case cases[] = {
        { "container.chain", -1.0, true },
        { "container.split", -1.0, false },
        { "container.clone", 0.0, true },
        { "container.clone", 1.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.path) + " " + juce::String (c.splitMode));
        GraphRig rig (containerOfThree (c.path));

        if (auto* clone = dynamic_cast<CloneNode*> (rig.node ("k")))
            clone->setSplitSignal (c.splitMode);

        // The layout is forced to side by side for every path, since the chain would otherwise get
        // a stacking component and fail the cast below.
        rig.node ("k")->setNodePropertyValue ("IsVertical", false);
        rig.settle();
        auto* k = dynamic_cast<ParallelNodeComponent*> (rig.component ("k"));
        ASSERT_NE (k, nullptr);
        k->setSize (300, 200);   // the same stripes in every case
        auto image = paintOwn (*k);

        // the stripes run down the whole body: the corner square looks as the stripes further
        // down (clear of the shadow and the lines), unless the icon lies in it
        int lighter = 0;

        for (int y = 2; y < 22; ++y)
            for (int x = 2; x < 22; ++x)
                if (image.getPixelAt (x, y).getBrightness() > image.getPixelAt (x, y + 60).getBrightness() + 0.01f)
                    ++lighter;

        // More than 20 of the 400 pixels have to be lighter, so a few stray pixels do not count as
        // an icon.
        EXPECT_EQ (lighter > 20, c.icon) << lighter;
    }
}

// A node copied by an Alt drop goes in as a moved one does: within the nesting limit, or not at
// all, since preparing and processing recurse once per level.
TEST (ContainerComponent, AnAltDropCopiesANodeOnlyWhereTheCopyStaysWithinTheNestingLimit)
{
    // "d1" holds 40 chains, one inside the other; a gain "g" sits beside it
    auto deepest = makeNode ("container.chain", "d40");

    for (int i = 39; i >= 1; --i)
        deepest = makeNode ("container.chain", ("d" + juce::String (i)).toRawUTF8(), { deepest });

    GraphRig rig (makeNode ("container.chain", "net", { deepest, makeNode ("core.gain", "g") }));
    rig.network->setUndoEnabled (true);

    struct Case { const char* dragged; int childrenAfter; };

    // The target is the innermost chain "d40". A copy of "d1" would put a second stack of 40
    // chains below it and is refused, leaving it empty; the gain adds a single level and is
    // accepted.
    for (auto c : { Case { "d1", 0 },     // 41 levels below the root plus a subtree of 40
                    Case { "g", 1 } })    // one level more
    {
        auto* target = dynamic_cast<ContainerComponent*> (rig.component ("d40"));
        auto* dragged = rig.component (c.dragged);
        ASSERT_NE (target, nullptr);
        ASSERT_NE (dragged, nullptr);

        target->setDropTarget ({ 10, 30 });
        // A drop needs a valid insert position first, so this rules out that the copy is refused
        // for want of one.
        ASSERT_NE (target->getCurrentInsertPosition(), -1);
        target->insertDraggedNode (dragged, true);
        rig.settle();

        EXPECT_EQ (rig.node ("d40")->getValueTree().getChildWithName ("Nodes").getNumChildren(), c.childrenAfter) << c.dragged;
        // The limit has to hold after the refused drop and after the accepted one.
        EXPECT_LE (DspNetwork::getTreeDepth (rig.network->getValueTree()), DspNetwork::maxTreeDepth);
    }

    // Checks the level of each node on its own as well, as the depth of the tree and the nesting
    // level have separate limits.
    for (auto& n : dynamic_cast<NodeContainer*> (rig.network->getRootNode())->getChildNodesRecursive())
        if (auto* node = n.get())
        {
            EXPECT_LE (NodeBase::getNodeLevel (node->getValueTree()), DspNetwork::maxNestingDepth);
        }
}

TEST (SerialNodeComponent, AModulationChainDrawsNoOutputArrowAndNoLineToTheOutput)
{
    struct Case { const char* path; bool hasOutput; };

    for (auto c : { Case { "container.chain", true }, Case { "container.modchain", false } })
    {
        SCOPED_TRACE (c.path);
        GraphRig rig (makeNode ("container.chain", "net", { makeNode (c.path, "k", { makeNode ("container.chain", "x") }) }));
        rig.network->setChannelCount (1);
        rig.network->prepareToPlay (44100.0, 64);
        auto* k = dynamic_cast<ContainerComponent*> (rig.component ("k"));
        ASSERT_NE (k, nullptr);
        ASSERT_EQ (k->getNumChildComponents(), 1);

        auto image = paint (*k);
        const auto x = (float) (k->getWidth() / 2);
        const auto yOut = (float) (k->getHeight() - 10);
        const auto lastBottom = (float) k->getChildComponent (0)->getBottom();
        // Without a free stretch between the child and the output arrow, the probe for the line
        // would hit one of them and prove nothing.
        ASSERT_GT (yOut - 5.0f, lastBottom + 2.0f) << "a gap between the last child and the output";

        // Compares a pixel on the centre line with one 20 pixels to its right at the same height,
        // so the test depends neither on the cable's colour nor on the body's.
        auto differsFromBody = [&] (float y) { return cableAt (image, x, y) != cableAt (image, x + 20.0f, y); };

        // Halfway between the bottom of the last child and 5 pixels above the output position,
        // where just the connecting line can lie.
        EXPECT_EQ (differsFromBody ((lastBottom + yOut - 5.0f) * 0.5f), c.hasOutput) << "the line to the output";
        EXPECT_EQ (differsFromBody (yOut + 2.0f), c.hasOutput) << "the output arrow";
        EXPECT_TRUE (differsFromBody (36.0f + 2.0f)) << "the input arrow is drawn either way";
    }
}

TEST (ParallelNodeComponent, ASplitOfEightOrMoreJoinsOnlyTheOuterChildrenAndRunsOneStraightLine)
{
    // The cases lie on both sides of the limit of eight, with an even and an odd count among the
    // larger ones.
    struct Case { int children; bool straight; };

    for (auto c : { Case { 6, false }, Case { 8, true }, Case { 9, true } })
    {
        SCOPED_TRACE (c.children);
        auto split = makeNode ("container.split", "k", { makeNode ("container.chain", "c0") });

        // The tree starts with one child so that the "Nodes" list exists, and the rest is appended
        // before the network is built from it.
        for (int i = 1; i < c.children; ++i)
            split.getChildWithName ("Nodes").appendChild (makeNode ("container.chain", "c" + juce::String (i)), nullptr);

        GraphRig rig (makeNode ("container.chain", "net", { split }));
        rig.network->setChannelCount (1);
        rig.network->prepareToPlay (44100.0, 64);
        auto* k = dynamic_cast<ContainerComponent*> (rig.component ("k"));
        ASSERT_NE (k, nullptr);
        ASSERT_EQ (k->getNumChildComponents(), c.children);

        auto image = paint (*k);
        const juce::Point<float> in ((float) (k->getWidth() / 2), 41.0f);
        // Looks at the middle of the straight line from the common input to the top centre of the
        // given child. Sampling halfway keeps the probe off the children and off the crowded start
        // of the fan.
        auto lineToChild = [&] (int i)
        {
            auto top = k->getChildComponent (i)->getBounds().toFloat();
            auto mid = (in + juce::Point<float> (top.getCentreX(), top.getY())) * 0.5f;
            return cableAt (image, mid.x, mid.y).getRed() > 0x50;
        };

        EXPECT_TRUE (lineToChild (0));
        EXPECT_TRUE (lineToChild (c.children - 1));
        // Child 1 is the first inner one: with six children it has its own line, with eight or
        // nine it has none.
        EXPECT_EQ (lineToChild (1), ! c.straight) << "an inner child is fed only below eight";

        // straight down the middle, halfway to the children's tops (no child sits there in an even count)
        auto midY = (in.y + (float) k->getChildComponent (0)->getY()) * 0.5f;
        // With an even count no child lies on the middle axis, so a line there can only be the
        // straight one. With an odd count a line to the middle child would run down the same axis,
        // so the test asks just that there is one.
        if (c.children % 2 == 0)
            EXPECT_EQ (cableAt (image, in.x, midY).getRed() > 0x50, c.straight);
        else
            EXPECT_TRUE (cableAt (image, in.x, midY).getRed() > 0x50);
    }
}

TEST (ContainerComponent, ACableTakesTheHeaderColourOfTheNearestNodeAndTheFallbackWithoutOne)
{
    // An unusual colour that differs from the node's, so a result can be told apart as either
    // found or fallen back to.
    const juce::Colour fallback (0xffbe952c);
    auto coloured = makeNode ("container.chain", "col", { makeNode ("container.chain", "plain") });
    coloured.setProperty ("NodeColour", "0xff2040a0", nullptr);
    GraphRig rig (makeNode ("container.chain", "net", { coloured }));

    juce::Component insideColoured, insidePlain, loose;
    // The three plain components belong to the test; adding them to the node components just gives
    // them a parent chain to search.
    rig.component ("col")->addAndMakeVisible (insideColoured);
    rig.component ("plain")->addAndMakeVisible (insidePlain);

    struct Case { const char* what; juce::Component* c; juce::Colour expected; };
    // The search goes up through the parents and stops at the first node component it meets.
    // "plain" has no colour of its own, and the result is then the fallback even though its
    // container "col" is coloured.
    const Case cases[] = {
        { "a node component itself",              rig.component ("col"),       juce::Colour (0xff2040a0) },
        { "a child of a coloured node",           &insideColoured,             juce::Colour (0xff2040a0) },
        { "a child of an uncoloured inner node",  &insidePlain,                fallback },   // not its container's colour
        { "the root",                             rig.graph->getRootComponent(), fallback },
        { "outside any node",                     &loose,                      fallback },
        { "nothing",                              nullptr,                     fallback },
    };

    for (auto& c : cases)
        EXPECT_EQ (getNodeColourFor (c.c, fallback), c.expected) << c.what;

    // Detached again before the test ends, since the rig's components do not own them.
    rig.component ("col")->removeChildComponent (&insideColoured);
    rig.component ("plain")->removeChildComponent (&insidePlain);
}

namespace
{
TEST (ContainerComponent, ClonesAndModulationChainsWithoutANodeColourShowTheirOwnColour)
{
    struct Case { const char* path; juce::uint32 expected; };
    // The first two paths have a colour of their own, and the chain stands for nodes without one,
    // which get the general grey.
    const Case cases[] = {
        { "container.clone", 0xff949494 },
        { "container.modchain", 0xffbe952c },
        { "container.chain", 0xff555555 },      // no colour of its own: the node components' grey
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        GraphRig rig (makeNode ("container.chain", "net", { makeNode (c.path, "k", { makeNode ("container.chain", "x") }) }));
        auto* k = rig.component ("k");
        ASSERT_NE (k, nullptr);
        // Confirms that the tree carries no chosen colour but a plain int, so the colours found
        // below come from the type of the node.
        ASSERT_TRUE (rig.node ("k")->getValueTree()["NodeColour"].isInt());

        const auto image = paint (*k);
        // Column 0 halfway down is on the left outline, clear of the header and the children.
        EXPECT_EQ (image.getPixelAt (0, k->getHeight() / 2), juce::Colour (c.expected)) << "the outline";
        // The header draws the colour under a shade: the same hue and saturation, a little darker.
        const auto header = image.getPixelAt (k->getWidth() / 2, 1);
        const juce::Colour expected (c.expected);
        EXPECT_NEAR (header.getSaturation(), expected.getSaturation(), 0.03f) << "the header";
        // The shade takes off about 15 percent of the brightness; ratios from 0.75 to 0.95 pass.
        // For the grey 0x55, a brightness of 0.33, that is roughly 0.25 to 0.32.
        EXPECT_NEAR (header.getBrightness() / expected.getBrightness(), 0.85f, 0.1f) << "the header";

        // Greys have no meaningful hue, so it is compared for the coloured entry alone.
        if (expected.getSaturation() > 0.0f)
        {
            EXPECT_NEAR (header.getHue(), expected.getHue(), 0.02f) << "the header";
        }
    }
}

TEST (ContainerComponent, SignalLinesReadTheNodeColourAsTheHeaderDoes)
{
    // The cable is expected in the node's colour with its brightness reduced to 70 percent.
    const auto coloured = juce::Colour (0xff2040a0).withMultipliedBrightness (0.7f);
    const auto grey = juce::Colour (0xffaaaaaa);

    struct Case { const char* what; juce::var stored; juce::Colour expected; };
    // The property can hold a number or text, and both forms of one colour must give the same
    // cable. Zero means no colour. NaN, an infinity and 1.0e300 cannot be converted to an integer,
    // which would be undefined behaviour in C++, so they have to end in the grey as well.
    const Case cases[] = {
        { "a number", (juce::int64) 0xff2040a0, coloured },
        { "hexadecimal text", "0xff2040a0", coloured },
        { "no colour", 0, grey },
        { "not a number", std::numeric_limits<double>::quiet_NaN(), grey },
        { "a number past every colour", 1.0e300, grey },
        { "an infinity", -std::numeric_limits<double>::infinity(), grey },
    };

    for (const auto& c : cases)
    {
        auto chain = makeNode ("container.chain", "k", { makeNode ("container.chain", "x") });
        // Stored before the network is built, so the value goes through the same path as one
        // loaded with a tree.
        chain.setProperty ("NodeColour", c.stored, nullptr);
        GraphRig rig (makeNode ("container.chain", "net", { chain }));
        auto* k = dynamic_cast<ContainerComponent*> (rig.component ("k"));
        ASSERT_NE (k, nullptr) << c.what;

        EXPECT_EQ (k->getCableColour(), c.expected) << c.what;
    }
}
} // namespace
