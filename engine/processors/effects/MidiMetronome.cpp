#include "engine/processors/effects/MidiMetronome.h"

#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/midi/player/MidiPlayer.h"

#include <optional>

namespace orvo
{

namespace
{
    const juce::Identifier playerId ("PlayerID");
    const juce::Identifier parameterIds[] = { "Enabled", "Volume", "NoiseAmount" };
    constexpr float defaultValues[] = { 0.0f, -12.0f, 0.5f };
}

//==============================================================================
MidiMetronome::MidiMetronome (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id)
{
    for (const auto& p : parameterIds)
        parameterNames.add (p);

    applyAttribute (Volume, defaultValues[Volume]);
    completeChainSetup();
}

MidiMetronome::~MidiMetronome() = default;

float MidiMetronome::getAttribute (int index) const
{
    switch (index)
    {
        case Enabled:       return enabled ? 1.0f : 0.0f;
        case Volume:        return gain <= 0.0f ? minimumDecibels : juce::jmax (minimumDecibels, 20.0f * std::log10 (gain));
        case NoiseAmount:   return noiseAmount;
        default:            return 0.0f;
    }
}

float MidiMetronome::getDefaultValue (int index) const
{
    return juce::isPositiveAndBelow (index, (int) numParameters) ? defaultValues[index] : 0.0f;
}

void MidiMetronome::applyAttribute (int index, float newValue)
{
    // A value that is not finite is ignored: it would make every sample of the click NaN or infinite.
    switch (index)
    {
        case Enabled:
            enabled = newValue > 0.5f;
            break;

        case Volume:
        {
            const auto newGain = newValue <= minimumDecibels ? 0.0f : std::pow (10.0f, newValue / 20.0f);

            if (std::isfinite (newGain))
                gain = newGain;

            break;
        }

        case NoiseAmount:
            if (std::isfinite (newValue))
                noiseAmount = newValue;

            break;

        default:
            break;
    }
}

//==============================================================================
void MidiMetronome::setPlayer (MidiPlayer* newPlayer)
{
    player = newPlayer;
}

MidiPlayer* MidiMetronome::getPlayer() const
{
    // Only players are ever stored.
    return static_cast<MidiPlayer*> (player.get());
}

int MidiMetronome::getBeatIndex()
{
    auto* p = getPlayer();

    if (p == nullptr || p->getPlayState() == MidiPlayer::Stop)
        return -1;

    // Read in place: a reference kept here could be the last one if the list is cleared.
    const auto lengthInQuarters = p->readCurrentSequence ([] (const OrvoMidiSequence* s)
    {
        return s != nullptr ? std::optional<double> (s->getLengthInQuarters()) : std::nullopt;
    });

    if (! lengthInQuarters.has_value())
        return -1;

    auto position = p->getPlaybackPosition();
    position = std::isnan (position) ? 0.0 : std::fmod (position, 1.0);

    beatPosition = *lengthInQuarters * position * ((double) denominator * 0.25);

    // A length that is not finite, or a beat past what an int holds, cannot be cast: no beat.
    if (! (std::abs (beatPosition) < 2.0e9))
        return -1;

    return (int) std::floor (beatPosition);
}

void MidiMetronome::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    auto* p = getPlayer();

    if (! enabled || p == nullptr)
    {
        lastBlockBeatPosition = -1.0;
        return;
    }

    p->readCurrentSequence ([this] (const OrvoMidiSequence* s)
    {
        if (s != nullptr)
        {
            const auto signature = s->getTimeSignature();

            // A bar of no beats would make every beat the first of a bar by a division by zero.
            numerator = juce::jmax (1, (int) signature.nominator);
            denominator = (int) signature.denominator;
        }
    });

    const auto previousPosition = lastBlockBeatPosition;
    const auto beat = getBeatIndex();

    if (beat == -1)
    {
        lastBeat = -1;
        phaseIncrement = 0.0;
        lastBlockBeatPosition = -1.0;
        return;
    }

    // The position is that of the block's end: a beat that began inside the block clicks at
    // its own sample, found by interpolating from the previous block's end, so that the click
    // does not move with the host's block size. After a jump it clicks at the block start.
    int clickStart = -1;

    if (beat != lastBeat && beat >= 0)
    {
        clickStart = startSample;

        if (previousPosition >= 0.0 && previousPosition < (double) beat && beatPosition > previousPosition)
        {
            const auto offset = std::ceil (((double) beat - previousPosition) / (beatPosition - previousPosition) * numSamples);

            // A beat that begins exactly at the block end clicks in the next block.
            clickStart = offset >= (double) numSamples ? -1 : startSample + juce::jmax (0, (int) offset);
        }
    }

    lastBlockBeatPosition = beatPosition;

    if (clickStart >= 0)
        lastBeat = beat;

    // The chain still calls a bypassed metronome, as it has no fade: it follows the beats
    // without a sound, so that its first click after the bypass falls on the beat it belongs to.
    if (isBypassed())
    {
        clickEnvelope = 0.0f;
        return;
    }

    if (clickEnvelope == 0.0f && clickStart < 0)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        if (i == clickStart)
        {
            clickEnvelope = 1.0f;
            phase = 0.0;
            phaseIncrement = beat % numerator == 0 ? barPhaseIncrement : beatPhaseIncrement;
        }

        // A silent envelope draws no noise, so the generator's sequence does not depend on
        // where the blocks end.
        if (clickEnvelope == 0.0f)
            continue;

        clickEnvelope *= decayPerSample;

        // One-sided: from -0.5 up to 0 times the envelope.
        const auto noise = clickEnvelope * (random.nextFloat() * 0.5f - 0.5f);
        const auto tone = (float) std::sin (phase);
        phase += phaseIncrement;

        const auto value = (tone * clickEnvelope * (1.0f - noiseAmount) + noiseAmount * noise) * gain;
        left[i] += value;

        if (right != nullptr)
            right[i] += value;
    }
}

//==============================================================================
juce::ValueTree MidiMetronome::exportState() const
{
    auto v = MasterEffectProcessor::exportState();

    auto* p = getPlayer();
    v.setProperty (playerId, p != nullptr ? p->getId() : juce::String(), nullptr);

    for (int i = 0; i < numParameters; ++i)
        v.setProperty (parameterIds[i], getAttribute (i), nullptr);

    return v;
}

void MidiMetronome::restoreState (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreState (v);

    const auto id = v.getProperty (playerId, juce::String()).toString();
    auto* found = findProcessorWithId (getMainSynthChainAsProcessor (getMainController()), id);
    setPlayer (dynamic_cast<MidiPlayer*> (found));
    notifyOtherChange (MidiPlayer::transportChangeKind, dispatch::DispatchType::async);

    // A key missing from a stored state reads as 0: no "Volume" is 0 dB.
    for (int i = 0; i < numParameters; ++i)
        setAttribute (i, (float) v.getProperty (parameterIds[i], 0.0f), dispatch::DispatchType::ignore);
}

} // namespace orvo
