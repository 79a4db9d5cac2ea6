#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace orvo
{

/** The audio-file data object of modules and nodes.

    So far it holds the two types through which its audio arrives: the decoded audio of one
    reference (SampleReference) and the loaders that turn reference strings into such audio
    (DataProvider). The project installs a provider that reads through its audio-file pools.
*/
class MultiChannelAudioBuffer
{
public:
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
};

} // namespace orvo
