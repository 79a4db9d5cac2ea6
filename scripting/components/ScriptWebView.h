#pragma once

#include "scripting/components/ScriptComponent.h"
#include "engine/markdown/web_view/WebViewData.h"

namespace orvo
{

class WeakCallbackHolder;

namespace ScriptingApi
{

/** The component that an interface script creates with "addWebView": an embedded HTML page
    that talks to the script. The page, its resources, the bound functions, the replayed calls
    and the optional local WebSocket server live in the web-view data that the main
    controller keeps under the component's name, so that a recompiled script finds them
    again; this component is the script's handle that configures that data.

    The script methods run on the scripting thread; "callFunction" and "evaluate" post their
    work to the message thread, where the browsers are. Bound functions run on the message
    thread while the page waits for them; WebSocket messages reach the script as jobs of the
    script thread pool.
*/
class Content::ScriptWebView  : public Content::ScriptComponent
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptWebView>;

    /** The type's own properties, after the common ones. */
    enum WebViewProperties
    {
        enableCache = numCommonProperties,
        enablePersistence,
        scaleFactorToZoom,
        enableDebugMode,
        numProperties
    };

    ScriptWebView (ContentOwner* contentOwner, Content* parentContent, const juce::Identifier& name, int x, int y, int width, int height);
    ~ScriptWebView() override;

    juce::Identifier getObjectName() const override             { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName()               { return "ScriptWebView"; }

    //==============================================================================
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptComponentWrapperFactory& factory, int index) override;

    /** Forwards the four web-view properties to the data, then stores the value. */
    void setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify = true) override;
    void handleDefaultDeactivatedProperties() override;

    /** Before a recompile: tears down the browsers of the data on the message thread and
        waits until they are gone, so that no bound function runs into the rebuilt engine.
    */
    void clearScriptReferences() override;

    //==============================================================================
    void setIndexFile (const juce::var& file);
    void setHtmlContent (const juce::String& html);
    void bindCallback (const juce::String& callbackId, const juce::var& functionToCall);
    void callFunction (const juce::String& javascriptFunction, const juce::var& args);
    void evaluate (const juce::String& identifier, const juce::String& jsCode);
    void reset();
    void setEnableWebSocket (int port);
    void sendToWebSocket (const juce::String& id, const juce::var& data);
    void addBufferToWebSocket (int bufferIndex, const juce::var& buffer);
    void updateBuffer (int bufferIndex);
    void setWebSocketCallback (const juce::var& callbackFunction);

    WebViewData::Ptr getWebViewData() const noexcept            { return data; }

private:
    /** The component's WebSocket callback, shared with the function the data's server calls:
        that function can outlive this component, which empties the slot when it goes.
    */
    struct WebSocketSlot
    {
        juce::CriticalSection lock;
        std::unique_ptr<WeakCallbackHolder> holder;
    };

    void report (const juce::String& message);

    WebViewData::Ptr data;
    std::shared_ptr<WebSocketSlot> webSocketSlot = std::make_shared<WebSocketSlot>();

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptWebView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptWebView)
};

/** Registers the content's "addWebView". */
void registerWebViewAddMethod (Content& content);

} // namespace ScriptingApi
} // namespace orvo
