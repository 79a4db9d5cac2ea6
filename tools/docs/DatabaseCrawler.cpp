/*
 * Answers requests for documentation pages and pictures from value trees expanded out of a cache
 * folder. Making a Resolver or Provider loads the tree for its kind if no valid one is there; each
 * request then turns the link into a URL string and searches that tree. Readers of one kind share
 * a single tree, whose lock covers both loading and searching.
 */
#include "tools/docs/DatabaseCrawler.h"

#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/graphics/ImageLoading.h"
#include "engine/foundation/helpers/XmlReader.h"
#include "tools/docs/DocumentationCacheFiles.h"

namespace orvo
{

namespace CacheTreeIds
{
    static const juce::Identifier url ("URL");
    static const juce::Identifier content ("Content");
    static const juce::Identifier linkType ("LinkType");
    static const juce::Identifier data ("Data");

}

namespace
{
    // Walks the whole tree in the worst case; an invalid tree as the result means that no node
    // matched.
    juce::ValueTree findDepthFirst (const juce::ValueTree& node, const juce::String& url)
    {
        if (node[CacheTreeIds::url].toString() == url)
            return node;

        for (const auto& child : node)
        {
            auto found = findDepthFirst (child, url);

            if (found.isValid())
                return found;
        }

        return {};
    }
}

//==============================================================================
void DatabaseCrawler::SharedCacheTree::loadIfInvalid (const juce::File& cacheFile)
{
    // Held during the whole expansion, so a second reader waits and then finds the tree valid
    // instead of expanding the file again.
    const juce::ScopedLock sl (lock);

    if (tree.isValid() || ! cacheFile.existsAsFile())
        return;

    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (2, DocumentationCacheFiles::compressionLevel);
    juce::ValueTree loaded;

    // Expanding into a local tree leaves the shared one invalid after a failure, so the next
    // reader made tries again.
    if (compressor.expand (cacheFile, loaded).wasOk())
        tree = loaded;
}

juce::ValueTree DatabaseCrawler::SharedCacheTree::findNodeWithURL (const juce::String& url) const
{
    const juce::ScopedLock sl (lock);

    if (! tree.isValid())
        return {};

    // The result refers to a node of the shared tree and is not a copy of it.
    return findDepthFirst (tree, url);
}

//==============================================================================
DatabaseCrawler::Resolver::Resolver (const juce::File& folder)
    : cacheFolder (folder)
{
    sharedContentTree->loadIfInvalid (cacheFolder.getChildFile (DocumentationCacheFiles::content));
}

juce::String DatabaseCrawler::Resolver::getContent (const MarkdownLink& link)
{
    const auto node = sharedContentTree->findNodeWithURL (link.toString (MarkdownLink::Format::SanitizedUrl));
    // A page that was not found gives an empty string, because an invalid tree returns a void
    // value for any property.
    return node[CacheTreeIds::content].toString();
}

MarkdownLink DatabaseCrawler::Resolver::resolveLinkType (const MarkdownLink& link)
{
    const auto node = sharedContentTree->findNodeWithURL (link.toString (MarkdownLink::Format::SanitizedUrl));

    if (! node.isValid())
        return link;

    const int storedType = (int) node[CacheTreeIds::linkType];
    auto copy = link;

    // A stored number outside the enum is ignored, and the copy keeps the type the link came with.
    if (juce::isPositiveAndBelow (storedType, (int) MarkdownLink::numTypes))
        copy.setType ((MarkdownLink::Type) storedType);

    return copy;
}

//==============================================================================
DatabaseCrawler::Provider::Provider (const juce::File& folder, MarkdownParser* parser)
    : ImageProvider (parser),
      cacheFolder (folder)
{
    sharedImageTree->loadIfInvalid (cacheFolder.getChildFile (DocumentationCacheFiles::images));
}

juce::Image DatabaseCrawler::Provider::getImage (const MarkdownLink& link, float width)
{
    updateWidthFromURL (link, width);

    // Unlike the page lookups, this one keeps the anchor, so links that differ only there ask for
    // different nodes.
    const auto node = sharedImageTree->findNodeWithURL (link.toString (MarkdownLink::Format::UrlWithAnchor));

    if (! node.isValid())
        return {};

    // The pointer is null when the property is missing or holds something other than binary data.
    const auto* block = node[CacheTreeIds::data].getBinaryData();

    if (block == nullptr || block->isEmpty())
        return {};

    juce::Image image;

    // SVG pictures are stored as XML text and drawn at the requested width; the others are encoded
    // image bytes. If parsing or drawing fails, the image stays null.
    if (link.getType() == MarkdownLink::SVGImage)
    {
        if (auto xml = XmlReader::parse (block->toString()))
            if (auto drawable = juce::Drawable::createFromSVG (*xml))
                image = MarkdownParser::FileBasedImageProvider::createImageFromSvg (drawable.get(), width);
    }
    else
    {
        image = ImageLoading::loadFrom (block->getData(), block->getSize());
    }

    return resizeImageToFit (image, width);
}

} // namespace orvo
