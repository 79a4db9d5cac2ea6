#pragma once

#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/processors/modulators/TimeVariantModulator.h"
#include "scripting/processors/modules/ScriptModule.h"

#include <array>

namespace orvo
{

/** A monophonic time-variant modulator whose block of control-rate values is written by its
    script's "processBlock" callback, which gets the chain's value buffer as a buffer object.
    The generator's events reach "onNoteOn", "onNoteOff" and "onController"; "prepareToPlay"
    tells the script the settings. The network path comes with the node graph.
*/
class JavascriptTimeVariantModulator  : public ScriptModule,
                                        public TimeVariantModulator
{
public:
    enum Callback { onInit = 0, prepareToPlayCallback, processBlockCallback, onNoteOn, onNoteOff, onController, onControl, numCallbacks };

    JavascriptTimeVariantModulator (MainController* mc, const juce::String& id, int modulationMode);
    ~JavascriptTimeVariantModulator() override;

    void registerRuntimeTargets (lattix::OpaqueNode* node, bool shouldBeRegistered) override  { offerRuntimeSources (node, shouldBeRegistered); }

    static juce::Identifier getClassType()                     { return "ScriptTimeVariantModulator"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Script Time Variant Modulator"; }
    juce::String getDescription() const override               { return "Creates a scriptable monophonic modulation signal."; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Path getIcon() const override                        { return createScriptIcon(); }

    Processor* getChildProcessor (int) override                { return nullptr; }
    const Processor* getChildProcessor (int) const override    { return nullptr; }
    int getNumChildProcessors() const override                 { return 0; }

    //==============================================================================
    void registerApiClasses() override;
    void postCompileCallback() override;
    int getControlCallbackIndex() const override               { return onControl; }
    bool isPolyphonic() const override                         { return false; }

    //==============================================================================
    float getAttribute (int index) const override              { return getScriptAttribute (index); }
    float getDefaultValue (int) const override                 { return 1.0f; }
    juce::Identifier getParameterId (int index) const override { return getIdentifierForParameterIndex (index); }
    int getParameterIndex (const juce::Identifier& id) const override  { return getNetworkOrScriptParameterIndex (id); }
    int getNumParameters() const override                      { return getNumNetworkOrScriptParameters(); }
    int getNumAttributes() const override                      { return getNumScriptAttributes(); }

    //==============================================================================
    /** Points the script's buffer at the value buffer and runs "prepareToPlay". */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    /** Shows the event to the Message and Synth objects and runs the note and controller
        callbacks. Audio thread.
    */
    void handleEvent (const OrvoEvent& e) override;

    /** Hands the block's values to "processBlock" while the last result is a success; else
        the values stay as they are. Audio thread: only the buffer's pointer changes.
    */
    void calculateBlock (int startSample, int numSamples) override;

    //==============================================================================
    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

protected:
    void applyAttribute (int index, float newValue) override   { setScriptAttribute (index, newValue); }

private:
    /** Audio thread, with the network: the releases it missed, in their order. */
    void handOverOwedReleases (lattix::DspNetwork& n) noexcept;

    juce::VariantBuffer::Ptr buffer;

    // Note-offs and all-notes-offs that met another thread's edit of the network: the network
    // gets them before its next event or block, or it would hold its notes for good. Audio
    // thread only.
    static constexpr int maxOwedReleases = 32;
    std::array<OrvoEvent, maxOwedReleases> owedReleases;
    int numOwedReleases = 0;
    juce::var bufferVar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JavascriptTimeVariantModulator)
};

} // namespace orvo
