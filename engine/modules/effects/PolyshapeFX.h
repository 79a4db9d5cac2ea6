#pragma once

#include "engine/foundation/ui/WaveformComponent.h"
#include "engine/modules/effects/ShapeFX.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/processors/effects/VoiceEffectProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

namespace orvo
{

//==============================================================================
/** A waveshaper per voice: every voice is driven by its own modulated gain, optionally
    oversampled, shaped by one of a list of transfer functions (two of them user curves),
    brought back to level by a fixed compensation and cleaned of DC when the shape or the
    bias makes DC.
*/
class PolyshapeFX  : public VoiceEffectProcessor,
                     public ProcessorWithStaticExternalData,
                     public WaveformComponent::Broadcaster
{
public:
    enum Parameters
    {
        Drive = 0,
        Mode,
        Oversampling,
        Bias,
        numParameters
    };

    enum InternalChains
    {
        DriveModulation = 0,
        numInternalChains
    };

    enum ShapeModes
    {
        LinearMode = 1,
        AtanMode = 2,
        SinMode = 4,
        AsinhMode = 5,
        TanCosMode = 9,
        Chebichev1Mode,
        Chebichev2Mode,
        Chebichev3Mode,
        CurveMode = 32,
        AsymetricalCurveMode = 33
    };

    /** Voices at or above this index have no drive ramp and pass unchanged. */
    static constexpr int maxVoices = 256;

    /** Reads an odd curve from a table over the input magnitude 0 ... 1 (by 512 steps). */
    class PolytableShaper  : public ShapeFX::ShaperBase
    {
    public:
        explicit PolytableShaper (Table& t) : table (t) {}
        float getSingleValue (float x) override;

    private:
        Table& table;
    };

    /** Reads a curve from a table over the input -1 ... 1; table values 0 ... 1 give -1 ... 1. */
    class PolytableAsymetricalShaper  : public ShapeFX::ShaperBase
    {
    public:
        explicit PolytableAsymetricalShaper (Table& t) : table (t) {}
        float getSingleValue (float x) override;

    private:
        Table& table;
    };

    //==============================================================================
    static juce::Identifier getClassType()                  { return "PolyshapeFX"; }

    PolyshapeFX (MainController* mc, const juce::String& id, int numVoices);
    ~PolyshapeFX() override;

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "Polyshape FX"; }
    juce::String getDescription() const override            { return "A polyphonic wave shaper."; }

    bool hasTail() const override                           { return false; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void applyAttribute (int index, float newValue) override;

    ModulationDisplayValue::QueryFunction::Ptr getModulationQueryFunction (int index) const override;

    //==============================================================================
    void prepareToPlay (double newSampleRate, int newBlockSize) override;
    void startVoiceInChains (int voiceIndex, const OrvoEvent& e) override;

    /** The summed voices pass unchanged: all shaping happens per voice. */
    void renderNextBlock (juce::AudioSampleBuffer&, int, int) override  {}

    /** Audio thread: the gain array lives on the stack, all voice objects exist already. */
    void applyEffect (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    /** Stores "Drive", "Mode", "Oversampling" and "Bias" after the two curves. */
    juce::ValueTree exportState() const override;

    /** Missing keys take their default value. */
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    void getWaveformTableValues (int displayIndex, float const** values, int& numValues, float& normalizeValue) override;

    ShapeFX::ShaperBase* getShaper (int slotIndex) const noexcept    { return shapers[juce::jlimit (0, ShapeFX::numShapers - 1, slotIndex)]; }
    const juce::StringArray& getShaperNames() const noexcept    { return shaperNames; }

private:
    struct PolyUpdater;
    struct TableUpdater;
    struct DcFilters;

    std::atomic<float> drive { 1.0f };
    std::atomic<float> driveDecibels { 0.0f };    // as set, so a reload stores the same number
    std::atomic<int> mode { LinearMode };
    std::atomic<bool> oversampling { false };
    std::atomic<float> bias { 0.0f };

    const int numVoices;

    juce::OwnedArray<ShapeFX::ShaperBase> shapers;
    juce::StringArray shaperNames;

    juce::LinearSmoothedValue<float> driveRamps[maxVoices];
    juce::OwnedArray<juce::dsp::Oversampling<float>> oversamplers;
    std::unique_ptr<DcFilters> dcFilters;

    float displayValues[512] = {};
    float displayScratch[512] = {};
    float displayGain = 1.0f;

    std::unique_ptr<PolyUpdater> polyUpdater;
    std::unique_ptr<TableUpdater> tableUpdater;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PolyshapeFX)
};

} // namespace orvo
