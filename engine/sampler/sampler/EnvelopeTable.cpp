/*
 * Turns an editable curve into a lookup of gain factors, pitch factors or cutoffs, and applies it
 * at playback positions, to buffers and to a waveform display. An edit stores the curve's text in
 * the sound and starts a timer; when that fires, new values are computed aside and swapped in
 * under the write lock. Position reads give up after a few lock attempts, while the buffer and
 * display paths wait for the read lock. The lookup spans the whole file, so positions are first
 * shifted by the sample start. A removed table uses its timer to have itself deleted.
 */
#include "engine/sampler/sampler/EnvelopeTable.h"

#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/sampler/sampler/EnvelopeFilterBank.h"

#include <cmath>

namespace orvo
{

//==============================================================================
ModulatorSamplerSound::EnvelopeTable::TryReadLock::TryReadLock (SpinReadWriteLock& l) noexcept
    : lock (l)
{
    for (int i = 0; i < numAttempts; ++i)
    {
        attempt.emplace (lock);

        if (attempt->isHeld())
            return;

        attempt.reset();
    }
}

bool ModulatorSamplerSound::EnvelopeTable::TryReadLock::canRead() const noexcept
{
    // The writing thread may read without a count of its own, since no other thread can be
    // swapping the values then.
    return (attempt.has_value() && attempt->isHeld()) || lock.isWriteLockedByCurrentThread();
}

//==============================================================================
ModulatorSamplerSound::EnvelopeTable::EnvelopeTable (ModulatorSamplerSound& ownerSound, Kind k,
                                                     const juce::String& base64Curve, PooledUIUpdater* uiUpdater)
    : curve (new SampleLookupTable()),
      kind (k),
      owner (ownerSound)
{
    curve->setUndoManager (owner.undoManager);
    curve->getUpdater().addEventListener (this);

    if (uiUpdater != nullptr)
        curve->setGlobalUIUpdater (uiUpdater);

    curve->restoreData (base64Curve);

    curve->setYTextConverter ([k] (float v) { return getValueText (k, v); });

    const auto neutralCurveValue = kind == LowPass ? 1.0f : 0.5f;
    // These curve values convert to no change: 0.5 gives a gain of 2 * 0.5 = 1 and a pitch factor
    // of 2^0 = 1, and 1.0 gives a cutoff of 20 kHz.
    curve->setStartAndEndY (neutralCurveValue, neutralCurveValue);

    // The lookup is built right here, so a rebuild that a change event scheduled during the set-up
    // is not needed.
    stopTimer();
    rebuildValues();
}

ModulatorSamplerSound::EnvelopeTable::~EnvelopeTable()
{
    stopTimer();

    {
        // Taking the write side waits until current readers have left, so the values are not freed
        // under them.
        const SpinReadWriteLock::ScopedWriteLock sl (valuesLock);
        curve->getUpdater().removeEventListener (this);
        values.free();
        numValues = 0;
    }

    curve = nullptr;
    // Display hooks hold weak references to this table; from here on they resolve to null and do
    // nothing.
    masterReference.clear();
}

//==============================================================================
float ModulatorSamplerSound::EnvelopeTable::getValueAtPosition (double position) const noexcept
{
    const TryReadLock sl (valuesLock);

    // A rebuild is swapping the lookup in: the neutral value keeps the voice audible (for the
    // low-pass kind a stray 1.0 would be a cutoff of 1 Hz).
    if (! sl.canRead())
        return getNeutralValue (kind);

    auto result = getNeutralValue (kind);

    if (numValues > 0)
    {
        const auto sampleStart = (double) playedRange.getStart();
        // The position counts from the sample start, but the lookup and the loop points count from
        // the start of the file.
        auto filePosition = position + sampleStart;

        if (auto* first = owner.getFirstMic(); first != nullptr && first->isLoopEnabled())
        {
            const auto loopStart = (double) first->getLoopStart();
            const auto loopLength = (double) first->getLoopLength();

            if (loopLength > 0.0 && position > loopStart - sampleStart)
            {
                // With a sample start of 1000 and a loop of 2000 samples at 5000, position 7500 is
                // file position 8500, which is 3500 past the loop start. That wraps to 1500, so
                // the value at file position 6500 is read.
                auto intoLoop = std::fmod (filePosition - loopStart, loopLength);

                // fmod keeps the sign of its first argument, so a negative remainder is moved up
                // into the loop.
                if (intoLoop < 0.0)
                    intoLoop += loopLength;

                filePosition = loopStart + intoLoop;
            }
        }

        // The nearest value is taken: file position 40 reads index 1 (1.25) and 50 reads index 2
        // (1.56). The limits hold positions outside the file at the first or last value.
        const auto index = juce::jlimit (0, numValues - 1, juce::roundToInt (filePosition / (double) samplesPerValue));
        result = values[index];
    }

    return result;
}

void ModulatorSamplerSound::EnvelopeTable::rebuildValues()
{
    const int fileLength = owner.getFileLength();
    // The extra value gives the last full block an end point to ramp to: 96000 samples make 3001
    // values.
    const int newNumValues = fileLength / samplesPerValue + 1;

    const auto newPlayedRange = readPlayedRange();

    if (newNumValues < 1)
        return;

    // Computed aside, so that the write side is held only for the swap.
    juce::HeapBlock<float> newValues ((size_t) newNumValues);

    if (newNumValues == 1)
    {
        curve->fillExternalLookupTable (newValues, 1);
    }
    else
    {
        curve->fillExternalLookupTable (newValues, newNumValues - 1);
        // The curve fills all but the last entry, which repeats its neighbour so that the envelope
        // ends level.
        newValues[newNumValues - 1] = newValues[newNumValues - 2];
    }

    for (int i = 0; i < newNumValues; ++i)
        newValues[i] = convertValue (kind, newValues[i]);

    {
        const SpinReadWriteLock::ScopedWriteLock sl (valuesLock);
        // The old values move into the local block, which is freed after the lock has been
        // released.
        values.swapWith (newValues);
        numValues = newNumValues;
        playedRange = newPlayedRange;
    }

    // The display draws the audio through this envelope: it loads again to show the new one.
    if (auto* d = display.get())
        if (auto* first = owner.getFirstMic())
            d->setReader (first->createReaderForPreview(), -1);
}

juce::Range<int> ModulatorSamplerSound::EnvelopeTable::readPlayedRange() const
{
    const int start = owner.getPropertyAsInt (SampleIds::SampleStart);
    const int end = owner.getPropertyAsInt (SampleIds::SampleEnd);
    return { start, juce::jmax (start, end) };
}

// A moved sample start or end needs no new lookup, because the values cover the whole file. The
// properties are read before the lock is taken, to hold it briefly.
void ModulatorSamplerSound::EnvelopeTable::updatePlayedRange()
{
    const auto newPlayedRange = readPlayedRange();

    const SpinReadWriteLock::ScopedWriteLock sl (valuesLock);
    playedRange = newPlayedRange;
}

//==============================================================================
void ModulatorSamplerSound::EnvelopeTable::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var)
{
    // A retired table must not write its curve back into the sound's property, from which it has
    // been removed.
    if (t == ComplexDataUIUpdaterBase::EventType::DisplayIndex || retired)
        return;

    {
        // An edit back to the default curve stores an empty text, on which the sound removes
        // this table; it keeps the table until this callback has returned.
        const juce::ScopedValueSetter<bool> inside (insideChangeCallback, true);
        owner.setSampleProperty (getEnvelopeTableId (kind), curve->exportData(), true);
    }

    // A removed table frees itself on this timer instead of rebuilding.
    startTimer (rebuildDelayMs);
}

void ModulatorSamplerSound::EnvelopeTable::timerCallback()
{
    // A JUCE timer repeats until it is stopped, and one rebuild per pause is enough.
    stopTimer();

    if (retired)
    {
        owner.releaseRetiredEnvelopes();   // deletes this table
        // No member may be touched after the release, as this object no longer exists.
        return;
    }

    rebuildValues();
}

//==============================================================================
float ModulatorSamplerSound::EnvelopeTable::getClampedValue (int index) const noexcept
{
    // Needs at least one value, which applyWhileLocked() checks before its helpers run. An index
    // past either end reads the nearest edge value.
    return values[juce::jlimit (0, numValues - 1, index)];
}

void ModulatorSamplerSound::EnvelopeTable::applyToBuffer (juce::AudioSampleBuffer& buffer, int sourceOffset, int startSample,
                                                          double sampleRate)
{
    const SpinReadWriteLock::ScopedReadLock sl (valuesLock);
    applyWhileLocked (buffer, sourceOffset, startSample, sampleRate);
}

// The caller must hold the values lock, since the helpers read the lookup without locking.
void ModulatorSamplerSound::EnvelopeTable::applyWhileLocked (juce::AudioSampleBuffer& buffer, int sourceOffset, int startSample,
                                                             double sampleRate)
{
    if (numValues <= 0 || buffer.getNumSamples() <= 0)
        return;

    // An offset of 100 samples starts at value 3, the one for file samples 96 to 127.
    const int firstIndex = juce::jmax (0, sourceOffset) / samplesPerValue;

    switch (kind)
    {
        case Gain:      applyGain (buffer, firstIndex, juce::jmax (0, startSample)); break;
        case Pitch:     applyPitch (buffer, firstIndex); break;
        case LowPass:   applyLowPass (buffer, firstIndex, sampleRate); break;
        case numKinds:
        default:        break;
    }
}

void ModulatorSamplerSound::EnvelopeTable::applyGain (juce::AudioSampleBuffer& buffer, int firstIndex, int startSample) const
{
    if (numValues < 2)
        return;

    int index = firstIndex;

    for (int pos = startSample, numDone = 0;
         pos + samplesPerValue <= buffer.getNumSamples() && numDone < numValues - 1;
         pos += samplesPerValue, ++numDone, ++index)
    {
        if (buffer.hasBeenCleared())
            continue;

        const auto d = getClampedValue (index);
        const auto e = getClampedValue (index + 1);

        // A block ramps from its own value to the next one's, where the following block begins, so
        // the gain has no jumps between blocks. Equal values avoid the ramp: 0 clears the block
        // and 1 leaves it untouched.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            if (d != e)
                buffer.applyGainRamp (c, pos, samplesPerValue, d, e);
            else if (d == 0.0f)
                buffer.clear (c, pos, samplesPerValue);
            else if (d != 1.0f)
                buffer.applyGain (c, pos, samplesPerValue, d);
        }
    }
}

void ModulatorSamplerSound::EnvelopeTable::applyPitch (juce::AudioSampleBuffer& buffer, int firstIndex) const
{
    if (buffer.getNumChannels() != 2)
        return;

    const int numInput = buffer.getNumSamples();
    juce::HeapBlock<float> factors ((size_t) numInput);
    double outputLength = 0.0;

    for (int k = 0; k < numInput; ++k)
    {
        const int index = firstIndex + k / samplesPerValue;
        const auto alpha = juce::jlimit (0.0f, 1.0f, (float) (k % samplesPerValue) / (float) samplesPerValue);
        // Blending neighbouring values lets the pitch glide instead of stepping every 32 samples.
        factors[k] = juce::jmap (alpha, getClampedValue (index), getClampedValue (index + 1));
        // An input sample read at factor f lasts 1 / f output samples: 44100 samples at a constant
        // 1.0595 (one semitone up) become about 41625.
        outputLength += 1.0 / (double) factors[k];
    }

    const int numOutput = juce::roundToInt (outputLength);
    juce::AudioSampleBuffer output (2, juce::jmax (0, numOutput));

    for (int c = 0; c < 2; ++c)
    {
        const auto* in = buffer.getReadPointer (c);
        auto* out = output.getWritePointer (c);
        double readPosition = 0.0;

        for (int j = 0; j < numOutput; ++j)
        {
            const int i0 = juce::jlimit (0, numInput - 1, (int) readPosition);
            const int i1 = juce::jlimit (0, numInput - 1, i0 + 1);
            const auto alpha = (float) (readPosition - (double) (int) readPosition);
            // Linear interpolation: at read position 2.25 the output is a quarter of the way from
            // input sample 2 to sample 3.
            out[j] = in[i0] + alpha * (in[i1] - in[i0]);

            readPosition += j < numInput ? (double) factors[j] : 0.0;
        }
    }

    // The caller's buffer takes on the new length, so its sample count must be read again
    // afterwards.
    buffer.makeCopyOf (output);
}

void ModulatorSamplerSound::EnvelopeTable::applyLowPass (juce::AudioSampleBuffer& buffer, int firstIndex, double sampleRate) const
{
    // Without a given rate, the first mic position's rate is used, then 44100 Hz, because the
    // cutoff needs a positive rate.
    if (sampleRate <= 0.0)
        if (auto* first = owner.getFirstMic())
            sampleRate = first->getSampleRate();

    if (sampleRate <= 0.0)
        sampleRate = 44100.0;

    // A private bank keeps this filtering apart from the state of playing voices. Voice 0 carries
    // its memory from block to block, with one cutoff per 32 samples.
    EnvelopeFilterBank bank;
    bank.prepare (sampleRate, samplesPerValue, buffer.getNumChannels());
    bank.reset();

    for (int pos = 0, block = 0; pos < buffer.getNumSamples(); pos += samplesPerValue, ++block)
    {
        const int numThisTime = juce::jmin (samplesPerValue, buffer.getNumSamples() - pos);
        bank.process (0, getClampedValue (firstIndex + block), buffer, pos, numThisTime);
    }
}

void ModulatorSamplerSound::attachEnvelopesToDisplay (EnvelopeDisplay& d)
{
    // Clearing first keeps a second call from applying the envelopes twice.
    d.clearProcessingHooks();

    for (auto kind : { EnvelopeTable::Gain, EnvelopeTable::LowPass })
    {
        if (auto* table = getEnvelope (kind))
        {
            table->display = &d;
            // The hook can outlive the table, so it must not keep a plain pointer to it.
            juce::WeakReference<EnvelopeTable> weakTable (table);

            d.addProcessingHook ([weakTable] (const juce::var& left, const juce::var& right)
            {
                if (auto* t = weakTable.get())
                    t->applyToDisplayBuffers (left, right);
            });
        }
    }

    // The reader is set last, so that the hooks are in place when the audio is loaded.
    if (auto* first = getMicPosition (0))
        d.setReader (first->createReaderForPreview(), -1);
}

void ModulatorSamplerSound::EnvelopeTable::applyToDisplayBuffers (const juce::var& left, const juce::var& right)
{
    auto* l = juce::VariantBuffer::getBuffer (left);

    // The display computes its buffers on its own thread, while the sample start may move.
    const SpinReadWriteLock::ScopedReadLock sl (valuesLock);

    if (playedRange.isEmpty() || l == nullptr || l->size <= 0)
        return;

    auto* r = juce::VariantBuffer::getBuffer (right);

    // A shorter right buffer would be read past its end: it is left out then.
    if (r != nullptr && r->size < l->size)
        r = nullptr;

    // The wrapper refers to the display's own memory, so the envelope changes those buffers in
    // place without a copy.
    float* channels[2] = { l->buffer.getWritePointer (0), r != nullptr ? r->buffer.getWritePointer (0) : nullptr };
    juce::AudioSampleBuffer wrapped (channels, r != nullptr ? 2 : 1, l->size);
    applyWhileLocked (wrapped, 0, 0, 0.0);
}

//==============================================================================
float ModulatorSamplerSound::EnvelopeTable::getNeutralValue (Kind k) noexcept
{
    return k == LowPass ? PolyOnePoleLowPass::maxFrequency : 1.0f;
}

float ModulatorSamplerSound::EnvelopeTable::convertValue (Kind k, float v) noexcept
{
    switch (k)
    {
        case Gain:      return 2.0f * v;
        case Pitch:     return valueToPitchFactor (v);
        case LowPass:   return valueToFrequency (v);
        case numKinds:
        default:        return v;
    }
}

juce::String ModulatorSamplerSound::EnvelopeTable::getValueText (Kind k, float v)
{
    if (k == Gain)
    {
        const auto g = 2.0f * v;
        // Curve value 0.25 is a gain of 0.5 and reads -6.0dB. The floor of -100 also covers a gain
        // of 0, which has no logarithm.
        const auto db = g > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (g)) : -100.0f;
        return juce::String (db, 1) + "dB";
    }

    if (k == Pitch)
        return juce::String (juce::roundToInt ((2.0f * v - 1.0f) * 100.0f)) + " ct";

    const auto f = valueToFrequency (v);

    if (f > 1000.0f)
        return juce::String (f / 1000.0f, 1) + " kHz";

    return juce::String (juce::roundToInt (f)) + " Hz";
}

float ModulatorSamplerSound::EnvelopeTable::valueToFrequency (float v) noexcept
{
    // The fifth root spends most of the curve's height on low cutoffs: 0.5 gives about 2.6 kHz,
    // and 1 gives 20 kHz. The limit keeps the base of the power from going negative.
    return (1.0f - std::pow (1.0f - juce::jlimit (0.0f, 1.0f, v), 0.2f)) * 20000.0f;
}

float ModulatorSamplerSound::EnvelopeTable::frequencyToValue (float frequency) noexcept
{
    // Inverse of valueToFrequency(): 20 kHz gives 1, and about 2589 Hz gives 0.5.
    return 1.0f - std::pow (1.0f - juce::jlimit (0.0f, 20000.0f, frequency) / 20000.0f, 5.0f);
}

float ModulatorSamplerSound::EnvelopeTable::valueToPitchFactor (float v) noexcept
{
    // The curve spans one semitone either way: 0 gives about 0.944, 0.5 gives 1 and 1 gives about
    // 1.059.
    return std::pow (2.0f, (2.0f * v - 1.0f) / 12.0f);
}

} // namespace orvo
