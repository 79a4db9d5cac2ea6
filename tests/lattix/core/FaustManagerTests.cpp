/*
 * Checks how the Faust manager passes file selections and compile runs to its listeners. Listeners
 * write each call into a string list, and comparing the whole list checks order and absence as
 * well as content. A compile goes through three passes over the listeners: an announcement, the
 * compiling itself, and the report of the result. Adding a listener already triggers calls, so
 * tests clear the list before the part they examine.
 */
#include "lattix/core/FaustManager.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;

namespace
{
struct RecordingListener  : public DspNetwork::FaustManager::FaustListener
{
    void onFileSelected (const juce::File& f) override                          { calls.add ("selected " + f.getFileName()); }
    void onCompiled (const juce::File& f, const juce::Result& r) override       { calls.add ("compiled " + f.getFileName() + (r.wasOk() ? " ok" : " failed")); }

    juce::StringArray calls;
};
} // namespace

TEST (FaustManager, ANewListenerHearsTheCurrentStateAndLaterSelectionsOnlyWhenNotified)
{
    nettest::TestNetworkHolder holder;
    auto& manager = holder.getOrCreate ("net")->getFaustManager();

    manager.selectFile (juce::File::getCurrentWorkingDirectory().getChildFile ("first.dsp"), false);

    RecordingListener listener;
    manager.addListener (&listener);
    manager.addListener (&listener);
    // Nothing has been compiled yet, so the file is empty and the result is ok. The empty name
    // leaves two spaces in "compiled  ok".
    EXPECT_EQ (listener.calls, juce::StringArray ({ "selected first.dsp", "compiled  ok", "selected first.dsp", "compiled  ok" }))
        << "each add reports the state, the listener is kept once";

    listener.calls.clear();
    // Selected without notifying, so "quiet.dsp" must be missing from the list below.
    manager.selectFile (juce::File::getCurrentWorkingDirectory().getChildFile ("quiet.dsp"), false);
    manager.selectFile (juce::File::getCurrentWorkingDirectory().getChildFile ("second.dsp"), true);
    manager.notifyCompiled();
    EXPECT_EQ (listener.calls, juce::StringArray ({ "selected second.dsp", "compiled  ok" }));

    listener.calls.clear();
    manager.removeListener (&listener);
    manager.selectFile (juce::File::getCurrentWorkingDirectory().getChildFile ("third.dsp"), true);
    manager.notifyCompiled();
    EXPECT_TRUE (listener.calls.isEmpty());
    // The selection is stored whether or not a listener is there to hear of it.
    EXPECT_EQ (manager.getSelectedFile().getFileName(), "third.dsp");
}

namespace
{
/** A listener that compiles with a fixed outcome and logs every call into a shared list. */
struct CompilingListener  : public DspNetwork::FaustManager::FaustListener
{
    CompilingListener (juce::String n, juce::StringArray& l, juce::Result r) : name (n), log (l), outcome (r) {}

    void onBeforeCompile (const juce::File& f) override     { log.add (name + " before " + f.getFileName()); }

    juce::Result compileFile (const juce::File& f) override
    {
        log.add (name + " compiles " + f.getFileName());
        return outcome;
    }

    void onCompiled (const juce::File& f, const juce::Result& r) override
    {
        log.add (name + " compiled " + f.getFileName() + " " + (r.wasOk() ? "ok" : r.getErrorMessage()));
    }

    juce::String name;
    // A reference to one list shared by several listeners, so their calls appear in the order they
    // were made. The list must outlive them.
    juce::StringArray& log;
    juce::Result outcome;
};
} // namespace

TEST (FaustManager, ACompileAsksEveryListenerInTurnAndStopsAtTheFirstFailure)
{
    nettest::TestNetworkHolder holder;
    auto& manager = holder.getOrCreate ("net")->getFaustManager();
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile ("voice.dsp");

    juce::StringArray log;
    CompilingListener a ("a", log, juce::Result::ok()), b ("b", log, juce::Result::fail ("b broke")),
                      c ("c", log, juce::Result::ok());

    for (auto* l : { &a, &b, &c })
        manager.addListener (l);

    log.clear();

    // without a controller the job runs at once; the result reaches the listeners on the
    // message thread, which this is
    manager.startCompile (file, true);

    // The failure of b ends the compile pass, so c is not asked to compile. The other two passes
    // still reach c, and all three are told b's result.
    EXPECT_EQ (log, juce::StringArray ({ "a before voice.dsp", "b before voice.dsp", "c before voice.dsp",
                                         "a compiles voice.dsp", "b compiles voice.dsp",
                                         "a compiled voice.dsp b broke", "b compiled voice.dsp b broke",
                                         "c compiled voice.dsp b broke" }));
    EXPECT_EQ (manager.getLastResult().getErrorMessage(), "b broke");
    EXPECT_EQ (manager.getCompiledFile(), file);

    // a new compile starts from a good result; without notify nobody hears of it
    manager.removeListener (&b);
    log.clear();
    manager.startCompile (file, false);

    EXPECT_TRUE (manager.getLastResult().wasOk());
    // Without notify the last pass is missing, while the announcement and the compiling still take
    // place. With b removed, c gets its turn.
    EXPECT_EQ (log, juce::StringArray ({ "a before voice.dsp", "c before voice.dsp",
                                         "a compiles voice.dsp", "c compiles voice.dsp" }));
}
