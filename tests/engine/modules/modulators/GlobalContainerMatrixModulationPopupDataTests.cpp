/*
 * Checks the popup menu with which a target is connected to the sources of a global modulator
 * container: what the menu lists, what each result number does, and that an assignment can be
 * undone. Each case builds a PopupRig with its own instrument, writes connections straight into
 * the container's connection tree, and creates a popup for the target "T". Menus are compared as
 * text through describe(), results through connectedTo() and the container's edit broadcaster.
 * Edit messages reach their listener through the message loop, so those cases have to wait for it.
 */
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/modulators/GlobalContainerMatrixModulationPopupData.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/processors/matrix/MatrixIds.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace matrix_popup_tests
{

/** A container with the sources A, B and C, connections to the target "T" and to another
    target, and a popup for "T".
*/
struct PopupRig
{
    // Registration comes first because the factory creates the container and the envelopes by type
    // name. The sources are named by letter from 'A', so index 0 is A, 1 is B and 2 is C, which is
    // how the expected menus and results are to be read.
    explicit PopupRig (int numSources = 3)
    {
        registerModuleTypes();
        auto* chain = instrument.getMainSynthChain();
        auto p = chain->getFactoryType()->createFromType ("GlobalModulatorContainer", "Container");
        // The cast is done while p still owns the object; release() then hands it to the chain,
        // and container stays a plain pointer into the instrument.
        container = dynamic_cast<GlobalModulatorContainer*> (p.get());
        chain->getHandler()->add (p.release(), nullptr);

        auto* sources = container->getGainChain();

        for (int i = 0; i < numSources; ++i)
            sources->getHandler()->add (sources->getFactoryType()->createFromType ("SimpleEnvelope", juce::String::charToString ((juce::juce_wchar) ('A' + i))).release(), nullptr);
    }

    // Appends without an undo manager and without checking the index, so a case can connect a
    // source that the container does not have.
    void connect (int sourceIndex, const juce::String& target)
    {
        juce::ValueTree c (MatrixIds::Connection);
        c.setProperty (MatrixIds::SourceIndex, sourceIndex, nullptr);
        c.setProperty (MatrixIds::TargetId, target, nullptr);
        c.setProperty (MatrixIds::Intensity, 1.0, nullptr);
        container->getMatrixModulatorConnectionTree().appendChild (c, nullptr);
    }

    /** The sources connected to the target, in tree order. */
    juce::Array<int> connectedTo (const juce::String& target) const
    {
        juce::Array<int> indexes;

        for (const auto& c : container->getMatrixModulatorConnectionTree())
            if (c[MatrixIds::TargetId].toString() == target)
                indexes.add ((int) c[MatrixIds::SourceIndex]);

        return indexes;
    }

    testing::TestInstrumentProcessor instrument;
    GlobalModulatorContainer* container = nullptr;

    // Lets a weak reference to the rig turn null when the rig goes; the rig is the object under
    // which the edit listener is registered.
    JUCE_DECLARE_WEAK_REFERENCEABLE (PopupRig)
};

/** The menu as lines: "---" for a separator, "# text" for a header, "id text" for an item
    ("(off)" when disabled) and a sub-menu as "> text" followed by its items indented.
*/
juce::StringArray describe (const juce::PopupMenu& m, const juce::String& indent = {})
{
    juce::StringArray lines;

    // The iterator stays on one level, and sub-menus are followed by the recursive call below with
    // two more spaces of indent.
    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
    {
        const auto& item = it.getItem();
        const juce::String off (item.isEnabled ? "" : " (off)");

        if (item.isSeparator)
            lines.add (indent + "---");
        else if (item.isSectionHeader)
            lines.add (indent + "# " + item.text);
        else if (item.subMenu != nullptr)
        {
            lines.add (indent + "> " + item.text + off);
            lines.addArray (describe (*item.subMenu, indent + "  "));
        }
        else
            lines.add (indent + juce::String (item.itemID) + " " + item.text + off);
    }

    return lines;
}

// An assign id is 10000 plus the source index, so with B connected the menu offers 10000 and
// 10002. A removal id is 11000 plus the position in the removal list, so Remove B is 11000 there
// and 11001 only when A is connected too. Assign is disabled when the container has no sources,
// but stays enabled with no entries when all of them are connected.
TEST (GlobalContainerMatrixModulationPopupData, MenuOffersUnconnectedSourcesAndRemovesConnectedOnes)
{
    struct Case
    {
        const char* name;
        int numSources;
        std::vector<int> connectedToT;
        juce::StringArray editItems;
        bool sliderItemsFirst;
        juce::StringArray expected;
    };

    const Case cases[] = {
        { "B connected", 3, { 1 }, {}, false,
          { "# Modulation for T", "> Assign", "  10000 A", "  10002 C", "11000 Remove B" } },
        { "no sources", 0, {}, {}, false,
          { "# Modulation for T", "> Assign (off)" } },
        { "all connected, removals in source order", 3, { 2, 0, 1 }, {}, false,
          { "# Modulation for T", "> Assign", "11000 Remove A", "11001 Remove B", "11002 Remove C" } },
        { "one edit item: no separator", 3, { 0 }, { "Edit" }, false,
          { "# Modulation for T", "> Assign", "  10001 B", "  10002 C", "11000 Remove A", "12000 Edit" } },
        { "two edit items: a separator", 2, {}, { "Edit", "Clear" }, false,
          { "# Modulation for T", "> Assign", "  10000 A", "  10001 B", "---", "12000 Edit", "12001 Clear" } },
        { "after the slider's own items", 1, {}, {}, true,
          { "1 Own", "---", "# Modulation for T", "> Assign", "  10000 A" } },
    };

    for (const auto& c : cases)
    {
        PopupRig rig (c.numSources);
        rig.connect (0, "Other");     // another target's connection offers nothing here

        for (auto i : c.connectedToT)
            rig.connect (i, "T");

        rig.container->setMatrixEditItems (c.editItems);

        // Created after the connections and edit items are in place and destroyed before the rig,
        // whose container it refers to.
        GlobalContainerMatrixModulationPopupData::Ptr popup (new GlobalContainerMatrixModulationPopupData (*rig.container, "T"));
        juce::PopupMenu m;

        // With an item already in the menu, the popup has to put a separator in front of its
        // header.
        if (c.sliderItemsFirst)
            m.addItem (1, "Own");

        popup->addToPopupMenu (m);
        EXPECT_EQ (describe (m).joinIntoString (" | "), c.expected.joinIntoString (" | ")) << c.name;
    }
}

// Below 9000 the result is not the popup's and it returns false. From 9000 it returns true even
// where nothing changes, so the caller does not treat the number as its own. 10000 plus a source
// index assigns, 11000 plus a list position removes, and 12000 plus an edit item sends a message.
TEST (GlobalContainerMatrixModulationPopupData, EachResultRangeDoesItsOwnEdit)
{
    struct Case
    {
        int result;
        bool handled;
        juce::Array<int> connectedAfter;    // to "T", in tree order
        juce::StringArray hoverCalls;
        int editItem;                       // sent through the edit broadcaster, or -1
    };

    // Before: A and C connected to "T" (the menu lists "Remove A" as 11000, "Remove C" as 11001).
    const Case cases[] = {
        { 1, false, { 0, 2 }, {}, -1 },             // the slider's own item
        { 8999, false, { 0, 2 }, {}, -1 },
        { 9000, true, { 0, 2 }, {}, -1 },           // reserved: swallowed
        { 9500, true, { 0, 2 }, {}, -1 },
        { 10001, true, { 0, 2, 1 }, { "hide", "show" }, -1 },
        { 10003, true, { 0, 2 }, {}, -1 },          // no such source: no connection to it
        { 10999, true, { 0, 2 }, {}, -1 },
        { 11001, true, { 0 }, { "hide" }, -1 },
        { 11000, true, { 2 }, { "hide" }, -1 },
        { 11005, true, { 0, 2 }, { "hide" }, -1 },  // no such removal item
        { 12000, true, { 0, 2 }, {}, 0 },
        { 12003, true, { 0, 2 }, {}, 3 },
    };

    for (const auto& c : cases)
    {
        PopupRig rig;
        rig.connect (0, "T");
        rig.connect (2, "T");

        int lastEdit = -1;
        juce::String lastEditTarget;
        // Listener and captured variables live for one case. The lambda runs later, from the
        // message loop, which is why the edit cases below wait for lastEdit to change.
        rig.container->editBroadcaster.addListener (rig, [&] (PopupRig&, int item, juce::String target)
        {
            lastEdit = item;
            lastEditTarget = target;
        }, false);

        GlobalContainerMatrixModulationPopupData::Ptr popup (new GlobalContainerMatrixModulationPopupData (*rig.container, "T"));
        juce::PopupMenu m;
        popup->addToPopupMenu (m);

        juce::StringArray hoverCalls;
        const auto handled = popup->handlePopupMenuResult (c.result, [&] (bool show) { hoverCalls.add (show ? "show" : "hide"); });

        EXPECT_EQ (handled, c.handled) << c.result;
        EXPECT_EQ (rig.connectedTo ("T"), c.connectedAfter) << c.result;
        EXPECT_EQ (rig.connectedTo ("Other"), juce::Array<int>()) << c.result;
        EXPECT_EQ (hoverCalls, c.hoverCalls) << c.result;

        if (c.editItem >= 0)
        {
            // The last value is there at once, before the message loop has delivered anything to
            // the listener.
            EXPECT_EQ (std::get<0> (rig.container->editBroadcaster.getLastValue()), c.editItem) << c.result;
            EXPECT_EQ (std::get<1> (rig.container->editBroadcaster.getLastValue()), "T") << c.result;
            EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return lastEdit == c.editItem; })) << c.result;
            EXPECT_EQ (lastEditTarget, "T") << c.result;
        }
        else
        {
            EXPECT_EQ (lastEdit, -1) << c.result;
        }
    }
}

// Here the target is given as a processor and a parameter index, and the popup takes its target id
// from the parameter's own id.
TEST (GlobalContainerMatrixModulationPopupData, AnAssignmentIsUndoneWithTheControlUndoManager)
{
    PopupRig rig;
    auto* um = rig.instrument.getControlUndoManager();
    // Starts a fresh transaction, so that the single undo() takes back the assignment and nothing
    // done while the rig was built.
    um->beginNewTransaction();

    GlobalContainerMatrixModulationPopupData::Ptr popup (new GlobalContainerMatrixModulationPopupData (*rig.container, *rig.container, 0));
    EXPECT_EQ (popup->getTargetId(), rig.container->getParameterIdAsString (0));
    EXPECT_EQ (popup->getSourceNames(), juce::StringArray ({ "A", "B", "C" }));

    // The hover callback is left out, so the call must work without one.
    popup->handlePopupMenuResult (10001);
    EXPECT_EQ (rig.connectedTo (popup->getTargetId()), juce::Array<int> ({ 1 }));

    um->undo();
    EXPECT_EQ (rig.connectedTo (popup->getTargetId()), juce::Array<int>());
}

} // namespace matrix_popup_tests
} // namespace orvo
