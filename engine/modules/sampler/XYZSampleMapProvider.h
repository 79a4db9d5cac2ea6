#pragma once

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/main_controller/ControlledObject.h"
#include "engine/sampler/monolith/PemraMonolithInfo.h"

namespace orvo
{

/** The multi-sample provider of "{XYZ::SampleMap}" references: the text after the wildcard
    names a sample map of a sample-map pool, and every sample of the map becomes an item whose
    audio carries the sample's gain, pan, pitch, range and loop crossfade.

    Audio-file slots of modules create it through the factory they register on their buffer.
*/
class XYZSampleMapProvider  : public MultiChannelAudioBuffer::XYZProviderBase,
                              public ControlledObject
{
public:
    explicit XYZSampleMapProvider (MainController* mc);
    ~XYZSampleMapProvider() override;

    static juce::Identifier getStaticId()           { return "SampleMap"; }

    /** A combo box of the loaded sample maps above a display of the buffer's items. */
    class Editor;

    /** A new Editor showing the buffer; the caller owns it. Message thread. */
    ComplexDataUIBase::EditorBase* createEditor (MultiChannelAudioBuffer* b) override;

    juce::Identifier getId() const override         { return getStaticId(); }

    /** Loads the map from the pool of the expansion the reference points into, else of the
        current expansion, else of the project; false when no pool has it or its samples
        can't be read. A sample file that does not load throws its message.
    */
    bool parse (const juce::String& reference, juce::Array<MultiChannelAudioBuffer::XYZItem>& items) override;

    MultiChannelAudioBuffer::DataProvider::Ptr getDataProvider() override    { return currentDataProvider; }

    //==============================================================================
    /** Turns every sample of the map into an item; throws what loading a sample throws. */
    void loadItemsFromTree (const juce::ValueTree& sampleMap, juce::Array<MultiChannelAudioBuffer::XYZItem>& items);

    /** Applies the gain, pan, pitch, range and loop of a "sample" tree to its loaded audio and
        to the item's root; answers whether the audio changed (and so may not be shared).
    */
    static bool applySampleProperties (const juce::ValueTree& sample, MultiChannelAudioBuffer::SampleReference& s,
                                       double& root);

    //==============================================================================
    /** Reads sample files through the project's Samples folder references. */
    class FileBasedDataProvider  : public MultiChannelAudioBuffer::DataProvider
    {
    public:
        explicit FileBasedDataProvider (XYZSampleMapProvider& p);

        MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& reference) override;
        juce::File parseFileReference (const juce::String& reference) override;

    private:
        juce::WeakReference<XYZSampleMapProvider> provider;
    };

    /** Reads the samples of a monolith map from its channel files. */
    class MonolithDataProvider  : public MultiChannelAudioBuffer::DataProvider
    {
    public:
        /** Takes the monolith the sample pool already has for the map, else registers one for
            the map's channel files; throws a juce::Result when those can't be read.
        */
        MonolithDataProvider (XYZSampleMapProvider& p, const juce::ValueTree& sampleMap);

        /** The whole first-channel-file sample of the entry whose file name is the reference;
            a failed sample "not found" when there is none.
        */
        MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& reference) override;
        juce::File parseFileReference (const juce::String& reference) override;

        /** Monolith data lives in no folder of its own. */
        juce::File getRootDirectory() override      { return {}; }

    private:
        juce::WeakReference<XYZSampleMapProvider> provider;
        juce::ValueTree sampleMap;
        PemraMonolithInfo::Ptr monolith;
    };

protected:
    MultiChannelAudioBuffer::DataProvider::Ptr currentDataProvider;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (XYZSampleMapProvider)
};

} // namespace orvo
