#include "engine/markdown/DocUpdater.h"

#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/helpers/JsonReader.h"
#include "engine/markdown/DocumentationCacheFiles.h"
#include "engine/markdown/DocumentationNetwork.h"

namespace orvo
{

namespace HashIds
{
    static const juce::Identifier contentHash ("content-hash");
    static const juce::Identifier imageHash ("image-hash");
}

namespace
{
    constexpr int probeTimeoutMs = 2000;
    constexpr int probeRounds = 2;
    constexpr int stopTimeoutMs = 6000;
    constexpr int corruptBit = 8;

    struct ScopedFlag
    {
        explicit ScopedFlag (std::atomic<bool>& f) : flag (f)  { flag = true; }
        ~ScopedFlag()                                           { flag = false; }
        std::atomic<bool>& flag;
    };

    /** A hash as comparable text: an integer (0 when missing) by its value, anything else as
        written in JSON. Converting a floating-point value beyond the 64-bit range to an integer
        is undefined, and texts would all read as 0: either would make different hashes equal.
    */
    juce::String readHash (const juce::var& json, const juce::Identifier& id)
    {
        const auto value = json.getDynamicObject() != nullptr ? json.getDynamicObject()->getProperty (id) : juce::var();

        if (value.isVoid() || value.isUndefined())
            return "0";

        if (value.isInt() || value.isInt64() || value.isBool())
            return juce::String ((juce::int64) value);

        return "json:" + juce::JSON::toString (value, true);
    }
}

//==============================================================================
DocUpdater::DocUpdater (MarkdownDatabaseHolder& h, bool isFastMode, bool isEditingEnabled)
    : MarkdownContentProcessor (h),
      juce::Thread ("Update documentation"),
      fastMode (isFastMode),
      editingEnabled (isEditingEnabled),
      holder (h)
{
    holder.addContentProcessor (this);

    if (fastMode)
    {
        startThread();
        return;
    }

    crawler = std::make_unique<DatabaseCrawler> (holder);
    holder.addContentProcessor (crawler.get());
}

DocUpdater::~DocUpdater()
{
    getHolder().detachContentProcessor (this);

    // The usual limit holds between network calls; a call in progress is waited for, as
    // killing the thread inside it leaves the network code's locks and sockets broken.
    signalThreadShouldExit();

    while (! waitForThreadToExit (stopTimeoutMs))
        if (! inNetworkCall.load())
            break;

    stopThread (0);

    if (holder.getProgressCounter() == &progressValue)
        holder.setProgressCounter (nullptr);

    if (holder.getDatabase().getProgressCounter() == &progressValue)
        holder.getDatabase().setProgressCounter (nullptr);

    holder.removeContentProcessor (this);

    if (crawler != nullptr)
        holder.removeContentProcessor (crawler.get());
}

std::unique_ptr<DocUpdater> DocUpdater::checkForUpdates (MarkdownDatabaseHolder& h)
{
    return std::make_unique<DocUpdater> (h, true, false);
}

juce::String DocUpdater::getResultMessage (int code)
{
    switch (code)
    {
        case upToDate:       return "Everything is up to date";
        case updatedImages:  return "Updated Image blob";
        case updatedContent: return "Updated Content blob";
        case updatedBoth:    return "Updated Content and Image blob";
        case cantConnect:    return "Can't connect to server";
        case imagesCorrupt:  return "The Image.dat file is corrupt";
        case contentCorrupt: return "The Content.dat file is corrupt";
        case aborted:        return "Operation aborted by user";
        default:             return {};
    }
}

juce::StringArray DocUpdater::getConnectivityProbeAddresses()
{
    return { "https://www.google.com", "https://www.wikipedia.org", "https://www.github.com" };
}

juce::StringArray DocUpdater::getActionNames()
{
    return { "Update local cached file", "Update docs from server", "Create local HTML offline docs", "Create Snippet database files" };
}

void DocUpdater::startJob()
{
    if (! fastMode && ! isThreadRunning())
        startThread();
}

juce::String DocUpdater::getStatusMessage() const
{
    const juce::ScopedLock sl (statusLock);
    return statusMessage;
}

void DocUpdater::showStatusMessage (const juce::String& message)
{
    {
        const juce::ScopedLock sl (statusLock);
        statusMessage = message;
    }

    juce::WeakReference<MarkdownContentProcessor> safeThis (this);

    juce::MessageManager::callAsync ([safeThis, message]
    {
        if (auto* u = dynamic_cast<DocUpdater*> (safeThis.get()))
            if (u->onStatus)
                u->onStatus (message);
    });
}

//==============================================================================
void DocUpdater::run()
{
    if (! fastMode)
    {
        runAction();

        juce::WeakReference<MarkdownContentProcessor> safeThis (this);

        juce::MessageManager::callAsync ([safeThis]
        {
            if (auto* u = dynamic_cast<DocUpdater*> (safeThis.get()))
                u->threadFinished();
        });

        return;
    }

    auto& network = DocumentationNetwork::getInstance();
    holder.sendServerUpdateMessage (true, false);

    const auto probes = getConnectivityProbeAddresses();

    for (int round = 0; round < probeRounds; ++round)
    {
        for (const auto& address : probes)
        {
            if (threadShouldExit())
            {
                holder.sendServerUpdateMessage (false, false);
                return;
            }

            const auto reachable = [&]
            {
                const ScopedFlag calling (inNetworkCall);
                return network.canConnect (juce::URL (address), probeTimeoutMs);
            }();

            if (reachable)
            {
                holder.setProgressCounter (&progressValue);
                holder.getDatabase().setProgressCounter (&progressValue);
                updateFromServer();
                holder.setForceCachedDataUse (! editingEnabled, true);
                return;
            }
        }
    }

    if (editingEnabled)
        holder.setForceCachedDataUse (false, true);

    holder.sendServerUpdateMessage (false, false);
}

void DocUpdater::runAction()
{
    switch (action.load())
    {
        case updateLocalCache:          rebuildLocalCache(); break;
        case updateFromServerAction:
            holder.setProgressCounter (&progressValue);
            holder.getDatabase().setProgressCounter (&progressValue);
            updateFromServer();
            break;
        case createLocalHtml:           createLocalHtmlFiles(); break;
        default:                        break;
    }
}

void DocUpdater::rebuildLocalCache()
{
    holder.setProgressCounter (&progressValue);
    holder.getDatabase().setProgressCounter (&progressValue);
    crawler->setProgressCounter (&progressValue);
    crawler->setLogger (this, false);

    showStatusMessage ("Rebuilding index");
    holder.setForceCachedDataUse (false, true);

    if (threadShouldExit())
        return;

    // Registered again, the crawler gets the holder's resolvers for the markdown folder.
    showStatusMessage ("Create Content cache");
    holder.removeContentProcessor (crawler.get());
    holder.addContentProcessor (crawler.get());
    crawler->createContentTree();

    if (threadShouldExit())
        return;

    showStatusMessage ("Create Image cache");
    crawler->createImageTree();

    if (threadShouldExit())
        return;

    crawler->createDataFiles (holder.getCachedDocFolder(), true);
}

void DocUpdater::createLocalHtmlFiles()
{
    showStatusMessage ("Create local HTML files");

    const auto target = targetDirectory;
    auto base = baseURL;

    // Without a folder the templates and pages would be written at the top of the disk.
    if (target == juce::File())
    {
        showStatusMessage ("Select a HTML target directory");
        signalThreadShouldExit();
        progressValue = 0.0;
        return;
    }

    if (base.isEmpty())
    {
        base = "file:///" + target.getFullPathName().replaceCharacter ('\\', '/');

        if (! base.endsWithChar ('/'))
            base << "/";
    }

    if (! base.endsWithChar ('/'))
    {
        showStatusMessage ("The base URL needs to end with a slash!");
        signalThreadShouldExit();
        progressValue = 0.0;
        return;
    }

    const auto templates = holder.getDatabaseRootDirectory().getChildFile ("template");
    const auto copied = target.getChildFile ("template");
    templates.copyDirectoryTo (copied);

    const auto header = copied.getChildFile ("header.html");
    const auto headerText = header.loadFileAsString();

    if (! headerText.contains ("{BASE_URL}"))
    {
        showStatusMessage ("Your header file doesn't contain the {BASE_URL} wildcard");
        signalThreadShouldExit();
        progressValue = 0.0;
        return;
    }

    header.replaceWithText (headerText.replace ("{BASE_URL}", base), false, false, "\n");

    DatabaseCrawler::createImagesInHtmlFolder (target, holder, this, &progressValue);
    DatabaseCrawler::createHtmlFilesInHtmlFolder (target, holder, this, &progressValue);
}

void DocUpdater::threadFinished()
{
    if (action.load() == updateLocalCache)
    {
        if (onResultWindow)
            onResultWindow ("Cache was updated", "Press OK to rebuild the indexes", 0);

        holder.setForceCachedDataUse (true, true);
    }

    const auto code = result.load();

    if (code != 0 && onResultWindow)
        onResultWindow ("Update finished", getResultMessage (code), (code & corruptBit) != 0 ? 3 : 0);
}

void DocUpdater::updateFromServer()
{
    auto& network = DocumentationNetwork::getInstance();

    if (! fastMode)
        showStatusMessage ("Fetching hash from server");

    const auto serverText = [&]
    {
        const ScopedFlag calling (inNetworkCall);
        return network.readEntireText (holder.getBaseURL().getChildURL ("cache/" + DocumentationCacheFiles::hash));
    }();

    if (threadShouldExit())
    {
        holder.sendServerUpdateMessage (false, false);
        result = aborted;
        return;
    }

    if (serverText.isEmpty())
    {
        holder.sendServerUpdateMessage (false, false);
        result = cantConnect;
        return;
    }

    result = upToDate;

    const auto folder = holder.getCachedDocFolder();
    const auto localHashFile = folder.getChildFile (DocumentationCacheFiles::hash);
    // Through the guarded reader: both texts come from outside the program.
    const auto serverJson = JsonReader::parse (serverText);
    const auto localJson = JsonReader::parse (localHashFile.loadFileAsString());

    const bool contentCurrent = readHash (serverJson, HashIds::contentHash) == readHash (localJson, HashIds::contentHash)
                                 && localHashFile.getSiblingFile (DocumentationCacheFiles::content).existsAsFile();

    if (! contentCurrent)
        downloadAndTestFile (DocumentationCacheFiles::content);

    if (! threadShouldExit())
    {
        const bool imagesCurrent = readHash (serverJson, HashIds::imageHash) == readHash (localJson, HashIds::imageHash)
                                    && localHashFile.getSiblingFile (DocumentationCacheFiles::images).existsAsFile();

        if (! imagesCurrent)
            downloadAndTestFile (DocumentationCacheFiles::images);
    }

    // The pages and the pictures go together: an update that fails halfway (a corrupt
    // download or a stop) keeps both old caches and their hashes, so that the next update
    // fetches again, instead of pairing new pages with old pictures.
    const auto staged = juce::StringArray { DocumentationCacheFiles::content, DocumentationCacheFiles::images };
    const bool complete = ! threadShouldExit() && (result.load() & corruptBit) == 0;
    bool allMoved = true;

    for (const auto& name : staged)
    {
        const auto cache = folder.getChildFile (name);
        const auto stagedFile = getStagedFile (cache);

        if (complete && stagedFile.existsAsFile())
            allMoved = stagedFile.moveFileTo (cache) && allMoved;

        stagedFile.deleteFile();
    }

    if (threadShouldExit())
    {
        holder.sendServerUpdateMessage (false, false);
        result = aborted;
        return;
    }

    // A cache that could not be replaced keeps the old hashes, so that the next update tries again.
    if (complete && allMoved)
        localHashFile.replaceWithText (juce::JSON::toString (serverJson, false, 15), false, false, "\n");

    if (! fastMode)
        showStatusMessage ("Rebuilding indexes");

    holder.rebuildDatabase();
    holder.sendServerUpdateMessage (false, true);
}

juce::File DocUpdater::getStagedFile (const juce::File& cache)
{
    return cache.getSiblingFile (cache.getFileName() + ".new");
}

void DocUpdater::downloadAndTestFile (const juce::String& fileName)
{
    const auto address = holder.getBaseURL().getChildURL ("cache/" + fileName);
    const auto folder = holder.getCachedDocFolder();

    if (! folder.isDirectory())
        folder.createDirectory();

    const auto target = folder.getChildFile (fileName);
    const auto tempFile = target.getSiblingFile (DocumentationCacheFiles::temp);

    if (! fastMode)
        showStatusMessage ("Downloading " + fileName);

    {
        const ScopedFlag calling (inNetworkCall);
        DocumentationNetwork::getInstance().downloadToFile (address, tempFile, [this] { return threadShouldExit(); }, -1);
    }

    if (threadShouldExit())
    {
        result = aborted;
        tempFile.deleteFile();
        return;
    }

    if (! fastMode)
        showStatusMessage ("Check file integrity");

    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (2, DocumentationCacheFiles::compressionLevel);
    juce::ValueTree downloaded;

    if (! compressor.expand (tempFile, downloaded).wasOk() || ! downloaded.isValid())
        result |= corruptBit;
    else
        tempFile.copyFileTo (getStagedFile (target));

    tempFile.deleteFile();
    result |= (fileName == DocumentationCacheFiles::content ? (int) updatedContent : (int) updatedImages);
}

} // namespace orvo
