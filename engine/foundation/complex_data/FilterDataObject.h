#pragma once

#include "engine/foundation/complex_data/ComplexDataUIBase.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace orvo
{

/** The data object through which filters publish their curves to filter graphs.

    Up to 255 filter sources (filter nodes, polyphonic filter effects) register with it; it
    keeps one coefficient record per source and refreshes them from the sources whenever a
    display-index event reaches it through its own updater, before any graph hears that event.
    Sources register under the data lock's write side; graphs read counts and records under
    read counts.
*/
class FilterDataObject  : public ComplexDataUIBase,
                          public ComplexDataUIUpdaterBase::EventListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FilterDataObject>;

    /** Computes a magnitude (wantMagnitude true) or a phase at a frequency normalised to the
        sample rate, for curves that are no plain biquad.
    */
    using ResponseFunction = double (*) (void* object, bool wantMagnitude, double normalisedFrequency);

    /** The curve one source hands over for drawing. The empty record (all coefficients 0, no
        stages) draws nothing.
    */
    struct DisplayCoefficients
    {
        juce::IIRCoefficients coefficients;     ///< b0, b1, b2, a1, a2, normalised; all 0 when not computed
        int numStages = 0;                      ///< identical biquad stages the curve stands for (2 for 24 dB)
        void* object = nullptr;                 ///< handed to the response function
        ResponseFunction responseFunction = nullptr;   ///< null: the biquad gives the response
    };

    //==============================================================================
    /** The base of the sources that register with a filter data object. The data object
        holds them by weak reference only.
    */
    class Broadcaster
    {
    public:
        virtual ~Broadcaster();

        /** The source's current curve; asked on the message thread when the data object
            refreshes. Sources that don't answer give the empty record.
        */
        virtual DisplayCoefficients getDisplayCoefficients()    { return {}; }

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Broadcaster)
    };

    //==============================================================================
    /** The size of the source table; its last entry is a spare that is never counted. */
    static constexpr int maxSources = 256;

    FilterDataObject();
    ~FilterDataObject() override;

    /** Returns the object as a filter data object, or null when it is another kind. */
    static FilterDataObject* fromComplexData (ComplexDataUIBase* data) noexcept;

    //==============================================================================
    /** Registers the source with the data object (nothing unless it is a filter data object)
        and posts a display-index event with the new count - 1, delivered later by the pooled
        updater. Answers false when the source is registered already or data is no filter
        data object. A source added while 255 are counted lands in the spare entry, uncounted.
    */
    static bool addFilterSource (Broadcaster* source, ComplexDataUIBase* data);

    /** Removes the source's entry, moving the last counted entry into its place. Answers
        whether there was one.
    */
    static bool removeFilterSource (Broadcaster* source, ComplexDataUIBase* data);

    /** Drops the entries whose source no longer exists (before the object is relinked). */
    void removeDeadSources();

    //==============================================================================
    /** The number of counted sources, under a read count of the data lock. */
    int getNumFilters() const;

    /** The stored record of the source at the index, under a read count; the empty record
        for an index out of range.
    */
    DisplayCoefficients getCoefficients (int index) const;

    /** The counted entry of the source, or -1. Call it under the data lock (read or write). */
    int indexOfSource (const Broadcaster* source) const noexcept;

    /** The rate the sources' coefficients are computed at; -1.0 until a source sets it. */
    double getSampleRate() const noexcept                   { return sampleRate.load(); }
    void setSampleRate (double newSampleRate) noexcept      { sampleRate.store (newSampleRate); }

    //==============================================================================
    /** Refreshes every stored record from its source on a display-index event; other events
        are ignored. Message thread.
    */
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue) override;

    /** Filter curves are not stored: any text is accepted and ignored. */
    bool fromBase64String (const juce::String&) override    { return true; }
    juce::String toBase64String() const override            { return {}; }

private:
    struct SourceEntry
    {
        juce::WeakReference<Broadcaster> source;
        DisplayCoefficients coefficients;
    };

    /** Empties the counted entry at the index by moving the last counted one there. */
    void removeEntry (int index);

    std::atomic<double> sampleRate { -1.0 };
    std::array<SourceEntry, maxSources> sources;
    int numUsed = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterDataObject)
};

} // namespace orvo
