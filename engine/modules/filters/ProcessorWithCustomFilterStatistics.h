#pragma once

#include "engine/modules/filters/ProcessorFilterStatistics.h"
#include "engine/processors/base/ExternalDataHolder.h"

#include <atomic>

namespace orvo
{

//==============================================================================
/** The statistics holder of effects whose filter bands are parameters of something else (a
    filter effect, a network or a script): a JSON description says how many bands there are,
    which filter data object draws them, where their attributes lie, what their types are
    called and which gesture drags which parameter.
*/
class ProcessorWithCustomFilterStatistics  : public ProcessorFilterStatistics::Holder
{
public:
    //==============================================================================
    /** Statistics read from the description at the time of each call. Bands can be neither
        added nor removed through them.
    */
    class CustomFilterStats  : public ProcessorFilterStatistics
    {
    public:
        CustomFilterStats (Processor* p, const juce::var& description);

        /** Stores the description and rebuilds the type list, the parameter order and (when
            it has a "DragActions" object) the drag map.
        */
        void applyDescription (const juce::var& newDescription);

        /** "NumFilterBands", 1 when missing. */
        int getNumFilterBands() const override;

        void removeFilterBand (int) override                        {}
        void addFilterBand (int, double, double) override           {}

        /** Entry i of the processor's filter data object "FilterDataSlot"; the empty record
            when there is no such object or entry.
        */
        FilterDataObject::DisplayCoefficients getCoefficients (int bandIndex) const override;

        SpinReadWriteLock& getDataLock() override                   { return lock; }

        juce::String getTypeName (int bandIndex) const override     { return typeList[bandIndex]; }

        /** The display buffer "FFTDisplayBufferIndex" when it is set up as a spectrum;
            otherwise none.
        */
        SimpleRingBuffer::Ptr getFFTBuffer() const override;

        /** "FirstBandOffset" + band * (parameters per band) + the position of the parameter
            in "ParameterOrder"; -1 for a parameter not in the order.
        */
        int getParameterIndex (int bandIndex, int bandParameter) const override;

        juce::StringArray getTypeList() const override              { return typeList; }

        /** The parameter the drag map pairs with the gesture; None when it pairs none. */
        int getDragParameter (int dragAction) const override;

        const juce::var& getDescription() const noexcept            { return description; }

    private:
        kurn::ExternalDataHolder* getHolder() const;

        SpinReadWriteLock lock;
        juce::var description;
        juce::StringArray typeList;
        juce::Array<int> parameterOrder;
        juce::Array<std::pair<int, int>> dragMap;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomFilterStats)
    };

    //==============================================================================
    /** The class index of the spectrum analyser's ring-buffer properties. */
    static constexpr int spectrumPropertyClassIndex = 3001;

    /** The description of a new effect: one band of the five equaliser types, drawn from
        filter data object 0, no spectrum.
    */
    static juce::var createDefaultDescription();

    /** The band parameter of a name in the "ParameterOrder" vocabulary; None for others. */
    static int getBandParameterForName (const juce::String& name);

    /** The other-change kind that tells a module's filter displays that its bands moved. */
    static constexpr int filterStatisticsChangeKind = 4;

    ProcessorWithCustomFilterStatistics();
    ~ProcessorWithCustomFilterStatistics() override;

    /** A new statistics object for this processor with the stored description applied; the
        holder keeps the newest one. Message thread.
    */
    ProcessorFilterStatistics::Ptr createFilterStatistics() override;

    /** The statistics object made last; null before the first. Message thread. */
    ProcessorFilterStatistics::Ptr getFilterStatistics() const      { return filterStatistics; }

    /** True once a statistics object was made: from then on attribute changes must reach
        the displays. Any thread.
    */
    bool hasFilterStatistics() const noexcept       { return statisticsMade.load (std::memory_order_relaxed); }

    void setFilterStatisticsDescription (const juce::var& newDescription)  { filterDescription = newDescription; }
    const juce::var& getFilterStatisticsDescription() const noexcept      { return filterDescription; }

private:
    juce::var filterDescription;
    ProcessorFilterStatistics::Ptr filterStatistics;
    std::atomic<bool> statisticsMade { false };

    JUCE_DECLARE_NON_COPYABLE (ProcessorWithCustomFilterStatistics)
};

} // namespace orvo
