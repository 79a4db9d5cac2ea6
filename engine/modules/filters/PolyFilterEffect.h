#pragma once

#include "engine/foundation/complex_data/FilterDataObject.h"
#include "engine/modules/filters/FilterBank.h"
#include "engine/modules/filters/FilterEffect.h"
#include "engine/modules/filters/ProcessorWithCustomFilterStatistics.h"
#include "engine/processors/base/DeferredAttribute.h"
#include "engine/processors/base/filter_base.h"
#include "engine/processors/chains/Chain.h"
#include "engine/processors/effects/VoiceEffectProcessor.h"

#include <atomic>
#include <vector>

namespace orvo
{

//==============================================================================
/** The engine's main filter module: a voice effect of a sound generator with modulation
    chains for frequency, gain, bipolar frequency and Q.

    While any of its chains holds polyphonic modulators it filters every voice with a filter
    of its own; otherwise it filters the generator's summed output with one filter, which
    saves the per-voice cost. That single filter keeps running for 32 blocks after the last
    voice rendered, so the tails of released notes ring out filtered. It hands its response
    to filter graphs through its filter data object, and its one band (gain, frequency and
    Q, the first three attributes) to draggable filter displays through its statistics.
*/
class PolyFilterEffect  : public VoiceEffectProcessor,
                          public FilterEffect,
                          public Chain::Handler::Listener,
                          public lattix::data::filter_base,
                          public ProcessorWithCustomFilterStatistics
{
public:
    enum Parameters
    {
        Gain = 0,
        Frequency,
        Q,
        Mode,
        Quality,
        BipolarIntensity,
        numEffectParameters
    };

    enum InternalChains
    {
        FrequencyChain = 0,
        GainChain,
        BipolarFrequencyChain,
        ResonanceChain,
        numInternalChains
    };

    /** Blocks that the summed output stays filtered after the last voice sub-block. */
    static constexpr int blocksAfterLastVoice = 32;

    PolyFilterEffect (MainController* mc, const juce::String& id, int numVoices);
    ~PolyFilterEffect() override;

    static juce::Identifier getClassType()          { return "PolyphonicFilter"; }
    juce::Identifier getType() const override       { return getClassType(); }
    juce::String getName() const override           { return "Filter"; }
    juce::String getDescription() const override    { return "The filter module of ORVO."; }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }

    //==============================================================================
    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;

    /** Every setting tells the filter displays once a statistics object exists. */
    void applyAttribute (int index, float newValue) override;

    /** The base state, then the six attributes under their ids. */
    juce::ValueTree exportState() const override;

    /** The base state, then the six attributes in index order; a missing one takes its
        default, so an old or hand-made state never turns the filter into a 20 Hz low-pass.
    */
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    ModulationDisplayValue::QueryFunction::Ptr getModulationQueryFunction (int chainIndex) const override;

    //==============================================================================
    bool hasTail() const override                   { return false; }

    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** The monophonic road: filters the summed output on a 64-sample raster carried across
        calls. Audio thread.
    */
    void renderNextBlock (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    /** The per-voice road, called for each voice in sub-blocks of at most 64 samples. Audio
        thread.
    */
    void applyEffect (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    void startVoiceInChains (int voiceIndex, const OrvoEvent& e) override;

    //==============================================================================
    /** Follows the chains' contents: per-voice filtering while any holds polyphonic
        modulators.
    */
    void processorChanged (Chain::Handler::EventType eventType, Processor* processor) override;

    /** True while any chain holds active polyphonic modulators. */
    bool isPolyphonic() const noexcept              { return polyphonic.load(); }

    /** The response to draw in a filter graph: the display voice's filter while filtering
        per voice, else the single filter's.
    */
    juce::IIRCoefficients getFilterCoefficients() const override;

    /** The current response as the filter data object draws it. */
    FilterDataObject::DisplayCoefficients getDisplayCoefficients() override;

    /** The text the chain shows for its value x: the frequency it reaches for the frequency
        chains, the gain in dB for the gain chain.
    */
    juce::String getModulationValueText (int chainIndex, float x) const;

    const FilterBank& getPolyBank() const noexcept  { return polyBank; }
    const FilterBank& getMonoBank() const noexcept  { return monoBank; }

private:
    struct ModulationValues
    {
        double frequencyModulation = 1.0;
        double bipolar = 0.0;
        double gainModulation = 1.0;
        double qModulation = 1.0;
        float rawGain = 1.0f;
        float displayFrequency = 0.0f;
    };

    /** The chains' values at the sample of the voice (voice 0 on the monophonic road). */
    ModulationValues computeModulationValues (int sample, bool perVoice) noexcept;

    void updatePolyphonicFlag();
    void applyFilterAttribute (int index, float newValue);

    /** Tells the filter graph that the response moved; audio thread, wait-free. */
    void sendDisplayIndexMessage() noexcept;
    void forwardToBanks (int index);

    FilterBank polyBank;
    FilterBank monoBank;

    // Set on the message thread while the render reads them; the bipolar smoother takes its
    // new target on the audio thread.
    std::atomic<float> gainDb { 0.0f };
    std::atomic<float> frequency { 20000.0f };
    std::atomic<float> q { 1.0f };
    std::atomic<int> mode { FilterBank::StateVariableLP };     // the mode the banks run
    DeferredAttribute modeSetting;                              // the mode last set, perhaps still waiting
    std::atomic<int> quality { 256 };
    std::atomic<float> bipolarIntensity { 0.0f };

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bipolarSmoother;

    std::atomic<bool> polyphonic { false };
    bool voiceStarted = false;
    int blocksUntilStop = 0;
    int rasterPosition = 0;
    ModulationValues cellModulation;

    /** The per-voice road's position in its 64-sample raster and the values of its cell. */
    struct VoiceCell
    {
        int position = 0;
        ModulationValues values;
    };

    std::vector<VoiceCell> voiceCells;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PolyFilterEffect)
};

} // namespace orvo
