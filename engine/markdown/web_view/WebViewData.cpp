/*
 * Keeps what a web view's page is made of and answers its requests by path, looking through fixed
 * resources, the cache, the providers and then, in root directory mode, the files on disk. The
 * cache can be exported as a value tree, restored from one and written back to disk. In the other
 * direction, script calls are passed to the registered views on the message thread, and named
 * callbacks are kept for the page to call. Once construction is done, one lock guards the resource
 * lists, callbacks, scripts and views; providers and loggers run outside it.
 */
#include "engine/markdown/web_view/WebViewData.h"

#include "engine/markdown/web_view/WebViewTCPServer.h"
#include "engine/foundation/helpers/JsonReader.h"
#include "engine/markdown/web_view/WebViewWrapper.h"

#include <filesystem>
#include <map>

namespace orvo
{

namespace
{
    /** The registered type of a served file: browsers refuse to draw an SVG image or to load a
        module sent under a made-up type such as "text/svg". */
    std::string getMimeTypeForFile (const juce::File& file)
    {
        static const std::map<juce::String, const char*> types {
            { "html", "text/html" },             { "htm", "text/html" },
            { "css", "text/css" },               { "js", "text/javascript" },
            { "mjs", "text/javascript" },        { "json", "application/json" },
            { "txt", "text/plain" },             { "md", "text/markdown" },
            { "xml", "application/xml" },        { "csv", "text/csv" },
            { "svg", "image/svg+xml" },          { "png", "image/png" },
            { "jpg", "image/jpeg" },             { "jpeg", "image/jpeg" },
            { "gif", "image/gif" },              { "webp", "image/webp" },
            { "bmp", "image/bmp" },              { "ico", "image/vnd.microsoft.icon" },
            { "woff", "font/woff" },             { "woff2", "font/woff2" },
            { "ttf", "font/ttf" },               { "otf", "font/otf" },
            { "wasm", "application/wasm" },      { "map", "application/json" },
            { "wav", "audio/wav" },              { "mp3", "audio/mpeg" },
            { "ogg", "audio/ogg" },              { "flac", "audio/flac" },
            { "mp4", "video/mp4" },              { "webm", "video/webm" },
            { "pdf", "application/pdf" }
        };

        // The extension comes with its dot, which the map's keys lack: "logo.SVG" gives ".SVG",
        // then "svg". A file without an extension gives an empty key and falls through to the
        // default type.
        const auto extension = file.getFileExtension().substring (1).toLowerCase();

        if (auto it = types.find (extension); it != types.end())
            return it->second;

        // Unknown bytes: the browser must not guess them into a page or a script.
        return "application/octet-stream";
    }
}

namespace WebViewIds
{
    // Names of the exported tree's type and properties. Export and restore both use them, so a
    // changed name makes trees saved earlier unreadable.
    static const juce::Identifier WebViewResources ("WebViewResources");
    static const juce::Identifier Resource ("Resource");
    static const juce::Identifier RelativePath ("RelativePath");
    static const juce::Identifier IndexFile ("IndexFile");
    static const juce::Identifier path ("path");
    static const juce::Identifier mimeType ("mime-type");
    static const juce::Identifier data ("data");
}

namespace
{
    // One byte per character: ASCII comes out unchanged, pages are served without a charset.
    std::vector<juce::uint8> toBytes (const juce::String& s)
    {
        std::vector<juce::uint8> bytes;
        bytes.reserve ((size_t) s.length());

        for (auto c : s)
            bytes.push_back ((juce::uint8) (c & 0xff));

        return bytes;
    }

    // Takes the bytes as they are, so UTF-8 text stays UTF-8, while the juce::String overload cuts
    // each character down to one byte.
    std::vector<juce::uint8> toBytes (const std::string& s)
    {
        return { s.begin(), s.end() };
    }

    std::vector<juce::uint8> toBytes (const juce::MemoryBlock& mb)
    {
        auto* b = static_cast<const juce::uint8*> (mb.getData());
        return { b, b + mb.getSize() };
    }

    std::vector<juce::uint8> encodePng (const juce::Image& image)
    {
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        auto* b = static_cast<const juce::uint8*> (out.getData());
        return { b, b + out.getDataSize() };
    }

    /** A relative path that stays below its folder: no absolute path, drive, back-slash
        trick or ".." step. "/" alone (the index) counts as safe.
    */
    bool staysBelowFolder (juce::String path)
    {
        // This must come before the slash is removed, since the empty path left over would be
        // refused below.
        if (path == "/")
            return true;

        // Only one leading slash goes: "/css/a.css" becomes "css/a.css", while "//a" still starts
        // with a slash and is refused as absolute.
        if (path.startsWithChar ('/'))
            path = path.substring (1);

        // Back slashes become slashes before the checks, so that "..\a" is split into steps like
        // "../a" and refused.
        path = path.replaceCharacter ('\\', '/');

        if (path.isEmpty() || path.startsWithChar ('/') || path.containsChar (':') || path.startsWithChar ('~'))
            return false;

        // Compares whole steps: "a..b/c" passes, and "a/../b" is refused although it would end up
        // inside the folder.
        for (const auto& part : juce::StringArray::fromTokens (path, "/", ""))
            if (part == "..")
                return false;

        return true;
    }

    /** Inside by name and also once links are followed: a link below the folder may point
        anywhere on the disk.
    */
    bool isInsideFolder (const juce::File& f, const juce::File& folder)
    {
        // Compared as text: juce::File::isAChildOf never ends on a path without a slash in
        // front (a "~name" that names no user stays such a path).
        const auto path = f.getFullPathName();
        const auto folderPath = folder.getFullPathName();

        // The added separator keeps a sibling out: "/web" must not match "/web2/a.js". The folder
        // itself counts as inside, and an empty folder contains nothing.
        if (folderPath.isEmpty() || ! (path == folderPath || path.startsWith (juce::File::addTrailingSeparator (folderPath))))
            return false;

        std::error_code ec;
        // Resolves links in the part of the path that exists and only tidies the rest, so a file
        // still to be written can be checked too. An error counts as outside.
        const auto real = std::filesystem::weakly_canonical (f.getFullPathName().toStdString(), ec);

        if (ec)
            return false;

        const auto realFolder = std::filesystem::weakly_canonical (folder.getFullPathName().toStdString(), ec);

        if (ec)
            return false;

        // For a folder "/web", "/web/js/a.js" gives "js/a.js" and passes, while "/etc/a" gives
        // "../etc/a" and is refused by its first step.
        const auto relative = real.lexically_relative (realFolder);
        return ! relative.empty() && *relative.begin() != "..";
    }
}

//==============================================================================
juce::String WebViewData::CallbackItem::callWithJson (const juce::String& argumentsAsJson) const
{
    // The answer is JSON text in every case, so an item without a function still answers, with
    // null.
    if (! function)
        return "null";

    // The text comes from the page.
    const auto result = function (JsonReader::parse (argumentsAsJson));

    if (result.isString())
        return juce::JSON::toString (result.toString());

    // JSON has no undefined value, so a function that returns nothing answers null.
    if (result.isVoid() || result.isUndefined())
        return "null";

    return juce::JSON::toString (result, false, 15);
}

//==============================================================================
WebViewData::WebViewData (const juce::File& folder)
    : projectFolder (folder),
      lists (std::make_unique<Lists>())
{
    // Browsers ask for this icon on their own. The entry has a type but no data, which fetch()
    // counts as found, so the request logs no error.
    fixedResources.push_back ({ "/favicon.ico", "image", {} });
}

WebViewData::WebViewData (const std::string& html)
    : mode (HtmlContent),
      lists (std::make_unique<Lists>())
{
    // Stored as a fixed resource, the page is found before any index file is considered.
    fixedResources.push_back ({ "/", "text/html", toBytes (html) });
}

WebViewData::~WebViewData()
{
    // Weak references to this object turn null first, so nobody reaches it through them while its
    // members are taken down.
    masterReference.clear();

    // The server's threads reach back into this data: they stop before anything else goes.
    server.reset();
    lists.reset();

    for (int i = providers.size(); --i >= 0;)
        providers.remove (i);
}

//==============================================================================
void WebViewData::setErrorLogger (std::function<void (const juce::String&)> f)
{
    const juce::ScopedLock sl (lock);
    errorLogger = std::move (f);
}

// The logger is copied under the lock and called after its release, so a slow logger holds up no
// other thread and may call back into this object.
void WebViewData::logError (const juce::String& message) const
{
    std::function<void (const juce::String&)> logger;

    {
        const juce::ScopedLock sl (lock);
        logger = errorLogger;
    }

    if (logger)
        logger (message);
}

void WebViewData::setRootDirectory (const juce::File& dir)
{
    const juce::ScopedLock sl (lock);

    // Embedded data keeps the root that restoreFromValueTree() chose below the project folder;
    // writeResourcesToDisk() writes there.
    if (mode == Embedded)
        return;

    rootDirectory = dir;
    mode = RootDirectory;
}

juce::File WebViewData::getRootDirectory() const
{
    const juce::ScopedLock sl (lock);
    return rootDirectory;
}

void WebViewData::setIndexFile (const std::string& path)
{
    const juce::ScopedLock sl (lock);
    indexFile = path;
}

std::string WebViewData::getIndexFile() const
{
    const juce::ScopedLock sl (lock);
    return indexFile;
}

// Switches to a single page: cached resources, index file and root folder go, and the html
// replaces any earlier fixed resource for "/".
void WebViewData::setHtmlContent (const juce::String& html)
{
    {
        const juce::ScopedLock sl (lock);
        lists->cache.clear();
        indexFile.clear();
        rootDirectory = juce::File();
        mode = HtmlContent;
    }

    setFixedResource ("/", "text/html", html.toStdString());
}

void WebViewData::setEnableCache (bool shouldCache)
{
    const juce::ScopedLock sl (lock);
    cacheEnabled = shouldCache;

    // Switching the cache off also drops what it holds; fixed resources stay.
    if (! shouldCache)
        lists->cache.clear();
}

// Clears what belongs to the page's last run. Fixed resources, providers and registered views are
// kept.
void WebViewData::reset (bool resetRoot)
{
    const juce::ScopedLock sl (lock);

    // With caching on the call does nothing, not even for the root, so cached resources stay there
    // for an export.
    if (cacheEnabled)
        return;

    lists->cache.clear();
    lists->callbacks.clear();
    persistentCalls.clear();
    startupScripts.clear();

    if (resetRoot)
    {
        indexFile.clear();
        rootDirectory = juce::File();
        mode = None;
    }
}

//==============================================================================
void WebViewData::bindCallback (const juce::String& name, std::function<juce::var (const juce::var&)> f)
{
    const juce::ScopedLock sl (lock);
    const auto key = name.toStdString();

    // Binding a name again replaces the function in its old place, so each name occurs once.
    for (auto& item : lists->callbacks)
    {
        if (item.name == key)
        {
            item.function = std::move (f);
            return;
        }
    }

    lists->callbacks.push_back ({ key, std::move (f) });
}

// Returns copies, so the functions can be called without holding the lock.
std::vector<WebViewData::CallbackItem> WebViewData::getCallbacks() const
{
    const juce::ScopedLock sl (lock);
    return lists->callbacks;
}

juce::StringPairArray WebViewData::getPersistentCalls() const
{
    const juce::ScopedLock sl (lock);
    return persistentCalls;
}

void WebViewData::addStartupScript (const juce::String& script)
{
    const juce::ScopedLock sl (lock);
    startupScripts.add (script);
}

juce::StringArray WebViewData::getStartupScripts() const
{
    const juce::ScopedLock sl (lock);
    return startupScripts;
}

//==============================================================================
void WebViewData::addResource (const juce::String& path, const juce::String& mimeType, const juce::String& content)
{
    const auto key = path.toStdString();
    bool duplicate = false;

    {
        const juce::ScopedLock sl (lock);

        // A duplicate is reported but still appended. Lookups scan from the front, so the earlier
        // entry goes on being served.
        for (const auto& r : lists->cache)
            duplicate = duplicate || r.path == key;

        lists->cache.push_back ({ key, mimeType.toStdString(), toBytes (content) });
    }

    if (duplicate)
        logError ("Duplicate WebView resource: " + path);
}

void WebViewData::addImageResource (const juce::String& path, const juce::Image& image)
{
    // Encoding happens before the lock is taken, so requests on other threads don't wait for it.
    // The entry gets no type; its data alone makes fetch() count it as found.
    auto bytes = encodePng (image);
    const juce::ScopedLock sl (lock);
    lists->cache.push_back ({ path.toStdString(), {}, std::move (bytes) });
}

void WebViewData::setFixedResource (const std::string& path, const std::string& mimeType, const std::string& content)
{
    const juce::ScopedLock sl (lock);

    // Replaces an entry with the same path, since a lookup would stop at the first one and never
    // see a newer one behind it.
    for (auto& r : fixedResources)
    {
        if (r.path == path)
        {
            r.mimeType = mimeType;
            r.data = toBytes (content);
            return;
        }
    }

    fixedResources.push_back ({ path, mimeType, toBytes (content) });
}

int WebViewData::getNumCachedResources() const
{
    const juce::ScopedLock sl (lock);
    return (int) lists->cache.size();
}

// Returns a copy, or an empty resource for an index that is negative or not below the number of
// entries.
WebViewData::Resource WebViewData::getCachedResource (int index) const
{
    const juce::ScopedLock sl (lock);

    if (juce::isPositiveAndBelow (index, (int) lists->cache.size()))
        return lists->cache[(size_t) index];

    return {};
}

void WebViewData::addResourceProvider (std::unique_ptr<ExternalResourceProviderBase> provider)
{
    // The list takes the provider over from the caller; null is ignored. Providers are asked in
    // the order they were added.
    if (provider != nullptr)
        providers.add (provider.release());
}

//==============================================================================
WebViewData::Resource WebViewData::fetch (const std::string& path)
{
    // A request path is the browser's, but its bytes need not be valid text.
    if (! juce::CharPointer_UTF8::isValidString (path.data(), (int) path.size()))
        return {};

    // A resource with neither type nor data means not found; one of the two is enough to count as
    // found.
    auto r = lookUpResource (path);

    if (r.mimeType.empty() && r.data.empty())
    {
        juce::String resolved;

        {
            const juce::ScopedLock sl (lock);
            // For "/" the log names the index file, since that is what was looked for.
            resolved = path == "/" ? juce::String (indexFile) : juce::String (path);
        }

        logError ("WebView Resource for " + resolved + " not found");
    }

    return r;
}

// Finds a path's resource or returns an empty one. Shared state is read under the lock and copied,
// so that providers and disk reads, which may be slow, run without it.
WebViewData::Resource WebViewData::lookUpResource (const std::string& path)
{
    std::string resolved;
    juce::File root;
    bool serveFiles = false;

    {
        const juce::ScopedLock sl (lock);

        // Fixed resources are compared with the whole request path, query included, and win over
        // everything else.
        for (const auto& r : fixedResources)
            if (r.path == path)
                return r;

        if (path == "/")
            resolved = indexFile;
        else
            resolved = path.substr (0, path.find ('?'));

        for (const auto& r : lists->cache)
            if (r.path == resolved)
                return r;

        root = rootDirectory;
        serveFiles = mode == RootDirectory;
    }

    auto providerPath = juce::String (path);

    if (providerPath.startsWithChar ('/'))
        providerPath = providerPath.substring (1);

    // Browsers send braces encoded, but providers get them plain: "/%7Bimg%7D/a.png" is asked for
    // as "{img}/a.png".
    providerPath = providerPath.replace ("%7B", "{").replace ("%7D", "}");

    for (auto* p : providers)
    {
        // Each provider is asked for an image first and for text only without a valid one; the
        // first provider with either ends the search before any file is read.
        const auto image = p->getImage (providerPath);

        if (image.isValid())
        {
            Resource r { path, {}, encodePng (image) };
            const juce::ScopedLock sl (lock);
            lists->cache.push_back (r);
            return r;
        }

        const auto text = p->getTextResource (providerPath);

        if (text.first.isNotEmpty())
        {
            addResource (providerPath, text.first, text.second);
            const juce::ScopedLock sl (lock);
            return lists->cache.back();
        }
    }

    // In "/" requests resolved is the index file, so an empty one serves nothing from disk.
    if (serveFiles && ! resolved.empty())
    {
        // The first character is dropped as the slash, so the index file must be set with one too:
        // "/index.html".
        const auto relative = juce::String (resolved).substring (1);
        const auto file = root.getChildFile (relative);

        // A page must not read files outside its root folder.
        if (isInsideFolder (file, root) && file.existsAsFile())
        {
            juce::MemoryBlock mb;
            file.loadFileAsData (mb);

            // Stored without the query, so "/app.js?v=2" and "/app.js?v=3" share one entry. Once
            // cached, later changes to the file on disk are not seen.
            Resource r { resolved, getMimeTypeForFile (file), toBytes (mb) };

            if (cacheEnabled)
            {
                const juce::ScopedLock sl (lock);
                lists->cache.push_back (r);
            }

            return r;
        }
    }

    return {};
}

//==============================================================================
juce::String WebViewData::createFunctionCall (const juce::Identifier& name, const juce::var& args)
{
    juce::String code = name.toString() + "(";

    if (args.isObject() || args.isArray())
        code << juce::JSON::toString (args, false, 15);
    else if (args.isString())
        code << args.toString().quoted();
    else
        code << args.toString();

    return code + ");";
}

void WebViewData::callFunction (const juce::Identifier& name, const juce::var& args)
{
    evaluate (name, createFunctionCall (name, args));
}

void WebViewData::evaluate (const juce::Identifier& key, const juce::String& code)
{
    // Keeps only the latest code for each key: setValue called with 1 and then 2 leaves
    // "setValue(2);" behind. The entry is stored even when no view is registered yet.
    if (usePersistentCalls)
    {
        const juce::ScopedLock sl (lock);
        persistentCalls.set (key.toString(), code);
    }

    // The views are components: their weak references are copied and read on the message
    // thread only, so a script's call from its own thread is handed over.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // The Ptr keeps this object alive until the message thread gets to the call, and the code
        // is copied along with it.
        juce::MessageManager::callAsync ([self = Ptr (this), code]
        {
            self->evaluateInViews (code);
        });

        return;
    }

    evaluateInViews (code);
}

void WebViewData::evaluateInViews (const juce::String& code)
{
    // Works on a copy of the list, so a view may deregister while its script is started. The cast
    // gives null for a deleted view or another kind of component, and both are passed over.
    for (auto& v : getLiveViews())
        if (auto* w = dynamic_cast<WebViewWrapper*> (v.get()))
            w->evaluateJavascript (code);
}

//==============================================================================
void WebViewData::registerView (juce::Component* view)
{
    const juce::ScopedLock sl (lock);

    // Registering twice must not make a view run each script twice.
    for (const auto& v : registeredViews)
        if (v.get() == view)
            return;

    registeredViews.emplace_back (view);
}

void WebViewData::deregisterView (juce::Component* view)
{
    const juce::ScopedLock sl (lock);
    // Also drops the entries of views deleted without deregistering; until then
    // getNumRegisteredViews() counts them.
    registeredViews.erase (std::remove_if (registeredViews.begin(), registeredViews.end(),
                                           [view] (const auto& v) { return v.get() == view || v.get() == nullptr; }),
                           registeredViews.end());
}

int WebViewData::getNumRegisteredViews() const
{
    const juce::ScopedLock sl (lock);
    return (int) registeredViews.size();
}

// A copy of the weak references as they stand. A view deleted since is null in it, so callers must
// check each one.
std::vector<juce::WeakReference<juce::Component>> WebViewData::getLiveViews() const
{
    const juce::ScopedLock sl (lock);
    return registeredViews;
}

void WebViewData::clearAllViews()
{
    const auto views = getLiveViews();

    {
        const juce::ScopedLock sl (lock);
        // The list is emptied before any view is released, so calls made meanwhile find no views;
        // the copy above still reaches them.
        registeredViews.clear();
    }

    // A wrapper's data may be the last reference to this object.
    Ptr keepAlive (this);

    for (const auto& v : views)
        if (auto* w = dynamic_cast<WebViewWrapper*> (v.get()))
            w->releaseView();
}

//==============================================================================
juce::ValueTree WebViewData::exportAsValueTree() const
{
    // Only cached resources are exported, so with caching off files served from disk are missing.
    // This is logged, and the export still goes on.
    if (! cacheEnabled)
        logError ("You must not disable the caching when exporting the WebView resources");

    const juce::ScopedLock sl (lock);

    juce::ValueTree tree (WebViewIds::WebViewResources);
    // The root is stored relative to the project folder, with forward slashes: "/proj/web" in
    // "/proj" becomes "web", so the tree can be restored where the project lies elsewhere.
    tree.setProperty (WebViewIds::RelativePath, rootDirectory.getRelativePathFrom (projectFolder).replaceCharacter ('\\', '/'), nullptr);
    tree.setProperty (WebViewIds::IndexFile, juce::String (indexFile), nullptr);

    for (const auto& r : lists->cache)
    {
        juce::ValueTree child (WebViewIds::Resource);
        child.setProperty (WebViewIds::path, juce::String (r.path), nullptr);
        child.setProperty (WebViewIds::mimeType, juce::String (r.mimeType), nullptr);
        // The bytes are copied into the tree, which stays valid when the cache is cleared.
        child.setProperty (WebViewIds::data, juce::var (juce::MemoryBlock (r.data.data(), r.data.size())), nullptr);
        tree.appendChild (child, nullptr);
    }

    return tree;
}

void WebViewData::restoreFromValueTree (const juce::ValueTree& tree)
{
    // A tree of another type leaves everything as it was.
    if (! tree.isValid() || tree.getType() != WebViewIds::WebViewResources)
        return;

    const juce::ScopedLock sl (lock);

    // From here on files on disk are not served and setRootDirectory() is ignored. Caching goes on
    // as well, which keeps reset() from clearing the restored resources.
    mode = Embedded;
    cacheEnabled = true;

    if (projectFolder.isDirectory())
    {
        const auto relativePath = tree.getProperty (WebViewIds::RelativePath, "").toString();

        // The root folder stays inside the project: resources are written below it.
        rootDirectory = relativePath.isEmpty() || staysBelowFolder (relativePath) ? projectFolder.getChildFile (relativePath)
                                                                                   : projectFolder;
    }

    indexFile = tree.getProperty (WebViewIds::IndexFile, "/").toString().toStdString();

    for (const auto child : tree)
    {
        const auto path = child.getProperty (WebViewIds::path).toString();

        // An entry whose path leads out of the folder is dropped here, so it is neither served nor
        // written to disk.
        if (! staysBelowFolder (path))
            continue;

        Resource r;
        r.path = path.toStdString();
        r.mimeType = child.getProperty (WebViewIds::mimeType).toString().toStdString();

        if (auto* mb = child.getProperty (WebViewIds::data).getBinaryData())
            r.data = toBytes (*mb);

        // Appended to what the cache already holds, so an entry there with the same path is still
        // found first.
        lists->cache.push_back (std::move (r));
    }
}

bool WebViewData::isExportable() const
{
    const juce::ScopedLock sl (lock);
    // The root must lie below the project folder; the project folder itself does not count as its
    // own child.
    return rootDirectory.isAChildOf (projectFolder) && cacheEnabled;
}

bool WebViewData::writeResourcesToDisk()
{
    const juce::ScopedLock sl (lock);

    // Applies only to data restored from a tree, and only with a project folder to write into.
    if (mode != Embedded || ! projectFolder.isDirectory())
        return false;

    rootDirectory.createDirectory();

    for (const auto& r : lists->cache)
    {
        auto path = juce::String (r.path);

        // Turns a stored path into a relative one in two steps: "./js/a.js" becomes "/js/a.js",
        // then "js/a.js".
        if (path.startsWithChar ('.'))
            path = path.substring (1);

        if (path.startsWithChar ('/'))
            path = path.substring (1);

        const auto target = rootDirectory.getChildFile (path);

        // An entry for "/" has no file name left and is skipped. The check comes before any folder
        // is created, so a refused path leaves nothing on disk.
        if (path.isEmpty() || target == rootDirectory || ! isInsideFolder (target, rootDirectory))
            continue;

        target.getParentDirectory().createDirectory();

        juce::FileOutputStream out (target, 16384);

        if (out.openedOk())
            out.write (r.data.data(), r.data.size());
    }

    // Reached even when single entries were skipped or could not be opened; false means nothing
    // was attempted.
    return true;
}

//==============================================================================
void WebViewData::setEnableWebSocket (int port)
{
    // The first call decides the port; later ones change nothing.
    if (server != nullptr)
        return;

    server = std::make_unique<TCPServer> (*this, port);
    server->start();
    // As a fixed resource the client script is found in every mode, whatever the root folder
    // holds, and stays out of exports.
    setFixedResource ("/orvowebsocket-min.js", "text/javascript", TCPServer::getClientScript());
}

void WebViewData::sendToWebSocket (const juce::Identifier& id, const void* bytes, size_t numBytes)
{
    if (server != nullptr)
        server->sendBinary (id, bytes, numBytes);
}

void WebViewData::sendToWebSocket (const juce::Identifier& id, const juce::String& text)
{
    if (server != nullptr)
        server->sendString (id, text);
}

void WebViewData::addBufferToWebSocket (int index, juce::VariantBuffer* buffer)
{
    if (server != nullptr)
        server->addBuffer (index, buffer);
}

// The index is the one given to addBufferToWebSocket(). Without a server this and the send methods
// do nothing.
void WebViewData::updateBuffer (int index)
{
    if (server != nullptr)
        server->updateBuffer (index);
}

bool WebViewData::setWebSocketCallback (std::function<juce::var (const juce::var&)> f)
{
    // setEnableWebSocket() has to come first: without a server the function is not kept, and false
    // tells the caller so.
    if (server == nullptr)
        return false;

    server->setMessageCallback (std::move (f));
    return true;
}

juce::String WebViewData::getPageOrigin()
{
    return "orvo://webview";
}

} // namespace orvo
