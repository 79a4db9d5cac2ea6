#pragma once

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/tempo/TempoListener.h"

#include <array>
#include <cmath>

namespace lattix::core
{

/** The node graph's sample player that stretches its sample to the host tempo, for NV voices.

    This is the part of it that follows the host transport: its tempo syncer. The sampler
    embeds a 256-voice syncer for its tempo-synced mode; stretching nodes hold their own.
*/
template <int NV>
struct stretch_player
{
    static_assert (NV >= 1, "at least one voice");

    /** Follows the host's tempo and transport and keeps each voice's play position on the
        host's bar grid.

        Tempo events arrive on the audio thread. The current voice (or every voice, with the
        voice index -1) is resynchronised when the transport starts or the host asks; the
        voice that plays consumes the resync request and jumps to the stored position.
    */
    struct tempo_syncer : public orvo::TempoListener
    {
        /** One voice's sample and where it should play: 32 bytes. */
        struct voice_state
        {
            double sampleTempo = 120.0;     ///< the sample's own tempo in beats per minute
            double sampleLength = 0.0;      ///< in samples
            double numQuarters = 0.0;       ///< the loop length in quarter notes
            int resync = 0;                 ///< 1 when the position was moved and not yet taken
            float position = 0.0f;          ///< in samples
        };

        static_assert (sizeof (voice_state) == 32, "one voice state fills 32 bytes");

        tempo_syncer() = default;

        ~tempo_syncer() override
        {
            setTempoSource (nullptr);
        }

        /** Registers with the main controller (and leaves the previous source); null only leaves. */
        void setTempoSource (orvo::MainController* newSource)
        {
            if (tempoSource != nullptr)
                tempoSource->removeTempoListener (this);

            tempoSource = newSource;

            if (tempoSource != nullptr)
                tempoSource->addTempoListener (this);
        }

        //==============================================================================
        void onTempoChange (double newTempo) override
        {
            tempo = newTempo;
        }

        /** Stores the state; starting playback resynchronises to the host position. */
        void onTransportChange (bool isPlaying, double ppqPosition) override
        {
            playing = isPlaying;

            if (isPlaying)
                resync (ppqPosition);
        }

        void onResync (double ppqPosition) override
        {
            resync (ppqPosition);
        }

        //==============================================================================
        /** The voice whose state resyncs refer to; -1 means every voice. */
        void setVoiceIndex (int newVoiceIndex) noexcept
        {
            voiceIndex = juce::isPositiveAndBelow (newVoiceIndex, NV) ? newVoiceIndex : -1;
        }

        int getVoiceIndex() const noexcept                          { return voiceIndex; }

        voice_state& getVoiceState (int index) noexcept             { return states[(size_t) index]; }
        const voice_state& getVoiceState (int index) const noexcept { return states[(size_t) index]; }

        double getTempo() const noexcept                            { return tempo; }
        bool isPlaying() const noexcept                             { return playing; }

        /** The playback ratio while the transport plays: host tempo / the own tempo of the
            first voice that has one, at most 2. Stopped, or with no voice tempo, the default.
            Audio-thread safe.
        */
        double getRatio (double defaultValue) const noexcept
        {
            if (playing)
                for (const auto& s : states)
                    if (s.sampleTempo != 0.0)
                        return juce::jmin (maxRatio, tempo / s.sampleTempo);

            return defaultValue;
        }

        /** The fastest a synced sample plays. */
        static constexpr double maxRatio = 2.0;

    private:
        /** The position that the host's quarter-note position gives in the voice's sample. A
            voice without a sample length or a loop length keeps its state, and so does every
            voice when the host's position is not a number.
        */
        static void resync (voice_state& state, double ppqPosition) noexcept
        {
            if (state.numQuarters <= 0.0 || state.sampleLength <= 0.0 || ! std::isfinite (ppqPosition))
                return;

            const auto phase = std::fmod (ppqPosition, state.numQuarters) / state.numQuarters;
            auto newPosition = (float) std::fmod (phase * state.sampleLength + state.sampleLength, state.sampleLength);

            // Just before the loop's end the position rounds up to the end itself as a float,
            // which is the loop's start.
            if (newPosition >= (float) state.sampleLength)
                newPosition = 0.0f;

            if (newPosition != state.position)
            {
                state.position = newPosition;
                state.resync = 1;
            }
        }

        void resync (double ppqPosition) noexcept
        {
            if (voiceIndex == -1)
            {
                for (auto& s : states)
                    resync (s, ppqPosition);
            }
            else
            {
                resync (states[(size_t) voiceIndex], ppqPosition);
            }
        }

        orvo::MainController* tempoSource = nullptr;
        int voiceIndex = -1;
        std::array<voice_state, (size_t) NV> states;
        double tempo = 120.0;
        bool playing = false;

        JUCE_DECLARE_NON_COPYABLE (tempo_syncer)
    };
};

} // namespace lattix::core
