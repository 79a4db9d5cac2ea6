#pragma once

#include "engine/foundation/complex_data/ComplexDataUIBase.h"

#include <juce_audio_formats/juce_audio_formats.h>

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
        juce::AudioFormatManager formatManager;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedServices)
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

    /** The base of the providers of multi-sample sets, created by the factory registered for
        their id.
    */
    class XYZProviderBase;

    /** A provider id with the function that creates such a provider. */
    struct XYZProviderSlot
    {
        juce::Identifier id;
        std::function<XYZProviderBase* ()> createProvider;
    };

    /** The number of provider factories a buffer has room for. */
    static constexpr int numProviderSlots = 128;

    //==============================================================================
    /** An empty buffer: no channels, no samples, no file reference, no provider registered.
        The first buffer of the process creates the shared services. Not on the audio thread.
    */
    MultiChannelAudioBuffer();

    /** The last buffer of the process deletes the shared services. Not on the audio thread. */
    ~MultiChannelAudioBuffer() override;

    /** Loads the reference through the provider (see setProvider()) and tells the listeners.
        An empty reference empties the buffer and succeeds; a reference the provider can't
        load, or any reference without a provider, leaves the buffer empty and fails, but the
        reference text is kept. Not on the audio thread.
    */
    bool fromBase64String (const juce::String& reference) override;

    /** The loader of later references. */
    void setProvider (DataProvider::Ptr newProvider)        { provider = newProvider; }
    DataProvider::Ptr getProvider() const noexcept          { return provider; }

    /** The reference given last, also one that failed to load; "{INTERNAL}" for audio given directly. */
    juce::String toBase64String() const override            { return referenceString; }

    /** The audio of the current range, all channels. */
    const juce::AudioSampleBuffer& getBuffer() const noexcept   { return currentBuffer; }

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

    void addListener (Listener* l)                          { getUpdater().addEventListener (l); }
    void removeListener (Listener* l)                       { getUpdater().removeEventListener (l); }

    /** The sample rate of the loaded file; 0 while nothing is loaded. */
    double getSampleRate() const noexcept                   { return sampleRate; }

    /** True when no audio is loaded. */
    bool isEmpty() const noexcept                           { return buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0; }

    /** The services shared by all buffers, or null while no buffer exists. The object stays
        valid as long as the caller keeps a buffer alive.
    */
    static SharedServices* getSharedServices() noexcept;

private:
    /** The full buffer's samples of the range; empty for an empty range. */
    juce::AudioSampleBuffer createRangeBuffer (juce::Range<int> r) const;

    juce::AudioSampleBuffer buffer, currentBuffer;
    juce::Range<int> currentRange, loopRange;
    double sampleRate = 0.0;
    juce::String referenceString;
    DataProvider::Ptr provider;
    juce::Array<XYZProviderSlot> providerSlots;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiChannelAudioBuffer)
};

} // namespace orvo
