#pragma once

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/main_controller/services/NonRealtimeProcessor.h"
#include "engine/modules/dsp/DelayLine.h"
#include "engine/modules/dsp/MultithreadedConvolver.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>

namespace orvo
{

/** The convolution engine of the convolution reverb and of the nodes that convolve.

    It turns the impulse (the audio file of a MultiChannelAudioBuffer its owner provides) into
    a pair of MultithreadedConvolvers, one per output channel, and runs stereo audio through
    them with smoothed wet and dry gains, an optional predelay, a 60 ms fade of the wet signal
    when processing is switched on or off, and a 20 ms crossfade whenever a new impulse replaces
    the old one. The impulse is prepared (resampled, damped, low-passed, partitioned) off the
    audio thread; the tail blocks can run on the engine's "Convolution Background Thread".
*/
class ConvolutionEffectBase  : public juce::AsyncUpdater,
                               public NonRealtimeProcessor
{
public:
    /** How a changed setting prepares the impulse again. */
    enum class ReloadType
    {
        asynchronous = 1,        ///< on the message thread, or at once without a message manager
        synchronous = 2,         ///< at once, on the calling thread
        asynchronousChange = 3   ///< as asynchronous, for changed attributes
    };

    /** The longest predelay line, in samples: a second at 192 kHz and more (1 MB a channel,
        written once when the lines are built).
    */
    static constexpr int predelayCapacity = 262144;

    /** The longest tail partition, in samples. */
    static constexpr int maxTailBlockSize = 8192;

    /** The longest impulse after resampling to the processing rate; longer ones are refused. */
    static constexpr double maxImpulseSeconds = 60.0;

    ConvolutionEffectBase();

    /** Drops the convolvers under the swap lock and stops the background thread. */
    ~ConvolutionEffectBase() override;

    //==============================================================================
    /** Prepares the impulse: runs on the message thread, or on the thread that asked for a
        synchronous reload.
    */
    void handleAsyncUpdate() override;

    /** The impulse's audio-file data object: its sample rate, its audio and its data lock. */
    virtual MultiChannelAudioBuffer& getImpulseBufferBase() = 0;
    virtual const MultiChannelAudioBuffer& getImpulseBufferBase() const = 0;

    /** In offline rendering the tail blocks are computed inline. */
    void nonRealtimeModeChanged (bool isNonRealtime) override;

    //==============================================================================
    /** Sizes the wet and fade buffers for the block and, at a sample rate above 0, prepares the
        impulse at once. Not on the audio thread.
    */
    void prepareToPlay (double newSampleRate, int newBlockSize);

    /** Jumps the gains to their targets and clears the predelay and the convolvers' history.
        Audio thread: no allocation.
    */
    void reset();

    /** Switches the wet path on or off with a 60 ms fade; on restarts the convolvers with a
        ramped input. Any thread: the audio thread takes the switch at its next block.
    */
    void setProcessInput (bool shouldProcess);

    /** The predelay in milliseconds (at most the line's predelayCapacity - 1 samples). */
    void setPredelay (float newPredelayMs);

    /** Prepares the impulse again; ignored before the first successful prepareToPlay(). */
    void requestReload (ReloadType type);

    /** The high cut of the impulse in Hz; 20000 leaves it unfiltered. Reloads asynchronously. */
    void setHiCut (double newHiCut);

    /** Points both convolvers at the background thread, or at none (also in offline rendering). */
    void setUseBackgroundThread (bool shouldUseThread);

    /** Processes one or two channels in place. Audio thread: a block that meets the swap lock
        held by a writer passes unchanged; no allocation.
    */
    void processBlock (float** channels, int numChannels, int numSamples);

    //==============================================================================
    void setWetGainLinear (float gain) noexcept         { wetGainLinear = gain; wetGain.target = gain; }
    void setDryGainLinear (float gain) noexcept         { dryGainLinear = gain; dryGain.target = gain; }
    float getWetGainLinear() const noexcept             { return wetGainLinear; }
    float getDryGainLinear() const noexcept             { return dryGainLinear; }

    /** The linear gain the impulse reaches at its end (1: no damping). Does not reload. */
    void setDampingGain (float gain) noexcept           { dampingGain = gain; }
    float getDampingGain() const noexcept               { return dampingGain; }

    void setLatency (int newLatency) noexcept           { latency = newLatency; }
    int getLatency() const noexcept                     { return latency; }

    /** Kept for the owner; it does not change the convolvers. */
    void setFftType (int newType) noexcept              { fftType = newType; }
    int getFftType() const noexcept                     { return fftType; }

    float getPredelay() const noexcept                  { return predelayMs; }
    double getHiCut() const noexcept                    { return hiCut; }
    bool isUsingBackgroundThread() const noexcept       { return useBackgroundThread; }
    bool isProcessingInput() const noexcept             { return processInput; }
    bool isPrepared() const noexcept                    { return prepared; }

    /** The current convolver of a channel (0 left, 1 right). */
    const MultithreadedConvolver* getCurrentConvolver (int channel) const noexcept;

    /** Why the last impulse was refused (empty when it was taken). */
    const juce::String& getImpulseError() const noexcept    { return impulseError; }

    /** True while a new impulse crossfades with the old one. */
    bool isCrossfading() const noexcept                 { return oldConvolverLeft != nullptr; }

protected:
    /** The value the owner last gave setProcessInput(); the engine fades by its own flag. */
    bool processInput = true;

private:
    /** A gain approached by a fixed one-pole each sample. */
    struct SmoothedGain
    {
        void apply (float** channels, int numChannels, int numSamples) noexcept;

        std::atomic<float> target { 1.0f };
        float smoothingTimeMs = 200.0f;
        float current = 0.0f;
    };

    void prepareImpulse();
    void waitForIdleBackgroundThread() const;
    void processConvolvers (float** channels, int numChannels, int numSamples) noexcept;
    void pointConvolversAtThread() noexcept;
    void switchWetPath (bool shouldProcess) noexcept;
    void retireConvolvers (MultithreadedConvolver::Ptr& left, MultithreadedConvolver::Ptr& right) noexcept;

    MultithreadedConvolver::BackgroundThread backgroundThread { "Convolution Background Thread" };
    SpinReadWriteLock swapLock;

    bool useBackgroundThread = false;
    bool nonRealtime = false;
    int fftType = 5;

    SmoothedGain wetGain { 1.0f }, dryGain { 0.0f };

    juce::AudioSampleBuffer wetBuffer, fadeBuffer, inputScratch;
    float crossfadePosition = 0.0f;
    float crossfadeStep = 0.001f;

    std::atomic<bool> isProcessing { false };
    bool rampUpRequested = false;
    bool fadeActive = false;
    bool fadeIn = false;
    bool wetEnabled = true;
    std::atomic<bool> wetRequested { true };   // set by setProcessInput(), taken at block start
    int fadeCounter = 0;

    std::array<DelayLine<predelayCapacity>, 2> predelayLines;

    // Set on the message thread while the render reads them.
    std::atomic<float> dryGainLinear { 0.0f };
    std::atomic<float> wetGainLinear { 1.0f };
    int latency = 0;
    float dampingGain = 1.0f;
    std::atomic<float> predelayMs { 0.0f };

    MultithreadedConvolver::Ptr convolverLeft, convolverRight;
    MultithreadedConvolver::Ptr oldConvolverLeft, oldConvolverRight;

    // An outgoing pair whose crossfade ended while the background thread's list was full: the
    // audio thread keeps it here instead of freeing it, hands it over again at the next block
    // and the next preparation releases what is still left.
    MultithreadedConvolver::Ptr retiredConvolverLeft, retiredConvolverRight;

    double hiCut = 20000.0;
    double sampleRate = 0.0;
    juce::String impulseError;
    int blockSize = 0;
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolutionEffectBase)
};

} // namespace orvo
