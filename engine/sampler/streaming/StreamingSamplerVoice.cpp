#include "engine/sampler/streaming/StreamingSamplerVoice.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include "engine/foundation/dsp/VectorMath.h"
#include "engine/foundation/helpers/CachePrefetch.h"
#include "engine/sampler/codec/Int16Ops.h"

#include <type_traits>
#include <utility>

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>

 #if defined (__GNUC__) || defined (__clang__)
  #include <immintrin.h>
  #define ORVO_STREAMING_AVX_KERNELS 1
 #endif
#endif

namespace orvo
{

namespace
{
    // The latency at the largest ratio of 2 with the default engine blocks, with room.
    constexpr int maxLatencySkip = 8192;

    /** The position of the count'th sample from the base, relative to the block's start: the
        one formula every form of the counted interpolation computes, lane by lane.
    */
    double countedPosition (double base, double delta, double blockStart, double count) noexcept
    {
        return (base + count * delta) - blockStart;
    }
}

StreamingSamplerVoice::StreamingSamplerVoice (SampleThreadPool* poolToUse, bool needsStreamingBuffers)
    : loader (poolToUse, needsStreamingBuffers)
{
}

StreamingSamplerVoice::~StreamingSamplerVoice()
{
    loader.reset();
}

//==============================================================================
void StreamingSamplerVoice::setPitchFactor (int midiNote, int rootNote, StreamingSamplerSound* sound, double globalPitchFactor)
{
    if (midiNote == rootNote)
        uptimeDelta = globalPitchFactor;
    else
        uptimeDelta = globalPitchFactor * std::pow (2.0, (midiNote - rootNote) / 12.0);

    if (sound != nullptr && ! sound->isEntireSampleLoaded())
        uptimeDelta = juce::jmin (uptimeDelta, maxStreamingPitch);
}

void StreamingSamplerVoice::ensureBufferSize (pemra::PemraSampleBuffer& buffer, int blockSize, double factor)
{
    // Beside the block's source samples, a block reads from a fractional position and needs
    // the interpolation's next neighbour, with room to spare.
    const auto needed = juce::roundToInt (blockSize * factor) + interpolationMargin;

    if (buffer.getNumSamples() < needed)
    {
        buffer.setSize (buffer.getNumChannels(), needed);
        buffer.clear();
    }
}

void StreamingSamplerVoice::prepareToPlay (double sampleRate, int blockSize)
{
    if (sampleRate == -1.0)
        return;

    loader.setMinimumBufferSize (blockSize * 8);
    setCurrentPlaybackSampleRate (sampleRate);

    preparedBlockSize = blockSize;
    updateOwnConversionBuffer();
}

void StreamingSamplerVoice::setSharedConversionBuffer (juce::AudioBuffer<float>* shared)
{
    sharedConversionBuffer = shared;
    updateOwnConversionBuffer();
}

void StreamingSamplerVoice::updateOwnConversionBuffer()
{
    const auto needed = sharedConversionBuffer == nullptr || stretcher.isEnabled();

    if (needed && preparedBlockSize > 0)
        conversionBuffer.setSize (2, getConversionBufferSize (preparedBlockSize));
    else if (! needed)
        conversionBuffer = {};
}

int StreamingSamplerVoice::getConversionBufferSize (int blockSize) noexcept
{
    // Room for a block at the largest pitch or a latency skip, plus the interpolation's
    // neighbours: at small blocks a sound held in memory plays far above the streaming cap.
    return juce::jmax ((int) (blockSize * maxStreamingPitch), maxLatencySkip) + 2 * interpolationMargin;
}

//==============================================================================
void StreamingSamplerVoice::startNote (int, float, juce::SynthesiserSound* s, int)
{
    // A voice whose latency is still being skipped can't take the note: it stays silent and
    // resets once the skip is over.
    if (! takeStateFromSkip())
        return;

    auto* sound = dynamic_cast<StreamingSamplerSound*> (s);

    // Configuring takes the holder's lock: a voice that doesn't stretch never does it, and a
    // stretching voice does it where its latency is skipped.
    // A negative offset is a late start: the voice stays silent for it, and the loader reads
    // from the sample's start, where the voice's position will be when the sound begins.
    const auto started = sound != nullptr && sound->getSampleLength() > 0
                      && loader.startNote (sound, juce::jmax (0, sampleStartModValue));

    if (! started)
    {
        releaseStartRequested = 0;
        releaseFadeRemaining = 0.0;
        voiceUptime = 0.0;
        loader.reset();
        clearCurrentNote();
        return;
    }

    voiceUptime = sampleStartModValue;
    uptimeDelta = sound->getSampleRate() / getSampleRate() * uptimeDelta;

    if (! sound->isEntireSampleLoaded())
        uptimeDelta = juce::jmin (uptimeDelta, maxStreamingPitch);

    constantUptimeDelta = uptimeDelta;
    rebasePosition();
    forgetSampleBeforePosition();
    playingRelease = false;
    releaseStartRequested = 0;
    releaseFadeLength = 0;
    releaseFadeRemaining = 0.0;
    releaseGain = 1.0f;
    needsLatencySkip = stretcher.isEnabled();
    latencySkipAfterJump = false;
    jumpStartHeld = false;
}

void StreamingSamplerVoice::stopNote (float, bool)
{
    if (! takeStateFromSkip())
        return;

    // The loader gives the sound back first: clearing the note may drop the last reference.
    loader.reset();
    clearCurrentNote();
}

void StreamingSamplerVoice::resetVoice()
{
    if (takeStateFromSkip())
        resetNow();
}

bool StreamingSamplerVoice::takeStateFromSkip()
{
    for (;;)
    {
        auto state = skipState.load();

        switch (state)
        {
            case skipIdle:
                return true;

            case skipPending:
                if (skipState.compare_exchange_strong (state, skipIdle))
                    return true;
                break;

            case skipRunning:
                if (skipState.compare_exchange_strong (state, skipRunningResetMarked))
                    return false;
                break;

            case skipRunningResetMarked:
                return false;

            case skipDoneResetDue:
                if (applyResetAfterSkip())
                    return true;
                break;

            default:
                jassertfalse;
                return true;
        }
    }
}

bool StreamingSamplerVoice::applyResetAfterSkip()
{
    auto state = (int) skipDoneResetDue;

    if (! skipState.compare_exchange_strong (state, skipIdle))
        return false;

    resetNow();
    return true;
}

void StreamingSamplerVoice::resetNow()
{
    playingRelease = false;
    releaseStartRequested = 0;
    releaseFadeLength = 0;
    releaseFadeRemaining = 0.0;
    releaseGain = 1.0f;
    voiceUptime = 0.0;
    uptimeDelta = 0.0;
    forgetSampleBeforePosition();
    loader.reset();
    clearCurrentNote();
}

//==============================================================================
ORVO_AUDIO_HOT_PATH void StreamingSamplerVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    // The voice writes its two channels of the range whatever happens, so that its owner
    // need not clear them first.
    auto clearOutput = [&output] (int start, int num)
    {
        for (int c = 0; c < juce::jmin (2, output.getNumChannels()); ++c)
            output.clear (c, start, num);
    };

    sourceEndSample = -1;

    if (applyResetAfterSkip())
    {
        clearOutput (startSample, numSamples);
        return;
    }

    // The loading thread is feeding the engine: nothing to play yet, and the position is its.
    if (const auto state = skipState.load(); state != skipIdle)
    {
        // A reset cancelled the previous note's skip while the loader was letting go of it,
        // and the hand-over of this note's was lost with it; or the loader was dropped from
        // the queue (a deferred change drops every queued job): hand it over again.
        if (state == skipPending && (! loader.isSkipPending() || ! (loader.isQueued() || loader.isInHand())))
            loader.setVoiceToSkip (this);

        clearOutput (startSample, numSamples);
        return;
    }

    if (pitchData == nullptr)
        sourceSamples = numSamples * uptimeDelta;

    if (voiceUptime < 0.0)
    {
        if (sourceSamples + voiceUptime <= 0.0)
        {
            clearOutput (startSample, numSamples);
            voiceUptime += sourceSamples;
            return;
        }

        // The silent part of the block first: the output samples the position takes to reach
        // the sample's start at the block's mean step; then the sample from its start.
        const auto numSilent = juce::jlimit (0, numSamples, juce::roundToInt (-voiceUptime * numSamples / sourceSamples));
        clearOutput (startSample, numSilent);
        startSample += numSilent;
        numSamples -= numSilent;
        sourceSamples += voiceUptime;
        voiceUptime = 0.0;

        if (numSamples <= 0)
            return;
    }

    auto* sound = loader.getLoadedSound();

    if (sound == nullptr || tempBuffer == nullptr)
    {
        clearOutput (startSample, numSamples);
        resetVoice();
        return;
    }

    const bool stretching = stretcher.isEnabled() && stretchBuffer != nullptr;

    if (stretching)
    {
        clearOutput (startSample, numSamples);
        sourceSamples = numSamples * stretchRatio;
        const auto pitch = pitchData != nullptr ? (double) pitchData[startSample] * uptimeDelta : uptimeDelta;

        if (needsLatencySkip)
        {
            // After a jump the engine starts from the target's audio: until that is read the
            // voice waits there, silent. It skips on this thread: the loading thread's skip
            // would take the turn of the read that follows the jump's.
            // The engine's latency runs past the target's stretch, so the skip also waits for
            // the stretch after it: fed silence there, the note would start with a gap.
            if (latencySkipAfterJump)
            {
                loader.askForTheStretchAfterTheSeek();

                if (jumpStartHeld || isWaitingForJumpTarget())
                    return;
            }

            needsLatencySkip = false;
            const auto afterJump = std::exchange (latencySkipAfterJump, false);

            if (! startStretching (*sound, pitch, afterJump))
            {
                if (voiceResetCallback)
                    voiceResetCallback (true, voiceIndex);
            }

            if (loader.getLoadedSound() == nullptr)
                return;
        }
        else
        {
            stretcher.setTransposeSemitones (12.0 * std::log2 (pitch), tonality);
        }

        if (skipState.load() != skipIdle)
            return;
    }

    // A constant step counts the position from a base, so that every sample's position is
    // the same whatever the lengths of the blocks before it.
    const bool countsFromBase = pitchData == nullptr && ! stretching;

    if (countsFromBase && (uptimeDelta != baseDelta || voiceUptime != getCountedPosition (samplesSinceBase)))
        rebasePosition();

    const auto needed = (voiceUptime - std::floor (voiceUptime)) + sourceSamples;

    if (needed + 4.0 >= tempBuffer->getNumSamples())
    {
        // Only when the owner prepared too little room: this allocates.
        tempBuffer->setSize (tempBuffer->getNumChannels(), juce::roundToInt ((needed + 4.0) * 1.5));
        tempBuffer->clear();
    }

    auto [buffer, index] = loader.getBuffer (*tempBuffer, sourceSamples);

    const bool releaseActive = releaseStartRequested != 0 || releaseFadeRemaining > 0.0;
    const bool wasPlayingRelease = playingRelease;
    bool gainApplied = false;

    if (releaseActive)
    {
        renderReleaseCrossfade (buffer, index);
        gainApplied = releaseGain != 1.0f;
    }

    // Without a loop to go round (or once in the release portion) the sample ends: positions
    // past it stay silent, as they would after a block that ended the voice.
    const bool loopsRound = sound->isLoopEnabled() && sound->getLoopLength() > 0 && ! playingRelease;
    sourceEnd = loopsRound ? noSourceEnd : (juce::int64) sound->getSampleLength();

    if (stretching)
    {
        // The engine changes the pitch; the source is read at its own speed.
        const auto numSource = juce::jmin (juce::roundToInt (sourceSamples), stretchBuffer->getNumSamples());
        interpolate (*buffer, index, stretchBuffer->getWritePointer (0), stretchBuffer->getWritePointer (1), numSource, sourceSamples, nullptr, 1.0,
                     false, nullptr, prefetchQueue);
    }
    else
    {
        auto* left = output.getWritePointer (0, startSample);
        auto* right = output.getNumChannels() > 1 ? output.getWritePointer (1, startSample) : nullptr;
        interpolate (*buffer, index, left, right, numSamples, sourceSamples, pitchData != nullptr ? pitchData + startSample : nullptr, uptimeDelta,
                     countsFromBase && ! releaseActive, sharedConversionBuffer, prefetchQueue);
    }

    sourceEnd = noSourceEnd;

    if (releaseActive)
        finishReleaseCrossfade();

    applyReleaseGainOrTrackPeak (output, startSample, numSamples, gainApplied);

    const auto blockStartUptime = voiceUptime;
    const auto blockStartCount = samplesSinceBase;

    // A release jump has moved the position: the next block counts from there.
    if (countsFromBase && ! releaseActive)
    {
        samplesSinceBase += numSamples;
        voiceUptime = getCountedPosition (samplesSinceBase);
    }
    else
    {
        voiceUptime += sourceSamples;
    }

    // After a jump to the release portion the block's source lies elsewhere.
    if (playingRelease != wasPlayingRelease)
        forgetSampleBeforePosition();
    else
        rememberSampleBeforePosition();

    if (stretching)
    {
        const float* input[] = { stretchBuffer->getReadPointer (0), stretchBuffer->getReadPointer (1) };
        float* out[] = { output.getWritePointer (0, startSample), output.getWritePointer (output.getNumChannels() > 1 ? 1 : 0, startSample) };
        stretcher.process (input, juce::roundToInt (sourceSamples), out, numSamples);

        if (! sound->isStereo() && output.getNumChannels() > 1)
            output.copyFrom (1, startSample, output, 0, startSample, numSamples);
    }

    if (loader.advanceReadIndex (voiceUptime))
    {
        loader.noteNextRead (sourceSamples);

        const bool loops = sound->isLoopEnabled() && sound->getLoopLength() > 0;
        const bool inRelease = playingRelease;

        // The engine still holds its latency of the source when the source ends: the voice
        // goes on, fed silence, until that has come out.
        const auto end = (double) sound->getSampleLength() + (stretching ? stretcher.getLatency (stretchRatio) : 0.0);
        const bool goesOn = (loops && ! inRelease) || (stretching ? voiceUptime < end : (int) voiceUptime < sound->getSampleLength());

        if (! goesOn || (inRelease && voiceUptime > end))
        {
            if (! stretching && ! releaseActive && ! loops)
                sourceEndSample = findSourceEnd (blockStartUptime, blockStartCount, countsFromBase, sound->getSampleLength(),
                                                 startSample, numSamples);

            resetVoice();
        }
    }
    else
    {
        // The disk did not keep up: this block is silent and the voice ends.
        for (int c = 0; c < output.getNumChannels(); ++c)
            output.clear (c, startSample, numSamples);

        resetVoice();

        if (voiceResetCallback)
            voiceResetCallback (false, voiceIndex);
    }
}

ORVO_AUDIO_HOT_PATH void StreamingSamplerVoice::prefetchBlockData (int step, PrefetchQueue& queue) const noexcept
{
    if (step == 0)
    {
        // The members a block reads: JUCE's base opens with the table of functions; the run
        // from stretchRatio on ends with the stretcher's engine.
        queue.range (static_cast<const juce::SynthesiserVoice*> (this), CachePrefetch::lineSize);
        queue.between (&stretchRatio, &previousRight + 1);
        stretcher.prefetchEngine (queue);
        loader.prefetchMembers (queue);
    }
    else if (step == 1)
    {
        loader.prefetchSoundAndBuffer (queue);
    }
    else
    {
        loader.prefetchNextRead (queue);
    }
}

bool StreamingSamplerVoice::canSeek() const noexcept
{
    return loader.getLoadedSound() != nullptr && skipState.load() == skipIdle && ! playingRelease && releaseStartRequested == 0
        && releaseFadeRemaining <= 0.0 && voiceUptime >= 0.0 && loader.canSeek();
}

bool StreamingSamplerVoice::seek (double position)
{
    auto* sound = loader.getLoadedSound();

    if (! std::isfinite (position) || ! canSeek())
        return false;

    const auto target = juce::jlimit (0.0, (double) juce::jmax (0, sound->getSampleLength() - 1), position);

    if (! loader.seek (target))
        return false;

    voiceUptime = target;
    rebasePosition();
    forgetSampleBeforePosition();

    // The engine still holds the audio from before the jump, delayed by its latency: the next
    // block starts it afresh from here, as a note start does.
    needsLatencySkip = stretcher.isEnabled();
    latencySkipAfterJump = needsLatencySkip;
    return true;
}

int StreamingSamplerVoice::findSourceEnd (double startUptime, juce::int64 startCount, bool countsFromBase, juce::int64 sampleLength,
                                          int startSample, int numSamples) const noexcept
{
    // The first output sample whose position lies past the sample: the position that ends
    // the voice after a block ending there. Counted from the base where the positions are,
    // so that it is the same sample whatever the lengths of the blocks before it.
    auto position = startUptime;

    for (int i = 0; i < numSamples; ++i)
    {
        if (countsFromBase)
            position = getCountedPosition (startCount + i);

        if ((juce::int64) position >= sampleLength)
            return startSample + i;

        if (! countsFromBase)
            position += pitchData != nullptr ? (double) pitchData[startSample + i] : uptimeDelta;
    }

    return -1;
}

void StreamingSamplerVoice::rebasePosition() noexcept
{
    positionBase = voiceUptime;
    baseDelta = uptimeDelta;
    samplesSinceBase = 0;
}

namespace
{
    /** Catmull-Rom through four points s[-1], s[0], s[1], s[2] at a fraction f between s[0]
        and s[1], as weights of the points, so that both channels share them. At f = 0 the
        result is s[0] exactly.
    */
   #if JUCE_USE_SSE_INTRINSICS
    struct CubicWeights
    {
        /** The constants, made once outside the loops. */
        struct Constants
        {
            __m128 half = _mm_set1_ps (0.5f), two = _mm_set1_ps (2.0f), three = _mm_set1_ps (3.0f),
                   four = _mm_set1_ps (4.0f), five = _mm_set1_ps (5.0f);
        };

        forcedinline CubicWeights (__m128 f, const Constants& k) noexcept
        {
            const auto f2 = _mm_mul_ps (f, f);
            const auto f3 = _mm_mul_ps (f2, f);

            w0 = _mm_mul_ps (k.half, _mm_sub_ps (_mm_sub_ps (_mm_add_ps (f2, f2), f3), f));
            w1 = _mm_mul_ps (k.half, _mm_add_ps (_mm_sub_ps (_mm_mul_ps (f3, k.three), _mm_mul_ps (f2, k.five)), k.two));
            w2 = _mm_mul_ps (k.half, _mm_add_ps (_mm_sub_ps (_mm_mul_ps (f2, k.four), _mm_mul_ps (f3, k.three)), f));
            w3 = _mm_mul_ps (k.half, _mm_sub_ps (f3, f2));
        }

        /** Four outputs from four windows of four points each. */
        forcedinline __m128 apply (const float* a, const float* b, const float* c, const float* d) const noexcept
        {
            auto x0 = _mm_loadu_ps (a), x1 = _mm_loadu_ps (b), x2 = _mm_loadu_ps (c), x3 = _mm_loadu_ps (d);
            _MM_TRANSPOSE4_PS (x0, x1, x2, x3);
            return _mm_add_ps (_mm_add_ps (_mm_mul_ps (w0, x0), _mm_mul_ps (w1, x1)),
                               _mm_add_ps (_mm_mul_ps (w2, x2), _mm_mul_ps (w3, x3)));
        }

        __m128 w0, w1, w2, w3;
    };
   #else
    struct ScalarCubic
    {
        explicit ScalarCubic (float f) noexcept
        {
            const auto f2 = f * f;
            const auto f3 = f2 * f;

            w0 = 0.5f * (((f2 + f2) - f3) - f);
            w1 = 0.5f * (((f3 * 3.0f) - (f2 * 5.0f)) + 2.0f);
            w2 = 0.5f * (((f2 * 4.0f) - (f3 * 3.0f)) + f);
            w3 = 0.5f * (f3 - f2);
        }

        float apply (const float* s) const noexcept
        {
            return (w0 * s[0] + w1 * s[1]) + (w2 * s[2] + w3 * s[3]);
        }

        float w0, w1, w2, w3;
    };
   #endif

   #if ORVO_STREAMING_AVX_KERNELS
    /*  Eight samples at a time where the processor has AVX, chosen at run time. The kernels
        use the same operations in the same order as the four-lane forms above and no fused
        multiply-add, so every sample comes out bit for bit the same whichever one runs: a
        render doesn't depend on the block's length or on where the groups of eight fall.
    */
    #define ORVO_AVX_TARGET __attribute__ ((target ("avx"))) ORVO_AUDIO_HOT_PATH

    struct AvxCubicWeights
    {
        __m256 w0, w1, w2, w3;
    };

    ORVO_AVX_TARGET inline AvxCubicWeights makeAvxCubicWeights (__m256 f) noexcept
    {
        const auto half = _mm256_set1_ps (0.5f), two = _mm256_set1_ps (2.0f), three = _mm256_set1_ps (3.0f),
                   four = _mm256_set1_ps (4.0f), five = _mm256_set1_ps (5.0f);
        const auto f2 = _mm256_mul_ps (f, f);
        const auto f3 = _mm256_mul_ps (f2, f);

        return { _mm256_mul_ps (half, _mm256_sub_ps (_mm256_sub_ps (_mm256_add_ps (f2, f2), f3), f)),
                 _mm256_mul_ps (half, _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (f3, three), _mm256_mul_ps (f2, five)), two)),
                 _mm256_mul_ps (half, _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (f2, four), _mm256_mul_ps (f3, three)), f)),
                 _mm256_mul_ps (half, _mm256_sub_ps (f3, f2)) };
    }

    /** The windows at s + k[j] and s + k[j + 4] in the two halves. */
    ORVO_AVX_TARGET inline __m256 loadAvxWindowPair (const float* s, const std::ptrdiff_t* k, int j) noexcept
    {
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (s + k[j])), _mm_loadu_ps (s + k[j + 4]), 1);
    }

    /** Eight outputs from the eight windows at s + k[0..7]: each 128-bit half holds four
        windows, transposed there as the four-lane form does.
    */
    ORVO_AVX_TARGET inline __m256 applyAvxCubic (const AvxCubicWeights& w, const float* s, const std::ptrdiff_t* k) noexcept
    {
        const auto a = loadAvxWindowPair (s, k, 0), b = loadAvxWindowPair (s, k, 1);
        const auto c = loadAvxWindowPair (s, k, 2), d = loadAvxWindowPair (s, k, 3);
        const auto t0 = _mm256_unpacklo_ps (a, b), t1 = _mm256_unpackhi_ps (a, b);
        const auto t2 = _mm256_unpacklo_ps (c, d), t3 = _mm256_unpackhi_ps (c, d);
        const auto x0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
        const auto x1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
        const auto x2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
        const auto x3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));

        return _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (w.w0, x0), _mm256_mul_ps (w.w1, x1)),
                              _mm256_add_ps (_mm256_mul_ps (w.w2, x2), _mm256_mul_ps (w.w3, x3)));
    }

    /** Rising windows that lie inside the source: groups of eight, for one or two channels.
        Returns how many samples it wrote (a multiple of eight).
    */
    ORVO_AVX_TARGET int interpolateInsideAvx (const float* l, const float* r, const int* indexes, const float* fractions,
                                             int num, float* left, float* right) noexcept
    {
        int n = 0;

        for (; n + 8 <= num; n += 8)
        {
            // Read once for both channels: the stores below might alias them otherwise.
            std::ptrdiff_t k[8];

            for (int j = 0; j < 8; ++j)
                k[j] = indexes[n + j];

            const auto w = makeAvxCubicWeights (_mm256_loadu_ps (fractions + n));
            _mm256_storeu_ps (left + n, applyAvxCubic (w, l, k));

            if (right != nullptr)
                _mm256_storeu_ps (right + n, applyAvxCubic (w, r, k));
        }

        return n;
    }

    /** The counted positions, eight at a time; returns how many it wrote. */
    ORVO_AVX_TARGET int computeCountedPositionsAvx (double base, double delta, double blockStart, double firstCount, int num,
                                                   int* indexes, float* fractions) noexcept
    {
        const auto b = _mm256_set1_pd (base), d = _mm256_set1_pd (delta), s = _mm256_set1_pd (blockStart);
        auto c0 = _mm256_set_pd (firstCount + 3.0, firstCount + 2.0, firstCount + 1.0, firstCount);
        auto c1 = _mm256_set_pd (firstCount + 7.0, firstCount + 6.0, firstCount + 5.0, firstCount + 4.0);
        const auto eight = _mm256_set1_pd (8.0);
        int n = 0;

        for (; n + 8 <= num; n += 8)
        {
            const auto p0 = _mm256_sub_pd (_mm256_add_pd (b, _mm256_mul_pd (c0, d)), s);
            const auto p1 = _mm256_sub_pd (_mm256_add_pd (b, _mm256_mul_pd (c1, d)), s);
            const auto k0 = _mm256_cvttpd_epi32 (p0);
            const auto k1 = _mm256_cvttpd_epi32 (p1);

            _mm_storeu_si128 (reinterpret_cast<__m128i*> (indexes + n), k0);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (indexes + n + 4), k1);
            _mm_storeu_ps (fractions + n, _mm256_cvtpd_ps (_mm256_sub_pd (p0, _mm256_cvtepi32_pd (k0))));
            _mm_storeu_ps (fractions + n + 4, _mm256_cvtpd_ps (_mm256_sub_pd (p1, _mm256_cvtepi32_pd (k1))));

            // Counts stay exact in doubles: adding 8 is the same as the four-lane form's adding 4 twice.
            c0 = _mm256_add_pd (c0, eight);
            c1 = _mm256_add_pd (c1, eight);
        }

        return n;
    }

    /** The counted positions and the interpolation in one pass, eight samples at a time, for
        rising windows that lie inside the source: the positions stay in registers instead of
        going through memory. The same operations as computeCountedPositionsAvx() followed by
        interpolateInsideAvx(), so the samples are the same. num is a multiple of eight.
    */
    ORVO_AVX_TARGET void interpolateCountedInsideAvx (const float* l, const float* r, double base, double delta, double blockStart,
                                                      double firstCount, int num, float* left, float* right, PrefetchQueue* queue) noexcept
    {
        const auto b = _mm256_set1_pd (base), d = _mm256_set1_pd (delta), s = _mm256_set1_pd (blockStart);
        auto c0 = _mm256_set_pd (firstCount + 3.0, firstCount + 2.0, firstCount + 1.0, firstCount);
        auto c1 = _mm256_set_pd (firstCount + 7.0, firstCount + 6.0, firstCount + 5.0, firstCount + 4.0);
        const auto eight = _mm256_set1_pd (8.0);

        for (int n = 0; n + 8 <= num; n += 8)
        {
            // A line a group brings in the next voices' data while the arithmetic runs.
            if (queue != nullptr)
                queue->fetchNext (1);

            const auto p0 = _mm256_sub_pd (_mm256_add_pd (b, _mm256_mul_pd (c0, d)), s);
            const auto p1 = _mm256_sub_pd (_mm256_add_pd (b, _mm256_mul_pd (c1, d)), s);
            const auto k0 = _mm256_cvttpd_epi32 (p0);
            const auto k1 = _mm256_cvttpd_epi32 (p1);
            const auto f0 = _mm256_cvtpd_ps (_mm256_sub_pd (p0, _mm256_cvtepi32_pd (k0)));
            const auto f1 = _mm256_cvtpd_ps (_mm256_sub_pd (p1, _mm256_cvtepi32_pd (k1)));

            alignas (16) int counted[8];
            _mm_store_si128 (reinterpret_cast<__m128i*> (counted), k0);
            _mm_store_si128 (reinterpret_cast<__m128i*> (counted + 4), k1);

            std::ptrdiff_t k[8];

            for (int j = 0; j < 8; ++j)
                k[j] = counted[j];

            const auto w = makeAvxCubicWeights (_mm256_insertf128_ps (_mm256_castps128_ps256 (f0), f1, 1));
            _mm256_storeu_ps (left + n, applyAvxCubic (w, l, k));

            if (right != nullptr)
                _mm256_storeu_ps (right + n, applyAvxCubic (w, r, k));

            c0 = _mm256_add_pd (c0, eight);
            c1 = _mm256_add_pd (c1, eight);
        }
    }

    #undef ORVO_AVX_TARGET

    #define ORVO_AVX512_TARGET __attribute__ ((target ("avx512f"))) ORVO_AUDIO_HOT_PATH

    // GCC 12's AVX-512 conversions and inserts start from an undefined register and warn
    // about it where they are inlined. AVX-512 brings fused multiply-adds, which GCC's
    // optimiser would otherwise form from the separate multiplies and adds: the samples
    // would no longer be the other forms' ones.
    #if ! defined (__clang__)
     #pragma GCC diagnostic push
     #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
     #pragma GCC push_options
     #pragma GCC optimize ("fp-contract=off")
    #endif

    /** The largest step at which the windows of sixteen samples fit in 32 source samples:
        the sixteenth index lies at most 27 past the first, its last point 30.
    */
    constexpr double maxWideWindowStep = 1.75;

    struct CubicWeights16
    {
        __m512 w0, w1, w2, w3;
    };

    /** Which of a channel's 32 samples from a group's first index on are valid, as masks
        of the two halves.
    */
    struct ValidLanes16
    {
        explicit ValidLanes16 (int valid) noexcept
            : lower ((__mmask16) (valid >= 16 ? 0xffffu : (1u << juce::jmax (0, valid)) - 1u)),
              upper ((__mmask16) (valid >= 32 ? 0xffffu : (valid <= 16 ? 0u : (1u << (valid - 16)) - 1u)))
        {
        }

        __mmask16 lower, upper;
    };

    /** The four points of sixteen windows picked from the channel's 32 samples around them,
        weighted and summed as the other forms do; only the outputs in the store mask are written.
    */
    ORVO_AVX512_TARGET forcedinline void applyCubic16 (const CubicWeights16& w, __m512 lower, __m512 upper,
                                                       const __m512i& i0, const __m512i& i1, const __m512i& i2, const __m512i& i3,
                                                       __mmask16 storeMask, float* destination) noexcept
    {
        const auto x0 = _mm512_permutex2var_ps (lower, i0, upper);
        const auto x1 = _mm512_permutex2var_ps (lower, i1, upper);
        const auto x2 = _mm512_permutex2var_ps (lower, i2, upper);
        const auto x3 = _mm512_permutex2var_ps (lower, i3, upper);

        _mm512_mask_storeu_ps (destination, storeMask,
                               _mm512_add_ps (_mm512_add_ps (_mm512_mul_ps (w.w0, x0), _mm512_mul_ps (w.w1, x1)),
                                              _mm512_add_ps (_mm512_mul_ps (w.w2, x2), _mm512_mul_ps (w.w3, x3))));
    }

    /** The counted positions of sixteen samples at a time: for each group, the index of its
        first window, the four points' indexes relative to it and the cubic weights, by the
        same operations per sample as the other forms.
    */
    class CountedGroups16
    {
    public:
        ORVO_AVX512_TARGET CountedGroups16 (double base, double delta, double blockStart, double firstCount) noexcept
            : b (_mm512_set1_pd (base)), d (_mm512_set1_pd (delta)), s (_mm512_set1_pd (blockStart)),
              c0 (_mm512_set_pd (firstCount + 7.0, firstCount + 6.0, firstCount + 5.0, firstCount + 4.0,
                                 firstCount + 3.0, firstCount + 2.0, firstCount + 1.0, firstCount)),
              c1 (_mm512_add_pd (c0, _mm512_set1_pd (8.0)))
        {
        }

        /** The next group's values; returns the index of its first window. */
        ORVO_AVX512_TARGET forcedinline int next (CubicWeights16& w, __m512i& i0, __m512i& i1, __m512i& i2, __m512i& i3) noexcept
        {
            const auto half = _mm512_set1_ps (0.5f), two = _mm512_set1_ps (2.0f), three = _mm512_set1_ps (3.0f),
                       four = _mm512_set1_ps (4.0f), five = _mm512_set1_ps (5.0f);

            const auto p0 = _mm512_sub_pd (_mm512_add_pd (b, _mm512_mul_pd (c0, d)), s);
            const auto p1 = _mm512_sub_pd (_mm512_add_pd (b, _mm512_mul_pd (c1, d)), s);
            const auto k0 = _mm512_cvttpd_epi32 (p0);
            const auto k1 = _mm512_cvttpd_epi32 (p1);
            const auto f0 = _mm512_cvtpd_ps (_mm512_sub_pd (p0, _mm512_cvtepi32_pd (k0)));
            const auto f1 = _mm512_cvtpd_ps (_mm512_sub_pd (p1, _mm512_cvtepi32_pd (k1)));

            const auto f = _mm512_castpd_ps (_mm512_insertf64x4 (_mm512_castps_pd (_mm512_castps256_ps512 (f0)), _mm256_castps_pd (f1), 1));
            const auto k = _mm512_inserti64x4 (_mm512_castsi256_si512 (k0), k1, 1);
            const auto first = _mm_cvtsi128_si32 (_mm256_castsi256_si128 (k0));
            i0 = _mm512_sub_epi32 (k, _mm512_set1_epi32 (first));
            i1 = _mm512_add_epi32 (i0, _mm512_set1_epi32 (1));
            i2 = _mm512_add_epi32 (i0, _mm512_set1_epi32 (2));
            i3 = _mm512_add_epi32 (i0, _mm512_set1_epi32 (3));

            const auto f2 = _mm512_mul_ps (f, f);
            const auto f3 = _mm512_mul_ps (f2, f);
            w.w0 = _mm512_mul_ps (half, _mm512_sub_ps (_mm512_sub_ps (_mm512_add_ps (f2, f2), f3), f));
            w.w1 = _mm512_mul_ps (half, _mm512_add_ps (_mm512_sub_ps (_mm512_mul_ps (f3, three), _mm512_mul_ps (f2, five)), two));
            w.w2 = _mm512_mul_ps (half, _mm512_add_ps (_mm512_sub_ps (_mm512_mul_ps (f2, four), _mm512_mul_ps (f3, three)), f));
            w.w3 = _mm512_mul_ps (half, _mm512_sub_ps (f3, f2));

            const auto sixteen = _mm512_set1_pd (16.0);
            c0 = _mm512_add_pd (c0, sixteen);
            c1 = _mm512_add_pd (c1, sixteen);
            return first;
        }

    private:
        __m512d b, d, s, c0, c1;
    };

    /** The counted interpolation sixteen samples at a time where the processor has AVX-512:
        the 32 source samples around the sixteen windows are loaded once per channel and each
        of the four points is picked from them by a permutation, instead of loading and
        transposing a window per sample. The same operations per sample as the other forms,
        so the samples are the same. For rising windows inside the source at a step of at
        most maxWideWindowStep; numValid is how many samples from l may be read. Returns how
        many samples it wrote (a multiple of sixteen).
    */
    ORVO_AVX512_TARGET int interpolateCountedInsideAvx512 (const float* l, const float* r, int numValid, double base, double delta,
                                                          double blockStart, double firstCount, int num, float* left, float* right,
                                                          PrefetchQueue* queue) noexcept
    {
        CountedGroups16 groups (base, delta, blockStart, firstCount);
        int n = 0;

        for (; n + 16 <= num; n += 16)
        {
            // Two lines a group bring in the next voices' data while the arithmetic runs.
            if (queue != nullptr)
                queue->fetchNext (2);

            CubicWeights16 w;
            __m512i i0, i1, i2, i3;
            const auto first = groups.next (w, i0, i1, i2, i3);
            const ValidLanes16 lanes (numValid - first);

            applyCubic16 (w, _mm512_maskz_loadu_ps (lanes.lower, l + first), _mm512_maskz_loadu_ps (lanes.upper, l + first + 16),
                          i0, i1, i2, i3, 0xffff, left + n);

            if (right != nullptr)
                applyCubic16 (w, _mm512_maskz_loadu_ps (lanes.lower, r + first), _mm512_maskz_loadu_ps (lanes.upper, r + first + 16),
                              i0, i1, i2, i3, 0xffff, right + n);
        }

        return n;
    }

    #define ORVO_AVX512BW_TARGET __attribute__ ((target ("avx512f,avx512bw,avx512vl"))) ORVO_AUDIO_HOT_PATH

    /** One channel of 16-bit source for the kernel below: its values from the block's first
        sample on, the factor the conversion scales them by after turning them into floats,
        and the point before the block as a float.
    */
    struct Int16Channel16
    {
        Int16Channel16 (const juce::int16* source, float factor, float before) noexcept
            : values (source),
              // The factor is a power of two: the one product rounds as the conversion's
              // multiplication by its scale and then by the factor do.
              scale (pemra::Int16Ops::int16ToFloatScale * factor),
              pointBefore (before)
        {
        }

        /** The floats the conversion makes of the 16 values from values + start on, those
            outside the mask 0.
        */
        ORVO_AVX512BW_TARGET forcedinline __m512 load (int start, __mmask16 mask) const noexcept
        {
            const auto v = _mm256_maskz_loadu_epi16 (mask, values + start);
            return _mm512_mul_ps (_mm512_cvtepi32_ps (_mm512_cvtepi16_epi32 (v)), _mm512_set1_ps (scale));
        }

        /** The 32 points from the window index first on, where index 0 is the point before
            the block and index 1 the block's first sample; past the valid ones they are 0.
        */
        ORVO_AVX512BW_TARGET forcedinline void loadWindows (int first, const ValidLanes16& lanes, __m512& lower, __m512& upper) const noexcept
        {
            if (first > 0)
            {
                lower = load (first - 1, lanes.lower);
            }
            else
            {
                // The point before goes below the block's first fifteen samples.
                lower = _mm512_castsi512_ps (_mm512_alignr_epi32 (_mm512_castps_si512 (load (0, (__mmask16) (lanes.lower >> 1))),
                                                                  _mm512_castps_si512 (_mm512_set1_ps (pointBefore)), 15));
            }

            upper = load (first + 15, lanes.upper);
        }

        const juce::int16* values;
        float scale;
        float pointBefore;
    };

    /** The whole block of a held note from 16-bit source, sixteen samples at a time: the
        interpolation above, with the conversion of the source to floats done on the 32 points
        each group loads instead of in a pass of its own. The point before the block is the
        window index 0, so the block's first windows need no other path, and the last group
        writes only the samples left. The same floats as the conversion followed by the other
        forms. For rising windows inside the source at a step of at most maxWideWindowStep;
        numValid is how many window indexes are valid (the source samples and the point before).
    */
    ORVO_AVX512BW_TARGET void interpolateCountedInt16Avx512 (const Int16Channel16& l, const Int16Channel16* r, int numValid,
                                                             double base, double delta, double blockStart, double firstCount,
                                                             int num, float* left, float* right, PrefetchQueue* queue) noexcept
    {
        CountedGroups16 groups (base, delta, blockStart, firstCount);

        for (int n = 0; n < num; n += 16)
        {
            // Two lines a group bring in the next voices' data while the arithmetic runs.
            if (queue != nullptr)
                queue->fetchNext (2);

            CubicWeights16 w;
            __m512i i0, i1, i2, i3;
            const auto first = groups.next (w, i0, i1, i2, i3);
            const ValidLanes16 lanes (numValid - first);
            const auto remaining = num - n;
            const auto storeMask = (__mmask16) (remaining >= 16 ? 0xffffu : (1u << remaining) - 1u);

            __m512 lower, upper;
            l.loadWindows (first, lanes, lower, upper);
            applyCubic16 (w, lower, upper, i0, i1, i2, i3, storeMask, left + n);

            if (right != nullptr)
            {
                r->loadWindows (first, lanes, lower, upper);
                applyCubic16 (w, lower, upper, i0, i1, i2, i3, storeMask, right + n);
            }
        }
    }

    #undef ORVO_AVX512BW_TARGET

    #if ! defined (__clang__)
     #pragma GCC pop_options
     #pragma GCC diagnostic pop
    #endif
    #undef ORVO_AVX512_TARGET
   #endif
}

ORVO_AUDIO_HOT_PATH void StreamingSamplerVoice::computeCountedPositions (double base, double delta, double blockStart, double firstCount, int num,
                                                     int* indexes, float* fractions) noexcept
{
    int n = 0;

   #if ORVO_STREAMING_AVX_KERNELS
    if (VectorMath::useAvxPaths())
        n = computeCountedPositionsAvx (base, delta, blockStart, firstCount, num, indexes, fractions);
   #endif

   #if JUCE_USE_SSE_INTRINSICS
    // The same operations as the scalar form below, two lanes at a time, so the results are
    // identical wherever a block starts.
    const auto b = _mm_set1_pd (base), d = _mm_set1_pd (delta), s = _mm_set1_pd (blockStart);
    auto c01 = _mm_set_pd (firstCount + (double) (n + 1), firstCount + (double) n);
    auto c23 = _mm_set_pd (firstCount + (double) (n + 3), firstCount + (double) (n + 2));
    const auto four = _mm_set1_pd (4.0);

    for (; n + 4 <= num; n += 4)
    {
        const auto p01 = _mm_sub_pd (_mm_add_pd (b, _mm_mul_pd (c01, d)), s);
        const auto p23 = _mm_sub_pd (_mm_add_pd (b, _mm_mul_pd (c23, d)), s);
        const auto k01 = _mm_cvttpd_epi32 (p01);
        const auto k23 = _mm_cvttpd_epi32 (p23);
        const auto f01 = _mm_cvtpd_ps (_mm_sub_pd (p01, _mm_cvtepi32_pd (k01)));
        const auto f23 = _mm_cvtpd_ps (_mm_sub_pd (p23, _mm_cvtepi32_pd (k23)));

        _mm_store_si128 (reinterpret_cast<__m128i*> (indexes + n), _mm_unpacklo_epi64 (k01, k23));
        _mm_store_ps (fractions + n, _mm_movelh_ps (f01, f23));

        c01 = _mm_add_pd (c01, four);
        c23 = _mm_add_pd (c23, four);
    }
   #endif

    for (; n < num; ++n)
    {
        const auto p = countedPosition (base, delta, blockStart, firstCount + (double) n);
        const auto k = (int) p;
        indexes[n] = k;
        fractions[n] = (float) (p - k);
    }
}

ORVO_AUDIO_HOT_PATH void StreamingSamplerVoice::interpolateGroups (const int* indexes, const float* fractions, int num, float* left, float* right,
                                               bool rising) const noexcept
{
    // The window of the four points around each index: inside the source, or one of the
    // edge copies where the point before the start or after the end is not in it.
    const auto lastIndex = numConverted - 1;

    auto window = [&] (const float* source, const float* head, const float* tail, int k) noexcept
    {
        return k <= 0 ? head : (k >= lastIndex - 1 ? tail : source + k - 1);
    };

   #if JUCE_USE_SSE_INTRINSICS
    const CubicWeights::Constants constants;

    auto group = [&] (const int* k, const float* f, float* l, float* r) noexcept
    {
        const CubicWeights w (_mm_loadu_ps (f), constants);
        _mm_storeu_ps (l, w.apply (window (sourceLeft, headLeft, tailLeft, k[0]), window (sourceLeft, headLeft, tailLeft, k[1]),
                                   window (sourceLeft, headLeft, tailLeft, k[2]), window (sourceLeft, headLeft, tailLeft, k[3])));

        if (r != nullptr)
            _mm_storeu_ps (r, w.apply (window (sourceRight, headRight, tailRight, k[0]), window (sourceRight, headRight, tailRight, k[1]),
                                       window (sourceRight, headRight, tailRight, k[2]), window (sourceRight, headRight, tailRight, k[3])));
    };

    // Inside the source (the usual case) the windows start one before each index.
    auto inside = [&] (const int* k, const float* f, float* l, float* r) noexcept
    {
        const CubicWeights w (_mm_loadu_ps (f), constants);
        _mm_storeu_ps (l, w.apply (sourceLeft + k[0] - 1, sourceLeft + k[1] - 1, sourceLeft + k[2] - 1, sourceLeft + k[3] - 1));

        if (r != nullptr)
            _mm_storeu_ps (r, w.apply (sourceRight + k[0] - 1, sourceRight + k[1] - 1, sourceRight + k[2] - 1, sourceRight + k[3] - 1));
    };

    const auto lastInside = (unsigned int) juce::jmax (0, lastIndex - 2);
    int n = 0;

    // A group that may reach past the source's ends picks each window.
    auto tested = [&] (int first) noexcept
    {
        const auto* k = indexes + first;
        const bool allInside = ((unsigned int) (k[0] - 1) < lastInside) & ((unsigned int) (k[1] - 1) < lastInside)
                             & ((unsigned int) (k[2] - 1) < lastInside) & ((unsigned int) (k[3] - 1) < lastInside);

        if (allInside)
            inside (k, fractions + first, left + first, right != nullptr ? right + first : nullptr);
        else
            group (k, fractions + first, left + first, right != nullptr ? right + first : nullptr);
    };

    // Rising indexes that end inside: a block's first positions use the point before the
    // source, so its first group or two are tested; from the first group inside on, the
    // rest need no test per group.
    if (num >= 4 && rising && (unsigned int) (indexes[num - 1] - 1) < lastInside)
        for (; n + 4 <= num && indexes[n] < 1; n += 4)
            tested (n);

    if (n + 4 <= num && rising && (unsigned int) (indexes[n] - 1) < lastInside && (unsigned int) (indexes[num - 1] - 1) < lastInside)
    {
        const auto* l = sourceLeft - 1;
        const auto* r = sourceRight - 1;

       #if ORVO_STREAMING_AVX_KERNELS
        if (VectorMath::useAvxPaths())
            n += interpolateInsideAvx (l, r, indexes + n, fractions + n, num - n, left + n, right != nullptr ? right + n : nullptr);
       #endif

        if (right != nullptr)
        {
            for (; n + 4 <= num; n += 4)
            {
                const auto* k = indexes + n;
                const CubicWeights w (_mm_loadu_ps (fractions + n), constants);
                _mm_storeu_ps (left + n, w.apply (l + k[0], l + k[1], l + k[2], l + k[3]));
                _mm_storeu_ps (right + n, w.apply (r + k[0], r + k[1], r + k[2], r + k[3]));
            }
        }
        else
        {
            for (; n + 4 <= num; n += 4)
            {
                const auto* k = indexes + n;
                const CubicWeights w (_mm_loadu_ps (fractions + n), constants);
                _mm_storeu_ps (left + n, w.apply (l + k[0], l + k[1], l + k[2], l + k[3]));
            }
        }
    }

    for (; n + 4 <= num; n += 4)
        tested (n);

    if (n < num)
    {
        // The last few go through a whole group too, so that every sample is computed the
        // same way wherever the block ends; the spare lanes repeat the last one.
        int k[4];
        float f[4], l[4], r[4];

        for (int j = 0; j < 4; ++j)
        {
            const auto source = juce::jmin (n + j, num - 1);
            k[j] = indexes[source];
            f[j] = fractions[source];
        }

        group (k, f, l, right != nullptr ? r : nullptr);

        for (int j = 0; n + j < num; ++j)
        {
            left[n + j] = l[j];

            if (right != nullptr)
                right[n + j] = r[j];
        }
    }
   #else
    juce::ignoreUnused (rising);

    for (int n = 0; n < num; ++n)
    {
        const ScalarCubic w (fractions[n]);
        left[n] = w.apply (window (sourceLeft, headLeft, tailLeft, indexes[n]));

        if (right != nullptr)
            right[n] = w.apply (window (sourceRight, headRight, tailRight, indexes[n]));
    }
   #endif
}

ORVO_AUDIO_HOT_PATH int StreamingSamplerVoice::interpolate (const pemra::PemraSampleBuffer& buffer, int index, float* left, float* right, int numSamples,
                                        double numSourceSamples, const float* steps, double constantStep, bool countFromBase,
                                        juce::AudioBuffer<float>* conversion, PrefetchQueue* queue)
{
    const auto fraction = voiceUptime - std::floor (voiceUptime);
    const auto available = buffer.getNumSamples() - index;
    const auto blockStart = std::floor (voiceUptime);

    numConverted = 0;
    convertedStart = (juce::int64) blockStart;

    if (available < 2)
    {
        juce::FloatVectorOperations::clear (left, numSamples);

        if (right != nullptr)
            juce::FloatVectorOperations::clear (right, numSamples);

        return 0;
    }

    // The block's share of the source, with the two points past its last position.
    const auto numSource = juce::jmin (available, (int) std::ceil (fraction + numSourceSamples) + 3);
    const auto lastIndex = numSource - 1;

    // The first index no output sample may reach: the last one (it has no next neighbour in
    // the block's source) or the sample's end.
    const auto stopIndex = (int) juce::jlimit ((juce::int64) 0, (juce::int64) lastIndex, sourceEnd - convertedStart);

    // Before the block: the sample the previous block left when it is the one before this
    // position, else the first sample again (as at the start of a note). Past the end: the
    // last sample again.
    const bool knowsPrevious = previousPosition == convertedStart - 1;

    int16Left = int16Right = nullptr;

    if (! buffer.isFloatingPoint() && countFromBase
         && interpolateFromInt16 (buffer, index, numSource, stopIndex, blockStart, knowsPrevious, left, right, numSamples, queue))
    {
        numConverted = numSource;
        return numSamples;
    }

    if (buffer.isFloatingPoint())
    {
        sourceLeft = static_cast<const float*> (buffer.getReadPointer (0, index));
        sourceRight = static_cast<const float*> (buffer.getReadPointer (1, index));
    }
    else
    {
        auto& target = conversion != nullptr ? *conversion : conversionBuffer;

        if (numSource > target.getNumSamples() || target.getNumChannels() < 2)
        {
            // Only for a sound held in memory at a pitch above the streaming cap: this allocates.
            target.setSize (2, numSource * 3 / 2, false, false, true);
        }

        // 16-bit data is turned into floats once for the block, normalisation included.
        float* destinations[] = { target.getWritePointer (0), target.getWritePointer (1) };
        buffer.copyToFloat (destinations, 2, index, numSource);
        sourceLeft = destinations[0];
        sourceRight = destinations[1];
    }

    numConverted = numSource;

    auto fillEdges = [&] (const float* s, float previous, float* head, float* tail)
    {
        auto at = [&] (int i) { return s[juce::jlimit (0, lastIndex, i)]; };

        head[0] = knowsPrevious ? previous : s[0];
        head[1] = s[0];
        head[2] = at (1);
        head[3] = at (2);
        tail[0] = at (lastIndex - 2);
        tail[1] = at (lastIndex - 1);
        tail[2] = s[lastIndex];
        tail[3] = s[lastIndex];
    };

    fillEdges (sourceLeft, previousLeft, headLeft, tailLeft);
    fillEdges (sourceRight, previousRight, headRight, tailRight);

    const auto base = positionBase;
    const auto delta = baseDelta;
    const auto baseCount = samplesSinceBase;

    // The positions go first, a chunk at a time, each split into the point before it and
    // the fraction; the interpolation then runs four samples at a time.
    constexpr int chunkSize = 128;
    alignas (16) int indexes[chunkSize];
    alignas (16) float fractions[chunkSize];

    // Writes the samples from..end; returns where it stopped (short of the end at the stop index).
    auto run = [&] (auto counted, auto stepped, int from, int end)
    {
        auto p = fraction;
        int n = from;

        while (n < end)
        {
            const auto numInChunk = juce::jmin (chunkSize, end - n);
            int m = 0;

            // Some of the next voices' lines with each chunk, while its arithmetic runs.
            if (queue != nullptr)
                queue->fetchNext (numInChunk / 8);

            if constexpr (decltype (counted)::value)
            {
                // Each position from the base: exact after the subtraction of the whole start.
                // The count is a double, exact far beyond any note's length.
                const auto firstCount = (double) (baseCount + n);
                computeCountedPositions (base, delta, blockStart, firstCount, numInChunk, indexes, fractions);

                // Rising positions end inside the source when the chunk's last one does.
                if (delta >= 0.0 && indexes[numInChunk - 1] < stopIndex)
                    m = numInChunk;
                else
                    while (m < numInChunk && indexes[m] < stopIndex)
                        ++m;
            }
            else
            {
                for (; m < numInChunk; ++m)
                {
                    const auto k = (int) p;

                    if (k >= stopIndex)
                        break;

                    indexes[m] = k;
                    fractions[m] = (float) (p - k);
                    p += decltype (stepped)::value ? (double) steps[n + m] : constantStep;
                }
            }

            interpolateGroups (indexes, fractions, m, left + n, right != nullptr ? right + n : nullptr,
                               decltype (counted)::value && delta >= 0.0);
            n += m;

            if (m < numInChunk)
                break;
        }

        return n;
    };

    using Yes = std::true_type;
    using No = std::false_type;

    auto runCounted = [&]
    {
       #if ORVO_STREAMING_AVX_KERNELS
        // A held note's block lies inside the source but for its first sample or two, which
        // may read the point before it: those go the general way, the rest in one pass.
        if (delta >= 0.0 && numSamples >= 16 && VectorMath::useAvxPaths())
        {
            auto indexAt = [&] (int n) { return (int) countedPosition (base, delta, blockStart, (double) (baseCount + n)); };

            int lead = 0;

            while (lead < 8 && indexAt (lead) < 1)
                ++lead;

            const auto fusedEnd = lead + (numSamples - lead) / 8 * 8;
            const auto lastInsideIndex = juce::jmin (lastIndex - 2, stopIndex - 1);

            if (lead < 8 && indexAt (fusedEnd - 1) <= lastInsideIndex)
            {
                if (run (Yes(), No(), 0, lead) < lead)
                    return 0;

                auto n = lead;

                if (delta <= maxWideWindowStep && VectorMath::useAvx512Paths())
                    n += interpolateCountedInsideAvx512 (sourceLeft - 1, sourceRight - 1, lastIndex + 2, base, delta, blockStart,
                                                         (double) (baseCount + n), fusedEnd - n, left + n, right != nullptr ? right + n : nullptr,
                                                         queue);

                interpolateCountedInsideAvx (sourceLeft - 1, sourceRight - 1, base, delta, blockStart, (double) (baseCount + n),
                                             fusedEnd - n, left + n, right != nullptr ? right + n : nullptr, queue);
                return run (Yes(), No(), fusedEnd, numSamples);
            }
        }
       #endif

        return run (Yes(), No(), 0, numSamples);
    };

    const auto i = countFromBase ? runCounted() : steps != nullptr ? run (No(), Yes(), 0, numSamples) : run (No(), No(), 0, numSamples);

    // Whatever the buffer could not supply stays silent.
    if (i < numSamples)
    {
        juce::FloatVectorOperations::clear (left + i, numSamples - i);

        if (right != nullptr)
            juce::FloatVectorOperations::clear (right + i, numSamples - i);
    }

    return i;
}

ORVO_AUDIO_HOT_PATH bool StreamingSamplerVoice::interpolateFromInt16 (const pemra::PemraSampleBuffer& buffer, int index, int numSource, int stopIndex,
                                                  double blockStart, bool knowsPrevious, float* left, float* right, int numSamples,
                                                  PrefetchQueue* queue) noexcept
{
   #if ORVO_STREAMING_AVX_KERNELS
    const auto base = positionBase;
    const auto delta = baseDelta;

    if (! (delta >= 0.0 && delta <= maxWideWindowStep) || numSamples <= 0 || ! VectorMath::useAvx512BwVlPaths())
        return false;

    // Every window of the block lies inside the source, the first one counting the point before.
    auto indexAt = [&] (int n) { return (int) countedPosition (base, delta, blockStart, (double) (samplesSinceBase + n)); };

    if (indexAt (0) < 0 || indexAt (numSamples - 1) > juce::jmin (numSource - 3, stopIndex - 1))
        return false;

    const juce::int16* values[2] = {};
    float factors[2] = {};

    if (! buffer.getInt16Source (index, numSource, values[0], values[1], factors[0], factors[1]))
        return false;

    int16Left = values[0];
    int16Right = values[1];
    int16LeftFactor = factors[0];
    int16RightFactor = factors[1];
    sourceLeft = sourceRight = nullptr;

    headLeft[0] = knowsPrevious ? previousLeft : getInt16SourceSample (0, false);
    headRight[0] = knowsPrevious ? previousRight : getInt16SourceSample (0, true);

    const Int16Channel16 l { int16Left, int16LeftFactor, headLeft[0] };
    const Int16Channel16 r { int16Right, int16RightFactor, headRight[0] };

    interpolateCountedInt16Avx512 (l, right != nullptr ? &r : nullptr, numSource + 1, base, delta, blockStart,
                                   (double) samplesSinceBase, numSamples, left, right, queue);
    return true;
   #else
    juce::ignoreUnused (buffer, index, numSource, stopIndex, blockStart, knowsPrevious, left, right, numSamples, queue);
    return false;
   #endif
}

float StreamingSamplerVoice::getInt16SourceSample (int offset, bool rightChannel) const noexcept
{
    // The conversion's own operations, so the float is the one it would have made.
    return rightChannel ? ((float) int16Right[offset] * pemra::Int16Ops::int16ToFloatScale) * int16RightFactor
                        : ((float) int16Left[offset] * pemra::Int16Ops::int16ToFloatScale) * int16LeftFactor;
}

ORVO_AUDIO_HOT_PATH void StreamingSamplerVoice::rememberSampleBeforePosition() noexcept
{
    if (voiceUptime < 0.0 || numConverted <= 0)
    {
        forgetSampleBeforePosition();
        return;
    }

    const auto position = (juce::int64) std::floor (voiceUptime) - 1;
    const auto offset = position - convertedStart;

    // Offset -1 is the point the block itself took as the one before.
    if (offset < -1 || offset >= numConverted)
    {
        forgetSampleBeforePosition();
        return;
    }

    if (offset < 0)
    {
        previousLeft = headLeft[0];
        previousRight = headRight[0];
    }
    else if (int16Left != nullptr)
    {
        previousLeft = getInt16SourceSample ((int) offset, false);
        previousRight = getInt16SourceSample ((int) offset, true);
    }
    else
    {
        previousLeft = sourceLeft[offset];
        previousRight = sourceRight[offset];
    }
    previousPosition = position;
}

//==============================================================================
void StreamingSamplerVoice::renderReleaseCrossfade (const pemra::PemraSampleBuffer*& buffer, int& index)
{
    auto* sound = loader.getLoadedSound();
    auto* data = sound->getReleaseStartData();
    auto options = sound->getReleaseStartOptions();

    if (data == nullptr || options == nullptr)
    {
        releaseStartRequested = 0;
        releaseFadeRemaining = 0.0;
        return;
    }

    if (releaseStartRequested != 0)
    {
        releaseGain = 1.0f;

        if (options->gainMatchingMode == StreamingHelpers::ReleaseStartOptions::GainMatchingMode::Volume && data->releasePeak > 0.0f)
            releaseGain = juce::jlimit (0.0f, 4.0f, data->trackedPeak / data->releasePeak);

        releaseFadeLength = juce::jmax (0, options->releaseFadeTime);
        releaseFadeRemaining = releaseFadeLength;
        releaseStartRequested = 0;
    }

    if (releaseFadeLength <= 0)
        return;

    const auto fraction = voiceUptime - std::floor (voiceUptime);
    const auto needed = juce::jmin ((int) std::ceil (fraction + sourceSamples) + 3, tempBuffer->getNumSamples());

    if (buffer != tempBuffer)
    {
        tempBuffer->clearNormalisation ({ 0, tempBuffer->getNumSamples() });
        tempBuffer->copyFrom (*buffer, 0, index, juce::jmin (needed, buffer->getNumSamples() - index));
        buffer = tempBuffer;
        index = 0;
    }

    // The release data holds plain values: 16-bit note data takes its amounts out first, or
    // the release mixed into a normalised stretch would be divided by them. Allocates nothing.
    if (! tempBuffer->isFloatingPoint())
        tempBuffer->applyNormalisation (false);

    const auto startGain = (float) (juce::jmax (0.0, releaseFadeRemaining) / releaseFadeLength);
    const auto endGain = (float) juce::jmax (0.0, (releaseFadeRemaining - needed) / releaseFadeLength);

    for (int c = 0; c < 2; ++c)
        StreamingHelpers::applyGainRampWithGamma (*tempBuffer, c, 0, needed, startGain, endGain, options->fadeGamma);

    const auto start = releaseFadeLength - (int) releaseFadeRemaining;
    const auto numToMix = juce::jmin (needed, data->buffer.getNumSamples() - start - needed);

    if (numToMix > 0 && (tempBuffer->isFloatingPoint() || ! data->buffer.isFloatingPoint()))
        tempBuffer->addFrom (data->buffer, 0, start, numToMix, releaseGain);
}

void StreamingSamplerVoice::finishReleaseCrossfade()
{
    auto* sound = loader.getLoadedSound();

    if (sound == nullptr || sound->getReleaseStartData() == nullptr || playingRelease)
        return;

    // A fade time of 0 jumps at the end of the block that asked for it.
    if (releaseFadeLength > 0)
    {
        releaseFadeRemaining -= (voiceUptime - std::floor (voiceUptime)) + sourceSamples;

        if (releaseFadeRemaining > 0.0)
            return;
    }

    const auto overshoot = -juce::jmin (0.0, releaseFadeRemaining);

    // The block's source count is added back at its end.
    voiceUptime = (sound->getReleaseStart() - sound->getSampleStart()) + releaseFadeLength + overshoot - sourceSamples;
    releaseFadeRemaining = 0.0;
    playingRelease = true;
    loader.setReleaseJumpPending();
}

ORVO_AUDIO_HOT_PATH void StreamingSamplerVoice::applyReleaseGainOrTrackPeak (juce::AudioBuffer<float>& output, int startSample, int numSamples, bool gainApplied)
{
    auto* sound = loader.getLoadedSound();
    auto* data = sound != nullptr ? sound->getReleaseStartData() : nullptr;

    if (releaseGain == 1.0f || gainApplied)
    {
        if (data != nullptr)
        {
            const auto peak = output.getMagnitude (0, startSample, numSamples);
            const auto smoothing = sound->getReleaseStartOptions() != nullptr ? sound->getReleaseStartOptions()->peakSmoothing : 0.96f;

            if (peak > data->trackedPeak)
                data->trackedPeak = peak;
            else
                data->trackedPeak = data->trackedPeak * (1.0f - smoothing) + peak * smoothing;
        }

        return;
    }

    for (int c = 0; c < output.getNumChannels(); ++c)
    {
        if (releaseGain == 0.0f)
            output.clear (c, startSample, numSamples);
        else
            output.applyGain (c, startSample, numSamples, releaseGain);
    }
}

} // namespace orvo

namespace orvo
{

//==============================================================================
bool StreamingSamplerVoice::startStretching (StreamingSamplerSound& sound, double pitch, bool skipOnThisThread)
{
    // The owner sets the ratio every block, also while the loading thread skips.
    skipRatio = stretchRatio;
    stretcher.setResampleBuffer (1.0, nullptr, 0);
    stretcher.setTransposeSemitones (12.0 * std::log2 (pitch), tonality);

    // The audio thread only tries the holder's lock (the engine already holds two channels, so
    // configuring allocates nothing): refused, the engine keeps its previous channels and the
    // note starts without the skip.
    if (latencySkipMode == skipInAudioThread || skipOnThisThread || loader.isRunningSynchronously())
    {
        stretcher.configure (sound.isStereo() ? 2 : 1, sound.getSampleRate(), false);
        skipLatency (false);
        return true;
    }

    if (latencySkipMode == skipOnLoadingThread)
    {
        skipState = skipPending;
        loader.setVoiceToSkip (this);
        return false;
    }

    stretcher.configure (sound.isStereo() ? 2 : 1, sound.getSampleRate(), false);
    stretcher.reset (false);
    return true;
}

void StreamingSamplerVoice::setStretchingEnabled (bool shouldBeEnabled, const juce::Identifier& engineId)
{
    stretcher.setEnabled (shouldBeEnabled, engineId);

    // Sized for stereo here, so that no note start on the audio thread grows the engine.
    if (shouldBeEnabled)
        stretcher.configure (2, getSampleRate() > 0.0 ? getSampleRate() : 44100.0);

    if (shouldBeEnabled && tempBuffer != nullptr)
        skipBuffer = std::make_unique<pemra::PemraSampleBuffer> (tempBuffer->isFloatingPoint(), 2, maxLatencySkip + 16);

    updateOwnConversionBuffer();
}

bool StreamingSamplerVoice::isWaitingForJumpTarget() const noexcept
{
    return latencySkipAfterJump && loader.isReadingFor (juce::jmin ((double) maxLatencySkip - 2.0, stretcher.getLatency (stretchRatio)));
}

void StreamingSamplerVoice::skipLatency (bool waitForLock)
{
    float scratch[2][maxLatencySkip];

    auto& scratchSource = skipBuffer != nullptr ? *skipBuffer : *tempBuffer;

    // The engine takes its latency rounded to whole samples: read exactly that many and let it
    // take no more, or it would be fed a sample of the scratch that nothing wrote.
    const auto n = juce::jmin (maxLatencySkip - 2, juce::roundToInt (stretcher.getLatency (skipRatio)));
    auto [buffer, index] = loader.getBuffer (scratchSource, (double) n);
    interpolate (*buffer, index, scratch[0], scratch[1], n, (double) n, nullptr, 1.0);

    const float* input[] = { scratch[0], scratch[1] };
    voiceUptime += stretcher.skipLatency (input, skipRatio, waitForLock, n);
    rememberSampleBeforePosition();

    if (! loader.advanceReadIndex (voiceUptime))
        resetVoice();
}

void StreamingSamplerVoice::skipLatencyOnLoadingThread()
{
    auto state = (int) skipPending;

    if (! skipState.compare_exchange_strong (state, skipRunning))
    {
        // A reset cancelled the skip: the voice is the audio side's again.
        loader.finishSkip (this);
        return;
    }

    if (auto* sound = loader.getLoadedSound())
        stretcher.configure (sound->isStereo() ? 2 : 1, sound->getSampleRate());

    skipLatency();

    // Let go of the loader before the voice: the audio side may hand over the next skip at once.
    loader.finishSkip (this);
    state = skipRunning;

    if (! skipState.compare_exchange_strong (state, skipIdle))
        skipState = skipDoneResetDue;

    if (voiceResetCallback)
        voiceResetCallback (false, voiceIndex);
}

} // namespace orvo
