#pragma once

#include "engine/modules/routing/WeakErrorHandler.h"

#include <juce_core/juce_core.h>

namespace orvo
{

/** How the wavetable synthesiser builds its sets from its audio file: the phase treatment,
    the mip-map spacing, the analysis window, the number of tables and the denoising.

    Scripts change the options through their JSON form; a change takes effect at the next
    resynthesis. The hash of the JSON form names the cache file of a result.
*/
struct ResynthesisOptions
{
    enum class PhaseMode
    {
        Resample = 0,
        ZeroPhase,
        StaticPhase,
        DynamicPhase,
        numPhaseModes
    };

    /** The names the JSON form stores the phase modes under. */
    static juce::StringArray getPhaseModeNames();

    /** The spectral-analysis settings of the denoising, as their JSON object. */
    static juce::var createDefaultDenoiseSettings();

    ResynthesisOptions();

    /** Every option, in the stored order. */
    juce::var toJSON() const;

    /** Reads each key with the current value as its default; a "NumCycles" other than -1 is
        rounded up to a power of two and limited to 512. "UseLoris" is not read.
    */
    void fromJSON (const juce::var& json);

    /** The low 32 bits of the 64-bit hash of the one-line JSON text. */
    juce::int64 getHash() const;

    PhaseMode phaseMode = PhaseMode::StaticPhase;
    int mipMapSize = 12;
    int cycleMultiplier = 4;
    bool useTransientMode = true;
    int numCycles = -1;
    bool forceResynthesis = false;
    bool useLoris = false;
    bool reverseOrder = false;
    bool removeNoise = true;
    int rootNote = -1;
    juce::var denoiseSettings;

    /** Who hears the error of a failed resynthesis with these options; not part of the
        JSON form. Weak: a handler that went away hears nothing.
    */
    juce::WeakReference<WeakErrorHandler> errorHandler;
};

} // namespace orvo
