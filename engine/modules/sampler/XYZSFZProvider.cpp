/*
 * Turns a reference holding an SFZ path into multi-sample items. parse imports the file as a
 * sample map and hands it to the base class, whose sample requests come back to the SFZFileLoader
 * made for that file, which confines them to the file's folder.
 */
#include "engine/modules/sampler/XYZSFZProvider.h"

#include "engine/modules/sampler/SfzImporter.h"
#include "engine/modules/sampler/SfzPreprocessor.h"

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
    // A reference without the wildcard gives an empty path here, which the next test refuses.
    const auto path = reference.fromFirstOccurrenceOf (getWildcard(), false, false);

    if (! juce::File::isAbsolutePath (path))
        return false;

    const juce::File sfzFile (path);
    // The loader must be in place before loadItemsFromTree runs, since getDataProvider() hands it
    // out for the samples.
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
    // Only files inside the SFZ file's folder: the importer names them by absolute path, and
    // a name that climbs out with ".." or points elsewhere must not read foreign files.
    const auto folder = sfzFile.getParentDirectory();
    auto name = reference;

    if (juce::File::isAbsolutePath (reference))
    {
        // The trailing separator keeps a sibling folder from matching: "/kits/piano2/a.wav" does
        // not start with "/kits/piano/". From "/kits/piano/wav/c3.wav" the name "wav/c3.wav"
        // remains, and findFileInside still checks it for ".." steps.
        const auto folderPath = juce::File::addTrailingSeparator (folder.getFullPathName());

        if (! reference.startsWith (folderPath))
            return {};

        name = reference.substring (folderPath.length());
    }

    return SfzPreprocessor::findFileInside (folder, name);
}

//==============================================================================
void registerSampleSetProviders (MultiChannelAudioBuffer& buffer, MainController* mc)
{
    // The factories keep the bare controller pointer, so the controller must outlive their last
    // use.
    buffer.registerXYZProvider (XYZSampleMapProvider::getStaticId(), [mc] { return new XYZSampleMapProvider (mc); });
    buffer.registerXYZProvider (XYZSFZProvider::getStaticId(), [mc] { return new XYZSFZProvider (mc); });
}

} // namespace orvo
