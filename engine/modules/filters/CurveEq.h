#pragma once

#include "engine/modules/filters/MultiChannelFilter.h"
#include "engine/modules/filters/ProcessorFilterStatistics.h"
#include "engine/modules/filters/StaticBiquadSubType.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/processors/effects/MasterEffectProcessor.h"

#include <atomic>

namespace orvo
{

//==============================================================================
/** The parametric equaliser: a master effect with a variable number of stereo biquad bands,
    each with five attributes (gain, frequency, Q, enabled, type), and a spectrum buffer that
    shows the equalised signal while it is active.

    Filter displays edit the bands through its statistics object (CurveEqFilterStats). Band
    additions, removals and restores take the audio lock and the write side of the band
    lock; the audio thread holds the read side for each 64-sample step.
*/
class CurveEq  : public MasterEffectProcessor,
                 public ProcessorWithStaticExternalData,
                 public ProcessorFilterStatistics::Holder
{
public:
    /** Attribute index = band * BandOffset + band parameter. */
    enum BandParameter
    {
        Gain = 0,
        Freq,
        Q,
        Enabled,
        Type,
        BandOffset
    };

    /** The most bands a stored state builds: the attribute dispatch has senders for no more
        attributes, and a count from outside must not build millions of bands.
    */
    static constexpr int maxNumRestoredBands = dispatch::library::Processor::maxNumAttributes / BandOffset;

    /** The band types that displays offer; they are the biquad's first five modes. */
    enum FilterType
    {
        LowPass = 0,
        HighPass,
        LowShelf,
        HighShelf,
        Peak,
        numFilterTypes
    };

    /** The smoothing time of a band's parameters, in seconds. */
    static constexpr double bandSmoothingTime = 0.28;

    /** The class index of the spectrum analyser's ring-buffer properties. */
    static constexpr int fftPropertyClassIndex = 3001;

    using BandFilter = MultiChannelFilter<StaticBiquadSubType>;

    /** One equaliser band: a two-channel biquad with its parameter smoothing, and a switch.

        Attribute changes land in the band's settings (atomics, any thread); the audio thread
        hands them to the filter before it filters, so the filter itself is only touched while
        rendering or under the audio lock.
    */
    struct Band
    {
        Band();

        /** The coefficients the filter last rendered with, for drawing. Any thread. */
        FilterDataObject::DisplayCoefficients getCoefficients() const;

        /** Hands the filter's coefficients to displays, unless one is reading them. Audio
            thread, or a thread that holds the audio lock.
        */
        void publishCoefficients() noexcept;

        /** Stores a setting, limited as the filter limits it, for the next applySettings(). */
        void setFrequency (double newFrequency) noexcept;
        void setGain (double newGainFactor) noexcept;
        void setQ (double newQ) noexcept;

        /** The gain in decibels; it reads back as set unless the filter had to limit it. */
        void setGainDecibels (float newDecibels) noexcept;
        void setType (int newType) noexcept;

        /** Gives the filter the settings changed since the last call. Audio thread, or a
            thread that holds the audio lock.
        */
        void applySettings() noexcept;

        double getFrequency() const noexcept        { return frequency.load (std::memory_order_relaxed); }
        double getGain() const noexcept             { return gain.load (std::memory_order_relaxed); }
        float getGainDecibels() const noexcept      { return gainDecibels.load (std::memory_order_relaxed); }
        double getQ() const noexcept                { return q.load (std::memory_order_relaxed); }
        int getType() const noexcept                { return type.load (std::memory_order_relaxed); }

        BandFilter filter;
        std::atomic<bool> enabled { true };

    private:
        std::atomic<double> frequency { 1000.0 }, gain { 1.0 }, q { 1.0 };
        std::atomic<float> gainDecibels { 0.0f };
        std::atomic<int> type { -1 };
        std::atomic<bool> settingsChanged { false };

        // Displays read the coefficients while the audio thread computes them: they get a
        // copy, which the audio thread updates only when it gets the lock at once.
        mutable juce::SpinLock displayLock;
        juce::IIRCoefficients displayCoefficients;

    public:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Band)
    };

    //==============================================================================
    /** The statistics of an equaliser, reaching it through a weak reference: once the
        equaliser is gone it answers no bands, empty names and no buffer.
    */
    class CurveEqFilterStats  : public ProcessorFilterStatistics
    {
    public:
        explicit CurveEqFilterStats (CurveEq* eq);

        int getNumFilterBands() const override;
        void removeFilterBand (int bandIndex) override;
        void addFilterBand (int bandIndex, double frequency, double gain) override;
        FilterDataObject::DisplayCoefficients getCoefficients (int bandIndex) const override;
        SpinReadWriteLock& getDataLock() override;

        /** The band filter's own name of its type ("LowPass", "High Pass", ... "Reso Low");
            empty past the end.
        */
        juce::String getTypeName (int bandIndex) const override;

        SimpleRingBuffer::Ptr getFFTBuffer() const override;
        int getParameterIndex (int bandIndex, int bandParameter) const override;
        juce::StringArray getTypeList() const override;

    private:
        CurveEq* getEq() const noexcept;

        SpinReadWriteLock unusedLock;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveEqFilterStats)
    };

    //==============================================================================
    static juce::Identifier getClassType()                  { return "CurveEq"; }

    CurveEq (MainController* mc, const juce::String& id);
    ~CurveEq() override;

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "Parametric EQ"; }
    juce::String getDescription() const override            { return "A parametric EQ with a variable amount of filter bands."; }

    bool hasTail() const override                           { return false; }

    //==============================================================================
    /** Five per band. */
    int getNumParameters() const override;
    int getNumAttributes() const override                   { return getNumParameters(); }

    /** The band parameter's id ("Gain" ... "Type") of any band's attribute. */
    juce::Identifier getParameterId (int index) const override;

    /** Gain in dB (-100 for silence), frequency in Hz, Q, 1 or 0, type; 0 past the bands. */
    float getAttribute (int index) const override;

    /** Changes the band's value; an index past the bands (or -1) changes nothing. */
    void applyAttribute (int index, float newValue) override;

    //==============================================================================
    /** Inserts a peak band with the linear gain at the index (-1 or past the end appends),
        then sends "BandAdded" with its final index. Message thread.
    */
    void addFilterBand (double frequency, double gain, int insertIndex = -1);

    /** Removes the band at the index (-1: the last one) and sends "BandRemoved" with that
        index; nothing at all, not even the event, when there is no such band. Message thread.
    */
    void removeFilterBand (int index);

    int getNumFilterBands() const noexcept                  { return bands.size(); }

    /** The band at the index, or null. Hold getBandLock() for reading while using it. */
    Band* getFilterBand (int index) const noexcept          { return bands[index]; }

    SpinReadWriteLock& getBandLock() noexcept               { return bandLock; }

    /** The spectrum buffer the equalised signal goes to while it is active. */
    SimpleRingBuffer::Ptr getFFTBuffer() const;

    //==============================================================================
    /** The cached statistics object, created when first needed. */
    ProcessorFilterStatistics::Ptr getFilterStatistics();

    ProcessorFilterStatistics::Ptr createFilterStatistics() override;

    /** Hands an event to the statistics' listeners: none for dontSendNotification, later
        for sendNotificationAsync, at once otherwise.
    */
    void setStatisticsProperty (const juce::String& key, const juce::var& value, juce::NotificationType n);

    //==============================================================================
    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** Runs the enabled bands over the range in 64-sample steps. Audio thread: no allocation;
        the band lock's read side is held for each step.
    */
    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    /** "NumFilters", "Band0" ... "Band<5n-1>" and "FFTEnabled" after the master effect's state. */
    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

private:
    /** A new band: enabled, two channels, the band smoothing and the effect's sample rate. */
    std::unique_ptr<Band> createBand() const;

    /** Tells listeners and the attribute dispatch that the band count changed. */
    void bandCountChanged();

    juce::OwnedArray<Band> bands;
    SpinReadWriteLock bandLock;
    double lastSampleRate = 0.0;
    int rasterPosition = 0;     // audio thread: the position in the current 64-sample step
    ProcessorFilterStatistics::Ptr statistics;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveEq)
};

} // namespace orvo
