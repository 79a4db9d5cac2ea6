#include "engine/modules/synths/AudioLooper.h"

#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/effects/EffectProcessorChain.h"

#include <cmath>
#include <limits>

namespace orvo
{

namespace
{
    const juce::Identifier syncModeId ("SyncMode");
    const juce::Identifier loopEnabledId ("LoopEnabled");
    const juce::Identifier pitchTrackingId ("PitchTracking");
    const juce::Identifier rootNoteId ("RootNote");
    const juce::Identifier sampleStartModId ("SampleStartMod");
    const juce::Identifier reversedId ("Reversed");

    /** The attributes in index order. */
    const juce::Identifier* const looperParameterIds[] = { &syncModeId, &loopEnabledId, &pitchTrackingId,
                                                           &rootNoteId, &sampleStartModId, &reversedId };

    /** The order in which the state stores them. */
    const int storedParameterOrder[] = { AudioLooper::SyncMode, AudioLooper::PitchTracking, AudioLooper::LoopEnabled,
                                         AudioLooper::RootNote, AudioLooper::SampleStartMod, AudioLooper::Reversed };

    /** An attribute value as an int: not-a-number gives 0, anything else is limited to what
        an int holds, since a plain cast of such values is undefined.
    */
    int toInt (float value) noexcept
    {
        if (std::isnan (value))
            return 0;

        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), (double) value);
    }

    /** Copies numSamples of both channels from the position on, wrapping at the end of the
        audio, into the scratch (a mono file fills both channels). Audio thread.
    */
    void copyWrapped (const juce::AudioSampleBuffer& audio, int position, int numSamples, juce::AudioSampleBuffer& scratch) noexcept
    {
        const auto length = audio.getNumSamples();
        const auto start = ((position % length) + length) % length;

        for (int c = 0; c < 2; ++c)
        {
            const auto* source = audio.getReadPointer (juce::jmin (c, audio.getNumChannels() - 1));
            auto* destination = scratch.getWritePointer (c);
            int written = 0, p = start;

            while (written < numSamples)
            {
                const auto chunk = juce::jmin (numSamples - written, length - p);
                juce::FloatVectorOperations::copy (destination + written, source + p, chunk);
                written += chunk;
                p = 0;
            }
        }
    }
}

//==============================================================================
AudioLooperVoice::AudioLooperVoice (ModulatorSynth* ownerSynth)
    : ModulatorSynthVoice (ownerSynth)
{
}

AudioLooperVoice::~AudioLooperVoice() = default;

void AudioLooperVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int pitchWheel)
{
    ModulatorSynthVoice::startNote (midiNoteNumber, velocity, s, pitchWheel);

    auto* looper = static_cast<AudioLooper*> (getOwnerSynth());
    const auto note = midiNoteNumber + getTransposeAmount();

    // The random start range is given in milliseconds.
    const auto startRange = (double) looper->getSampleStartMod() / 1000.0 * getSampleRate();
    uptime = (double) getCurrentOrvoEvent().getStartOffset() + random.nextDouble() * startRange;

    auto& file = looper->getBuffer();
    const SpinReadWriteLock::ScopedReadLock sl (file.getDataLock());
    const auto& audio = file.getBuffer();
    const auto hasAudio = audio.getNumChannels() > 0 && audio.getNumSamples() > 0;

    uptimeDelta = hasAudio ? file.getSampleRate() / getSampleRate() * looper->getMainController()->getGlobalPitchFactor() : 0.0;

    if (looper->isPitchTrackingEnabled())
        uptimeDelta *= std::pow (2.0, (double) (note - looper->getRootNote()) / 12.0);

    if (! std::isfinite (uptimeDelta))
        uptimeDelta = 0.0;

    syncedRunRead = syncedRunSize;

    if (looper->getSyncMode() == AudioLooper::unsynced || ! hasAudio)
        return;

    // The engine's latency is fed from a copy that wraps at the range's end, so that a
    // sample shorter than the latency is never read past its end.
    const auto ratio = looper->getInputPerOutput (looper->getSyncer().getRatio (1.0));
    auto& scratch = looper->getScratchBuffer();
    const auto numToFeed = (int) std::ceil (stretcher.getLatency (ratio)) + 1;

    if (numToFeed > scratch.getNumSamples())
        return;

    // A random start beyond the range begins where a wrapped read would be.
    uptime = std::fmod (uptime, (double) audio.getNumSamples());
    copyWrapped (audio, juce::roundToInt (uptime), numToFeed, scratch);
    const float* input[] = { scratch.getReadPointer (0), scratch.getReadPointer (1) };
    uptime = std::fmod (uptime + stretcher.skipLatency (input, ratio, false), (double) audio.getNumSamples());
}

void AudioLooperVoice::computeBlock (int startSample, int numSamples)
{
    auto* looper = static_cast<AudioLooper*> (getOwnerSynth());
    bool endsAfterThisBlock = false;

    {
        auto& file = looper->getBuffer();
        const SpinReadWriteLock::ScopedReadLock sl (file.getDataLock());
        const auto& audio = file.getBuffer();

        const auto rangeLength = audio.getNumSamples();
        const auto loopLength = looper->isLoopEnabled() ? file.getLoopRange (true).getLength() : rangeLength;

        if (audio.getNumChannels() == 0 || rangeLength == 0 || (! looper->isLoopEnabled() && uptime > loopLength))
        {
            voiceBuffer.clear (startSample, numSamples);
            resetVoice();
            return;
        }

        if (looper->getSyncMode() != AudioLooper::unsynced)
            renderSynced (audio, startSample, numSamples);
        else
            endsAfterThisBlock = renderResampled (audio, startSample, numSamples);

        applyGainModulationToVoice (startSample, numSamples, false);

        if (looper->isLastStartedVoice (this))
        {
            const auto l = juce::jmax (1, loopLength);
            const auto m = file.getLoopRange (true).getStart();
            const auto h = (int) juce::jmin (uptime, (double) std::numeric_limits<int>::max());
            int shown;

            if (looper->isReversed())
                shown = h > l ? l - (h % l) : l - h;
            else
                shown = h >= m ? m + (h - m) % l : h;

            file.setDisplayedValue ((float) shown);
        }
    }

    looper->getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);

    if (endsAfterThisBlock)
        resetVoice();
}

void AudioLooperVoice::renderSynced (const juce::AudioSampleBuffer& audio, int startSample, int numSamples)
{
    const auto* pitchValues = getOwnerSynth()->getPitchValues();

    for (int written = 0; written < numSamples;)
    {
        if (syncedRunRead == syncedRunSize)
        {
            renderSyncedRun (audio, pitchValues != nullptr ? (double) pitchValues[startSample + written] : 1.0);
            syncedRunRead = 0;
        }

        const auto n = juce::jmin (numSamples - written, syncedRunSize - syncedRunRead);

        for (int c = 0; c < 2; ++c)
            voiceBuffer.copyFrom (c, startSample + written, syncedRun, c, syncedRunRead, n);

        written += n;
        syncedRunRead += n;
    }
}

void AudioLooperVoice::renderSyncedRun (const juce::AudioSampleBuffer& audio, double pitchAtStart)
{
    auto* looper = static_cast<AudioLooper*> (getOwnerSynth());
    const auto ratio = looper->getInputPerOutput (looper->getSyncer().getRatio (1.0));

    // The step holds the file's rate over the synth's, which keeps the file's pitch.
    stretcher.setTransposeFactor (pitchAtStart * uptimeDelta, stretchTonalityLimit);

    // The synced path always plays the whole range and wraps at its end; the input is
    // gathered across the wrap, so the engine sees one continuous run. The input taken
    // follows the exact position, so that rounding never drifts the loop's period.
    auto& scratch = looper->getScratchBuffer();
    const auto numWanted = (double) syncedRunSize * ratio;
    const auto from = juce::roundToInt (uptime);
    const auto numInput = juce::jlimit (0, scratch.getNumSamples(), juce::roundToInt (uptime + numWanted) - from);
    copyWrapped (audio, from, numInput, scratch);

    // Skipped while the holder is reconfigured: the run is then silent.
    syncedRun.clear();

    const float* input[] = { scratch.getReadPointer (0), scratch.getReadPointer (1) };
    float* output[] = { syncedRun.getWritePointer (0), syncedRun.getWritePointer (1) };
    stretcher.process (input, numInput, output, syncedRunSize);

    uptime = std::fmod (uptime + numWanted, (double) audio.getNumSamples());
}

bool AudioLooperVoice::renderResampled (const juce::AudioSampleBuffer& audio, int startSample, int numSamples)
{
    auto* looper = static_cast<AudioLooper*> (getOwnerSynth());
    auto& file = looper->getBuffer();
    const auto loop = file.getLoopRange (true);
    const auto looping = looper->isLoopEnabled();
    const auto reversed = looper->isReversed();

    const auto rangeLength = audio.getNumSamples();
    const auto last = rangeLength - 1;

    // An empty loop still plays one sample, so that no wrap divides by zero.
    const auto loopLength = juce::jmax (1, looping ? loop.getLength() : rangeLength);
    const auto loopOffset = loop.getStart();

    const auto wrap = [&] (int e) noexcept
    {
        int i;

        if (reversed)
            i = last - (e >= loopLength ? e % loopLength : e);
        else
            i = e < loopOffset ? e : loopOffset + (e - loopOffset) % loopLength;

        return juce::jlimit (0, last, i);
    };

    const auto* left = audio.getReadPointer (0);
    const auto* right = audio.getReadPointer (juce::jmin (1, audio.getNumChannels() - 1));
    auto* outLeft = voiceBuffer.getWritePointer (0, startSample);
    auto* outRight = voiceBuffer.getWritePointer (1, startSample);
    const auto* pitchValues = looper->getPitchValues();

    if (pitchValues != nullptr)
        pitchValues += startSample;

    // A held loop folds its read position back by whole loops: the indexes stay the same,
    // and the position never grows past what an int holds.
    const auto foldAt = (double) (reversed ? loopLength : loopOffset + loopLength);

    for (int s = 0; s < numSamples; ++s)
    {
        if (looping && uptime >= foldAt)
            uptime = reversed ? std::fmod (uptime, (double) loopLength)
                              : (double) loopOffset + std::fmod (uptime - (double) loopOffset, (double) loopLength);

        if (! looping && uptime + 2.0 > (double) loopLength)
        {
            juce::FloatVectorOperations::clear (outLeft + s, numSamples - s);
            juce::FloatVectorOperations::clear (outRight + s, numSamples - s);
            return true;
        }

        const auto e = (int) uptime;
        const auto a = (float) (uptime - (double) e);
        const auto i = wrap (e);
        const auto i1 = wrap (e + 1);

        outLeft[s] = a * left[i1] + (1.0f - a) * left[i];
        outRight[s] = a * right[i1] + (1.0f - a) * right[i];

        uptime += uptimeDelta * (pitchValues != nullptr ? (double) pitchValues[s] : 1.0);
    }

    return false;
}

//==============================================================================
AudioLooper::Documentation::Documentation()
{
    setName ("Audio Loop Player");

    const char* const texts[][2] =
    {
        { "Sync Mode", "Syncs the looper to the host tempo" },
        { "Loop Enabled", "Enables looped playback" },
        { "Pitch Tracking", "Repitches the sample based on the note and the root note." },
        { "Root Note", "Sets the root note when pitch tracking is enabled" },
        { "Sample Start modulation", "Modulates the sample start" },
        { "Reversed", "Reverses the sample" }
    };

    for (int i = 0; i < (int) std::size (texts); ++i)
        addParameter ({ SyncMode + i, *looperParameterIds[i], texts[i][0], texts[i][1], {} });
}

//==============================================================================
AudioLooper::AudioLooper (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices),
      AudioSampleProcessor (mc),
      syncModeSetting (*this, SyncMode, (float) unsynced)
{
    for (const auto* p : looperParameterIds)
        parameterNames.add (*p);

    for (int i = 0; i < numVoices; ++i)
        addVoice (new AudioLooperVoice (this));

    addSound (new AudioLooperSound());
    scratch.setSize (2, minScratchSize);
    getBuffer().addListener (this);
    completeChainSetup();
}

AudioLooper::~AudioLooper()
{
    getBuffer().removeListener (this);
    syncer.setTempoSource (nullptr);
}

ProcessorDocumentation* AudioLooper::createDocumentation() const
{
    return new Documentation();
}

float AudioLooper::getAttribute (int index) const
{
    switch (index)
    {
        case SyncMode:          return (float) toInt (syncModeSetting.getValue());
        case LoopEnabled:       return loopEnabled ? 1.0f : 0.0f;
        case PitchTracking:     return pitchTracking ? 1.0f : 0.0f;
        case RootNote:          return (float) rootNote;
        case SampleStartMod:    return (float) sampleStartMod;
        case Reversed:          return reversed ? 1.0f : 0.0f;
        default:                break;
    }

    return index < numModulatorSynthParameters ? ModulatorSynth::getAttribute (index) : -1.0f;
}

float AudioLooper::getDefaultValue (int index) const
{
    switch (index)
    {
        case SyncMode:          return 0.0f;
        case LoopEnabled:       return 1.0f;
        case PitchTracking:     return 0.0f;
        case RootNote:          return 64.0f;
        case SampleStartMod:    return 0.0f;
        case Reversed:          return 0.0f;
        default:                break;
    }

    return index < numModulatorSynthParameters ? ModulatorSynth::getDefaultValue (index) : -1.0f;
}

void AudioLooper::applyAttribute (int index, float newValue)
{
    if (index < numModulatorSynthParameters)
    {
        ModulatorSynth::applyAttribute (index, newValue);
        return;
    }

    switch (index)
    {
        // Configuring the voices' stretch engines allocates and takes the audio lock: a
        // controller's move applies on the message thread.
        case SyncMode:
            if (syncModeSetting.set (newValue))
                setSyncMode (toInt (newValue));
            break;
        case LoopEnabled:       loopEnabled = newValue > 0.5f; break;
        case PitchTracking:     pitchTracking = newValue > 0.5f; break;
        // A key: further out, the tracked step leaves what a double holds.
        case RootNote:          rootNote = juce::jlimit (0, 127, toInt (newValue)); break;
        case SampleStartMod:    sampleStartMod = juce::jmax (0, toInt (newValue)); break;
        case Reversed:          reversed = newValue > 0.5f; break;
        default:                break;
    }
}

void AudioLooper::prepareToPlay (double newSampleRate, int newBlockSize)
{
    ModulatorSynth::prepareToPlay (newSampleRate, newBlockSize);

    // A synced voice reads up to maxInputPerOutput times its block from the file.
    const auto scratchSize = juce::jmax (minScratchSize, (int) std::ceil (maxInputPerOutput * newBlockSize) + 8);

    if (scratchSize > scratch.getNumSamples())
    {
        LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive());
        scratch.setSize (2, scratchSize);
    }

    refreshSync();
}

juce::ValueTree AudioLooper::exportState() const
{
    auto v = ModulatorSynth::exportState();

    for (auto index : storedParameterOrder)
        v.setProperty (*looperParameterIds[index - SyncMode], getAttribute (index), nullptr);

    saveToValueTree (v);
    return v;
}

void AudioLooper::restoreState (const juce::ValueTree& previouslyExportedState)
{
    ModulatorSynth::restoreState (previouslyExportedState);
    restoreFromValueTree (previouslyExportedState);

    for (auto index : storedParameterOrder)
        setAttribute (index, (float) previouslyExportedState.getProperty (*looperParameterIds[index - SyncMode], 0.0f),
                      dispatch::DispatchType::ignore);
}

//==============================================================================
double AudioLooper::getQuartersForSyncMode (int mode) noexcept
{
    switch (mode)
    {
        case 2:     return 1.0;
        case 3:     return 2.0;
        case 4:     return 4.0;
        case 5:     return 8.0;
        case 6:     return 16.0;
        case 7:     return 32.0;
        case 8:     return 48.0;
        case 9:     return 64.0;
        default:    return 1.0;
    }
}

void AudioLooper::setSyncMode (int newSyncMode)
{
    syncMode = newSyncMode;

    if (syncMode == unsynced)
        syncer.setTempoSource (nullptr);
    else
        loopLengthInQuarters = getQuartersForSyncMode (syncMode);

    refreshSync();
}

void AudioLooper::refreshSync()
{
    auto& file = getBuffer();
    double fileRate = 0.0;
    int length = 0;

    {
        const SpinReadWriteLock::ScopedReadLock sl (file.getDataLock());
        fileRate = file.getSampleRate();
        length = file.getCurrentRange().getLength();
    }

    if (length > 0 && fileRate > 0.0)
    {
        const auto seconds = (double) length / fileRate;
        auto quarters = loopLengthInQuarters;

        if (quarters == 0.0)
            quarters = std::pow (2.0, std::round (std::log2 (seconds / (60.0 / syncer.getTempo()))));

        // The voices read the tempo entry and the rate ratio while they render, so both
        // change only while the audio thread is locked out.
        LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive());

        auto& state = syncer.getVoiceState (0);
        state.sampleTempo = 60.0 / (seconds / quarters);
        state.sampleLength = (double) length;
        state.numQuarters = quarters;

        if (getSampleRate() > 0.0)
        {
            resampleRatio = getSampleRate() / fileRate;

            // The engines take the rate change themselves (more or less input per output
            // sample), so the holders write straight into the voices' buffers: resampling
            // their output as well would change the file's pitch and the loop's duration by
            // the rates' ratio once more.
            for (int i = 0; i < getNumVoices(); ++i)
            {
                auto& stretcher = static_cast<AudioLooperVoice*> (getVoice (i))->getStretcher();
                stretcher.setResampleBuffer (1.0, nullptr, 0);
                stretcher.configure (2, fileRate);
            }
        }
    }

    const auto syncOn = syncMode != unsynced;

    if (getNumVoices() == 0 || syncOn == static_cast<AudioLooperVoice*> (getVoice (0))->getStretcher().isEnabled())
        return;

    // The audio thread calls the syncer's tempo hooks while it holds this lock, so the
    // registration and the first tempo happen under it too.
    LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive());
    syncer.setTempoSource (syncOn ? getMainController() : nullptr);

    // A tempo the host reported before the syncer listened.
    if (syncOn)
        syncer.onTempoChange (getMainController()->getBpm());

    for (int i = 0; i < getNumVoices(); ++i)
        static_cast<AudioLooperVoice*> (getVoice (i))->getStretcher().setEnabled (syncOn);
}

void AudioLooper::onTempoChange (double)
{
    setSyncMode (syncMode);
}

void AudioLooper::bufferWasLoaded()
{
    refreshSync();

    const auto detector = juce::VariantBuffer::getPitchDetector();

    if (! pitchTracking || detector == nullptr)
        return;

    juce::AudioSampleBuffer copy;

    {
        const SpinReadWriteLock::ScopedReadLock sl (getBuffer().getDataLock());
        copy.makeCopyOf (getBuffer().getBuffer());
    }

    if (copy.getNumSamples() == 0)
        return;

    const auto pitch = detector (copy, 0, copy.getNumSamples(), getSampleRate());

    if (pitch == 0.0)
        return;

    if (const auto key = getKeyForFrequency (pitch); key >= 0)
        setAttribute (RootNote, (float) key, dispatch::DispatchType::send);
}

int AudioLooper::getKeyForFrequency (double hz) noexcept
{
    const auto f = [] (int key) { return juce::MidiMessage::getMidiNoteInHertz (key); };

    if (hz >= 0.0 && hz < f (1) / 2.0)
        return 0;

    for (int key = 1; key <= 125; ++key)
    {
        const auto low = f (key) - (f (key) - f (key - 1)) / 2.0;
        const auto high = juce::jmax (low, f (key) + (f (key + 1) - f (key)) / 2.0);

        if (hz >= low && hz < high)
            return key;
    }

    return -1;
}

void AudioLooper::bufferWasModified()
{
}

} // namespace orvo
