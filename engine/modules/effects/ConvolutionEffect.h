#pragma once

#include "engine/modules/dsp/ConvolutionEffectBase.h"
#include "engine/processors/base/AudioSampleProcessor.h"
#include "engine/processors/base/DeferredAttribute.h"
#include "engine/processors/effects/MasterEffectProcessor.h"

namespace orvo
{

/** The convolution reverb: a master effect that convolves its input with an impulse response
    loaded from an audio file.

    A thin module around ConvolutionEffectBase: the impulse is the module's audio-file data
    object (with its sample range, pooled loading and stored reference), ten attributes map
    onto the engine and each block goes to it. Every change of the file prepares the impulse
    again on the thread that made it.
*/
class ConvolutionEffect  : public MasterEffectProcessor,
                           public AudioSampleProcessor,
                           public ComplexDataUIUpdaterBase::EventListener,
                           public ConvolutionEffectBase
{
public:
    enum Parameters
    {
        DryGain = 0,            ///< dB, -100 and below silent
        WetGain,                ///< dB
        Latency,                ///< samples, stored only
        ImpulseLength,          ///< prepares the impulse again; always reads 1
        ProcessInput,           ///< on at 0.5 and above
        UseBackgroundThread,    ///< on above 0.5
        Predelay,               ///< ms
        HiCut,                  ///< Hz
        Damping,                ///< dB reached at the impulse's end
        FFTType,                ///< stored only; 5 is ignored
        numParameters
    };

    ConvolutionEffect (MainController* mc, const juce::String& id);
    ~ConvolutionEffect() override;

    static juce::Identifier getClassType()                  { return "Convolution"; }

    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "Convolution Reverb"; }
    juce::String getDescription() const override            { return "A convolution reverb effect."; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }

    //==============================================================================
    /** Gains in dB, an index past the attributes reads 1. */
    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void applyAttribute (int index, float newValue) override;

    bool hasTail() const override                           { return true; }
    bool canSuspendOnSilence() const override               { return true; }

    //==============================================================================
    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** Audio thread: the engine processes the routed channels in place. */
    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    /** Called when the soft bypass has faded out. */
    void clearEffectState() override                        { ConvolutionEffectBase::reset(); }

    /** The effect state, the ten attributes and the impulse file's reference and range. */
    juce::ValueTree exportState() const override;

    /** A missing Predelay, HiCut or FFTType restores its default, any other missing
        attribute 0.
    */
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    //==============================================================================
    MultiChannelAudioBuffer& getImpulseBufferBase() override                { return getBuffer(); }
    const MultiChannelAudioBuffer& getImpulseBufferBase() const override    { return getBuffer(); }

    /** A new file prepares the impulse at once on the thread that loaded it. */
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue) override;

private:
    // The attributes whose change reloads the impulse or waits for the convolvers' thread.
    DeferredAttribute latencySetting, impulseLengthSetting, backgroundThreadSetting, hiCutSetting, dampingSetting, fftTypeSetting;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolutionEffect)
};

} // namespace orvo
