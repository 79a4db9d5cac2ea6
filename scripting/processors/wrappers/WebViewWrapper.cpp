#include "scripting/processors/wrappers/WebViewWrapper.h"

#include "engine/main_controller/MainController.h"
#include "engine/processors/base/Processor.h"
#include "scripting/components/ScriptWebView.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "tools/docs/web_view/WebViewWrapper.h"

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
}

WebViewWrapper::~WebViewWrapper()
{
    if (auto* gsm = getSettingManager())
        gsm->removeScaleFactorListener (this);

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

void WebViewWrapper::scaleFactorChanged (float newScaleFactor)
{
    if (auto* w = getWebView())
        w->refreshScaleFactor (newScaleFactor);
}

} // namespace orvo::ScriptCreatedComponentWrappers
