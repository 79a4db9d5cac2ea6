#include "engine/modules/effects/DelayEffect.h"

#include "engine/foundation/tempo/TempoSyncer.h"
#include "engine/main_controller/MainController.h"

#include <cmath>

namespace orvo
{

namespace
{
    const juce::Identifier delayParameterIds[] = { "DelayTimeLeft", "DelayTimeRight", "FeedbackLeft", "FeedbackRight",
                                                   "LowPassFreq", "HiPassFreq", "Mix", "TempoSync" };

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

    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
    {
        auto& line = getDelayLine (c);
        auto& lp = lowPass[c];
        auto& hp = highPass[c];
        lp.update (lowPassFreq.load(), rate);
        hp.update (hiPassFreq.load(), rate);

        auto* data = buffer.getWritePointer (c, startSample);

        // One lock for the block: a time set meanwhile waits, so the held sample that is fed
        // back and the read position that returns it stay one.
        const juce::SpinLock::ScopedLockType sl (line.getProcessLock());

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = data[i];

            // The filters sit in the feedback path, so every repeat is filtered once more.
            auto in = x + feedback[c] * line.getValueAtReadPositionUnlocked();

            if (! lowPassOpen)
                in = lp.process (in);

            if (! highPassOpen)
                in = hp.process (in);

            const auto d = line.processSampleUnlocked (in);
            data[i] = x * dryGain + d * wetGain;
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
