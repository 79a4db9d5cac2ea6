#include <gtest/gtest.h>

#include "tests/engine/main_controller/support/SpineTestController.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvo
{

namespace
{
/** A controller that is also an audio processor, the way the instrument's processor is. */
class ProcessorController  : public juce::AudioProcessor,
                             public testing::SpineTestController
{
public:
    ProcessorController()
    {
        addParameter (new juce::AudioParameterFloat ("gain", "Gain", 0.0f, 1.0f, 0.5f));
    }

    const juce::String getName() const override                        { return "test"; }
    void prepareToPlay (double, int) override                          {}
    void releaseResources() override                                   {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override                       { return 0.0; }
    bool acceptsMidi() const override                                  { return true; }
    bool producesMidi() const override                                 { return false; }
    juce::AudioProcessorEditor* createEditor() override                { return nullptr; }
    bool hasEditor() const override                                    { return false; }
    int getNumPrograms() override                                      { return 1; }
    int getCurrentProgram() override                                   { return 0; }
    void setCurrentProgram (int) override                              {}
    const juce::String getProgramName (int) override                   { return {}; }
    void changeProgramName (int, const juce::String&) override         {}
    void getStateInformation (juce::MemoryBlock&) override             {}
    void setStateInformation (const void*, int) override               {}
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
    mc.setPluginParameter (0, 0.25f);
    mc.endParameterGesture (0);

    EXPECT_EQ (host.events, juce::StringArray ({ "begin 0", "end 0" }));
    ASSERT_EQ (host.changes.size(), 1);
    EXPECT_EQ (host.changes[0].first, 0);
    EXPECT_FLOAT_EQ (host.changes[0].second, 0.25f);

    // Indexes without a parameter are ignored.
    mc.setPluginParameter (5, 1.0f);
    EXPECT_EQ (host.changes.size(), 1);

    pc.removeListener (&host);
}

} // namespace orvo
