#pragma once

#include "engine/markdown/MarkdownParser.h"
#include "engine/markdown/MarkdownTextLayout.h"
#include "engine/markdown/ViewportWithScrollCallback.h"

namespace orvo
{

/** The parser made into something that lays out, draws, scrolls, searches and navigates: the
    drawing engine behind every markdown surface.

    It owns no window: it draws into the graphics its host passes, places the components of
    its elements (code blocks, pictures, buttons) in a target component the host names, and
    tells its listeners when a text was parsed and where the host should scroll. Followed
    links become entries of a browser-like history. Message thread only (scripts' markdown
    objects guard it with their own lock).
*/
class MarkdownRenderer  : public MarkdownParser,
                          public ViewportWithScrollCallback::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void markdownWasParsed (const juce::Result& r) = 0;
        virtual void scrollToAnchor (float) {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** Laid-out texts kept by their plain text and width, for hosts that lay out the same
        texts again and again. Entries stay until the cache goes.
    */
    class LayoutCache
    {
    public:
        const MarkdownTextLayout& getLayout (const juce::AttributedString& text, float width);
        int getNumEntries() const noexcept                      { return entries.size(); }

    private:
        struct Entry
        {
            Entry (const juce::AttributedString& s, float w, juce::int64 h)
                : layout (s, w), hash (h), width (w) {}

            MarkdownTextLayout layout;
            juce::int64 hash;
            float width;
        };

        juce::OwnedArray<Entry> entries;
        JUCE_DECLARE_WEAK_REFERENCEABLE (LayoutCache)
    };

    /** One page change of the history: going back shows the previous page again at the
        scroll position it had.
    */
    class NavigationAction  : public juce::UndoableAction
    {
    public:
        NavigationAction (MarkdownRenderer& r, const MarkdownLink& link);

        bool perform() override;
        bool undo() override;

    private:
        float lastY;
        MarkdownLink previousLink, newLink;
        juce::WeakReference<MarkdownRenderer> renderer;
    };

    MarkdownRenderer (const juce::String& markdownText, StringWidthFunction widthFunction = {},
                      LayoutCache* cacheToUse = nullptr);
    ~MarkdownRenderer() override;

    //==============================================================================
    void parse() override;

    /** The total height of the elements at the width: kept per element and in total, and
        measured again only for another width or when forced. A width of 0 answers the last
        total when there is one.
    */
    float getHeightForWidth (float width, bool forceUpdate = false);

    /** Measures again at the last width, tells the listeners and scrolls back to where the
        page was.
    */
    void updateHeight();

    /** Paints the elements stacked from the top of the area, none below its bottom. Once the
        layout is stable only those meeting the visible rectangle are painted; an empty one
        paints all.
    */
    void draw (juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<int> visibleArea = {});

    //==============================================================================
    bool gotoLink (const MarkdownLink& link) override;
    bool canNavigate (bool back) const;
    bool navigate (bool back);

    /** The mouse's back and forward buttons; true when one was held. */
    bool navigateFromXButtons (const juce::MouseEvent& e);

    /** Follows the link under the mouse in the text drawn into the area. */
    bool navigateFromMouse (const juce::MouseEvent& e, juce::Rectangle<float> area, const juce::File& root);

    void jumpToCurrentAnchor() override;

    //==============================================================================
    /** Asks the listeners, later on the message thread, to scroll to y. */
    void scrollToY (float y);
    void scrolled (juce::Rectangle<int> visibleArea) override;

    void setSuspendScrolling (bool shouldBeSuspended) noexcept  { suspendScrolling = shouldBeSuspended; }
    bool isScrollingSuspended() const noexcept                  { return suspendScrolling; }
    float getLastScrollY() const noexcept                       { return lastScrollY; }

    //==============================================================================
    /** The boxes of the text's hits in all elements, in document coordinates. */
    juce::RectangleList<float> searchInContent (const juce::String& searchText);

    /** Selects the elements whose band meets the rectangle's vertical range. */
    void updateSelection (juce::Rectangle<float> area);
    juce::String getSelectionContent() const;

    /** The anchor of the last headline above y, as last laid out; empty above the second
        element.
    */
    juce::String getAnchorForY (int y) const;

    //==============================================================================
    /** Takes the element components out of the old target; the new one gets them from
        updateCreatedComponents.
    */
    void setTargetComponent (juce::Component* newTarget);
    void updateCreatedComponents();
    void setComponentOffset (int x, int y) noexcept             { componentX = x; componentY = y; }
    void setComponentWidth (int w) noexcept                     { componentWidth = w; }

    void addListener (Listener* l);
    void removeListener (Listener* l);

    LayoutCache* getLayoutCache() const noexcept                { return layoutCache.get(); }
    const juce::UndoManager& getHistory() const noexcept        { return history; }

private:
    void callParsedListeners();
    void removeComponentsFrom (juce::Component& target);

    JUCE_DECLARE_WEAK_REFERENCEABLE (MarkdownRenderer)

    juce::UndoManager history { 30000, 30 };
    juce::WeakReference<LayoutCache> layoutCache;
    juce::WeakReference<juce::Component> targetComponent;
    juce::Array<juce::WeakReference<Listener>> listeners;
    bool drawAllOnNextPaint = true;
    float cachedHeight = -1.0f;
    int componentX = 0, componentY = 0;
    int componentWidth = 0;
    float lastWidth = -1.0f;
    bool suspendScrolling = false;
    float lastScrollY = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkdownRenderer)
};

} // namespace orvo
