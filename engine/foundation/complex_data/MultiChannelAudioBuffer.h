#pragma once

#include "engine/foundation/complex_data/ComplexDataUIBase.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace orvo
{

/** The audio-file data object of modules and nodes: the audio of one file reference (or of a
    set of samples spread over keys and velocities), shared with the editors that show it.

    Its audio arrives as SampleReference objects from a DataProvider; the project installs a
    provider that reads through its audio-file pools. All buffers of the process share one
    SharedServices object, which lives from the first buffer's construction to the last one's
    destruction.
*/
class MultiChannelAudioBuffer  : public ComplexDataUIBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MultiChannelAudioBuffer>;

    /** The decoded audio of one reference, or the reason it could not be loaded. */
    struct SampleReference  : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<SampleReference>;

        /** An ok reference, or a failed one whose message is the text + " not found"; either
            way the text becomes the reference.
        */
        SampleReference (bool ok, const juce::String& text);

        bool isOk() const noexcept                              { return r.wasOk(); }

        /** Two samples are the same when they were loaded from the same reference. */
        bool operator== (const SampleReference& other) const    { return reference == other.reference; }

        juce::AudioBuffer<float> buffer;
        juce::Result r;
        juce::String reference;
        juce::Range<int> loopRange;                             ///< (0, 0) when the file has no loop
        double sampleRate = 0.0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleReference)
    };

    /** Turns reference strings into decoded audio. Subclasses that decode files register the
        formats they read in the format manager.
    */
    class DataProvider  : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<DataProvider>;

        DataProvider() = default;
        ~DataProvider() override;

        /** The audio of the reference; null when there is nothing to load. */
        virtual SampleReference::Ptr loadFile (const juce::String& reference) = 0;

        /** The file the reference names. */
        virtual juce::File parseFileReference (const juce::String& reference) = 0;

        virtual juce::File getRootDirectory()                   { return rootDirectory; }
        virtual void setRootDirectory (const juce::File& newRoot)  { rootDirectory = newRoot; }

        /** Reads the whole file through the format manager; a file no format reads gives a
            failed sample whose message is the file name + " can't be loaded".
        */
        SampleReference::Ptr loadAbsoluteFile (const juce::File& file, const juce::String& reference);

    protected:
        juce::AudioFormatManager afm;
        juce::File rootDirectory;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (DataProvider)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DataProvider)
    };


    /** Told when the audio of a buffer is loaded or replaced, when it changes in place, and
        when its display position moves. Synchronous events arrive on the thread that sent them.
    */
    class Listener  : public ComplexDataUIUpdaterBase::EventListener
    {
    public:
        /** Maps a redirection to bufferWasLoaded(), a content change to bufferWasModified() and a
            display position to sampleIndexChanged().
        */
        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue) override;

        virtual void bufferWasLoaded() = 0;
        virtual void bufferWasModified() = 0;
        virtual void sampleIndexChanged (int /*sampleIndex*/) {}
    };

    //==============================================================================
    /** The samples multi-sample providers have loaded, shared by the providers of the process;
        it answers a reference it holds, and a failed sample for any other.
    */
    class XYZPool  : public DataProvider
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<XYZPool>;

        /** The cached sample of this reference, else a failed one ("<reference> not found"). */
        SampleReference::Ptr loadFile (const juce::String& reference) override;

        /** The file of an absolute path, else a default file. */
        juce::File parseFileReference (const juce::String& reference) override;

        /** The index of the cached sample with this reference, or -1. */
        int indexOf (const juce::String& reference) const;

        /** Guarded by its lock: providers of several instruments load on their own threads
            into this one pool (never the audio thread).
        */
        juce::ReferenceCountedArray<SampleReference, juce::CriticalSection> pool;
    };

    /** One sample of a multi-sample set, mapped over keys, velocities and a round-robin group;
        the upper ends of the ranges are exclusive.
    */
    struct XYZItem
    {
        bool matches (int noteNumber, int velocity, int group) const noexcept
        {
            return velocity >= veloRange[0] && velocity < veloRange[1]
                && noteNumber >= keyRange[0] && noteNumber < keyRange[1]
                && group == rrGroup;
        }

        int veloRange[2] = { 0, 128 };
        int keyRange[2] = { 0, 128 };
        double root = 60.0;                     ///< fractional once a sample's pitch correction is applied
        int rrGroup = -1;
        SampleReference::Ptr data;
    };

    /** The base of the providers of multi-sample sets ("{XYZ::<id>}..." references), created
        by the factory registered for their id.
    */
    class XYZProviderBase  : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<XYZProviderBase>;

        explicit XYZProviderBase (XYZPool::Ptr poolToUse);
        ~XYZProviderBase() override;

        /** The provider's own editor panel for the buffer (the caller owns it). */
        virtual ComplexDataUIBase::EditorBase* createEditor (MultiChannelAudioBuffer* b) = 0;

        virtual juce::Identifier getId() const = 0;

        /** Fills the list from the reference; false when the source cannot be loaded. A
            juce::String thrown here ends the load with false.
        */
        virtual bool parse (const juce::String& reference, juce::Array<XYZItem>& items) = 0;

        /** The provider that reads this provider's sample files. */
        virtual DataProvider::Ptr getDataProvider() = 0;

        /** The pooled sample of the reference, loaded through getDataProvider() and pooled
            when not yet there; throws a juce::String with the error of a failed load.
        */
        SampleReference::Ptr loadFromPool (const juce::String& reference);

        void removeFromPool (SampleReference::Ptr s);

        /** "{XYZ::" + the id + "}". */
        juce::String getWildcard() const;

        SampleReference::Ptr getPooledSample (int index) const;

    protected:
        XYZPool::Ptr pool;
    };

    /** A provider id with the function that creates such a provider. */
    struct XYZProviderSlot
    {
        juce::Identifier id;
        std::function<XYZProviderBase* ()> createProvider;
    };

    /** The number of provider factories a buffer has room for. */
    static constexpr int numProviderSlots = 128;

    //==============================================================================
    /** What every buffer of the process uses and none owns alone: a format manager that reads
        JUCE's basic audio formats.
    */
    class SharedServices
    {
    public:
        SharedServices();

        juce::AudioFormatManager& getFormatManager() noexcept    { return formatManager; }

    private:
        friend class MultiChannelAudioBuffer;

        juce::AudioFormatManager formatManager;

        // The pool that the multi-sample providers of every buffer share.
        juce::ReferenceCountedObjectPtr<XYZPool> xyzPool;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedServices)
    };

    //==============================================================================
    /** An empty buffer: no channels, no samples, no file reference, no provider registered.
        The first buffer of the process creates the shared services. Not on the audio thread.
    */
    MultiChannelAudioBuffer();

    /** The last buffer of the process deletes the shared services. Not on the audio thread. */
    ~MultiChannelAudioBuffer() override;

    /** Loads the reference through the provider (see setProvider()), or through the
        multi-sample provider a "{XYZ::<id>}" reference names, and tells the listeners.
        An empty reference empties the buffer (or the multi-sample list) and succeeds; a
        reference the provider can't load, any reference without a provider, and a
        multi-sample id that is disabled or has no usable factory fail, but the reference text
        is kept. The reference of the last successful load, given again, changes nothing and
        returns false. Loads never throw. Not on the audio thread.
    */
    bool fromBase64String (const juce::String& reference) override;

    /** The loader of later references. */
    void setProvider (DataProvider::Ptr newProvider)        { provider = newProvider; }
    DataProvider::Ptr getProvider() const noexcept          { return provider; }

    /** The reference given last, also one that failed to load; "{INTERNAL}" for audio given directly. */
    juce::String toBase64String() const override            { return referenceString; }

    /** The audio of the current range, all channels. */
    const juce::AudioSampleBuffer& getBuffer() const noexcept   { return currentBuffer; }

    /** Changes with every exchange of the audio or of the sample set, under the write lock. A
        slot record made before holds another value: its buffers may be gone, even when a file
        of the same length and channel count took their place (a buffer object keeps the
        address of its channel list across a swap, and freed storage may be handed out again).
    */
    std::uint64_t getDataGeneration() const noexcept        { return dataGeneration.load (std::memory_order_acquire); }

    /** All loaded samples, whatever the range. */
    const juce::AudioSampleBuffer& getFullBuffer() const noexcept   { return buffer; }

    //==============================================================================
    /** The playable range in samples of the full buffer; (0, length) after a load. */
    juce::Range<int> getCurrentRange() const noexcept       { return currentRange; }

    /** (0, the full buffer's length). */
    juce::Range<int> getTotalRange() const noexcept         { return { 0, buffer.getNumSamples() }; }

    /** Clamps the range into the loaded samples, copies that part into the current buffer
        and tells the listeners that the audio was reloaded. An unchanged range does nothing.
        Not on the audio thread.
    */
    void setRange (juce::Range<int> newRange);

    /** Clamps the loop into the current range and stores it; with notify, listeners get a
        content change. An unchanged loop does nothing.
    */
    void setLoopRange (juce::Range<int> newLoopRange, juce::NotificationType notify);

    /** The loop, limited to the current range; the current range itself while no loop is set
        or the loop starts at or beyond the range's end. With subtractStart, relative to the
        range's start.
    */
    juce::Range<int> getLoopRange (bool subtractStart = false) const noexcept;

    /** Hands over audio made by code (the reference becomes "{INTERNAL}"); a non-empty loop
        replaces the stored one. Not on the audio thread.
    */
    void loadBuffer (const juce::AudioSampleBuffer& newBuffer, double newSampleRate, juce::Range<int> newLoopRange);

    /** Hands over the audio, rate and loop of a sample as it is ("{INTERNAL}"). */
    void loadFromSampleReference (SampleReference::Ptr s);

    /** Exchanges the current buffer with the given one and tells the listeners; the given
        buffer receives a copy of the previous current audio that it owns.
    */
    void swapCurrentBuffer (juce::AudioSampleBuffer& other);

    /** The current buffer's channels for writing (the buffer is no longer flagged clear). */
    float* const* getWritePointers();

    /** A var holding a buffer that refers to the channel's samples of the full or the current
        buffer, without a copy; void for a channel that does not exist. The samples stay alive
        as long as the var, also after the audio is replaced.
    */
    juce::var getChannelBuffer (int channelIndex, bool getFullBuffer);

    //==============================================================================
    /** Adds a multi-sample provider factory for the id to this buffer, unless it has one.

        Each buffer keeps the factories its owner registered: a factory holds its owner's
        controller, and a list shared by every buffer of the process would hand the first
        instrument's controller to the providers of a second one, and keep it after the first
        instrument is gone.
    */
    void registerXYZProvider (const juce::Identifier& id, std::function<XYZProviderBase* ()> createProvider);

    /** The provider ids that may not be selected here. */
    void setDisabledXYZProviders (const juce::Array<juce::Identifier>& ids)    { disabledXYZProviders = ids; }

    /** The registered ids minus the disabled ones, in registration order. */
    juce::Array<juce::Identifier> getAvailableXYZProviders() const;

    /** Selects the provider of this id; an invalid id, "Single Sample", a disabled id, an id
        without a factory and a factory that makes nothing clear the selection.
    */
    void setXYZProvider (const juce::Identifier& id);

    bool isXYZ() const noexcept                             { return xyzProvider != nullptr; }
    XYZProviderBase* getXYZProvider() const noexcept        { return xyzProvider.get(); }
    juce::Identifier getXYZProviderId() const;
    const juce::Array<XYZItem>& getXYZItems() const noexcept    { return xyzItems; }

    /** The first item's sample, null without items. */
    SampleReference::Ptr getFirstXYZData() const;

    /** The pool that the multi-sample providers of the process share; null while no buffer
        exists.
    */
    static XYZPool::Ptr getSharedXYZPool();

    /** The provider id of a "{XYZ::<id>}..." reference, else an invalid identifier. */
    static juce::Identifier getXYZProviderIdFromReference (const juce::String& reference);

    /** Makes the next fromBase64String() an undoable step of the undo manager. */
    void setUseUndoManagerForLoads (bool shouldUseUndo) noexcept    { useUndoManagerForLoads = shouldUseUndo; }

    void addListener (Listener* l)                          { getUpdater().addEventListener (l); }
    void removeListener (Listener* l)                       { getUpdater().removeEventListener (l); }

    /** The sample rate of the loaded file; 0 while nothing is loaded. */
    double getSampleRate() const noexcept                   { return sampleRate; }

    /** True when no audio is loaded. */
    bool isEmpty() const noexcept                           { return buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0; }

    /** True when the full buffer has channels or samples (one with channels and no samples is
        empty too).
    */
    bool isNotEmpty() const noexcept                        { return buffer.getNumChannels() > 0 || buffer.getNumSamples() > 0; }

    /** The services shared by all buffers, or null while no buffer exists. The object stays
        valid as long as the caller keeps a buffer alive.
    */
    static SharedServices* getSharedServices() noexcept;

private:
    /** The full buffer's samples of the range, in channels of their own; empty for an empty
        range.
    */
    juce::AudioSampleBuffer createRangeBuffer (juce::Range<int> r, juce::Array<juce::var>& channels) const;

    class UndoableBufferLoad;

    /** Takes a copy of the whole source as the full and the current audio ("{INTERNAL}"); the
        loop is set by the function, under the same write lock, from the new length.
    */
    void replaceWholeAudio (const juce::AudioSampleBuffer& source, double newSampleRate,
                            const std::function<void (int length)>& setLoopUnderLock);

    bool loadReference (const juce::String& reference);
    bool loadXYZ (const juce::String& reference);

    /** Both refer to the samples of their channel lists: buffer objects that own the memory,
        so that a channel handed out to a script keeps its samples after a reload.
    */
    juce::AudioSampleBuffer buffer, currentBuffer;
    juce::Array<juce::var> fullChannels, currentChannels;

    /** Under the write lock, beside every exchange of the buffers or the items. */
    void nextGeneration() noexcept                          { dataGeneration.fetch_add (1, std::memory_order_acq_rel); }

    std::atomic<std::uint64_t> dataGeneration { 0 };
    juce::Range<int> currentRange, loopRange;
    double sampleRate = 0.0;
    bool useUndoManagerForLoads = false;
    bool lastLoadWasOk = false;
    juce::Array<juce::Identifier> disabledXYZProviders;
    juce::String referenceString;
    DataProvider::Ptr provider;
    juce::Array<XYZItem> xyzItems;
    XYZProviderBase::Ptr xyzProvider;
    juce::Array<XYZProviderSlot> xyzFactories;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiChannelAudioBuffer)
};

} // namespace orvo
