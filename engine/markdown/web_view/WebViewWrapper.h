#pragma once

#include "engine/markdown/web_view/WebViewData.h"
#include "engine/markdown/web_view/WebViewHost.h"

namespace orvo
{

/** The interface component that shows one WebViewData in an embedded browser: it makes the
    browser from the data (debug option, start-up scripts, replayed calls, bound callbacks),
    answers every request of the browser from the data, and turns the interface scale into
    page zoom or a window resize.

    The browser is a native window drawn over the whole interface, which knows nothing of
    components: while this component is on a window but not showing (itself or a parent
    hidden, as on another tab) the host is taken out of it so that the native window is
    unmapped, the host follows when a parent moves, and the native window is clipped to the
    part of this component that its parents leave visible.

    The script interface's web-view wrapper makes one for each web-view component. Message
    thread only.
*/
class WebViewWrapper  : public juce::Component
{
public:
    /** With refreshNow, the browser is made at once (posted when called off the message thread). */
    WebViewWrapper (WebViewData::Ptr data, bool refreshNow);
    ~WebViewWrapper() override;

    /** Deletes the host and the browser and lets go of the data. */
    void releaseView();

    /** Makes a new browser for the data and opens its start page. */
    void refresh();

    void refreshScaleFactor (float scale);

    void resized() override;

    void setHtml (const juce::String& html);
    void navigateToURL (const juce::URL& url);

    /** Runs the code in the current page; the callback (optional) receives its value. */
    void evaluateJavascript (const juce::String& code, WebViewHost::EvaluationCallback callback = {});

    WebViewHost* getBrowser() const noexcept                      { return browser.get(); }
    juce::Component* getHost() const noexcept                     { return host.get(); }
    WebViewData* getData() const noexcept                         { return data.get(); }

    /** The product of the mean diagonal scale of this component's and its parents' transforms. */
    float computeScaleFactor() const;

private:
    class HostPlacement;
    class CoveringComponents;

    void createHost();
    void updateHostAttachment();
    void updateEmbeddedBounds();
    void updateClip();
    void restoreFocusLater (juce::Component* focused);

    WebViewData::Ptr data;
    std::unique_ptr<WebViewHost> browser;
    std::unique_ptr<juce::Component> host;
    juce::RectangleList<int> lastClip;   // what the window showed last, in its pixels

    // Last, so that they stop listening before the host goes.
    std::unique_ptr<HostPlacement> placement;
    std::unique_ptr<CoveringComponents> covering;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WebViewWrapper)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebViewWrapper)
};

} // namespace orvo
