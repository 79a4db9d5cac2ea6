#pragma once

#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/dsp/Smoother.h"
#include "engine/foundation/ui/WaveformComponent.h"
#include "engine/modules/dsp/DelayLine.h"
#include "engine/modules/dsp/SimpleLimiter.h"
#include "engine/processors/base/DeferredAttribute.h"
#include "engine/processors/base/LookupTableProcessor.h"
#include "engine/processors/effects/MasterEffectProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

#include <atomic>

namespace orvo
{

//==============================================================================
/** A stereo waveshaper: input filters, a smoothed drive, a bias per channel, an optional input
    limiter, one of a list of transfer functions (optionally oversampled), bit reduction, a DC
    filter, an automatic gain and a latency-compensated dry mix. One of the shapes is a user
    curve drawn in the effect's table.
*/
class ShapeFX  : public MasterEffectProcessor,
                 public LookupTableProcessor,
                 public WaveformComponent::Broadcaster
{
public:
    enum Parameters
    {
        BiasLeft = 0,
        BiasRight,
        HighPass,
        LowPass,
        Mode,
        Oversampling,
        Gain,
        Reduce,
        Autogain,
        LimitInput,
        Drive,
        Mix,
        BypassFilters,
        numParameters
    };

    /** The number of shaper slots that "Mode" selects from. */
    static constexpr int numShapers = 34;

    /** The largest "Reduce": one step of the bit reduction then spans full scale. */
    static constexpr float maxReduce = 16.0f;

    /** The slots that hold a shape; the others pass the signal unchanged. */
    enum ShapeModes
    {
        LinearMode = 1,
        AtanMode,
        TanhMode,
        SinMode,
        AsinhMode,
        SaturateMode,
        SquareMode,
        SquareRootMode,
        CurveMode = 32
    };

    //==============================================================================
    /** A transfer function that shapes two channels in place. The shapers are stateless
        apart from their settings, so the display may run them beside the audio thread.
    */
    class ShaperBase
    {
    public:
        virtual ~ShaperBase() = default;

        /** Shapes both channels in place; gives the same result as getSingleValue() per sample. */
        virtual void processBlock (float* left, float* right, int numSamples)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                left[i] = getSingleValue (left[i]);
                right[i] = getSingleValue (right[i]);
            }
        }

        virtual float getSingleValue (float input) = 0;
    };

    /** The stateless transfer functions of the function shapers. */
    struct ShapeFunctions
    {
        static float sign (float x) noexcept    { return (float) ((x > 0.0f) - (x < 0.0f)); }

        struct Linear       { static float f (float x) noexcept { return x; } };
        struct Atan         { static float f (float x) noexcept { return std::atan (x); } };
        struct Tanh         { static float f (float x) noexcept { return std::tanh (x); } };
        struct Sin          { static float f (float x) noexcept { return std::sin (x); } };
        struct Asinh        { static float f (float x) noexcept { return std::asinh (x); } };
        struct Square       { static float f (float x) noexcept { return juce::jlimit (-1.0f, 1.0f, sign (x) * x * x); } };
        struct SquareRoot   { static float f (float x) noexcept { return sign (x) * std::sqrt (std::abs (x)); } };
        struct TanCos       { static float f (float x) noexcept { return std::atan (2.0f * x) * std::cos (x * 0.5f); } };

        struct Chebichev1
        {
            static float f (float x) noexcept
            {
                const auto a = x * 0.25f;
                return 4.0f * a * a * a - 3.0f * a;
            }
        };

        struct Chebichev2
        {
            static float f (float x) noexcept
            {
                const auto x2 = x * x;
                return ((16.0f * x2 - 20.0f) * x2 + 5.0f) * x;
            }
        };

        struct Chebichev3
        {
            static float f (float x) noexcept
            {
                const auto x2 = x * x;
                return (((64.0f * x2 - 112.0f) * x2 + 56.0f) * x2 - 7.0f) * x;
            }
        };
    };

    /** Applies one function of ShapeFunctions to every sample. */
    template <typename F>
    class FuncShaper  : public ShaperBase
    {
    public:
        void processBlock (float* left, float* right, int numSamples) override
        {
            if constexpr (std::is_same_v<F, ShapeFunctions::Linear>)
                return;

            for (int i = 0; i < numSamples; ++i)
            {
                left[i] = F::f (left[i]);
                right[i] = F::f (right[i]);
            }
        }

        float getSingleValue (float input) override     { return F::f (input); }
    };

    /** A soft clipper whose hardness follows the effect's gain. */
    class InternalSaturator  : public ShaperBase
    {
    public:
        /** Sets the amount (below 1) and the curve factor derived from it. */
        void setAmount (float newAmount) noexcept
        {
            amount = newAmount;
            k = 2.0f * newAmount / (1.0f - newAmount);
        }

        float getSingleValue (float x) override
        {
            const auto factor = k.load (std::memory_order_relaxed);
            return (1.0f + factor) * x / (1.0f + factor * std::abs (x));
        }

        // Set on the message thread while the render shapes with them.
        std::atomic<float> amount { 0.0f };
        std::atomic<float> k { 0.0f };
    };

    /** Reads the positive half of an odd curve from a 512-value table. */
    class TableShaper  : public ShaperBase
    {
    public:
        explicit TableShaper (Table& t) : table (t) {}

        float getSingleValue (float x) override;

    private:
        Table& table;
    };

    /** A "Mode" value as the slot it selects: truncated, limited to the slots, 0 for a NaN.
        The limit comes before the truncation, which is undefined for floats beyond an int.
    */
    static int limitMode (float value) noexcept
    {
        return std::isnan (value) ? 0 : (int) juce::jlimit (0.0f, (float) (numShapers - 1), value);
    }

    //==============================================================================
    static juce::Identifier getClassType()                  { return "ShapeFX"; }

    ShapeFX (MainController* mc, const juce::String& id);
    ~ShapeFX() override;

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "Shape FX"; }
    juce::String getDescription() const override            { return "A general purpose waveshaper effect. "; }

    bool hasTail() const override                           { return false; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void applyAttribute (int index, float newValue) override;

    ModulationDisplayValue::QueryFunction::Ptr getModulationQueryFunction (int) const override  { return nullptr; }

    //==============================================================================
    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** Audio thread: no allocation; the oversampler's spin lock is held while shaping. */
    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportState() const override;

    /** Missing keys take their default value: an old preset keeps a sounding effect. */
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    //==============================================================================
    void getWaveformTableValues (int displayIndex, float const** values, int& numValues, float& normalizeValue) override;

    /** The shaper of a slot; the mode is clamped to the slot range. */
    ShaperBase* getShaper (int slotIndex) const noexcept    { return shapers[juce::jlimit (0, numShapers - 1, slotIndex)]; }
    const juce::StringArray& getShaperNames() const noexcept    { return shaperNames; }

    float getAutogainFactor() const noexcept                { return autogainFactor; }

    /** The rounded latency of the current oversampler in samples. */
    int getLatencyInSamples() const noexcept                { return latency; }

    /** Recomputes the display curve from the current shape; done on every table change. */
    void updateDisplayCurve();

private:
    struct TableUpdater;

    /** A second-order section with JUCE's coefficients whose state is snapped to zero per
        sample rather than per block, so a render never depends on the host's block size.
    */
    class Biquad
    {
    public:
        /** Any thread: the audio thread picks the new coefficients up at its next block. */
        void setCoefficients (const juce::IIRCoefficients& c) noexcept;
        void reset() noexcept;

        /** Audio thread. */
        void processSamples (float* data, int numSamples) noexcept;

    private:
        juce::SpinLock lock;
        float c[5] = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
        float v1 = 0.0f, v2 = 0.0f;
        bool active = false;
    };

    void updateFilterCoefficients();
    void updateGain();
    void updateOversampling();
    void updateMix();
    void applyBitReduction (float* left, float* right, int numSamples) noexcept;

    std::atomic<float> biasLeft { 0.0f };
    std::atomic<float> biasRight { 0.0f };
    std::atomic<float> highPass { 20.0f };
    std::atomic<float> lowPass { 20000.0f };
    std::atomic<int> mode { LinearMode };
    std::atomic<int> oversampling { 1 };           // the factor the oversampler runs
    DeferredAttribute oversamplingSetting;          // the factor last set, perhaps still waiting
    std::atomic<float> gain { 1.0f };
    std::atomic<float> gainDecibels { 0.0f };     // as set, so a reload stores the same number
    std::atomic<float> reduce { 0.0f };
    std::atomic<bool> autogain { true };
    std::atomic<bool> limitInput { true };
    std::atomic<float> drive { 0.0f };
    std::atomic<float> mix { 1.0f };
    std::atomic<bool> bypassFilters { false };
    std::atomic<bool> mixChanged { false };

    juce::OwnedArray<ShaperBase> shapers;
    juce::StringArray shaperNames;

    float autogainFactor = 1.0f;
    float autogainValue = 1.0f;

    Biquad highPassLeft, highPassRight, lowPassLeft, lowPassRight, dcLeft, dcRight;

    Smoother gainSmoother, autogainSmoother;
    float gainTarget = 1.0f, autogainTarget = 1.0f;

    juce::LinearSmoothedValue<float> wetLeft { 1.0f }, wetRight { 1.0f }, dryLeft { 0.0f }, dryRight { 0.0f };
    juce::LinearSmoothedValue<float> reduceGain { 1.0f };

    juce::AudioSampleBuffer dryBuffer;
    DelayLine<1024> dryDelayLeft, dryDelayRight;
    std::atomic<int> latency { 0 };    // set on the message thread, read by the render

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    juce::SpinLock oversamplingLock;

    SimpleLimiter limiter;

    float displayValues[512] = {};
    float displayScratch[512] = {};

    std::unique_ptr<TableUpdater> tableUpdater;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShapeFX)
};

} // namespace orvo
