#pragma once

#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/events/OrvoEvent.h"
#include "engine/modules/filters/HarmonicPeakBank.h"
#include "engine/processors/base/DeferredAttribute.h"
#include "engine/processors/base/ProcessorWithExternalData.h"

#include <atomic>

namespace orvo
{

class Processor;

//==============================================================================
/** What the two harmonic filters share: three slider packs of band gains in decibels (left,
    right and the mix shown to the user), the crossfade between left and right, the band count,
    the Q and a transpose, and the tuning and gain updates of their peak banks.

    The effects own the banks (one per voice or one in all) and hand them to the helpers here.
    Attributes and packs are changed on the message thread and read by the audio thread
    without a lock; the packs guard their own values.
*/
class BaseHarmonicFilter  : public ProcessorWithStaticExternalData
{
public:
    enum Attributes
    {
        NumFilterBands = 0,
        QFactor,
        Crossfade,
        SemiToneTranspose,
        numAttributes
    };

    enum SliderPacks
    {
        LeftGains = 0,
        RightGains,
        MixedGains,
        numSliderPacks
    };

    /** Band gains lie in -24 ... 24 dB, in steps of 0.1. */
    static constexpr double minGainDb = -24.0, maxGainDb = 24.0, gainStep = 0.1;

    /** The band count of a band index (0 ... 4 give 1, 2, 4, 8, 16; any other index 0). */
    static int getNumBandsForIndex (int bandIndex) noexcept;

    ~BaseHarmonicFilter() override;

    //==============================================================================
    /** Attribute values as the effects report them. */
    float getHarmonicAttribute (int index) const noexcept;

    /** True when a new "NumFilterBands" value applies now; false on the audio thread, where
        it waits for the message thread (the packs' new buffers are made there). The effect
        asks before it takes the audio lock.
    */
    bool takesBandCountNow (float newValue) noexcept;

    /** Stores one value for the effect; the effect hands over its banks for the settings that
        reach them. Message thread.
    */
    void applyHarmonicAttribute (int index, float newValue, HarmonicPeakBank* banks, int numBanks);

    /** Stores the crossfade and shows (1 - a) * left + a * right in the mixed pack. */
    void setCrossfadeValue (float newCrossfade);

    /** The state keys of both effects, added to the effect's tree. */
    void exportHarmonicState (juce::ValueTree& v) const;

    /** Restores the band count, Q and transpose, then the packs, then the crossfade, through
        the effect's setAttribute. Missing keys give the values of a new filter.
    */
    void restoreHarmonicState (Processor& effect, const juce::ValueTree& v);

    //==============================================================================
    /** Clears the bank's states and tunes it to the event's frequency with the transpose
        added. Audio thread.
    */
    void tuneBank (HarmonicPeakBank& bank, const OrvoEvent& startEvent) const noexcept;

    /** Gives the bank's active bands the gains of crossfade b. Audio thread. */
    void updateBandGains (HarmonicPeakBank& bank, float b) const noexcept;

    SliderPackData* getPack (int index) const noexcept;

    static void setPackSize (SliderPackData& pack, int numBands);

    int getFilterBandIndex() const noexcept                 { return filterBandIndex; }
    float getCrossfadeValue() const noexcept                { return crossfadeValue.load (std::memory_order_relaxed); }
    int getSemitoneTranspose() const noexcept               { return semitoneTranspose.load (std::memory_order_relaxed); }
    double getQ() const noexcept                            { return q; }

protected:
    /** The effect passes itself, which applies a band count that had to wait. */
    BaseHarmonicFilter (MainController* mc, Processor& effect);

private:
    static int truncateAttribute (float value) noexcept;

    int filterBandIndex = 0;
    DeferredAttribute bandCountSetting;
    // Written on the message thread (and the crossfade by the newest voice), read while rendering.
    std::atomic<float> crossfadeValue { 0.5f };
    std::atomic<int> semitoneTranspose { 0 };
    double q = 12.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseHarmonicFilter)
};

} // namespace orvo
