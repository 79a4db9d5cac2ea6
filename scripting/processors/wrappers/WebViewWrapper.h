#pragma once

#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "scripting/processors/wrappers/ScriptCreatedComponentWrapper.h"

namespace orvo
{

class WebViewWrapper;

namespace ScriptCreatedComponentWrappers
{

/** Shows a script web view in an embedded browser (the documentation tools' WebViewWrapper
    on the component's shared web-view data). The browser is made once the interface is
    built, and a new interface scale becomes the page's zoom. Message thread only.
*/
class WebViewWrapper  : public ScriptCreatedComponentWrapper,
                        public GlobalSettingManager::ScaleFactorListener
{
public:
    using ScriptWebView = ScriptingApi::Content::ScriptWebView;

    WebViewWrapper (ScriptContentComponent* contentComponent, ScriptWebView* webView);
    ~WebViewWrapper() override;

    void onInterfaceBuilt() override;
    void refreshComponent() override                    {}

    /** A value means nothing to a web view. */
    void onValueChange (const juce::var&) override      {}

    void scaleFactorChanged (float newScaleFactor) override;

    ::orvo::WebViewWrapper* getWebView() const;

private:
    GlobalSettingManager* getSettingManager() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebViewWrapper)
};

} // namespace ScriptCreatedComponentWrappers
} // namespace orvo
