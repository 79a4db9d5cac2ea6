#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/foundation/variant/VariantBuffer.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvo
{

/** The data behind one web view of the scripted interface: what an embedded browser receives
    for each path it asks for (fixed resources, cached resources, resource providers and files
    below a root folder), the native functions that pages may call, the script calls replayed
    into every new browser and, optionally, a local WebSocket server.

    The controller's web-view registry keeps one per web-view id; the script web view drives
    it and every WebViewWrapper that shows it registers here. The lists are guarded by one
    lock, as the scripting thread binds and evaluates while the message thread serves.
*/
class WebViewData  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WebViewData>;

    class TCPServer;

    /** What the data serves. */
    enum ContentMode
    {
        None = 0,
        RootDirectory,
        Embedded,
        HtmlContent
    };

    /** One served resource; lookup compares the path byte for byte. */
    struct Resource
    {
        std::string path;
        std::string mimeType;
        std::vector<juce::uint8> data;
    };

    /** A native function that pages may call: it receives the page's arguments as one value
        (an array) and its result goes back to the page.
    */
    struct CallbackItem
    {
        std::string name;
        std::function<juce::var (const juce::var&)> function;

        /** Calls the function with the arguments given as JSON text and returns the result as
            JSON text (a string stays a string, numbers stay numbers).
        */
        juce::String callWithJson (const juce::String& argumentsAsJson) const;
    };

    /** Answers requests of a web view from the instrument's own resources. */
    class ExternalResourceProviderBase
    {
    public:
        virtual ~ExternalResourceProviderBase() = default;

        /** The image for a path, or an invalid image when the provider has none. */
        virtual juce::Image getImage (const juce::String& path) = 0;

        /** The MIME type and content of a text resource; the MIME type is empty when the
            provider has none.
        */
        virtual std::pair<juce::String, juce::String> getTextResource (const juce::String& path) = 0;
    };

    /** A data made from a project folder: it serves nothing until a mode is set. */
    explicit WebViewData (const juce::File& projectFolder);

    /** A data that serves the HTML text as its page "/". */
    explicit WebViewData (const std::string& html);

    ~WebViewData() override;

    //==============================================================================
    void setErrorLogger (std::function<void (const juce::String&)> f);

    /** Sends a warning to the logger, when one is set. Any thread. */
    void logError (const juce::String& message) const;

    /** Makes the folder's files the served content, unless embedded resources are served. */
    void setRootDirectory (const juce::File& dir);
    juce::File getRootDirectory() const;

    /** The folder the root folder is stored relative to. */
    juce::File getProjectFolder() const                           { return projectFolder; }

    /** The path served for "/" ("/index.html"). */
    void setIndexFile (const std::string& path);
    std::string getIndexFile() const;

    /** Serves only this HTML text as the page "/". */
    void setHtmlContent (const juce::String& html);

    void setEnableCache (bool shouldCache);
    bool isCacheEnabled() const noexcept                          { return cacheEnabled; }

    void setUsePersistentCalls (bool b) noexcept                  { usePersistentCalls = b; }
    bool isUsingPersistentCalls() const noexcept                  { return usePersistentCalls; }

    void setScaleFactorToZoom (bool b) noexcept                   { scaleFactorToZoom = b; }
    bool shouldScaleFactorBeZoom() const noexcept                 { return scaleFactorToZoom; }

    void setEnableDebugMode (bool b) noexcept                     { enableDebugMode = b; }
    bool isDebugModeEnabled() const noexcept                      { return enableDebugMode; }

    ContentMode getContentMode() const noexcept                   { return mode; }

    /** With caching off, drops the cache, the callbacks, the stored calls and the start-up
        scripts (and with resetRoot the index file and root folder); with caching on nothing.
    */
    void reset (bool resetRoot);

    //==============================================================================
    /** Replaces the function of the callback with that name, else appends one. Browsers made
        afterwards can call it.
    */
    void bindCallback (const juce::String& name, std::function<juce::var (const juce::var&)> f);

    /** A copy of the callbacks, for a browser that is being made. */
    std::vector<CallbackItem> getCallbacks() const;

    /** A copy of the stored calls, in the order they were first stored. */
    juce::StringPairArray getPersistentCalls() const;

    void addStartupScript (const juce::String& script);
    juce::StringArray getStartupScripts() const;

    //==============================================================================
    void addResource (const juce::String& path, const juce::String& mimeType, const juce::String& content);
    void addImageResource (const juce::String& path, const juce::Image& image);
    void setFixedResource (const std::string& path, const std::string& mimeType, const std::string& content);

    /** The answer to one browser request; an empty resource when nothing was found. */
    Resource fetch (const std::string& path);

    int getNumCachedResources() const;
    Resource getCachedResource (int index) const;

    //==============================================================================
    void addResourceProvider (std::unique_ptr<ExternalResourceProviderBase> provider);
    int getNumResourceProviders() const noexcept                  { return providers.size(); }
    ExternalResourceProviderBase* getResourceProvider (int index) const noexcept { return providers[index]; }

    //==============================================================================
    /** Evaluates name(args); in every browser, now and (when stored) later. */
    void callFunction (const juce::Identifier& name, const juce::var& args);

    /** Stores the code under the key (when calls persist) and runs it in every browser. */
    void evaluate (const juce::Identifier& key, const juce::String& code);

    /** The JavaScript text that callFunction evaluates. */
    static juce::String createFunctionCall (const juce::Identifier& name, const juce::var& args);

    //==============================================================================
    /** Called by each WebViewWrapper that shows this data; a component is listed once. */
    void registerView (juce::Component* view);
    void deregisterView (juce::Component* view);
    int getNumRegisteredViews() const;

    /** Detaches every wrapper: each loses its browser and its data. Message thread. */
    void clearAllViews();

    //==============================================================================
    juce::ValueTree exportAsValueTree() const;

    /** Reads a "WebViewResources" tree: the data serves the stored resources from then on.
        Resources and a root folder whose paths would leave the project folder are refused.
    */
    void restoreFromValueTree (const juce::ValueTree& tree);

    bool isExportable() const;

    /** Writes the embedded resources below the root folder; false outside Embedded mode. */
    bool writeResourcesToDisk();

    //==============================================================================
    /** Starts the local WebSocket server (once); -1 picks a random port. */
    void setEnableWebSocket (int port);
    TCPServer* getServer() const noexcept                         { return server.get(); }

    void sendToWebSocket (const juce::Identifier& id, const void* bytes, size_t numBytes);
    void sendToWebSocket (const juce::Identifier& id, const juce::String& text);
    void addBufferToWebSocket (int index, juce::VariantBuffer* buffer);
    void updateBuffer (int index);

    /** False without a server; else the function receives every message from a page. */
    bool setWebSocketCallback (std::function<juce::var (const juce::var&)> f);

    /** The origin of the pages that the browsers load from this data ("orvo://webview"): the
        only origin whose WebSocket handshakes the server answers.
    */
    static juce::String getPageOrigin();

private:
    //==============================================================================
    Resource lookUpResource (const std::string& path);
    std::vector<juce::WeakReference<juce::Component>> getLiveViews() const;

    /** Message thread: the code to every live view. */
    void evaluateInViews (const juce::String& code);

    // Owned first, so that they go last.
    juce::OwnedArray<ExternalResourceProviderBase> providers;
    std::unique_ptr<TCPServer> server;

    juce::File projectFolder;
    std::atomic<bool> scaleFactorToZoom { true };
    std::atomic<bool> usePersistentCalls { true };
    std::atomic<bool> enableDebugMode { false };
    juce::StringPairArray persistentCalls { true };
    std::vector<juce::WeakReference<juce::Component>> registeredViews;
    std::atomic<bool> cacheEnabled { true };
    ContentMode mode = None;
    juce::File rootDirectory;
    std::string indexFile { "/" };
    std::function<void (const juce::String&)> errorLogger;
    juce::StringArray startupScripts;

    struct Lists
    {
        std::vector<Resource> cache;
        std::vector<CallbackItem> callbacks;
    };

    std::unique_ptr<Lists> lists;
    std::vector<Resource> fixedResources;

    mutable juce::CriticalSection lock;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WebViewData)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebViewData)
};

} // namespace orvo
