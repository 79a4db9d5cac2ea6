#pragma once

#include "engine/foundation/events/OrvoEventBuffer.h"
#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/main_controller/ControlledObject.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace orvo
{

/** Renders the instrument offline on its own thread ("AudioExportThread").

    The owner appends one or more event lists and calls initAfterFillingEventBuffer(). The
    renderer then suspends the audio device's rendering with a kill-state ticket, runs the
    controller's audio callback block by block under the audio lock, collects the output in
    one buffer per channel and reports its progress through callUpdateCallback() (on the
    render thread). Cancelling (signalThreadShouldExit or deleting it) leaves the engine as it
    was before the render.
*/
class AudioRendererBase  : public juce::Thread,
                           public ControlledObject
{
public:
    explicit AudioRendererBase (MainController* mc);
    ~AudioRendererBase() override;

    /** Sizes the output for the events appended so far and starts the thread. Nothing
        happens without events or before the main chain was prepared, nor, with nothing
        allocated, when the last event lies past maxRenderSeconds (isLongerThanTheLongestRender()).
    */
    void initAfterFillingEventBuffer();

    /** True when initAfterFillingEventBuffer() refused the events for their length. */
    bool isLongerThanTheLongestRender() const noexcept  { return refusedForLength; }

    void run() override;

    /** Called on the render thread: once with (false, 0.0) when the render starts, with the
        progress while it runs, and with (true, 1.0) when it has completed.
    */
    virtual void callUpdateCallback (bool isFinished, double progress) = 0;

    /** The rendered channels, each as long as the last event's timestamp once finished. */
    const juce::Array<juce::VariantBuffer::Ptr>& getChannels() const noexcept   { return channels; }

    int getNumSamplesToRender() const noexcept      { return numSamplesToRender; }
    int getNumPreRollBlocks() const noexcept        { return numPreRollBlocks; }

    /** The longest render, at the main chain's sample rate: the output is one buffer per
        channel of the whole length, and a timestamp can reach hours.
    */
    static constexpr double maxRenderSeconds = 600.0;

    static constexpr int maxNumChannels = 16;
    static constexpr int numTailBlocks = 50;
    static constexpr auto threadPriority = juce::Thread::Priority::high;

protected:
    /** The event lists to render, consumed in order; each holds at most 256 events. */
    juce::OwnedArray<OrvoEventBuffer> eventBuffers;

    /** Pauses 60 ms about every 90 ms so that the rest of the program stays responsive;
        without it the render reports and pauses 5 ms after every block.
    */
    bool throttle = true;

    /** Tells the tempo listeners that the transport starts and stops around the render. */
    bool sendTransportMessages = false;

private:
    bool renderAudio();
    void cleanup();

    /** Undoes the registration of the render thread and the non-realtime mode. */
    void restoreRealtime();

    /** Gathers the events of the block [position, position + n) into the MIDI buffer, at
        their offsets inside the block.
    */
    void fillMidiForBlock (juce::MidiBuffer& midi, int position, int numSamples);

    juce::Array<juce::VariantBuffer::Ptr> channels;

    bool refusedForLength = false;
    int numPreRollBlocks = 0;
    int numSamplesToRender = 0;
    int numActualSamples = 0;
    int numChannels = 0;
    int blockSize = 0;

    float* channelPointers[maxNumChannels] = {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioRendererBase)
};

//==============================================================================
/** An offline render of one event list that hands the finished audio to a callback (the debug
    logger's dump of the last second uses it).
*/
class DebugRenderer  : public AudioRendererBase
{
public:
    /** Called on the render thread with a buffer that refers to the rendered channels. */
    using Callback = std::function<void (juce::AudioSampleBuffer&)>;

    DebugRenderer (MainController* mc, const OrvoEventBuffer& events, Callback callbackToUse);

    /** Stops the thread before the callback goes. */
    ~DebugRenderer() override;

    void callUpdateCallback (bool isFinished, double progress) override;

private:
    Callback callback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DebugRenderer)
};

} // namespace orvo
