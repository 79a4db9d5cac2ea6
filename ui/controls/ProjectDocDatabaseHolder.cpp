#include "ui/controls/ProjectDocDatabaseHolder.h"

#include "engine/main_controller/MainController.h"
#include "engine/project/files/FrontendHandler.h"
#include "tools/docs/DatabaseCrawler.h"
#include "tools/docs/DirectoryItemGenerator.h"
#include "tools/docs/MarkdownContentProcessor.h"
#include "tools/docs/MarkdownImageProviders.h"
#include "tools/docs/MarkdownLinkResolvers.h"

namespace orvo
{

namespace
{
    // The framework's documentation colour, given to pages without a colour of their own.
    const juce::Colour documentationColour (0xFF3A6666);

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
    };
}

//==============================================================================
ProjectDocDatabaseHolder::ProjectDocDatabaseHolder (MainController* mc)
    : ControlledObject (mc)
{
    // The instrument's pages carry no content footer.
    getDatabase().setCreateFooter (false);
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
void ProjectDocDatabaseHolder::setProjectURL (const juce::URL& newURL)
{
    // Address text, post data, parameters and files to upload all take part.
    if (baseURL == newURL)
        return;

    baseURL = newURL;

    // The previous update stops before the new one starts, so that two never write the
    // same cache files.
    currentUpdater.reset();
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

    f (root);

    for (auto* child : root->getChildren())
        callRecursive (child, f);
}

} // namespace orvo
