#include "engine/markdown/web_view/WebViewWrapper.h"

#include "engine/foundation/notification/SafeAsyncCall.h"
#include "engine/markdown/web_view/NativeWindowClip.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace orvo
{

namespace
{
    constexpr int focusRestoreDelayMs = 100;
    const juce::Identifier scaleFactorKey ("scaleFactor");

    juce::String onDocumentLoaded (const juce::String& code)
    {
        return "document.addEventListener('DOMContentLoaded', function() {" + code + " }, false);";
    }
}

//==============================================================================
/** Hears of what the host's own listener misses: visibility, moves of the parents and their
    resizes, which change what they leave visible of the view.
*/
class WebViewWrapper::HostPlacement  : public juce::ComponentMovementWatcher
{
public:
    explicit HostPlacement (WebViewWrapper& w)
        : juce::ComponentMovementWatcher (&w), owner (w)
    {}

    void componentMovedOrResized (bool, bool) override   { owner.updateEmbeddedBounds(); }
    void componentPeerChanged() override                 { owner.updateHostAttachment(); }
    void componentVisibilityChanged() override           { owner.updateHostAttachment(); }

    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override
    {
        juce::ComponentMovementWatcher::componentMovedOrResized (c, wasMoved, wasResized);
        owner.updateClip();
    }

    // a child coming, going or changing its place in the order of a parent may cover the view
    void componentChildrenChanged (juce::Component&) override   { owner.updateClip(); }

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

private:
    WebViewWrapper& owner;
};

//==============================================================================
/** Hears of the components drawn above the view (later children of the wrapper and of each
    parent) moving, showing or hiding: the native window leaves a hole where they are.
*/
class WebViewWrapper::CoveringComponents  : private juce::ComponentListener
{
public:
    explicit CoveringComponents (WebViewWrapper& w) : owner (w) {}
    ~CoveringComponents() override    { watch ({}); }

    /** Listens to these from now on, and to no others. */
    void watch (const juce::Array<juce::Component*>& components)
    {
        for (auto& c : watched)
            if (auto* alive = c.getComponent(); alive != nullptr && ! components.contains (alive))
                alive->removeComponentListener (this);

        juce::Array<juce::Component::SafePointer<juce::Component>> next;

        for (auto* c : components)
        {
            if (! isWatched (c))
                c->addComponentListener (this);

            next.add (c);
        }

        watched = std::move (next);
    }

private:
    bool isWatched (juce::Component* c) const
    {
        for (auto& w : watched)
            if (w.getComponent() == c)
                return true;

        return false;
    }

    void componentMovedOrResized (juce::Component&, bool, bool) override   { owner.updateClip(); }
    void componentVisibilityChanged (juce::Component&) override             { owner.updateClip(); }

    void componentBeingDeleted (juce::Component& c) override
    {
        c.removeComponentListener (this);

        for (int i = watched.size(); --i >= 0;)
            if (watched.getReference (i).getComponent() == &c || watched.getReference (i).getComponent() == nullptr)
                watched.remove (i);
    }

    WebViewWrapper& owner;
    juce::Array<juce::Component::SafePointer<juce::Component>> watched;
};

//==============================================================================
WebViewWrapper::WebViewWrapper (WebViewData::Ptr d, bool refreshNow)
    : data (std::move (d))
{
    placement = std::make_unique<HostPlacement> (*this);
    covering = std::make_unique<CoveringComponents> (*this);

    if (data != nullptr)
        data->registerView (this);

    if (refreshNow)
        SafeAsyncCall::call (*this, [] (WebViewWrapper& w) { w.refresh(); });
}

WebViewWrapper::~WebViewWrapper()
{
    placement.reset();
    covering.reset();

    if (data != nullptr)
        data->deregisterView (this);

    releaseView();
}

void WebViewWrapper::releaseView()
{
    host.reset();
    browser.reset();
    data = nullptr;
}

void WebViewWrapper::createHost()
{
   #if JUCE_LINUX
    if (browser != nullptr && browser->isValid())
        host = std::make_unique<juce::XEmbedComponent> (browser->getNativeWindow(), true, false);
    else
   #endif
        host = std::make_unique<juce::Component>();

    lastClip.clear();
    host->setVisible (true);
    updateHostAttachment();
}

void WebViewWrapper::updateHostAttachment()
{
    if (host == nullptr)
        return;

    // The embedded window is mapped whenever the host is on a window and unmapped when it
    // leaves it: the only way to take it off the screen while this component is hidden.
    // Off any window nothing is drawn, so the host stays a child there.
    const auto attached = isShowing() || getPeer() == nullptr;

    if (attached == (host->getParentComponent() == this))
        return;

    if (attached)
    {
        addChildComponent (*host);
        host->setBounds (getLocalBounds());
        updateClip();
    }
    else
    {
        removeChildComponent (host.get());
    }
}

void WebViewWrapper::updateEmbeddedBounds()
{
   #if JUCE_LINUX
    // The host's window is placed in its peer; a parent's move changes that place too.
    if (auto* embedded = dynamic_cast<juce::XEmbedComponent*> (host.get()))
        if (embedded->getParentComponent() == this)
            embedded->updateEmbeddedBounds();
   #endif

    updateClip();
}

void WebViewWrapper::updateClip()
{
   #if JUCE_LINUX
    // The native window is drawn whole over the interface: the server is told which part of
    // it the parents (a smaller parent, a viewport's scrolled view) leave visible.
    auto* embedded = dynamic_cast<juce::XEmbedComponent*> (host.get());
    auto* peer = getPeer();

    if (embedded == nullptr || peer == nullptr || embedded->getParentComponent() != this)
    {
        if (covering != nullptr)
            covering->watch ({});

        return;
    }

    auto visible = embedded->getLocalBounds();

    for (auto* p = embedded->getParentComponent(); p != nullptr && ! visible.isEmpty(); p = p->getParentComponent())
        visible = visible.getIntersection (embedded->getLocalArea (p, p->getLocalBounds()));

    // The components after the host and after each parent in their parent's order are drawn
    // above the view: their bounds are holes in it (a shape of the window, not of its pixels,
    // so a see-through one leaves its whole box free).
    juce::RectangleList<int> shown (visible);
    juce::Array<juce::Component*> above;

    for (juce::Component* c = embedded; c->getParentComponent() != nullptr; c = c->getParentComponent())
    {
        auto* p = c->getParentComponent();

        for (int i = p->getIndexOfChildComponent (c) + 1; i < p->getNumChildComponents(); ++i)
        {
            auto* sibling = p->getChildComponent (i);
            above.add (sibling);

            if (sibling->isVisible())
                shown.subtract (embedded->getLocalArea (p, sibling->getBounds()));
        }
    }

    if (covering != nullptr)
        covering->watch (above);

    // in the window's pixels, as the host places the window
    const auto scale = (float) peer->getPlatformScaleFactor() * peer->getComponent().getDesktopScaleFactor();
    juce::RectangleList<int> inWindow;

    for (const auto& r : shown)
        inWindow.addWithoutMerging ((r.toFloat() * scale).getSmallestIntegerContainer());

    NativeWindowClip::clipTo (embedded->getHostWindowID(), inWindow);

    // the parts the server uncovers show the window's background until the page draws again
    auto uncovered = inWindow;
    uncovered.subtract (lastClip);

    if (browser != nullptr && ! uncovered.isEmpty())
        browser->redraw();

    lastClip = inWindow;
   #endif
}

void WebViewWrapper::refresh()
{
    if (data == nullptr)
        return;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    WebViewHost::Options options;
    options.enableDebugMode = data->isDebugModeEnabled();

    WebViewData::Ptr served (data);
    options.fetchResource = [served] (const std::string& path) -> std::optional<WebViewHost::Resource>
    {
        if (served->getContentMode() == WebViewData::None)
            return WebViewHost::Resource();

        auto r = served->fetch (path);
        return WebViewHost::Resource { std::move (r.data), std::move (r.mimeType) };
    };

    host.reset();
    browser.reset();

    browser = std::make_unique<WebViewHost> (std::move (options));

    if (browser->isValid())
    {
        for (const auto& s : data->getStartupScripts())
            browser->addInitScript (s);

        if (data->isUsingPersistentCalls())
        {
            const auto calls = data->getPersistentCalls();

            for (const auto& key : calls.getAllKeys())
                browser->addInitScript (onDocumentLoaded (calls[key]));
        }

        for (const auto& item : data->getCallbacks())
        {
            if (! item.function)
                continue;

            auto function = item.function;
            browser->bind (item.name, [function] (const juce::var& args)
            {
                // The same conversion as for any other caller: through JSON text.
                WebViewData::CallbackItem call { {}, function };
                return juce::JSON::fromString (call.callWithJson (juce::JSON::toString (args, true, 15)));
            });
        }
    }

    createHost();
    refreshScaleFactor (computeScaleFactor());

    if (focused != nullptr)
        restoreFocusLater (focused);

    browser->navigate ({});
}

void WebViewWrapper::restoreFocusLater (juce::Component* focused)
{
    juce::Component::SafePointer<juce::Component> target (focused);

    juce::Timer::callAfterDelay (focusRestoreDelayMs, [target]
    {
        if (auto* c = target.getComponent())
            c->grabKeyboardFocus();
    });
}

float WebViewWrapper::computeScaleFactor() const
{
    float scale = 1.0f;

    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
    {
        const auto t = c->getTransform();
        scale *= (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;
    }

    return scale;
}

void WebViewWrapper::refreshScaleFactor (float scale)
{
    if (data == nullptr)
        return;

    auto bounds = getLocalBounds();

    if (host != nullptr)
    {
        if (host->getBounds().isEmpty())
            host->setBounds (getLocalBounds());

        bounds = host->getBounds();
    }

    const auto script = data->shouldScaleFactorBeZoom()
                          ? "document.body.style.zoom = " + juce::String (scale) + ";"
                          : "window.resizeTo(" + juce::String (bounds.getWidth()) + ", " + juce::String (bounds.getHeight()) + ");";

    data->evaluate (scaleFactorKey, script);

    if (browser != nullptr)
        browser->addInitScript ("document.addEventListener('DOMContentLoaded', function() { " + script + "}, false);");

    resized();
}

void WebViewWrapper::resized()
{
    if (host != nullptr)
        host->setBounds (getLocalBounds());

    updateClip();
}

void WebViewWrapper::setHtml (const juce::String& html)
{
    if (browser != nullptr)
        browser->setHTML (html);
}

void WebViewWrapper::navigateToURL (const juce::URL& url)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    host.reset();
    browser = std::make_unique<WebViewHost> (WebViewHost::Options());
    createHost();
    resized();
    browser->navigate (url.toString (false));

    if (focused != nullptr)
        restoreFocusLater (focused);
}

void WebViewWrapper::evaluateJavascript (const juce::String& code, WebViewHost::EvaluationCallback callback)
{
    if (browser != nullptr)
        browser->evaluateJavascript (code, std::move (callback));
}

} // namespace orvo
