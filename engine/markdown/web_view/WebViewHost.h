#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvo
{

/** The embedded browser of a web view: WebKitGTK in a GTK plug window that the interface
    embeds with XEmbed. The web-view wrapper relies only on what this class offers.

    Pages load from the resource callback under the root address "orvo://webview/"; bound
    functions become global functions of every page that return promises; scripts run in the
    current page. GTK's events are pumped from the message thread, so every call, every
    resource request and every bound callback happens there. Without a display (GTK cannot
    start) the host has no browser: isValid() is false and every operation returns false.
*/
class WebViewHost
{
public:
    struct Resource
    {
        std::vector<juce::uint8> data;
        std::string mimeType;
    };

    struct Options
    {
        bool enableDebugMode = false;

        /** Answers a request path ("/index.html"); no value gives a 404 answer. */
        std::function<std::optional<Resource> (const std::string& path)> fetchResource;
    };

    /** The page's arguments (an array) in, the answer out; a thrown exception rejects. */
    using BoundFunction = std::function<juce::var (const juce::var& arguments)>;

    /** Receives the script's value, or an error message when it failed. */
    using EvaluationCallback = std::function<void (const juce::var& result, const juce::String& error)>;

    explicit WebViewHost (Options options);
    ~WebViewHost();

    bool isValid() const noexcept;

    /** The X window to embed, 0 without a browser. */
    unsigned long getNativeWindow() const noexcept;

    /** Draws the page again: a part of the window the server uncovers shows it only then. */
    void redraw();

    /** Runs in every document created later, before its own scripts. */
    bool addInitScript (const juce::String& script);

    /** Makes a global function of that name in every document created later. */
    bool bind (const juce::String& name, BoundFunction function);

    /** The empty text opens the root page. */
    bool navigate (const juce::String& url);

    bool evaluateJavascript (const juce::String& script, EvaluationCallback callback = {});

    /** Serves the HTML at the internal page address and opens it. */
    bool setHTML (const juce::String& html);

    static const char* getRootAddress() noexcept                  { return "orvo://webview/"; }

    /** The value of a script's JSON text, as the page hands it back to an evaluation: void
        for a text the guarded JSON reader refuses (nested too deep, too many names).
    */
    static juce::var parseScriptValue (const juce::String& json);

    /** Runs GTK's pending events now (tests that wait for a page call this in their loop). */
    static void pumpEvents();

private:
    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebViewHost)
};

} // namespace orvo
