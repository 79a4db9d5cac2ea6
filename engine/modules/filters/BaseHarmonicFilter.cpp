/*
 * Keeps the settings of a harmonic filter and turns them into band counts, Q, tuning and gains for
 * the peak banks that its callers pass in. A changed band count resizes the three slider packs and
 * then the banks, while Q goes straight to the banks. Crossfade and transpose are only stored
 * here; they reach a bank through later calls of updateBandGains and tuneBank. The left and right
 * packs are the source of all gains: the mixed pack is written for display and never read back in
 * this code.
 */
#include "engine/modules/filters/BaseHarmonicFilter.h"

#include "engine/processors/base/Processor.h"

#include <cmath>

namespace orvo
{

namespace
{
    // These strings are the keys of saved states. With a changed string, existing states no longer
    // supply that setting.
    const juce::Identifier numFilterBandsId ("NumFilterBands");
    const juce::Identifier qFactorId ("QFactor");
    const juce::Identifier semitoneTransposeId ("SemitoneTranspose");
    const juce::Identifier leftPackId ("LeftSliderPackData");
    const juce::Identifier rightPackId ("RightSliderPackData");
    const juce::Identifier crossfadeId ("CrossfadeValue");
}

int BaseHarmonicFilter::getNumBandsForIndex (int bandIndex) noexcept
{
    // Powers of two: index 3 gives 1 << 3 = 8 bands. The range check also keeps the shift away
    // from negative or large amounts, which would be undefined.
    return juce::isPositiveAndBelow (bandIndex, 5) ? (1 << bandIndex) : 0;
}

BaseHarmonicFilter::BaseHarmonicFilter (MainController* mc, Processor& effect)
    : ProcessorWithStaticExternalData (mc, 0, numSliderPacks, 0, 0),
      bandCountSetting (effect, NumFilterBands, 1.0f)
{
    for (int i = 0; i < numSliderPacks; ++i)
    {
        // The range is set before the size. The initial band index of 0 gives each pack one
        // slider.
        auto* pack = getPack (i);
        pack->setRange (minGainDb, maxGainDb, gainStep);
        setPackSize (*pack, getNumBandsForIndex (filterBandIndex));
    }
}

BaseHarmonicFilter::~BaseHarmonicFilter() = default;

void BaseHarmonicFilter::setPackSize (SliderPackData& pack, int numBands)
{
    // A band index that gives no bands shows no sliders; a pack's own resize keeps at least one.
    if (numBands == 0)
    {
        // Swapping in an empty buffer is how a pack gets to zero sliders. The check above avoids
        // replacing a buffer that is already empty.
        if (pack.getNumSliders() != 0)
            pack.swapData (new juce::VariantBuffer (0));

        return;
    }

    pack.setNumSliders (numBands);
}

SliderPackData* BaseHarmonicFilter::getPack (int index) const noexcept
{
    // The index has to be one of the SliderPacks values; callers use the result without a null
    // check.
    return dynamic_cast<SliderPackData*> (sliderPacks[index].get());
}

//==============================================================================
float BaseHarmonicFilter::getHarmonicAttribute (int index) const noexcept
{
    // A waiting band count is truncated just as it will be when applied: a pending 3.7 reads 3,
    // and once applied it is stored as index 2 and reads 2 + 1 = 3.
    switch (index)
    {
        // A waiting band count reads back as set.
        case NumFilterBands:    return bandCountSetting.isPending() ? (float) truncateAttribute (bandCountSetting.getValue())
                                                                    : (float) (filterBandIndex + 1);
        case QFactor:           return (float) q;
        case Crossfade:         return getCrossfadeValue();
        case SemiToneTranspose: return (float) getSemitoneTranspose();
        default:                return 0.0f;
    }
}

int BaseHarmonicFilter::truncateAttribute (float value) noexcept
{
    // Limited before the truncation, which is undefined for floats beyond an int; the band
    // index and its read-back (index + 1) stay inside one as well.
    return (int) juce::jlimit (-1.0e9f, 1.0e9f, value);
}

bool BaseHarmonicFilter::takesBandCountNow (float newValue) noexcept
{
    // A NaN is ignored where it is applied; it never waits.
    return std::isnan (newValue) || bandCountSetting.set (newValue);
}

void BaseHarmonicFilter::applyHarmonicAttribute (int index, float newValue, HarmonicPeakBank* banks, int numBanks)
{
    // A NaN would become an undefined band index or transpose, or NaN coefficients.
    if (std::isnan (newValue))
        return;

    const auto truncated = truncateAttribute (newValue);

    switch (index)
    {
        case NumFilterBands:
        {
            // The attribute counts from 1 and the index from 0: a value of 3 gives index 2 and so
            // 4 bands. Values below 1 or above 5 give an index outside the table and therefore no
            // bands.
            filterBandIndex = truncated - 1;
            const auto n = getNumBandsForIndex (filterBandIndex);

            // All three packs get the same size, because the crossfade and gain loops take their
            // length from the left pack and use it for the others.
            for (int i = 0; i < numSliderPacks; ++i)
                setPackSize (*getPack (i), n);

            for (int i = 0; i < numBanks; ++i)
                banks[i].setNumBands (n);

            break;
        }

        case QFactor:
            // A Q of 0 or below gives the bands infinite or negative damping: NaN or no decay.
            if (newValue <= 0.0f)
                break;

            // Widened from a float, so the attribute reads back exactly the value that was set.
            q = (double) newValue;

            for (int i = 0; i < numBanks; ++i)
                banks[i].setQ (q);

            break;

        case Crossfade:         setCrossfadeValue (newValue); break;
        case SemiToneTranspose: semitoneTranspose.store (truncated, std::memory_order_relaxed); break;
        default:                break;
    }
}

void BaseHarmonicFilter::setCrossfadeValue (float newCrossfade)
{
    crossfadeValue.store (newCrossfade, std::memory_order_relaxed);

    auto* left = getPack (LeftGains);
    auto* right = getPack (RightGains);
    auto* mixed = getPack (MixedGains);

    // Linear mix in decibels, not in gain factors: with a crossfade of 0.25, left at -12 and right
    // at 12, the mixed slider shows 0.75 * -12 + 0.25 * 12 = -6.
    for (int i = 0; i < left->getNumSliders(); ++i)
    {
        const auto value = (1.0f - newCrossfade) * left->getValue (i) + newCrossfade * right->getValue (i);
        mixed->setValue (i, value, juce::sendNotificationAsync, false);
    }
}

//==============================================================================
void BaseHarmonicFilter::exportHarmonicState (juce::ValueTree& v) const
{
    // Read through the attribute getter, so a band count that still waits is saved as the value
    // that was set.
    v.setProperty (numFilterBandsId, getHarmonicAttribute (NumFilterBands), nullptr);
    v.setProperty (qFactorId, getHarmonicAttribute (QFactor), nullptr);
    v.setProperty (semitoneTransposeId, getHarmonicAttribute (SemiToneTranspose), nullptr);
    v.setProperty (leftPackId, getPack (LeftGains)->toBase64String(), nullptr);
    v.setProperty (rightPackId, getPack (RightGains)->toBase64String(), nullptr);
    // The mixed pack is not saved, since restoring the crossfade computes it again from the other
    // two.
    v.setProperty (crossfadeId, getHarmonicAttribute (Crossfade), nullptr);
}

void BaseHarmonicFilter::restoreHarmonicState (Processor& effect, const juce::ValueTree& v)
{
    const auto ignore = dispatch::DispatchType::ignore;

    // A missing key takes the value of a new filter: a Q of 0 would make every band's
    // damping infinite, and no band count would empty the packs.
    effect.setAttribute (NumFilterBands, (float) v.getProperty (numFilterBandsId, 1.0f), ignore);
    effect.setAttribute (QFactor, (float) v.getProperty (qFactorId, 12.0f), ignore);
    effect.setAttribute (SemiToneTranspose, (float) v.getProperty (semitoneTransposeId, 0.0f), ignore);

    // Setting the band count resizes the packs, so the stored gains are loaded after it.
    getPack (LeftGains)->fromBase64String (v.getProperty (leftPackId).toString());
    getPack (RightGains)->fromBase64String (v.getProperty (rightPackId).toString());

    // Last, because setting the crossfade fills the mixed pack from the left and right gains that
    // were just loaded.
    effect.setAttribute (Crossfade, (float) v.getProperty (crossfadeId, 0.5f), ignore);
}

//==============================================================================
void BaseHarmonicFilter::tuneBank (HarmonicPeakBank& bank, const OrvoEvent& startEvent) const noexcept
{
    // Works on a copy, so the caller's event keeps its own transpose. The setting is added to it:
    // an event transposed by 2 with a setting of 12 is tuned 14 semitones up.
    auto e = startEvent;
    e.setTransposeAmount (e.getTransposeAmount() + getSemitoneTranspose());
    bank.setBaseFrequency (e.getFrequency());
}

// Uses the crossfade passed in rather than the stored one, so banks can be given different mixes.
void BaseHarmonicFilter::updateBandGains (HarmonicPeakBank& bank, float b) const noexcept
{
    auto* left = getPack (LeftGains);
    auto* right = getPack (RightGains);
    const auto numActive = bank.getNumActiveBands();

    for (int i = 0; i < left->getNumSliders(); ++i)
    {
        const auto db = (1.0f - b) * left->getValue (i) + b * right->getValue (i);

        // The pack and the bank can differ in size, as a change of the band count resizes the
        // packs before the banks. Sliders beyond the bank's active bands are skipped.
        if (i < numActive)
            bank.setGain (i, db);
    }
}

} // namespace orvo
