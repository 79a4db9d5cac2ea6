/*
 * Walks the documentation database and turns it into a compressed cache of page texts and
 * pictures, or into a folder of HTML pages, image files and search data. createDataFiles builds
 * the content tree, then collects the images its texts name, and last hashes the written files.
 * The HTML export starts from loadDataFiles and works on the cached trees. The walks may run on a
 * background thread: they take the message manager lock step by step and end early once that
 * thread is asked to exit. Resolver and Provider answer lookups from the cached files through
 * shared trees.
 */
#include "engine/markdown/DatabaseCrawler.h"

#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/graphics/ImageLoading.h"
#include "engine/foundation/graphics/SvgReader.h"
#include "engine/foundation/threading/ExitAwareMessageManagerLock.h"
#include "engine/markdown/DocumentationCacheFiles.h"
#include "engine/markdown/Markdown2HtmlConverter.h"
#include "engine/markdown/MarkdownDatabaseHolder.h"
#include "engine/markdown/MarkdownElements.h"
#include "engine/markdown/MarkdownGlobalPathProvider.h"
#include "engine/markdown/MarkdownLinkResolvers.h"
#include "engine/markdown/MarkdownRenderer.h"

namespace orvo
{

namespace CacheTreeIds
{
    // These names are part of the cache format: they are written into the content and image files
    // and looked up again after loading, so a renamed one no longer finds its values in existing
    // files.
    static const juce::Identifier url ("URL");
    static const juce::Identifier content ("Content");
    static const juce::Identifier linkType ("LinkType");
    static const juce::Identifier data ("Data");
    static const juce::Identifier filePath ("FilePath");
    static const juce::Identifier images ("Images");
    static const juce::Identifier image ("Image");
}

namespace CacheHashIds
{
    static const juce::Identifier content ("content-hash");
    static const juce::Identifier images ("image-hash");
}

namespace
{
    // Tests a node before its children and returns the first match, so of two nodes with the same
    // URL the one earlier in the tree wins. An invalid tree means that nothing matched.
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
DatabaseCrawler::DatabaseCrawler (MarkdownDatabaseHolder& h)
    : MarkdownContentProcessor (h),
      ownedLogger (std::make_unique<Logger>()),
      database (h.getDatabase())
{
    addLinkResolver (new MarkdownParser::FolderTocCreator (h.getDatabaseRootDirectory()));
    addLinkResolver (new MarkdownParser::FileLinkResolver (h.getDatabaseRootDirectory()));

    // Icon links of the pages are cached as pictures drawn from the shared icon list.
    addImageProvider (new MarkdownParser::GlobalPathProvider (nullptr));
}

DatabaseCrawler::~DatabaseCrawler()
{
    // Done in the destructor's body, while all members still exist, so the holder lets go of a
    // processor that is still whole.
    getHolder().detachContentProcessor (this);
}

void DatabaseCrawler::setLogger (Logger* logger, bool owned)
{
    // The two loggers are independent: setting an external one leaves the owned one in place, and
    // logMessage then writes to both. Passing null with owned set silences the built-in one.
    if (owned)
        ownedLogger.reset (logger);
    else
        externalLogger = logger;
}

void DatabaseCrawler::logMessage (const juce::String& message)
{
    if (ownedLogger != nullptr)
        ownedLogger->logMessage (message);

    if (auto* l = externalLogger.get())
        l->logMessage (message);
}

bool DatabaseCrawler::shouldStop() const
{
    // The exit flag belongs to the current juce::Thread. On the message thread this is always
    // false, so a crawl started there runs to its end.
    return ! juce::MessageManager::getInstance()->isThisTheMessageThread() && juce::Thread::currentThreadShouldExit();
}

void DatabaseCrawler::updateProgress()
{
    // The check for zero items prevents a division by zero before a crawl has counted its pages.
    // With 25 of 100 items done the counter reads 0.25.
    if (progress != nullptr && numItems > 0)
        *progress = (double) numDone / (double) numItems;
}

void DatabaseCrawler::createContentTree()
{
    // A tree that was built or loaded from the cache before is kept, so a second call neither
    // crawls nor counts again.
    if (contentTree.isValid())
        return;

    numItems = database.getFlatList().size();

    {
        // A rebuild on another thread may move a new tree in meanwhile.
        const juce::ScopedLock sl (database.getContentLock());
        contentTree = database.getRootItem().createValueTree();
    }

    addContentToValueTree (contentTree);

    {
        // The resolvers are told even when the walk was cut short, so whatever they do at the end
        // of a crawl is not left out.
        const juce::ScopedLock rl (getResolverLock());

        for (auto* r : getLinkResolvers())
            r->resolvingFinished();
    }

    logMessage ("Resolved URLs: " + juce::String (numResolved));
    logMessage ("unresolved URLs: " + juce::String (numUnresolved));
}

// A ValueTree is a handle to shared data: although the node is passed by value, the properties set
// here land in contentTree. Each page is resolved before its children.
void DatabaseCrawler::addContentToValueTree (juce::ValueTree node)
{
    if (shouldStop())
        return;

    ++numDone;
    updateProgress();

    const auto root = getHolder().getDatabaseRootDirectory();
    MarkdownLink link (root, node[CacheTreeIds::url].toString());
    const int type = DocumentationCacheFiles::readInt (node[CacheTreeIds::linkType], 0);

    // Only numbers from 0 to numTypes - 1 are cast to the enum; with any other value the link
    // keeps the type it got from its URL.
    if (juce::isPositiveAndBelow (type, (int) MarkdownLink::numTypes))
        link.setType ((MarkdownLink::Type) type);

    // A section inside a page: its page carries the text.
    if (link.toString (MarkdownLink::Format::AnchorWithoutHash).isNotEmpty())
        return;

    // The root item names no page: nothing to resolve, but its children are visited.
    if (node[CacheTreeIds::url].toString().isEmpty())
    {
        for (auto child : node)
            addContentToValueTree (child);

        return;
    }

    node.setProperty (CacheTreeIds::filePath, link.toFile (MarkdownLink::ContentFile, root).getRelativePathFrom (root), nullptr);
    // The type is stored as the enum's number, so reordering MarkdownLink::Type changes the
    // meaning of cache files already written.
    node.setProperty (CacheTreeIds::linkType, type, nullptr);

    // A rebuild on the message thread or another may replace the resolvers between two steps,
    // so each step looks its resolver up again by index under both locks.
    for (int i = 0;; ++i)
    {
        if (shouldStop())
            return;

        juce::String text;

        {
            // The message manager lock comes first and the resolver lock second, as in the image
            // and HTML steps. Taking them the other way round here could deadlock against those.
            // Both are released after each resolver, so the interface is held up for one lookup at
            // a time.
            const ExitAwareMessageManagerLock mm;

            if (! mm.lockWasGained())
                return;

            const juce::ScopedLock rl (getResolverLock());
            // A null entry means that the resolvers are used up: with two of them, indices 0 and 1
            // are asked and index 2 ends the loop.
            auto* r = getLinkResolvers()[i];

            if (r == nullptr)
                break;

            text = r->getContent (link);
        }

        // The first resolver that returns text wins and later ones are not asked, so their order
        // in the list decides between two that both know a link.
        if (text.isNotEmpty())
        {
            node.setProperty (CacheTreeIds::content, text, nullptr);
            ++numResolved;
            break;
        }
    }

    // A page without text is logged and counted but stays in the tree, and its children are still
    // visited.
    if (! node.hasProperty (CacheTreeIds::content))
    {
        logMessage ("Can't resolve URL " + link.toString (MarkdownLink::Format::Everything));
        ++numUnresolved;
    }

    for (auto child : node)
        addContentToValueTree (child);
}

void DatabaseCrawler::createImageTree()
{
    if (imageTree.isValid())
        return;

    // The root is made valid before the walk, so a crawl that finds no image still leaves a valid,
    // empty tree, and the next call returns at once.
    imageTree = juce::ValueTree (CacheTreeIds::images);

    if (progress != nullptr)
        *progress = 0.0;

    // The image pass walks the same content tree from the start, so the count begins again while
    // numItems stays as it was.
    numDone = 0;
    addImagesFromContent (contentTree, 1000.0f);
}

// Adds the images that this node's text names to imageTree, then does the same for its children.
// False means an invalid node, a stop request or a message manager lock that was not gained.
bool DatabaseCrawler::addImagesFromContent (const juce::ValueTree& node, float maxWidth)
{
    if (shouldStop() || ! node.isValid())
        return false;

    updateProgress();
    ++numDone;

    const auto text = node[CacheTreeIds::content].toString();

    if (text.isNotEmpty())
    {
        const auto root = getHolder().getDatabaseRootDirectory();
        std::unique_ptr<MarkdownRenderer> renderer;

        {
            const ExitAwareMessageManagerLock mm;

            if (! mm.lockWasGained())
                return false;

            renderer = std::make_unique<MarkdownRenderer> ("");
            renderer->setStyleData (styleData);
            renderer->setDatabaseHolder (&getHolder());

            const juce::ScopedLock rl (getResolverLock());

            // The renderer works with its own clones of the providers, so the resolver lock is
            // needed only while they are copied and not for each image below.
            for (auto* p : getImageProviders())
                renderer->setImageProvider (p->clone (renderer.get()));

            renderer->setNewText (text);
        }

        // A crawl told to stop may be stopped by the message thread, which then waits for it
        // and never grants the lock: the renderer is then left to the message thread.
        const auto deleteRenderer = [&renderer]
        {
            const ExitAwareMessageManagerLock mm;

            // With the lock the renderer is deleted right here. Without it, release() gives the
            // pointer to the posted function, and the unique_ptr has nothing left to delete at the
            // end of the scope.
            if (mm.lockWasGained())
                renderer.reset();
            else
                juce::MessageManager::callAsync ([r = renderer.release()] { delete r; });
        };

        for (const auto& imageLink : renderer->getImageLinks())
        {
            if (shouldStop())
            {
                deleteRenderer();
                return false;
            }

            const auto link = imageLink.withRoot (root, true);
            // Provider::getImage searches with the same URL format; a change to one must be made
            // to the other, or cached images are no longer found.
            const auto key = link.toString (MarkdownLink::Format::UrlWithAnchor);

            // An image used on several pages is resolved and stored once. One that could not be
            // resolved leaves no entry and is tried again for the next page that names it.
            if (imageTree.getChildWithProperty (CacheTreeIds::url, key).isValid())
                continue;

            juce::Image img;

            {
                const ExitAwareMessageManagerLock mm;

                // Leaves the loop rather than the method, so that deleteRenderer below still runs.
                if (! mm.lockWasGained())
                    break;

                img = renderer->resolveImage (link, maxWidth);
            }

            if (! img.isValid())
                continue;

            logMessage ("Writing image " + key);
            juce::ValueTree child (CacheTreeIds::image);
            child.setProperty (CacheTreeIds::url, key, nullptr);

            const auto type = link.getType();

            // Links of other types get an entry with a URL but no data. createImageFiles skips
            // such an entry, and Provider::getImage answers an invalid image for it.
            if (type == MarkdownLink::WebContent || type == MarkdownLink::Icon || type == MarkdownLink::Image)
            {
                // Raster pictures are stored as PNG whatever format they came in, so a reader of
                // the cache has one format to expect.
                juce::MemoryOutputStream png;
                juce::PNGImageFormat().writeImageToStream (img, png);
                child.setProperty (CacheTreeIds::data, png.getMemoryBlock(), nullptr);
            }
            else if (type == MarkdownLink::SVGImage)
            {
                // An SVG is stored as its source text instead of the rendered picture, so that it
                // can be drawn sharply at whatever width is asked for later.
                juce::MemoryBlock svg;
                link.toFile (MarkdownLink::ImageFile).loadFileAsData (svg);
                child.setProperty (CacheTreeIds::data, svg, nullptr);
            }

            imageTree.appendChild (child, nullptr);
        }

        deleteRenderer();
    }

    // A child's false ends the walk only when a stop was requested as well. If it failed for
    // another reason, its siblings are still searched.
    for (const auto& child : node)
        if (! addImagesFromContent (child, maxWidth) && shouldStop())
            return false;

    return true;
}

void DatabaseCrawler::createDataFiles (const juce::File& folder, bool createImages)
{
    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (0, DocumentationCacheFiles::compressionLevel);

    createContentTree();
    const auto contentFile = folder.getChildFile (DocumentationCacheFiles::content);
    contentFile.deleteFile();
    compressor.compress (contentTree, contentFile);

    const auto imageFile = folder.getChildFile (DocumentationCacheFiles::images);

    // Without createImages an image file from an earlier run stays untouched, and its hash is
    // still written below.
    if (createImages)
    {
        createImageTree();
        imageFile.deleteFile();
        compressor.compress (imageTree, imageFile);
    }

    // The juce::var made from this pointer below takes over the reference-counted object and frees
    // it. The hashes are computed only after both files are written, as they describe the content
    // on disk.
    auto* hashes = new juce::DynamicObject();
    hashes->setProperty (CacheHashIds::content, getHashFromFileContent (contentFile));
    hashes->setProperty (CacheHashIds::images, getHashFromFileContent (imageFile));

    folder.getChildFile (DocumentationCacheFiles::hash)
          .replaceWithText (juce::JSON::toString (juce::var (hashes), false, 15), false, false, "\n");
}

void DatabaseCrawler::loadDataFiles (const juce::File& folder)
{
    // When both trees are present, the cache resolver and provider are not added either. If only
    // one is present, both files are read again.
    if (contentTree.isValid() && imageTree.isValid())
        return;

    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (1, DocumentationCacheFiles::compressionLevel);
    juce::ValueTree content, images;

    // Expanded into a local tree first, so a missing or damaged file leaves the member as it was.
    if (compressor.expand (folder.getChildFile (DocumentationCacheFiles::content), content).wasOk())
        contentTree = content;

    if (compressor.expand (folder.getChildFile (DocumentationCacheFiles::images), images).wasOk())
        imageTree = images;

    addLinkResolver (new Resolver (folder));
    addImageProvider (new Provider (folder, nullptr));
}

//==============================================================================
void DatabaseCrawler::createImageFiles (const juce::File& exportRoot)
{
    styleData = MarkdownStyleData::createBrightStyle();
    // Drops the images loaded from the cache, since createImageTree returns at once for a valid
    // tree. They are collected anew from contentTree with the style set above, so the content must
    // have been loaded before.
    imageTree = {};
    createImageTree();
    htmlRoot = exportRoot;

    const int numChildren = imageTree.getNumChildren();

    for (int i = 0; i < numChildren; ++i)
    {
        if (progress != nullptr)
            *progress = (double) i / (double) numChildren;

        const auto child = imageTree.getChild (i);
        const MarkdownLink link (htmlRoot, child[CacheTreeIds::url].toString());

        // A cache entry whose address leaves the export root gets no file.
        const auto target = link.toFile (MarkdownLink::ImageFile);

        if (target == juce::File())
            continue;

        // Null for an entry that was stored without data, which gets no file.
        const auto* data = child[CacheTreeIds::data].getBinaryData();

        if (data == nullptr)
            continue;

        if (link.getType() == MarkdownLink::SVGImage)
        {
            // replaceWithData does not create missing folders, so the parent folder has to exist
            // first. The SVG bytes are written unchanged.
            target.getParentDirectory().createDirectory();
            target.replaceWithData (data->getData(), data->getSize());
            continue;
        }

        // A FileOutputStream on an existing file appends to it, so the old picture is removed
        // first. create() also makes the missing parent folders.
        target.deleteFile();
        target.create();

        const auto img = juce::ImageFileFormat::loadFrom (data->getData(), data->getSize());
        logMessage ("Writing image file " + target.getFullPathName());

        if (! img.isValid())
            continue;

        juce::FileOutputStream out (target, 16384);

        if (out.openedOk())
        {
            juce::PNGImageFormat().writeImageToStream (img, out);
            out.flush();
        }
    }
}

void DatabaseCrawler::createTocAndSearchFiles (const juce::File& exportRoot)
{
    const auto scripts = exportRoot.getChildFile ("template").getChildFile ("scripts");

    juce::var tocObject;

    {
        // The lock covers only the copy into a JSON object; the text is formatted and written to
        // disk after its release.
        const juce::ScopedLock sl (database.getContentLock());
        tocObject = database.getRootItem().toJSONObject();
    }

    const auto toc = scripts.getChildFile ("toc.json");
    toc.create();
    // The content is a script statement that assigns the tree to rootDb, not plain JSON, so a page
    // can load it as a script. The search file below is plain JSON.
    toc.replaceWithText ("var rootDb = " + juce::JSON::toString (tocObject, false, 15) + ";\n", false, false, "\n");

    const auto search = scripts.getChildFile ("search.json");
    search.create();
    search.replaceWithText (juce::JSON::toString (database.getHtmlSearchDatabaseDump(), false, 15), false, false, "\n");
}

void DatabaseCrawler::createImagesInHtmlFolder (const juce::File& exportRoot, MarkdownDatabaseHolder& holder,
                                                Logger* logger, std::atomic<double>* progressCounter)
{
    DatabaseCrawler crawler (holder);
    crawler.setLogger (logger, false);
    crawler.setProgressCounter (progressCounter);
    // Has to come before createImageFiles, which collects the pictures from the content tree
    // loaded here.
    crawler.loadDataFiles (holder.getCachedDocFolder());
    crawler.createImageFiles (exportRoot);
}

void DatabaseCrawler::createHtmlFilesInHtmlFolder (const juce::File& exportRoot, MarkdownDatabaseHolder& holder,
                                                   Logger* logger, std::atomic<double>* progressCounter)
{
    DatabaseCrawler crawler (holder);
    crawler.setLogger (logger, false);
    crawler.setProgressCounter (progressCounter);
    crawler.loadDataFiles (holder.getCachedDocFolder());
    crawler.createTocAndSearchFiles (exportRoot);

    // createHtmlInternal builds its target paths and finds its templates from htmlRoot, so it is
    // set before the walk.
    crawler.htmlRoot = exportRoot;
    crawler.numItems = crawler.database.getFlatList().size();
    crawler.numDone = 0;
    crawler.logMessage ("Create HTML files");

    if (! crawler.contentTree.isValid())
        return;

    // The root node gets no page of its own. Its direct children are the top-level entries whose
    // titles name the sections.
    for (const auto& child : crawler.contentTree)
        if (! crawler.createHtmlInternal (child, true))
            return;
}

// Writes the page of one node and then those of its children. False comes only from a message
// manager lock that was not gained, and it ends the whole export; a node skipped on purpose
// returns true, so its siblings go on.
bool DatabaseCrawler::createHtmlInternal (const juce::ValueTree& node, bool topLevel)
{
    if (progress != nullptr && numItems > 0)
        *progress = (double) numDone / (double) numItems;

    ++numDone;

    // Only this node's own fields: its children are visited one by one below.
    juce::ValueTree ownFields (node.getType());
    ownFields.copyPropertiesFrom (node, nullptr);

    MarkdownDataBase::Item item;
    item.loadFromValueTree (ownFields);

    // The title stays set while the descendants are visited, so each page below carries the title
    // of its top-level entry.
    if (topLevel)
        sectionTitle = item.tocString;

    // An anchor longer than one character marks a section inside a page. It gets no file, and its
    // children are not visited.
    if (item.url.getType() == MarkdownLink::Invalid
         || item.url.toString (MarkdownLink::Format::Anchor).length() > 1)
        return true;

    // Only this copy is moved to the export root to find the target file; item.url keeps its own
    // root and is what the converter receives.
    auto link = item.url.withRoot (htmlRoot, true);
    const int storedType = (int) node.getProperty (CacheTreeIds::linkType, 0);

    if (juce::isPositiveAndBelow (storedType, (int) MarkdownLink::numTypes))
        link.setType ((MarkdownLink::Type) storedType);

    // Pages whose address leaves the export root are not written.
    const auto target = link.toFile (MarkdownLink::HtmlFile);

    if (target != juce::File())
    {
        const auto templates = htmlRoot.getChildFile ("template");
        const auto header = templates.getChildFile ("header.html");
        const auto footer = templates.getChildFile ("footer.html");
        // A missing template counts as empty text, so the export also works without a header or
        // footer file.
        const auto headerText = header.existsAsFile() ? header.loadFileAsString() : juce::String();
        const auto footerText = footer.existsAsFile() ? footer.loadFileAsString() : juce::String();

        juce::String html;
        juce::StringArray errors;

        {
            // The page is laid out as it would be shown, and JUCE's typefaces fill their glyph
            // caches without a lock while the message thread paints every component: the
            // fonts are used only while that thread waits. A stop request ends the wait.
            const ExitAwareMessageManagerLock mm;

            if (! mm.lockWasGained())
                return false;

            Markdown2HtmlConverter converter (&database, node[CacheTreeIds::content].toString());
            converter.setLastLink (item.url);
            converter.setDatabaseHolder (&getHolder());

            {
                const juce::ScopedLock rl (getResolverLock());

                for (auto* r : getLinkResolvers())
                    converter.setLinkResolver (r->clone (&converter));
            }

            for (auto* e : converter.getElements())
            {
                // Runs before generateHtml so that the links are ready when the HTML is built. A
                // failure is noted for the log, but the page is still written.
                const auto r = e->prepareLinksForHtmlExport();

                if (r.failed())
                    errors.add ("ERROR: " + target.getFullPathName() + " : " + r.getErrorMessage());
            }

            converter.sectionTitle = sectionTitle;
            converter.headerTemplate = headerText;
            converter.footerTemplate = footerText;
            html = converter.generateHtml();
        }

        // Logged and written with the message thread running again: the logger shows the
        // messages there, and the page's file is no reason to hold the interface up.
        for (const auto& e : errors)
            logMessage (e);

        target.create();
        target.replaceWithText (html, false, false, "\n");
    }

    for (const auto& child : node)
        if (! createHtmlInternal (child, false))
            return false;

    return true;
}

// The hash is taken from JUCE's Base64 text of the bytes, not from the bytes themselves, so a
// value to compare with must be made the same way. An unreadable file gives the hash of an empty
// block, not an error.
juce::int64 DatabaseCrawler::getHashFromFileContent (const juce::File& f)
{
    juce::MemoryBlock bytes;
    f.loadFileAsData (bytes);
    return bytes.toBase64Encoding().hashCode64();
}

//==============================================================================
void DatabaseCrawler::SharedCacheTree::loadIfInvalid (const juce::File& cacheFile)
{
    // Held while the file is expanded, so a second caller waits and then finds the finished tree
    // instead of loading it again.
    const juce::ScopedLock sl (lock);

    // The first tree that loads is kept, and later calls ignore their file, even a different one.
    // While nothing has loaded, each call tries again.
    if (tree.isValid() || ! cacheFile.existsAsFile())
        return;

    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (2, DocumentationCacheFiles::compressionLevel);
    juce::ValueTree loaded;

    if (compressor.expand (cacheFile, loaded).wasOk())
        tree = loaded;
}

juce::ValueTree DatabaseCrawler::SharedCacheTree::findNodeWithURL (const juce::String& url) const
{
    const juce::ScopedLock sl (lock);

    if (! tree.isValid())
        return {};

    // The node shares its data with the cached tree and is not a copy, so callers should only read
    // from it.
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
    // An unknown URL gives an invalid node and so an empty text, which the crawl loop takes as a
    // sign to ask the next resolver.
    const auto node = sharedContentTree->findNodeWithURL (link.toString (MarkdownLink::Format::SanitizedUrl));
    return node[CacheTreeIds::content].toString();
}

MarkdownLink DatabaseCrawler::Resolver::resolveLinkType (const MarkdownLink& link)
{
    const auto node = sharedContentTree->findNodeWithURL (link.toString (MarkdownLink::Format::SanitizedUrl));

    // A link the cache does not know comes back unchanged, as does the type of one whose stored
    // number is out of range.
    if (! node.isValid())
        return link;

    const int storedType = DocumentationCacheFiles::readInt (node[CacheTreeIds::linkType], 0);
    auto copy = link;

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

    const auto node = sharedImageTree->findNodeWithURL (link.toString (MarkdownLink::Format::UrlWithAnchor));

    if (! node.isValid())
        return {};

    const auto* block = node[CacheTreeIds::data].getBinaryData();

    // Covers entries without data as well as an SVG whose file could not be read during the crawl.
    if (block == nullptr || block->isEmpty())
        return {};

    juce::Image image;

    if (link.getType() == MarkdownLink::SVGImage)
    {
        // A downloaded cache is outside data: the shared reader refuses what JUCE's SVG parser
        // cannot survive (a <use> naming itself, runaway references).
        if (auto drawable = SvgReader::parse (block->toString()))
            image = MarkdownParser::FileBasedImageProvider::createImageFromSvg (drawable.get(), width);
    }
    else
    {
        // Everything that is not an SVG was stored as encoded picture data, so it is decoded here
        // and fitted to the width below.
        image = ImageLoading::loadFrom (block->getData(), block->getSize());
    }

    return resizeImageToFit (image, width);
}

} // namespace orvo
