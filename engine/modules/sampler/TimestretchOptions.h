#pragma once

#include "engine/processors/base/RestorableObject.h"

namespace orvo
{

/** Whether and how the sampler stretches its samples in time: the mode, the tonality and
    latency settings, the tempo-synced length and the preferred engine.

    The sampler owns one current record (as ModulatorSampler::TimestretchOptions); its voices
    read it and its tempo syncer uses the length. Stored as a tree of type
    "TimestretchOptions" whose properties are those of the JSON form.
*/
struct TimestretchOptions : public RestorableObject
{
    /** The modes in stored order; a stored name outside the list reads as Disabled. */
    enum class Mode
    {
        Disabled = 0,       ///< no stretching; voices drop their stretcher
        VoiceStart,         ///< voices keep the ratio they were last given
        TimeVariant,        ///< the sampler passes its ratio to every voice each block
        TempoSynced,        ///< each voice follows host tempo / the tempo of its sample
        numModes
    };

    /** "Disabled", "VoiceStart", "TimeVariant", "TempoSynced". */
    static juce::StringArray getModeNames();

    juce::ValueTree exportState() const override;

    /** A tree of another type (or an invalid one) resets every field to its default. */
    void restoreState (const juce::ValueTree& state) override;

    juce::var toJSON() const;

    /** Missing keys take their defaults; the tonality is clamped to 0..1. */
    void fromJSON (const juce::var& json);

    Mode getMode() const noexcept                   { return (Mode) mode; }
    /** True for the stretching modes; a mode outside the list does not stretch. */
    bool isEnabled() const noexcept                 { return mode > (int) Mode::Disabled && mode < (int) Mode::numModes; }

    //==============================================================================
    int mode = (int) Mode::Disabled;
    double tonality = 0.0;
    bool skipLatency = false;
    double numQuarters = 0.0;
    juce::String preferredEngine;

    static inline const juce::Identifier treeType { "TimestretchOptions" };
    static inline const juce::Identifier tonalityId { "Tonality" };
    static inline const juce::Identifier skipLatencyId { "SkipLatency" };
    static inline const juce::Identifier modeId { "Mode" };
    static inline const juce::Identifier numQuartersId { "NumQuarters" };
    static inline const juce::Identifier preferredEngineId { "PreferredEngine" };
};

} // namespace orvo
