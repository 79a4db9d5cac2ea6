#include "engine/processors/effects/SendEffect.h"

#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/synths/SendContainer.h"

#include <cmath>

namespace orvo
{

namespace
{
    const juce::Identifier sendParameterIds[SendEffect::numParameters] = { "Gain", "ChannelOffset", "SendIndex", "Smoothing" };
    const float sendDefaultValues[SendEffect::numParameters] = { -100.0f, 0.0f, 0.0f, 1.0f };

    /** The attribute value truncated to an integer index. A non-number leaves the current
        index; values past what an int holds are limited first, as casting them is undefined.
    */
    int truncateToIndex (float value, int current) noexcept
    {
        if (std::isnan (value))
            return current;

        return (int) juce::jlimit (-1.0e9f, 1.0e9f, value);
    }
}

SendEffect::SendEffect (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id),
      sendIndexSetting (*this, SendIndex, 0.0f)
{
    for (const auto& p : sendParameterIds)
        parameterNames.add (p);

    connectionLock.setEnabled (true);

    // A send also runs when only one routing channel is connected.
    getMatrix().setChannelCountLimit (-1);

    addChainSlot ({ this, "Send Modulation", ModulatorChain::NormalChain, Modulation::GainMode });
    completeChainSetup();
    sendModulationChain = getChainSlot (0)->getChain();
}

SendEffect::~SendEffect() = default;

juce::String SendEffect::getDescription() const
{
    return "A signal chain tool that allows to send the signal to a send container";
}

Processor* SendEffect::getChildProcessor (int)                  { return sendModulationChain; }
const Processor* SendEffect::getChildProcessor (int) const      { return sendModulationChain; }

SendContainer* SendEffect::getConnectedContainer() const
{
    return dynamic_cast<SendContainer*> (container.get());
}

//==============================================================================
float SendEffect::getAttribute (int index) const
{
    switch (index)
    {
        case Gain:
        {
            const auto target = gain.getTargetValue();
            return target <= 0.0f ? -100.0f : juce::jmax (-100.0f, 20.0f * std::log10 (target));
        }

        case ChannelOffset:     return (float) channelOffset;
        case SendIndex:         return (float) (sendIndexSetting.isPending() ? truncateToIndex (sendIndexSetting.getValue(), sendIndex)
                                                                             : sendIndex.load());
        case Smoothing:         return smoothingEnabled ? 1.0f : 0.0f;
        default:                return 0.0f;
    }
}

float SendEffect::getDefaultValue (int index) const
{
    return juce::isPositiveAndBelow (index, (int) numParameters) ? sendDefaultValues[index] : 0.0f;
}

void SendEffect::applyAttribute (int index, float newValue)
{
    switch (index)
    {
        case Gain:
        {
            // A gain that is no number, or too large for a float, would fill the container
            // with such values: the send keeps its gain instead.
            const auto linear = newValue <= -100.0f ? 0.0f : std::pow (10.0f, newValue / 20.0f);

            if (std::isfinite (linear))
                gain.setTargetValue (linear);

            break;
        }

        case ChannelOffset:     channelOffset = truncateToIndex (newValue, channelOffset); break;
        // Finding the container walks the module tree under its lock: a controller's move
        // connects on the message thread.
        case SendIndex:
            if (sendIndexSetting.set (newValue))
                connect (truncateToIndex (newValue, sendIndex));
            break;
        case Smoothing:         smoothingEnabled = newValue > 0.5f; break;
        default:                break;
    }
}

void SendEffect::connect (int newSendIndex)
{
    sendIndex = newSendIndex;

    juce::WeakReference<Processor> found;

    if (newSendIndex > 0)
    {
        ProcessorIterator<SendContainer> iter (Processor::getMainSynthChainAsProcessor (getMainController()));
        int n = 0;

        while (auto* c = iter.next())
        {
            if (++n == newSendIndex)
            {
                found = c;
                break;
            }
        }
    }

    SpinReadWriteLock::ScopedWriteLock sl (connectionLock);
    container = found;
}

//==============================================================================
void SendEffect::prepareToPlay (double newSampleRate, int newBlockSize)
{
    MasterEffectProcessor::prepareToPlay (newSampleRate, newBlockSize);

    gain.reset ((int) std::floor (gainRampSeconds * newSampleRate / juce::jmax (1, newBlockSize)));
    gain.setCurrentAndTargetValue (gain.getTargetValue());

    // Another thread may connect meanwhile: the connection is read under its lock, as the send
    // reads it, and the lock is left before connect() takes the write side.
    auto isConnected = false;

    {
        SpinReadWriteLock::ScopedReadLock sl (connectionLock);
        isConnected = container.get() != nullptr;
    }

    if (const auto index = sendIndex.load(); index != 0 && ! isConnected)
        connect (index);
}

void SendEffect::setFadedBypass (bool shouldBeBypassed, bool smooth)
{
    muted.store (shouldBeBypassed);
    MasterEffectProcessor::setFadedBypass (shouldBeBypassed, smooth);
}

void SendEffect::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    SpinReadWriteLock::ScopedReadLock sl (connectionLock);

    auto* target = getConnectedContainer();

    if (target == nullptr || numSamples <= 0)
        return;

    auto g0 = gain.getTargetValue(), g1 = g0;

    if (smoothingEnabled)
    {
        g0 = gain.getCurrentValue();
        g1 = gain.getNextValue();
    }

    auto* slot = getChainSlot (0);
    const auto m0 = slot->getModulationValueAtSample (startSample);
    const auto m1 = slot->getModulationValueAtSample (startSample + numSamples - 1);

    const auto startGain = wasMuted.load() ? 0.0f : g0 * m0;
    const auto endGain = muted.load() ? 0.0f : g1 * m1;
    wasMuted.store (muted.load());

    auto& destination = target->getInternalBuffer();
    const auto numDestinationChannels = destination.getNumChannels();

    // A container with fewer than two channels receives nothing; a range past its buffer is
    // left out rather than written outside it.
    if (numDestinationChannels < 2 || startSample + numSamples > destination.getNumSamples())
        return;

    const auto first = channelOffset < 0 ? 0 : juce::jmin (channelOffset, numDestinationChannels - 2);
    const auto numSourceChannels = buffer.getNumChannels() == 2 ? 2 : juce::jmin (1, buffer.getNumChannels());

    for (int c = 0; c < numSourceChannels; ++c)
    {
        if (startGain == endGain)
        {
            if (startGain != 0.0f)
                destination.addFrom (first + c, startSample, buffer, c, startSample, numSamples, startGain);
        }
        else
        {
            destination.addFromWithRamp (first + c, startSample, buffer.getReadPointer (c, startSample), numSamples, startGain, endGain);
        }
    }
}

//==============================================================================
juce::ValueTree SendEffect::exportState() const
{
    auto v = MasterEffectProcessor::exportState();

    for (int i = 0; i < numParameters; ++i)
        v.setProperty (sendParameterIds[i], getAttribute (i), nullptr);

    return v;
}

void SendEffect::restoreState (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreState (v);

    // A key missing from a stored state reads as 0 and only a missing smoothing
    // switch as on, so a send without "Gain" restores at 0 dB.
    for (int i = 0; i < numParameters; ++i)
        applyAttribute (i, (float) v.getProperty (sendParameterIds[i], i == Smoothing ? 1.0f : 0.0f));
}

} // namespace orvo
