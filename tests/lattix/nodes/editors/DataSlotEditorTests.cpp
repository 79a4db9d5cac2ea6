/*
 * Exercises the editor a node shows for its data slot: its layout, its slot menu, the frame
 * painted over external data and the rebuild of the drawing component. A rig makes a network with
 * one node, hosted on request by a processor with tables, and finds the slot editor inside the
 * node's extra component. Tests switch the data through the menu result, the tree or setIndex. The
 * slot changes at once, but the drawing component follows only when the message loop runs, so
 * tests pump the loop before they look at it. Those that count rebuilds call stop() on the editor
 * first.
 */
#include "lattix/core/NodeShowingComponent.h"
#include "lattix/core/WrapperNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/editors/DataSlotEditor.h"
#include "lattix/nodes/editors/ExtraDragWrapper.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/DescribeValue.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestMainController.h"
#include "ui/data_editors/TableEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <thread>

using namespace lattix;
using lattix::data::ui::pimpl::editor_base;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace data_slot_editor_tests
{
/** A network host that is also a processor with tables of its own: its slots switch to them. */
struct ProcessorHolder  : public nettest::TestNetworkHolder,
                          public orvo::ProcessorWithStaticExternalData
{
    // Only the first of the four counts, the tables, can be above zero, so other data types find
    // no external objects here.
    ProcessorHolder (orvo::MainController* mc, int numTables) : orvo::ProcessorWithStaticExternalData (mc, numTables, 0, 0, 0) {}
};

// Members are destroyed in reverse order: the component goes before the holder that owns the
// network's side, and the JUCE initialiser goes last. The node and the editor can be null after
// construction, so tests assert the editor before they use the rig.
struct SlotEditorRig
{
    /** With numProcessorTables of 0 or more, the network's host is a processor with that
        many tables.
    */
    explicit SlotEditorRig (const juce::String& path, int numProcessorTables = -1)
    {
        NodeLibrary::registerFactories();

        if (numProcessorTables >= 0)
        {
            // The raw pointer is taken before the move because the holder member is typed as the
            // network host alone and gives no access to the processor half of the object.
            auto p = std::make_unique<ProcessorHolder> (&mc, numProcessorTables);
            processor = p.get();
            holder = std::move (p);
        }
        else
        {
            holder = std::make_unique<nettest::TestNetworkHolder>();
        }

        network = holder->getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode (path, "n") })));
        network->setUndoEnabled (true);

        if (processor != nullptr)
            network->setExternalDataHolder (processor);

        // The cast gives null when the node is missing or is no WrapperNode, and the component
        // then stays empty. The external data holder is already set at this point, so the editor
        // is created with the processor's tables in reach.
        node = dynamic_cast<WrapperNode*> (network->findNodeById ("n"));
        component.reset (node != nullptr ? node->makeExtraComponent() : nullptr);
        // the sliderbank stacks its slot editor above its output list
        editor = findWrappedEditor<editor_base> (component.get());
    }

    // The body runs before any member is destroyed, so the network lets go of the processor while
    // both still exist. A processor that a test attaches itself is unknown here, and that test has
    // to detach it.
    ~SlotEditorRig()
    {
        if (network != nullptr && processor != nullptr)
            network->setExternalDataHolder (nullptr);
    }

    // Unchecked downcast that needs a valid node. The slot belongs to the node, not to the editor,
    // so it can still be asked for after the component has been deleted.
    data::pimpl::dynamic_base* slot() const     { return static_cast<data::pimpl::dynamic_base*> (node->getEditedDataSlot()); }

    const juce::ScopedJuceInitialiser_GUI gui;
    orvo::testing::TestMainController mc;
    ProcessorHolder* processor = nullptr;
    std::unique_ptr<nettest::TestNetworkHolder> holder;
    DspNetwork* network = nullptr;
    WrapperNode* node = nullptr;
    std::unique_ptr<juce::Component> component;
    editor_base* editor = nullptr;
};

/** The items of a menu, in order: id, text and tick (separators left out). */
struct MenuItem { int id; juce::String text; bool ticked; };

// Visits the top level only, as the iterator does not enter submenus unless told to. The order is
// kept, so tests can address items by position.
std::vector<MenuItem> itemsOf (const juce::PopupMenu& m)
{
    std::vector<MenuItem> items;

    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        if (! it.getItem().isSeparator)
            items.push_back ({ it.getItem().itemID, it.getItem().text, it.getItem().isTicked });

    return items;
}

/** Counts the pixels of a colour close to white in an area of an image. */
int countWhitePixels (const juce::Image& img, juce::Rectangle<int> area)
{
    // Brightness runs from 0 to 1 and a cleared pixel has 0, so an image nobody drew on counts
    // nothing. The right and bottom edges of the area are exclusive.
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (img.getPixelAt (x, y).getBrightness() > 0.8f)
                ++n;

    return n;
}
} // namespace data_slot_editor_tests

using namespace data_slot_editor_tests;

TEST (DataSlotEditor, EachDataNodeShowsTheEditorOfItsSlotsObject)
{
    struct Case { const char* path; bool handle; };

    for (auto c : { Case { "control.cable_pack", true }, Case { "control.clone_pack", true }, Case { "control.cable_table", true },
                    Case { "control.sliderbank", true }, Case { "control.pack_resizer", true }, Case { "control.pack3_writer", false },
                    Case { "core.granulator", false }, Case { "core.stretch_player", false } })
    {
        SlotEditorRig rig (c.path);
        ASSERT_NE (rig.editor, nullptr) << c.path;
        ASSERT_NE (rig.slot(), nullptr) << c.path;
        ASSERT_NE (rig.editor->getEditor(), nullptr) << c.path << ": the embedded object's editor";
        EXPECT_EQ (rig.editor->getDragger() != nullptr, c.handle) << c.path;
        EXPECT_FALSE (rig.editor->getSlotButton().getToggleState()) << c.path << ": embedded";

        // the slot button sits in the bottom-right corner; the data editor starts 3 px down
        const auto b = rig.editor->getLocalBounds();
        // A 22 px button placed 25 px from the corner keeps a margin of 3 px: in an editor of 512
        // x 130 it starts at 487, 105.
        EXPECT_EQ (rig.editor->getSlotButton().getBounds(), juce::Rectangle<int> (b.getRight() - 25, b.getBottom() - 25, 22, 22)) << c.path;
        EXPECT_EQ (rig.editor->getEditor()->getY(), 3) << c.path;
        // The handle takes 38 px off the bottom, so at a height of 130 the data editor ends at 92;
        // without a handle it reaches the lower edge.
        EXPECT_EQ (rig.editor->getEditor()->getBottom(), b.getBottom() - (c.handle ? 38 : 0)) << c.path;
    }
}

TEST (DataSlotEditor, TheLayoutLeavesRoomForTheButtonAndTheHandle)
{
    SlotEditorRig withHandle ("control.cable_pack");
    SlotEditorRig plain ("control.pack3_writer");
    ASSERT_NE (withHandle.editor, nullptr);
    ASSERT_NE (plain.editor, nullptr);

    withHandle.editor->setSize (512, 130);
    EXPECT_EQ (withHandle.editor->getSlotButton().getBounds(), juce::Rectangle<int> (487, 105, 22, 22));
    // The handle spans x 30 to 482 and y 104 to 128: the margins left and right are equal, and it
    // stops 5 px short of the button at 487.
    EXPECT_EQ (withHandle.editor->getDragger()->getBounds(), juce::Rectangle<int> (30, 104, 452, 24));
    EXPECT_EQ (withHandle.editor->getEditor()->getBounds(), juce::Rectangle<int> (0, 3, 512, 89));

    plain.editor->setSize (512, 130);
    EXPECT_EQ (plain.editor->getSlotButton().getBounds(), juce::Rectangle<int> (487, 105, 22, 22));
    // Without a handle the height is used to the bottom (3 + 127 = 130) and the sides give way
    // instead: 28 px each, so the editor ends at 484, just before the button.
    EXPECT_EQ (plain.editor->getEditor()->getBounds(), juce::Rectangle<int> (28, 3, 456, 127));
}

TEST (DataSlotEditor, WithoutAProcessorTheMenuOffersOnlyTheEmbeddedObject)
{
    SlotEditorRig rig ("control.cable_pack");
    ASSERT_NE (rig.editor, nullptr);
    auto items = itemsOf (rig.editor->createSlotMenu());
    ASSERT_EQ (items.size(), 1u);
    // Ids start at 1 because a popup menu reports 0 when it is dismissed.
    EXPECT_EQ (items[0].id, 1);
    EXPECT_EQ (items[0].text, juce::String ("Embedded"));
    EXPECT_TRUE (items[0].ticked);
}

TEST (DataSlotEditor, TheMenuListsTheProcessorsObjectsAndWritesTheChosenIndexUndoably)
{
    SlotEditorRig rig ("control.cable_table", 3);
    ASSERT_NE (rig.editor, nullptr);

    // The whole network as text, so the last undo is checked for leftovers anywhere and not just
    // in the index.
    const auto before = rig.network->getValueTree().toXmlString();
    auto items = itemsOf (rig.editor->createSlotMenu());
    // One embedded entry, three tables and the entry that adds a table.
    ASSERT_EQ (items.size(), 5u);
    const char* texts[] = { "Embedded", "External Table Slot #1", "External Table Slot #2", "External Table Slot #3", "Add new external Table" };

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (items[(size_t) i].id, i + 1);
        EXPECT_EQ (items[(size_t) i].text, juce::String (texts[i]));
        EXPECT_EQ (items[(size_t) i].ticked, i == 0);
    }

    auto tree = rig.slot()->getDataTree();
    auto* um = rig.node->getUndoManager();
    ASSERT_NE (um, nullptr);

    um->beginNewTransaction();
    // The stored index is the menu id minus 2: id 3 gives 1, and id 5, the entry that adds a
    // table, gives 3, one past the last existing index.
    rig.editor->handleSlotMenuResult (3);   // the second processor table
    EXPECT_EQ ((int) tree["Index"], 1);
    // The tree holds the new index as soon as the call returns, while the button may lag until
    // messages have been dispatched, hence the wait.
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return rig.editor->getSlotButton().getToggleState(); }));
    EXPECT_TRUE (itemsOf (rig.editor->createSlotMenu())[2].ticked);

    // Without a new transaction this choice would join the previous one, and the first undo below
    // would skip index 1.
    um->beginNewTransaction();
    rig.editor->handleSlotMenuResult (5);   // add a new one
    EXPECT_EQ ((int) tree["Index"], 3);

    // Id 0 must leave the index alone instead of being mapped like the others, where 0 - 2 would
    // give -2.
    rig.editor->handleSlotMenuResult (0);   // dismissed
    EXPECT_EQ ((int) tree["Index"], 3);

    um->undo();
    EXPECT_EQ ((int) tree["Index"], 1);
    um->undo();
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! rig.editor->getSlotButton().getToggleState(); }));
}

TEST (DataSlotEditor, AProcessorWithoutObjectsOfTheTypeOffersToAddTheFirst)
{
    SlotEditorRig rig ("control.cable_table");
    ASSERT_NE (rig.editor, nullptr);
    // No tables but two objects of the next type: those must not show up in the menu of a table
    // slot.
    orvo::ProcessorWithStaticExternalData processor (&rig.mc, 0, 2, 0, 0);
    rig.network->setExternalDataHolder (&processor);

    auto items = itemsOf (rig.editor->createSlotMenu());
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[1].text, juce::String ("Add new external Table"));
    rig.editor->handleSlotMenuResult (2);
    EXPECT_EQ ((int) rig.slot()->getDataTree()["Index"], 0);
    // The rig's own processor pointer is null, so its destructor would not detach this one. The
    // local processor is declared after the rig and dies first, so the network has to drop it
    // here.
    rig.network->setExternalDataHolder (nullptr);
}

TEST (DataSlotEditor, ASlotOnProcessorDataIsFramedAndNumbered)
{
    SlotEditorRig rig ("control.cable_table");
    ASSERT_NE (rig.editor, nullptr);
    orvo::ProcessorWithStaticExternalData processor (&rig.mc, 3, 0, 0, 0);
    rig.network->setExternalDataHolder (&processor);
    rig.editor->setSize (512, 130);

    auto paintOver = [&]
    {
        // Only the overlay is painted into a cleared image, so bright pixels of the data editor
        // itself cannot be counted as frame or label.
        juce::Image img (juce::Image::ARGB, 512, 130, true);
        juce::Graphics g (img);
        rig.editor->paintOverChildren (g);
        return img;
    };

    const auto area = rig.editor->getEditor()->getBounds();
    const auto label = juce::Rectangle<int> (area.getX() + 5, area.getY() + 5, 20, 16);
    // One row of pixels that starts to the right of the label's area, which ends 25 px in, and
    // stops 10 px before the corner. For an editor 512 px wide at x 0 that is 472 px from x 30.
    const auto topEdge = juce::Rectangle<int> (area.getX() + 30, area.getY(), area.getWidth() - 40, 1);

    auto embedded = paintOver();
    EXPECT_EQ (countWhitePixels (embedded, label), 0);
    EXPECT_EQ (countWhitePixels (embedded, topEdge), 0);

    // Id 3 stores index 1, which the label shows counted from one. No message is dispatched before
    // the next paint, so the frame cannot depend on the posted rebuild.
    rig.editor->handleSlotMenuResult (3);
    auto external = paintOver();
    EXPECT_GT (countWhitePixels (external, label), 10) << "the label #2";
    // a dashed edge: lit and unlit pixels alternate (3 on, 2 off)
    const auto lit = countWhitePixels (external, topEdge);
    // Three lit pixels in five make about 60 %. On a strip of 472 px that is some 283, between the
    // limits of 236 and 377, whereas a solid line would light all 472.
    EXPECT_GT (lit, topEdge.getWidth() / 2);
    EXPECT_LT (lit, topEdge.getWidth() * 4 / 5);
    rig.network->setExternalDataHolder (nullptr);
}

TEST (DataSlotEditor, AStoredIndexIsReadAsTheSlotReadsIt)
{
    // a stored network may carry any number as its index: what the slot takes as its embedded
    // data is neither lit nor numbered
    struct Case { juce::var index; bool marked; };
    const Case cases[] = {
        { 1, true },
        { -1, false },
        { -5, false },
        { std::numeric_limits<double>::quiet_NaN(), false },
        { -std::numeric_limits<double>::infinity(), false },
        { -1.0e300, false },
        { "-3", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (orvo::testing::describeValue (c.index));
        SlotEditorRig rig ("control.cable_table", 3);
        ASSERT_NE (rig.editor, nullptr);
        rig.editor->setSize (512, 130);
        // Written straight into the tree, past the menu and without an undo manager, so the raw
        // value arrives just as a stored network would hold it.
        rig.slot()->getDataTree().setProperty ("Index", c.index, nullptr);
        orvo::testing::runMessageLoopFor (20);

        juce::Image img (juce::Image::ARGB, 512, 130, true);
        {
            // The inner scope ends the drawing context before the pixels are read.
            juce::Graphics g (img);
            rig.editor->paintOverChildren (g);
        }

        const auto area = rig.editor->getEditor()->getBounds();
        const auto topEdge = juce::Rectangle<int> (area.getX() + 30, area.getY(), area.getWidth() - 40, 1);
        EXPECT_EQ (countWhitePixels (img, topEdge) > 0, c.marked);
        // The index reader and the painted frame have to agree: -5, NaN and the text "-3" all read
        // as -1, the value for embedded data.
        EXPECT_EQ (editor_base::getSlotIndex (rig.slot()) != -1, c.marked);
    }
}

TEST (DataSlotEditor, AZoomChangeLaysTheDataEditorOutOnce)
{
    SlotEditorRig rig ("control.cable_table");
    ASSERT_NE (rig.editor, nullptr);
    EXPECT_FLOAT_EQ (rig.editor->getZoomFactor(), 1.0f);

    juce::Component graph;
    // Added by reference, so the rig keeps ownership of the component and the graph is only its
    // parent for a while.
    graph.addAndMakeVisible (*rig.component);
    graph.setTransform (juce::AffineTransform::scale (1.5f));
    // The editor has no transform of its own here; the factor comes from the parent's scale.
    EXPECT_FLOAT_EQ (rig.editor->getZoomFactor(), 1.5f);
    graph.removeChildComponent (rig.component.get());
}

TEST (DataSlotEditor, ASlotWithoutADataObjectShowsOnlyItsControlsAtTheDefaultSize)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    // A null slot is valid input. The caller owns the returned editor, and the last argument
    // decides whether it gets a drag handle.
    std::unique_ptr<editor_base> withHandle (lattix::data::ui::pimpl::createSlotEditor (nullptr, nullptr, true));
    EXPECT_EQ (withHandle->getBounds(), juce::Rectangle<int> (0, 0, 512, 130));
    EXPECT_EQ (withHandle->getEditor(), nullptr);
    ASSERT_NE (withHandle->getDragger(), nullptr);
    EXPECT_TRUE (withHandle->getDragger()->isVisible());
    EXPECT_EQ (withHandle->getSlotButton().getBounds(), juce::Rectangle<int> (487, 105, 22, 22));
    // With no slot there is not even an embedded object to offer, so the menu has no entries at
    // all.
    EXPECT_TRUE (itemsOf (withHandle->createSlotMenu()).empty());

    std::unique_ptr<editor_base> plain (lattix::data::ui::pimpl::createSlotEditor (nullptr, nullptr, false));
    EXPECT_EQ (plain->getBounds(), juce::Rectangle<int> (0, 0, 512, 130));
    EXPECT_EQ (plain->getDragger(), nullptr);
    EXPECT_TRUE (plain->getSlotButton().isVisible());
}

TEST (DataSlotEditor, ATableTakesTheWheelOnlyWithShiftAndCtrlAndTheEditorsFollowTheNodeColour)
{
    SlotEditorRig rig ("control.cable_table");
    ASSERT_NE (rig.editor, nullptr);
    auto* table = dynamic_cast<orvo::TableEditor*> (rig.editor->getEditor());
    ASSERT_NE (table, nullptr);

    // a wheel turn with other modifiers goes to the parent (the graph's scrolling)
    struct WheelCatcher  : public juce::Component
    {
        // A component that does not handle the wheel passes it to its parent, so this count rises
        // exactly when the table declines an event.
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override  { ++numWheels; }
        int numWheels = 0;
    } parent;

    parent.setSize (600, 200);
    parent.addAndMakeVisible (*rig.component);

    auto wheel = [&] (juce::ModifierKeys mods)
    {
        juce::MouseWheelDetails d { 0.0f, 0.5f, false, false, false };
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { 100.0f, 40.0f }, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  table, table, juce::Time::getCurrentTime(), { 100.0f, 40.0f }, juce::Time::getCurrentTime(), 1, false);
        table->mouseWheelMove (e, d);
    };

    auto* props = new juce::DynamicObject();
    // Switched on so that only the modifiers decide who takes the wheel. The var made from the
    // object takes over its ownership.
    props->setProperty ("useMouseWheelForCurve", true);
    table->setProperties (juce::var (props));

    wheel (juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (parent.numWheels, 1) << "Shift alone scrolls";
    wheel (juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier));
    // The count stays at 1 because the table kept this event to itself.
    EXPECT_EQ (parent.numWheels, 1) << "Shift+Ctrl is the table's";

    const juce::Colour red (0xffff2020);
    // Set on the parent only, so the editor has to find the colour through its ancestors.
    parent.setColour (LattixExtraComponentBase::nodeColourId, red);
    // Called by hand in place of a timer tick: this is the step that hands the colour on to the
    // data editor and the handle.
    rig.editor->timerCallback();
    EXPECT_EQ (rig.editor->getEditor()->findColour (editor_base::editorColourId), red);
    ASSERT_NE (rig.editor->getDragger(), nullptr);
    EXPECT_EQ (rig.editor->getDragger()->findColour (1), red);
    parent.removeChildComponent (rig.component.get());
}

TEST (DataSlotEditor, ChoosingASlotClearsTheNodesSharedBufferError)
{
    SlotEditorRig rig ("control.cable_table");
    ASSERT_NE (rig.editor, nullptr);
    orvo::ProcessorWithStaticExternalData processor (&rig.mc, 2, 0, 0, 0);
    rig.network->setExternalDataHolder (&processor);

    auto& errors = rig.network->getErrorHandler();
    // The error is planted by hand, so no buffer has to be shared for real, and the assertion
    // below proves that there is something to clear.
    errors.addError (rig.node, (uint32_t) Error::DeprecatedNode, "Buffer used multiple times");
    ASSERT_TRUE (errors.getErrorMessageForNode (rig.node).isNotEmpty());

    rig.editor->handleSlotMenuResult (2);
    EXPECT_EQ ((int) rig.slot()->getDataTree()["Index"], 0);
    EXPECT_TRUE (errors.getErrorMessageForNode (rig.node).isEmpty());
    rig.network->setExternalDataHolder (nullptr);
}

TEST (DataSlotEditor, ASourceChangeRebuildsTheDrawingComponentOnceWithoutATimerTick)
{
    SlotEditorRig rig ("control.cable_table", 3);
    ASSERT_NE (rig.editor, nullptr);
    rig.editor->stop();   // only the source change may rebuild

    auto* embedded = rig.editor->getEditor();
    ASSERT_NE (embedded, nullptr);
    // Copied before the switch, as the old drawing component may be gone by the time the new one
    // is compared with it.
    const auto embeddedBounds = embedded->getBounds();
    int rebuilds = 0;
    auto* shown = embedded;

    rig.editor->handleSlotMenuResult (3);   // the second processor table
    EXPECT_EQ (rig.editor->getEditor(), embedded) << "the rebuild is posted, not done at once";

    // Runs for the full 200 ms instead of stopping at the first change, since a second rebuild
    // would otherwise go unnoticed.
    const auto end = juce::Time::getMillisecondCounter() + 200;

    while (juce::Time::getMillisecondCounter() < end)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        if (rig.editor->getEditor() != shown)
        {
            // The shown editor is compared by address only. The old pointer is never dereferenced
            // after the switch.
            ++rebuilds;
            shown = rig.editor->getEditor();
        }
    }

    EXPECT_EQ (rebuilds, 1);
    auto* table = dynamic_cast<orvo::TableEditor*> (rig.editor->getEditor());
    ASSERT_NE (table, nullptr);
    EXPECT_EQ (table->getBounds(), embeddedBounds) << "laid out in the old one's place";
    EXPECT_EQ (rig.slot()->getCurrentlyUsedData(), static_cast<orvo::ComplexDataUIBase*> (rig.processor->getTable (1)));
    EXPECT_TRUE (rig.editor->getSlotButton().getToggleState());
}

TEST (DataSlotEditor, AnEditorDeletedBeforeItsPostedRebuildIsLeftAlone)
{
    SlotEditorRig rig ("control.cable_table", 2);
    ASSERT_NE (rig.editor, nullptr);

    rig.editor->handleSlotMenuResult (2);
    // Deletes the editor while its rebuild is still waiting in the message queue. The loop below
    // then delivers that message, which must find nothing to touch.
    rig.component.reset();
    rig.editor = nullptr;
    orvo::testing::runMessageLoopFor (30);

    // The slot outlives its editor, so the choice and the processor's table stay in place.
    EXPECT_EQ ((int) rig.slot()->getDataTree()["Index"], 0);
    EXPECT_EQ (rig.slot()->getCurrentlyUsedData(), static_cast<orvo::ComplexDataUIBase*> (rig.processor->getTable (0)));
}

TEST (DataSlotEditor, ASourceChangeOnAnotherThreadIsRebuiltOnTheMessageThread)
{
    SlotEditorRig rig ("control.cable_table", 2);
    ASSERT_NE (rig.editor, nullptr);
    rig.editor->stop();
    auto* embedded = rig.editor->getEditor();

    // the slot switches to the processor's second table where the switch happens
    std::thread worker ([&] { rig.slot()->setIndex (1, false); });
    // After the join the switch is complete, so an unchanged editor proves that the worker did not
    // rebuild it. The message loop has not run yet either.
    worker.join();
    EXPECT_EQ (rig.editor->getEditor(), embedded) << "nothing is rebuilt off the message thread";

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return rig.editor->getEditor() != embedded; }));
    EXPECT_NE (dynamic_cast<orvo::TableEditor*> (rig.editor->getEditor()), nullptr);
    EXPECT_EQ (rig.slot()->getCurrentlyUsedData(), static_cast<orvo::ComplexDataUIBase*> (rig.processor->getTable (1)));
}

TEST (DataSlotEditor, ManySourceChangesBeforeThePostedRebuildMakeOneDrawingComponentForTheLast)
{
    SlotEditorRig rig ("control.cable_table", 3);
    ASSERT_NE (rig.editor, nullptr);
    rig.editor->stop();

    // a rebuild takes the old drawing component out and puts the new one in
    struct ChildCounter  : public juce::ComponentListener
    {
        // Called for changes to the editor's direct children, which is how a swapped drawing
        // component becomes visible from outside.
        void componentChildrenChanged (juce::Component&) override   { ++changes; }
        int changes = 0;
    } counter;

    rig.editor->addComponentListener (&counter);

    // The switches follow each other without any message being dispatched, so the first four are
    // out of date before a rebuild can run. Only index 2 may be drawn.
    for (auto index : { 0, 1, 0, 1, 2 })
        rig.slot()->setIndex (index, false);

    orvo::testing::runMessageLoopFor (200);
    // The counter is declared after the rig and dies before it, so the editor must not keep it as
    // a listener.
    rig.editor->removeComponentListener (&counter);

    EXPECT_EQ (counter.changes, 1) << "one rebuild for the last change";
    auto* table = dynamic_cast<orvo::TableEditor*> (rig.editor->getEditor());
    ASSERT_NE (table, nullptr);
    EXPECT_EQ (table->getEditedTable(), rig.processor->getTable (2));
}

TEST (DataSlotEditor, AnotherThreadSwitchingTheSlotWhileTheEditorRebuildsEndsOnTheSlotsData)
{
    SlotEditorRig rig ("control.cable_table", 3);
    ASSERT_NE (rig.editor, nullptr);
    rig.editor->stop();
    rig.editor->setSize (512, 130);

    std::atomic<bool> done { false };
    std::thread worker ([&]
    {
        // Cycles through the three tables and ends on 199 % 3 = 1, the second one.
        for (int i = 0; i < 200; ++i)
            rig.slot()->setIndex (i % 3, false);

        done = true;
    });

    // the message thread rebuilds and paints while the slot keeps switching
    while (! done.load())
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        juce::Image img (juce::Image::ARGB, 512, 130, true);
        juce::Graphics g (img);
        // Painting in each pass makes the current drawing component read its data while the worker
        // may be replacing the slot's.
        rig.editor->paintEntireComponent (g, false);
    }

    worker.join();
    // The last switch can post its rebuild after the loop above has ended, so messages are
    // dispatched until the editor has caught up with the slot.
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&]
    {
        auto* table = dynamic_cast<orvo::TableEditor*> (rig.editor->getEditor());
        return table != nullptr && table->getEditedTable() == rig.slot()->getCurrentlyUsedData();
    }));
}

TEST (DataSlotEditor, EditorsMadeAndDeletedWhileAnotherThreadSwitchesTheSlotAreNeverCalledOnceGone)
{
    SlotEditorRig rig ("control.cable_table", 3);
    ASSERT_NE (rig.editor, nullptr);
    // Removes the rig's own editor, which leaves the short-lived ones below as the only editors
    // made for the slot.
    rig.component.reset();
    rig.editor = nullptr;

    std::atomic<bool> done { false };
    std::thread worker ([&]
    {
        for (int i = 0; i < 2000; ++i)
            rig.slot()->setIndex (i % 3, false);

        done = true;
    });

    // each editor registers with the slot and leaves it again while the switches reach it
    while (! done.load())
    {
        // Deleted at the end of each pass after about 1 ms of messages, so a switch may have
        // posted a rebuild for it that is still undelivered.
        std::unique_ptr<editor_base> e (lattix::data::ui::pimpl::createSlotEditor (rig.slot(), nullptr, false));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    worker.join();
    // Delivers whatever is left for editors that no longer exist.
    orvo::testing::runMessageLoopFor (20);

    // Created after the join, so the slot has stopped changing and the editor can be checked at
    // once, without a wait.
    std::unique_ptr<editor_base> last (lattix::data::ui::pimpl::createSlotEditor (rig.slot(), nullptr, false));
    auto* table = dynamic_cast<orvo::TableEditor*> (last->getEditor());
    ASSERT_NE (table, nullptr);
    EXPECT_EQ (table->getEditedTable(), rig.slot()->getCurrentlyUsedData()) << "made for the slot's data";
}

TEST (DataSlotEditor, TheSlotButtonPaintsItsDataTypesIcon)
{
    for (const auto* path : { "control.cable_table", "control.cable_pack", "core.stretch_player" })
    {
        SlotEditorRig rig (path);
        ASSERT_NE (rig.editor, nullptr) << path;
        auto& button = rig.editor->getSlotButton();
        ASSERT_FALSE (button.getBounds().isEmpty()) << path;

        juce::Image img (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        {
            juce::Graphics g (img);
            // The second argument ignores the component's own opacity, so a dimmed button would
            // still leave its pixels. The image starts transparent, and any alpha above 0
            // therefore comes from the painting.
            button.paintEntireComponent (g, true);
        }

        int painted = 0;

        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                if (img.getPixelAt (x, y).getAlpha() > 0)
                    ++painted;

        EXPECT_GT (painted, 10) << path << ": the icon was drawn";
    }
}

namespace data_slot_editor_tests
{
/** Counts the repaints of a whole component (a child's repaint reaches it only for an area). */
struct RepaintCounter  : public juce::CachedComponentImage
{
    explicit RepaintCounter (int& n) : wholeRepaints (n) {}

    void paint (juce::Graphics&) override {}
    // Returning true lets the repaint carry on to the parent; false would end it at this
    // component.
    bool invalidateAll() override                          { ++wholeRepaints; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { return true; }
    void releaseResources() override {}

    int& wholeRepaints;
};

/** Stands in for the node view of the editor area. */
struct StandInNodeView  : public juce::Component,
                          public lattix::NodeShowingComponent
{
    // Carries no node, so the editor has to recognise the view by its interface alone.
    lattix::NodeBase* getNode() const noexcept override { return nullptr; }
};
} // namespace data_slot_editor_tests

TEST (DataSlotEditor, ChoosingASlotRepaintsTheNodeViewAboveAWrapper)
{
    SlotEditorRig rig ("control.cable_table", 2);
    ASSERT_NE (rig.editor, nullptr);

    StandInNodeView view;
    juce::Component wrapper;
    view.setBounds (0, 0, 600, 200);
    view.setVisible (true);   // no window: hidden components drop repaints
    wrapper.setBounds (view.getLocalBounds());
    view.addAndMakeVisible (wrapper);
    wrapper.addAndMakeVisible (*rig.component);

    int viewRepaints = 0, wrapperRepaints = 0;
    // The component takes ownership of the counter, which writes to the local integer through a
    // reference.
    view.setCachedComponentImage (new RepaintCounter (viewRepaints));
    wrapper.setCachedComponentImage (new RepaintCounter (wrapperRepaints));
    viewRepaints = 0;   // the counter is set up by a whole repaint

    rig.editor->handleSlotMenuResult (3);   // the second processor table
    EXPECT_EQ ((int) rig.slot()->getDataTree()["Index"], 1);
    // The wrapper sits between the two, so the editor has to search further up than its direct
    // parent.
    EXPECT_EQ (viewRepaints, 1) << "the node view shows the slot's errors";

    // without a node view the slot is still written
    wrapper.removeChildComponent (rig.component.get());
    // Taken out of the wrapper, the editor has no node view above it. The index is still written
    // (id 2 gives 0) and the view's count stays at 1.
    rig.editor->handleSlotMenuResult (2);
    EXPECT_EQ ((int) rig.slot()->getDataTree()["Index"], 0);
    EXPECT_EQ (viewRepaints, 1);

    // The integers are declared after the components and die first, so the counters are removed
    // before a repaint during teardown could write to them.
    view.setCachedComponentImage (nullptr);
    wrapper.setCachedComponentImage (nullptr);
}
