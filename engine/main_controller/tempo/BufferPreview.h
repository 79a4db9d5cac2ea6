#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>

namespace orvo
{

class MainController;

/** Hears when a buffer preview starts and stops, for example to show a play cursor. */
class BufferPreviewListener
{
public:
    virtual ~BufferPreviewListener() = default;

    virtual void previewStateChanged (bool isPlaying, const juce::AudioSampleBuffer& previewBuffer) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (BufferPreviewListener)
};

//==============================================================================
/** The controller's one preview slot: plays an audio buffer through the instrument's output.

    Audio-file editors, the sampler's sound preview and scripts start a preview from any thread
    but the audio thread; the audio callback mixes it into every chunk (mixThroughInstrument()
    before the main chain renders, mixIntoOutput() after the output copy) until the buffer ends
    or a stop has faded it out. Starts and stops change the state only under the audio lock.
*/
class BufferPreview
{
public:
    /** Called with (preview id, played): true when the preview started, false when it was
        superseded, replaced or ended.
    */
    using FinishCallback = std::function<void (juce::int64, bool)>;

    /** Told the play position (in samples of the buffer) after every mixed block, on the
        audio thread: it must not allocate or block. Released when the preview stops.
    */
    using PreviewFunction = std::function<void (int playedSamples)>;

    enum PreviewMode
    {
        ThroughInstrument = 0,  ///< mixed into the internal buffer before the main chain renders
        DirectToOutput = 1      ///< mixed into the host buffer after the main chain
    };

    static constexpr double maximumSourceSampleRate = 768000.0;

    /** Longer buffers are installed on the loading thread while the audio is suspended, so
        that the copy never holds up the audio lock.
    */
    static constexpr int maximumSamplesToInstallDirectly = 400000;
    static constexpr float fadeFactorPerBlock = 0.75f;
    static constexpr float fadeEndGain = 0.001f;

    explicit BufferPreview (MainController& mc) noexcept;
    ~BufferPreview();

    //==============================================================================
    /** Starts playing a copy of the buffer, replacing any preview. Not on the audio thread. */
    void setBufferToPlay (const juce::AudioSampleBuffer& buffer, double sampleRate,
                          PreviewFunction previewFunction, int previewMode, FinishCallback finish);

    /** Voids pending starts and fades the playing preview out. */
    void stopBufferToPlay();

    /** -1 when an identity (the address of the buffer handed to setBufferToPlay) is given and
        is not the current one; otherwise the play position, -1 when not playing.
    */
    int getPreviewBufferPosition (const void* bufferIdentity = nullptr) const noexcept;

    /** The preview's sample count while playing, 0 otherwise. */
    int getPreviewBufferSize() const noexcept               { return previewLength.load(); }

    /** Registers a listener (once) and tells it at once whether a preview plays. */
    void addPreviewListener (BufferPreviewListener* listener);
    void removePreviewListener (BufferPreviewListener* listener);

    //==============================================================================
    /** Mixes a ThroughInstrument preview into the internal buffer before the main chain
        renders. Audio thread, under the audio lock: no allocation.
    */
    void mixThroughInstrument (juce::AudioSampleBuffer& internalBuffer, int numSamples);

    /** Mixes a DirectToOutput preview into the host buffer after the output copy.
        Audio thread, under the audio lock: no allocation.
    */
    void mixIntoOutput (juce::AudioSampleBuffer& hostBuffer, int numSamples);

    /** Ends the preview: reports it as not played and tells the listeners. Audio thread or
        any thread holding the audio lock.
    */
    void stopPreviewInternal();

    /** Source samples read per output sample. */
    double getIncrement() const noexcept                    { return increment; }

    bool isFading() const noexcept                          { return fading; }

private:
    void startRequest (const juce::AudioSampleBuffer& buffer, double sampleRate, PreviewFunction previewFunction,
                       int previewMode, FinishCallback finish, juce::int64 id, const void* identity);

    /** Reads one interpolated sample of a channel at the current position. */
    float readInterpolated (int channel, int length) const noexcept;

    /** Shared end of both mix modes: clamps the observer position and ends finished previews. */
    void updateAfterMix (int length);

    void sendPreviewState (bool isPlaying);

    MainController& controller;

    juce::AudioSampleBuffer previewBuffer;
    std::atomic<juce::int64> requestCounter { 0 };
    std::atomic<juce::int64> currentId { 0 };
    std::atomic<int> integerPosition { -1 };
    std::atomic<int> previewLength { 0 };
    std::atomic<const void*> currentIdentity { nullptr };

    double position = -1.0;
    double increment = 1.0;
    float fadeGain = 1.0f;
    bool fading = false;
    int previewMode = ThroughInstrument;

    FinishCallback finishCallback;
    PreviewFunction currentPreviewFunction;

    juce::Array<juce::WeakReference<BufferPreviewListener>> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BufferPreview)
};

} // namespace orvo
