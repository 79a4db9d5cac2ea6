/*
 * Lays a parsed document out as a vertical stack of elements, then draws, searches, selects and
 * scrolls by walking that stack. Measuring comes first: getHeightForWidth fixes the elements'
 * heights and the headlines' positions, which the later walks read back. Followed links run as
 * undoable actions, so back and forward replay them through the parser. Scroll requests go out to
 * the listeners asynchronously, and the host reports its real position back through scrolled.
 */
#include "engine/markdown/MarkdownRenderer.h"

#include "engine/markdown/MarkdownElements.h"

#include <cmath>

namespace orvo
{

//==============================================================================
const MarkdownTextLayout& MarkdownRenderer::LayoutCache::getLayout (const juce::AttributedString& text, float width)
{
    const auto hash = text.getText().hashCode64();

    for (auto* e : entries)
        if (e->hash == hash && e->width == width)
            return e->layout;

    // Each entry is its own heap object, so references handed out earlier stay valid while the
    // array grows.
    return entries.add (new Entry (text, width, hash))->layout;
}

//==============================================================================
MarkdownRenderer::NavigationAction::NavigationAction (MarkdownRenderer& r, const MarkdownLink& link)
    : lastY (r.lastScrollY), previousLink (r.getLastLink()), newLink (link), renderer (&r)
{
}

bool MarkdownRenderer::NavigationAction::perform()
{
    if (auto* r = renderer.get())
    {
        // The qualified call skips this class's gotoLink, which would ask the history to perform
        // another action from inside this one.
        r->MarkdownParser::gotoLink (newLink);
        return true;
    }

    return false;
}

bool MarkdownRenderer::NavigationAction::undo()
{
    if (auto* r = renderer.get())
    {
        r->MarkdownParser::gotoLink (previousLink);
        // The position goes last, so that it overrides any scrolling the change of link may have
        // asked for.
        r->scrollToY (lastY);
        return true;
    }

    return false;
}

//==============================================================================
MarkdownRenderer::MarkdownRenderer (const juce::String& markdownText, StringWidthFunction widthFunction,
                                    LayoutCache* cacheToUse)
    : MarkdownParser (markdownText, std::move (widthFunction)),
      layoutCache (cacheToUse)
{
}

MarkdownRenderer::~MarkdownRenderer()
{
    // Has to run while the elements still exist, because they are walked to find the components to
    // take out.
    setTargetComponent (nullptr);
    listeners.clear();
    history.clearUndoHistory();
    // Scroll calls still queued hold a weak reference; from here on they find null and do nothing.
    masterReference.clear();
}

void MarkdownRenderer::parse()
{
    cachedHeight = -1.0f;
    drawAllOnNextPaint = true;
    MarkdownParser::parse();
    callParsedListeners();
}

void MarkdownRenderer::callParsedListeners()
{
    const auto result = getParseResult();

    // The size is read again each round, so a callback that removes listeners can't leave the
    // index past the end.
    for (int i = 0; i < listeners.size(); ++i)
        if (auto* l = listeners.getReference (i).get())
            l->markdownWasParsed (result);
}

float MarkdownRenderer::getHeightForWidth (float width, bool forceUpdate)
{
    // Answered before the force flag is looked at. After a parse the total is -1, so even a width
    // of 0 goes on to measure.
    if (width == 0.0f && cachedHeight > 0.0f)
        return cachedHeight;

    // A new text clears the total but not the width it was for: without the check the same
    // width answered -1 until a forced update.
    if (width == lastWidth && ! forceUpdate && cachedHeight >= 0.0f)
        return cachedHeight;

    float h = 0.0f;

    for (auto* e : getElements())
    {
        // Taken before the top margin is added, so a jump keeps the margin in view. With two
        // elements of margin 10 and heights 20 and 50, a headline in second place gets 30 and the
        // total is 90.
        if (auto* headline = dynamic_cast<Headline*> (e))
            headline->anchorY = h;

        h += e->getTopMargin();
        h += e->getHeightForWidthCached (width, forceUpdate);
    }

    lastWidth = width;
    cachedHeight = h;
    drawAllOnNextPaint = true;
    return h;
}

void MarkdownRenderer::updateHeight()
{
    // Measuring comes before the callbacks, so a listener that asks for the height already gets
    // the new total.
    getHeightForWidth (lastWidth, true);
    callParsedListeners();
    scrollToY (lastScrollY);
}

void MarkdownRenderer::draw (juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<int> visibleArea)
{
    // The area's height is a budget that margins and elements use up. In an area 100 high,
    // elements of margin 10 and heights 60 and 50 leave 20 for the second one, which is drawn from
    // 80 to 100.
    auto remaining = area.getHeight();
    auto y = area.getY();
    const auto width = area.getWidth();
    const auto cullInvisible = ! drawAllOnNextPaint && visibleArea.getWidth() > 0 && visibleArea.getHeight() > 0;

    // Elements draw their text whatever height they are given: the clip keeps an element
    // cut at the area's bottom from drawing below it.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area.getSmallestIntegerContainer());

    for (auto* e : getElements())
    {
        const auto elementHeight = e->getHeightForWidthCached (width);
        const auto usedMargin = juce::jmin (remaining, e->getTopMargin());
        remaining -= usedMargin;

        const auto drawnHeight = juce::jmin (remaining, elementHeight);
        const juce::Rectangle<float> r (area.getX(), y + usedMargin, width, drawnHeight);
        y = r.getBottom();
        remaining -= drawnHeight;

        // Tested only after y and the budget have moved on, so a skipped element still takes up
        // its space.
        if (cullInvisible)
        {
            const auto pixels = r.toNearestInt();

            if (pixels.isEmpty() || ! pixels.intersects (visibleArea))
                continue;
        }

        e->draw (g, r);
    }

    drawAllOnNextPaint = false;
}

//==============================================================================
bool MarkdownRenderer::gotoLink (const MarkdownLink& link)
{
    // Gives every followed link a transaction of its own; otherwise one step back could undo
    // several pages at once.
    history.beginNewTransaction ("New Link");
    return history.perform (new NavigationAction (*this, link));
}

bool MarkdownRenderer::canNavigate (bool back) const
{
    return back ? history.canUndo() : history.canRedo();
}

bool MarkdownRenderer::navigate (bool back)
{
    return back ? history.undo() : history.redo();
}

bool MarkdownRenderer::navigateFromXButtons (const juce::MouseEvent& e)
{
    // The framework has no names for the extra mouse buttons: back is flag 128, forward 256.
    const auto flags = e.mods.getRawFlags();

    // True reports the button, not the outcome: the event counts as handled even when the history
    // has nowhere to go.
    if ((flags & 128) != 0)
    {
        navigate (true);
        return true;
    }

    if ((flags & 256) != 0)
    {
        navigate (false);
        return true;
    }

    return false;
}

bool MarkdownRenderer::navigateFromMouse (const juce::MouseEvent& e, juce::Rectangle<float> area, const juce::File& root)
{
    const auto hit = getHyperLinkForEvent (e, area);

    if (! hit.valid)
        return false;

    return gotoLink (hit.url.withRoot (root, true));
}

void MarkdownRenderer::jumpToCurrentAnchor()
{
    // Still -1 until a first layout, when no headline has a position to jump to.
    if (lastWidth == -1.0f)
        return;

    const auto anchor = getLastLink().toString (MarkdownLink::Format::Anchor);

    if (anchor.isEmpty())
    {
        scrollToY (0.0f);
        return;
    }

    // Forced, because a cached answer returns without writing the headlines' anchorY.
    getHeightForWidth (lastWidth, true);

    // The first headline of the anchor: repeated headlines have anchors of their own. An
    // anchor written by hand ("#Install Steps") names the headline of its cleaned form.
    for (const auto& wanted : { anchor, MarkdownLink::getSanitizedAnchor (anchor) })
    {
        // All elements are tried for the exact anchor before the cleaned one, so an exact match
        // further down wins. Without a match the page stays where it is.
        for (auto* e : getElements())
        {
            if (auto* headline = dynamic_cast<Headline*> (e); headline != nullptr && headline->getAnchorURL() == wanted)
            {
                scrollToY (headline->anchorY);
                return;
            }
        }
    }
}

//==============================================================================
void MarkdownRenderer::scrollToY (float y)
{
    if (suspendScrolling)
        return;

    // Stored at once, so a link followed before the callback arrives already remembers this
    // position for going back.
    lastScrollY = y;

    juce::WeakReference<MarkdownRenderer> safeThis (this);

    juce::MessageManager::callAsync ([safeThis, y]
    {
        if (auto* r = safeThis.get())
        {
            // Checked again, since scrolling may have been suspended between the request and its
            // delivery.
            if (r->suspendScrolling)
                return;

            for (int i = 0; i < r->listeners.size(); ++i)
                if (auto* l = r->listeners.getReference (i).get())
                    l->scrollToAnchor (y);
        }
    });
}

void MarkdownRenderer::scrolled (juce::Rectangle<int> visibleArea)
{
    lastScrollY = (float) visibleArea.getY();
}

//==============================================================================
juce::RectangleList<float> MarkdownRenderer::searchInContent (const juce::String& searchText)
{
    juce::RectangleList<float> all;
    float y = 0.0f;

    for (auto* e : getElements())
    {
        y += e->getTopMargin();
        // An element's hits count from its own top, below the margin: a hit at 5 in an element
        // starting at 100 ends up at 105.
        e->searchInContent (searchText);

        for (auto r : e->getSearchResults())
            all.add (r.translated (0.0f, y));

        y += e->getLastHeight();
    }

    return all;
}

void MarkdownRenderer::updateSelection (juce::Rectangle<float> area)
{
    float b = 0.0f;

    for (auto* e : getElements())
    {
        const auto newBottom = b + e->getTopMargin() + e->getLastHeight();
        // Bands that merely touch don't count: with bands 0 to 40 and 40 to 100, a range of 40 to
        // 60 selects only the second. An empty range at 0 selects nothing.
        e->selected = area.getY() < juce::jmax (newBottom, b)
                      && juce::jmax (area.getBottom(), area.getY()) > b;
        b = newBottom;
    }
}

juce::String MarkdownRenderer::getSelectionContent() const
{
    juce::String s;

    for (auto* e : getElements())
        if (e->selected)
            s << e->getTextToCopy() << "\n";

    return s;
}

juce::String MarkdownRenderer::getAnchorForY (int y) const
{
    int t = 0;
    const Headline* lastHeadline = nullptr;

    for (auto* e : getElements())
    {
        // Noted before its band is added, so a headline whose own band reaches y is the one that
        // counts.
        if (auto* h = dynamic_cast<const Headline*> (e))
            lastHeadline = h;

        t = (int) e->getTopMargin() + t + (int) e->getLastHeight();

        if (t >= y)
            break;
    }

    // A headline opening the document answers with an empty anchor, which jumpToCurrentAnchor
    // takes as the top of the page.
    if (lastHeadline != nullptr && lastHeadline != getElements().getFirst())
        return lastHeadline->getAnchorURL();

    return {};
}

//==============================================================================
void MarkdownRenderer::removeComponentsFrom (juce::Component& target)
{
    for (auto* e : getElements())
        if (auto* c = e->createComponent (target.getWidth()))
            target.removeChildComponent (c);
}

void MarkdownRenderer::setTargetComponent (juce::Component* newTarget)
{
    if (newTarget == targetComponent.get())
        return;

    if (auto* old = targetComponent.get())
        removeComponentsFrom (*old);

    targetComponent = newTarget;
}

void MarkdownRenderer::updateCreatedComponents()
{
    auto* target = targetComponent.get();

    if (target == nullptr || target->getWidth() == 0)
        return;

    auto y = (float) componentY;

    for (auto* e : getElements())
    {
        y += e->getTopMargin();

        if (auto* c = e->createComponent (componentWidth != 0 ? componentWidth : target->getWidth()))
        {
            // Added only while it has no parent, so this can run after every layout and merely
            // moves components already in place.
            if (c->getParentComponent() == nullptr)
                target->addAndMakeVisible (c);

            c->setTopLeftPosition (componentX, (int) y);
        }

        y += e->getLastHeight();
    }
}

//==============================================================================
void MarkdownRenderer::addListener (Listener* l)
{
    if (l == nullptr)
        return;

    for (auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void MarkdownRenderer::removeListener (Listener* l)
{
    // Runs backwards, so a removal doesn't shift entries that are still to be checked.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l)
            listeners.remove (i);
}

} // namespace orvo
