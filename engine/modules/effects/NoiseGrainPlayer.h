#pragma once

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/processors/effects/VoiceEffectProcessor.h"

#include <vector>

namespace orvo
{

//==============================================================================
/** A voice effect that adds granular noise to each voice: grains start from noise slices at a
    modulated position, with a random jitter of their read position.

    The slices come from a spectral noise analysis of the effect's audio file, rebuilt on the
    sample-loading thread whenever the file or "GrainSize" changes; grains are read at the
    ratio of the processing rate to the file's rate, and the voice started last shows its
    position in the file.
*/
class NoiseGrainPlayer  : public VoiceEffectProcessor,
                          public ProcessorWithStaticExternalData,
                          public ComplexDataUIUpdaterBase::EventListener
{
public:
    enum Parameters
    {
        Position = 0,
        Mix,
        WhiteNoise,
        GrainSize,
        numParameters
    };

    enum InternalChains
    {
        TableIndexModulation = 0,
        TableIndexBipolar,
        numInternalChains
    };

    static constexpr int maxVoices = 256;
    static constexpr int numGrainsPerVoice = 8;

    using SliceList = std::vector<juce::AudioSampleBuffer>;

    static juce::Identifier getClassType()                  { return "NoiseGrainPlayer"; }

    NoiseGrainPlayer (MainController* mc, const juce::String& id, int numVoices);
    ~NoiseGrainPlayer() override;

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "Noise Grain Player"; }
    juce::String getDescription() const override            { return "A granular synthesiser for residual noise playback"; }

    bool hasTail() const override                           { return false; }
    bool canSuspendOnSilence() const override               { return false; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;

    /** "GrainSize" is truncated, limited to 1 ... 6 and rebuilds the slices. */
    void applyAttribute (int index, float newValue) override;

    ModulationDisplayValue::QueryFunction::Ptr getModulationQueryFunction (int) const override  { return nullptr; }

    /** The audio file the slices are analysed from (index 0; null for others). */
    MultiChannelAudioBuffer* getAudioFile (int index) override;

    /** A new file rebuilds the slices; display positions are ignored. */
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue) override;

    void prepareToPlay (double newSampleRate, int newBlockSize) override;
    void startVoiceInChains (int voiceIndex, const OrvoEvent& e) override;
    void renderNextBlock (juce::AudioSampleBuffer&, int, int) override  {}

    /** Audio thread: only try-locks the slices and leaves the voice alone while they change. */
    void applyEffect (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportState() const override;

    /** Missing keys take the values a new effect starts with. */
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    //==============================================================================
    /** Analyses the audio file into slices and installs them; the kill-state job's body. */
    void rebuildSlices();

    /** Installs slices under the write lock; the old list is freed after it. Not on the
        audio thread.
    */
    void setSlices (SliceList newSlices);

    int getGrainLength() const noexcept                     { return grainLength; }

    /** The processing rate over the file's rate: how far a grain reads per output sample. */
    double getSpeedRatio() const noexcept                   { return speedRatio; }

private:
    struct Grain
    {
        const juce::AudioSampleBuffer* slice = nullptr;
        double readPosition = 0.0;
        double jitter = 0.0;
        juce::Random random;
    };

    struct VoiceState
    {
        Grain grains[numGrainsPerVoice];
        double grainLength = 0.0;
        double voiceCounter = 0.0;
        int lastSlice = -1;
        int lastGrainIndex = -1;
        float jitter = 0.0f;
    };

    void requestRebuild();
    void refreshVoiceGrainData() noexcept;

    // Set on the message thread while the render reads them.
    std::atomic<float> position { 0.0f };
    std::atomic<float> mix { 1.0f };
    std::atomic<float> whiteNoise { 0.0f };
    std::atomic<int> grainSize { 6 };

    double speedRatio = 1.0;
    SliceList slices;
    int grainLength = 0;
    mutable SpinReadWriteLock dataLock;
    int lastStartedVoice = -1;
    std::atomic<bool> rebuildPending { false };
    std::vector<VoiceState> voiceStates;
    juce::Random systemRandom;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoiseGrainPlayer)
};

} // namespace orvo
