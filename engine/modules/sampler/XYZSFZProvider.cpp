#include "engine/modules/sampler/XYZSFZProvider.h"

#include "engine/modules/sampler/SfzImporter.h"

namespace orvo
{

XYZSFZProvider::XYZSFZProvider (MainController* mc)
    : XYZSampleMapProvider (mc)
{
}

XYZSFZProvider::~XYZSFZProvider()
{
    masterReference.clear();
}

bool XYZSFZProvider::parse (const juce::String& reference, juce::Array<MultiChannelAudioBuffer::XYZItem>& items)
{
    const auto path = reference.fromFirstOccurrenceOf (getWildcard(), false, false);

    if (! juce::File::isAbsolutePath (path))
        return false;

    const juce::File sfzFile (path);
    sfzLoader = new SFZFileLoader (sfzFile);

    juce::ValueTree map;

    try
    {
        map = SfzImporter (sfzFile, nullptr).importSfz();
    }
    catch (const SfzImporter::SfzParsingError&)
    {
        return false;
    }

    if (! map.isValid())
        return false;

    // The samples load through getDataProvider(), the SFZ loader.
    loadItemsFromTree (map, items);
    return true;
}

//==============================================================================
XYZSFZProvider::SFZFileLoader::SFZFileLoader (const juce::File& sfzFileToUse)
    : sfzFile (sfzFileToUse)
{
    afm.registerBasicFormats();
}

MultiChannelAudioBuffer::SampleReference::Ptr XYZSFZProvider::SFZFileLoader::loadFile (const juce::String& reference)
{
    return loadAbsoluteFile (parseFileReference (reference), reference);
}

juce::File XYZSFZProvider::SFZFileLoader::parseFileReference (const juce::String& reference)
{
    return sfzFile.getParentDirectory().getChildFile (reference);
}

//==============================================================================
void registerSampleSetProviders (MultiChannelAudioBuffer& buffer, MainController* mc)
{
    buffer.registerXYZProvider (XYZSampleMapProvider::getStaticId(), [mc] { return new XYZSampleMapProvider (mc); });
    buffer.registerXYZProvider (XYZSFZProvider::getStaticId(), [mc] { return new XYZSFZProvider (mc); });
}

} // namespace orvo
