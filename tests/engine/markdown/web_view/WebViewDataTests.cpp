#include "engine/markdown/web_view/WebViewData.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace
{
    std::string text (const WebViewData::Resource& r)
    {
        return { r.data.begin(), r.data.end() };
    }

    struct TempFolder
    {
        TempFolder()  { folder.createDirectory(); }
        ~TempFolder() { folder.deleteRecursively(); }

        juce::File write (const juce::String& relativePath, const juce::String& content) const
        {
            auto f = folder.getChildFile (relativePath);
            f.getParentDirectory().createDirectory();
            f.replaceWithText (content);
            return f;
        }

        juce::File folder { juce::File::createTempFile ("webview_data") };
    };

    struct LoggedData
    {
        explicit LoggedData (const juce::File& folder) : data (new WebViewData (folder))
        {
            data->setErrorLogger ([this] (const juce::String& m) { messages.add (m); });
        }

        // declared first, so that it outlives the data and any server thread that logs into it
        juce::StringArray messages;
        WebViewData::Ptr data;
    };
}

TEST (WebViewData, ServesNothingUntilAModeIsSet)
{
    TempFolder project;
    project.write ("index.html", "<p>hi</p>");
    WebViewData data (project.folder);

    EXPECT_EQ (data.getContentMode(), WebViewData::None);
    EXPECT_TRUE (data.fetch ("/index.html").data.empty());
    EXPECT_EQ (data.fetch ("/favicon.ico").mimeType, "image");
}

TEST (WebViewData, FilesOfTheRootFolderAreServedWithTheirMimeType)
{
    TempFolder project;
    project.write ("web/index.html", "<p>index</p>");
    project.write ("web/script.js", "let x = 1;");
    project.write ("web/style.css", "p {}");
    project.write ("web/logo.PNG", "png bytes");
    project.write ("web/sub/page.html", "<p>sub</p>");

    WebViewData data (project.folder);
    data.setRootDirectory (project.folder.getChildFile ("web"));
    data.setIndexFile ("/index.html");

    const struct { const char* path; const char* mime; const char* content; } cases[] = {
        { "/",                "text/html",       "<p>index</p>" },
        { "/index.html",      "text/html",       "<p>index</p>" },
        { "/script.js?x=1",   "text/javascript", "let x = 1;" },
        { "/style.css",       "text/css",        "p {}" },
        { "/logo.PNG",        "image/png",       "png bytes" },
        { "/sub/page.html",   "text/html",       "<p>sub</p>" },
    };

    for (const auto& c : cases)
    {
        const auto r = data.fetch (c.path);
        EXPECT_EQ (r.mimeType, c.mime) << c.path;
        EXPECT_EQ (text (r), c.content) << c.path;
    }
}

TEST (WebViewData, FilesAreServedWithTheirRegisteredMimeType)
{
    const struct { const char* name; const char* mime; } cases[] = {
        { "a.html",  "text/html" },              { "a.htm",   "text/html" },
        { "a.css",   "text/css" },               { "a.js",    "text/javascript" },
        { "a.mjs",   "text/javascript" },        { "a.json",  "application/json" },
        { "a.txt",   "text/plain" },             { "a.svg",   "image/svg+xml" },
        { "a.png",   "image/png" },              { "a.jpg",   "image/jpeg" },
        { "a.jpeg",  "image/jpeg" },             { "a.gif",   "image/gif" },
        { "a.ico",   "image/vnd.microsoft.icon" }, { "a.woff", "font/woff" },
        { "a.woff2", "font/woff2" },             { "a.ttf",   "font/ttf" },
        { "a.otf",   "font/otf" },               { "a.wasm",  "application/wasm" },
        { "a.xml",   "application/xml" },        { "a.SVG",   "image/svg+xml" },
        { "a.bin",   "application/octet-stream" }, { "noextension", "application/octet-stream" },
    };

    TempFolder project;

    for (const auto& c : cases)
        project.write (juce::String ("web/") + c.name, "bytes");

    WebViewData data (project.folder);
    data.setRootDirectory (project.folder.getChildFile ("web"));

    for (const auto& c : cases)
    {
        const auto r = data.fetch (std::string ("/") + c.name);
        EXPECT_EQ (r.mimeType, c.mime) << c.name;
        EXPECT_EQ (text (r), "bytes") << c.name;
    }
}

TEST (WebViewData, APageCannotReadFilesOutsideItsRootFolder)
{
    TempFolder project;
    project.write ("secret.txt", "secret");
    project.write ("web/index.html", "<p>index</p>");

    LoggedData logged (project.folder);
    logged.data->setRootDirectory (project.folder.getChildFile ("web"));

    for (auto* path : { "/../secret.txt", "/sub/../../secret.txt", "/%2E%2E/secret.txt", "/\xff\xfe/../../secret.txt" })
        EXPECT_TRUE (logged.data->fetch (path).data.empty()) << path;

    EXPECT_TRUE (logged.messages.contains ("WebView Resource for /../secret.txt not found"));
}

TEST (WebViewData, ALinkInsideTheRootFolderDoesNotLeadAPageOutOfIt)
{
    TempFolder project;
    project.write ("secret.txt", "secret");
    project.write ("web/index.html", "<p>index</p>");
    const auto web = project.folder.getChildFile ("web");

    ASSERT_TRUE (project.folder.getChildFile ("secret.txt").createSymbolicLink (web.getChildFile ("file-link.txt"), true));
    ASSERT_TRUE (project.folder.createSymbolicLink (web.getChildFile ("folder-link"), true));

    WebViewData data (project.folder);
    data.setRootDirectory (web);

    for (auto* path : { "/file-link.txt", "/folder-link/secret.txt" })
        EXPECT_TRUE (data.fetch (path).data.empty()) << path;

    EXPECT_EQ (text (data.fetch ("/index.html")), "<p>index</p>");
}

TEST (WebViewData, APathThatNamesAHomeFolderIsRefusedWithoutFailing)
{
    TempFolder project;
    project.write ("web/index.html", "<p>index</p>");

    WebViewData data (project.folder);
    data.setRootDirectory (project.folder.getChildFile ("web"));

    // "~name" is read as that user's home folder, and an unknown name as a path that has
    // no parent: neither may be served, nor send the check into endless recursion.
    const auto longUnknownUser = juce::String::repeatedString ("u", 300);

    for (const auto& path : juce::StringArray { "/~/x", "/~root/x", "/~" + longUnknownUser + "/x", "~" + longUnknownUser + "/x" })
        EXPECT_TRUE (data.fetch (path.toStdString()).data.empty()) << path;
}

TEST (WebViewData, WithCachingOffFilesAreReadAgainAndTheCacheStaysEmpty)
{
    TempFolder project;
    auto f = project.write ("a.txt", "one");

    WebViewData data (project.folder);
    data.setRootDirectory (project.folder);

    EXPECT_EQ (text (data.fetch ("/a.txt")), "one");
    EXPECT_EQ (data.getNumCachedResources(), 1);

    data.setEnableCache (false);
    EXPECT_EQ (data.getNumCachedResources(), 0);

    f.replaceWithText ("two");
    EXPECT_EQ (text (data.fetch ("/a.txt")), "two");
    f.replaceWithText ("three");
    EXPECT_EQ (text (data.fetch ("/a.txt")), "three");
    EXPECT_EQ (data.getNumCachedResources(), 0);
}

TEST (WebViewData, ASecondResourceOfOnePathWarnsAndTheFirstIsServed)
{
    LoggedData logged (juce::File{});
    logged.data->addResource ("/a.txt", "text/plain", "first");
    logged.data->addResource ("/a.txt", "text/plain", "second");

    EXPECT_EQ (logged.data->getNumCachedResources(), 2);
    ASSERT_EQ (logged.messages.size(), 1);
    EXPECT_EQ (logged.messages[0], "Duplicate WebView resource: /a.txt");
    EXPECT_EQ (text (logged.data->fetch ("/a.txt")), "first");
}

TEST (WebViewData, AFixedResourceIsReplacedInPlace)
{
    WebViewData data (std::string ("<p>old</p>"));
    data.setFixedResource ("/", "text/plain", "new");

    const auto r = data.fetch ("/");
    EXPECT_EQ (r.mimeType, "text/plain");
    EXPECT_EQ (text (r), "new");
}

TEST (WebViewData, HtmlContentReplacesEverythingElse)
{
    TempFolder project;
    project.write ("index.html", "<p>file</p>");

    WebViewData data (project.folder);
    data.setRootDirectory (project.folder);
    data.setIndexFile ("/index.html");
    data.fetch ("/index.html");

    data.setHtmlContent ("<p>literal</p>");

    EXPECT_EQ (data.getContentMode(), WebViewData::HtmlContent);
    EXPECT_EQ (data.getNumCachedResources(), 0);
    EXPECT_EQ (data.getIndexFile(), "");
    EXPECT_EQ (text (data.fetch ("/")), "<p>literal</p>");
    EXPECT_TRUE (data.fetch ("/index.html").data.empty());
}

TEST (WebViewData, ProvidersAnswerImagesAndTexts)
{
    struct Provider  : public WebViewData::ExternalResourceProviderBase
    {
        juce::Image getImage (const juce::String& path) override
        {
            asked.add (path);
            return path == "{PROJECT_FOLDER}logo.png" ? juce::Image (juce::Image::ARGB, 4, 4, true) : juce::Image();
        }

        std::pair<juce::String, juce::String> getTextResource (const juce::String& path) override
        {
            return path == "readme.txt" ? std::pair<juce::String, juce::String> { "text/plain", "hello" }
                                        : std::pair<juce::String, juce::String>();
        }

        juce::StringArray asked;
    };

    WebViewData data (juce::File{});
    auto* provider = new Provider();
    data.addResourceProvider (std::unique_ptr<Provider> (provider));

    const auto image = data.fetch ("/%7BPROJECT_FOLDER%7Dlogo.png");
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (image.data.data(), image.data.size()).isValid());
    EXPECT_TRUE (provider->asked.contains ("{PROJECT_FOLDER}logo.png"));

    const auto t = data.fetch ("/readme.txt");
    EXPECT_EQ (t.mimeType, "text/plain");
    EXPECT_EQ (text (t), "hello");
    EXPECT_EQ (data.getNumCachedResources(), 2);
}

TEST (WebViewData, ExportedResourcesComeBackEmbedded)
{
    TempFolder project;
    project.write ("web/index.html", "<p>index</p>");
    project.write ("web/js/app.js", "run();");

    WebViewData source (project.folder);
    source.setRootDirectory (project.folder.getChildFile ("web"));
    source.setIndexFile ("/index.html");
    source.fetch ("/");
    source.fetch ("/js/app.js");

    EXPECT_TRUE (source.isExportable());
    const auto tree = source.exportAsValueTree();
    EXPECT_EQ (tree.getProperty ("RelativePath").toString(), "web");

    WebViewData restored (project.folder);
    restored.restoreFromValueTree (tree);

    EXPECT_EQ (restored.getContentMode(), WebViewData::Embedded);
    EXPECT_EQ (restored.getRootDirectory(), project.folder.getChildFile ("web"));
    EXPECT_EQ (restored.getIndexFile(), "/index.html");
    ASSERT_EQ (restored.getNumCachedResources(), 2);
    EXPECT_EQ (text (restored.fetch ("/")), "<p>index</p>");
    EXPECT_EQ (text (restored.fetch ("/js/app.js")), "run();");

    // Embedded data keeps its root when a folder is set.
    restored.setRootDirectory (project.folder);
    EXPECT_EQ (restored.getRootDirectory(), project.folder.getChildFile ("web"));
}

TEST (WebViewData, RestoredResourcesAreNeverWrittenOutsideTheRootFolder)
{
    TempFolder project;

    juce::ValueTree tree ("WebViewResources");
    tree.setProperty ("RelativePath", "../elsewhere", nullptr);

    for (auto* path : { "/ok.txt", "/../escaped.txt", "/a/../../escaped2.txt", "C:/x.txt" })
    {
        juce::ValueTree r ("Resource");
        r.setProperty ("path", path, nullptr);
        r.setProperty ("data", juce::var (juce::MemoryBlock ("x", 1)), nullptr);
        tree.appendChild (r, nullptr);
    }

    WebViewData data (project.folder);
    data.restoreFromValueTree (tree);

    EXPECT_EQ (data.getRootDirectory(), project.folder);
    EXPECT_EQ (data.getNumCachedResources(), 1);
    EXPECT_TRUE (data.writeResourcesToDisk());
    EXPECT_TRUE (project.folder.getChildFile ("ok.txt").existsAsFile());
    EXPECT_FALSE (project.folder.getSiblingFile ("escaped.txt").exists());
    EXPECT_FALSE (project.folder.getSiblingFile ("elsewhere").exists());
}

TEST (WebViewData, WrittenResourcesDoNotFollowALinkOutOfTheRootFolder)
{
    TempFolder project, elsewhere;
    ASSERT_TRUE (elsewhere.folder.createSymbolicLink (project.folder.getChildFile ("link"), true));

    juce::ValueTree tree ("WebViewResources");

    for (auto* path : { "/ok.txt", "/link/escaped.txt" })
    {
        juce::ValueTree r ("Resource");
        r.setProperty ("path", path, nullptr);
        r.setProperty ("data", juce::var (juce::MemoryBlock ("x", 1)), nullptr);
        tree.appendChild (r, nullptr);
    }

    WebViewData data (project.folder);
    data.restoreFromValueTree (tree);

    EXPECT_TRUE (data.writeResourcesToDisk());
    EXPECT_TRUE (project.folder.getChildFile ("ok.txt").existsAsFile());
    EXPECT_FALSE (elsewhere.folder.getChildFile ("escaped.txt").exists());
}

TEST (WebViewData, FunctionCallsAreWrittenAsJavaScript)
{
    auto obj = new juce::DynamicObject();
    obj->setProperty ("a", 1);

    const struct { juce::var args; const char* expected; } cases[] = {
        { juce::var (obj),                               "update({\"a\": 1});" },
        { juce::var ("hi"),                              "update(\"hi\");" },
        { juce::var (2.5),                               "update(2.5);" },
        { juce::var (juce::Array<juce::var> { 1, 2 }),   "update([1, 2]);" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WebViewData::createFunctionCall ("update", c.args).removeCharacters ("\r\n "),
                   juce::String (c.expected).removeCharacters ("\r\n ")) << c.expected;
}

TEST (WebViewData, StoredCallsKeepTheLatestCodePerKey)
{
    WebViewData data (juce::File{});
    data.evaluate ("a", "first();");
    data.evaluate ("b", "other();");
    data.evaluate ("A", "second();");

    const auto calls = data.getPersistentCalls();
    EXPECT_EQ (calls.size(), 2);
    EXPECT_EQ (calls["a"], "second();");
    EXPECT_EQ (calls.getAllKeys()[0], "a");

    data.setUsePersistentCalls (false);
    data.evaluate ("c", "third();");
    EXPECT_EQ (data.getPersistentCalls().size(), 2);
}

TEST (WebViewData, ResetKeepsEverythingWhileCaching)
{
    WebViewData data (juce::File{});
    data.addResource ("/a", "text/plain", "a");
    data.bindCallback ("f", [] (const juce::var&) { return juce::var(); });
    data.evaluate ("k", "x();");

    data.reset (false);
    EXPECT_EQ (data.getNumCachedResources(), 1);
    EXPECT_EQ (data.getCallbacks().size(), 1u);

    data.setEnableCache (false);
    data.addResource ("/a", "text/plain", "a");
    data.reset (false);
    EXPECT_EQ (data.getNumCachedResources(), 0);
    EXPECT_TRUE (data.getCallbacks().empty());
    EXPECT_EQ (data.getPersistentCalls().size(), 0);
}

TEST (WebViewData, BindingANameAgainReplacesItsFunction)
{
    WebViewData data (juce::File{});
    data.bindCallback ("f", [] (const juce::var&) { return juce::var (1); });
    data.bindCallback ("g", [] (const juce::var&) { return juce::var (2); });
    data.bindCallback ("f", [] (const juce::var& args) { return juce::var ("got " + args[0].toString()); });

    const auto callbacks = data.getCallbacks();
    ASSERT_EQ (callbacks.size(), 2u);
    EXPECT_EQ (callbacks[0].callWithJson ("[7]"), "\"got 7\"");
    EXPECT_EQ (callbacks[1].callWithJson ("[]"), "2");
}

TEST (WebViewData, WebSocketOperationsDoNothingWithoutAServer)
{
    WebViewData data (juce::File{});
    data.sendToWebSocket ("id", "text");
    data.updateBuffer (0);

    EXPECT_FALSE (data.setWebSocketCallback ([] (const juce::var&) { return juce::var(); }));
    EXPECT_EQ (data.getServer(), nullptr);
}

} // namespace orvo
