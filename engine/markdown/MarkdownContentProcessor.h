#pragma once

#include "engine/markdown/MarkdownDatabaseHolder.h"
#include "engine/markdown/MarkdownParser.h"

namespace orvo
{

/** Anything that renders or exports the documentation of a holder: the preview, the crawler,
    the updater. It owns the link resolvers and image providers its holder gives it, and hears
    when the holder's database was rebuilt.
*/
class MarkdownContentProcessor  : public MarkdownDatabaseHolder::DatabaseListener
{
public:
    /** Joins the holder's lists only when a derived class or owner adds it as a content
        processor, once it is fully built: a rebuild on another thread calls its virtuals.
    */
    explicit MarkdownContentProcessor (MarkdownDatabaseHolder& holder);
    ~MarkdownContentProcessor() override;

    void databaseWasRebuilt() override {}

    /** Called after the holder gave new resolvers and providers. */
    virtual void resolversUpdated() {}

    virtual MarkdownLink convertLink (const MarkdownLink& link)   { return link; }

    /** Deletes every link resolver and image provider of the processor. */
    void clearResolvers();

    /** Take ownership. */
    void addLinkResolver (MarkdownParser::LinkResolver* resolver);
    void addImageProvider (MarkdownParser::ImageProvider* provider);

    /** Held while the lists change and while they are read on a thread other than the one that
        rebuilds the holder: the updater replaces them on its thread while the message thread
        copies them for a new page.
    */
    const juce::CriticalSection& getResolverLock() const noexcept  { return resolverLock; }

    const juce::OwnedArray<MarkdownParser::LinkResolver>& getLinkResolvers() const noexcept   { return linkResolvers; }
    const juce::OwnedArray<MarkdownParser::ImageProvider>& getImageProviders() const noexcept { return imageProviders; }

    MarkdownDatabaseHolder& getHolder() noexcept                  { return holder; }

private:
    juce::OwnedArray<MarkdownParser::LinkResolver> linkResolvers;
    juce::OwnedArray<MarkdownParser::ImageProvider> imageProviders;
    // Taken inside the holder's callback lock and the message-manager lock, never around them
    // (see the holder for the whole order).
    juce::CriticalSection resolverLock;
    MarkdownDatabaseHolder& holder;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MarkdownContentProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkdownContentProcessor)
};

} // namespace orvo
