#pragma once

#include "engine/main_controller/ControlledObject.h"
#include "engine/markdown/DocUpdater.h"
#include "engine/markdown/MarkdownGlobalPathProvider.h"
#include "engine/markdown/MarkdownDatabaseHolder.h"
#include "engine/markdown/MarkdownHelpButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvo
{

/** The documentation of the instrument itself: its pages and their cache live in the
    "Documentation" folder of the product's application-data folder, always read from the
    downloaded cache, and updated from the server address the project names.

    The main controller owns one, made on first use through the hooks this class installs.
*/
class ProjectDocDatabaseHolder  : public MarkdownDatabaseHolder,
                                  public ControlledObject
{
public:
    explicit ProjectDocDatabaseHolder (MainController* mc);
    ~ProjectDocDatabaseHolder() override;

    /** Lets every main controller create its documentation holder of this class. */
    static void installControllerHooks();

    //==============================================================================
    /** The stored server address (empty until one is set). */
    juce::URL getBaseURL() const override                   { return baseURL; }

    /** A default resolver first, then the cache folder's page and picture readers, and the
        icons of the shared path factories.
    */
    void registerContentProcessor (MarkdownContentProcessor* processor) override;

    /** None: the database comes from the cache. */
    void registerItemGenerators() override;

    /** The "Documentation" folder of the application-data folder. */
    juce::File getCachedDocFolder() const override;

    /** The folder given with setProjectDocRoot, else the same folder as the cache. */
    juce::File getDatabaseRootDirectory() const override
    {
        return projectDocRoot != juce::File() ? projectDocRoot : getCachedDocFolder();
    }

    /** The folder of the project's own pages; the default file goes back to the cache folder. */
    void setProjectDocRoot (const juce::File& root)         { projectDocRoot = root; }

    bool shouldUseCachedData() const override               { return true; }

    //==============================================================================
    /** Stores an address that differs in any part from the stored one and starts an update
        for it; an equal address changes nothing.
    */
    void setProjectURL (const juce::URL& newURL);

    /** The updater of the last address change, or null. */
    DocUpdater* getCurrentUpdater() const noexcept          { return currentUpdater.get(); }

    //==============================================================================
    /** Where the holder's documentation comes from, taken as one copy: the server address
        without its parameters, the pages' folder, the address's parameter names and values
        (in the same order), and whether the pages are read from the downloaded cache.
    */
    struct DocumentationSettings
    {
        juce::String address;
        juce::File rootDirectory;
        juce::StringArray parameterNames;
        juce::StringArray parameterValues;
        bool usesCachedData = true;
    };

    /** A copy of the settings as they are now; later changes of the holder leave it alone. */
    virtual DocumentationSettings getDocumentationSettings() const;

    //==============================================================================
    /** Gives a help button its text: its parser (made when missing) gets the text, the
        placeholder image provider and the button's style, and parses.
    */
    static void setHelpText (MarkdownHelpButton& button, const juce::String& markdownText);

    /** Calls the function with the component and then, depth first, with each descendant in
        child order.
    */
    static void callRecursive (juce::Component* root, const std::function<void (juce::Component*)>& f);

    static inline const juce::String documentationFolderName { "Documentation" };

private:
    // Holds the shared icon list, with the processor icons in it, as long as the holder lives.
    juce::SharedResourcePointer<MarkdownParser::GlobalPathProvider::Factories> iconFactories;

    juce::URL baseURL;
    juce::File projectDocRoot;
    std::unique_ptr<DocUpdater> currentUpdater;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectDocDatabaseHolder)
};

} // namespace orvo
