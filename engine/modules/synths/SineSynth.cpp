/*
 * Renders sine voices from one table shared by the whole process, then shapes them, applies the
 * gain and runs the per-voice effects. The pitch attributes are condensed into one limited factor,
 * which the synth stores in its voices and which a voice reads when its next note starts. The
 * saturation amount takes the other route: it stays in the synth, and the voices fetch it at every
 * block. A separate, capped copy of it feeds only the waveform display.
 */
#include "engine/modules/synths/SineSynth.h"

#include "engine/main_controller/MainController.h"
#include "engine/processors/effects/EffectProcessorChain.h"

#include <cmath>
#include <limits>

namespace orvo
{

namespace
{
    const juce::Identifier octaveTransposeId ("OctaveTranspose");
    const juce::Identifier semiTonesId ("SemiTones");
    const juce::Identifier useFreqRatioId ("UseFreqRatio");
    const juce::Identifier coarseFreqRatioId ("CoarseFreqRatio");
    const juce::Identifier fineFreqRatioId ("FineFreqRatio");
    const juce::Identifier saturationAmountId ("SaturationAmount");

    // Entry i belongs to attribute OctaveTranspose + i. Saving, restoring and the documentation
    // pair ids and attributes by this position, so the order here must follow the enum
    // SpecialParameters.
    const juce::Identifier* const sineParameterIds[] = { &octaveTransposeId, &semiTonesId, &useFreqRatioId,
                                                         &coarseFreqRatioId, &fineFreqRatioId, &saturationAmountId };

    // Both caps keep the divisor 1 - a of the shape factor 2a / (1 - a) above zero: 0.999 gives a
    // factor of about 1998 for the display, 0.99 gives about 198 for the voices.
    constexpr float maxDisplaySaturation = 0.999f;
    constexpr float maxRenderSaturation = 0.99f;

    /** An attribute value as a whole number; a finite value beyond the int range stays at its
        end (converting it directly would be undefined).
    */
    int toWholeNumber (float value) noexcept
    {
        // The limits are compared as doubles because a float cannot hold the largest int:
        // 2147483647 would round up to 2147483648, which is already out of range. The cast drops
        // the fraction, so 1.9 becomes 1 and -1.9 becomes -1.
        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), (double) value);
    }

    /** The one sine cycle every sine voice of the process reads; built by its first user. */
    struct SharedSineTable
    {
        static const float* acquire()
        {
            auto& t = get();
            const juce::SpinLock::ScopedLockType sl (t.lock);

            // The lock is held while the table is filled, so a second voice constructed meanwhile
            // gets the pointer only when all values are in place. The built flag outlives the user
            // count: after the count has dropped to 0, the next user finds the table ready.
            if (t.numUsers++ == 0 && ! t.built)
            {
                for (int i = 0; i < SineSynthVoice::tableSize; ++i)
                    t.values[i] = (float) std::sin ((double) i * juce::MathConstants<double>::pi / 1024.0);

                t.built = true;
            }

            return t.values;
        }

        // Only the count goes down. The table is static storage and is not freed, so each
        // acquire() needs just one matching release(), which the voice's destructor makes.
        static void release()
        {
            auto& t = get();
            const juce::SpinLock::ScopedLockType sl (t.lock);
            --t.numUsers;
        }

    private:
        static SharedSineTable& get()
        {
            static SharedSineTable instance;
            return instance;
        }

        juce::SpinLock lock;
        int numUsers = 0;
        bool built = false;
        float values[SineSynthVoice::tableSize] = {};
    };

    /** The wave shaper (1 + k)·x / (|x|·k + 1). */
    inline float shape (float x, float k) noexcept
    {
        // Full scale stays full scale for any k from 0 up, and k = 0 returns x unchanged. With k =
        // 2 an input of 0.5 becomes 3 * 0.5 / 2 = 0.75, while 1 stays 1.
        return (1.0f + k) * x / (std::abs (x) * k + 1.0f);
    }
}

//==============================================================================
SineSynthVoice::SineSynthVoice (ModulatorSynth* ownerSynth)
    : ModulatorSynthVoice (ownerSynth),
      sineTable (SharedSineTable::acquire())
{
}

SineSynthVoice::~SineSynthVoice()
{
    SharedSineTable::release();
}

void SineSynthVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int pitchWheel)
{
    ModulatorSynthVoice::startNote (midiNoteNumber, velocity, s, pitchWheel);

    // The start offset positions the phase in the table.
    uptime = (double) getCurrentOrvoEvent().getStartOffset();

    const auto noteHz = juce::MidiMessage::getMidiNoteInHertz (midiNoteNumber + getTransposeAmount());
    const auto globalPitchFactor = getOwnerSynth()->getMainController()->getGlobalPitchFactor();

    // The step is counted in table points per sample: 440 Hz at 44100 Hz gives 440 / 44100 * 2048,
    // about 20.43 points. The transpose factor is read only here, which is why a changed pitch
    // attribute waits for the next note.
    uptimeDelta = noteHz / getSampleRate() * (double) tableSize * getOctaveTransposeFactor() * globalPitchFactor;
}

void SineSynthVoice::computeBlock (int startSample, int numSamples)
{
    constexpr int mask = tableSize - 1;
    auto* out = voiceBuffer.getWritePointer (0, startSample);
    const auto* pitchValues = getOwnerSynth()->getPitchValues();

    constexpr auto size = (double) tableSize;

    // The position is wrapped at every sample it passes the table's end: unwrapped, it leaves
    // the int range after 2^20 / f seconds of a held note. Wrapping at a sample, not at a
    // block's end, keeps the samples the same at every block size.
    auto next = [this] () noexcept
    {
        // With the position at 2047.25 this blends 0.75 of point 2047 with 0.25 of point 0; the
        // mask turns index 2048 back into 0, so the table needs no extra guard point.
        const auto i = (int) uptime;
        const auto f = (float) (uptime - (double) i);
        return (1.0f - f) * sineTable[i & mask] + f * sineTable[(i + 1) & mask];
    };

    // A negative ratio runs the table backwards: the position wraps below 0 as well.
    auto wrap = [this, size] () noexcept
    {
        // The remainder handles steps longer than a whole cycle, which a single subtraction would
        // not. It keeps the sign, so -3 stays -3 and needs the table size added to become 2045. A
        // tiny negative position may round up to exactly 2048, which the mask in next() reads as
        // point 0.
        uptime = std::fmod (uptime, size);

        if (uptime < 0.0)
            uptime += size;
    };

    auto advance = [this, size, &wrap] (double step) noexcept
    {
        uptime += step;

        if (uptime >= size || uptime < 0.0)
            wrap();
    };

    // A start offset may lie beyond the table: 5000 is brought to 904 before the first read.
    if (uptime >= size || uptime < 0.0)
        wrap();

    if (pitchValues != nullptr)
    {
        // The pitch values are indexed from the start of the whole block, whereas the output
        // pointer already begins at startSample.
        pitchValues += startSample;

        for (int s = 0; s < numSamples; ++s)
        {
            out[s] = next();
            advance (uptimeDelta * (double) pitchValues[s]);
        }
    }
    else
    {
        int s = 0;

        // Four samples a round, with the rest left to the loop below: 10 samples make two rounds
        // and two single steps. Both loops read before they advance, so the result is the same as
        // one sample at a time.
        for (; s + 4 <= numSamples; s += 4)
        {
            out[s] = next();        advance (uptimeDelta);
            out[s + 1] = next();    advance (uptimeDelta);
            out[s + 2] = next();    advance (uptimeDelta);
            out[s + 3] = next();    advance (uptimeDelta);
        }

        for (; s < numSamples; ++s)
        {
            out[s] = next();
            advance (uptimeDelta);
        }
    }

    const auto amount = static_cast<SineSynth*> (getOwnerSynth())->getSaturationAmount();

    // An amount of 0 would give k = 0, which changes nothing, so the loop is skipped. An amount of
    // exactly 1 is replaced first, since it would divide by zero; 0.5 gives k = 2.
    if (amount != 0.0f)
    {
        const auto a = amount == 1.0f ? maxRenderSaturation : amount;
        const auto k = 2.0f * a / (1.0f - a);

        for (int s = 0; s < numSamples; ++s)
            out[s] = shape (out[s], k);
    }

    // The shaper has to run before the gain: it is not linear, so the harmonics it adds would
    // otherwise vary with the level of the envelope.
    applyGainModulationToVoice (startSample, numSamples, true);
    getOwnerSynth()->getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);
}

//==============================================================================
SineSynth::Documentation::Documentation()
{
    setName ("Sine Wave Generator");
    addLine ("A simple and lightweight sine wave generator. It can be used to drive a FM Synthesiser, or stacked together for Additive Synthesis or used as simple enhancement of another sound.");
    addLine ("It has two operating modes for the pitch definition :");
    addLine ("");
    addLine ("- **Musical**: in octaves / semitones.");
    addLine ("- **Harmonics**: as harmonics compared to the root frequency.Use this mode for additive synthesis(it will allow to define the harmonic structure of the resulting sound more clearly.)");
    addLine ("");
    addLine ("> It also has a internal Wave - Shaper effect, that allows to quickly add some harmonics to dirten up the sound.");

    const char* const texts[][2] =
    {
        { "Octave Transpose", "If the mode is set to Musical, this defines the coarse frequency." },
        { "Semitones", "If the mode is set to Musical, this defines the fine frequency in semitones." },
        { "Use Frequency Ratio", "Toggles between the two modes for the pitch definition." },
        { "Coarse Ratio", "If the mode is set to Harmonics, this defines the harmonic index(1 being the root frequency)." },
        { "Fine Ratio", "If the mode is set to Harmonics, this defines the fine frequency(as factor)." },
        { "Saturation", "The saturation amount for the internal wave shaper.Use this to quickly add some harmonics." }
    };

    // The texts are matched to ids and attribute indexes by position, so a new row belongs at the
    // place its attribute has in the enum.
    for (int i = 0; i < (int) std::size (texts); ++i)
        addParameter ({ OctaveTranspose + i, *sineParameterIds[i], texts[i][0], texts[i][1], {} });
}

//==============================================================================
SineSynth::SineSynth (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices)
{
    for (const auto* p : sineParameterIds)
        parameterNames.add (*p);

    for (int i = 0; i < numVoices; ++i)
        addVoice (new SineSynthVoice (this));

    addSound (new SineWaveSound());
    completeChainSetup();
}

SineSynth::~SineSynth()
{
    // Stopped here because displayTable and this class's getWaveformTableValues() are gone once a
    // base destructor runs.
    stopWaveformUpdater();
}

ProcessorDocumentation* SineSynth::createDocumentation() const
{
    return new Documentation();
}

float SineSynth::getAttribute (int index) const
{
    switch (index)
    {
        case OctaveTranspose:   return (float) octaveTranspose;
        case SemiTones:         return (float) semiTones;
        case UseFreqRatio:      return useFreqRatio ? 1.0f : 0.0f;
        case CoarseFreqRatio:   return coarseFreqRatio;
        case FineFreqRatio:     return fineFreqRatio;
        case SaturationAmount:  return saturationAmount;
        default:                break;
    }

    // Indexes below the sine's own go to the base; an unknown one above them gives -1.
    return index < numModulatorSynthParameters ? ModulatorSynth::getAttribute (index) : -1.0f;
}

float SineSynth::getDefaultValue (int index) const
{
    switch (index)
    {
        case OctaveTranspose:
        case SemiTones:
        case UseFreqRatio:
        case FineFreqRatio:
        case SaturationAmount:  return 0.0f;
        case CoarseFreqRatio:   return 1.0f;
        default:                break;
    }

    return index < numModulatorSynthParameters ? ModulatorSynth::getDefaultValue (index) : -1.0f;
}

void SineSynth::applyAttribute (int index, float newValue)
{
    if (index < numModulatorSynthParameters)
    {
        ModulatorSynth::applyAttribute (index, newValue);
        return;
    }

    // A value that is not a number or infinite would turn the pitch or the shaper, and so the
    // output, into NaN for good: such a value keeps the attribute as it was. The coarse ratio
    // is the exception, as a ratio that is no number leaves the note's own pitch.
    if (! std::isfinite (newValue) && index != CoarseFreqRatio)
        return;

    switch (index)
    {
        case OctaveTranspose:   octaveTranspose = toWholeNumber (newValue); break;
        case SemiTones:         semiTones = toWholeNumber (newValue); break;
        case UseFreqRatio:      useFreqRatio = newValue > 0.5f; break;
        case CoarseFreqRatio:   coarseFreqRatio = newValue; break;
        case FineFreqRatio:     fineFreqRatio = newValue; break;
        case SaturationAmount:
        {
            // The voices read the raw amount, the display the capped one, so an amount of 1 is
            // stored as 1 but drawn with 0.999. The pitch does not depend on it, hence the return
            // before the voices are updated.
            saturationAmount = newValue;
            displaySaturation = juce::jmin (maxDisplaySaturation, newValue);
            displayShapeFactor = 2.0f * displaySaturation / (1.0f - displaySaturation);
            triggerWaveformUpdate();
            return;
        }
        default:                return;
    }

    updatePitchFactorOfVoices();
}

// In ratio mode a coarse value from 1 up is the harmonic itself, and below 1 each whole step
// halves the factor: 3 gives 3, 0 gives 0.5 and -1 gives 0.25. The fine ratio is added, not
// multiplied, so 2 with 0.01 gives 2.01, and a negative one can push the result below 0. In
// musical mode one octave and -12 semitones cancel out to 1.
double SineSynth::getPitchFactor() const noexcept
{
    if (useFreqRatio)
    {
        // A coarse ratio that is not a number leaves the note's own pitch.
        if (std::isnan (coarseFreqRatio))
            return 1.0;

        const auto c = (double) coarseFreqRatio - 1.0;

        if (c == 0.0)
            return 1.0 + fineFreqRatio;

        return c > 0.0 ? c + 1.0 + fineFreqRatio
                       : std::pow (2.0, c) + fineFreqRatio;
    }

    return std::pow (2.0, semiTones / 12.0 + octaveTranspose);
}

double SineSynth::getLimitedPitchFactor() const noexcept
{
    // Whole numbers and ratios far beyond any pitch multiply up to infinity.
    const auto factor = getPitchFactor();
    // NaN is tested first because it fails every comparison and would pass through jlimit()
    // unchanged. An infinite coarse ratio ends at maxPitchFactor.
    return std::isnan (factor) ? 1.0 : juce::jlimit (-maxPitchFactor, maxPitchFactor, factor);
}

void SineSynth::updatePitchFactorOfVoices()
{
    const auto factor = getLimitedPitchFactor();

    // A learned controller calls this on the audio thread: no synthesiser lock.
    for (int i = 0; i < getNumVoices(); ++i)
        static_cast<SineSynthVoice*> (getVoiceOnAudioThread (i))->setOctaveTransposeFactor (factor);
}

juce::ValueTree SineSynth::exportState() const
{
    auto v = ModulatorSynth::exportState();

    for (int i = 0; i < (int) std::size (sineParameterIds); ++i)
        v.setProperty (*sineParameterIds[i], getAttribute (OctaveTranspose + i), nullptr);

    return v;
}

void SineSynth::restoreState (const juce::ValueTree& previouslyExportedState)
{
    ModulatorSynth::restoreState (previouslyExportedState);

    for (int i = 0; i < (int) std::size (sineParameterIds); ++i)
        setAttribute (OctaveTranspose + i,
                      (float) previouslyExportedState.getProperty (*sineParameterIds[i], 0.0f),
                      dispatch::DispatchType::ignore);
}

void SineSynth::getWaveformTableValues (int, float const** tableValues, int& numValues, float& normalizeValue)
{
    // Read once, so the whole curve is drawn with one factor even if the attribute changes during
    // the loop. The steps of pi / 64 spread one full cycle over the 128 points. The caller
    // receives a pointer to the synth's own table, which the next call overwrites.
    const auto k = displayShapeFactor;

    for (int i = 0; i < displayTableSize; ++i)
        displayTable[i] = shape ((float) std::sin ((double) i * juce::MathConstants<double>::pi / 64.0), k);

    *tableValues = displayTable;
    numValues = displayTableSize;
    normalizeValue = 1.0f;
}

} // namespace orvo
