/*
 * Renders a wavetable voice from a running position, uptime, which is folded into one table cycle
 * and read from two neighbouring tables that are then blended. startNote sets the note number and
 * frequency first, since selectSound derives the step per sample, uptimeDelta, from them and the
 * set's root note. computeBlock advances uptime by that step and the pitch modulation. While
 * mipmap refreshing is on, it looks for a better set after rendering, so a switch is heard from
 * the next block.
 */
#include "engine/modules/synths/wavetable/WavetableSynthVoice.h"

#include "engine/main_controller/MainController.h"
#include "engine/modules/synths/wavetable/WavetableSynth.h"
#include "engine/processors/effects/EffectProcessorChain.h"

#include <cmath>

namespace orvo
{

namespace
{
    /** The start offset (in samples) that makes one full cycle of the start phase. */
    constexpr double startOffsetPerCycle = 441.0;

    // Masking wraps the neighbours around the cycle's ends, which works only for table sizes that
    // are powers of two: in a table of 2048, index 2048 reads 0 and -1 reads 2047.
    inline float interpolateLinear (const float* table, int u, int mask, float a) noexcept
    {
        return (1.0f - a) * table[u & mask] + a * table[(u + 1) & mask];
    }

    /** The 4-point Catmull-Rom cubic through the neighbours of u. */
    inline float interpolateCubic (const float* table, int u, int mask, float a) noexcept
    {
        const auto ym1 = table[(u - 1) & mask];
        const auto y0 = table[u & mask];
        const auto y1 = table[(u + 1) & mask];
        const auto y2 = table[(u + 2) & mask];

        // The polynomial gives y0 at a = 0 and y1 at a = 1, so neighbouring segments join without
        // a jump.
        return ((2.0f * y1 + ym1 - (5.0f * y0 + y2) * 0.5f + (3.0f * (y0 - y1) - ym1 + y2) * 0.5f * a) * a
                 + (y1 - ym1) * 0.5f) * a + y0;
    }
}

WavetableSynthVoice::WavetableSynthVoice (WavetableSynth* ownerSynth)
    : ModulatorSynthVoice (ownerSynth),
      synth (ownerSynth)
{
}

WavetableSynthVoice::~WavetableSynthVoice() = default;

void WavetableSynthVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int pitchWheel)
{
    // Cleared so that selectSound can't return early when the new note uses the same set; the step
    // has to be worked out again for the new note number.
    currentSound = nullptr;

    // Asked before the base class starts the note, so a voice that is already active isn't
    // reported a second time. resetVoice does the same in reverse.
    if (isInactive())
        synth->setVoicePlaying (true);

    ModulatorSynthVoice::startNote (midiNoteNumber, velocity, s, pitchWheel);

    noteNumber = midiNoteNumber + getTransposeAmount();
    noteFrequency = juce::MidiMessage::getMidiNoteInHertz (noteNumber);

    selectSound (dynamic_cast<WavetableSound*> (s));
    synth->jumpTableIndexToTarget();

    // Needs the tableSize set by selectSound and replaces the position that selectSound may have
    // rescaled. An offset of 147 starts a third into the cycle, at about 682.7 in a table of 2048.
    uptime = (double) tableSize * ((double) getCurrentOrvoEvent().getStartOffset() / startOffsetPerCycle);
}

void WavetableSynthVoice::resetVoice()
{
    if (! isInactive())
        synth->setVoicePlaying (false);

    ModulatorSynthVoice::resetVoice();
}

void WavetableSynthVoice::selectSound (WavetableSound* s)
{
    if (s == currentSound)
        return;

    // A set that failed its checks has no tables: the voice stays silent.
    if (s == nullptr || ! s->isValid())
    {
        currentSound = nullptr;
        tableSize = 0;
        uptimeDelta = 0.0;
        return;
    }

    currentSound = s;
    tableSize = s->getTableSize();

    const auto globalPitchFactor = getOwnerSynth()->getMainController()->getGlobalPitchFactor();
    // Twelve semitones above the root note double the step.
    uptimeDelta = std::pow (2.0, (double) (noteNumber - s->getRootNote()) / 12.0) * s->getPitchRatio() * globalPitchFactor;

    // Scaling the position with the step keeps the phase when table length and step change
    // together: 500 of 2048 becomes 250 of 1024 when the step halves. The test avoids dividing by
    // zero before the first valid set.
    if (startUptimeDelta != 0.0)
        uptime *= uptimeDelta / startUptimeDelta;

    startUptimeDelta = uptimeDelta;
}

bool WavetableSynthVoice::updateSoundFromPitchFactor (double factor, WavetableSound* soundToUse)
{
    if (soundToUse == nullptr)
    {
        const auto f = factor * noteFrequency;

        // The current set is kept as long as it covers the frequency, even if an earlier set in
        // the list covers it too.
        if (currentSound != nullptr && currentSound->coversFrequency (f))
            return false;

        for (int i = 0; i < synth->getNumWavetableSounds(); ++i)
        {
            auto* s = synth->getWavetableSound (i);

            if (s->coversFrequency (f))
            {
                soundToUse = s;
                break;
            }
        }

        // With no covering set the voice goes on with the one it has.
        if (soundToUse == nullptr)
            return false;
    }

    if (soundToUse == currentSound)
        return false;

    selectSound (soundToUse);

    // The owner derives every block's step from the stored base step.
    storeBaseUptimeDelta();
    return true;
}

void WavetableSynthVoice::computeBlock (int startSample, int numSamples)
{
    // Held locally because the refresh near the end can change currentSound, while the display
    // call needs the set this block was rendered from.
    auto* s = currentSound;

    if (s == nullptr || tableSize <= 0)
    {
        voiceBuffer.clear (startSample, numSamples);
        getOwnerSynth()->getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);
        return;
    }

    const auto amount = s->getTableAmount();
    const auto mask = tableSize - 1;
    const auto size = (double) tableSize;
    const auto numChannels = s->isStereo() ? 2 : 1;
    const auto* pitchValues = getOwnerSynth()->getPitchValues();

    float* out[2] = { voiceBuffer.getWritePointer (0), voiceBuffer.getWritePointer (1) };

    for (int i = 0; i < numSamples; ++i)
    {
        const auto n = startSample + i;

        // fmod keeps the sign of uptime, so a negative remainder is moved up by one cycle.
        auto phase = std::fmod (uptime, size);

        if (phase < 0.0)
            phase += size;

        phase /= size;

        const auto m = (double) synth->getPhaseBendValue (n);
        // The bend term is zero at phase 0 and 1, so the cycle's ends stay in place. With m = 0.5,
        // a phase of 0.5 becomes 0.625.
        const auto bent = m * phase * (1.0 - phase) + phase;
        const auto t = bent * size;
        const auto u = (int) t;
        const auto a = (float) (t - (double) u);

        // Index values from 0 to 1 span the gaps between tables: 0.3 with 5 tables gives 1.2, so
        // table 2 is mixed into table 1 at 0.2. At 1.0 both neighbours are table 4 and the second
        // read is skipped.
        const auto v = synth->getTableIndexValue (n) * (float) (amount - 1);
        const auto lower = juce::jlimit (0, amount - 1, (int) v);
        const auto upper = juce::jmin (lower + 1, amount - 1);
        const auto b = v - (float) lower;

        for (int c = 0; c < numChannels; ++c)
        {
            const auto read = [&] (int table)
            {
                const auto* data = s->getTableData (c, table);
                return hqMode ? interpolateCubic (data, u, mask, a) : interpolateLinear (data, u, mask, a);
            };

            const auto lowerValue = read (lower);
            out[c][n] = lower == upper ? lowerValue : (1.0f - b) * lowerValue + b * read (upper);
        }

        uptime += uptimeDelta * (pitchValues != nullptr ? (double) pitchValues[n] : 1.0);
    }

    if (refreshMipmap.load (std::memory_order_relaxed))
    {
        // The value in the middle of the block stands for the whole block. Without pitch values,
        // the ratio of the current step to the one at selection is used.
        const auto p = pitchValues != nullptr ? (double) pitchValues[startSample + numSamples / 2]
                                              : (startUptimeDelta != 0.0 ? uptimeDelta / startUptimeDelta : 1.0);
        updateSoundFromPitchFactor (p);
    }

    applyGainModulationToVoice (startSample, numSamples, numChannels == 1);
    getOwnerSynth()->getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);

    // Only one voice reports to the display, so that several voices don't overwrite each other's
    // index.
    if (getOwnerSynth()->isLastStartedVoice (this))
        synth->setDisplayTableIndex (synth->getTableIndexValue (startSample), s);
}

} // namespace orvo
