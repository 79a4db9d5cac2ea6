#include "ui/controls/ProjectDocDatabaseHolder.h"

#include "engine/main_controller/MainController.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/markdown/DatabaseCrawler.h"
#include "engine/markdown/DirectoryItemGenerator.h"
#include "engine/markdown/MarkdownContentProcessor.h"
#include "engine/markdown/MarkdownImageProviders.h"
#include "engine/markdown/MarkdownLinkResolvers.h"
#include "ui/data_editors/ChainBarPathFactory.h"

namespace orvo
{

namespace
{
    // The framework's documentation colour, given to pages without a colour of their own.
    const juce::Colour documentationColour (0xFF3A6666);

    /** juce::URL's own comparison in every part (address, post data, parameters, files to
        upload), without its memcmp of two empty post-data blocks, which passes null pointers:
        the rest is compared on copies that carry the same one-byte post data.
    */
    bool isSameAddress (const juce::URL& a, const juce::URL& b)
    {
        const auto& dataA = a.getPostDataAsMemoryBlock();
        const auto& dataB = b.getPostDataAsMemoryBlock();

        if (dataA.getSize() != dataB.getSize())
            return false;

        if (dataA.getSize() > 0 && dataA != dataB)
            return false;

        const juce::MemoryBlock marker ("x", 1);
        return a.withPOSTData (marker) == b.withPOSTData (marker);
    }

    struct ProjectDocControllerHooks  : public MainController::ProjectDocHooks
    {
        std::unique_ptr<MarkdownDatabaseHolder> createProjectDocHolder (MainController& mc) const override
        {
            return std::make_unique<ProjectDocDatabaseHolder> (&mc);
        }

        void setProjectDocBaseURL (MarkdownDatabaseHolder& holder, const juce::URL& url) const override
        {
            if (auto* projectHolder = dynamic_cast<ProjectDocDatabaseHolder*> (&holder))
                projectHolder->setProjectURL (url);
        }

        void setProjectDocRoot (MarkdownDatabaseHolder& holder, const juce::File& root) const override
        {
            if (auto* projectHolder = dynamic_cast<ProjectDocDatabaseHolder*> (&holder))
                projectHolder->setProjectDocRoot (root);
        }
    };
}

//==============================================================================
ProjectDocDatabaseHolder::ProjectDocDatabaseHolder (MainController* mc)
    : ControlledObject (mc)
{
    // The instrument's pages carry no content footer.
    getDatabase().setCreateFooter (false);

    // Pages show the processor icons through their icon links. The list is filled here, on
    // the message thread before any rebuild, because rebuilding threads read it.
    auto& factories = iconFactories->factories;
    const auto processorIconsId = ChainBarPathFactory().getId();
    bool present = false;

    for (auto* f : factories)
        present = present || f->getId() == processorIconsId;

    if (! present)
        factories.add (new ChainBarPathFactory());
}

ProjectDocDatabaseHolder::~ProjectDocDatabaseHolder()
{
    // The updater uses this holder from its thread: it stops while the holder is whole.
    currentUpdater.reset();
}

void ProjectDocDatabaseHolder::installControllerHooks()
{
    static const ProjectDocControllerHooks hooks;
    MainController::setProjectDocHooks (&hooks);
}

//==============================================================================
void ProjectDocDatabaseHolder::registerContentProcessor (MarkdownContentProcessor* processor)
{
    processor->addLinkResolver (new MarkdownParser::DefaultLinkResolver (nullptr));

    if (shouldUseCachedData())
    {
        const auto cacheFolder = getCachedDocFolder();
        processor->addLinkResolver (new DatabaseCrawler::Resolver (cacheFolder));
        processor->addImageProvider (new DatabaseCrawler::Provider (cacheFolder, nullptr));
    }
    else
    {
        const auto root = getDatabaseRootDirectory();
        processor->addLinkResolver (new MarkdownParser::FileLinkResolver (root));
        processor->addImageProvider (new MarkdownParser::FileBasedImageProvider (nullptr, root));
        processor->addImageProvider (new MarkdownParser::URLImageProvider (root.getChildFile ("images/web/"), nullptr));
    }

    processor->addImageProvider (new MarkdownParser::GlobalPathProvider (nullptr));
}

void ProjectDocDatabaseHolder::registerItemGenerators()
{
    if (shouldUseCachedData())
        return;

    addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (getDatabaseRootDirectory(), documentationColour));
}

juce::File ProjectDocDatabaseHolder::getCachedDocFolder() const
{
    return FrontendHandler::getAppDataDirectory().getChildFile (documentationFolderName);
}

//==============================================================================
ProjectDocDatabaseHolder::DocumentationSettings ProjectDocDatabaseHolder::getDocumentationSettings() const
{
    DocumentationSettings settings;
    settings.address = baseURL.toString (false);
    settings.rootDirectory = getDatabaseRootDirectory();
    settings.parameterNames = baseURL.getParameterNames();
    settings.parameterValues = baseURL.getParameterValues();
    settings.usesCachedData = shouldUseCachedData();
    return settings;
}

void ProjectDocDatabaseHolder::setProjectURL (const juce::URL& newURL)
{
    // Address text, post data, parameters and files to upload all take part.
    if (isSameAddress (baseURL, newURL))
        return;

    // The previous update stops first: its thread reads the address, and two updates must
    // never write the same cache files.
    currentUpdater.reset();

    // Moved from a copy: JUCE's copy assignment of an empty post-data block passes a null
    // pointer to memcpy.
    baseURL = juce::URL (newURL);
    currentUpdater = DocUpdater::checkForUpdates (*this);
}

//==============================================================================
void ProjectDocDatabaseHolder::setHelpText (MarkdownHelpButton& button, const juce::String& markdownText)
{
    button.setHelpText (markdownText);
}

void ProjectDocDatabaseHolder::callRecursive (juce::Component* root, const std::function<void (juce::Component*)>& f)
{
    if (root == nullptr)
        return;

    // The function may delete or add components (a look-and-feel change rebuilds some
    // widgets): the children are taken before and each is visited only while it lives.
    const juce::Component::SafePointer<juce::Component> safeRoot (root);
    f (root);

    if (safeRoot == nullptr)
        return;

    juce::Array<juce::Component::SafePointer<juce::Component>> children;

    for (auto* child : root->getChildren())
        children.add (child);

    for (auto& child : children)
        if (child != nullptr)
            callRecursive (child.getComponent(), f);
}

} // namespace orvo
