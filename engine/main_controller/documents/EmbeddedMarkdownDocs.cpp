#include "engine/main_controller/documents/EmbeddedMarkdownDocs.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"

namespace orvo
{

namespace MarkdownIds
{
    static const juce::Identifier markdownContent ("MarkdownContent");
    static const juce::Identifier id ("ID");
    static const juce::Identifier content ("Content");

    static const juce::String projectFolderWildcard ("{PROJECT_FOLDER}");
}

EmbeddedMarkdownDocs::EmbeddedMarkdownDocs() = default;
EmbeddedMarkdownDocs::~EmbeddedMarkdownDocs() = default;

void EmbeddedMarkdownDocs::setEmbeddedMarkdownDocs (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;

    const juce::ScopedLock sl (lock);
    markdownDocs = tree;
}

juce::String EmbeddedMarkdownDocs::getEmbeddedMarkdownContent (const juce::String& reference) const
{
    const juce::ScopedLock sl (lock);

    for (const auto child : markdownDocs)
        if (child.getProperty (MarkdownIds::id).toString().replaceCharacter ('\\', '/') == reference)
            return child.getProperty (MarkdownIds::content).toString();

    return {};
}

juce::ValueTree EmbeddedMarkdownDocs::createEmbeddedMarkdownDocs (const juce::File& scriptFolder)
{
    juce::ValueTree docs (markdownDocsId);

    if (! scriptFolder.isDirectory())
        return docs;

    for (const auto& f : scriptFolder.findChildFiles (juce::File::findFiles, true, "*.md"))
    {
        if (f.getFileName().startsWithChar ('.'))
            continue;

        juce::ValueTree page (MarkdownIds::markdownContent);
        page.setProperty (MarkdownIds::id, MarkdownIds::projectFolderWildcard + f.getRelativePathFrom (scriptFolder), nullptr);
        page.setProperty (MarkdownIds::content, f.loadFileAsString(), nullptr);
        docs.appendChild (page, nullptr);
    }

    return docs;
}

juce::ValueTree EmbeddedMarkdownDocs::createEmbeddedMarkdownDocs (MainController& mc)
{
    return createEmbeddedMarkdownDocs (mc.getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::Scripts));
}

} // namespace orvo
