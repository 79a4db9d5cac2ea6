#pragma once

#include "engine/sampler/codec/PemraSampleBuffer.h"
#include "engine/sampler/monolith/PemraMonolithInfo.h"
#include "engine/sampler/streaming/StreamingHelpers.h"
#include "engine/sampler/streaming/StreamingSamplerSoundPool.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <climits>
#include <memory>

namespace orvo
{

/** One sample as the streaming engine sees it: a file on disk of which only the first part,
    the preload buffer, is held in memory, with its playback range, loop, crossfade, release
    start and key and velocity mapping.

    Voices play the preload buffer and let a SampleLoader stream the rest through
    fillSampleBuffer(), the one routine that decides for every stretch of a request whether it
    comes from the preload, the pre-rendered crossfade, the small loop buffer or the file.
    Positions handed to it count from the playback start (sampleStart, or sampleEnd for a
    reversed sound). The setters run on the message or loading thread, and only while no voice
    plays the sound (a sampler silences its voices first): voices read the buffers they
    rebuild without a lock. They hold the sound's lock, so that a disk read still running for
    a voice that was just stopped sees the old state or the new one, not a mixture.
*/
class StreamingSamplerSound  : public juce::SynthesiserSound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<StreamingSamplerSound>;

    /** Thrown by the preload. */
    using LoadingError = SampleLoadingError;

    /** The data that lets a voice crossfade into the release portion without waiting for the
        disk.
    */
    struct ReleaseStartData
    {
        ReleaseStartData (bool isFloat, int numSamples) : buffer (isFloat, 2, numSamples) {}

        juce::Array<std::pair<int, float>> zeroCrossings;   ///< ascending zero crossings with the peak before each
        pemra::PemraSampleBuffer buffer;
        float releasePeak = 0.0f;
        float trackedPeak = 0.0f;                           ///< written by the playing voice
    };

    /** A sound of a file; the reference is a full path (anything else makes the sound
        missing). The pool's format manager finds the file's format; once the pool is gone the
        sound opens nothing.
    */
    StreamingSamplerSound (const juce::String& fileReference, StreamingSamplerSoundPool& pool);

    /** A sound of one sample and microphone channel of a monolith (index -1: missing). Its
        data stays 16-bit in memory and its reader stays open.
    */
    StreamingSamplerSound (PemraMonolithInfo::Ptr monolith, int channelIndex, int sampleIndex);
    ~StreamingSamplerSound() override;

    bool appliesToNote (int midiNoteNumber) override        { return midiNotes[midiNoteNumber]; }
    bool appliesToChannel (int) override                    { return true; }

    //==============================================================================
    void setSampleStart (int newSampleStart);
    void setSampleEnd (int newSampleEnd);
    void setSampleStartModulation (int newModulation);
    void setReleaseStart (int newReleaseStart);

    /** Keeps the release data although the release start is 0 (release-trigger groups). */
    void setReleaseStartAtZero (bool shouldKeep);

    void setLoopEnabled (bool shouldBeEnabled);
    void setLoopStart (int newLoopStart);
    void setLoopEnd (int newLoopEnd);
    void setLoopCrossfade (int newCrossfadeLength);
    void setCrossfadeGamma (float newGamma);
    void setReversed (bool shouldBeReversed);

    /** Low key, high key, low velocity, high velocity, root note. */
    void setBasicMappingData (const juce::uint8* fiveBytes);

    /** -1 loads the entire sample, 0 frees the preload. May throw a LoadingError. */
    void setPreloadSize (int newPreloadSize, bool forceReload = false);
    void loadEntireSample()                                 { setPreloadSize (-1, false); }

    /** While set, setPreloadSize only records the size; clearing it loads. */
    void setDelayPreloadInitialisation (bool shouldDelay);

    /** Reloads with the size (0 when missing or purged); false with the message on failure. */
    bool refreshPreload (int newPreloadSize, juce::String& errorMessage);

    void setPurged (bool shouldBePurged) noexcept           { purged.store (shouldBePurged); }

    /** Looks for a missing file again. */
    void checkFileReference();

    //==============================================================================
    int getSampleStart() const noexcept                     { return sampleStart; }
    int getSampleEnd() const noexcept                       { return sampleEnd; }
    int getSampleLength() const noexcept                    { return sampleLength; }
    int getSampleStartModulation() const noexcept           { return sampleStartModulation; }
    int getReleaseStart() const noexcept                    { return releaseStart; }
    bool isReleaseStartAtZero() const noexcept              { return releaseStartAtZero.load(); }
    bool isLoopEnabled() const noexcept                     { return loopEnabled; }
    int getLoopStart (bool reversedView = false) const noexcept;
    int getLoopEnd (bool reversedView = false) const noexcept;
    int getLoopLength() const noexcept                      { return juce::jmax (0, loopEnd - loopStart); }
    int getLoopCrossfade() const noexcept                   { return crossfadeLength; }
    float getCrossfadeGamma() const noexcept                { return crossfadeGamma; }
    juce::Range<int> getCrossfadeArea() const noexcept      { return crossfadeArea; }
    bool isReversed() const noexcept                        { return sourceFile.reversed; }
    int getRootNote() const noexcept                        { return rootNote; }
    bool appliesToVelocity (int velocity) const             { return velocityRange[velocity]; }

    int getPreloadSize() const noexcept                     { return preloadSize; }
    bool isEntireSampleLoaded() const noexcept              { return entireSampleLoaded; }

    /** Asks the cache for the members a voice's block reads (the file's channel layout and
        direction, the sample's and the loop's extent and what follows). Audio thread.
    */
    void prefetchForPlayback (PrefetchQueue& queue) const noexcept;

    /** True once the preload holds its data: off from the start of a change of the preload
        until it is filled. A lazy load changes it while notes start, so the audio thread asks
        this rather than the buffer, which the loading thread may be replacing.
    */
    bool hasPreloadData() const noexcept                    { return preloadFilled.load (std::memory_order_acquire); }

    const pemra::PemraSampleBuffer& getPreloadBuffer() const noexcept   { return *preloadBuffer; }
    pemra::PemraSampleBuffer& getPreloadBuffer() noexcept  { return *preloadBuffer; }

    /** How much of the preload a voice may play straight from its start. A sound with a
        release start keeps the file as it is there, so a loop ending inside the preload is
        left where its crossfade (or its end) begins, and the rest comes through
        fillSampleBuffer.
    */
    int getNumPreloadSamplesToPlay() const noexcept;

    /** The release data, or null when there is no release start. */
    ReleaseStartData* getReleaseStartData() const noexcept  { return releaseStartData.get(); }
    StreamingHelpers::ReleaseStartOptions::Ptr getReleaseStartOptions() const noexcept  { return releaseStartOptions; }
    void setReleaseStartOptions (StreamingHelpers::ReleaseStartOptions::Ptr newOptions);

    bool isMissing() const noexcept                         { return sourceFile.missing; }
    bool isPurged() const noexcept                          { return purged.load(); }
    bool hasActiveState() const noexcept                    { return ! isMissing() && ! isPurged(); }
    juce::String getSampleStateAsString() const;
    bool isStereo() const noexcept                          { return sourceFile.stereo; }
    bool isMonolithic() const noexcept                      { return sourceFile.monolithInfo != nullptr; }

    /** The monolith it reads from; null for a file of its own. */
    const PemraMonolithInfo* getMonolithInfo() const noexcept   { return sourceFile.monolithInfo.get(); }
    juce::int64 getHashCode() const noexcept                { return sourceFile.hashCode; }
    juce::String getFileName (bool fullPath = false) const;

    /** The cached rate; opens the file the first time. -1 when it can't be read. */
    double getSampleRate();

    /** Memory held in bytes; any thread, also while the preload is rebuilt. */
    size_t getActualPreloadSize() const;

    /** Bits per sample of a fresh reader, -1 when none can be made. */
    int getBitRate();

    /** The largest magnitude of both channels over the playback range, 0 without a reader. */
    float calculatePeakValue();

    /** Where channel 0 rises through zero in the playback range (from sampleStart, from 1 on). */
    juce::Array<int> getZeroCrossings();

    /** The length of the file in samples (of a monolith sample, its own length). Read from
        what the last opening found, so it stays right while another thread closes and reopens
        the file, without waiting for it; the file is opened only when it never was.
    */
    juce::int64 getFileLength();

    /** The mapped or the normal reader (opened when needed), or null; the sound keeps it. */
    juce::AudioFormatReader* getReader();

    /** A new reader for previews and displays; the caller owns it. */
    juce::AudioFormatReader* createReaderForPreview();

    /** Points the sound at another file and reloads 8192 samples; throws a LoadingError when
        it can't be read.
    */
    void replaceFile (const juce::String& fileReference);

    /** Writes the buffer over the sound's file, in the file's format with the current reader's
        rate, channel count, bit depth and metadata. The buffer needs the sound's channel count
        (2 for a stereo sound, 1 for a mono one). The new data goes to a temporary file beside
        the target first, so a failed write leaves the old file as it was. True when the write
        succeeded and the temporary file replaced the target. The preload keeps its old data.
    */
    bool replaceAudioFile (const juce::AudioBuffer<float>& newData);

    /** Reads the mapped byte at the sample start, so that the system pages it in. */
    void touchMappedPage();

    /** True when a voice at the position (from the playback start) still has samples. */
    bool hasEnoughSamplesForBlock (int position) const noexcept;

    //==============================================================================
    /** The voices streaming from this sound; the file stays open while there are any. */
    void increaseVoiceCount() noexcept                      { sourceFile.voiceCount.fetch_add (1); }
    void decreaseVoiceCount() noexcept;
    int getNumVoicesStreaming() const noexcept              { return sourceFile.voiceCount.load(); }

    void openFileHandle()                                   { sourceFile.openFileHandles(); }

    /** Closes the readers unless voices are streaming; with notifyPool the pool's count of
        open handles goes down by one when a plain file's readers closed.
    */
    void closeFileHandle (bool notifyPool = true)           { sourceFile.closeFileHandles (notifyPool); }
    bool areFileHandlesOpen() const noexcept                { return sourceFile.handlesOpen; }

    /** Fills numSamples samples of the target from the position (counted from the playback
        start), looping unless in release mode. Loading thread; takes the sound's lock.
    */
    void fillSampleBuffer (pemra::PemraSampleBuffer& target, int numSamples, int position, bool releaseMode);

    /** The same for the audio thread (a sound held entirely in memory), which must not wait:
        false, with nothing filled, while another thread holds the sound's lock.
    */
    bool fillSampleBufferIfUnlocked (pemra::PemraSampleBuffer& target, int numSamples, int position, bool releaseMode);

private:
    /** The file behind the sound and its readers. */
    struct SourceFile
    {
        SourceFile (StreamingSamplerSound& ownerSound, StreamingSamplerSoundPool* ownerPool)
            : owner (ownerSound), pool (ownerPool) {}

        void setFile (const juce::String& reference);
        void checkFileReference();
        void openFileHandles();
        void closeFileHandles (bool notifyPool);

        /** Reads a range into the buffer (positions as in fillSampleBuffer for a reversed
            sound, file positions for a forward one); a range no reader can serve stays silent.
        */
        void readFromDisk (pemra::PemraSampleBuffer& buffer, int startInBuffer, int numSamples, int position, bool useMemoryMappedReader);

        juce::AudioFormatReader* getReader() const noexcept
        {
            return memoryMappedReader != nullptr ? memoryMappedReader.get() : normalReader.get();
        }

        juce::AudioFormatManager* getFormatManager() const noexcept
        {
            auto* p = pool.get();
            return p != nullptr ? &p->getFormatManager() : nullptr;
        }

        StreamingSamplerSound& owner;
        juce::WeakReference<StreamingSamplerSoundPool> pool;    // null for monolith samples
        PemraMonolithInfo::Ptr monolithInfo;
        int monolithSampleIndex = -1, monolithChannelIndex = 0;
        juce::String fileName;
        juce::ReadWriteLock readLock;
        std::atomic<juce::int64> fileLength { 0 };  // read by property queries while another thread reopens the file
        juce::int64 lengthHint = 0;
        juce::File file;
        juce::String faultyFileName;
        juce::int64 hashCode = 0;
        std::unique_ptr<juce::MemoryMappedAudioFormatReader> memoryMappedReader;
        std::unique_ptr<juce::AudioFormatReader> normalReader;
        std::atomic<bool> handlesOpen { false };
        std::atomic<int> voiceCount { 0 };
        bool memoryMappable = true;
        bool missing = true;

        // Last, beside the sound's members that a voice's block reads with them.
        bool reversed = false;
        std::atomic<bool> stereo { true };      // read by voices while the loading thread reopens the file
    };

    /** Opens the handles on construction and closes them when it goes. */
    struct ScopedFileHandle
    {
        explicit ScopedFileHandle (StreamingSamplerSound& s) : sound (s)     { sound.sourceFile.openFileHandles(); }
        ~ScopedFileHandle()                                                 { sound.sourceFile.closeFileHandles (true); }
        StreamingSamplerSound& sound;
    };

    std::unique_ptr<pemra::PemraSampleBuffer> createEmptyBuffer (int numSamples) const;
    int getNumChannels() const noexcept                     { return sourceFile.stereo ? 2 : 1; }
    bool hasReleaseStart() const noexcept                   { return releaseStart > 0 || releaseStartAtZero.load(); }
    bool isSampleEndKnown() const noexcept                  { return sampleEnd != INT_MAX; }
    void lengthChanged();

    // Play-direction positions: counted from sampleEnd for a reversed sound, absolute else.
    int getPlaybackStart() const noexcept                   { return sourceFile.reversed ? 0 : sampleStart; }
    int getPlayLoopStart() const noexcept                   { return sourceFile.reversed ? sampleEnd - loopEnd : loopStart; }
    int getPlayLoopEnd() const noexcept                     { return sourceFile.reversed ? sampleEnd - loopStart : loopEnd; }

    void fillPreload();
    void rebuildLoopData();
    juce::Range<int> calculateCrossfadeArea() const noexcept;
    void rebuildCrossfadeBuffer();

    /** Stores the bytes of the preload and loop buffers; called with the lock held after they
        changed, so that readers of the figure never touch the buffers.
    */
    void updatePreloadMemory() noexcept;
    void copyCrossfadeIntoPreload();
    void rebuildReleaseStartData();
    void fillPart (pemra::PemraSampleBuffer& target, int destinationOffset, int numSamples, int position, bool releaseMode);

    /** fillSampleBuffer() with the sound's lock held. */
    void fillSampleBufferLocked (pemra::PemraSampleBuffer& target, int numSamples, int position, bool releaseMode);

    juce::CriticalSection lock;
    SourceFile sourceFile;
    std::atomic<bool> purged { false };
    bool delayPreloadInitialisation = false;
    std::unique_ptr<pemra::PemraSampleBuffer> preloadBuffer;
    std::atomic<bool> preloadFilled { false };

    // The preload holds an unrolled loop or a crossfade: a loop that no longer belongs
    // there must reload it.
    bool preloadHoldsLoopData = false;
    double sampleRate = -1.0;
    int preloadSize = 0;
    int internalPreloadSize = 0;
    std::atomic<size_t> preloadMemory { 0 };
    bool entireSampleLoaded = false;
    int sampleStart = 0, sampleEnd = INT_MAX, sampleLength = INT_MAX, sampleStartModulation = 0;
    // Switched under the lock on the loading thread; editors read it from the message thread.
    std::atomic<bool> loopEnabled { false };
    int loopStart = 0, loopEnd = INT_MAX, crossfadeLength = 0;
    float crossfadeGamma = 1.0f;
    juce::Range<int> crossfadeArea;
    int rootNote = 60;
    std::unique_ptr<pemra::PemraSampleBuffer> loopBuffer, smallLoopBuffer;
    int releaseStart = 0;
    // Set under the lock on the loading thread while the voices are silent; an editor asks
    // whether a change is due without taking the lock.
    std::atomic<bool> releaseStartAtZero { false };
    StreamingHelpers::ReleaseStartOptions::Ptr releaseStartOptions;
    std::unique_ptr<ReleaseStartData> releaseStartData;

    // After the members a voice's block reads, which end above: only the mapping reads these.
    juce::BigInteger midiNotes, velocityRange;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StreamingSamplerSound)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StreamingSamplerSound)
};

} // namespace orvo
