#pragma once

#include "engine/modules/sampler/TimestretchOptions.h"
#include "engine/modules/stretch/stretch_player.h"

#include <atomic>

namespace orvo
{

class ModulatorSamplerSound;

//==============================================================================
/** The sampler's timestretching state beside its options: the fixed ratio and the tempo
    syncer that holds, per voice, the tempo of the sample it plays in the tempo-synced mode.

    The sampler owns one. Its voices read the ratio when they start and, in the time-variant
    and tempo-synced modes, at every block; the tempo entry of a voice is written when that
    voice starts. All of these are plain reads and writes on the audio thread; the options
    change only on the loading thread while the voices are silent.
*/
class SamplerTimestretch
{
public:
    using TempoSyncer = lattix::core::stretch_player<256>::tempo_syncer;

    static constexpr double minRatio = 0.0625;
    static constexpr double maxRatio = 2.0;

    /** The largest ratio a tempo-synced sample plays at. */
    static constexpr double maxTempoSyncedRatio = 2.0;

    SamplerTimestretch() = default;
    ~SamplerTimestretch();

    //==============================================================================
    /** Follows the host tempo only in the tempo-synced mode. Loading thread, voices silent. */
    void applyMode (const TimestretchOptions& options, MainController* mc);

    /** Stores the ratio clamped to 1/16 .. 2 and answers it. */
    double setFixedRatio (double newRatio) noexcept;
    double getFixedRatio() const noexcept           { return fixedRatio.load(); }

    /** 1 when disabled; in the tempo-synced mode host tempo / the tempo of the voice's sample
        (the first voice's for -1), at most 2; otherwise the fixed ratio.
    */
    double getCurrentRatio (const TimestretchOptions& options, int voiceIndex = -1) const noexcept;

    /** Fills the voice's tempo entry from its sound: the sound's quarters (or the options'),
        else the power of two nearest to the sample's length in quarters at the host tempo.
        Audio thread.
    */
    void startVoice (int voiceIndex, const ModulatorSamplerSound& sound, const TimestretchOptions& options) noexcept;

    /** The tempo entry of a sample of the length (in samples, at the rate) that is numQuarters
        long (0: derived from the host tempo).
    */
    static TempoSyncer::voice_state computeTempoEntry (double lengthInSamples, double sampleRate,
                                                      double numQuarters, double hostTempo) noexcept;

    bool isTempoSyncActive() const noexcept         { return tempoSyncActive.load(); }
    TempoSyncer& getTempoSyncer() noexcept          { return syncer; }

private:
    std::atomic<double> fixedRatio { 1.0 };
    std::atomic<bool> tempoSyncActive { false };
    TempoSyncer syncer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplerTimestretch)
};

} // namespace orvo
