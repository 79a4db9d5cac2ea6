/*
 * Opens the editors of the envelope nodes and checks their layout, their painting, their slot
 * menus and the names on their output handles. A rig builds a prepared network around one node and
 * asks that node for its editor, which is then painted into an image whose pixels are examined.
 * Other tests build the pieces by hand, to delete the node under its editor or to let a processor
 * supply the display buffers. Those that attach a processor detach it from the network again
 * before it is destroyed.
 */
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/core/WrapperNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/editors/ExtraComponentFactory.h"
#include "lattix/nodes/envelope/AhdsrNode.h"
#include "lattix/nodes/envelope/EnvelopeDisplay.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;
using namespace lattix::envelope::dynamic;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace envelope_display_tests
{
/** One envelope node of the path in a prepared network, and its editor. */
struct DisplayRig
{
    // The factories are registered before the network is made, because the envelope node is
    // created from the tree together with its container and is afterwards only looked up by its
    // id.
    explicit DisplayRig (const juce::String& path)
    {
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode (path, "env") })));
        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 256);
        node = dynamic_cast<WrapperNode*> (network->findNodeById ("env"));
        // If the node is not found the editor stays null, and the casts in the tests then fail
        // their assertions.
        editor.reset (node != nullptr ? node->makeExtraComponent() : nullptr);
    }

    juce::Image paint() const
    {
        // The image starts out cleared to transparent, so a pixel with any alpha was painted by
        // the editor or one of its children.
        juce::Image img (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (img);
        editor->paintEntireComponent (g, false);
        return img;
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    WrapperNode* node = nullptr;
    // Declared last and so destroyed first, while the node and the network it was made from still
    // exist.
    std::unique_ptr<juce::Component> editor;
};

// Right and bottom edges are exclusive, as in JUCE rectangles, so areas that only touch don't
// share pixels.
bool hasInkIn (const juce::Image& img, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (img.getPixelAt (x, y).getAlpha() > 0)
                return true;

    return false;
}

// Brightness is the strongest of the three colour channels, so this counts light colours as well
// as pure white. Unpainted pixels have none and don't count.
int countWhitePixels (const juce::Image& img, juce::Rectangle<int> area)
{
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (img.getPixelAt (x, y).getBrightness() > 0.8f)
                ++n;

    return n;
}
} // namespace envelope_display_tests

using namespace envelope_display_tests;

TEST (EnvelopeDisplays, GraphEditorsHaveTheirSizesAndPutTheHandlesInTheRightColumn)
{
    struct Case { const char* path; int width, height; };

    for (auto c : { Case { "envelope.ahdsr", 200, 100 }, Case { "envelope.flex_ahdsr", 200, 180 } })
    {
        DisplayRig rig (c.path);
        auto* d = dynamic_cast<envelope_display_base*> (rig.editor.get());
        ASSERT_NE (d, nullptr) << c.path;
        EXPECT_EQ (d->getWidth(), c.width) << c.path;
        EXPECT_EQ (d->getHeight(), c.height) << c.path;
        ASSERT_NE (d->getBuffer(), nullptr) << c.path << ": the node's display buffer";

        auto cv = d->getCvSource().getBounds();
        auto gate = d->getGateSource().getBounds();
        // The graph is fetched by its position among the children, so this depends on the order in
        // which the editor adds them.
        auto graph = d->getChildComponent (2)->getBounds();

        // the handles: a column at the right, at most 32 px high, "CV" on top, "Gate" below
        EXPECT_EQ (cv.getY(), 0) << c.path;
        EXPECT_EQ (gate.getBottom(), c.height - 10) << c.path;
        EXPECT_LE (cv.getHeight(), 32) << c.path;
        EXPECT_LE (gate.getHeight(), 32) << c.path;
        EXPECT_EQ (cv.getRight(), c.width) << c.path;
        // The gap belongs to neither side: the graph ends 10 px before the column of the handles
        // begins.
        EXPECT_EQ (graph.getRight() + 10, cv.getX()) << c.path << ": a 10 px gap";
        EXPECT_EQ (graph.getBottom(), c.height - 10) << c.path;
        EXPECT_FALSE (graph.intersects (cv)) << c.path;

        // embedded buffer: no slot number; the graph paints into its area only
        EXPECT_EQ (d->getExternalSlotIndex(), -1) << c.path;
        EXPECT_TRUE (d->getSlotText().isEmpty()) << c.path;

        auto img = rig.paint();
        EXPECT_TRUE (hasInkIn (img, graph)) << c.path;
        // The strip covers the last nine rows, 91 to 99 in an editor 100 px high. The row directly
        // below the graph is not tested.
        EXPECT_FALSE (hasInkIn (img, { 0, c.height - 9, c.width, 9 })) << c.path << ": the bottom 10 px stay free";
    }
}

TEST (EnvelopeDisplays, AnEditorOfADeletedNodeStaysQuiet)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    // Holding the shared factory here keeps it alive for the whole test, and the creator is looked
    // up by the node's path.
    juce::SharedResourcePointer<ExtraComponentFactory> factory;
    auto creator = factory->getCreator ("envelope.ahdsr");
    ASSERT_NE (creator, nullptr);

    // The envelope object stands alone, without a network or a wrapper node, so the test can
    // delete it whenever it wants.
    auto node = std::make_unique<envelope::ahdsr<1>>();
    std::unique_ptr<juce::Component> c (creator (static_cast<mothernode*> (node.get()), nullptr));
    auto* d = dynamic_cast<envelope_display_base*> (c.get());
    ASSERT_NE (d, nullptr);
    EXPECT_TRUE (d->isNodeAlive());
    EXPECT_EQ (d->getBuffer(), nullptr) << "an object outside a node has no slot";

    // The editor is not told about this, so it has to notice by itself that its object is gone.
    node.reset();
    EXPECT_FALSE (d->isNodeAlive());
    // Called directly, so the test need not wait for the timer. Neither this nor the painting
    // below has an expected value: they only have to get through without the deleted object.
    d->timerCallback();

    juce::Image img (juce::Image::ARGB, d->getWidth(), d->getHeight(), true);
    juce::Graphics g (img);
    d->paintEntireComponent (g, false);
}

TEST (EnvelopeDisplays, TheAttackReleaseCurveMarksTheCurrentValue)
{
    // a ramp up over 10 samples, a plateau of 5, a ramp down over 10
    std::vector<float> s;

    // The three loops give 26 samples: 0 to 10 rise, 11 to 15 stay at the top and 16 to 25 fall,
    // so 0.5 is found at index 5 and again at index 20.
    for (int i = 0; i <= 10; ++i) s.push_back ((float) i / 10.0f);
    for (int i = 0; i < 5; ++i)   s.push_back (1.0f);
    for (int i = 9; i >= 0; --i)  s.push_back ((float) i / 10.0f);

    // The value to look for, whether the envelope is rising, whether a marker is expected and, if
    // so, at which sample.
    struct Case { double cv; bool rising; bool marker; float x; };

    for (auto c : { Case { 0.5, true, true, 5.0f },       // on the way up: the first match
                    Case { 0.5, false, true, 20.0f },     // on the way down: the last match
                    Case { 1.0, true, true, 15.0f },      // at the top: where the rising part ends
                    Case { 0.0, true, false, 0.0f },      // silent: no marker
                    Case { 0.55, true, false, 0.0f } })   // between samples: nothing matches
    {
        // The direction resolves the ambiguity of a level that the curve passes twice. Zero also
        // occurs at both ends of the curve, yet it gets no marker.
        auto p = env_display::createPaths (s.data(), (int) s.size(), c.cv, c.rising);
        ASSERT_EQ (p.hasMarker, c.marker) << c.cv;

        auto b = p.curve.getBounds();
        EXPECT_FLOAT_EQ (b.getX(), 0.0f);
        // One unit in x is one sample, so 26 samples end at 25.
        EXPECT_FLOAT_EQ (b.getRight(), (float) s.size() - 1.0f);
        EXPECT_FLOAT_EQ (b.getY(), 0.0f) << "the peak at 1 - 1";

        if (c.marker)
        {
            EXPECT_FLOAT_EQ (p.marker.getStartX(), c.x) << c.cv;
            // The y axis points down and a value v lies at 1 - v, so the marker starts on the
            // curve and drops to the base line at 1.
            EXPECT_FLOAT_EQ (p.marker.getStartY(), 1.0f - (float) c.cv);
            EXPECT_FLOAT_EQ (p.marker.getEndY(), 1.0f);
        }
    }
}

TEST (EnvelopeDisplays, TheAttackReleaseEditorDrawsItsBufferInTheNodeColour)
{
    DisplayRig rig ("envelope.simple_ar");
    auto* d = dynamic_cast<env_display*> (rig.editor.get());
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->getWidth(), 300);
    EXPECT_EQ (d->getHeight(), 84);
    ASSERT_NE (d->getBuffer(), nullptr);

    // the buffer's curve after a display event
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // Called by hand after the pending messages have run, so the paths checked below don't depend
    // on when the timer would fire.
    d->timerCallback();

    // the curve left of the handles' column, the handles in it
    using R = juce::Rectangle<int>;
    // The width is 300 less the 90 px column and its 10 px gap, and the height is 84 less the 10
    // px that stay free at the bottom.
    EXPECT_EQ (d->getCurveArea(), R (0, 0, 200, 74));
    EXPECT_EQ (d->getCvSource().getBounds(), R (210, 0, 90, 32));
    // The gate handle ends at 42 + 32 = 74, level with the bottom of the curve area.
    EXPECT_EQ (d->getGateSource().getBounds(), R (210, 42, 90, 32));
    EXPECT_TRUE (d->getCvSource().isVisible() && d->getGateSource().isVisible());

    auto bounds = d->getPaths().curve.getBounds();
    EXPECT_GE (bounds.getX(), 4.0f);
    // The limits are the 200 by 74 area less 4 px on each side, with a little room for float
    // rounding when the path is scaled.
    EXPECT_LE (bounds.getRight(), 196.0f + 0.01f);
    EXPECT_LE (bounds.getBottom(), 70.0f + 0.01f) << "inset by 4 px";

    // The colour is set before painting and is one the search below can recognise, with high red
    // and little green.
    d->setColour (LattixExtraComponentBase::nodeColourId, juce::Colours::red);
    auto img = rig.paint();
    bool red = false;

    // Both loop conditions test the flag, so the search ends at the first match.
    for (int y = 0; y < img.getHeight() && ! red; ++y)
        for (int x = 0; x < img.getWidth() && ! red; ++x)
            red = img.getPixelAt (x, y).getRed() > 200 && img.getPixelAt (x, y).getGreen() < 60;

    EXPECT_TRUE (red) << "the curve in the node colour";
}

TEST (EnvelopeDisplays, TheAttackReleaseCurveIsDrawnByItsVisualiserChild)
{
    DisplayRig rig ("envelope.simple_ar");
    auto* d = dynamic_cast<env_display*> (rig.editor.get());
    ASSERT_NE (d, nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    d->timerCallback();

    // Painting this child alone has to show the curve. If the parent drew it, the image below
    // would have no red in it.
    simple_visualiser& child = d->getVisualiser();
    EXPECT_EQ (child.getParentComponent(), d);
    EXPECT_TRUE (child.isVisible());
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (0, 0, 200, 74));
    ASSERT_FALSE (d->getPaths().curve.isEmpty());

    d->setColour (LattixExtraComponentBase::nodeColourId, juce::Colours::red);
    juce::Image img (juce::Image::ARGB, child.getWidth(), child.getHeight(), true);
    {
        // The graphics context lives only inside this block, so drawing has ended before pixels
        // are read.
        juce::Graphics g (img);
        child.paintEntireComponent (g, false);
    }

    int red = 0;

    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            if (img.getPixelAt (x, y).getRed() > 200 && img.getPixelAt (x, y).getGreen() < 60)
                ++red;

    // More than a few pixels are required, since a curve across the area leaves a long stroke and
    // not a stray dot.
    EXPECT_GT (red, 50) << "the child strokes the curve in the node colour";
    // Two pixels from the top lies within the 4 px inset above the curve, so the plain background
    // is expected here.
    EXPECT_EQ (img.getPixelAt (100, 2).getARGB(), 0xff262626u) << "on the dark background";
}

TEST (EnvelopeDisplays, GraphEditorsGiveTheHandlesAFixedColumnAtTheirDefaultSizes)
{
    using R = juce::Rectangle<int>;
    struct Case { const char* path; R graph, cv, gate; };

    // Both editors are 200 px wide: 100 for the handles, 10 for the gap and 90 for the graph. The
    // gate handle ends where the graph ends, so its top is 90 - 32 = 58 in the first and 170 - 32
    // = 138 in the second.
    const Case cases[] = { { "envelope.ahdsr", R (0, 0, 90, 90), R (100, 0, 100, 32), R (100, 58, 100, 32) },
                           { "envelope.flex_ahdsr", R (0, 0, 90, 170), R (100, 0, 100, 32), R (100, 138, 100, 32) } };

    for (const auto& c : cases)
    {
        DisplayRig rig (c.path);
        auto* d = dynamic_cast<envelope_display_base*> (rig.editor.get());
        ASSERT_NE (d, nullptr) << c.path;
        EXPECT_EQ (d->getCvSource().getBounds(), c.cv) << c.path;
        EXPECT_EQ (d->getGateSource().getBounds(), c.gate) << c.path;

        bool found = false;

        // The children are searched by their bounds, so this check doesn't depend on the order in
        // which they were added.
        for (auto* child : d->getChildren())
            found = found || child->getBounds() == c.graph;

        EXPECT_TRUE (found) << c.path << ": the graph fills the rest";
    }
}

TEST (EnvelopeDisplays, TheGraphsKeepAColumnForTheirSlotButtonAndMarkAnExternalBufferInTheirCorner)
{
    using R = juce::Rectangle<int>;
    struct Case { const char* path; R display, graph, button; bool numberAtRight; };

    // The graph loses 28 of its 90 px to the slot column and keeps 62. The 22 px button sits 3 px
    // inside that column and 3 px above the bottom, so it starts at x = 62 + 3 = 65 and at y = 90
    // - 25 = 65 or 170 - 25 = 145.
    const Case cases[] = { { "envelope.ahdsr", R (0, 0, 90, 90), R (0, 0, 62, 90), R (65, 65, 22, 22), true },
                           { "envelope.flex_ahdsr", R (0, 0, 90, 170), R (0, 0, 62, 170), R (65, 145, 22, 22), false } };

    for (const auto& c : cases)
    {
        orvo::testing::TestMainController mc;
        DisplayRig rig (c.path);
        rig.network->setUndoEnabled (true);
        // The last argument is the number of display buffers, which show up as the two external
        // slots in the menu.
        orvo::ProcessorWithStaticExternalData processor (&mc, 0, 0, 0, 2);
        rig.network->setExternalDataHolder (&processor);

        juce::Component* displayComponent = nullptr;
        juce::Component* graph = nullptr;
        juce::ShapeButton* button = nullptr;
        // The two displays are reached through different types, so the calls the test needs are
        // wrapped in functions and the rest of the loop can treat both alike.
        std::function<juce::PopupMenu()> menu;
        std::function<void (int)> choose;

        if (auto* a = dynamic_cast<ahdsr_display*> (rig.editor.get()))
        {
            // The display belongs to the editor, so the functions that capture it are valid as
            // long as the rig keeps that editor.
            auto& d = a->getDisplay();
            displayComponent = &d; graph = d.getGraph(); button = &d.getSlotButton();
            menu = [&d] { return d.createSlotMenu(); };
            choose = [&d] (int r) { d.handleSlotMenuResult (r); };
        }
        else if (auto* f = dynamic_cast<flex_ahdsr_display*> (rig.editor.get()))
        {
            auto& d = f->getDisplay();
            displayComponent = &d; graph = d.getGraph(); button = &d.getSlotButton();
            menu = [&d] { return d.createSlotMenu(); };
            choose = [&d] (int r) { d.handleSlotMenuResult (r); };
        }

        ASSERT_NE (displayComponent, nullptr) << c.path;
        ASSERT_NE (graph, nullptr) << c.path;
        EXPECT_EQ (displayComponent->getBounds(), c.display) << c.path;
        EXPECT_EQ (graph->getBounds(), c.graph) << c.path << ": the slot column takes 28 px at the right";
        EXPECT_EQ (button->getBounds(), c.button) << c.path;
        EXPECT_EQ (button->getName(), juce::String ("DisplayBuffer")) << c.path;
        EXPECT_FALSE (button->getToggleState()) << c.path;

        // the menu: embedded (ticked), the processor's two buffers, a new one, and the extras
        juce::StringArray texts;
        // Kept in a variable because the iterator below walks this menu and does not own it.
        const auto m = menu();

        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
            if (! it.getItem().isSeparator)
                texts.add (it.getItem().text);

        EXPECT_EQ (texts.joinIntoString ("|"), juce::String ("Embedded|External DisplayBuffer Slot #1|External DisplayBuffer Slot #2|"
                                                             "Add new external DisplayBuffer|Edit Properties|Show in big popup")) << c.path;

        auto paintOver = [&]
        {
            // Only the layer above the children is drawn here, so the graph and its background
            // can't add light pixels to the counts.
            juce::Image img (juce::Image::ARGB, displayComponent->getWidth(), displayComponent->getHeight(), true);
            juce::Graphics g (img);
            displayComponent->paintOverChildren (g);
            return img;
        };

        const auto g = c.graph;
        // Two areas of equal size, 5 px in from the graph's upper corners. The editors put the
        // slot number in different corners, so both are measured.
        const R leftCorner (g.getX() + 5, g.getY() + 5, 20, 16), rightCorner (g.getRight() - 25, g.getY() + 5, 20, 16);
        // A strip 14 px wide and one row high on the graph's top edge, used to tell a dashed line
        // from a solid one or none.
        const R topEdge (g.getX() + 24, g.getY(), 14, 1);

        auto embedded = paintOver();
        EXPECT_EQ (countWhitePixels (embedded, leftCorner) + countWhitePixels (embedded, rightCorner), 0) << c.path;
        EXPECT_EQ (countWhitePixels (embedded, topEdge), 0) << c.path << ": no frame";

        // The whole network tree is kept as text, so the comparison after the undo would show any
        // property left behind.
        const auto before = rig.network->getValueTree().toXmlString();
        rig.node->getUndoManager()->beginNewTransaction();
        // Menu results start at 1 for the embedded buffer, so 3 is the second external slot, whose
        // index is 1 and whose label is #2.
        choose (3);
        EXPECT_EQ (dynamic_cast<envelope_display_base*> (rig.editor.get())->getExternalSlotIndex(), 1) << c.path;
        EXPECT_TRUE (button->getToggleState()) << c.path;

        auto external = paintOver();
        const auto numberCorner = c.numberAtRight ? rightCorner : leftCorner;
        const auto otherCorner = c.numberAtRight ? leftCorner : rightCorner;
        EXPECT_GT (countWhitePixels (external, numberCorner), 10) << c.path << ": the label #2";
        EXPECT_EQ (countWhitePixels (external, otherCorner.withTrimmedTop (2)), 0) << c.path << ": only the frame in the other corner";
        const auto lit = countWhitePixels (external, topEdge);
        // A solid frame would light all 14 pixels and no frame none, so a count from 6 to 13 means
        // dashes.
        EXPECT_GT (lit, 5) << c.path << ": a dashed frame";
        EXPECT_LT (lit, 14) << c.path << ": dashed, not solid";

        rig.node->getUndoManager()->undo();
        EXPECT_EQ (rig.network->getValueTree().toXmlString(), before) << c.path;
        // The processor was declared after the rig and is destroyed before it, so the network must
        // let go of it here.
        rig.network->setExternalDataHolder (nullptr);
    }
}

TEST (EnvelopeDisplays, TheHandlesAreLabelledWithTheOutputNamesTheRegistryHoldsForTheNodeType)
{
    struct Case { const char* path; juce::Identifier typeId; };

    for (auto c : { Case { "envelope.ahdsr", "ahdsr" }, Case { "envelope.flex_ahdsr", "flex_ahdsr" },
                    Case { "envelope.simple_ar", "simple_ar" } })
    {
        // the main controller keeps the registry alive in the instrument; here the test does
        const juce::SharedResourcePointer<NodeTraitRegistry> registry;
        DisplayRig rig (c.path);
        auto* d = dynamic_cast<envelope_display_base*> (rig.editor.get());
        ASSERT_NE (d, nullptr) << c.path;
        EXPECT_EQ (d->getParameterLabel (0), "CV") << c.path;
        EXPECT_EQ (d->getParameterLabel (1), "Gate") << c.path;
        // There are two outputs, so an index past the end or below zero gives an empty label.
        EXPECT_EQ (d->getParameterLabel (2), juce::String()) << c.path;
        EXPECT_EQ (d->getParameterLabel (-1), juce::String()) << c.path;

        // the labels are read from the table, not fixed in the editor
        NodeTraitRegistry::setNodeOutputs (c.typeId, { "Value", "Open" });
        // A second editor is made after the names have changed, and it is this one that must show
        // them.
        std::unique_ptr<juce::Component> relabelled (rig.node->makeExtraComponent());
        auto* r = dynamic_cast<envelope_display_base*> (relabelled.get());
        ASSERT_NE (r, nullptr) << c.path;
        EXPECT_EQ (r->getParameterLabel (0), "Value") << c.path;
        EXPECT_EQ (r->getParameterLabel (1), "Open") << c.path;

        // The gate source is returned as a more general type, so its name is compared only if it
        // really is an output drag source.
        if (auto* handle = dynamic_cast<output_drag_source*> (&r->getGateSource()))
        {
            EXPECT_EQ (handle->getName(), "Open") << c.path;
        }

        // The table is shared by everyone who holds the registry, so the usual names are put back
        // before the next editor is made.
        NodeTraitRegistry::setNodeOutputs (c.typeId, { "CV", "Gate" });
    }
}

TEST (EnvelopeDisplays, TheGraphIsMadeAgainForTheProcessorsBufferTheSlotSwitchesTo)
{
    /** A network host that is also a processor with two display buffers. */
    struct ProcessorHolder  : public nettest::TestNetworkHolder,
                              public orvo::ProcessorWithStaticExternalData
    {
        explicit ProcessorHolder (orvo::MainController* mc) : orvo::ProcessorWithStaticExternalData (mc, 0, 0, 0, 2) {}
    };

    for (auto path : { "envelope.ahdsr", "envelope.flex_ahdsr" })
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        orvo::testing::TestMainController mc;
        // The controller is created before the holder, whose processor part is constructed with
        // it, and is therefore destroyed after it.
        ProcessorHolder holder (&mc);
        NodeLibrary::registerFactories();
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode (path, "env") })));
        // The same object hosts the network and supplies the external buffers.
        network->setExternalDataHolder (&holder);
        auto* node = dynamic_cast<WrapperNode*> (network->findNodeById ("env"));
        ASSERT_NE (node, nullptr) << path;
        std::unique_ptr<juce::Component> editor (node->makeExtraComponent());

        // The generic parameter lets one body serve both editor types. A failed assertion returns
        // only from this lambda, so the cleanup after the calls still runs.
        auto check = [&] (auto* display)
        {
            ASSERT_NE (display, nullptr) << path;
            auto& d = display->getDisplay();
            auto* before = d.getEditor();
            ASSERT_NE (before, nullptr) << path;
            // Copied before the switch, because the old graph may no longer exist when the bounds
            // are compared. After that the old pointer serves only as an address to compare with.
            const auto graphBounds = before->getBounds();

            d.handleSlotMenuResult (2);   // the processor's first buffer
            // The new graph may arrive with a later message and not within the call, so messages
            // are run until the pointer changes.
            EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return d.getEditor() != before; })) << path;
            ASSERT_NE (d.getEditor(), nullptr) << path;
            EXPECT_EQ (d.getEditor()->getBounds(), graphBounds) << path << ": in the graph's place, left of the slot column";
            EXPECT_NE (display->getGraph(), nullptr) << path << ": the envelope's graph again";
            EXPECT_TRUE (d.getSlotButton().getToggleState()) << path;
            // Compared by address: menu result 2 must lead to buffer 0 of the processor itself and
            // not to a copy with equal contents.
            EXPECT_EQ (d.getObject()->getCurrentlyUsedData(), holder.getComplexDataObject (kurn::ExternalData::DataType::DisplayBuffer, 0)) << path;
        };

        // An editor of neither type ends up in the second branch as null, which the first
        // assertion of the check reports.
        if (auto* a = dynamic_cast<ahdsr_display*> (editor.get()))
            check (a);
        else
            check (dynamic_cast<flex_ahdsr_display*> (editor.get()));

        editor.reset();
        // Bases are destroyed in reverse order, so the holder's processor part goes before the
        // part that hosts the network. Without this line the network would briefly keep a pointer
        // to a processor that is already gone.
        network->setExternalDataHolder (nullptr);
    }
}
