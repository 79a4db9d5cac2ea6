/*
 * Runs a stereo block in place through a gate, a compressor and a limiter, in that order, leaving
 * out the sections whose flags are off. applyAttribute writes the thresholds, times and ratio into
 * the DSP cores, which hold the only copy, and the switches into atomics. It also works out the
 * make-up gains in advance, so that the render only loads and multiplies them. applyEffect sends
 * each section through processSection, which also feeds the reduction meter that getAttribute
 * reads back. prepareToPlay has to run first, because it sizes the copy that the limiter's
 * crossfade needs.
 */
#include "engine/modules/effects/DynamicsEffect.h"

#include <cmath>

namespace orvo
{

namespace
{
    // Indexed directly by the Parameters enum, for the parameter names as well as for the property
    // names of the saved state, so both lists have to keep the same order. Renaming an entry means
    // that states saved under the old name no longer supply that value.
    const juce::Identifier dynamicsParameterIds[DynamicsEffect::numParameters] =
    {
        "GateEnabled", "GateThreshold", "GateAttack", "GateRelease", "GateReduction",
        "CompressorEnabled", "CompressorThreshold", "CompressorRatio", "CompressorAttack",
        "CompressorRelease", "CompressorReduction", "CompressorMakeup",
        "LimiterEnabled", "LimiterThreshold", "LimiterAttack", "LimiterRelease", "LimiterReduction",
        "LimiterMakeup"
    };

    // The stored attributes in their stored order; the reduction meters are not stored.
    const int dynamicsStoredParameters[] =
    {
        DynamicsEffect::GateEnabled, DynamicsEffect::GateThreshold, DynamicsEffect::GateAttack,
        DynamicsEffect::GateRelease, DynamicsEffect::CompressorEnabled, DynamicsEffect::CompressorThreshold,
        DynamicsEffect::CompressorRatio, DynamicsEffect::CompressorAttack, DynamicsEffect::CompressorRelease,
        DynamicsEffect::LimiterEnabled, DynamicsEffect::LimiterThreshold, DynamicsEffect::LimiterAttack,
        DynamicsEffect::LimiterRelease, DynamicsEffect::CompressorMakeup, DynamicsEffect::LimiterMakeup
    };

    /** A reduction meter jumps up to a louder envelope and otherwise decays slowly. */
    inline void updateMeter (std::atomic<float>& meter, double envelope) noexcept
    {
        // The decay runs once per sample: without a louder envelope the meter halves after about
        // 6930 samples, roughly 157 ms at 44.1 kHz. A separate load and store is enough because
        // only the render writes the meters.
        const auto previous = meter.load (std::memory_order_relaxed);
        meter.store ((float) envelope > previous ? (float) envelope : previous * 0.9999f, std::memory_order_relaxed);
    }

    // From -100 dB down the result is exactly 0 instead of a tiny remainder such as 0.00001. Above
    // that 20 dB gives 10.
    float decibelsToGain (double db) noexcept
    {
        return db <= -100.0 ? 0.0f : (float) std::pow (10.0, db / 20.0);
    }
}

DynamicsEffect::DynamicsEffect (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id)
{
    for (const auto& p : dynamicsParameterIds)
        parameterNames.add (p);

    completeChainSetup();
}

DynamicsEffect::~DynamicsEffect() = default;

juce::String DynamicsEffect::getDescription() const
{
    return "A general purpose dynamics processor based on chunkware's SimpleCompressor";
}

//==============================================================================
float DynamicsEffect::getAttribute (int index) const
{
    switch (index)
    {
        case GateEnabled:           return gateEnabled.load() ? 1.0f : 0.0f;
        case GateThreshold:         return (float) gate.getThreshold();
        case GateAttack:            return (float) gate.getAttack();
        case GateRelease:           return (float) gate.getRelease();
        case GateReduction:         return gateReduction.load();
        case CompressorEnabled:     return compressorEnabled.load() ? 1.0f : 0.0f;
        case CompressorThreshold:   return (float) compressor.getThreshold();
        case CompressorRatio:       return compressor.getRatio() > 0.0 ? (float) (1.0 / compressor.getRatio()) : 1.0f;
        case CompressorAttack:      return (float) compressor.getAttack();
        case CompressorRelease:     return (float) compressor.getRelease();
        case CompressorReduction:   return compressorReduction.load();
        case CompressorMakeup:      return compressorMakeup.load() ? 1.0f : 0.0f;
        case LimiterEnabled:        return limiterEnabled.load() ? 1.0f : 0.0f;
        case LimiterThreshold:      return (float) limiter.getThreshold();
        case LimiterAttack:         return (float) limiter.getAttack();
        case LimiterRelease:        return (float) limiter.getRelease();
        case LimiterReduction:      return limiterReduction.load();
        case LimiterMakeup:         return limiterMakeup.load() ? 1.0f : 0.0f;
        default:                    return 0.0f;
    }
}

float DynamicsEffect::getDefaultValue (int index) const
{
    // The default branch covers the switches, the meters and the compressor and limiter
    // thresholds, whose default is 0.
    switch (index)
    {
        case GateThreshold:         return -100.0f;
        case GateAttack:            return 10.0f;
        case GateRelease:           return 40.0f;
        case CompressorRatio:       return 1.0f;
        case CompressorAttack:
        case LimiterAttack:         return 10.0f;
        case CompressorRelease:
        case LimiterRelease:        return 40.0f;
        default:                    return 0.0f;
    }
}

void DynamicsEffect::applyAttribute (int index, float newValue)
{
    switch (index)
    {
        // Switches arrive as floats and count as on only above 0.5, so exactly 0.5 and NaN both
        // mean off.
        case GateEnabled:           gateEnabled.store (newValue > 0.5f); break;
        case GateThreshold:         gate.setThreshold (newValue); break;
        case GateAttack:            gate.setAttack (newValue); break;
        case GateRelease:           gate.setRelease (newValue); break;
        case CompressorEnabled:     compressorEnabled.store (newValue > 0.5f); break;
        // The make-up gain depends on threshold, ratio and switch. Each of these cases
        // recalculates it, so the gain matches the settings whatever order they arrive in.
        case CompressorThreshold:   compressor.setThreshold (newValue); updateCompressorMakeup(); break;
        case CompressorAttack:      compressor.setAttack (newValue); break;
        case CompressorRelease:     compressor.setRelease (newValue); break;
        case CompressorMakeup:      compressorMakeup.store (newValue > 0.5f); updateCompressorMakeup(); break;
        case LimiterThreshold:      limiter.setThreshold (newValue); updateLimiterMakeup(); break;
        case LimiterAttack:         limiter.setAttack (newValue); break;
        case LimiterRelease:        limiter.setRelease (newValue); break;
        case LimiterMakeup:         limiterMakeup.store (newValue > 0.5f); updateLimiterMakeup(); break;

        // The core holds the inverse of the attribute: 4, meaning "4 to 1", is stored as 0.25.
        // With 1.0 as the first argument of std::max a NaN also ends up as 1.
        case CompressorRatio:
            // A ratio below 1 would expand, and 0 would divide by zero.
            compressor.setRatio (1.0 / std::max (1.0, (double) newValue));
            updateCompressorMakeup();
            break;

        case LimiterEnabled:
        {
            const auto shouldBeEnabled = newValue > 0.5f;
            limiterChanged.store (shouldBeEnabled != limiterEnabled.load());
            limiterEnabled.store (shouldBeEnabled);
            break;
        }

        default: break;
    }
}

// Stores 1 while make-up is off, so that the public getter reports a neutral gain then.
void DynamicsEffect::updateCompressorMakeup() noexcept
{
    if (! compressorMakeup.load())
    {
        compressorMakeupGain.store (1.0f);
        return;
    }

    // The make-up is the gain reduction of a signal at 0 dB. With a threshold of -20 dB and a
    // stored ratio of 0.25 it is 0.75 x 20 = 15 dB, a factor of about 5.62. A ratio of 1 gives 0
    // dB.
    const auto makeup = -(1.0 - compressor.getRatio()) * compressor.getThreshold();
    compressorMakeupGain.store (decibelsToGain (makeup));
}

void DynamicsEffect::updateLimiterMakeup() noexcept
{
    // Lifts a signal held at the threshold back to 0 dB: a threshold of -6 dB gives a factor of
    // about 2.
    limiterMakeupGain.store (limiterMakeup.load() ? decibelsToGain (-limiter.getThreshold()) : 1.0f);
}

//==============================================================================
void DynamicsEffect::prepareToPlay (double newSampleRate, int newBlockSize)
{
    MasterEffectProcessor::prepareToPlay (newSampleRate, newBlockSize);

    gate.reset();
    compressor.reset();
    limiter.reset();
    gate.setSampleRate (newSampleRate);
    compressor.setSampleRate (newSampleRate);
    limiter.setSampleRate (newSampleRate);

    // Two channels match the pair that applyEffect processes. The old content is dropped, and the
    // memory is reused when it is already large enough.
    crossfadeBuffer.setSize (2, juce::jmax (1, newBlockSize), false, true, true);
}

// Hands both channels to the core in one call per sample, and the core changes them in place. The
// envelope is read after each sample, so that short peaks inside a block still reach the meter.
template <typename Core>
void DynamicsEffect::processSection (Core& core, std::atomic<float>& reduction, float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        core.process (left[i], right[i]);
        updateMeter (reduction, core.getEnvelope());
    }
}

void DynamicsEffect::processLimiter (float* left, float* right, int numSamples) noexcept
{
    processSection (limiter, limiterReduction, left, right, numSamples);

    // Applied after the limiter and its meter, so the make-up does not influence the limiting or
    // the displayed reduction.
    if (limiterMakeup.load())
    {
        const auto g = limiterMakeupGain.load();
        juce::FloatVectorOperations::multiply (left, g, numSamples);
        juce::FloatVectorOperations::multiply (right, g, numSamples);
    }
}

void DynamicsEffect::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    // Mono buffers and empty blocks pass unchanged. A pending limiter switch then stays pending,
    // since the flag is cleared only at the end of a block that was processed.
    if (buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    auto* left = buffer.getWritePointer (0, startSample);
    auto* right = buffer.getWritePointer (1, startSample);

    if (gateEnabled.load())
        processSection (gate, gateReduction, left, right, numSamples);

    if (compressorEnabled.load())
    {
        processSection (compressor, compressorReduction, left, right, numSamples);

        if (compressorMakeup.load())
        {
            const auto g = compressorMakeupGain.load();
            juce::FloatVectorOperations::multiply (left, g, numSamples);
            juce::FloatVectorOperations::multiply (right, g, numSamples);
        }
    }

    const auto enabled = limiterEnabled.load();

    if (! limiterChanged.load())
    {
        if (enabled)
            processLimiter (left, right, numSamples);

        return;
    }

    // One block of crossfade between the unlimited and the limited signal. A block longer
    // than the prepared copy switches without the fade rather than allocate here.
    if (numSamples <= crossfadeBuffer.getNumSamples())
    {
        // s is the end gain of the limited signal. Switching on gives s = 1: the copy fades from 1
        // to 0 and the limited signal from 0 to 1. Switching off gives s = 0 and reverses both
        // ramps.
        const auto s = enabled ? 1.0f : 0.0f;

        // The copy has to be taken before processLimiter, which overwrites the buffer.
        for (int c = 0; c < 2; ++c)
            crossfadeBuffer.copyFromWithRamp (c, 0, buffer.getReadPointer (c, startSample), numSamples, s, 1.0f - s);

        // Runs for both directions: when the limiter is being switched off, its output is still
        // needed as the signal to fade away from. The make-up gain is part of that signal and
        // fades with it.
        processLimiter (left, right, numSamples);

        for (int c = 0; c < 2; ++c)
        {
            // Both ramps are linear and add up to 1 at each sample, so a signal that the limiter
            // leaves alone keeps its level through the fade.
            buffer.applyGainRamp (c, startSample, numSamples, 1.0f - s, s);
            buffer.addFrom (c, startSample, crossfadeBuffer, c, 0, numSamples);
        }
    }
    else if (enabled)
    {
        processLimiter (left, right, numSamples);
    }

    limiterChanged.store (false);
}

//==============================================================================
juce::ValueTree DynamicsEffect::exportState() const
{
    auto v = MasterEffectProcessor::exportState();

    // The values are saved as getAttribute reports them: the ratio as "n to 1", the switches as 1
    // or 0.
    for (auto index : dynamicsStoredParameters)
        v.setProperty (dynamicsParameterIds[index], getAttribute (index), nullptr);

    return v;
}

void DynamicsEffect::restoreState (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreState (v);

    // Values go back through setAttribute instead of straight into the cores, so that the flags
    // and the make-up gains follow them.
    for (auto index : dynamicsStoredParameters)
    {
        const auto fallback = index == CompressorRatio ? getDefaultValue (index) : 0.0f;
        setAttribute (index, (float) v.getProperty (dynamicsParameterIds[index], fallback), dispatch::DispatchType::ignore);
    }
}

} // namespace orvo
