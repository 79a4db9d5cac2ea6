/*
 * Sends a gesture and a value through the MainController interface and checks what a host listener
 * hears. HostRecorder plays the host: registered on the processor, it stores values and gesture
 * events in two separate lists for the assertions.
 */
#include <gtest/gtest.h>

#include "tests/support/TestInstrumentProcessor.h"

namespace orvo
{

namespace
{
/** The instrument's processor with one host parameter. */
class ProcessorController  : public testing::TestInstrumentProcessor
{
public:
    ProcessorController()
    {
        // The processor takes ownership of the parameter, which the test reaches as index 0.
        addParameter (new juce::AudioParameterFloat ("gain", "Gain", 0.0f, 1.0f, 0.5f));
    }
};

struct HostRecorder  : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override  { changes.add ({ index, value }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override              {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override     { events.add ("begin " + juce::String (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override       { events.add ("end " + juce::String (index)); }

    juce::Array<std::pair<int, float>> changes;
    juce::StringArray events;
};
}

TEST (MainControllerParameters, GesturesAndValuesReachTheHost)
{
    ProcessorController pc;
    HostRecorder host;
    pc.addListener (&host);

    MainController& mc = pc;
    mc.beginParameterGesture (0);
    // 0.25 differs from the starting value of 0.5, so there is a real change to report.
    mc.setPluginParameter (0, 0.25f);
    mc.endParameterGesture (0);

    EXPECT_EQ (host.events, juce::StringArray ({ "begin 0", "end 0" }));
    ASSERT_EQ (host.changes.size(), 1);
    EXPECT_EQ (host.changes[0].first, 0);
    EXPECT_FLOAT_EQ (host.changes[0].second, 0.25f);

    // Indexes without a parameter are ignored.
    mc.setPluginParameter (5, 1.0f);
    EXPECT_EQ (host.changes.size(), 1);

    // host is declared after pc and so destroyed first; it has to leave the listener list before
    // that.
    pc.removeListener (&host);
}

} // namespace orvo
