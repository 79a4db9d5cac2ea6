/*
 * Builds the browser view for a script web view and turns two scale sources, the global setting
 * manager and the nearest enclosing zoomable viewport, into refreshScaleFactor calls on it. The
 * constructor registers with each source it finds, and the destructor takes the registrations back
 * before the view goes. attachToViewport keeps the viewport registration in step with the view's
 * parents. Both callbacks end in scaleFactorChanged, so the last one to arrive sets the scale.
 */
#include "scripting/processors/wrappers/WebViewWrapper.h"

#include "engine/main_controller/MainController.h"
#include "engine/processors/base/Processor.h"
#include "scripting/components/ScriptWebView.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "engine/markdown/web_view/WebViewWrapper.h"

namespace orvo::ScriptCreatedComponentWrappers
{

WebViewWrapper::WebViewWrapper (ScriptContentComponent* contentComponent, ScriptWebView* webView)
    : ScriptCreatedComponentWrapper (contentComponent, webView)
{
    auto* view = new ::orvo::WebViewWrapper (webView->getWebViewData(), false);
    view->setName (webView->getName().toString());

    if (auto* gsm = getSettingManager())
        gsm->addScaleFactorListener (this);

    realComponent.reset (view);
    view->addComponentListener (this);
    attachToViewport();
}

WebViewWrapper::~WebViewWrapper()
{
    if (auto* gsm = getSettingManager())
        gsm->removeScaleFactorListener (this);

    // The SafePointer reads null once the viewport is deleted, so one that went first is not
    // touched.
    if (auto* v = viewport.getComponent())
        v->removeZoomListener (this);

    if (realComponent != nullptr)
        realComponent->removeComponentListener (this);

    realComponent.reset();
}

GlobalSettingManager* WebViewWrapper::getSettingManager() const
{
    auto* host = getContentComponent();
    auto* p = host != nullptr ? host->getProcessor() : nullptr;
    return p != nullptr ? dynamic_cast<GlobalSettingManager*> (p->getMainController()) : nullptr;
}

::orvo::WebViewWrapper* WebViewWrapper::getWebView() const
{
    return dynamic_cast<::orvo::WebViewWrapper*> (getComponent());
}

void WebViewWrapper::onInterfaceBuilt()
{
    if (auto* w = getWebView())
        w->refresh();
}

void WebViewWrapper::componentParentHierarchyChanged (juce::Component&)
{
    attachToViewport();
}

void WebViewWrapper::attachToViewport()
{
    auto* view = getComponent();
    auto* found = view != nullptr ? view->findParentComponentOfClass<ZoomableViewport>() : nullptr;

    // Equal pointers, both null included, mean nothing to do; without this, each parent change
    // would remove and add the same listener again.
    if (found == viewport.getComponent())
        return;

    if (auto* old = viewport.getComponent())
        old->removeZoomListener (this);

    viewport = found;

    if (found != nullptr)
        found->addZoomListener (this);
}

void WebViewWrapper::zoomChanged (float newZoom)
{
    scaleFactorChanged (newZoom);
}

void WebViewWrapper::scaleFactorChanged (float newScaleFactor)
{
    if (auto* w = getWebView())
        w->refreshScaleFactor (newScaleFactor);
}

} // namespace orvo::ScriptCreatedComponentWrappers
