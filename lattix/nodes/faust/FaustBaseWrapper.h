#pragma once

#include "lattix/core/Error.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/nodes/core/FiniteBlock.h"
#include "lattix/nodes/faust/FaustUi.h"

#include <vector>

namespace lattix::faust
{

/** The DSP objects of a Faust node (one per voice), their control binding and the buffers of
    block processing. Everything is sized in prepare, so processing allocates nothing.
*/
template <int NV, typename ParameterClass>
class faust_base_wrapper
{
public:
    using UiType = faust_ui<NV, ParameterClass>;

    virtual ~faust_base_wrapper() = default;

    /** Registers the controls of each DSP object again and, when prepared, re-initialises them
        with the stored sample rate (controls kept).
    */
    virtual bool setup()
    {
        for (auto* d : dsps)
            if (d != nullptr)
                d->buildUserInterface (&ui);

        if (dsps[0] != nullptr && sampleRate > 0)
        {
            checkChannels();
            reinitialise();
        }

        return true;
    }

    virtual void prepare (PrepareSpecs specs)
    {
        handler = specs.voiceIndex;
        ui.setHandler (handler);

        if (specs.blockSize < 1 || ! (specs.sampleRate > 0.0) || specs.numChannels < 1)
            return;

        if (specs.numChannels != numChannels || specs.blockSize != blockSize)
        {
            numChannels = specs.numChannels;
            blockSize = specs.blockSize;
            inputBuffer.assign ((size_t) (numChannels * blockSize), 0.0f);
            inputChannels.resize ((size_t) numChannels);

            for (int c = 0; c < numChannels; ++c)
                inputChannels[(size_t) c] = inputBuffer.data() + c * blockSize;

            outputChannels.assign ((size_t) numChannels, nullptr);
        }

        if ((int) specs.sampleRate == sampleRate)
        {
            checkChannels();
            return;
        }

        sampleRate = (int) specs.sampleRate;
        checkChannels();
        reinitialise();
    }

    /** The DSP object that renders: the current voice's, the first outside a voice; null for a
        voice that has none (past the voices made), which then renders nothing.
    */
    ::faust::dsp* getCurrentDsp() const noexcept
    {
        const auto v = getCurrentVoice();
        return v < NV ? dsps[(size_t) v] : nullptr;
    }

    /** The voice whose DSP object renders: 0 outside a voice. */
    int getCurrentVoice() const noexcept
    {
        if constexpr (NV == 1)
            return 0;
        else
            return juce::jmax (0, getVoiceInScope<NV> (handler));
    }

    void resetDsps() noexcept
    {
        forEachVoiceInScope<NV> (handler, [this] (int i)
        {
            clearPending[(size_t) i] = false;

            if (auto* d = dsps[(size_t) i])
                d->instanceClear();
        });
    }

    /** Copies the inputs and lets the DSP object write the outputs into the block. A block whose
        channels do not fit the DSP object is left as it is; a block longer than the prepared
        size is rendered in prepared-size pieces.
    */
    void processBlock (float** channels, int numSamples, int numBlockChannels) noexcept
    {
        auto* d = getCurrentDsp();

        if (d == nullptr || inputChannels.empty() || sampleRate <= 0)
            return;

        if (numBlockChannels != d->getNumOutputs() || numBlockChannels < d->getNumInputs() || numBlockChannels > numChannels)
            return;

        // A non-finite sample stays in the DSP object's delay lines and feedback for good: it
        // starts again from silence (the controls keep their values). Clearing takes the time
        // of all its memory, so a run of non-finite input clears once, before the next block
        // with finite input, not at every block of the run.
        const auto voice = (size_t) getCurrentVoice();
        const auto finiteInput = isFiniteBlock (channels, numBlockChannels, numSamples);

        if (finiteInput && clearPending[voice])
        {
            d->instanceClear();
            clearPending[voice] = false;
        }

        float* outputs[BlockData::maxChannels];

        for (int offset = 0; offset < numSamples; offset += blockSize)
        {
            const auto n = juce::jmin (blockSize, numSamples - offset);

            for (int c = 0; c < numBlockChannels; ++c)
            {
                std::memcpy (inputChannels[(size_t) c], channels[c] + offset, sizeof (float) * (size_t) n);
                outputs[c] = channels[c] + offset;
            }

            d->compute (n, inputChannels.data(), outputs);

            if constexpr (ParameterClass::size > 0)
            {
                if (! ui.outputs.empty())
                {
                    auto& o = *ui.outputs.front();

                    if (auto* z = o.zones[0]; z != nullptr && *z != o.lastValue)
                    {
                        o.lastValue = *z;
                        o.changed = true;
                    }
                }
            }
        }

        if (! finiteInput)
            clearPending[voice] = true;
        else if (! isFiniteBlock (channels, numBlockChannels, numSamples))
            d->instanceClear();
    }

    /** The voice controls follow notes: gate and freq and gain on a note-on, the gate closes on a
        note-off unless the sustain pedal (controller 64) holds it.
    */
    void handleVoiceEvent (const orvo::OrvoEvent& e) noexcept
    {
        if (! ui.hasVoiceParameters)
            return;

        if (e.isNoteOn())
        {
            const auto freq = (float) e.getFrequency();
            const auto gain = (float) e.getVelocity() / 127.0f;
            const auto held = pedalDown[(size_t) channelIndex (e)];

            // A host sends the pedal only to the voices that play when it moves: a voice that
            // starts takes its channel's pedal as it is now, not what the voice heard last.
            forEachVoiceInScope<NV> (handler, [&] (int i)
            {
                auto& s = ui.voices[(size_t) i];
                s.sustain = held;
                if (s.gate != nullptr) *s.gate = 1.0f;
                if (s.freq != nullptr) *s.freq = freq;
                if (s.gain != nullptr) *s.gain = gain;
            });
        }
        else if (e.isNoteOff())
        {
            forEachVoiceInScope<NV> (handler, [&] (int i)
            {
                auto& s = ui.voices[(size_t) i];

                if (! s.sustain && s.gate != nullptr)
                    *s.gate = 0.0f;
            });
        }
        else if (e.isController() && e.getControllerNumber() == 64)
        {
            const auto v = (int) e.getControllerValue();
            const auto down = v > 64;
            pedalDown[(size_t) channelIndex (e)] = down;

            forEachVoiceInScope<NV> (handler, [&] (int i)
            {
                auto& s = ui.voices[(size_t) i];

                if (s.sustain != down)
                {
                    s.sustain = down;

                    if (! down && s.gate != nullptr)
                        *s.gate = 0.0f;
                }
            });
        }
    }

    /** Whether the sustain pedal of each MIDI channel (1 to 16; 0 for any other) is down. */
    std::array<bool, 17> pedalDown {};

    static int channelIndex (const orvo::OrvoEvent& e) noexcept
    {
        const auto c = e.getChannel();
        return c >= 1 && c <= 16 ? c : 0;
    }

    /** Per voice: the DSP object had non-finite input and is cleared before its next finite block. */
    std::array<bool, (size_t) NV> clearPending {};

    int sampleRate = 0;
    VoiceIndexHandler* handler = nullptr;
    std::array<::faust::dsp*, (size_t) NV> dsps {};
    UiType ui;
    int numChannels = 0;
    int blockSize = 0;
    std::vector<float> inputBuffer;
    std::vector<float*> inputChannels;
    std::vector<float*> outputChannels;
    juce::String text;

protected:
    /** Raises the Faust channel error when the DSP object's channels do not fit the node's. */
    void checkChannels()
    {
        auto* d = dsps[0];
        const auto ins = d->getNumInputs();
        const auto outs = d->getNumOutputs();

        if (ins > numChannels || outs != numChannels)
        {
            sampleRate = 0;
            Error::throwError (Error::FaustChannelMismatch, numChannels, ins * 1000 + outs);
        }
    }

    /** Initialises the DSP objects of the voice scope with the stored rate; the controls keep the
        values they had before.
    */
    void reinitialise()
    {
        std::vector<std::pair<float*, float>> values;

        for (auto& p : ui.parameters)
            forEachVoiceInScope<NV> (handler, [&] (int i) { if (auto* z = p->zones[(size_t) i]) values.push_back ({ z, *z }); });

        const auto restore = [&values] { for (auto& [z, v] : values) *z = v; };

        try
        {
            forEachVoiceInScope<NV> (handler, [this] (int i) { if (auto* d = dsps[(size_t) i]) d->init (sampleRate); });
        }
        catch (...)
        {
            restore();
            throw;
        }

        restore();
    }
};

} // namespace lattix::faust
