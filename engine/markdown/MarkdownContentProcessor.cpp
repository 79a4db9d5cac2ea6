/*
 * Keeps a documentation holder's link resolvers and image providers in two priority-sorted lists,
 * each change made under one lock, and leaves the holder before they go.
 */
#include "engine/markdown/MarkdownContentProcessor.h"

#include "engine/markdown/MarkdownImageProviders.h"

namespace orvo
{

MarkdownContentProcessor::MarkdownContentProcessor (MarkdownDatabaseHolder& h)
    : holder (h)
{
}

MarkdownContentProcessor::~MarkdownContentProcessor()
{
    // Comes before the lists are emptied, so the holder is told while this object is still whole.
    holder.detachContentProcessor (this);
    clearResolvers();
}

void MarkdownContentProcessor::clearResolvers()
{
    const juce::ScopedLock sl (resolverLock);
    linkResolvers.clear();
    imageProviders.clear();
}

void MarkdownContentProcessor::addLinkResolver (MarkdownParser::LinkResolver* resolver)
{
    const juce::ScopedLock sl (resolverLock);
    MarkdownParser::insertSortedByPriority (linkResolvers, resolver);
}

void MarkdownContentProcessor::addImageProvider (MarkdownParser::ImageProvider* provider)
{
    const juce::ScopedLock sl (resolverLock);
    MarkdownParser::insertSortedByPriority (imageProviders, provider);
}

} // namespace orvo
