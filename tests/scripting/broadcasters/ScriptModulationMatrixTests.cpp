/*
 * Drives a script modulation matrix object from inside small script snippets and checks what it
 * does to the instrument around it. The fixture offers two sources, LFO1 and LFO2, and two
 * targets, the slider target KnobTarget and the modulator target Matrix. Snippets run through the
 * fixture, where an empty result text means no script error, and the effects are read from the
 * connection tree, the container's broadcasters and the object's error reports. Script calls,
 * editor messages, undo and preset restores all meet in that one connection tree, so the tests
 * change it from several sides. The last test sends its messages from a second thread, because a
 * failure there would be a send that never returns.
 */
#include "tests/scripting/broadcasters/ModulationMatrixFixture.h"

#include "engine/foundation/compression/ZCompressor.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/processors/matrix/MatrixProperties.h"
#include "tests/scripting/processors/modules/ScriptModuleInstrument.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>

namespace orvo
{
namespace script_modulation_matrix_tests
{

using testing::ModulationMatrixInstrument;
using Matrix = ScriptingObjects::ScriptModulationMatrix;

// Turns a script array into one comparable text, so [LFO1, LFO2] becomes "LFO1|LFO2". A value that
// is no array gives an empty text, just as an empty array does, so an expected "" does not tell
// the two apart.
juce::String joined (const juce::var& list)
{
    juce::StringArray items;

    if (auto* a = list.getArray())
        for (const auto& v : *a)
            items.add (v.toString());

    return items.joinIntoString ("|");
}

TEST (ScriptModulationMatrix, ListsSourcesAndTargetsOfTheMomentItWasMade)
{
    ModulationMatrixInstrument s;
    auto* mm = s.object();
    ASSERT_NE (mm, nullptr);

    EXPECT_EQ (mm->getObjectName().toString(), "ScriptModulationMatrix");
    EXPECT_EQ (mm->getDebugName(), "ScriptModulationMatrix");
    EXPECT_EQ (joined (s.evaluate ("mm.getSourceList()")), "LFO1|LFO2");
    EXPECT_EQ (joined (s.evaluate ("mm.getTargetList()")), "KnobTarget|Matrix");
    EXPECT_EQ (mm->getComponentTargets().joinIntoString ("|"), "KnobTarget");
    // The list scripts get is these two lists joined, slider targets before modulator targets,
    // which is why it reads "KnobTarget|Matrix" above.
    EXPECT_EQ (mm->getModulatorTargets().joinIntoString ("|"), "Matrix");
    EXPECT_TRUE (mm->getErrorReports().isEmpty()) << mm->getErrorReports().joinIntoString ("\n");

    // Each call gives a new array, and modules and sliders added later are not listed.
    EXPECT_EQ (s.run ("var l = mm.getSourceList(); l.push(\"X\"); knob.set(\"matrixTargetId\", \"Later\");"), "");
    auto* sources = s.container->getGainChain();
    // release() gives up the smart pointer's ownership, so the handler receives the new module as
    // a raw pointer.
    sources->getHandler()->add (sources->getFactoryType()->createFromType ("LFO", "LFO3").release(), nullptr);

    EXPECT_EQ (joined (s.evaluate ("mm.getSourceList()")), "LFO1|LFO2");
    EXPECT_EQ (joined (s.evaluate ("mm.getTargetList()")), "KnobTarget|Matrix");
}

// The answer of connect is false on success, on a repeated add, on an unknown source and on
// removal, so a script learns nothing from it. canConnect or the connections themselves tell
// whether something changed.
TEST (ScriptModulationMatrix, ConnectAddsAndRemovesConnectionsAndAlwaysAnswersFalse)
{
    ModulationMatrixInstrument s;

    EXPECT_TRUE ((bool) s.evaluate ("mm.canConnect(\"LFO2\", \"Matrix\")"));
    EXPECT_FALSE ((bool) s.evaluate ("mm.connect(\"LFO2\", \"Matrix\", true)"));
    // The fixture writes a connection as source index, colon, target id, in tree order and
    // separated by bars. LFO2 is the second source and has index 1, hence "1:Matrix".
    EXPECT_EQ (s.describeConnections(), "1:Matrix");
    EXPECT_FALSE ((bool) s.evaluate ("mm.canConnect(\"LFO2\", \"Matrix\")")) << "already connected";
    EXPECT_TRUE ((bool) s.evaluate ("mm.canConnect(\"LFO1\", \"Matrix\")"));

    // A second add of the same pair leaves the connection as it is.
    s.connections().getChild (0).setProperty ("Intensity", 0.25, nullptr);
    // The intensity set by hand is a marker. A connection that was removed and made again would
    // also read "1:Matrix", but it would have lost the 0.25.
    EXPECT_FALSE ((bool) s.evaluate ("mm.connect(\"LFO2\", \"Matrix\", true)"));
    EXPECT_EQ (s.describeConnections(), "1:Matrix");
    EXPECT_EQ ((double) s.connections().getChild (0)["Intensity"], 0.25);

    // Sources outside the list, and names that differ in case, change nothing.
    for (auto* source : { "Nope", "lfo1", "" })
    {
        // KnobTarget has no connection at this point, so a refusal here can come from the source
        // name alone and not from a pair that already exists.
        EXPECT_FALSE ((bool) s.evaluate (juce::String ("mm.connect(\"") + source + "\", \"KnobTarget\", true)"));
        EXPECT_FALSE ((bool) s.evaluate (juce::String ("mm.canConnect(\"") + source + "\", \"KnobTarget\")")) << source;
    }

    EXPECT_EQ (s.describeConnections(), "1:Matrix");

    // The third argument chooses between adding and removing; false takes away the pair that was
    // added above.
    EXPECT_FALSE ((bool) s.evaluate ("mm.connect(\"LFO2\", \"Matrix\", false)"));
    EXPECT_EQ (s.describeConnections(), "");
}

TEST (ScriptModulationMatrix, ANewConnectionTakesTheTargetsDefaults)
{
    ModulationMatrixInstrument s;
    // The defaults have to be set before the connect, because a connection takes them over at the
    // moment it is made. The mode is given as text and stored as a number: "Unipolar" reads back
    // as 1 in the table below.
    ASSERT_EQ (s.run ("mm.setMatrixModulationProperties({ \"DefaultInitValues\": { \"KnobTarget\": { \"Intensity\": 0.75, \"Mode\": \"Unipolar\" } } });"
                      "mm.connect(\"LFO1\", \"KnobTarget\", true);"), "");

    struct Case { const char* property; juce::var expected; };
    const Case cases[] = {
        { "SourceIndex", 0 }, { "TargetId", "KnobTarget" }, { "Mode", 1 }, { "Inverted", false },
        { "Intensity", 0.75 }, { "AuxIndex", -1 }, { "AuxIntensity", 0 },
    };

    for (const auto& c : cases)
    {
        // Values are compared as text, since a stored property and the expected value may differ
        // in type; a false, for instance, reads as "0". Properties the defaults leave out, such as
        // AuxIndex, still get a value: -1.
        const auto v = s.evaluate (juce::String ("mm.getConnectionProperty(\"LFO1\", \"KnobTarget\", \"") + c.property + "\")");
        EXPECT_EQ (v.toString(), c.expected.toString()) << c.property;
    }
}

// The rows share one connection and build on each other. The 0.5 written by the first row has to
// survive the later ones, since the undo check at the end returns to it. Refused rows write other
// values, so a write that slipped through would show.
TEST (ScriptModulationMatrix, OnlyTheSevenConnectionPropertiesAreReadAndWritten)
{
    ModulationMatrixInstrument s;
    ASSERT_EQ (s.run ("mm.connect(\"LFO1\", \"Matrix\", true);"), "");

    // The read-back texts: booleans read as 1 and 0.
    struct Case { const char* source; const char* target; const char* property; const char* value; const char* readBack; };
    const Case cases[] = {
        { "LFO1", "Matrix", "Intensity", "0.5", "0.5" },
        { "LFO1", "Matrix", "Inverted", "true", "1" },
        { "LFO1", "Matrix", "AuxIndex", "1", "1" },
        { "LFO1", "Matrix", "Foo", "3", nullptr },           // not a connection property
        { "LFO1", "Matrix", "intensity", "0.9", nullptr },   // ids are case-sensitive
        { "LFO2", "Matrix", "Intensity", "0.9", nullptr },   // no such connection
        { "Nope", "Matrix", "Intensity", "0.9", nullptr },   // no such source
    };

    for (const auto& c : cases)
    {
        // createCopy is a deep copy, so the write below cannot reach it. Comparing whole trees
        // also catches a value that lands on the wrong connection or under a new property name.
        const auto before = s.connections().createCopy();
        const auto call = juce::String ("mm.setConnectionProperty(\"") + c.source + "\", \"" + c.target + "\", \""
                          + c.property + "\", " + c.value + ")";
        // A write answers undefined whether it was taken or refused, so the refusal has to be read
        // from the tree.
        EXPECT_TRUE (s.evaluate (call).isUndefined()) << call;

        const auto get = juce::String ("mm.getConnectionProperty(\"") + c.source + "\", \"" + c.target + "\", \"" + c.property + "\")";

        // A null readBack marks a row whose write must be refused and whose property must read as
        // undefined.
        if (c.readBack != nullptr)
        {
            EXPECT_EQ (s.evaluate (get).toString(), c.readBack) << get;
        }
        else
        {
            EXPECT_TRUE (s.connections().isEquivalentTo (before)) << call;
            EXPECT_TRUE (s.evaluate (get).isUndefined()) << get;
        }
    }

    // The edit went through the controller's undo manager.
    auto* um = s.instrument.getControlUndoManager();
    // undo() takes back a whole transaction. Without a new one here it would also undo earlier
    // actions still gathered in the same transaction, not just the step from 0.5 to 0.125.
    um->beginNewTransaction();
    EXPECT_EQ (s.run ("mm.setConnectionProperty(\"LFO1\", \"Matrix\", \"Intensity\", 0.125);"), "");
    EXPECT_EQ ((double) s.connections().getChild (0)["Intensity"], 0.125);
    um->undo();
    EXPECT_EQ ((double) s.connections().getChild (0)["Intensity"], 0.5);
}

TEST (ScriptModulationMatrix, ClearingRemovesATargetsConnectionsOrAllOfThem)
{
    ModulationMatrixInstrument s;
    // The order of the calls is the order of the children in the tree, so these three give
    // "0:Matrix|1:Matrix|0:KnobTarget".
    const auto connectAll = "mm.connect(\"LFO1\", \"Matrix\", true); mm.connect(\"LFO2\", \"Matrix\", true);"
                            "mm.connect(\"LFO1\", \"KnobTarget\", true);";
    ASSERT_EQ (s.run (connectAll), "");
    ASSERT_EQ (s.describeConnections(), "0:Matrix|1:Matrix|0:KnobTarget");

    EXPECT_TRUE (s.evaluate ("mm.clearAllConnections(\"Matrix\")").isUndefined());
    EXPECT_EQ (s.describeConnections(), "0:KnobTarget");

    // LFO1 to KnobTarget survived the clearing of Matrix, so its connect changes nothing here and
    // the two Matrix connections are made anew. The clearing with an empty target then has
    // connections of both targets to remove.
    ASSERT_EQ (s.run (connectAll), "");
    EXPECT_EQ (s.run ("mm.clearAllConnections(\"\");"), "");
    EXPECT_EQ (s.describeConnections(), "");

    // The preset reset does the same as an empty target.
    ASSERT_EQ (s.run (connectAll), "");
    s.object()->resetState();
    EXPECT_EQ (s.describeConnections(), "");
}

TEST (ScriptModulationMatrix, Base64TextRestoresTheSameConnectionsAndEachChangeIsHeard)
{
    ModulationMatrixInstrument s;
    // The order of the script matters. The text is taken first, then the matrix is given a
    // different connection so that the restore has something to remove. The callback is set last,
    // so the setup steps are not in the list of heard changes.
    ASSERT_EQ (s.run ("mm.connect(\"LFO1\", \"Matrix\", true); mm.connect(\"LFO2\", \"KnobTarget\", true);"
                      "mm.setConnectionProperty(\"LFO2\", \"KnobTarget\", \"Intensity\", 0.3);"
                      "const var saved = mm.toBase64();"
                      "mm.clearAllConnections(\"\"); mm.connect(\"LFO2\", \"Matrix\", true);"
                      "mm.setConnectionCallback(onConnection);"), "");

    const auto saved = s.connections().createCopy();
    EXPECT_EQ (s.run ("mm.fromBase64(saved);"), "");

    EXPECT_EQ (s.describeConnections(), "0:Matrix|1:KnobTarget");
    // A connection made afresh would carry the target's defaults, so the 0.3 shows that the
    // properties travel in the text and not just the pairs.
    EXPECT_DOUBLE_EQ ((double) s.evaluate ("mm.getConnectionProperty(\"LFO2\", \"KnobTarget\", \"Intensity\")"), 0.3);
    // A restore is heard as single changes: first the removal of the old connection, then the
    // additions in saved order. A callback that looks at the matrix in between sees it partly
    // restored.
    EXPECT_EQ (joined (s.evaluate ("heard")), "LFO2,Matrix,false|LFO1,Matrix,true|LFO2,KnobTarget,true");

    // The text of an empty matrix is the compressed empty tree.
    s.connections().removeAllChildren (nullptr);
    EXPECT_EQ (s.evaluate ("mm.toBase64()").toString(), Matrix::encodeConnections (juce::ValueTree ("MatrixData")));
    EXPECT_EQ (s.evaluate ("mm.toBase64()").toString(), s.object()->toBase64());
}

TEST (ScriptModulationMatrix, TextsThatDoNotDecodeChangeNothing)
{
    ModulationMatrixInstrument s;
    ASSERT_EQ (s.run ("mm.connect(\"LFO1\", \"Matrix\", true); mm.setConnectionCallback(onConnection);"), "");

    // The 16 bytes are the characters alone, without the terminating zero. Encoded they are valid
    // Base64, so this text gets as far as the decompression and fails there.
    juce::MemoryBlock notAFrame ("not a zstd frame", 16);

    juce::MemoryBlock notATree;
    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (2, 19);
    // This block is a proper compressed frame whose content is plain text. It passes both the
    // Base64 and the decompression step, so it is the reading of the tree that has to reject it.
    ASSERT_TRUE (compressor.compress (juce::String ("plain text, no tree"), notATree).wasOk());

    // JUCE writes a memory block as its size, a dot and the data. "12." therefore promises 12
    // bytes and brings none, and "99999.abcd" promises far more than follow. Together the texts
    // fail at different stages of decoding.
    const juce::String texts[] = { "", "garbage", "12.", "99999.abcd", notAFrame.toBase64Encoding(), notATree.toBase64Encoding() };

    for (const auto& t : texts)
    {
        // An invalid tree is the sign of failure. It has to be noticed before the old connections
        // are removed, or a bad text would empty the matrix; the connection LFO1 to Matrix stands
        // for what must be kept.
        EXPECT_FALSE (Matrix::decodeConnections (t).isValid()) << t;
        s.object()->fromBase64 (t);
        EXPECT_EQ (s.describeConnections(), "0:Matrix") << t;
    }

    // The list covers all the texts above. Even a removal followed by an identical addition would
    // leave the same connections, but it would be heard here.
    EXPECT_EQ (joined (s.evaluate ("heard")), "");
}

TEST (ScriptModulationMatrix, ConnectionCallbackTakesOnlyFunctionsAndHearsOutOfRangeSourcesAsEmpty)
{
    ModulationMatrixInstrument s;
    ASSERT_EQ (s.run ("mm.setConnectionCallback(onConnection); mm.setConnectionCallback(5);"
                      "mm.connect(\"LFO1\", \"Matrix\", true);"), "");
    // This setter differs from those for edits, selection and drags, where a value that is no
    // function ends the calls.
    EXPECT_EQ (joined (s.evaluate ("heard")), "LFO1,Matrix,true") << "the number left the function in place";

    // A connection from the matrix editors whose source is not listed.
    juce::ValueTree c ("Connection");
    // Index 7 lies beyond the two sources, so there is no name to pass on. The call still goes out
    // with an empty source, which gives the ",Matrix,true" below. Without an undo manager the
    // addition does not enter the undo history either.
    c.setProperty ("SourceIndex", 7, nullptr).setProperty ("TargetId", "Matrix", nullptr);
    s.connections().appendChild (c, nullptr);
    EXPECT_EQ (joined (s.evaluate ("heard")), "LFO1,Matrix,true|,Matrix,true");

    // Undo of the connect is heard too.
    auto* um = s.instrument.getControlUndoManager();
    um->beginNewTransaction();
    EXPECT_EQ (s.run ("mm.connect(\"LFO2\", \"KnobTarget\", true);"), "");
    // The undo removes the child from the tree again, and the callback hears it as a
    // disconnection, with the same source and target and false as the last argument.
    um->undo();
    EXPECT_EQ (joined (s.evaluate ("heard")), "LFO1,Matrix,true|,Matrix,true|LFO2,KnobTarget,true|LFO2,KnobTarget,false");
}

TEST (ScriptModulationMatrix, EditCallbackInstallsTheCleanedItemsAndHearsChoices)
{
    ModulationMatrixInstrument s ("var edits = [];\nfunction onEdit(index, target) { edits.push(index + \":\" + target); }\n");
    ASSERT_EQ (s.run ("mm.setEditCallback([\"A\", \"\", \"A\", \"  \", \"B\", \"a\"], onEdit);"), "");
    // Empty and blank items are dropped and a repeated one keeps its first place. The comparison
    // is case-sensitive, so "a" stays beside "A" and six given items become three.
    EXPECT_EQ (s.container->getMatrixEditItems().joinIntoString ("|"), "A|B|a");

    s.container->editBroadcaster.sendMessage (juce::sendNotificationSync, 1, juce::String ("Matrix"));
    s.container->editBroadcaster.sendMessage (juce::sendNotificationSync, 0, juce::String());
    // The messages are sent synchronously, so the script has already run when the list is read.
    // Index and target reach the callback as they were sent.
    EXPECT_EQ (joined (s.evaluate ("edits")), "1:Matrix") << "no call for an empty target";

    // Registering again replaces the first registration: one call per choice.
    ASSERT_EQ (s.run ("mm.setEditCallback(\"Only\", onEdit); edits.clear();"), "");
    // A single text is taken as a list of one item.
    EXPECT_EQ (s.container->getMatrixEditItems().joinIntoString ("|"), "Only");
    s.container->editBroadcaster.sendMessage (juce::sendNotificationSync, 0, juce::String ("KnobTarget"));
    EXPECT_EQ (joined (s.evaluate ("edits")), "0:KnobTarget");

    // No items, or no function, remove the menu and the listener.
    for (auto* call : { "mm.setEditCallback([], onEdit);", "mm.setEditCallback(\"X\", 3);" })
    {
        // A working registration comes first in each round, so that there is a menu and a listener
        // to remove. The second call gives a usable item but no function, and the item must go as
        // well, or the menu would offer a choice nobody hears.
        ASSERT_EQ (s.run (juce::String ("mm.setEditCallback(\"Only\", onEdit);") + call + "edits.clear();"), "");
        EXPECT_TRUE (s.container->getMatrixEditItems().isEmpty()) << call;
        s.container->editBroadcaster.sendMessage (juce::sendNotificationSync, 0, juce::String ("KnobTarget"));
        EXPECT_EQ (joined (s.evaluate ("edits")), "") << call;
    }
}

TEST (ScriptModulationMatrix, SourceSelectionIsHeardAtOnceAndOnEveryChange)
{
    ModulationMatrixInstrument s ("var selected = [];\nfunction onSelect(id) { selected.push(id); }\n");
    // dontSendNotification calls no listener but leaves the value as the broadcaster's last one.
    // That stored value is what the registration below hands to the new callback.
    s.container->selectionBroadcaster.sendMessage (juce::dontSendNotification, 1, juce::String ("LFO2"));

    ASSERT_EQ (s.run ("mm.setSourceSelectionCallback(onSelect);"), "");
    EXPECT_EQ (joined (s.evaluate ("selected")), "LFO2") << "the current selection at once";

    ASSERT_EQ (s.run ("mm.setCurrentlySelectedSource(\"LFO1\"); mm.setCurrentlySelectedSource(\"Nope\");"), "");
    EXPECT_EQ (joined (s.evaluate ("selected")), "LFO2|LFO1");
    // The unknown name is neither heard nor stored: the last value still has index 0, that of
    // LFO1.
    EXPECT_EQ (std::get<0> (s.container->selectionBroadcaster.getLastValue()), 0);

    // The matrix editors select a source outside the list: nobody is told.
    s.container->selectionBroadcaster.sendMessage (juce::sendNotificationSync, 5, juce::String ("Else"));
    EXPECT_EQ (joined (s.evaluate ("selected")), "LFO2|LFO1");
    EXPECT_TRUE (s.object()->getErrorReports().isEmpty());

    // With selectable sources off both calls report it and still work.
    ASSERT_EQ (s.run ("mm.setMatrixModulationProperties({ \"SelectableSources\": false });"
                      "selected.clear(); mm.setSourceSelectionCallback(onSelect); mm.setCurrentlySelectedSource(\"LFO2\");"), "");
    // The broadcaster still holds index 5 from the editors, so the second registration finds no
    // listed source to pass on. The LFO2 selected afterwards arrives once, although onSelect has
    // been registered twice by now.
    EXPECT_EQ (joined (s.evaluate ("selected")), "LFO2") << "one listener, and no call for the editors' unlisted source";
    // Reports add up over the life of the object, in the order of the calls: one from the
    // registration, one from the selection.
    EXPECT_EQ (s.object()->getErrorReports().joinIntoString ("|"), "Selectable sources are disabled|Selectable sources are disabled");

    // A value that is no function stops the calls.
    ASSERT_EQ (s.run ("selected.clear(); mm.setSourceSelectionCallback(0); mm.setCurrentlySelectedSource(\"LFO1\");"), "");
    EXPECT_EQ (joined (s.evaluate ("selected")), "");
}

TEST (ScriptModulationMatrix, DragCallbackHearsSourceTargetAndActionName)
{
    ModulationMatrixInstrument s ("var drags = [];\nfunction onDrag(source, target, action) { drags.push(source + \",\" + target + \",\" + action); }\n");
    ASSERT_EQ (s.run ("mm.setDragCallback(onDrag);"), "");
    EXPECT_EQ (joined (s.evaluate ("drags")), "") << "no call at registration";

    using DragAction = GlobalModulatorContainer::DragAction;
    // The action is sent as an enum value and reaches the script as its name, so these names are
    // what scripts compare against. A source of -1 becomes an empty name and the call is still
    // made, unlike an edit without a target, which is dropped.
    struct Case { int source; DragAction action; const char* heard; };
    const Case cases[] = {
        { 0, DragAction::DragStart, "LFO1,Matrix,DragStart" },
        { 1, DragAction::Hover, "LFO2,Matrix,Hover" },
        { 1, DragAction::DisabledHover, "LFO2,Matrix,DisabledHover" },
        { 1, DragAction::Drop, "LFO2,Matrix,Drop" },
        { -1, DragAction::DragEnd, ",Matrix,DragEnd" },
    };

    for (const auto& c : cases)
    {
        ASSERT_EQ (s.run ("drags.clear();"), "");
        s.container->dragBroadcaster.sendMessage (juce::sendNotificationSync, c.source, juce::String ("Matrix"), c.action);
        EXPECT_EQ (joined (s.evaluate ("drags")), c.heard);
    }

    ASSERT_EQ (s.run ("drags.clear(); mm.setDragCallback(1);"), "");
    s.container->dragBroadcaster.sendMessage (juce::sendNotificationSync, 0, juce::String ("Matrix"), DragAction::Drop);
    EXPECT_EQ (joined (s.evaluate ("drags")), "");
}

TEST (ScriptModulationMatrix, ModulationPropertiesAreStoredReadBackAndMissingModesReported)
{
    ModulationMatrixInstrument s;
    ASSERT_EQ (s.run ("mm.setMatrixModulationProperties({ \"SelectableSources\": false,"
                      "  \"DefaultInitValues\": { \"Matrix\": { \"Intensity\": 0.5 }, \"KnobTarget\": { \"Intensity\": 0 },"
                      "                          \"Other\": { \"Intensity\": 1, \"Mode\": \"Scale\" } },"
                      "  \"RangeProperties\": { \"KnobTarget\": \"FilterFreq\" } });"
                      "const var p = mm.getMatrixModulationProperties();"), "");

    // KnobTarget has no Mode either, but its Intensity is 0 and it is not reported. Other is no
    // target of this instrument and names its mode.
    EXPECT_EQ (s.object()->getErrorReports().joinIntoString ("|"), "Matrix init value has no Mode property defined");

    EXPECT_FALSE ((bool) s.evaluate ("p.SelectableSources"));
    // The setting arrives in the container itself, so it is not private to the script object that
    // made it.
    EXPECT_FALSE (s.container->getMatrixProperties().selectableSources);

    // The value without a mode is kept; the slider target is listed beside the modulator.
    EXPECT_DOUBLE_EQ ((double) s.evaluate ("p.DefaultInitValues.Matrix.Intensity"), 0.5);
    EXPECT_FALSE (s.evaluate ("p.DefaultInitValues.Matrix").hasProperty ("Mode"));
    // The script never gave this property for KnobTarget; it is added when the properties are read
    // back.
    EXPECT_TRUE ((bool) s.evaluate ("p.DefaultInitValues.KnobTarget.IsNormalized"));
    // A preset comes back in its object form, which reads back as the same range.
    EXPECT_EQ (s.evaluate ("p.RangeProperties.KnobTarget.mode").toString(), "Frequency");
    // The script passed the text "FilterFreq" and gets an object with a mode and an input range,
    // so code that reads the properties must not expect the text it wrote.
    EXPECT_DOUBLE_EQ ((double) s.evaluate ("p.RangeProperties.KnobTarget.InputRange.MaxValue"), 20000.0);
    // No range was given for Matrix, and the target is left out instead of being listed with a
    // default one.
    EXPECT_FALSE (s.evaluate ("p.RangeProperties").hasProperty ("Matrix"));
}

TEST (ScriptModulationMatrix, TargetIdsAndComponentsFindEachOther)
{
    ModulationMatrixInstrument s;

    struct Case { const char* argument; const char* targetId; };
    // The argument may be the component itself or its name. A component without a target, an
    // unknown or empty name and a plain number give an empty text and no script error.
    const Case cases[] = {
        { "knob", "KnobTarget" }, { "\"Knob\"", "KnobTarget" }, { "matrixKnob", "Matrix" }, { "\"MatrixKnob\"", "Matrix" },
        { "button", "" }, { "\"Nope\"", "" }, { "\"\"", "" }, { "5", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (s.evaluate (juce::String ("mm.getTargetId(") + c.argument + ")").toString(), c.targetId) << c.argument;

    // The comparison runs inside the script, where knob is the fixture's own variable, so the
    // lookup must return that very component.
    EXPECT_TRUE ((bool) s.evaluate ("mm.getComponent(\"KnobTarget\") == knob"));
    EXPECT_TRUE ((bool) s.evaluate ("mm.getComponent(\"Matrix\") == matrixKnob"));
    // In this direction a failed lookup is undefined, while getTargetId answers a failed one with
    // an empty text.
    EXPECT_TRUE (s.evaluate ("mm.getComponent(\"Nope\")").isUndefined());
    EXPECT_TRUE (s.evaluate ("mm.getComponent(\"\")").isUndefined());
}

TEST (ScriptModulationMatrix, ModulationDisplayDataComesFromTheSliderThatShowsTheTarget)
{
    ModulationMatrixInstrument s;
    ASSERT_EQ (s.run ("mm.connect(\"LFO1\", \"Matrix\", true); matrixKnob.setValue(0.5);"), "");

    const auto data = s.evaluate ("mm.getModulationDisplayData(\"Matrix\")");
    ASSERT_TRUE (data.isObject());

    // For most of these keys their presence is enough here. The one number that is pinned is the
    // normalized value, which follows the 0.5 set on the slider.
    for (auto* key : { "valueNormalized", "scaledValue", "addValue", "modulationActive", "modMinValue", "modMaxValue", "lastModValue" })
        EXPECT_TRUE (data.hasProperty (key)) << key;

    EXPECT_DOUBLE_EQ ((double) data["valueNormalized"], 0.5);
}

TEST (ScriptModulationMatrix, ATargetNoSliderShowsIsUndefinedAndAskedAgainLater)
{
    ModulationMatrixInstrument s;
    // matrixKnob shows the modulator through its processorId, so emptying it leaves the target
    // Matrix without a slider while its connection stays.
    ASSERT_EQ (s.run ("mm.connect(\"LFO1\", \"Matrix\", true); matrixKnob.set(\"processorId\", \"\");"), "");

    // This failed lookup must not be remembered: the same question is asked again below, once
    // another slider has taken the target.
    EXPECT_TRUE (s.evaluate ("mm.getModulationDisplayData(\"Matrix\")").isUndefined());
    EXPECT_TRUE (s.evaluate ("mm.getModulationDisplayData(\"Nope\")").isUndefined()) << "a target nothing shows";

    // A slider target is shown through its cable connection, unmodulated while unconnected.
    const auto knobData = s.evaluate ("mm.getModulationDisplayData(\"KnobTarget\")");
    ASSERT_TRUE (knobData.isObject());
    EXPECT_FALSE ((bool) knobData["modulationActive"]);

    // The knob takes the target: the next call finds it, through the script processor.
    ASSERT_EQ (s.run ("knob.setValue(0.25); knob.set(\"matrixTargetId\", \"Matrix\");"), "");
    const auto data = s.evaluate ("mm.getModulationDisplayData(\"Matrix\")");
    ASSERT_TRUE (data.isObject());
    // The 0.25 was set on knob, so the data comes from the slider that now has the target and not
    // from matrixKnob, which showed it before.
    EXPECT_DOUBLE_EQ ((double) data["valueNormalized"], 0.25);
}

TEST (ScriptModulationMatrix, ANameOfNoContainerIsReportedAndTheMethodsDoNothing)
{
    // The second argument is the name given to the matrix object. The object is created even
    // though the name fits no container, so its methods have to cope with having none.
    ModulationMatrixInstrument s ({}, "Sine");
    auto* mm = s.object();
    ASSERT_NE (mm, nullptr);

    EXPECT_EQ (mm->getErrorReports().joinIntoString ("|"), "Sine is not a global modulation container");
    // An empty result means that none of these calls raised a script error.
    EXPECT_EQ (s.run ("mm.connect(\"LFO1\", \"Matrix\", true); mm.setEditCallback(\"A\", onConnection);"
                      "mm.setSourceSelectionCallback(onConnection); mm.setCurrentlySelectedSource(\"LFO1\");"
                      "mm.setMatrixModulationProperties({}); mm.clearAllConnections(\"\"); mm.fromBase64(\"\");"), "");

    EXPECT_EQ (s.describeConnections(), "");
    EXPECT_EQ (joined (s.evaluate ("mm.getSourceList()")), "");
    EXPECT_FALSE ((bool) s.evaluate ("mm.canConnect(\"LFO1\", \"Matrix\")"));
    EXPECT_TRUE (s.evaluate ("mm.getMatrixModulationProperties()").isUndefined());
    // The fixture's real container still exists beside the failed object. Its empty item list and
    // its listener count of zero show that the calls did not reach it by another way.
    EXPECT_TRUE (s.container->getMatrixEditItems().isEmpty());
    EXPECT_EQ (s.container->selectionBroadcaster.getNumListeners(), 0);
}

TEST (ScriptModulationMatrix, TheConnectionsAreAUserPresetPartUnderMatrixData)
{
    ModulationMatrixInstrument s;
    auto* mm = s.object();
    ASSERT_EQ (s.run ("mm.connect(\"LFO1\", \"Matrix\", true); mm.connect(\"LFO2\", \"KnobTarget\", true);"), "");

    EXPECT_EQ (mm->getStateId().toString(), "MatrixData");

    juce::ValueTree preset ("Preset");
    mm->saveToPreset (preset);
    ASSERT_EQ (preset.getNumChildren(), 1);
    // The saved part equals the live connection tree, and it is the one child that saving adds to
    // the preset.
    EXPECT_TRUE (preset.getChild (0).isEquivalentTo (s.connections()));

    // A restore replaces the children, through the undo manager.
    juce::ValueTree other ("MatrixData");
    other.setProperty ("Ignored", 1, nullptr);
    // A ValueTree can have just one parent, so the connection is copied before it goes into the
    // other tree. Child 1 is LFO2 to KnobTarget, which gives the "1:KnobTarget" after the restore.
    other.appendChild (s.connections().getChild (1).createCopy(), nullptr);
    juce::ValueTree otherPreset ("Preset");
    otherPreset.appendChild (other, nullptr);

    auto* um = s.instrument.getControlUndoManager();
    um->beginNewTransaction();
    mm->restoreFromPreset (otherPreset);
    EXPECT_EQ (s.describeConnections(), "1:KnobTarget");
    // Properties on the root of the restored tree are not taken over, just its connections.
    EXPECT_FALSE (s.connections().hasProperty ("Ignored"));

    um->undo();
    EXPECT_EQ (s.describeConnections(), "0:Matrix|1:KnobTarget");

    // A preset without the part resets it.
    mm->restoreFromPreset (juce::ValueTree ("Preset"));
    EXPECT_EQ (s.describeConnections(), "");

    // The object is registered with the user-preset handler while it lives.
    const juce::ReferenceCountedObjectPtr<ApiClass> keep (mm);
    ASSERT_EQ (s.run ("mm.connect(\"LFO1\", \"Matrix\", true);"), "");
    juce::ValueTree saved ("Preset");

    // Going through the handler and not through the object shows the registration itself. One
    // child in the result means that the object was asked exactly once.
    s.instrument.getUserPresetHandler().saveManagerState (saved, "MatrixData");
    ASSERT_EQ (saved.getNumChildren(), 1);
    EXPECT_EQ (saved.getChild (0).getNumChildren(), 1);
}

TEST (ScriptModulationMatrix, ADeletedObjectIsCalledByNoBroadcasterAndLeavesThePresetHandler)
{
    ModulationMatrixInstrument s ("var calls = 0;\nfunction count() { calls++; }\n");
    const auto count = s.evaluate ("count");
    auto& presets = s.instrument.getUserPresetHandler();
    // Counts the state managers known under MatrixData: each adds a child to a fresh preset when
    // it saves.
    const auto numSaved = [&presets]
    {
        juce::ValueTree preset ("Preset");
        presets.saveManagerState (preset, "MatrixData");
        return preset.getNumChildren();
    };

    // The fixture's script has already made a matrix object of its own, so later counts are
    // compared with this one and not with zero.
    const auto numManagers = numSaved();

    {
        // The pointer lives in an inner block, so that the object is released there while the
        // instrument, its container and the script engine go on.
        juce::ReferenceCountedObjectPtr<Matrix> m (new Matrix (s.script, s.script->getScriptEngine(), "Container"));
        EXPECT_EQ (numSaved(), numManagers + 1);

        m->setEditCallback ("A", count);
        m->setSourceSelectionCallback (count);
        m->setDragCallback (count);
        m->setConnectionCallback (count);
        // Of the four registrations just the one for the selection calls back at once, which makes
        // the count 1. It has to stay at 1 for the rest of the test.
        EXPECT_EQ ((int) s.evaluate ("calls"), 1) << "the selection at once";
    }

    EXPECT_EQ (numSaved(), numManagers);

    // All four ways into the deleted object are tried: the three broadcasters and the connection
    // tree. Its destruction has to take it off each of them, or one of these messages would call
    // into freed memory.
    s.container->editBroadcaster.sendMessage (juce::sendNotificationSync, 0, juce::String ("Matrix"));
    s.container->selectionBroadcaster.sendMessage (juce::sendNotificationSync, 0, juce::String ("LFO1"));
    s.container->dragBroadcaster.sendMessage (juce::sendNotificationSync, 0, juce::String ("Matrix"),
                                              GlobalModulatorContainer::DragAction::Drop);
    s.connections().appendChild (juce::ValueTree ("Connection"), nullptr);

    EXPECT_EQ ((int) s.evaluate ("calls"), 1);
    EXPECT_EQ (s.container->editBroadcaster.getNumListeners(), 0);
    EXPECT_EQ (s.container->dragBroadcaster.getNumListeners(), 0);
}

TEST (ScriptModulationMatrix, EveryScriptModuleTypeCreatesMatrixObjects)
{
    using Place = testing::ScriptModuleInstrument::Place;

    struct Case { const char* type; Place place; };
    // One script module for each kind of chain. None of the instruments gets a container called
    // "Nowhere", so the report at the end shows that a real matrix object was made and looked for
    // one.
    const Case cases[] = { { "ScriptFX", Place::effectChain }, { "ScriptEnvelopeModulator", Place::pitchChain },
                           { "ScriptVoiceStartModulator", Place::gainChain } };

    for (const auto& c : cases)
    {
        testing::ScriptModuleInstrument s;
        auto* jp = s.add<JavascriptProcessor> (c.place, c.type);
        ASSERT_NE (jp, nullptr) << c.type;

        testing::ScriptModuleInstrument::setCallback (*jp, 0, "const var mm = Engine.createModulationMatrix(\"Nowhere\");\n");
        const auto r = testing::ScriptModuleInstrument::compile (*jp);
        ASSERT_TRUE (r.wasOk()) << c.type << ": " << r.getErrorMessage();

        auto* mm = dynamic_cast<Matrix*> (jp->getScriptEngine()->evaluate ("mm").getObject());
        ASSERT_NE (mm, nullptr) << c.type;
        EXPECT_EQ (mm->getErrorReports().joinIntoString ("|"), "Nowhere is not a global modulation container") << c.type;
    }
}

} // namespace script_modulation_matrix_tests
} // namespace orvo

namespace orvo
{
namespace script_modulation_matrix_tests
{

// A callback that registers its successor (an edit callback with new items, a selection or drag
// callback that hands over) runs inside the broadcaster's delivery: the registration may not
// wait for that delivery to end. The successor hears the next message.
TEST (ScriptModulationMatrix, ACallbackThatRegistersItsSuccessorInsideTheDeliveryHandsOver)
{
    using DragAction = GlobalModulatorContainer::DragAction;

    struct Case
    {
        // Names the row in the failure texts and in the message printed before a hang ends the
        // process.
        const char* name;
        const char* registration;
        std::function<void (testing::ModulationMatrixInstrument&)> send;
        // The calls the successor has had by the end of the first send. For the selection this is
        // 1, because registering passes on the current selection at once; for edits and drags it
        // is 0. The second send adds one, so the expected totals are 2, 1 and 1.
        int secondAfterRegistration;
    };

    const Case cases[] = {
        { "selection",
          "function second(id) { seconds++; }\n"
          "function first(id) { firsts++; if (id == \"LFO2\") mm.setSourceSelectionCallback(second); }\n"
          "mm.setSourceSelectionCallback(first);",
          [] (testing::ModulationMatrixInstrument& s) { s.object()->setCurrentlySelectedSource ("LFO2"); }, 1 },
        { "edit",
          "function second(index, target) { seconds++; }\n"
          "function first(index, target) { firsts++; mm.setEditCallback([\"B\"], second); }\n"
          "mm.setEditCallback([\"A\"], first);",
          [] (testing::ModulationMatrixInstrument& s) { s.container->editBroadcaster.sendMessage (juce::sendNotificationSync, 0, juce::String ("Matrix")); }, 0 },
        { "drag",
          "function second(source, target, action) { seconds++; }\n"
          "function first(source, target, action) { firsts++; mm.setDragCallback(second); }\n"
          "mm.setDragCallback(first);",
          [] (testing::ModulationMatrixInstrument& s) { s.container->dragBroadcaster.sendMessage (juce::sendNotificationSync, 0, juce::String ("Matrix"), DragAction::Drop); }, 0 },
    };

    for (const auto& c : cases)
    {
        testing::ModulationMatrixInstrument s (juce::String ("var firsts = 0;\nvar seconds = 0;\n") + c.registration);
        // Registering a selection callback can already call it, so firsts need not start at zero.
        // For the same reason first hands over just for "LFO2" and not at an earlier call with
        // another id.
        const auto firstsBefore = (int) s.evaluateLocked ("firsts");

        // On a thread of its own, so that a send that never ends is seen.
        auto sendTwice = std::async (std::launch::async, [&s, &c]
        {
            // The first send reaches first, which registers second during the delivery. The second
            // send must then reach second alone, so firsts grows by one in total.
            c.send (s);
            c.send (s);
        });

        // A send that waits for its own delivery to end would never return. The limit is generous
        // because it matters only in that case; a normal run goes on as soon as both sends are
        // done.
        if (sendTwice.wait_for (std::chrono::seconds (30)) == std::future_status::timeout)
        {
            std::fprintf (stderr, "hung: a %s callback registered its successor inside the delivery\n", c.name);
            std::fflush (stderr);
            // The destructor of a future from std::async waits for its thread, so leaving the test
            // normally would hang as well. _Exit ends the process without running destructors, and
            // since it need not flush streams, the message is flushed by hand first.
            std::_Exit (1);
        }

        // get() passes on an exception thrown in the thread. The thread has finished by then, so
        // the references it captured to s and c were valid throughout.
        sendTwice.get();
        // Gives messages that were posted to the message thread time to arrive, so that late calls
        // are counted too.
        testing::runMessageLoopFor (50);
        EXPECT_EQ ((int) s.evaluateLocked ("firsts"), firstsBefore + 1) << c.name;
        EXPECT_EQ ((int) s.evaluateLocked ("seconds"), c.secondAfterRegistration + 1) << c.name;
    }
}

} // namespace script_modulation_matrix_tests
} // namespace orvo
