#pragma once

#include <cstdint>

namespace mf
{

//==============================================================================
/** The band-limited oscillator of the waveform generator's voices.

    Every waveform but the sine and the noise is drawn as its plain piecewise-linear shape with
    each step and each corner replaced by a band-limited one: a correction read from a shared
    table of an integrated, Kaiser-windowed sinc that spans kernelHalfWidth samples on either
    side of the edge. Its stop band starts at about half the sample rate with about 70 dB of
    attenuation, so the harmonics that would fold back are all but gone before they do (a saw
    at 440 Hz and 48 kHz keeps its aliases more than 90 dB below the fundamental).

    The owner drives the phase: getValue() reads the waveform at the current phase for the
    current frequency without moving it, advancePhase() then moves it on. The corrections are
    computed from the phase alone, so an oscillator has no history and a phase reset (hard sync)
    takes effect at once. Not thread-safe: the owner hands settings over to its audio thread.
*/
class PolyBLEP
{
public:
    /** The waveform numbers the oscillator knows; any other number plays a sine. */
    enum Waveform
    {
        sine = 0,
        triangle = 2,
        rectangle = 4,          ///< +1 for the pulse width of the cycle, -1 for the rest
        sawtooth = 5,
        modifiedSquare = 8,     ///< +1, 0, -1, 0: each loud part half the pulse width long
        triangularPulse = 11,   ///< a triangle as wide as the pulse width on a floor of -1
        trapezoidFixed = 12,    ///< ramps and plateaus of a quarter cycle each
        trapezoidVariable = 13, ///< plateaus of half the pulse width each, ramps between them
        whiteNoise = 14         ///< uniform in -1 ... 1
    };

    /** Half the length of the band-limited edge, in samples. */
    static constexpr int kernelHalfWidth = 16;

    /** The table points per sample of the band-limited edge. */
    static constexpr int kernelResolution = 128;

    /** From this base frequency per sample on, every waveform plays as a plain sine. */
    static constexpr double sineOnlyFrequency = 0.25;

    //==============================================================================
    /** Builds the shared edge tables on first use (not on the audio thread). The pulse width
        starts at 0.5 and the phase at 0.
    */
    PolyBLEP (double sampleRate, int waveform, double frequencyHz);

    //==============================================================================
    void setSampleRate (double newSampleRate) noexcept      { sampleRate = newSampleRate; }
    double getSampleRate() const noexcept                   { return sampleRate; }

    void setWaveform (int newWaveform) noexcept             { waveform = newWaveform; }
    int getWaveform() const noexcept                        { return waveform; }

    /** Sets the base and the current frequency per sample from a frequency in Hz. */
    void setFrequency (double hz) noexcept;

    /** The frequency per sample of the note, without momentary pitch changes. */
    void setBaseFrequency (double cyclesPerSample) noexcept     { baseFrequency = cyclesPerSample; }
    double getBaseFrequency() const noexcept                    { return baseFrequency; }

    /** The frequency per sample that the next value and step use (base times pitch). */
    void setCurrentFrequency (double cyclesPerSample) noexcept  { currentFrequency = cyclesPerSample; }
    double getCurrentFrequency() const noexcept                 { return currentFrequency; }

    /** Clamped to 0 ... 1; the rectangle, the pulse shapes and the variable trapezoid read it. */
    void setPulseWidth (double newPulseWidth) noexcept;
    double getPulseWidth() const noexcept                   { return pulseWidth; }

    /** The position in the cycle, 0 ... 1. */
    void setPhase (double newPhase) noexcept                { phase = newPhase; }
    double getPhase() const noexcept                        { return phase; }

    /** Starts the noise sequence of this seed: oscillators with different seeds play
        uncorrelated noise, the same seed the same noise.
    */
    void setNoiseSeed (std::uint32_t seed) noexcept;

    //==============================================================================
    /** The waveform at the current phase for the current frequency; the phase stays (the
        noise moves on). Audio thread: no allocation, no locks.
    */
    double getValue() noexcept;

    /** Moves the phase on by the current frequency and wraps it into 0 ... 1; true when it
        wrapped (the new phase is below the old one).
    */
    bool advancePhase() noexcept
    {
        const auto oldPhase = phase;
        phase += currentFrequency;
        phase -= (double) (std::int64_t) phase;
        return phase < oldPhase;
    }

private:
    /** A step of `jump` and a change of slope by `slopeChange` (per cycle) at a phase. */
    struct Edge
    {
        double phase, jump, slopeChange;
    };

    static constexpr int maxEdges = 4;

    /** Writes the plain shape's edges for the pulse width; returns their number. */
    int getEdges (Edge* edges, double& plainValue) const noexcept;

    double getCorrection (const Edge* edges, int numEdges) const noexcept;
    double nextNoise() noexcept;

    const float* bandLimitedStep = nullptr;
    const float* rampResidual = nullptr;

    double sampleRate;
    int waveform;
    double baseFrequency = 0.0;
    double currentFrequency = 0.0;
    double pulseWidth = 0.5;
    double phase = 0.0;
    std::uint32_t noiseState = 0x2545f491u;
};

} // namespace mf
