/*
 * Cuts an audio file into slices by spectral analysis and lets each voice play overlapping grains
 * of them, mixed with the voice's own signal. A new file or grain size goes through
 * requestRebuild, which asks the kill-state handler to run rebuildSlices on the sample loading
 * thread. setSlices then swaps the result in under dataLock. applyEffect only tries that lock,
 * chooses a slice from the modulated position at a grain boundary and adds the running grains to
 * the buffer. refreshVoiceGrainData passes grain length and speed on whenever the slices or the
 * sample rate change.
 */
#include "engine/modules/effects/NoiseGrainPlayer.h"

#include "engine/main_controller/services/SampleManager.h"

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/modules/dsp/SpectralNoiseAnalyser.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/project/pools/PooledAudioFileDataProvider.h"

namespace orvo
{

namespace noise_grain_helpers
{
    const juce::Identifier ids[NoiseGrainPlayer::numParameters] = { "Position", "Mix", "WhiteNoise", "GrainSize" };
    // Used by restoreState when a property is missing. getDefaultValue returns 0 for each index,
    // which would mean a fully dry mix and the smallest grain size.
    constexpr float initialValues[NoiseGrainPlayer::numParameters] = { 0.0f, 1.0f, 0.0f, 6.0f };

    const juce::Identifier fileNameId ("FileName");

    // The whole file is the range and the loop while ranges can't be edited.
    const juce::Identifier rangeIds[] = { "min", "max", "loopStart", "loopEnd" };

    // A grain size of 1 to 6 selects a fast FFT order of 8 to 13, that is 256 to 8192 points. At 6
    // the fast order equals the slow one.
    SpectralNoiseSettings makeAnalyserSettings (int grainSize)
    {
        SpectralNoiseSettings s;
        s.slowFFTOrder = 13;
        s.fastFFTOrder = grainSize + 7;
        s.freqResolution = 500.0;
        s.timeResolution = 0.2;
        s.calculateTransients = true;
        s.slowTransientTreshold = { 0.8, 0.7 };
        s.fastTransientTreshold = { 0.85, 0.75 };
        return s;
    }
}

//==============================================================================
NoiseGrainPlayer::NoiseGrainPlayer (MainController* mc, const juce::String& id, int numVoices)
    : VoiceEffectProcessor (mc, id, numVoices),
      ProcessorWithStaticExternalData (mc, 0, 0, 1, 0),
      voiceStates ((size_t) maxVoices)
{
    // The holder has no loader of files of its own: the slot gets one reading from the
    // project's audio-file pool.
    MultiChannelAudioBuffer::Ptr file (new MultiChannelAudioBuffer());
    file->setProvider (new PooledAudioFileDataProvider (mc));
    initialiseAudioFileSlot (*file);
    file->setGlobalUIUpdater (getUpdater());
    file->setUndoManager (getUndoManager());
    file->getUpdater().addEventListener (this);
    audioFiles.set (0, file.get());

    for (const auto& p : noise_grain_helpers::ids)
        parameterNames.add (p);

    auto& index = addChainSlot ({ this, "Table Index Modulation", ModulatorChain::NormalChain, Modulation::GainMode });
    index.setIncludeMonophonicValues (true);

    auto& bipolar = addChainSlot ({ this, "Table Index Bipolar", ModulatorChain::NormalChain, Modulation::OffsetMode });
    bipolar.setIncludeMonophonicValues (true);

    completeChainSetup();
}

NoiseGrainPlayer::~NoiseGrainPlayer()
{
    // The file is reference counted and may outlive this object, so its updater must not keep a
    // pointer to the listener.
    if (auto* file = getAudioFile (0))
        file->getUpdater().removeEventListener (this);
}

MultiChannelAudioBuffer* NoiseGrainPlayer::getAudioFile (int index)
{
    // The slot stores a base type, so the result is null when it holds nothing or another kind of
    // data. Callers have to check for that.
    return dynamic_cast<MultiChannelAudioBuffer*> (audioFiles[index].get());
}

void NoiseGrainPlayer::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var)
{
    // A moved display position does not change the audio. Reacting to it would start a new
    // analysis during playback.
    if (t != ComplexDataUIUpdaterBase::EventType::DisplayIndex)
        requestRebuild();
}

float NoiseGrainPlayer::getDefaultValue (int) const
{
    return 0.0f;
}

float NoiseGrainPlayer::getAttribute (int index) const
{
    switch (index)
    {
        case Position:      return position;
        case Mix:           return mix;
        case WhiteNoise:    return whiteNoise;
        case GrainSize:     return (float) grainSize;
        default:            return 0.0f;
    }
}

void NoiseGrainPlayer::applyAttribute (int index, float newValue)
{
    // A non-number mix would make the voice NaN; Position and GrainSize keep their values
    // as well (casting NaN to an int is undefined).
    if (std::isnan (newValue) && index != WhiteNoise)
        return;

    switch (index)
    {
        // Position and mix are stored as given, so getAttribute returns what was set. applyEffect
        // limits them to 0..1 when it reads them.
        case Position:      position = newValue; break;
        case Mix:           mix = newValue; break;
        // An infinite jitter would make the read index NaN, which indexes outside the slice.
        case WhiteNoise:    whiteNoise = std::isfinite (newValue) ? newValue : 0.0f; break;

        case GrainSize:
            // Limiting comes before the cast, which keeps an infinite value out of the integer
            // conversion. The cast cuts off decimals: 3.9 becomes 3, and 20 becomes 6.
            grainSize = (int) juce::jlimit (1.0f, 6.0f, newValue);
            requestRebuild();
            break;

        default: break;
    }
}

//==============================================================================
void NoiseGrainPlayer::requestRebuild()
{
    auto* mc = getMainController();

    // A set flag with no job queued belongs to a job that was dropped: ask again.
    if (rebuildPending.exchange (true) && mc->getSampleManager().hasPendingFunction (this))
        return;

    const auto ranAtOnce = mc->getKillStateHandler().killVoicesAndCall (this, [] (Processor* p)
    {
        static_cast<NoiseGrainPlayer*> (p)->rebuildSlices();
        return SafeFunctionCall::OK;
    }, KillStateHandler::SampleLoadingThread);

    // Neither run nor queued: the handler refused it (no ticket, or no suspension in time).
    // The flag goes, so that the next change rebuilds.
    if (! ranAtOnce && ! mc->getSampleManager().hasPendingFunction (this))
        rebuildPending = false;
}

void NoiseGrainPlayer::rebuildSlices()
{
    // A change that comes while this runs asks for another rebuild instead of being lost.
    rebuildPending = false;

    // Stays empty when there is no file or the file has no content. Passing the empty list on
    // removes the old slices, so no new grains start.
    SliceList newSlices;

    if (auto* file = getAudioFile (0); file != nullptr && ! file->isEmpty())
    {
        juce::AudioSampleBuffer audio;

        {
            // The read lock covers only the copy. The analysis works on that copy and does not
            // block a thread that wants to load another file meanwhile.
            const SpinReadWriteLock::ScopedReadLock sl (file->getDataLock());
            audio.makeCopyOf (file->getBuffer());
        }

        SpectralNoiseAnalyser analyser (file->getSampleRate(), noise_grain_helpers::makeAnalyserSettings (grainSize));
        analyser.process (audio, newSlices);
    }

    setSlices (std::move (newSlices));
}

void NoiseGrainPlayer::setSlices (SliceList newSlices)
{
    {
        // The analysis is already done, so the write lock covers just a swap and a division, and
        // the render rarely finds it taken.
        const SpinReadWriteLock::ScopedWriteLock sl (dataLock);
        std::swap (slices, newSlices);
        // A new grain starts after a quarter of a slice, so about four overlap: slices of 4096
        // samples give a distance of 1024. The first slice stands for all of them, and an empty
        // list gives 0, which applyEffect treats as nothing to play.
        grainLength = slices.empty() ? 0 : slices.front().getNumSamples() / 4;
    }

    refreshVoiceGrainData();
    rebuildPending = false;
}

// Called after new slices and from prepareToPlay, because the speed depends on the engine's rate
// as well as the file's.
void NoiseGrainPlayer::refreshVoiceGrainData() noexcept
{
    const auto* file = getAudioFile (0);
    const auto fileRate = file != nullptr ? file->getSampleRate() : 0.0;

    // Either rate can be 0, before playback is prepared or while no file is loaded. The previous
    // ratio then stays and no division by zero occurs.
    if (getSampleRate() > 0.0 && fileRate > 0.0)
        speedRatio = getSampleRate() / fileRate;

    for (auto& v : voiceStates)
        v.grainLength = (double) grainLength;
}

void NoiseGrainPlayer::prepareToPlay (double newSampleRate, int newBlockSize)
{
    VoiceEffectProcessor::prepareToPlay (newSampleRate, newBlockSize);
    refreshVoiceGrainData();
}

void NoiseGrainPlayer::startVoiceInChains (int voiceIndex, const OrvoEvent& e)
{
    lastStartedVoice = voiceIndex;
    VoiceEffectProcessor::startVoiceInChains (voiceIndex, e);

    if (! juce::isPositiveAndBelow (voiceIndex, maxVoices))
        return;

    auto& v = voiceStates[(size_t) voiceIndex];

    // Grains left from the voice's previous note are dropped, so that they do not sound in the new
    // one.
    for (auto& g : v.grains)
        g.slice = nullptr;

    // -1 matches no slice, so the first choice of a note does not count as a repetition. The
    // jitter is taken over here once, so a change of WhiteNoise is heard from the next started
    // voice on.
    v.lastSlice = -1;
    v.jitter = whiteNoise;
}

//==============================================================================
void NoiseGrainPlayer::applyEffect (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    if (! juce::isPositiveAndBelow (voiceIndex, maxVoices))
        return;

    // The audio thread must not wait for a swap. If the lock is taken, this block keeps the
    // voice's signal unchanged.
    const SpinReadWriteLock::ScopedTryReadLock sl (dataLock);

    if (! sl.isHeld())
        return;

    const auto indexValue = getChainSlot (TableIndexModulation)->getModulationValueAtSample (startSample);
    const auto offsetValue = getChainSlot (TableIndexBipolar)->getModulationValueAtSample (startSample);
    // The first chain scales the position and the second shifts it. The sum can leave 0..1, so the
    // slice index is limited again below.
    const auto pos = juce::jlimit (0.0f, 1.0f, position.load()) * indexValue + offsetValue;

    // Both signals are at full level in the middle: a mix of 0.5 gives dry 1 and wet 1, 0.25 gives
    // dry 1 and wet 0.5, and 0.75 gives dry 0.5 and wet 1.
    const auto m = juce::jlimit (0.0f, 1.0f, mix.load()) * 2.0f;
    const auto dry = juce::jlimit (0.0f, 1.0f, 2.0f - m);
    const auto wet = juce::jlimit (0.0f, 1.0f, m);
    const auto numChannels = buffer.getNumChannels();

    // The dry gain comes before the check for slices, so the mix attenuates the voice even when
    // there are no grains to add.
    for (int c = 0; c < numChannels; ++c)
        buffer.applyGain (c, startSample, numSamples, dry);

    auto& v = voiceStates[(size_t) voiceIndex];

    if (v.grainLength <= 0.0 || slices.empty())
        return;

    // Counts grain distances since the counter's start: with a grain length of 1024, a counter of
    // 2500 gives 2. It is evaluated once per call, so a grain begins at a block start and at most
    // one begins per block.
    const auto g = (int) (v.voiceCounter / v.grainLength);

    if (g != v.lastGrainIndex)
    {
        const auto n = (int) slices.size() - 1;
        // Maps 0..1 onto the slice list: 101 slices and a position of 0.256 give slice 26.
        auto slice = juce::jlimit (0, n, juce::roundToInt ((float) n * pos));

        // A position that stands still would repeat the same slice and sound like a loop. The
        // random step runs from -5 to 4, as the end of the range is excluded, and is limited at
        // both ends of the list.
        if (slice == v.lastSlice)
            slice = juce::jlimit (0, n, slice + systemRandom.nextInt (juce::Range<int> (-5, 5)));

        // Takes the first free grain. If all are still playing, no grain starts and the next
        // chance comes at the next boundary.
        for (auto& grain : v.grains)
        {
            if (grain.slice == nullptr)
            {
                grain.slice = &slices[(size_t) slice];
                // At a WhiteNoise of 1 the read position is scattered by up to 5 samples to either
                // side.
                grain.jitter = (double) v.jitter * 10.0;
                grain.readPosition = 0.0;
                break;
            }
        }

        v.lastGrainIndex = g;
        v.lastSlice = slice;
    }

    for (auto& grain : v.grains)
    {
        if (grain.slice == nullptr)
            continue;

        const auto& s = *grain.slice;
        const auto length = s.getNumSamples();

        // A slice shorter than two samples has nothing to interpolate (and its wrap length
        // would be 0): the grain ends at once.
        if (length < 2 || s.getNumChannels() == 0)
        {
            grain.slice = nullptr;
            continue;
        }

        const auto wrap = (double) (length - 1);

        for (int i = 0; i < numSamples; ++i)
        {
            // Frees the grain for a later start once its slice has been read to the end.
            if (grain.readPosition >= (double) length)
            {
                grain.slice = nullptr;
                break;
            }

            // Drawn anew for each sample, so the jitter roughens the waveform into noise instead
            // of shifting the grain as a whole. At a jitter of 0 the slice is read in order.
            const auto r = (double) grain.random.nextFloat();
            const auto p = (r - 0.5) * grain.jitter + grain.readPosition;
            // Jitter can push the position below the start, which then wraps to the end: with a
            // wrap length of 99, -3 becomes 96. The outer fmod turns a result of exactly 99 into
            // 0, so the index stays below the last sample.
            const auto readIndex = p >= 0.0 ? std::fmod (p, wrap) : std::fmod (wrap - std::fmod (-p, wrap), wrap);
            const auto i0 = (int) readIndex;
            const auto i1 = juce::jmin (i0 + 1, length - 1);
            const auto t = (float) (readIndex - (double) i0);

            // All channels use the same read index, which keeps them in phase with each other. The
            // modulo lets a mono slice feed a stereo buffer.
            for (int c = 0; c < numChannels; ++c)
            {
                const auto* data = s.getReadPointer (c % s.getNumChannels());
                const auto value = data[i0] + t * (data[i1] - data[i0]);
                buffer.addSample (c, startSample + i, value * wet);
            }

            grain.readPosition += speedRatio;
        }
    }

    // The counter advances at the same speed as the grains' read positions, so the overlap does
    // not depend on the speed ratio.
    v.voiceCounter += (double) numSamples * speedRatio;

    // Several voices render in turn, so only the most recently started one moves the displayed
    // position.
    if (voiceIndex == lastStartedVoice)
    {
        if (auto* file = getAudioFile (0))
        {
            // Another thread may be loading a new file into the buffer: the position is shown
            // only when its length can be read without waiting.
            const SpinReadWriteLock::ScopedTryReadLock fileLock (file->getDataLock());

            if (fileLock.isHeld())
                file->setDisplayedValue ((float) file->getBuffer().getNumSamples() * pos);
        }
    }
}

//==============================================================================
juce::ValueTree NoiseGrainPlayer::exportState() const
{
    auto v = VoiceEffectProcessor::exportState();

    if (auto* file = const_cast<NoiseGrainPlayer*> (this)->getAudioFile (0))
    {
        const auto numSamples = file->getBuffer().getNumSamples();
        v.setProperty (noise_grain_helpers::fileNameId, file->toBase64String(), nullptr);
        v.setProperty (noise_grain_helpers::rangeIds[0], 0, nullptr);
        v.setProperty (noise_grain_helpers::rangeIds[1], numSamples, nullptr);
        v.setProperty (noise_grain_helpers::rangeIds[2], 0, nullptr);
        v.setProperty (noise_grain_helpers::rangeIds[3], numSamples, nullptr);
    }

    for (int i = 0; i < numParameters; ++i)
        v.setProperty (noise_grain_helpers::ids[i], (double) getAttribute (i), nullptr);

    return v;
}

void NoiseGrainPlayer::restoreState (const juce::ValueTree& v)
{
    VoiceEffectProcessor::restoreState (v);

    if (auto* file = getAudioFile (0); file != nullptr && v.hasProperty (noise_grain_helpers::fileNameId))
    {
        const auto reference = v.getProperty (noise_grain_helpers::fileNameId).toString();

        // Loading is skipped when the same file is already in place, which avoids reading it
        // again. A state without a file name keeps the current file.
        if (reference != file->toBase64String())
            file->fromBase64String (reference);
    }

    for (int i = 0; i < numParameters; ++i)
        setAttribute (i, (float) v.getProperty (noise_grain_helpers::ids[i], noise_grain_helpers::initialValues[i]),
                      dispatch::DispatchType::ignore);
}

} // namespace orvo
