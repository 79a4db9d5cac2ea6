#pragma once

#include "app/frontend/PluginParameterAudioProcessor.h"
#include "engine/main_controller/MainController.h"
#include "ui/controls/AudioProcessorDriver.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace orvo
{

class ModulatorSynthChain;
struct EmbeddedResources;

/** The instrument as the host (or the standalone holder) sees it: a JUCE audio processor that
    is itself the main controller and the global setting store.

    It builds the whole instrument at construction: the main synth chain "Master Chain", the
    global settings and the module tree from the project's preset. Host blocks go through the
    controller's block-size adapter; the host state is the controller's "ControlData" tree. In
    the plug-in the device manager and the player are null.
*/
class FrontendProcessor  : public PluginParameterAudioProcessor,
                           public AudioProcessorDriver,
                           public MainController
{
public:
    /** Applies the wanted suspension state of the interface updates once, 500 ms after the
        last editor closed.
    */
    class SuspendUpdater  : public juce::Timer
    {
    public:
        explicit SuspendUpdater (FrontendProcessor& owner) noexcept  : processor (owner) {}

        void timerCallback() override;

    private:
        FrontendProcessor& processor;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuspendUpdater)
    };

    /** Builds the instrument from the module-tree preset (a "Processor" tree or a tree that
        holds one; an invalid tree leaves the main chain empty) and, when given, the project's
        other embedded resources, which are restored before the module tree is built.
    */
    FrontendProcessor (const juce::ValueTree& modulePreset,
                       juce::AudioDeviceManager* deviceManagerToUse = nullptr,
                       juce::AudioProcessorPlayer* playerToUse = nullptr,
                       const EmbeddedResources* resources = nullptr);

    /** Shuts the engine down and clears the module tree before the controller's services go. */
    ~FrontendProcessor() override;

    //==============================================================================
    ModulatorSynthChain* getMainSynthChain() override;
    const ModulatorSynthChain* getMainSynthChain() const override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;

    /** Renders the host block through the block-size adapter. Audio thread: no allocation, no
        locks beyond the controller's try-lock.
    */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** While the host bypasses the instrument it hears silence, but the voices still hear
        the releases (note-offs, sustain pedal releases, all-notes-off and all-sound-off), so
        that no note let go during the bypass sounds on after it. Other MIDI is dropped.
        Audio thread: allocates nothing.
    */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    void releaseResources() override {}

    /** No input buses; one stereo output. */
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    //==============================================================================
    /** Appends the host state ("ControlData") with the current program number. */
    void getStateInformation (juce::MemoryBlock& destination) override;

    /** Restores a host state written by getStateInformation(); data that is no "ControlData"
        tree changes nothing.
    */
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** The editor count: interface updates are resumed at once when the first editor opens and
        suspended 500 ms after the last one closed.
    */
    void incActiveEditors();
    void decActiveEditors();
    int getNumActiveEditors() const noexcept                    { return numActiveEditors; }

    /** The root tile layout (JSON text) that the last editor showed when it closed; empty
        before one closed. The next editor restores it. Message thread.
    */
    const juce::String& getStoredEditorLayout() const noexcept  { return storedEditorLayout; }
    void setStoredEditorLayout (const juce::String& layoutJson) { storedEditorLayout = layoutJson; }

    //==============================================================================
    const juce::String getName() const override;
    /** How long the instrument rings after its last note-off: the longest release of the
        voices' gain envelopes, plus an allowance for the master effects that ring on after it
        (reverbs and delays report no tail of their own). Any thread.
    */
    double getTailLengthSeconds() const override;
    static constexpr double masterEffectTailSeconds = 1.0;
    bool acceptsMidi() const override                           { return true; }
    bool producesMidi() const override                          { return true; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override                             { return true; }

    int getNumPrograms() override                               { return 1; }
    int getCurrentProgram() override                            { return currentProgram; }
    void setCurrentProgram (int index) override                 { currentProgram = index; }
    const juce::String getProgramName (int) override            { return {}; }
    void changeProgramName (int, const juce::String&) override  {}

    //==============================================================================
    static constexpr const char* mainChainId = "Master Chain";
    static constexpr int numMainChainVoices = 256;
    static constexpr int suspendDelayMs = 500;

private:
    /** Installs the interface hooks the controller base uses while it is built, and answers
        the stereo output bus.
    */
    static BusesProperties installHooksAndGetBuses();

    /** Suspends or resumes the interface updates of the module tree and the pooled updater
        when they are not in the wanted state already. Message thread.
    */
    void applySuspendState();

    void restoreHostState (const juce::ValueTree& state);

    juce::AudioProcessorPlayer* const standalonePlayer;

    /** The releases of a bypassed block; its room is reserved when the host prepares. */
    juce::MidiBuffer bypassedReleases;
    static constexpr int bypassedReleaseBytes = 8192;
    std::unique_ptr<ModulatorSynthChain> mainChain;

    int currentProgram = 0;
    int numActiveEditors = 0;
    juce::String storedEditorLayout;
    bool updatesShouldBeSuspended = false;
    SuspendUpdater suspendUpdater { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrontendProcessor)
};

} // namespace orvo
