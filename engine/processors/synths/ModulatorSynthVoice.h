#pragma once

#include "engine/foundation/events/OrvoEvent.h"
#include "engine/foundation/helpers/LargePageArena.h"
#include "engine/foundation/helpers/PrefetchQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <limits>

namespace orvo
{

class ModulatorSynth;

//==============================================================================
/** The base of every voice of a sound generator.

    The subclass renders the sound into the voice's two-channel buffer in computeBlock(); this
    class applies the voice's gain ramp, kill fade and fade-out point, adds the result into the
    owner's internal buffer and resets itself (telling the owner's chains) once it has ended.
    Everything but the constructor and prepareToPlay() runs on the audio thread. Voices live
    in the large-page arena: the audio thread touches every playing one each block.
*/
class ModulatorSynthVoice  : public juce::SynthesiserVoice,
                             public LargePageArena::Allocated
{
public:
    /** A linear fade with a target, a step and a number of remaining steps. */
    template <typename FloatType>
    struct Ramp
    {
        /** Sets the target over the time; keeps a running fade of the same target and length. */
        void set (FloatType target, double seconds, double sampleRate) noexcept
        {
            const auto n = (int) std::floor (sampleRate * seconds);

            if (target != targetValue)
            {
                totalSteps = remainingSteps = n;
                targetValue = target;
            }
            else if (n != totalSteps)
            {
                totalSteps = remainingSteps = n;
            }

            if (n < 1)
                currentValue = targetValue;
            else
                step = (targetValue - currentValue) / (FloatType) n;
        }

        /** Sets current and target at once and stops the fade. */
        void reset (FloatType value) noexcept
        {
            currentValue = targetValue = value;
            remainingSteps = 0;
        }

        /** The value of the next sample. */
        FloatType advance() noexcept
        {
            if (remainingSteps > 0)
            {
                --remainingSteps;
                currentValue = remainingSteps == 0 ? targetValue : currentValue + step;
                return currentValue;
            }

            return targetValue;
        }

        FloatType currentValue = 1, targetValue = 1, step = 0;
        int remainingSteps = 0, totalSteps = 0;
    };

    /** Takes the owner's current voice count as the voice index: add voices in order. */
    explicit ModulatorSynthVoice (ModulatorSynth* ownerSynth);
    ~ModulatorSynthVoice() override;

    //==============================================================================
    bool canPlaySound (juce::SynthesiserSound* sound) override     { return sound != nullptr; }
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int pitchWheel) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int) override                            {}
    void controllerMoved (int, int) override                       {}

    /** Renders the voice and adds it to the output range. Audio thread: no allocation, no locks. */
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    /** The subclass renders its sound into the voice buffer. */
    virtual void computeBlock (int startSample, int numSamples) = 0;

    /** Sets the sample rate and sizes the voice buffer for the block. */
    virtual void prepareToPlay (double sampleRate, int blockSize);

    virtual void clearPlayingState()                    { uptimeDelta = 0.0; isActive = false; }

    /** Returns the voice to its idle state and tells the owner's chains; a voice that was
        playing goes on the owner's pending-removal list. Audio thread.
    */
    virtual void resetVoice();

    /** Resets the voice unless its envelopes or a voice effect tail still sound. */
    virtual void checkRelease();

    /** True while the gain chain's envelopes play the voice or a voice effect's tail sounds. */
    bool isStillSounding() const;

    /** How many voices ahead of a voice's turn the synth starts asking for its data. */
    static constexpr int numPrefetchSteps = 3;

    /** Asks the cache for one step of what the voice's next block reads: step 0 the voice's
        own members, without reading any of them, and each later step what the members and
        objects brought in by the step before point to. The synth asks for step s
        numPrefetchSteps - s voices before this one renders, so that every pointer a step
        follows is in the cache by then. The lines go into the queue, which the voice
        rendering meanwhile fetches a few at a time. Changes nothing.
    */
    virtual void prefetchBlockData (int step, PrefetchQueue& queue) const noexcept     { if (step == 0) prefetchVoiceState (queue); }

    //==============================================================================
    /** Takes the starting event: its transpose, gain and pitch offset. */
    void setStartEvent (const OrvoEvent& e);
    const OrvoEvent& getCurrentOrvoEvent() const noexcept          { return currentEvent; }

    /** Adds to the event's start offset and returns the previous offset. */
    int addToStartOffset (int numSamples) noexcept;

    int getVoiceIndex() const noexcept                  { return voiceIndex; }
    ModulatorSynth* getOwnerSynth() const noexcept      { return owner; }
    bool isBeingKilled() const noexcept                 { return shouldBeKilled; }
    void killVoice() noexcept                           { shouldBeKilled = true; }
    bool isReleased() const noexcept                    { return released; }
    bool isInactive() const noexcept                    { return ! isActive; }
    double getStartUptime() const noexcept              { return startUptime; }
    void setStartUptime (double t) noexcept             { startUptime = t; }
    void setKillFadeFactor (float f) noexcept           { killFadeFactor.store (f, std::memory_order_relaxed); }
    float getKillFadeFactor() const noexcept            { return killFadeFactor.load (std::memory_order_relaxed); }
    float getKillFadeLevel() const noexcept             { return killFadeLevel; }
    void setVoiceGainValue (float v) noexcept           { voiceGainValue = v; }
    float getVoiceGainValue() const noexcept            { return voiceGainValue; }
    void setVoicePitchValue (double v) noexcept         { voicePitchValue = v; }
    double getVoicePitchValue() const noexcept          { return voicePitchValue; }
    void setTransposeAmount (int n) noexcept            { transposeAmount = n; }
    int getTransposeAmount() const noexcept             { return transposeAmount; }
    bool isPitchFadeActive() const noexcept             { return pitchRamp.remainingSteps > 0; }
    float getGain() const noexcept                      { return gain; }
    double getPitchFactor() const noexcept              { return pitchFactor; }
    float* getVoiceBufferData (int channel, int sample) { return voiceBuffer.getWritePointer (channel, sample); }
    juce::AudioBuffer<float>& getVoiceBuffer() noexcept { return voiceBuffer; }
    void setIsFirstVoiceOfPass (bool isFirst) noexcept  { isFirstVoiceOfPass = isFirst; }

    //==============================================================================
    /** The gain steps of a render pass on their own. Audio thread. */
    void applyConstantGain (int startSample, int numSamples);
    void applyGainRamp (int startSample, int numSamples);
    void applyKillFade (int startSample, int numSamples);

    /** The uptime after which the voice fades out over the time (0 or less: none). */
    void setFadeOutPoint (double position, double seconds) noexcept   { fadeOutPosition = position; fadeOutTime = seconds; }

    /** Fades the voice gain to the target (at once for 0 seconds). */
    void setVolumeFade (double seconds, float target);

    /** Fades the pitch factor to the target (at once for 0 seconds). */
    void setPitchFade (double seconds, double target);

    /** Multiplies the values by the running pitch fade, one step per sample. Audio thread. */
    void applyPitchFade (float* values, int numSamples) noexcept;

    void storeBaseUptimeDelta() noexcept                { baseUptimeDelta = uptimeDelta; }
    void applyPitchFactorToUptimeDelta() noexcept       { uptimeDelta = (isPitchFadeActive() ? 1.0 : pitchFactor) * baseUptimeDelta; }
    void multiplyUptimeDelta (double factor) noexcept   { uptimeDelta *= factor; }

    /** Multiplies the voice buffer by the owner's gain modulation (channel 0 copied into 1 with monoCopy). */
    void applyGainModulationToVoice (int startSample, int numSamples, bool monoCopy);

    /** Clears the range's samples after its gain values have ended at zero. */
    void clearAfterGainEnded (int startSample, int numSamples) noexcept;

    /** The playback position as an integer sample. With wrapLoop, a position at or beyond the
        end of the sound's loop is folded back into the loop, and a voice without a sound is
        at 0.
    */
    int getPlaybackPosition (bool wrapLoop) const noexcept;

    /** The loop of the playing sound's first streaming sample when its loop is on, else an
        empty range. Voices of sounds that stream samples override it.
    */
    virtual juce::Range<int> getLoopOfCurrentSound() const noexcept    { return {}; }

protected:
    /** Asks the cache for the members of this class that every block reads, and no more: a
        prefetch of lines the block never reads takes the place of one it does.
    */
    void prefetchVoiceState (PrefetchQueue& queue) const noexcept;

    double uptimeDelta = 0.0;
    double baseUptimeDelta = 0.0;
    double uptime = 0.0;
    juce::AudioBuffer<float> voiceBuffer { 2, 0 };
    bool isActive = false;
    bool isFirstVoiceOfPass = false;

private:
    ModulatorSynth* owner;
    const int voiceIndex;
    int transposeAmount = 0;
    float voiceGainValue = 1.0f;
    double voicePitchValue = 1.0;
    double pitchFactor = 1.0;
    float gain = 1.0f;
    float killFadeLevel = 1.0f;
    std::atomic<float> killFadeFactor { 0.5f };    // set when the kill fade time changes, on any thread
    bool shouldBeKilled = false;
    double fadeOutPosition = -1.0;
    double fadeOutTime = 0.0;
    OrvoEvent currentEvent;
    Ramp<double> pitchRamp;
    Ramp<float> gainRamp;
    bool released = false;
    double startUptime = std::numeric_limits<double>::max();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatorSynthVoice)
};

} // namespace orvo
