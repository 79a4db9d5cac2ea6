/*
 * Runs a buffer in place through a list of filter bands and offers the same bands as a flat
 * attribute list, as saved state and as curve data for a view. Setters write a band's atomics and
 * raise a flag; the rendering loop copies flagged settings into the filter, processes, and
 * publishes the coefficients for display. Adding, removing or replacing bands takes the audio lock
 * first and then the write lock of bandLock, while code that looks up a band in the list holds the
 * read lock. Listeners are told after both locks are released.
 */
#include "engine/modules/filters/CurveEq.h"

#include "engine/main_controller/MainController.h"

#include <cmath>

namespace orvo
{

namespace
{
    const juce::Identifier numFiltersId ("NumFilters");
    const juce::Identifier fftEnabledId ("FFTEnabled");

    // The number in the key is the flat attribute index, so saved states depend on the order of
    // the settings within a band.
    juce::Identifier getBandPropertyId (int attributeIndex)
    {
        return juce::Identifier ("Band" + juce::String (attributeIndex));
    }

    float decibelsFromGain (double gain) noexcept
    {
        // Silence has no finite decibel value, so everything at or below -100 dB reads as -100. A
        // gain of 0.1 gives -20.
        return gain <= 0.0 ? -100.0f : juce::jmax (-100.0f, (float) (20.0 * std::log10 (gain)));
    }

    double gainFromDecibels (float db) noexcept
    {
        // Counterpart of the floor above: -100 dB and less become a gain of exactly 0, and 20 dB
        // becomes 10.
        return db <= -100.0f ? 0.0 : std::pow (10.0, (double) db / 20.0);
    }
}

//==============================================================================
CurveEq::Band::Band() = default;

void CurveEq::Band::setFrequency (double newFrequency) noexcept
{
    // The value is stored before the flag is raised, here and in the other setters, so whoever
    // sees the flag also finds the new value.
    frequency.store (juce::jlimit (BandFilter::minFrequency, BandFilter::maxFrequency, newFrequency));
    settingsChanged.store (true);
}

void CurveEq::Band::setGain (double newGainFactor) noexcept
{
    const auto limited = juce::jlimit (BandFilter::minGain, BandFilter::maxGain, newGainFactor);
    // The factor and its decibel form are kept side by side: the filter plays the factor, the
    // attribute reads the decibels.
    gain.store (limited);
    gainDecibels.store (decibelsFromGain (limited));
    settingsChanged.store (true);
}

void CurveEq::Band::setGainDecibels (float newDecibels) noexcept
{
    const auto factor = gainFromDecibels (newDecibels);
    setGain (factor);

    // The decibels read back as set while the filter plays them, so that a restored band
    // plays the very gain that was saved rather than one a decibel round trip moved.
    if (gain.load() == factor)
        gainDecibels.store (newDecibels);
}

void CurveEq::Band::setQ (double newQ) noexcept
{
    // Kept as the float the attribute reads back, so that a restored band plays the same Q
    // also where the limit (9.999) has no exact float.
    q.store ((double) (float) juce::jlimit (BandFilter::minQ, BandFilter::maxQ, newQ));
    settingsChanged.store (true);
}

void CurveEq::Band::setType (int newType) noexcept
{
    type.store (newType);
    settingsChanged.store (true);
}

void CurveEq::Band::applySettings() noexcept
{
    // The flag is cleared before the settings are read. A setter that runs during the copy raises
    // it again, and the next call picks up its value; clearing it afterwards could lose that
    // change.
    if (! settingsChanged.exchange (false))
        return;

    filter.setFrequency (getFrequency());
    filter.setGain (getGain());
    filter.setQ (getQ());

    // A band that never had a type keeps the biquad's own first mode.
    if (getType() >= 0)
        filter.setType (getType());
}

void CurveEq::Band::publishCoefficients() noexcept
{
    // Called while rendering, so it must not wait for a reader. If a view holds the lock, this
    // update is dropped and the view keeps the previous coefficients until a later step publishes
    // again.
    const juce::SpinLock::ScopedTryLockType sl (displayLock);

    if (sl.isLocked())
        displayCoefficients = filter.getSubType().getCoefficients();
}

FilterDataObject::DisplayCoefficients CurveEq::Band::getCoefficients() const
{
    FilterDataObject::DisplayCoefficients c;
    // Waits for the lock, unlike the publishing side, and holds it only for the copy.
    const juce::SpinLock::ScopedLockType sl (displayLock);
    c.coefficients = displayCoefficients;
    c.numStages = 1;
    return c;
}

//==============================================================================
CurveEq::CurveEqFilterStats::CurveEqFilterStats (CurveEq* eq)
    : ProcessorFilterStatistics (eq)
{
}

CurveEq* CurveEq::CurveEqFilterStats::getEq() const noexcept
{
    // The queries that need the effect go through here and return an empty result when this gives
    // null.
    return dynamic_cast<CurveEq*> (processor.get());
}

int CurveEq::CurveEqFilterStats::getNumFilterBands() const
{
    auto* eq = getEq();
    return eq != nullptr ? eq->getNumFilterBands() : 0;
}

void CurveEq::CurveEqFilterStats::removeFilterBand (int bandIndex)
{
    if (auto* eq = getEq())
        eq->removeFilterBand (bandIndex);
}

void CurveEq::CurveEqFilterStats::addFilterBand (int bandIndex, double frequency, double gain)
{
    if (auto* eq = getEq())
        eq->addFilterBand (frequency, gain, bandIndex);
}

FilterDataObject::DisplayCoefficients CurveEq::CurveEqFilterStats::getCoefficients (int bandIndex) const
{
    if (auto* eq = getEq())
    {
        // Held from the lookup until the coefficients are copied, so the band can't be removed and
        // deleted in between.
        const SpinReadWriteLock::ScopedReadLock sl (eq->getBandLock());

        if (auto* b = eq->getFilterBand (bandIndex))
            return b->getCoefficients();
    }

    return {};
}

SpinReadWriteLock& CurveEq::CurveEqFilterStats::getDataLock()
{
    if (auto* eq = getEq())
        return eq->getBandLock();

    // The method has to return a reference even without an effect, so it hands out a lock that
    // guards nothing.
    return unusedLock;
}

juce::String CurveEq::CurveEqFilterStats::getTypeName (int bandIndex) const
{
    if (auto* eq = getEq())
    {
        const SpinReadWriteLock::ScopedReadLock sl (eq->getBandLock());

        if (auto* b = eq->getFilterBand (bandIndex))
            return BandFilter::getModeNames()[b->getType()];
    }

    return {};
}

SimpleRingBuffer::Ptr CurveEq::CurveEqFilterStats::getFFTBuffer() const
{
    if (auto* eq = getEq())
        return eq->getFFTBuffer();

    return nullptr;
}

int CurveEq::CurveEqFilterStats::getParameterIndex (int bandIndex, int bandParameter) const
{
    // Flat index as getAttribute splits it: the frequency of the second band (index 1) is
    // BandOffset + Freq.
    return bandIndex * BandOffset + bandParameter;
}

juce::StringArray CurveEq::CurveEqFilterStats::getTypeList() const
{
    return { "Low Pass", "High Pass", "Low Shelf", "High Shelf", "Peak" };
}

//==============================================================================
CurveEq::CurveEq (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id),
      ProcessorWithStaticExternalData (mc, 0, 0, 0, 1)
{
    // The ring buffer starts inactive. The rendering loop writes to it only while it is active,
    // and restoreState sets that from the saved flag.
    if (auto* rb = SimpleRingBuffer::fromComplexData (getDisplayBuffer (0)))
    {
        {
            const SimpleRingBuffer::ScopedPropertyRefresh refresh (rb);
            rb->propertyObjectClassIndex = fftPropertyClassIndex;
        }

        rb->setActive (false);
    }

    // The bands decide which channels they filter, not a stereo pair rule.
    getMatrix().setChannelCountLimit (-1);

    completeChainSetup();

    const char* descriptions[] = { "The gain in decibels if supported from the filter type.",
                                   "The frequency in Hz.",
                                   "The bandwidth of the filter if supported.",
                                   "the state of the filter band.",
                                   "the filter type of the filter band.",
                                   "the offset that can be used to get the desired formula." };
    // Names for one band only; getParameterId reuses them for every band. Both arrays need one
    // entry for each pass of the loop below.
    const char* ids[] = { "Gain", "Freq", "Q", "Enabled", "Type", "BandOffset" };

    for (int i = 0; i < 6; ++i)
    {
        parameterNames.add (juce::Identifier (ids[i]));
        parameterDescriptions.add (descriptions[i]);
    }
}

CurveEq::~CurveEq()
{
    // Waits until readers such as a view's curve query have left the list before the bands are
    // deleted.
    const SpinReadWriteLock::ScopedWriteLock sl (bandLock);
    bands.clear();
}

//==============================================================================
int CurveEq::getNumParameters() const
{
    // Grows and shrinks with the list, so the number is valid only until a band is added or
    // removed.
    return bands.size() * BandOffset;
}

juce::Identifier CurveEq::getParameterId (int index) const
{
    if (! juce::isPositiveAndBelow (index, getNumParameters()))
        return {};

    return parameterNames[index % BandOffset];
}

float CurveEq::getAttribute (int index) const
{
    // Integer division would turn a small negative index such as -1 into band 0, so negatives are
    // refused first. An index past the last band gives a null band below.
    if (index < 0)
        return 0.0f;

    const SpinReadWriteLock::ScopedReadLock sl (const_cast<SpinReadWriteLock&> (bandLock));
    const auto* b = bands[index / BandOffset];

    if (b == nullptr)
        return 0.0f;

    switch (index % BandOffset)
    {
        case Gain:      return b->getGainDecibels();
        case Freq:      return (float) b->getFrequency();
        case Q:         return (float) b->getQ();
        case Enabled:   return b->enabled.load() ? 1.0f : 0.0f;
        case Type:      return (float) b->getType();
        default:        return 0.0f;
    }
}

void CurveEq::applyAttribute (int index, float newValue)
{
    // A NaN would read back as another value than the band plays, or as an undefined type.
    if (index < 0 || std::isnan (newValue))
        return;

    // A read lock is enough: the list itself stays as it is, and the band's settings are atomics
    // that the audio thread picks up in its next step.
    const SpinReadWriteLock::ScopedReadLock sl (bandLock);
    auto* b = bands[index / BandOffset];

    if (b == nullptr)
        return;

    switch (index % BandOffset)
    {
        case Gain:      b->setGainDecibels (newValue); break;
        case Freq:      b->setFrequency ((double) newValue); break;
        case Q:         b->setQ ((double) newValue); break;
        case Enabled:   b->enabled.store (newValue >= 0.5f); break;
        // Limited before the truncation, which is undefined for floats beyond an int: a
        // huge type stays one past the list.
        case Type:      b->setType ((int) juce::jlimit (-1.0e9f, 1.0e9f, newValue)); break;
        default:        break;
    }
}

//==============================================================================
std::unique_ptr<CurveEq::Band> CurveEq::createBand() const
{
    auto b = std::make_unique<Band>();
    b->enabled = true;
    b->filter.setNumChannels (2);
    b->filter.setSmoothingTime (bandSmoothingTime);

    // Before the first prepareToPlay the filter keeps its own default rate.
    if (lastSampleRate > 0.0)
        b->filter.setSampleRate (lastSampleRate);

    return b;
}

void CurveEq::addFilterBand (double frequency, double gain, int insertIndex)
{
    int finalIndex = 0;

    {
        const juce::ScopedLock audioLock (getMainController()->getLock());

        auto b = createBand();
        b->setType (Peak);
        b->setGain (gain);
        b->setFrequency (frequency);
        // Copies the settings into the filter before the band is inserted, so its first rendered
        // block already uses them.
        b->applySettings();

        const SpinReadWriteLock::ScopedWriteLock sl (bandLock);

        // Any index outside the list appends: with three bands, -1 and 7 both become 3. An index
        // inside the list moves the later bands up by one, and their attribute indices by
        // BandOffset.
        if (! juce::isPositiveAndBelow (insertIndex, bands.size()))
            insertIndex = bands.size();

        bands.insert (insertIndex, b.release());
        finalIndex = insertIndex;
    }

    // Sent once the locks are released, because a synchronous listener may query the bands and
    // would then wait for a write lock held by its own thread.
    setStatisticsProperty ("BandAdded", finalIndex, juce::sendNotificationSync);
    bandCountChanged();
}

void CurveEq::removeFilterBand (int index)
{
    // Takes over the band so that it is deleted after both locks are released, which keeps the
    // memory release out of the time the audio thread may have to wait.
    std::unique_ptr<Band> removed;

    {
        const juce::ScopedLock audioLock (getMainController()->getLock());
        const SpinReadWriteLock::ScopedWriteLock sl (bandLock);

        // -1 stands for the last band. In an empty list it stays -1, and the check below returns
        // without a notification.
        if (index == -1)
            index = bands.size() - 1;

        if (! juce::isPositiveAndBelow (index, bands.size()))
            return;

        // Also shrinks the storage once it is less than half used.
        removed.reset (bands.removeAndReturn (index));
    }

    removed.reset();

    // The index is the resolved one, so a request for -1 is reported with the position that was
    // removed.
    setStatisticsProperty ("BandRemoved", index, juce::sendNotificationSync);
    bandCountChanged();
}

void CurveEq::bandCountChanged()
{
    // Callers run this outside the locks, after the list has its new size, since the number of
    // attributes is taken from it.
    notifyOtherChange (4, dispatch::DispatchType::async);
    getDispatcher().setNumAttributes ((juce::uint16) getNumParameters());
}

SimpleRingBuffer::Ptr CurveEq::getFFTBuffer() const
{
    return SimpleRingBuffer::fromComplexData (displayBuffers[0].get());
}

//==============================================================================
ProcessorFilterStatistics::Ptr CurveEq::getFilterStatistics()
{
    // Created on first use and then kept, so everyone who asks shares one object and its
    // broadcaster.
    if (statistics == nullptr)
        statistics = createFilterStatistics();

    return statistics;
}

ProcessorFilterStatistics::Ptr CurveEq::createFilterStatistics()
{
    return new CurveEqFilterStats (this);
}

void CurveEq::setStatisticsProperty (const juce::String& key, const juce::var& value, juce::NotificationType n)
{
    auto stats = getFilterStatistics();
    stats->eventBroadcaster.sendMessage (n, key, value);
}

//==============================================================================
void CurveEq::prepareToPlay (double newSampleRate, int newBlockSize)
{
    const juce::ScopedLock audioLock (getMainController()->getLock());

    MasterEffectProcessor::prepareToPlay (newSampleRate, newBlockSize);
    // Playback starts on a fresh step, so the first block after preparing advances the smoothing.
    rasterPosition = 0;

    // Filters are updated only for a new, valid rate. The rate is remembered, because bands
    // created later take it from there.
    if (newSampleRate != lastSampleRate && newSampleRate > 0.0)
    {
        lastSampleRate = newSampleRate;

        const SpinReadWriteLock::ScopedReadLock sl (bandLock);

        for (auto* b : bands)
            b->filter.setSampleRate (newSampleRate);
    }
}

void CurveEq::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    // The loop uses up startSample and numSamples, so the original range is kept for the ring
    // buffer write at the end.
    const auto start = startSample;
    const auto total = numSamples;

    while (numSamples > 0)
    {
        // The 64-sample steps keep their raster across calls, and smoothing moves on only
        // where a step begins, so the host's block size never changes the sound. Settings
        // land at once: a change between two calls falls between them at any block size.
        const auto numThisTime = juce::jmin (subBlockSize - rasterPosition, numSamples);
        const bool stepStarts = rasterPosition == 0;

        {
            const SpinReadWriteLock::ScopedReadLock sl (bandLock);

            for (auto* b : bands)
            {
                // A disabled band is skipped entirely. Settings changed meanwhile stay flagged and
                // are applied when it is enabled again.
                if (! b->enabled.load (std::memory_order_relaxed))
                    continue;

                b->applySettings();

                FilterRenderData r (buffer, -1, startSample, numThisTime);
                r.advancesSmoothing = stepStarts;
                b->filter.process (r);

                // After processing, so the view gets the coefficients of this step, and at most
                // once per step however small the host's blocks are.
                if (stepStarts)
                    b->publishCoefficients();
            }
        }

        rasterPosition = (rasterPosition + numThisTime) % subBlockSize;
        startSample += numThisTime;
        numSamples -= numThisTime;
    }

    // Written after all bands have run, so the analyser buffer receives the filtered signal.
    if (auto* rb = SimpleRingBuffer::fromComplexData (displayBuffers[0].get()))
        if (rb->isActive())
            rb->write (buffer, start, total);
}

//==============================================================================
juce::ValueTree CurveEq::exportState() const
{
    auto v = MasterEffectProcessor::exportState();
    const auto numAttributes = getNumParameters();

    v.setProperty (numFiltersId, bands.size(), nullptr);

    // All bands are stored as one flat row of keys, and the band count above tells restoreState
    // how many to read.
    for (int i = 0; i < numAttributes; ++i)
        v.setProperty (getBandPropertyId (i), getAttribute (i), nullptr);

    auto rb = getFFTBuffer();
    v.setProperty (fftEnabledId, rb != nullptr && rb->isActive(), nullptr);
    return v;
}

void CurveEq::restoreState (const juce::ValueTree& v)
{
    {
        // Held until the attributes are set, so the audio thread never renders the new bands with
        // only part of their settings.
        const juce::ScopedLock audioLock (getMainController()->getLock());

        MasterEffectProcessor::restoreState (v);

        // Limited as a double: the truncation is undefined beyond an int, and NaN gives none.
        const auto storedCount = (double) v.getProperty (numFiltersId, 0);
        // A stored 3.7 gives 3 bands, a negative count gives none, and a huge one stops at
        // maxNumRestoredBands instead of allocating without bound.
        const auto numFilters = std::isnan (storedCount) ? 0 : (int) juce::jlimit (0.0, (double) maxNumRestoredBands, storedCount);
        juce::OwnedArray<Band> newBands;

        for (int i = 0; i < numFilters; ++i)
            newBands.add (createBand().release());

        {
            // The write lock covers only the swap. The bands are built before it, the old ones are
            // deleted after it, and it has to be released before the attributes below are set, as
            // applyAttribute takes the read lock.
            const SpinReadWriteLock::ScopedWriteLock sl (bandLock);
            bands.swapWith (newBands);
        }

        newBands.clear();

        for (int i = 0; i < numFilters * BandOffset; ++i)
            setAttribute (i, (float) v.getProperty (getBandPropertyId (i), 0.0f), dispatch::DispatchType::ignore);
    }

    const bool fftEnabled = (bool) v.getProperty (fftEnabledId, false);

    if (auto rb = getFFTBuffer())
        rb->setActive (fftEnabled);

    // Sent outside the audio lock, with the ring buffer already switched, so a listener that looks
    // at it finds the restored state.
    setStatisticsProperty ("FFTEnabled", fftEnabled, juce::sendNotificationSync);
    bandCountChanged();
}

} // namespace orvo
