/*
 * Implements the web view component that scripts create with "addWebView", passing its properties
 * and script calls on to a WebViewData object. The constructor fetches that data by component name
 * or makes one of its own, and script values are checked or converted before they reach it. The
 * data can outlive the component, so whatever it keeps from here holds the component's side weakly
 * or by shared ownership. Calls to page functions and page code are queued for the message thread,
 * while the remaining setters act on the data directly. Traffic from the page comes back through
 * bound callbacks, and WebSocket messages through a locked slot that the destructor empties.
 */
#include "scripting/components/ScriptWebView.h"

#include "scripting/components/ContentOwner.h"
#include "scripting/components/ScriptComponentHelpers.h"
#include "scripting/components/ScriptComponentWrapperFactory.h"
#include "language/interpreter/OrvoJavascriptEngine.h"
#include "language/interpreter/ValueNesting.h"
#include "language/interpreter/WeakCallbackHolder.h"
#include "scripting/objects/ScriptFile.h"

#include "engine/main_controller/MainController.h"
#include "engine/processors/base/Processor.h"

namespace orvo
{
namespace ScriptingApi
{

namespace
{
    using V = juce::var;

    namespace WebViewIds
    {
        const juce::Identifier enableCache ("enableCache");
        const juce::Identifier enablePersistence ("enablePersistence");
        const juce::Identifier scaleFactorToZoom ("scaleFactorToZoom");
        const juce::Identifier enableDebugMode ("enableDebugMode");
    }

    constexpr int consoleWarningLevel = 1;
    // Pause between two looks at the number of registered views while clearScriptReferences()
    // waits for the message thread.
    constexpr int teardownPollMs = 10;

    // The cast is unchecked. It holds because the functions using it are registered in the
    // ScriptWebView constructor, so the object they are called on is a ScriptWebView.
    Content::ScriptWebView& viewOf (ApiClass* c)   { return *static_cast<Content::ScriptWebView*> (c); }

    /** What "bindCallback" hands the data: a call of the script function with the page's
        arguments, on the thread that delivers the page's call.
    */
    struct OrvoScriptCallback
    {
        // Every way of failing gives the page undefined: no callable function, no engine, a script
        // error, or an answer that cannot be written as JSON.
        juce::var operator() (const juce::var& args) const
        {
            if (holder == nullptr || ! holder->isCallable())
                return juce::var::undefined();

            // Asked for anew on every call, since the binding stays in the data and may be called
            // after the engine has gone.
            auto* engine = holder->getEngine();

            if (engine == nullptr)
                return juce::var::undefined();

            // An engine without its root object is being rebuilt.
            if (engine->getRootObject() == nullptr)
            {
                holder->clear();
                return juce::var::undefined();
            }

            juce::var result;
            // The page's arguments arrive as one value, so the script function takes exactly one
            // parameter, matching the count of 1 that bindCallback() gives the holder.
            const auto r = holder->callSync (&args, 1, &result);

            // The data writes the answer as JSON text, following every level down.
            if (r.failed() || ValueNesting::getShape (result, ValueNesting::getDepthLimitForThisThread()) != ValueNesting::Shape::tree)
                return juce::var::undefined();

            return result;
        }

        // Shared rather than unique so that this functor can be copied; all copies then call
        // through the same holder.
        std::shared_ptr<WeakCallbackHolder> holder;
    };
}

void registerWebViewAddMethod (Content& content)
{
    content.setMethod ("addWebView", Content::createAddMethod<Content::ScriptWebView>());
}

//==============================================================================
Content::ScriptWebView::ScriptWebView (ContentOwner* contentOwner, Content* parentContent, const juce::Identifier& componentName,
                                       int x, int y, int width, int height)
    : ScriptComponent (contentOwner, componentName, 0)
{
    // Of the four numbers only x and y become defaults below. The default size is 200 by 100
    // whatever width and height were passed.
    juce::ignoreUnused (parentContent, width, height);

    // These ids are also the ones setScriptObjectPropertyWithChangeMessage() compares against. A
    // further web view property needs an entry in both places to reach the data.
    for (const auto& id : { WebViewIds::enableCache, WebViewIds::enablePersistence,
                            WebViewIds::scaleFactorToZoom, WebViewIds::enableDebugMode })
        addPropertyId (id);

    if (auto* mc = getMainControllerOf (*this))
    {
        // The component name is the key: a script that is compiled again and uses the same name
        // gets the existing data back, with its state.
        data = mc->getOrCreateWebView (componentName);

        // The logger is stored in the data, which may live longer than the processor, so the
        // processor is held weakly and a null one is passed on once it has gone. The controller is
        // captured as a plain pointer and has to outlive the logger.
        juce::WeakReference<Processor> processor (contentOwner != nullptr ? contentOwner->getContentProcessor() : nullptr);
        data->setErrorLogger ([mc, processor] (const juce::String& message)
        {
            mc->getCodeHandler().postConsoleMessage (message, consoleWarningLevel, processor.get());
        });
    }
    else
    {
        // Without a main controller the view gets data of its own with an empty root directory.
        // The methods below therefore use the data without testing for null.
        data = new WebViewData (juce::File());
    }

    setDefaultValue (Properties::x, x);
    setDefaultValue (Properties::y, y);
    setDefaultValue (Properties::width, 200);
    setDefaultValue (Properties::height, 100);
    setDefaultValue (Properties::saveInPreset, false);
    setDefaultValue (enableCache, false);
    setDefaultValue (enablePersistence, true);
    setDefaultValue (scaleFactorToZoom, true);
    setDefaultValue (enableDebugMode, false);

    // Only what the script sets reaches the data: a shared data keeps its cache (the restored
    // embedded resources live there) when a recompiled script makes its view again.

    handleDefaultDeactivatedProperties();

    // The script-facing functions convert their arguments here and return undefined, so a script
    // cannot tell from the result whether a call was carried out or ignored.
    addFunction1 ("setIndexFile",          [] (ApiClass* c, V f) -> V { viewOf (c).setIndexFile (f); return V::undefined(); });
    addFunction2 ("bindCallback",          [] (ApiClass* c, V id, V f) -> V { viewOf (c).bindCallback (id.toString(), f); return V::undefined(); });
    addFunction2 ("callFunction",          [] (ApiClass* c, V name, V args) -> V { viewOf (c).callFunction (name.toString(), args); return V::undefined(); });
    addFunction2 ("evaluate",              [] (ApiClass* c, V id, V code) -> V { viewOf (c).evaluate (id.toString(), code.toString()); return V::undefined(); });
    addFunction0 ("reset",                 [] (ApiClass* c) -> V { viewOf (c).reset(); return V::undefined(); });
    addFunction1 ("setHtmlContent",        [] (ApiClass* c, V html) -> V { viewOf (c).setHtmlContent (html.toString()); return V::undefined(); });
    addFunction1 ("setEnableWebSocket",    [] (ApiClass* c, V port) -> V { viewOf (c).setEnableWebSocket (toWholeNumber (port)); return V::undefined(); });
    addFunction2 ("sendToWebSocket",       [] (ApiClass* c, V id, V d) -> V { viewOf (c).sendToWebSocket (id.toString(), d); return V::undefined(); });
    addFunction2 ("addBufferToWebSocket",  [] (ApiClass* c, V i, V b) -> V { viewOf (c).addBufferToWebSocket (toWholeNumber (i), b); return V::undefined(); });
    addFunction1 ("updateBuffer",          [] (ApiClass* c, V i) -> V { viewOf (c).updateBuffer (toWholeNumber (i)); return V::undefined(); });
    addFunction1 ("setWebSocketCallback",  [] (ApiClass* c, V f) -> V { viewOf (c).setWebSocketCallback (f); return V::undefined(); });
}

Content::ScriptWebView::~ScriptWebView()
{
    {
        // Taking the lock waits for a WebSocket message that is just being handed over. Later
        // messages find no holder, even though the data still has the registered function.
        const juce::ScopedLock sl (webSocketSlot->lock);
        webSocketSlot->holder.reset();
    }

    // From here on weak references to this component read as null, before its members and base
    // class are destroyed.
    masterReference.clear();
}

//==============================================================================
ScriptCreatedComponentWrapper* Content::ScriptWebView::createComponentWrapper (ScriptComponentWrapperFactory& factory, int index)
{
    return factory.createWebViewWrapper (*this, index);
}

void Content::ScriptWebView::setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify)
{
    // The data is switched first, so it already has the new setting when the base class handles
    // the change and any notification. The base call runs for these four ids too.
    if (id == WebViewIds::enableCache)              data->setEnableCache ((bool) newValue);
    else if (id == WebViewIds::enablePersistence)   data->setUsePersistentCalls ((bool) newValue);
    else if (id == WebViewIds::scaleFactorToZoom)   data->setScaleFactorToZoom ((bool) newValue);
    else if (id == WebViewIds::enableDebugMode)     data->setEnableDebugMode ((bool) newValue);

    ScriptComponent::setScriptObjectPropertyWithChangeMessage (id, newValue, notify);
}

void Content::ScriptWebView::handleDefaultDeactivatedProperties()
{
    // Starting from an empty list keeps repeated calls from adding the same ids twice.
    deactivatedProperties.clearQuick();

    for (const auto index : { (int) Properties::saveInPreset, (int) Properties::macroControl, (int) Properties::isPluginParameter,
                              (int) Properties::min, (int) Properties::max, (int) Properties::defaultValue,
                              (int) Properties::pluginParameterName, (int) Properties::text, (int) Properties::tooltip,
                              (int) Properties::useUndoManager, (int) Properties::processorId, (int) Properties::parameterId,
                              (int) Properties::isMetaParameter, (int) Properties::linkedTo, (int) Properties::automationID })
        deactivatedProperties.add (getIdFor (index));
}

void Content::ScriptWebView::clearScriptReferences()
{
    if (data->getNumRegisteredViews() == 0)
        return;

    // On the message thread itself there is nothing to wait for.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        data->clearAllViews();
        return;
    }

    // The queued call owns a reference to the data, so it can still run if this component is
    // deleted first.
    WebViewData::Ptr d (data);
    juce::MessageManager::callAsync ([d] { d->clearAllViews(); });

    // Null on a thread that JUCE did not start. There is then no exit flag to watch, and the wait
    // ends only when the last view is gone.
    auto* thread = juce::Thread::getCurrentThread();

    // The exit flag has to end the wait: a message thread that is itself waiting for this thread
    // to stop could never run the queued call. In that case views may still be registered on
    // return, and the queued call clears them later.
    while (d->getNumRegisteredViews() > 0 && (thread == nullptr || ! thread->threadShouldExit()))
        juce::Thread::sleep (teardownPollMs);
}

//==============================================================================
void Content::ScriptWebView::report (const juce::String& message)
{
    // The bindings' soft errors are composed and dropped.
    juce::ignoreUnused (message);
}

void Content::ScriptWebView::setIndexFile (const juce::var& file)
{
    auto* f = dynamic_cast<ScriptingObjects::ScriptFile*> (file.getObject());

    if (f == nullptr)
    {
        report ("setIndexFile must be called with a file object");
        return;
    }

    // The path is split in two: for a file "ui/main.html" the root directory becomes "ui" and the
    // index file "/main.html", with the leading slash marking it as relative to that root.
    data->setRootDirectory (f->getFile().getParentDirectory());
    data->setIndexFile ("/" + f->getFile().getFileName().toStdString());
}

void Content::ScriptWebView::setHtmlContent (const juce::String& html)
{
    data->setHtmlContent (html);
}

void Content::ScriptWebView::bindCallback (const juce::String& callbackId, const juce::var& functionToCall)
{
    // Unlike setWebSocketCallback(), this does not test the function first. A value that cannot be
    // called is still bound, and the page then gets undefined as its answer.
    auto* owner = getContentOwner();
    auto holder = std::make_shared<WeakCallbackHolder> (owner, this, owner != nullptr ? owner->getContentScriptEngine() : nullptr,
                                                        functionToCall, 1);
    holder->setHighPriority();
    holder->refreshFunction();
    holder->registerSource (this, "bindCallback", false);

    // Handed over last, because the page may call the binding from another thread as soon as the
    // data has it.
    data->bindCallback (callbackId, OrvoScriptCallback { std::move (holder) });
}

void Content::ScriptWebView::callFunction (const juce::String& javascriptFunction, const juce::var& args)
{
    // The arguments become JSON text later, by a writer that follows every level down.
    ValueNesting::throwUnlessTree (args);

    // The nesting check above runs before anything is queued, so its error reaches the script that
    // made the call. The reference taken here keeps the data alive until the message thread gets
    // to it.
    WebViewData::Ptr d (data);
    // A juce::Identifier must not be empty, so an empty name is replaced by the text "undefined".
    const juce::Identifier name (javascriptFunction.isNotEmpty() ? javascriptFunction : juce::String ("undefined"));
    juce::MessageManager::callAsync ([d, name, args] { d->callFunction (name, args); });
}

void Content::ScriptWebView::evaluate (const juce::String& identifier, const juce::String& jsCode)
{
    WebViewData::Ptr d (data);
    const juce::Identifier key (identifier.isNotEmpty() ? identifier : juce::String ("undefined"));
    // Returns before the code has run, so no result or page error can come back to the caller.
    juce::MessageManager::callAsync ([d, key, jsCode] { d->evaluate (key, jsCode); });
}

void Content::ScriptWebView::reset()
{
    data->reset (false);
}

void Content::ScriptWebView::setEnableWebSocket (int port)
{
    data->setEnableWebSocket (port);
}

void Content::ScriptWebView::sendToWebSocket (const juce::String& id, const juce::var& value)
{
    // An empty id cannot form an Identifier. Here the message is dropped, whereas evaluate()
    // substitutes a name.
    if (id.isEmpty())
        return;

    // An object goes out as JSON text, written by a writer that follows every level down.
    ValueNesting::throwUnlessTree (value);

    const juce::Identifier key (id);

    // Buffers are tried before general objects so that they go out as raw floats instead of JSON:
    // 512 samples make 2048 bytes, and an empty buffer sends a null pointer with length 0. The
    // jmax keeps a negative size from turning into a huge unsigned length. Objects become
    // single-line JSON with up to 15 decimal places. Numbers, arrays and undefined match no branch
    // and are not sent.
    if (value.isString())
        data->sendToWebSocket (key, value.toString());
    else if (auto* buffer = juce::VariantBuffer::getBuffer (value))
        data->sendToWebSocket (key, buffer->size > 0 ? buffer->buffer.getReadPointer (0) : nullptr, (size_t) juce::jmax (0, buffer->size) * sizeof (float));
    else if (value.isObject() && ! value.isArray())
        data->sendToWebSocket (key, juce::JSON::toString (value, true, 15));
}

void Content::ScriptWebView::addBufferToWebSocket (int bufferIndex, const juce::var& buffer)
{
    // A value that is not a buffer is ignored, and nothing is changed at that index.
    if (auto* b = juce::VariantBuffer::getBuffer (buffer))
        data->addBufferToWebSocket (bufferIndex, b);
}

void Content::ScriptWebView::updateBuffer (int bufferIndex)
{
    data->updateBuffer (bufferIndex);
}

void Content::ScriptWebView::setWebSocketCallback (const juce::var& callbackFunction)
{
    // Leaving before the slot is touched means that a value that cannot be called does not remove
    // a callback set earlier.
    if (! callbackFunction.isObject() || dynamic_cast<WeakCallbackHolder::CallableObject*> (callbackFunction.getObject()) == nullptr)
        return;

    auto* owner = getContentOwner();
    auto holder = std::make_unique<WeakCallbackHolder> (owner, this, owner != nullptr ? owner->getContentScriptEngine() : nullptr,
                                                        callbackFunction, 1);
    holder->refreshFunction();
    holder->registerSource (this, "setWebSocketCallback", false);

    {
        // The swap shares its lock with message delivery, so the previous holder is never
        // destroyed while a message is passing through it.
        const juce::ScopedLock sl (webSocketSlot->lock);
        webSocketSlot->holder = std::move (holder);
    }

    // A message for a component that has gone ends here.
    std::weak_ptr<WebSocketSlot> slot (webSocketSlot);

    // The function captures the slot and not the component, and looks up the holder for each
    // message, so a callback set later takes effect through the same slot. If the data refuses the
    // registration, the holder stays in the slot but this function is not connected.
    const auto registered = data->setWebSocketCallback ([slot] (const juce::var& message)
    {
        // The strong reference lasts longer than the lock taken below, so the slot's lock cannot
        // be destroyed while it is held.
        if (auto s = slot.lock())
        {
            const juce::ScopedLock sl (s->lock);

            if (s->holder != nullptr)
                s->holder->callWithOneArgument (message);
        }

        return juce::var::undefined();
    });

    if (! registered)
        report ("You have to enable the WebSocket before calling this method");
}

} // namespace ScriptingApi
} // namespace orvo
