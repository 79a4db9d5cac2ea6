#pragma once

#include "engine/modules/sampler/XYZSampleMapProvider.h"

namespace orvo
{

/** The multi-sample provider of "{XYZ::SFZ}" references: the text after the wildcard is the
    absolute path of an SFZ file, imported into a sample map whose samples load relative to the
    SFZ file's folder.
*/
class XYZSFZProvider  : public XYZSampleMapProvider
{
public:
    explicit XYZSFZProvider (MainController* mc);
    ~XYZSFZProvider() override;

    static juce::Identifier getStaticId()           { return "SFZ"; }

    juce::Identifier getId() const override         { return getStaticId(); }

    /** A target for SFZ files (dropped or chosen) below a display of the buffer's items. */
    class Editor;

    /** A new Editor showing the buffer; the caller owns it. Message thread. */
    ComplexDataUIBase::EditorBase* createEditor (MultiChannelAudioBuffer* b) override;

    /** False for a relative path or a file the importer refuses; a sample that does not load
        throws its message.
    */
    bool parse (const juce::String& reference, juce::Array<MultiChannelAudioBuffer::XYZItem>& items) override;

    MultiChannelAudioBuffer::DataProvider::Ptr getDataProvider() override    { return sfzLoader.get(); }

    /** Reads the sample files an SFZ file names, from its folder. */
    class SFZFileLoader  : public MultiChannelAudioBuffer::DataProvider
    {
    public:
        explicit SFZFileLoader (const juce::File& sfzFileToUse);

        MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& reference) override;
        juce::File parseFileReference (const juce::String& reference) override;

    private:
        juce::File sfzFile;
    };

private:
    juce::ReferenceCountedObjectPtr<SFZFileLoader> sfzLoader;

    JUCE_DECLARE_WEAK_REFERENCEABLE (XYZSFZProvider)
};

/** Registers the "SampleMap" and "SFZ" providers for the controller on an audio-file slot's
    buffer. Not on the audio thread.
*/
void registerSampleSetProviders (MultiChannelAudioBuffer& buffer, MainController* mc);

} // namespace orvo
