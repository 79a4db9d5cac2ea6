#include "engine/project/files/ProjectHandler.h"

#include "engine/foundation/helpers/XmlReader.h"
#include "engine/project/ui/MessageWithIcon.h"

namespace orvo
{

namespace
{
    const juce::Identifier sampleMapIdProperty ("ID");
    constexpr const char* sampleMapPatterns = "*.xml;*.XML";
}

ProjectHandler::ProjectHandler (MainController* mc)
    : FileHandlerBase (mc)
{
}

ProjectHandler::~ProjectHandler() = default;

juce::File ProjectHandler::getRootFolder() const
{
    const juce::ScopedLock sl (lock);
    return root;
}

void ProjectHandler::setWorkingProject (const juce::File& projectFolder)
{
    const juce::ScopedLock sl (lock);
    root = projectFolder;
}

juce::String ProjectHandler::getDefaultUserPresetName() const
{
    const juce::ScopedLock sl (lock);
    return defaultUserPreset;
}

void ProjectHandler::setDefaultUserPresetName (const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    defaultUserPreset = name;
}

//==============================================================================
juce::String ProjectHandler::getExpectedSampleMapId (const juce::File& sampleMapFile) const
{
    const auto folder = getSubDirectory (SampleMaps);
    return sampleMapFile.withFileExtension ({}).getRelativePathFrom (folder).replaceCharacter ('\\', '/');
}

juce::Result ProjectHandler::checkSampleMapIds()
{
    const auto folder = getSubDirectory (SampleMaps);

    if (! folder.isDirectory())
        return juce::Result::ok();

    auto files = folder.findChildFiles (juce::File::findFiles, true, sampleMapPatterns);
    files.sort();

    for (const auto& f : files)
    {
        auto xml = XmlReader::parse (f);

        if (xml == nullptr)
            continue;

        const auto id = xml->getStringAttribute (sampleMapIdProperty.toString());

        if (id != getExpectedSampleMapId (f))
        {
            const auto message = "The SampleMap " + id + " does not have the correct ID";
            MessageWithIcon::showMessageWindow (mismatchingIdTitle, message, MessageWithIcon::Error);
            return juce::Result::fail (message);
        }
    }

    return juce::Result::ok();
}

} // namespace orvo
