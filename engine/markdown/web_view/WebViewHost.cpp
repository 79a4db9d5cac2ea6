/*
 * Shows web pages in a WebKitGTK view inside a GTK plug window that another window can embed, with
 * GTK's events driven by a timer on JUCE's message thread. A page's orvo: requests reach
 * onSchemeRequest, which finds the host through a shared map and answers from its stored page or
 * its fetchResource option. Calls to native functions go from a script stub made by bind through
 * onCall to the bound function, and the result returns as JSON. The GTK libraries are opened at
 * run time, so each public method first checks that a view exists. Init scripts and bindings reach
 * only documents loaded after them, so they belong before navigate or setHTML.
 */
#include "engine/markdown/web_view/WebViewHost.h"
#include "engine/markdown/web_view/WebViewNavigationPolicy.h"

#include "engine/foundation/helpers/JsonReader.h"

#include <map>

#include <dlfcn.h>

// The type-cast macros become plain casts, so that they call no GLib function.
#define G_DISABLE_CAST_CHECKS 1
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

namespace orvo
{

namespace
{
    // Every WebKitGTK, GTK, GLib, libsoup and JavaScriptCore function the host calls. They are
    // looked up when the first web view starts instead of being linked: linked, these libraries
    // and their own dependencies were loaded and relocated by every process of the engine at
    // start-up, some 40 MiB of resident memory for a web view most sessions never open.
    #define ORVO_WEBKIT_FUNCTIONS(X) \
    X (g_bytes_new) \
    X (g_bytes_unref) \
    X (g_error_free) \
    X (g_free) \
    X (g_main_context_iteration) \
    X (g_memory_input_stream_new_from_bytes) \
    X (g_object_new) \
    X (g_object_ref_sink) \
    X (g_object_unref) \
    X (g_signal_connect_data) \
    X (gtk_container_add) \
    X (gtk_init_check) \
    X (gtk_plug_get_id) \
    X (gtk_plug_new) \
    X (gtk_widget_destroy) \
    X (gtk_widget_queue_draw) \
    X (gtk_widget_show_all) \
    X (jsc_value_get_context) \
    X (jsc_value_is_undefined) \
    X (jsc_value_new_from_json) \
    X (jsc_value_new_null) \
    X (jsc_value_to_json) \
    X (jsc_value_to_string) \
    X (soup_message_headers_append) \
    X (soup_message_headers_new) \
    X (webkit_navigation_action_get_request) \
    X (webkit_navigation_policy_decision_get_navigation_action) \
    X (webkit_policy_decision_ignore) \
    X (webkit_policy_decision_use) \
    X (webkit_script_message_reply_ref) \
    X (webkit_script_message_reply_return_error_message) \
    X (webkit_script_message_reply_return_value) \
    X (webkit_script_message_reply_unref) \
    X (webkit_security_manager_register_uri_scheme_as_cors_enabled) \
    X (webkit_security_manager_register_uri_scheme_as_secure) \
    X (webkit_settings_set_enable_developer_extras) \
    X (webkit_settings_set_enable_write_console_messages_to_stdout) \
    X (webkit_uri_request_get_uri) \
    X (webkit_uri_scheme_request_finish_with_response) \
    X (webkit_uri_scheme_request_get_path) \
    X (webkit_uri_scheme_request_get_uri) \
    X (webkit_uri_scheme_request_get_web_view) \
    X (webkit_uri_scheme_response_new) \
    X (webkit_uri_scheme_response_set_content_type) \
    X (webkit_uri_scheme_response_set_http_headers) \
    X (webkit_uri_scheme_response_set_status) \
    X (webkit_user_content_manager_add_script) \
    X (webkit_user_content_manager_new) \
    X (webkit_user_content_manager_register_script_message_handler_with_reply) \
    X (webkit_user_content_manager_unregister_script_message_handler) \
    X (webkit_user_script_new) \
    X (webkit_user_script_unref) \
    X (webkit_web_context_get_security_manager) \
    X (webkit_web_context_new_ephemeral) \
    X (webkit_web_context_register_uri_scheme) \
    X (webkit_web_view_evaluate_javascript) \
    X (webkit_web_view_evaluate_javascript_finish) \
    X (webkit_web_view_get_settings) \
    X (webkit_web_view_get_type) \
    X (webkit_web_view_get_uri) \
    X (webkit_web_view_load_uri) \
    X (webkit_web_view_stop_loading)

    // The function list is expanded twice, here to declare one pointer per name and in lib() to
    // fill it, so a new function needs only one more entry in the list. decltype uses just the
    // header's declaration and leaves no reference for the linker to resolve.
    struct WebKitLibrary
    {
        #define X(name) decltype (&::name) name = nullptr;
        ORVO_WEBKIT_FUNCTIONS (X)
        #undef X

        bool loaded = false;
    };

    /** The functions, loaded on first use (message thread); loaded is false when the library
        or one of its functions is missing.
    */
    const WebKitLibrary& lib()
    {
        // Being a static, the lookup runs once per process and a failure is remembered too: a
        // library that appears later is not tried again. The handle is never closed, as the
        // pointers must stay valid until the process ends.
        static const WebKitLibrary library = []
        {
            WebKitLibrary l;

            // The library finds its own dependencies; its handle resolves their symbols as well.
            auto* handle = dlopen ("libwebkit2gtk-4.0.so.37", RTLD_NOW | RTLD_GLOBAL);

            if (handle == nullptr)
                return l;

            bool complete = true;

            // #name turns the entry into the symbol's text, so X (g_free) looks up "g_free". One
            // missing symbol leaves loaded false even when all the others were found.
            #define X(name) \
                l.name = reinterpret_cast<decltype (l.name)> (dlsym (handle, #name)); \
                complete = complete && l.name != nullptr;
            ORVO_WEBKIT_FUNCTIONS (X)
            #undef X

            l.loaded = complete;
            return l;
        }();

        return library;
    }

    // The scheme's name is also written out in the address that setHTML opens, so the two must
    // change together.
    const char* const schemeName = "orvo";
    const char* const internalPagePath = "/__orvo_page__.html";
    // The signal name connected in Pimpl's constructor repeats this text after "::"; if the two
    // differ, onCall is never reached.
    const char* const callHandlerName = "orvoCall";
    constexpr int pumpIntervalMs = 5;
    // Limits one pump, so that a steady stream of GTK events cannot keep the message thread from
    // JUCE's own work. What remains waits for the next tick, 5 ms later.
    constexpr int maxIterationsPerPump = 200;

    /** Runs GTK's main context from JUCE's message thread while any host exists. */
    class GtkPump  : private juce::Timer
    {
    public:
        // The first host starts the timer and the last one stops it. The count is a plain int
        // without a lock, so hosts must be made and destroyed on one thread.
        static void retain()
        {
            if (count++ == 0)
                instance = new GtkPump();
        }

        static void release()
        {
            if (--count == 0)
            {
                delete instance;
                instance = nullptr;
            }
        }

        static void pump()
        {
            // FALSE makes each iteration return at once instead of waiting for an event; the loop
            // ends early when an iteration reports that it dispatched nothing.
            for (int i = 0; i < maxIterationsPerPump && lib().g_main_context_iteration (nullptr, FALSE); ++i)
            {}
        }

    private:
        GtkPump()               { startTimer (pumpIntervalMs); }
        void timerCallback() override { pump(); }

        static inline int count = 0;
        static inline GtkPump* instance = nullptr;
    };

    bool ensureGtk()
    {
        // loaded is tested first because gtk_init_check may be a null pointer otherwise. Here and
        // at g_object_ref_sink the parentheses around the name keep a function-like macro of the
        // same name from expanding.
        static const bool started = [] { return lib().loaded && (lib().gtk_init_check) (nullptr, nullptr) != FALSE; }();
        return started;
    }
}

//==============================================================================
juce::var WebViewHost::parseScriptValue (const juce::String& json)
{
    // The page's value may be any JSON value, and the guarded reader takes only arrays and
    // objects: the value is read as the one element of an array.
    const auto wrapped = JsonReader::parse ("[" + json + "]");

    // For example "5" is read as "[5]" and gives 5, while an empty text becomes "[]" and falls
    // through to the void value below.
    if (auto* a = wrapped.getArray(); a != nullptr && ! a->isEmpty())
        return a->getReference (0);

    return {};
}

//==============================================================================
struct WebViewHost::Pimpl
{
    // When GTK cannot start, webView stays null; isValid then reports false and the public methods
    // do nothing.
    explicit Pimpl (Options o) : options (std::move (o))
    {
        if (! ensureGtk())
            return;

        GtkPump::retain();
        // Remembers that this host raised the pump's count, so that the destructor lowers it only
        // then.
        pumping = true;

        auto* context = getSharedContext();
        contentManager = lib().webkit_user_content_manager_new();

        // The context and the content manager can be set only at construction, hence g_object_new
        // with properties. The new widget's reference is floating; sinking it gives this host a
        // reference of its own, which keeps the view alive until the destructor releases it, even
        // after the plug is destroyed.
        webView = WEBKIT_WEB_VIEW (lib().g_object_new (lib().webkit_web_view_get_type(),
                                                 "web-context", context,
                                                 "user-content-manager", contentManager,
                                                 nullptr));
        (lib().g_object_ref_sink) (webView);

        auto* settings = lib().webkit_web_view_get_settings (webView);
        lib().webkit_settings_set_enable_developer_extras (settings, options.enableDebugMode ? TRUE : FALSE);
        lib().webkit_settings_set_enable_write_console_messages_to_stdout (settings, options.enableDebugMode ? TRUE : FALSE);

        lib().webkit_user_content_manager_register_script_message_handler_with_reply (contentManager, callHandlerName, nullptr);
        // The handlers receive this as a raw pointer, so a Pimpl must stay at its address for as
        // long as the view lives.
        lib().g_signal_connect_data (contentManager, "script-message-with-reply-received::orvoCall", G_CALLBACK (onCall), this, nullptr, (GConnectFlags) 0);
        lib().g_signal_connect_data (webView, "decide-policy", G_CALLBACK (onDecidePolicy), this, nullptr, (GConnectFlags) 0);
        lib().g_signal_connect_data (webView, "load-changed", G_CALLBACK (onLoadChanged), this, nullptr, (GConnectFlags) 0);

        // Id 0 makes a plug that is not yet inside any socket; the embedding side takes its window
        // id from getNativeWindow.
        plug = lib().gtk_plug_new (0);
        lib().gtk_container_add (GTK_CONTAINER (plug), GTK_WIDGET (webView));
        lib().gtk_widget_show_all (plug);

        getViews()[webView] = this;
    }

    // The flag is cleared first, as evaluations still under way may finish after this object is
    // gone; onEvaluated then drops their callbacks.
    ~Pimpl()
    {
        *alive = false;

        if (webView != nullptr)
        {
            // Once the view is out of the map, a request that still arrives during the teardown
            // gets a 404 instead of reaching a half-destroyed host.
            getViews().erase (webView);
            lib().webkit_web_view_stop_loading (webView);

            if (contentManager != nullptr)
                lib().webkit_user_content_manager_unregister_script_message_handler (contentManager, callHandlerName);

            // Destroying the plug also destroys the view inside it as a widget; the two unrefs
            // then give up this host's own references.
            lib().gtk_widget_destroy (plug);
            lib().g_object_unref (webView);
            lib().g_object_unref (contentManager);
        }

        // A host whose GTK start failed never called retain; releasing here regardless would stop
        // the timer under the other hosts.
        if (pumping)
            GtkPump::release();
    }

    //==============================================================================
    static WebKitWebContext* getSharedContext()
    {
        // One context serves every host and is never freed. The scheme is registered once with no
        // user data, which is why onSchemeRequest has to find its host through getViews.
        static WebKitWebContext* context = []
        {
            auto* c = lib().webkit_web_context_new_ephemeral();
            lib().webkit_web_context_register_uri_scheme (c, schemeName, onSchemeRequest, nullptr, nullptr);

            auto* security = lib().webkit_web_context_get_security_manager (c);
            lib().webkit_security_manager_register_uri_scheme_as_secure (security, schemeName);
            // Lets script requests such as fetch reach the scheme across origins; the
            // Access-Control-Allow-Origin header sent with each answer then decides which page may
            // read it.
            lib().webkit_security_manager_register_uri_scheme_as_cors_enabled (security, schemeName);
            return c;
        }();

        return context;
    }

    // Holds raw pointers: a host enters at the end of its constructor and leaves at the start of
    // its destructor. There is no lock, so it belongs to the thread that runs GTK.
    static std::map<WebKitWebView*, Pimpl*>& getViews()
    {
        static std::map<WebKitWebView*, Pimpl*> views;
        return views;
    }

    //==============================================================================
    static void onSchemeRequest (WebKitURISchemeRequest* request, gpointer)
    {
        auto* view = lib().webkit_uri_scheme_request_get_web_view (request);
        const auto it = getViews().find (view);
        std::string path = lib().webkit_uri_scheme_request_get_path (request);

        const auto* uri = lib().webkit_uri_scheme_request_get_uri (request);

        // The query travels with the path, as the data strips it itself.
        if (const auto* query = std::strchr (uri, '?'))
            path += query;

        if (path.empty())
            path = "/";

        std::optional<Resource> answer;

        if (it != getViews().end())
        {
            auto& self = *it->second;

            // The page stored by setHTML comes before the project's resources. The match is exact,
            // so the same path with a query goes to fetchResource.
            if (path == internalPagePath && self.internalPage.has_value())
                answer = self.internalPage;
            else if (self.options.fetchResource)
                answer = self.options.fetchResource (path);
        }

        // A resource with neither data nor MIME type means that nothing was found and becomes a
        // 404. An empty file that has a MIME type is still answered with 200 and zero bytes.
        if (answer.has_value() && answer->data.empty() && answer->mimeType.empty())
            answer.reset();

        const auto numBytes = answer.has_value() ? answer->data.size() : 0;
        // g_bytes_new copies the data, so WebKit can go on reading the stream after answer has
        // been destroyed.
        auto* bytes = lib().g_bytes_new (numBytes > 0 ? answer->data.data() : nullptr, numBytes);
        auto* stream = lib().g_memory_input_stream_new_from_bytes (bytes);
        auto* response = lib().webkit_uri_scheme_response_new (stream, (gint64) numBytes);

        auto* headers = lib().soup_message_headers_new (SOUP_MESSAGE_HEADERS_RESPONSE);
        // Keeps WebKit from reusing an old answer, so a reload asks for the resource again and
        // sees changed content.
        lib().soup_message_headers_append (headers, "Cache-Control", "no-store");
        // Only the view's own pages may read the project's resources; a page of another
        // origin that the program opened can ask for them but never sees the answer.
        lib().soup_message_headers_append (headers, "Access-Control-Allow-Origin", WebViewNavigationPolicy::getOwnOrigin().toRawUTF8());
        lib().soup_message_headers_append (headers, "Vary", "Origin");

        if (answer.has_value())
        {
            lib().webkit_uri_scheme_response_set_status (response, 200, "OK");

            if (! answer->mimeType.empty())
            {
                lib().webkit_uri_scheme_response_set_content_type (response, answer->mimeType.c_str());
                lib().soup_message_headers_append (headers, "Content-Type", answer->mimeType.c_str());
            }
        }
        else
        {
            lib().webkit_uri_scheme_response_set_status (response, 404, "Not Found");
        }

        // The response takes ownership of the headers, so only the response, the stream and the
        // bytes are released below.
        lib().webkit_uri_scheme_response_set_http_headers (response, headers);
        lib().webkit_uri_scheme_request_finish_with_response (request, response);

        lib().g_object_unref (response);
        lib().g_object_unref (stream);
        lib().g_bytes_unref (bytes);
    }

    static gboolean onDecidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer userData)
    {
        auto& self = *static_cast<Pimpl*> (userData);

        // Links and scripts that ask for a new window are refused, as the host has just this one
        // view to show a page in.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        {
            lib().webkit_policy_decision_ignore (decision);
            return TRUE;
        }

        // Returning FALSE leaves the remaining decisions, those about responses, to WebKit's
        // default; TRUE tells it that the decision was made here.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
            return FALSE;

        auto* action = lib().webkit_navigation_policy_decision_get_navigation_action (WEBKIT_NAVIGATION_POLICY_DECISION (decision));
        auto* request = action != nullptr ? lib().webkit_navigation_action_get_request (action) : nullptr;
        const auto* uri = request != nullptr ? lib().webkit_uri_request_get_uri (request) : nullptr;

        const auto target = WebViewNavigationPolicy::readAddress (uri);

        // What the program opens itself always loads (it may be a data: address without origin).
        if (self.programTarget.isNotEmpty() && target == self.programTarget)
        {
            // The exemption holds for one navigation: cleared here, it does not cover a later move
            // by the page to the same address, which must pass the policy below.
            self.programTarget.clear();
            lib().webkit_policy_decision_use (decision);
            return TRUE;
        }

        if (target.isEmpty() || ! WebViewNavigationPolicy::allowsNavigation (self.home, target))
            lib().webkit_policy_decision_ignore (decision);
        else
            lib().webkit_policy_decision_use (decision);

        return TRUE;
    }

    // The view's address changes as soon as a load starts, while the old document (and its
    // scripts) stays until the new one is committed: calls are judged by the committed page.
    static void onLoadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer userData)
    {
        // Starts, redirects and finishes are skipped, so committedPage keeps the old address until
        // the new document has really replaced the old one.
        if (event != WEBKIT_LOAD_COMMITTED)
            return;

        const auto* uri = lib().webkit_web_view_get_uri (view);
        static_cast<Pimpl*> (userData)->committedPage = WebViewNavigationPolicy::readAddress (uri);
    }

    bool showsOwnPage() const
    {
        return WebViewNavigationPolicy::answersBoundCalls (committedPage);
    }

    // Receives the JSON text posted by the stub that bind installs, such as
    // {"name":"add","args":[1,2]}. An error message rejects the page's promise and a returned
    // value resolves it. It returns TRUE on every path, as each reply is either answered here or
    // kept for later.
    static gboolean onCall (WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer userData)
    {
        auto& self = *static_cast<Pimpl*> (userData);

        // A page of any other origin (one the program opened itself) gets no native calls.
        if (! self.showsOwnPage())
        {
            lib().webkit_script_message_reply_return_error_message (reply, "The call is not allowed from this page");
            return TRUE;
        }

        // Any script of the page may post any text here: it is read as outside bytes.
        auto* text = lib().jsc_value_to_string (value);
        const auto message = text != nullptr ? JsonReader::parse (juce::String::fromUTF8 (text)) : juce::var();
        lib().g_free (text);

        if (! message.isObject())
        {
            lib().webkit_script_message_reply_return_error_message (reply, "The call could not be read");
            return TRUE;
        }

        // A missing name reads as an empty string, which bind never stores, so such a message ends
        // among the unbound ones.
        const auto name = message.getProperty ("name", {}).toString();

        const auto it = self.functions.find (name);

        // An unbound name leaves the page's promise pending.
        if (it == self.functions.end())
        {
            // The extra reference keeps the reply alive after this handler returns; ~WebViewHost
            // gives it back. Binding the name later does not answer replies that already wait.
            lib().webkit_script_message_reply_ref (reply);
            self.pendingReplies.push_back (reply);
            return TRUE;
        }

        auto* context = lib().jsc_value_get_context (value);

        // An exception must not travel through the C code of GLib and WebKit that called this
        // handler, so it ends here and becomes an error for the page.
        try
        {
            const auto result = it->second (message.getProperty ("args", juce::Array<juce::var>()));
            // An undefined var would be written as "undefined", which is not JSON; replaced by a
            // void var it becomes "null". Numbers keep up to 15 decimal places.
            const auto json = juce::JSON::toString (result.isVoid() || result.isUndefined() ? juce::var() : result, true, 15);
            auto* jsValue = lib().jsc_value_new_from_json (context, json.isEmpty() ? "null" : json.toRawUTF8());

            // If WebKit cannot build a value from the text, the page gets null, so its promise is
            // still settled.
            if (jsValue == nullptr)
                jsValue = lib().jsc_value_new_null (context);

            lib().webkit_script_message_reply_return_value (reply, jsValue);
            lib().g_object_unref (jsValue);
        }
        catch (...)
        {
            lib().webkit_script_message_reply_return_error_message (reply, "The bound function failed");
        }

        return TRUE;
    }

    //==============================================================================
    struct EvaluationContext
    {
        // Shares the flag with the Pimpl instead of pointing to it, so it can still be read after
        // the host is gone. evaluateJavascript allocates the context and onEvaluated frees it.
        std::shared_ptr<bool> alive;
        EvaluationCallback callback;
    };

    static void onEvaluated (GObject* object, GAsyncResult* result, gpointer userData)
    {
        std::unique_ptr<EvaluationContext> ctx (static_cast<EvaluationContext*> (userData));
        GError* error = nullptr;
        // The finish call comes before the check of the flag, because its value or error belongs
        // to the caller and must be freed even when nobody wants the result.
        auto* value = lib().webkit_web_view_evaluate_javascript_finish (WEBKIT_WEB_VIEW (object), result, &error);

        if (! *ctx->alive || ! ctx->callback)
        {
            if (value != nullptr)  lib().g_object_unref (value);
            if (error != nullptr)  lib().g_error_free (error);
            return;
        }

        if (value == nullptr)
        {
            // The text is copied into a String first, as freeing the error also frees its message.
            const juce::String message (error != nullptr ? error->message : "Evaluation failed");

            if (error != nullptr)
                lib().g_error_free (error);

            ctx->callback ({}, message);
            return;
        }

        juce::var v;

        // Undefined has no JSON form, so it is delivered as a void var with an empty error. A
        // script such as 1 + 1 arrives as "2" and is read back as the number 2.
        if (! lib().jsc_value_is_undefined (value))
        {
            auto* json = lib().jsc_value_to_json (value, 0);
            v = json != nullptr ? WebViewHost::parseScriptValue (juce::String::fromUTF8 (json)) : juce::var();
            lib().g_free (json);
        }

        lib().g_object_unref (value);
        ctx->callback (v, {});
    }

    Options options;
    WebKitUserContentManager* contentManager = nullptr;
    WebKitWebView* webView = nullptr;
    GtkWidget* plug = nullptr;
    bool pumping = false;
    // Bound functions by name, called from onCall; binding a name again replaces its entry.
    std::map<juce::String, BoundFunction> functions;
    // Replies to calls of unbound names; each holds one reference that ~WebViewHost releases.
    std::vector<WebKitScriptMessageReply*> pendingReplies;
    std::optional<Resource> internalPage;
    // home is the address against which the page's own navigations are judged, programTarget the
    // program's navigation still to be let through, and committedPage the document whose scripts
    // are running now.
    juce::String home, programTarget, committedPage;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

//==============================================================================
WebViewHost::WebViewHost (Options options)
    : pimpl (std::make_unique<Pimpl> (std::move (options)))
{
}

// This body runs before the Pimpl is destroyed, so the replies go while the view still exists.
// Without GTK the list is empty and the unresolved function pointer is never called.
WebViewHost::~WebViewHost()
{
    for (auto* r : pimpl->pendingReplies)
        lib().webkit_script_message_reply_unref (r);
}

bool WebViewHost::isValid() const noexcept
{
    return pimpl->webView != nullptr;
}

// The plug's X11 window id, for embedding the view in another window; 0 when there is no view.
unsigned long WebViewHost::getNativeWindow() const noexcept
{
    return isValid() ? (unsigned long) lib().gtk_plug_get_id (GTK_PLUG (pimpl->plug)) : 0;
}

void WebViewHost::redraw()
{
    if (isValid())
        lib().gtk_widget_queue_draw (GTK_WIDGET (pimpl->webView));
}

bool WebViewHost::addInitScript (const juce::String& script)
{
    if (! isValid())
        return false;

    // The script runs in the top frame only, before the page's own scripts, in each document
    // loaded from now on; the document already shown is not changed. The content manager keeps its
    // own reference, so ours is released below.
    auto* userScript = lib().webkit_user_script_new (script.toRawUTF8(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    lib().webkit_user_content_manager_add_script (pimpl->contentManager, userScript);
    lib().webkit_user_script_unref (userScript);
    return true;
}

// Stores the function and adds a script that defines a global stub of the same name. In the page,
// add (1, 2) then posts the name and the arguments and returns a promise for the result. A page
// that is already loaded gets the stub only when it is loaded again.
bool WebViewHost::bind (const juce::String& name, BoundFunction function)
{
    if (! isValid() || name.isEmpty())
        return false;

    pimpl->functions[name] = std::move (function);

    // Quoting the name as JSON gives a valid script string even when it contains quotes or
    // backslashes.
    const auto quotedName = juce::JSON::toString (name);
    return addInitScript ("window[" + quotedName + "] = function (...args) { return window.webkit.messageHandlers."
                          + juce::String (callHandlerName) + ".postMessage (JSON.stringify ({ name: " + quotedName
                          + ", args: args })); };");
}

bool WebViewHost::navigate (const juce::String& url)
{
    if (! isValid())
        return false;

    // The page may move only inside the origin the program opens.
    pimpl->home = url.isEmpty() ? juce::String (getRootAddress()) : url;
    // Set before the load starts, since onDecidePolicy compares the coming navigation with it and
    // otherwise applies the policy for home.
    pimpl->programTarget = pimpl->home;
    lib().webkit_web_view_load_uri (pimpl->webView, pimpl->home.toRawUTF8());
    return true;
}

// Returning true means only that the script was handed to WebKit; its result or error reaches the
// callback later through onEvaluated. On false the callback is never called.
bool WebViewHost::evaluateJavascript (const juce::String& script, EvaluationCallback callback)
{
    if (! isValid())
        return false;

    auto* ctx = new Pimpl::EvaluationContext { pimpl->alive, std::move (callback) };
    // The length -1 says that the script's text ends at its null terminator.
    lib().webkit_web_view_evaluate_javascript (pimpl->webView, script.toRawUTF8(), -1, nullptr, nullptr, nullptr,
                                         Pimpl::onEvaluated, ctx);
    return true;
}

bool WebViewHost::setHTML (const juce::String& html)
{
    if (! isValid())
        return false;

    const auto utf8 = html.toStdString();
    pimpl->internalPage = Resource { { utf8.begin(), utf8.end() }, "text/html" };
    return navigate (juce::String ("orvo://webview") + internalPagePath);
}

// Handles waiting GTK events at once instead of at the next timer tick, and works even while no
// host exists. The check comes first because pump calls through a loaded pointer; it also starts
// GTK if nothing has done so yet.
void WebViewHost::pumpEvents()
{
    if (ensureGtk())
        GtkPump::pump();
}

} // namespace orvo
