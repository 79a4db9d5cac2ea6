#pragma once

#include "app/frontend/OutputDelayLine.h"
#include "engine/main_controller/presets/OrvoPluginParameterBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace orvo
{

class MainController;

//==============================================================================
/** The part of the instrument's audio processor that the host sees as parameters and
    latency.

    It builds the host parameters from the controller's custom automation slots that are
    exposed to the host, orders them with the user-preset handler's sort function, puts them
    into named groups and numbers them in the order of the parameter tree. It delays its
    output by the latency it reports, and passes the host's offline mode to the sample
    manager. The front end's processor derives from it, so it is built before the controller.
*/
class PluginParameterAudioProcessor  : public juce::AudioProcessor
{
public:
    explicit PluginParameterAudioProcessor (const BusesProperties& ioLayouts);
    ~PluginParameterAudioProcessor() override;

    //==============================================================================
    /** Builds the host parameters: one per custom automation slot exposed to the host, in
        slot order, then the scripted ones; sorts, groups and numbers them. Parameters built
        before are detached and replaced, so it must run before a host has seen them (the
        front end calls it once, at the end of its construction). Message thread.
    */
    void createHostParameters (MainController& mc);

    /** Detaches every host parameter from its engine source. */
    void deactivateHostParameters();

    /** Puts the parameter into the tree: into the top level without a group name, else into
        the first sub-group of that name, created at the end when there is none.
    */
    static void addToGroup (juce::AudioProcessorParameterGroup& tree,
                            const juce::String& groupName,
                            std::unique_ptr<juce::AudioProcessorParameter> parameter);

    //==============================================================================
    /** Stores the offline mode as the sample manager's request (the audio callback applies
        it), then passes it on to JUCE.
    */
    void setNonRealtime (bool isNonRealtime) noexcept override;

    /** Delays every output channel by the reported latency (nothing while it is 0). Audio
        thread: no allocation; holds the delay lines' spin locks.
    */
    void delayOutput (juce::AudioBuffer<float>& buffer) noexcept;

private:
    /** A host parameter as it is built, with its engine side. */
    struct NewParameter
    {
        std::unique_ptr<juce::AudioProcessorParameter> parameter;
        OrvoPluginParameterBase* base = nullptr;
    };

    /** Appends one host parameter for every component of the front interface whose
        "isPluginParameter" is set and whose value a host can automate, in component order.
    */
    static void setScriptedPluginParameters (MainController& mc, std::vector<NewParameter>& list);

    /** Hears the processor's own latency changes. */
    struct LatencyWatcher  : public juce::AudioProcessorListener
    {
        explicit LatencyWatcher (PluginParameterAudioProcessor& p) : processor (p) {}

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

        PluginParameterAudioProcessor& processor;
    };

    /** Builds new delay lines for the latency (none for 0). */
    void rebuildOutputDelays (int latency);

    LatencyWatcher latencyWatcher { *this };

    juce::SpinLock delayLineLock;
    juce::OwnedArray<OutputDelayLine> outputDelayLines;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginParameterAudioProcessor)
};

} // namespace orvo
