/*
 * Checks how error codes become message texts and how a network's error handler records, replaces,
 * clears, fixes and reports errors by node. The handler tests build a network in a
 * TestNetworkHolder, put errors in with addError and read them back through the node they belong
 * to. Listeners are served in two stages: a change is recorded at once, but the listener hears of
 * it later from the running message loop, so those tests pump the loop before they look at their
 * recorder. The last two tests record from a second thread while the message thread delivers or
 * reads, and join the writer before the network goes out of scope.
 */
#include "lattix/core/Error.h"
#include "lattix/core/NetworkErrorHandler.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

using namespace lattix;

TEST (Error, MessagesHaveTheirFixedTexts)
{
    // The first three fields stand in the order Error's braces take them: code, expected, actual.
    // So { 3, 2, 1 } means two channels expected and one found, and the text prints the actual
    // value first.
    struct Case { uint32_t code; int expected; int actual; const char* text; };

    // Some rows pack more into the two integers. Code 14 picks its text by the actual value, and 3
    // has none. Code 21 carries two counts in one number: 1002 is 1 input and 2 outputs (1002 /
    // 1000 and 1002 % 1000). Code 22 splits a version into groups of three digits, so 999999 reads
    // 0.999.999 and 1000000 reads 1.0.0.
    const Case cases[] = {
        { 1, 0, 0, "Can't find suitable parent node" },
        { 3, 2, 1, "**Channel amount mismatch**:  \n`1` (expected: `2`)" },
        { 4, 512, 64, "**Blocksize mismatch**:  \n`64` (expected: `512`)" },
        { 5, 0, 0, "**Can't be used in frame processing context" },
        { 6, 0, 7, "**Illegal block size: 7" },
        { 7, 44100, 48000, "**Samplerate mismatch**:  \n`48000` (expected: `44100`)" },
        { 9, 2, 3, "**Number of child nodes (3) exceed channels (2)." },
        { 11, 4, 9, "**Compilation error** at Line 4, Column 9" },
        { 14, 0, 1, "The OpType is not SetValue\n(use control.pma instead)" },
        { 14, 0, 2, "The Converter is not identity\n(use the control.xfader instead)" },
        { 14, 0, 3, "" },
        { 17, 0, 0, "Use a `container.soft_bypass` node" },
        { 21, 2, 1002, "**Faust node channel mismatch. Expected channels: `2`  \nActual input channels: `1`  \nActual output channels: `2`" },
        { 22, 1000000, 999999, "**Your Faust version is too old (0.999.999). Min required version: 1.0.0. " },
        { 23, 0, 0, "Clone container must have equal child nodes" },
        { 24, 5, 6, "****:  \n`6` (expected: `5`)" },
        { 28, 1234, 0, "**No global cable found with hash `1234`" },
        { 40, 1, 2, "****:  \n`2` (expected: `1`)" },
    };

    for (auto& c : cases)
        EXPECT_EQ (Error::getErrorMessage ({ c.code, c.expected, c.actual }), juce::String (c.text)) << "code " << c.code;
}

TEST (NetworkErrorHandler, SecondErrorOfANodeReplacesTheFirstWithoutNotifying)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("net");
    auto* root = n->getRootNode();
    auto& eh = n->getErrorHandler();

    int notifications = 0;
    // This callback runs inside addError itself: the count is checked below without the message
    // loop having run. Listeners added with addCustomErrorListener are told later instead.
    eh.onChange = [&] (NodeBase*, Error) { ++notifications; };

    eh.addError (root, Error { 3, 2, 1 });
    // The handler keeps one entry per node, so this overwrites code 3 with code 4. The count stays
    // 1 and onChange is not called again, yet reading the node gives the new code.
    eh.addError (root, Error { 4, 8, 16 });

    EXPECT_EQ (eh.getNumEntries(), 1);
    EXPECT_EQ (notifications, 1);
    EXPECT_EQ (eh.getErrorForNode (root).code, 4u);
    // The part before the dash is the node's own name, here that of the root node.
    EXPECT_EQ (eh.getErrorMessageForNode (root), "net - **Blocksize mismatch**:  \n`16` (expected: `8`)");
}

TEST (NetworkErrorHandler, RemovingKindThirtyKeepsModeAndBypassErrors)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("net");
    auto* a = dynamic_cast<NodeBase*> (n->create ("core.gain", "a").getObject());
    auto* b = dynamic_cast<NodeBase*> (n->create ("core.gain", "b").getObject());
    auto* c = dynamic_cast<NodeBase*> (n->create ("core.gain", "c").getObject());
    auto& eh = n->getErrorHandler();

    // Three nodes are needed because errors added to a single node would replace one another.
    eh.addError (a, Error { 14, 0, 1 });
    eh.addError (b, Error { 17, 0, 0 });
    eh.addError (c, Error { 7, 1, 2 });
    EXPECT_FALSE (eh.isOk());

    // A null node means the removal is not tied to one node. AllRemovable takes away code 7 but
    // spares 14 and 17.
    eh.removeError (nullptr, Error::AllRemovable);

    EXPECT_EQ (eh.getNumEntries(), 2);
    EXPECT_EQ (eh.getErrorForNode (a).code, 14u);
    EXPECT_EQ (eh.getErrorForNode (b).code, 17u);
    // Code 0 is what a node without an entry reports.
    EXPECT_EQ (eh.getErrorForNode (c).code, 0u);
}

TEST (NetworkErrorHandler, CustomTextReplacesTheTableText)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("net");
    auto* root = n->getRootNode();

    // The text passed here is kept with the entry and shown in place of the one derived from the
    // code. The node name is still put in front when it is read.
    n->getErrorHandler().addError (root, Error::IllegalBypassConnection, "Can't add a bypass here");
    EXPECT_EQ (n->getErrorHandler().getErrorMessageForNode (root), "net - Can't add a bypass here");
}

TEST (NetworkErrorHandler, MidiContextNeedsAMidiChainAndNoNoMidiAbove)
{
    nettest::TestNetworkHolder holder;
    // One gain sits in each position that matters: below a no_midi inside the midichain, directly
    // in the midichain, and outside both.
    auto tree = nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("container.midichain", "mc", {
            nettest::makeNode ("container.no_midi", "nm", { nettest::makeNode ("core.gain", "inNoMidi") }),
            nettest::makeNode ("core.gain", "inMidi") }),
        nettest::makeNode ("core.gain", "plain") }));

    auto* n = holder.getOrCreate (tree);

    // checkMidiContext reports a failure by throwing, so this turns the outcome into a bool. An
    // Error with some other code gives false too, the same as no throw.
    auto throwsFor = [&] (const char* id)
    {
        try { NetworkErrorHandler::checkMidiContext (n->findNodeById (id)); }
        catch (Error& e) { return e.code == Error::NoMatchingParent; }
        return false;
    };

    // The midichain further up does not help here, because the no_midi container lies between it
    // and the node.
    EXPECT_TRUE (throwsFor ("inNoMidi"));
    EXPECT_FALSE (throwsFor ("inMidi"));
    EXPECT_TRUE (throwsFor ("plain"));

    nettest::TestNetworkHolder polyHolder (true);
    // A ValueTree is a handle to shared data, so without the copy both networks would work on the
    // same tree.
    auto* p = polyHolder.getOrCreate (tree.createCopy());
    // This is the node that threw in the first network. Its place in the tree is unchanged, so the
    // polyphonic holder alone makes the difference.
    try { NetworkErrorHandler::checkMidiContext (p->findNodeById ("plain")); SUCCEED(); }
    catch (Error&) { FAIL() << "a polyphonic network is a MIDI context"; }
}

TEST (NetworkErrorHandler, CompileFlagMismatchIsRecordedAndFixedUndoably)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("net");
    n->setUndoEnabled (true);
    auto* node = dynamic_cast<NodeBase*> (n->create ("core.gain", "g").getObject());
    auto& eh = n->getErrorHandler();

    // Passing no undo manager keeps this write out of the undo history, so the undo further down
    // takes back the fix and not this setup.
    n->getValueTree().setProperty (PropertyIds::AllowCompilation, false, nullptr);
    // The second argument is the flag value the node needs. When the network already has it, the
    // check returns true and records nothing.
    EXPECT_TRUE (eh.checkCompileFlag (node, false));
    EXPECT_TRUE (eh.isOk());

    EXPECT_FALSE (eh.checkCompileFlag (node, true));
    EXPECT_EQ (eh.getErrorForNode (node).code, (uint32_t) Error::CompilationRequired);

    // Fixing sets the network's flag to the value the node asked for and then clears the node's
    // entry.
    eh.fixAllErrorsOfNode (node);
    EXPECT_TRUE (eh.isOk());
    EXPECT_TRUE ((bool) n->getValueTree()[PropertyIds::AllowCompilation]);

    // The flag goes back to false, which shows that the fix was written through the network's undo
    // manager.
    n->getUndoManager()->undo();
    EXPECT_FALSE ((bool) n->getValueTree()[PropertyIds::AllowCompilation]);

    // the other direction, and a code without a fix stays
    n->getValueTree().setProperty (PropertyIds::AllowCompilation, true, nullptr);
    EXPECT_FALSE (eh.checkCompileFlag (node, false));
    EXPECT_EQ (eh.getErrorForNode (node).code, (uint32_t) Error::CompilationForbidden);
    // Called on the class, without a handler: it changes the network's property and returns
    // whether the code has a fix. Clearing the entry is left to fixAllErrorsOfNode.
    EXPECT_TRUE (NetworkErrorHandler::fixError (node, Error::CompilationForbidden));
    EXPECT_FALSE ((bool) n->getValueTree()[PropertyIds::AllowCompilation]);
    EXPECT_EQ (eh.getNumEntries(), 1) << "fixError removes nothing";

    // This replaces the CompilationForbidden entry still held for the node, so the mismatch is the
    // one error left to fix.
    eh.addError (node, Error { Error::ChannelMismatch, 2, 1 });
    EXPECT_FALSE (NetworkErrorHandler::fixError (node, Error::ChannelMismatch));
    eh.fixAllErrorsOfNode (node);
    EXPECT_EQ (eh.getErrorForNode (node).code, (uint32_t) Error::ChannelMismatch);
}

TEST (NetworkErrorHandler, OpTypeAndConverterChecksFollowTheirKind)
{
    struct Case { const char* property; const char* value; int kind; bool ok; };

    // Kind 1 looks at OpType and kind 2 at Converter, and a property that is not set passes. Each
    // kind ignores the other's property, so Multiply is accepted for kind 2. Kind 3 fails even on
    // an empty tree.
    for (auto c : { Case { nullptr, nullptr, 1, true }, Case { "OpType", "SetValue", 1, true },
                    Case { "OpType", "Multiply", 1, false }, Case { nullptr, nullptr, 2, true },
                    Case { "Converter", "Identity", 2, true }, Case { "Converter", "Freq2Ms", 2, false },
                    Case { "OpType", "Multiply", 2, true }, Case { nullptr, nullptr, 3, false } })
    {
        juce::ValueTree t ("Parameter");

        if (c.property != nullptr)
            t.setProperty (c.property, c.value, nullptr);

        EXPECT_EQ (NetworkErrorHandler::checkOpTypeOrConverter (t, c.kind), c.ok)
            << c.kind << " " << (c.value != nullptr ? c.value : "-");
    }

    // These are the same texts that code 14 gives for the actual values 1 and 2.
    EXPECT_EQ (NetworkErrorHandler::getOpTypeOrConverterText (1), "The OpType is not SetValue\n(use control.pma instead)");
    EXPECT_EQ (NetworkErrorHandler::getOpTypeOrConverterText (2), "The Converter is not identity\n(use the control.xfader instead)");
    EXPECT_EQ (NetworkErrorHandler::getOpTypeOrConverterText (0), juce::String());
}

TEST (NetworkErrorHandler, EntryTextNamesTheNodeAndIsEmptyWithoutOne)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("net");
    auto* root = n->getRootNode();
    auto& eh = n->getErrorHandler();

    // The entry is formatted straight from the argument; nothing has been recorded in the handler
    // yet.
    EXPECT_EQ (eh.getEntryText ({ root, Error { 4, 8, 16 } }), "net - **Blocksize mismatch**:  \n`16` (expected: `8`)");
    EXPECT_EQ (eh.getEntryText ({ root, Error {} }), "");
    EXPECT_EQ (eh.getEntryText ({ nullptr, Error { 4, 8, 16 } }), "");

    // Custom text is looked up by node in the handler. The entry passed next still says { 4, 8, 16
    // }, but the text recorded for root wins.
    eh.addError (root, Error::IllegalBypassConnection, "Can't add a bypass here");
    EXPECT_EQ (eh.getEntryText ({ root, Error { 4, 8, 16 } }), "net - Can't add a bypass here");
}

namespace
{
/** An error listener's object that counts its calls and keeps the last node and code. */
struct ErrorRecorder
{
    int calls = 0;
    NodeBase* node = nullptr;
    uint32_t code = 0;

    void record (NodeBase* n, Error e)  { ++calls; node = n; code = e.code; }

    // Weak references to the recorder turn null when it is destroyed, which lets the handler
    // notice that a listener's object has gone.
    JUCE_DECLARE_WEAK_REFERENCEABLE (ErrorRecorder)
};

void listen (NetworkErrorHandler& eh, ErrorRecorder& r, bool sendNow)
{
    // The lambda captures nothing and gets the recorder as an argument, so the stored callback
    // holds no reference of its own that could dangle.
    eh.addCustomErrorListener<ErrorRecorder> (&r, [] (ErrorRecorder& rec, NodeBase* n, Error e) { rec.record (n, e); }, sendNow);
}
} // namespace

TEST (NetworkErrorHandler, AnErrorListenerIsToldOnceForTheChangesOfOneTickOnTheMessageThread)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("net");
    auto* a = dynamic_cast<NodeBase*> (n->create ("core.gain", "a").getObject());
    auto& eh = n->getErrorHandler();

    eh.addError (a, Error { 3, 2, 1 });

    // registering with sendNow tells the last change at once
    ErrorRecorder r;
    // The error was recorded before the listener existed, so sendNow is what makes it arrive,
    // without the loop running.
    listen (eh, r, true);
    EXPECT_EQ (r.calls, 1);
    EXPECT_EQ (r.node, a);
    EXPECT_EQ (r.code, 3u);

    // three changes (the first replaces the entry, which tells nobody), then one delivery
    // with the last one
    eh.addError (a, Error { 18, 0, 0 });
    eh.removeError (a, 18);
    eh.addError (a, Error { 19, 0, 0 });
    EXPECT_EQ (r.calls, 1) << "nothing is told synchronously";
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return r.calls > 1; }));
    // The wait above ends at the second call. Three more intervals give a surplus delivery time to
    // show up before the count is checked.
    orvo::testing::runMessageLoopFor (3 * NetworkErrorHandler::listenerIntervalMs);
    EXPECT_EQ (r.calls, 2);
    EXPECT_EQ (r.code, 19u);
}

TEST (NetworkErrorHandler, AReplacedErrorIsToldToNoErrorListener)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("net");
    auto* a = dynamic_cast<NodeBase*> (n->create ("core.gain", "a").getObject());
    auto& eh = n->getErrorHandler();

    ErrorRecorder r;
    listen (eh, r, false);

    eh.addError (a, Error { 3, 2, 1 });
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return r.calls > 0; }));

    eh.addError (a, Error { 4, 8, 16 });
    // There is no event to wait for when nothing should happen, so the loop runs for a fixed span
    // of three intervals.
    orvo::testing::runMessageLoopFor (3 * NetworkErrorHandler::listenerIntervalMs);

    EXPECT_EQ (r.calls, 1);
    EXPECT_EQ (r.code, 3u);
    // The two reads differ on purpose: a replacement updates the node's entry but not the last
    // error, which is what listeners are sent.
    EXPECT_EQ (eh.getLastError().second.code, 3u) << "the last error is still the one first recorded";
    EXPECT_EQ (eh.getErrorForNode (a).code, 4u);
}

TEST (NetworkErrorHandler, AGoneListenerObjectIsNotCalledAndARemovedOneIsDropped)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("net");
    auto* a = dynamic_cast<NodeBase*> (n->create ("core.gain", "a").getObject());
    auto& eh = n->getErrorHandler();

    ErrorRecorder staying, removed;
    listen (eh, staying, false);
    listen (eh, removed, false);

    {
        // Destroyed at the end of this block without being removed. Its entry still counts until
        // the next tick, so the numbers go 3, then 2 after the explicit removal, then 1.
        ErrorRecorder gone;
        listen (eh, gone, false);
        EXPECT_EQ (eh.getNumErrorListeners(), 3);
    }

    eh.removeCustomErrorListener (&removed);
    EXPECT_EQ (eh.getNumErrorListeners(), 2);

    eh.addError (a, Error { 1, 0, 0 });
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return staying.calls > 0; }));
    EXPECT_EQ (removed.calls, 0);
    EXPECT_EQ (eh.getNumErrorListeners(), 1) << "the gone object's entry is dropped at the tick";
}

TEST (NetworkErrorHandlerConcurrency, ErrorsRecordedOnAnotherThreadReachTheListenerOnTheMessageThread)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("net");
    auto* a = dynamic_cast<NodeBase*> (n->create ("core.gain", "a").getObject());
    auto& eh = n->getErrorHandler();

    ErrorRecorder r;
    bool calledOnMessageThread = true;
    eh.addCustomErrorListener<ErrorRecorder> (&r, [&] (ErrorRecorder& rec, NodeBase* node, Error e)
    {
        // Once false, the flag stays false, so one call on a wrong thread is enough to fail the
        // test.
        calledOnMessageThread = calledOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        rec.record (node, e);
    }, false);

    std::atomic<bool> done { false };
    std::thread writer ([&]
    {
        for (int i = 0; i < 200; ++i)
        {
            // The codes cycle through 1 to 5: i = 0 gives 1, i = 4 gives 5 and i = 5 gives 1
            // again. Each add is undone by the next line, so code 19 after the loop makes a fresh
            // entry and is the last change.
            eh.addError (a, Error { (uint32_t) (1 + i % 5), 0, 0 });
            eh.removeError (a, (uint32_t) (1 + i % 5));
        }

        eh.addError (a, Error { 19, 0, 0 });
        done = true;
    });

    // the message thread delivers while the writer records
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return done.load() && r.code == 19u; }, 5000));
    writer.join();

    EXPECT_TRUE (calledOnMessageThread);
    EXPECT_EQ (r.node, a);
}

// The editor reads a node's error while it paints, on the message thread, as the thread that
// builds or prepares the network records and clears errors.
TEST (NetworkErrorHandlerConcurrency, MessagesReadWhileAnotherThreadRecordsAndClearsErrors)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("net");
    auto* a = dynamic_cast<NodeBase*> (n->create ("core.gain", "a").getObject());
    auto* b = dynamic_cast<NodeBase*> (n->create ("core.gain", "b").getObject());
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    auto& eh = n->getErrorHandler();

    std::atomic<bool> done { false };
    std::thread writer ([&]
    {
        for (int i = 0; i < 2000; ++i)
        {
            // entries come and go, so the list grows and shrinks under the reader
            eh.addError (a, Error { 18, 0, 0 }, "custom text " + juce::String (i));
            // Node a gets no code but 18 and node b none but 15, which fixes what the reader may
            // see.
            eh.addError (b, Error { 15, 0, 0 });
            eh.removeError (a, 18);
            // Without a code, the removal applies to whatever error b has.
            eh.removeError (b);
        }

        done = true;
    });

    int readsWithText = 0;

    while (! done.load())
    {
        // The two reads are separate calls about different nodes, and the writer may run between
        // them, so each result is checked by itself.
        const auto message = eh.getErrorMessageForNode (b);
        const auto e = eh.getErrorForNode (a);

        if (message.isNotEmpty())
            ++readsWithText;

        EXPECT_TRUE (e.code == 0 || e.code == 18);
        // A message must be either empty or complete from its name prefix on.
        EXPECT_TRUE (message.isEmpty() || message.startsWith ("b - ")) << message;
        juce::ignoreUnused (eh.getNumEntries());
    }

    writer.join();
    // Each round of the writer removes both entries again, so none is left after the join.
    EXPECT_EQ (eh.getNumEntries(), 0);
    juce::ignoreUnused (readsWithText);
}
