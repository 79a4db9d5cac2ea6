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
    EXPECT_EQ (listener.calls, juce::StringArray ({ "selected first.dsp", "compiled  ok", "selected first.dsp", "compiled  ok" }))
        << "each add reports the state, the listener is kept once";

    listener.calls.clear();
    manager.selectFile (juce::File::getCurrentWorkingDirectory().getChildFile ("quiet.dsp"), false);
    manager.selectFile (juce::File::getCurrentWorkingDirectory().getChildFile ("second.dsp"), true);
    manager.notifyCompiled();
    EXPECT_EQ (listener.calls, juce::StringArray ({ "selected second.dsp", "compiled  ok" }));

    listener.calls.clear();
    manager.removeListener (&listener);
    manager.selectFile (juce::File::getCurrentWorkingDirectory().getChildFile ("third.dsp"), true);
    manager.notifyCompiled();
    EXPECT_TRUE (listener.calls.isEmpty());
    EXPECT_EQ (manager.getSelectedFile().getFileName(), "third.dsp");
}
