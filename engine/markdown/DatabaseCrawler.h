#pragma once

#include "engine/markdown/MarkdownContentProcessor.h"
#include "engine/markdown/MarkdownDataBase.h"
#include "engine/markdown/MarkdownImageProviders.h"
#include "engine/markdown/MarkdownParser.h"

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** The compressed caches of the documentation: "content.dat" holds every page's text and
    "images.dat" every rendered picture, both as zstd frames of a value tree, and "hash.json"
    the hashes of both, by which an updater sees which of them changed.

    The crawler builds the two trees from its holder's database through its resolvers and
    image providers, writes and reads the three files; the two readers let any parser take
    pages and pictures from a cache folder. A crawler lives for one job. Its walks may run on
    a background thread, which asks the resolvers and providers and lays out the exported
    pages under the message manager's lock, and they end at a stop request of that thread.
*/
class DatabaseCrawler  : public MarkdownContentProcessor
{
public:
    class Resolver;
    class Provider;

    /** Where the crawler's messages go; the base forgets them. */
    class Logger
    {
    public:
        virtual ~Logger() = default;
        virtual void logMessage (const juce::String&) {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Logger)
    };

    /** Resolves pages from the holder's documentation folder. */
    explicit DatabaseCrawler (MarkdownDatabaseHolder& holder);
    ~DatabaseCrawler() override;

    /** An owned logger replaces (and deletes) the crawler's own; another is held weakly. */
    void setLogger (Logger* logger, bool owned);
    void logMessage (const juce::String& message);
    void setProgressCounter (std::atomic<double>* counter) noexcept { progress = counter; }

    /** The tree of every page item with its text; nothing when it is valid already. */
    void createContentTree();

    /** The tree of every picture the pages show, each rendered once; nothing when valid. */
    void createImageTree();

    /** Writes "content.dat", with createImages "images.dat" too, and "hash.json". */
    void createDataFiles (const juce::File& folder, bool createImages);

    /** Reads the caches of the folder while a tree is invalid, and adds readers of them. */
    void loadDataFiles (const juce::File& folder);

    /** Writes the pictures of the image tree, built again from the providers in the bright
        style, as files below the export root at their URL paths.
    */
    void createImageFiles (const juce::File& exportRoot);

    /** Writes "template/scripts/toc.json" and "template/scripts/search.json" below the root. */
    void createTocAndSearchFiles (const juce::File& exportRoot);

    /** The pictures of the holder's cached documentation as files below the export root. */
    static void createImagesInHtmlFolder (const juce::File& exportRoot, MarkdownDatabaseHolder& holder,
                                          Logger* logger, std::atomic<double>* progress);

    /** Every page of the holder's cached documentation as an HTML file below the export root,
        wrapped in the templates of its "template" folder, with the table of contents and the
        search files.
    */
    static void createHtmlFilesInHtmlFolder (const juce::File& exportRoot, MarkdownDatabaseHolder& holder,
                                             Logger* logger, std::atomic<double>* progress);

    /** The hash "hash.json" keeps of a file's bytes. */
    static juce::int64 getHashFromFileContent (const juce::File& f);

    const juce::ValueTree& getContentTree() const noexcept      { return contentTree; }
    const juce::ValueTree& getImageTree() const noexcept        { return imageTree; }
    int getNumResolved() const noexcept                         { return numResolved; }
    int getNumUnresolved() const noexcept                       { return numUnresolved; }

    MarkdownStyleData styleData;

    /** One process-wide tree read from a cache file by the first reader that finds it
        invalid; guarded, as readers are made and asked on the message thread and on the
        thread of a documentation update.
    */
    struct SharedCacheTree
    {
        /** Expands the file into the tree unless the tree is valid already. */
        void loadIfInvalid (const juce::File& cacheFile);

        /** The first node, a node before its children, whose "URL" is the text. */
        juce::ValueTree findNodeWithURL (const juce::String& url) const;

        juce::CriticalSection lock;
        juce::ValueTree tree;
    };

    // One type each, so that pages and pictures get trees of their own.
    struct SharedContentTree  : SharedCacheTree {};
    struct SharedImageTree    : SharedCacheTree {};

private:
    bool shouldStop() const;
    void addContentToValueTree (juce::ValueTree node);
    bool addImagesFromContent (const juce::ValueTree& node, float maxWidth);
    void updateProgress();
    /** False when the walk was stopped: it then ends at once. */
    bool createHtmlInternal (const juce::ValueTree& node, bool topLevel);

    juce::File htmlRoot;
    juce::String sectionTitle;

    std::atomic<double>* progress = nullptr;
    int numItems = 0, numDone = 0;
    juce::WeakReference<Logger> externalLogger;
    std::unique_ptr<Logger> ownedLogger;
    juce::ValueTree contentTree, imageTree;
    int numResolved = 0, numUnresolved = 0;
    MarkdownDataBase& database;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DatabaseCrawler)
};

//==============================================================================
/** Supplies page texts from the "content.dat" of a cache folder. */
class DatabaseCrawler::Resolver  : public MarkdownParser::LinkResolver
{
public:
    explicit Resolver (const juce::File& cacheFolder);

    /** The text stored under the link's URL (anchor and extra data ignored). */
    juce::String getContent (const MarkdownLink& link) override;

    /** The link with the type stored under its URL; unchanged when none is. */
    MarkdownLink resolveLinkType (const MarkdownLink& link) override;

    LinkResolver* clone (MarkdownParser*) const override    { return new Resolver (cacheFolder); }
    juce::Identifier getId() const override                 { return "CompressedDatabaseResolver"; }
    int getPriority() const override                        { return 4; }

private:
    juce::File cacheFolder;
    juce::SharedResourcePointer<SharedContentTree> sharedContentTree;
};

//==============================================================================
/** Supplies pictures from the "images.dat" of a cache folder. */
class DatabaseCrawler::Provider  : public MarkdownParser::ImageProvider
{
public:
    Provider (const juce::File& cacheFolder, MarkdownParser* parser);

    int getPriority() const override                                 { return 4; }
    juce::Image getImage (const MarkdownLink& link, float width) override;
    ImageProvider* clone (MarkdownParser* newParser) const override  { return new Provider (cacheFolder, newParser); }
    juce::Identifier getId() const override                          { return "DatabaseImageProvider"; }

private:
    juce::File cacheFolder;
    juce::SharedResourcePointer<SharedImageTree> sharedImageTree;
};

} // namespace orvo
