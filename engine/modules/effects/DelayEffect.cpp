#include "engine/modules/effects/DelayEffect.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/foundation/tempo/TempoSyncer.h"
#include "engine/main_controller/MainController.h"

#include <cmath>

#if defined (__SSE2__) && (defined (__GNUC__) || defined (__clang__))
 #include <immintrin.h>
 #define ORVO_DELAY_FMA_KERNEL 1
#endif

namespace orvo
{

#if ORVO_DELAY_FMA_KERNEL

/** Both channels' echo filters in the lanes of one register (lane 0 the left), with fused
    multiply-adds: each lane computes exactly what DelayEchoFilter::process() does then.
*/
struct DelayEchoPair
{
    struct Lanes
    {
        __m128d b0, b1, b2, a1, a2, x1, x2, y1, y2;
    };

    static Lanes load (const DelayEchoFilter& l, const DelayEchoFilter& r) noexcept
    {
        return { _mm_set_pd (r.b0, l.b0), _mm_set_pd (r.b1, l.b1), _mm_set_pd (r.b2, l.b2),
                 _mm_set_pd (r.a1, l.a1), _mm_set_pd (r.a2, l.a2), _mm_set_pd (r.x1, l.x1),
                 _mm_set_pd (r.x2, l.x2), _mm_set_pd (r.y1, l.y1), _mm_set_pd (r.y2, l.y2) };
    }

    static void store (const Lanes& s, DelayEchoFilter& l, DelayEchoFilter& r) noexcept
    {
        const auto lanes = [] (__m128d v, double& lane0, double& lane1)
        {
            lane0 = _mm_cvtsd_f64 (v);
            lane1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v));
        };

        lanes (s.x1, l.x1, r.x1);
        lanes (s.x2, l.x2, r.x2);
        lanes (s.y1, l.y1, r.y1);
        lanes (s.y2, l.y2, r.y2);
    }

    __attribute__ ((target ("fma"), always_inline)) static inline __m128d step (Lanes& s, __m128d in) noexcept
    {
        auto out = _mm_fmadd_pd (s.b1, s.x1, _mm_mul_pd (s.b0, in));
        out = _mm_fmadd_pd (s.b2, s.x2, out);
        out = _mm_fnmadd_pd (s.a2, s.y2, out);
        out = _mm_fnmadd_pd (s.a1, s.y1, out);
        s.x2 = s.x1;
        s.x1 = in;
        s.y2 = s.y1;
        s.y1 = out;
        return out;
    }

    /** The loop's inputs of a chunk (both channels) through the filters, into the loop's
        outputs. The two channels' recursions share one wait, and the low-pass and the
        high-pass, each waiting on its own, overlap.
    */
    template <bool lowPassOn, bool highPassOn>
    __attribute__ ((target ("fma"))) static void process (const float (*in)[64], float (*out)[64], int num,
                                                          DelayEchoFilter* lp, DelayEchoFilter* hp) noexcept
    {
        auto l = load (lp[0], lp[1]);
        auto h = load (hp[0], hp[1]);

        for (int i = 0; i < num; ++i)
        {
            auto v = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (in[0] + i), _mm_load_ss (in[1] + i)));

            if constexpr (lowPassOn)
                v = step (l, v);

            if constexpr (highPassOn)
                v = step (h, v);

            const auto f = _mm_cvtpd_ps (v);
            _mm_store_ss (out[0] + i, f);
            _mm_store_ss (out[1] + i, _mm_shuffle_ps (f, f, 1));
        }

        store (l, lp[0], lp[1]);
        store (h, hp[0], hp[1]);
    }
};
#endif

namespace
{
    const juce::Identifier delayParameterIds[] = { "DelayTimeLeft", "DelayTimeRight", "FeedbackLeft", "FeedbackRight",
                                                   "LowPassFreq", "HiPassFreq", "Mix", "TempoSync" };

    /** The samples handled at a time, from buffers on the stack. */
    constexpr int chunkSize = 64;

   #if ORVO_DELAY_FMA_KERNEL
    static_assert (chunkSize == 64, "DelayEchoPair::process() takes chunks of 64");
   #endif

    /** The input of the loop for one sample of one channel; inlined, so that the filters stay
        in registers. The filters sit in the feedback path, so every repeat is filtered once
        more; between them the signal stays in double precision. An infinite or NaN input is
        heard once but never enters the loop, which would keep it for good.
    */
    template <bool lowPassOn, bool highPassOn>
    forcedinline float filterEcho (float x, float fedBack, DelayEchoFilter& lp, DelayEchoFilter& hp) noexcept
    {
        auto in = (double) (FloatSanitizers::finiteOrZero (x) + fedBack);

        if constexpr (lowPassOn)
            in = lp.process (in);

        if constexpr (highPassOn)
            in = hp.process (in);

        return (float) in;
    }

    /** One chunk of both channels whose lines hold every sample it feeds back (see
        DelayLine::readAheadUnlocked()).
    */
    template <bool lowPassOn, bool highPassOn>
    void processHeldChunk (float* const* x, const float (*held)[chunkSize], float (*loop)[chunkSize], int num,
                           const float* feedback, DelayEchoFilter* lp, DelayEchoFilter* hp, float dryGain, float wetGain) noexcept
    {
       #if ORVO_DELAY_FMA_KERNEL
        if (VectorMath::useFmaPaths())
        {
            // The inputs first, in plain arithmetic (never contracted, as in filterEcho()).
            float in[2][chunkSize];

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < num; ++i)
                    in[c][i] = FloatSanitizers::finiteOrZero (x[c][i]) + feedback[c] * held[c][i];

            DelayEchoPair::process<lowPassOn, highPassOn> (in, loop, num, lp, hp);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < num; ++i)
                    x[c][i] = x[c][i] * dryGain + held[c][i] * wetGain;

            return;
        }
       #endif

        auto lpL = lp[0], lpR = lp[1], hpL = hp[0], hpR = hp[1];

        for (int i = 0; i < num; ++i)
        {
            loop[0][i] = filterEcho<lowPassOn, highPassOn> (x[0][i], feedback[0] * held[0][i], lpL, hpL);
            loop[1][i] = filterEcho<lowPassOn, highPassOn> (x[1][i], feedback[1] * held[1][i], lpR, hpR);
            x[0][i] = x[0][i] * dryGain + held[0][i] * wetGain;
            x[1][i] = x[1][i] * dryGain + held[1][i] * wetGain;
        }

        lp[0] = lpL; lp[1] = lpR; hp[0] = hpL; hp[1] = hpR;
    }

    /** The same for any delay, sample by sample. */
    template <bool lowPassOn, bool highPassOn, typename LineType>
    void processChunk (float* const* x, int num, int numChannels, LineType* const* lines,
                       const float* feedback, DelayEchoFilter* lp, DelayEchoFilter* hp, float dryGain, float wetGain) noexcept
    {
        for (int i = 0; i < num; ++i)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                const auto in = x[c][i];
                const auto fedBack = feedback[c] * lines[c]->getValueAtReadPositionUnlocked();
                const auto d = lines[c]->processSampleUnlocked (filterEcho<lowPassOn, highPassOn> (in, fedBack, lp[c], hp[c]));
                x[c][i] = in * dryGain + d * wetGain;
            }
        }
    }

    /** The attribute value truncated to a tempo index. A non-number leaves the current index;
        values past what an int holds are limited first, as casting them is undefined (large
        ones still count as milliseconds).
    */
    int truncateToIndex (float value, int current) noexcept
    {
        if (std::isnan (value))
            return current;

        return (int) juce::jlimit (-1.0e9f, 1.0e9f, value);
    }
}

//==============================================================================
void DelayEchoFilter::update (double frequency, double sampleRate) noexcept
{
    if (frequency == lastFrequency && sampleRate == lastSampleRate)
        return;

    lastFrequency = frequency;
    lastSampleRate = sampleRate;

    if (sampleRate <= 0.0)
        return;

    const auto f = juce::jlimit (20.0, 0.45 * sampleRate, frequency);
    const auto w = juce::MathConstants<double>::twoPi * f / sampleRate;
    const auto cosW = std::cos (w);
    const auto alpha = std::sin (w) / juce::MathConstants<double>::sqrt2;    // q = 1 / sqrt 2
    const auto a0 = 1.0 + alpha;

    if (type == Type::lowPass)
    {
        b0 = (1.0 - cosW) * 0.5 / a0;
        b1 = (1.0 - cosW) / a0;
        b2 = b0;
    }
    else
    {
        b0 = (1.0 + cosW) * 0.5 / a0;
        b1 = -(1.0 + cosW) / a0;
        b2 = b0;
    }

    a1 = -2.0 * cosW / a0;
    a2 = (1.0 - alpha) / a0;
}

//==============================================================================
DelayEffect::DelayEffect (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id),
      leftDelayLine (std::make_unique<Line>()),
      rightDelayLine (std::make_unique<Line>())
{
    for (auto* line : { leftDelayLine.get(), rightDelayLine.get() })
    {
        line->setSampleRate (Line::defaultSampleRate);
        line->setFadeLength (fadeLength);
    }

    completeChainSetup();

    for (const auto& p : delayParameterIds)
        parameterNames.add (p);

    getDispatcher().setNumAttributes ((juce::uint16) parameterNames.size());

    if (mc != nullptr)
        mc->addTempoListener (this);
}

DelayEffect::~DelayEffect()
{
    if (auto* mc = getMainController())
        mc->removeTempoListener (this);
}

//==============================================================================
float DelayEffect::getAttribute (int index) const
{
    switch (index)
    {
        case DelayTimeLeft:     return tempoSync ? (float) tempoIndexLeft.load() : delayTimeLeft.load();
        case DelayTimeRight:    return tempoSync ? (float) tempoIndexRight.load() : delayTimeRight.load();
        case FeedbackLeft:      return feedbackLeft.load();
        case FeedbackRight:     return feedbackRight.load();
        case LowPassFreq:       return lowPassFreq.load();
        case HiPassFreq:        return hiPassFreq.load();
        case Mix:               return mix.load();
        case TempoSync:         return tempoSync ? 1.0f : 0.0f;
        default:                break;
    }

    return 0.0f;
}

float DelayEffect::getDefaultValue (int index) const
{
    switch (index)
    {
        case Mix:           return 0.5f;
        case TempoSync:     return 1.0f;
        default:            break;
    }

    return getAttribute (index);
}

void DelayEffect::applyAttribute (int index, float newValue)
{
    // A non-number would stay in the feedback loop, the filters or the gains for good: every
    // attribute keeps its value instead.
    if (std::isnan (newValue))
        return;

    switch (index)
    {
        case DelayTimeLeft:
            if (tempoSync)
                tempoIndexLeft = truncateToIndex (newValue, tempoIndexLeft);
            else
                delayTimeLeft = newValue;

            calcDelayTimes();
            break;

        case DelayTimeRight:
            if (tempoSync)
                tempoIndexRight = truncateToIndex (newValue, tempoIndexRight);
            else
                delayTimeRight = newValue;

            calcDelayTimes();
            break;

        case FeedbackLeft:      feedbackLeft = newValue; break;
        case FeedbackRight:     feedbackRight = newValue; break;
        case LowPassFreq:       lowPassFreq = newValue; break;
        case HiPassFreq:        hiPassFreq = newValue; break;
        case Mix:               mix = newValue; break;

        case TempoSync:
            tempoSync = newValue == 1.0f;
            calcDelayTimes();
            break;

        default:
            break;
    }
}

//==============================================================================
double DelayEffect::getHostTempo() const noexcept
{
    const auto* mc = getMainController();
    return TempoSyncer::sanitiseBpm (mc != nullptr ? mc->getBpm() : 0.0);
}

void DelayEffect::calcDelayTimes()
{
    const auto bpm = getHostTempo();
    double leftMs, rightMs;

    if (tempoSync)
    {
        auto left = tempoIndexLeft.load();
        auto right = tempoIndexRight.load();

        if (left >= TempoSyncer::numTempos || right >= TempoSyncer::numTempos)
        {
            left = TempoSyncer::getTempoIndexForTime (bpm, (double) left);
            right = TempoSyncer::getTempoIndexForTime (bpm, (double) right);
            tempoIndexLeft = left;
            tempoIndexRight = right;
        }

        leftMs = TempoSyncer::getTempoInMilliseconds (bpm, left);
        rightMs = TempoSyncer::getTempoInMilliseconds (bpm, right);
    }
    else
    {
        leftMs = delayTimeLeft;
        rightMs = delayTimeRight;
    }

    const auto rate = leftDelayLine->getSampleRate();
    const auto longestMs = (double) Line::maxDelayInSamples / rate * 1000.0;
    timeLimited = leftMs > longestMs || rightMs > longestMs;

    leftDelayLine->setDelayTimeSeconds (leftMs * 0.001);
    rightDelayLine->setDelayTimeSeconds (rightMs * 0.001);
}

double DelayEffect::getAppliedDelayTimeMs (int channel) const noexcept
{
    const auto& line = channel == 0 ? *leftDelayLine : *rightDelayLine;
    const auto samples = line.hasPendingDelay() ? line.getPendingDelay() : line.getDelayInSamples();
    return (double) samples / line.getSampleRate() * 1000.0;
}

void DelayEffect::onTempoChange (double bpm)
{
    if (! tempoSync)
        return;

    delayTimeLeft = TempoSyncer::getTempoInMilliseconds (bpm, tempoIndexLeft);
    delayTimeRight = TempoSyncer::getTempoInMilliseconds (bpm, tempoIndexRight);
    calcDelayTimes();
}

//==============================================================================
void DelayEffect::prepareToPlay (double newSampleRate, int newBlockSize)
{
    MasterEffectProcessor::prepareToPlay (newSampleRate, newBlockSize);

    if (newSampleRate > 0.0)
    {
        leftDelayLine->setSampleRate (newSampleRate);
        rightDelayLine->setSampleRate (newSampleRate);
    }

    calcDelayTimes();
}

void DelayEffect::clearEffectState()
{
    leftDelayLine->clear();
    rightDelayLine->clear();

    for (auto& f : lowPass)
        f.reset();

    for (auto& f : highPass)
        f.reset();
}

void DelayEffect::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    if (skipFirstBlock)
    {
        skipFirstBlock = false;
        return;
    }

    const auto m = mix.load();
    const auto dryGain = juce::jlimit (0.0f, 1.0f, 2.0f - 2.0f * m);
    const auto wetGain = juce::jlimit (0.0f, 1.0f, 2.0f * m);
    const auto rate = leftDelayLine->getSampleRate();
    const auto lowPassOpen = lowPassFreq.load() >= maxFilterFrequency;
    const auto highPassOpen = hiPassFreq.load() <= minFilterFrequency;
    // Above a magnitude of 1 the loop would grow without end; the stored values stay as set.
    const float feedback[2] = { juce::jlimit (-1.0f, 1.0f, feedbackLeft.load()),
                                juce::jlimit (-1.0f, 1.0f, feedbackRight.load()) };

    const auto numChannels = juce::jmin (2, buffer.getNumChannels());

    if (numChannels == 0)
        return;

    const auto lowPassFrequency = lowPassFreq.load();
    const auto highPassFrequency = hiPassFreq.load();

    for (int c = 0; c < numChannels; ++c)
    {
        lowPass[c].update (lowPassFrequency, rate);
        highPass[c].update (highPassFrequency, rate);
    }

    // One lock per line for the block: a time set meanwhile waits, so the held sample that is
    // fed back and the read position that returns it stay one. Setters take one line's lock
    // at a time, so holding both cannot deadlock.
    const juce::SpinLock::ScopedLockType leftLock (leftDelayLine->getProcessLock());
    const juce::SpinLock::ScopedLockType rightLock (rightDelayLine->getProcessLock());

    DelayEchoFilter* lp = lowPass;
    DelayEchoFilter* hp = highPass;
    Line* lines[2] = { leftDelayLine.get(), rightDelayLine.get() };
    float* data[2] = { buffer.getWritePointer (0, startSample),
                       buffer.getWritePointer (numChannels - 1, startSample) };

    // The filters' settings choose the loop once per chunk rather than once per sample.
    const auto filterCase = (lowPassOpen ? 0 : 2) + (highPassOpen ? 0 : 1);

    for (int position = 0; position < numSamples;)
    {
        const auto num = juce::jmin (chunkSize, numSamples - position);
        float* x[2] = { data[0] + position, data[1] + position };
        position += num;

        // Delays of a chunk or more (all but the shortest) hold every sample the chunk feeds
        // back before it starts: both channels then run in one loop, their filter recursions
        // overlapping, without the lines' per-sample checks.
        float held[2][chunkSize], loop[2][chunkSize];

        if (numChannels == 2 && lines[0]->readAheadUnlocked (held[0], num) && lines[1]->readAheadUnlocked (held[1], num))
        {
            switch (filterCase)
            {
                case 0:  processHeldChunk<false, false> (x, held, loop, num, feedback, lp, hp, dryGain, wetGain); break;
                case 1:  processHeldChunk<false, true> (x, held, loop, num, feedback, lp, hp, dryGain, wetGain); break;
                case 2:  processHeldChunk<true, false> (x, held, loop, num, feedback, lp, hp, dryGain, wetGain); break;
                default: processHeldChunk<true, true> (x, held, loop, num, feedback, lp, hp, dryGain, wetGain); break;
            }

            lines[0]->writeBlockUnlocked (loop[0], num);
            lines[1]->writeBlockUnlocked (loop[1], num);
            continue;
        }

        switch (filterCase)
        {
            case 0:  processChunk<false, false> (x, num, numChannels, lines, feedback, lp, hp, dryGain, wetGain); break;
            case 1:  processChunk<false, true> (x, num, numChannels, lines, feedback, lp, hp, dryGain, wetGain); break;
            case 2:  processChunk<true, false> (x, num, numChannels, lines, feedback, lp, hp, dryGain, wetGain); break;
            default: processChunk<true, true> (x, num, numChannels, lines, feedback, lp, hp, dryGain, wetGain); break;
        }
    }
}

//==============================================================================
juce::ValueTree DelayEffect::exportState() const
{
    auto v = MasterEffectProcessor::exportState();

    for (int i = 0; i < numEffectParameters; ++i)
        v.setProperty (delayParameterIds[i], getAttribute (i), nullptr);

    return v;
}

void DelayEffect::restoreState (const juce::ValueTree& previouslyExportedState)
{
    MasterEffectProcessor::restoreState (previouslyExportedState);

    const auto restore = [&] (int index)
    {
        setAttribute (index, (float) previouslyExportedState.getProperty (delayParameterIds[index], 0.0f),
                      dispatch::DispatchType::ignore);
    };

    restore (TempoSync);

    for (int i = 0; i < TempoSync; ++i)
        restore (i);
}

} // namespace orvo
