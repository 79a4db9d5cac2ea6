#pragma once

#include "engine/foundation/helpers/PrefetchQueue.h"
#include "engine/sampler/stretch/timestretch_engine_base.h"

#include <atomic>
#include <functional>
#include <limits>

namespace orvo
{

/** Owns a time-stretch engine chosen by id and serialises its configuration against the
    audio thread's processing.

    Sampler voices, the audio loop player and the stretching nodes own one each. Engines
    come from a list of factories (first answer wins, "signalsmith" is the fall-back).
    process() only try-locks and skips the block while a configuration change holds the
    lock. The transpose setters and getLatency() run on the audio thread without the lock:
    an engine that setEnabled() replaces is deleted only once no such call still uses it.
    The holder can also resample the engine's output linearly, and feed an engine its
    latency up front (skipLatency()).
*/
class timestretch_holder
{
public:
    using EngineFactory = std::function<timestretch_engine_base* (const juce::Identifier&)>;

    /** Registers the default engine's factory, then creates an engine when enabled. */
    explicit timestretch_holder (bool enabled = false);
    ~timestretch_holder();

    //==============================================================================
    /** The default engine for "signalsmith", null for any other id. */
    static timestretch_engine_base* createEngine (const juce::Identifier& engineId);

    /** Adds a factory after the ones there (message thread, before enabling). */
    void addEngineFactory (const EngineFactory& factory);

    static juce::Identifier getDefaultEngineId();

    //==============================================================================
    /** Creates (or drops) the engine; an empty id means the default engine. Nothing happens
        when the state and the id already match. A new engine gets the stored configuration
        and is reset. May allocate: not for the audio thread.
    */
    void setEnabled (bool shouldBeEnabled, const juce::Identifier& engineId = {});

    bool isEnabled() const noexcept;

    /** Asks the cache for what isEnabled() reads. Audio thread. */
    void prefetchEngine (PrefetchQueue& queue) const noexcept     { queue.range (&engine, sizeof (engine)); }
    juce::Identifier getEngineId() const;

    /** Stores the configuration and hands it to the engine; an unchanged pair does nothing.

        The audio thread passes waitForLock = false: the call then only tries the lock and,
        refused, keeps the previous configuration (and returns false). Once the engine was
        configured for as many channels, this doesn't allocate.
    */
    bool configure (int numChannels, double sampleRate, bool waitForLock = true);

    /** Clears the engine's history; with waitForLock = false, nothing happens while another
        thread holds the lock.
    */
    void reset (bool waitForLock = true);

    //==============================================================================
    /** Audio thread, without the lock; nothing happens without an engine. */
    void setTransposeSemitones (double semitones, double tonality);
    void setTransposeFactor (double factor, double tonality);

    /** Changes the engine's blocks (allocates): under the lock, not for the audio thread. */
    void setBlockSizes (int blockSamples, int intervalSamples);

    /** The engine's latency for the ratio, 0 without an engine. Audio-thread safe. */
    double getLatency (double ratio) const;

    //==============================================================================
    /** The output rate change after the engine: with a ratio other than 1, the engine writes
        into memory (two channels of size / 2 samples) and numOutput / ratio samples are
        interpolated from it. The memory is the caller's and must outlive the holder's use.
        Audio-thread safe (a voice sets the ratio when it starts), but not while process() runs.
    */
    void setResampleBuffer (double ratio, float* memory, int size);

    /** Audio thread: stretches numInput samples into numOutput. Skips the block (leaving the
        output untouched) while another thread holds the lock, or without an engine.
    */
    void process (const float* const* input, int numInput, float* const* output, int numOutput);

    /** Resets the engine and feeds it its latency for the ratio from two input channels,
        with the output switched off for most of it, so that the next output lines up with
        the input after what was fed. Returns the number of input samples fed, never more
        than numInputSamples. With waitForLock = false (the audio thread), it feeds nothing
        and returns 0 while another thread holds the lock.
    */
    double skipLatency (const float* const* input, double ratio, bool waitForLock = true,
                        int numInputSamples = std::numeric_limits<int>::max());

    //==============================================================================
    /** The chunk length skipLatency() feeds, and how much it feeds before output resumes. */
    static constexpr int skipChunkSize = 512;
    static constexpr int skipSilentInputSamples = 1536;

private:
    struct EngineUse;

    void exchangeEngine (std::unique_ptr<timestretch_engine_base> newEngine);

    juce::Array<EngineFactory> factories;
    std::atomic<timestretch_engine_base*> engine { nullptr };
    std::atomic<unsigned int> engineGeneration { 0 };
    mutable std::atomic<int> numEngineUsers[2] = { 0, 0 };
    juce::CriticalSection lock;
    // Compared without the lock by configure(), which several threads may call.
    std::atomic<int> numChannels { 0 };
    std::atomic<double> sampleRate { 0.0 };
    double resampleRatio = 0.0;
    juce::AudioBuffer<float> resampleBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (timestretch_holder)
};

} // namespace orvo
