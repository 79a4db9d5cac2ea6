#pragma once

#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "scripting/processors/wrappers/ScriptCreatedComponentWrapper.h"
#include "script_editor/ZoomableViewport.h"

namespace orvo
{

class WebViewWrapper;

namespace ScriptCreatedComponentWrappers
{

/** Shows a script web view in an embedded browser (the documentation tools' WebViewWrapper
    on the component's shared web-view data). The browser is made once the interface is
    built, and a new interface scale, or a new zoom of the zoomable viewport the view sits
    in, becomes the page's zoom. Message thread only.
*/
class WebViewWrapper  : public ScriptCreatedComponentWrapper,
                        public GlobalSettingManager::ScaleFactorListener,
                        public ZoomableViewport::ZoomListener,
                        private juce::ComponentListener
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
    void zoomChanged (float newZoom) override;

    /** The zoomable viewport around the view that this wrapper listens to; null when none. */
    ZoomableViewport* getZoomableViewport() const       { return viewport.getComponent(); }

    ::orvo::WebViewWrapper* getWebView() const;

private:
    GlobalSettingManager* getSettingManager() const;

    /** Follows the nearest zoomable viewport around the view; the view is built before it is
        placed, so the search runs again whenever its parents change.
    */
    void componentParentHierarchyChanged (juce::Component&) override;
    void attachToViewport();

    juce::Component::SafePointer<ZoomableViewport> viewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebViewWrapper)
};

} // namespace ScriptCreatedComponentWrappers
} // namespace orvo
