#pragma once

#include "engine/processors/chains/FactoryType.h"
#include "engine/processors/effects/HotswappableProcessor.h"
#include "engine/processors/effects/MasterEffectProcessor.h"

#include <atomic>

namespace orvo
{

//==============================================================================
/** A master effect that holds one other master effect and exchanges it while the instrument
    plays. Rendering, events and bypass go to the held effect; the slot has no parameters.

    The new effect is built and prepared on the caller's thread; taking the old one out and
    putting the new one in are two steps, each under the audio lock, so the audio thread sees
    the old effect, none or the new one. A removed effect is deleted through the controller's
    asynchronous removal, never on the audio thread.
*/
class SlotFX  : public MasterEffectProcessor,
                public HotswappableProcessor
{
public:
    /** Keeps polyphonic effects, the routing matrix and nested slots out of a slot. */
    class Constrainer  : public FactoryType::Constrainer
    {
    public:
        bool isTypePermitted (const juce::Identifier& typeId) const override;
        juce::String getDescription() const override        { return "No poly FX"; }
    };

    static juce::Identifier getClassType()                  { return "SlotFX"; }

    SlotFX (MainController* mc, const juce::String& id);
    ~SlotFX() override;

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "Effect Slot"; }
    juce::String getDescription() const override            { return "A placeholder for another effect that can be swapped dynamically."; }

    float getAttribute (int) const override                 { return -1.0f; }
    void applyAttribute (int, float) override               {}
    ModulationDisplayValue::QueryFunction::Ptr getModulationQueryFunction (int) const override  { return nullptr; }

    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override              { return 1; }

    //==============================================================================
    bool setEffect (const juce::String& typeId, bool synchronously) override;
    bool swap (HotswappableProcessor* other) override;
    void clearEffect() override;

    juce::StringArray getModuleList() const override        { return effectList; }
    const Processor* getCurrentEffect() const override;
    Processor* getCurrentEffect() override;
    juce::String getCurrentEffectId() const override;

    /** True while the held effect is the empty effect. */
    bool isClearNow() const noexcept                        { return isClear; }

    /** True while the held effect is a script effect. Any thread. */
    bool holdsScriptEffect() const noexcept                 { return hasScriptEffect.load(); }

    //==============================================================================
    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** Hands the buffer to the held effect (a two-channel view when the routing picks two of
        more channels). Audio thread.
    */
    void processWholeBuffer (juce::AudioSampleBuffer& buffer) override;
    void applyEffect (juce::AudioSampleBuffer&, int, int) override  {}

    void handleEvent (const OrvoEvent& e) override;
    void startVoiceInChains() override;
    void stopVoiceInChains() override;
    void resetChains() override;

    void clearEffectState() override;
    void applyBypassToFade() override;
    bool hasTail() const override;
    bool isFadedBypassComplete() const override;
    void setFadedBypass (bool shouldBeBypassed, bool smooth) override;

    /** The held effect is written as the slot's only child. */
    juce::ValueTree exportState() const override;

    /** Loads the type of the first stored child and restores it from that child. */
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

private:
    /** True when the held effect takes part in rendering and events. */
    bool isForwarding() const noexcept;

    /** Takes the held effect out under the locks and hands it to the asynchronous removal. */
    void removeWrappedEffect();

    /** Prepares and names a new effect, then installs it under the locks. */
    void installEffect (std::unique_ptr<MasterEffectProcessor> newEffect);

    int currentIndex = -1;
    juce::StringArray effectList;
    bool isClear = true;
    // Read by the audio thread and by views while another thread installs or swaps effects.
    std::atomic<bool> hasScriptEffect { false };
    std::unique_ptr<MasterEffectProcessor> wrappedEffect;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotFX)
};

} // namespace orvo
