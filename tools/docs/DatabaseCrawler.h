#pragma once

#include "tools/docs/MarkdownImageProviders.h"
#include "tools/docs/MarkdownParser.h"

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** The compressed caches of the documentation: "content.dat" holds every page's text and
    "images.dat" every rendered picture, both as zstd frames of a value tree.

    Here are the two readers that let any parser take pages and pictures from a cache folder;
    the crawler that writes the caches is not part of this tree yet.
*/
struct DatabaseCrawler
{
    class Resolver;
    class Provider;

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
