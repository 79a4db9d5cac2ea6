/*
 * Shows one markdown page in a scrolling view beside a contents tree and under a top bar, and
 * turns mouse and keys into selection, navigation, zoom and menus. Text goes from the preview to
 * its inner component, which hands style, resolvers and text to the shared renderer; the
 * renderer's parse callback then sizes the component and scrolls it. Painting, hit tests and
 * scrolling all rest on the heights the renderer measured for the current width, so a change of
 * width, text or style must be followed by a new measurement. Notifications of a rebuilt database
 * may come on another thread and are carried to the message thread before they touch what is
 * painted.
 */
#include "engine/markdown/MarkdownPreview.h"

#include "engine/markdown/MarkdownElements.h"

#include <cmath>

namespace orvo
{

//==============================================================================
MarkdownPreview::CustomViewport::CustomViewport (MarkdownPreview& p)
    : preview (p)
{
    fader.addScrollBarToAnimate (getVerticalScrollBar());
}

void MarkdownPreview::CustomViewport::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    // The top edge of the visible area decides the selection, so the tree follows the section
    // being read while the page scrolls.
    preview.toc.selectAnchor (preview.renderer.getAnchorForY (newVisibleArea.getY()));
    ViewportWithScrollCallback::visibleAreaChanged (newVisibleArea);
}

//==============================================================================
MarkdownPreview::MarkdownPreview (MarkdownDatabaseHolder& h)
    : MarkdownPreview (h, AddedByDerivedClass())
{
    h.addContentProcessor (this);
    setNewText (" ", {}, true);
}

// Builds the whole preview but neither registers it with the holder nor gives it a text. The
// public constructor does both after delegating here; a derived class that uses this one has to do
// so itself, once its own members exist.
MarkdownPreview::MarkdownPreview (MarkdownDatabaseHolder& h, AddedByDerivedClass)
    : MarkdownContentProcessor (h),
      renderer ("", {}, &layoutCache),
      toc (*this),
      viewport (*this),
      internalComponent (*this),
      topbar (*this),
      rootDirectory (h.getDatabaseRootDirectory())
{
    renderer.setDatabaseHolder (&h);
    renderer.setCreateFooter (h.getDatabase().getCreateFooter());
    setLookAndFeel (&laf);

    // False leaves ownership with the preview: the inner component is a member and must not be
    // deleted by the viewport.
    viewport.setViewedComponent (&internalComponent, false);
    viewport.addListener (&renderer);
    addAndMakeVisible (viewport);
    addAndMakeVisible (toc);
    addAndMakeVisible (topbar);
    setWantsKeyboardFocus (true);
}

MarkdownPreview::~MarkdownPreview()
{
    // Detaching comes first, so that the holder no longer knows this processor while its parts are
    // taken down. The listener, target component, viewed component and look-and-feel are then
    // unhooked while the members they point to still exist.
    getHolder().detachContentProcessor (this);
    viewport.removeListener (&renderer);
    currentSearchResults.reset();
    renderer.setTargetComponent (nullptr);
    viewport.setViewedComponent (nullptr, false);
    setLookAndFeel (nullptr);
}

void MarkdownPreview::setNewText (const juce::String& markdownText, const MarkdownLink& link, bool scrollToTop)
{
    internalComponent.setNewText (markdownText, link, scrollToTop);
}

void MarkdownPreview::databaseWasRebuilt()
{
    // The updater rebuilds on its own thread; the folder is read while painting and navigating.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Nothing of the preview is changed on the calling thread. The posted call enters this
        // same method on the message thread, where the test above lets it through.
        rebuildCallTarget.callAsync ([] (MarkdownPreview& p) { p.databaseWasRebuilt(); });

        return;
    }

    rootDirectory = getHolder().getDatabaseRootDirectory();
}

void MarkdownPreview::resolversUpdated()
{
    // The holder hands out new resolvers on whatever thread rebuilds its database (the
    // updater's, often), while painting reads the renderer's lists on the message thread. The
    // copies are made here, where the holder owns the processor's lists, and the renderer takes
    // them on the message thread.
    auto copies = std::make_shared<std::pair<juce::OwnedArray<MarkdownParser::LinkResolver>,
                                             juce::OwnedArray<MarkdownParser::ImageProvider>>>();

    {
        // The lock covers the cloning alone and is released before the copies are installed or
        // posted.
        const juce::ScopedLock sl (getResolverLock());

        for (auto* r : getLinkResolvers())
            copies->first.add (r->clone (&renderer));

        for (auto* p : getImageProviders())
            copies->second.add (p->clone (&renderer));
    }

    // The copies sit behind a shared pointer because the arrays cannot be copied, while the posted
    // function may be. Taking from the front keeps the order among resolvers of equal priority.
    auto install = [copies] (MarkdownPreview& preview)
    {
        auto& r = preview.renderer;
        // The old lists must be emptied first: a newcomer whose id is already present is deleted,
        // so without this the outdated resolvers and providers would stay.
        r.clearImageProviders();
        r.clearLinkResolvers();

        while (! copies->first.isEmpty())
            r.setLinkResolver (copies->first.removeAndReturn (0));

        while (! copies->second.isEmpty())
            r.setImageProvider (copies->second.removeAndReturn (0));

        preview.repaint();
    };

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        install (*this);
        return;
    }

    // Copies the message thread never takes are deleted with the last reference to them.
    rebuildCallTarget.callAsync (install);
}

// Colours the margins around the viewport with the page's own background, so that no edge shows
// between them.
void MarkdownPreview::paint (juce::Graphics& g)
{
    g.fillAll (internalComponent.styleData.bgColour);
}

// Cuts the area in a fixed order: top bar, contents tree, margins, and the rest for the viewport.
// With the tree hidden and a width of 1000, the margins of 32 and 16 leave the viewport 952.
void MarkdownPreview::resized()
{
    auto area = getLocalBounds();

    topbar.setVisible ((buttonsToShow & topBar) != 0);

    if (topbar.isVisible())
        topbar.setBounds (area.removeFromTop (juce::jmin (topBarHeight, area.getHeight())));

    // The tree's own visibility is the top bar's button's; without its flag it is not shown.
    if ((buttonsToShow & tableOfContents) == 0)
        toc.setVisible (false);

    if (toc.isVisible())
        toc.setBounds (area.removeFromLeft (juce::jmin (area.getWidth(), toc.getPreferredWidth())));

    renderer.updateCreatedComponents();

    area.removeFromLeft (juce::jmin (32, area.getWidth()));
    area.removeFromTop (juce::jmin (16, area.getHeight()));
    area.removeFromRight (juce::jmin (16, area.getWidth()));
    area.removeFromBottom (juce::jmin (16, area.getHeight()));
    viewport.setBounds (area);

    // The scroll bar's thickness is taken off even when no bar shows, so the text does not wrap
    // anew when one appears. The outer limit of 0 keeps a very narrow window from giving a
    // negative width.
    const auto w = juce::jmax (0, juce::jmin (maximumContentWidth, viewport.getWidth() - viewport.getScrollBarThickness()));
    internalComponent.setSize (w, (int) renderer.getHeightForWidth ((float) w));
}

bool MarkdownPreview::keyPressed (const juce::KeyPress& key)
{
    if (key.getModifiers().isCommandDown() && key.getKeyCode() == 'C')
    {
        const auto s = renderer.getSelectionContent();

        if (s.isNotEmpty())
            juce::SystemClipboard::copyTextToClipboard (s);

        // The key counts as handled even with nothing selected; the clipboard then keeps its
        // content.
        return true;
    }

    if (key.getModifiers().isCommandDown() && key.getKeyCode() == 'F')
    {
        if (topbar.searchBar.isVisible())
            topbar.searchBar.showEditor();

        return true;
    }

    return false;
}

void MarkdownPreview::mouseDown (const juce::MouseEvent& e)
{
    closeSearchResults();

    if (renderer.navigateFromXButtons (e))
        return;

    if (e.mods.isRightButtonDown())
    {
        juce::PopupMenu m;
        addContextMenuItems (m);
        showContextMenu (renderer.getLastLink(), m, 0);
    }
}

// The ids come back through handleContextMenuResult. The inner component puts these items into a
// menu that already uses 1 and 2 for Back and Forward, so the ids here must differ from those, and
// from 0, which a dismissed menu returns.
void MarkdownPreview::addContextMenuItems (juce::PopupMenu& m) const
{
    m.addItem (copyLink, "Copy link");

    if (editingEnabled)
    {
        m.addSectionHeader ("Editing Tools");
        m.addItem (editPage, "Edit this page in new editor tab");
        m.addItem (createMarkdownLink, "Create markdown formatted link");
        m.addItem (showFile, "Show file");
        m.addItem (debugContent, "Debug current content");
    }
}

void MarkdownPreview::showContextMenu (const MarkdownLink& link, juce::PopupMenu m, int)
{
    // The menu answers later, when the preview may be gone, so the callback holds a safe pointer
    // and its own copy of the link.
    juce::Component::SafePointer<MarkdownPreview> safeThis (this);

    m.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [safeThis, link] (int result)
    {
        if (auto* p = safeThis.getComponent())
            p->handleContextMenuResult (result, link);
    });
}

void MarkdownPreview::handleContextMenuResult (int result, const MarkdownLink& link)
{
    switch (result)
    {
        case editPage:
            editCurrentPage (link, false);
            break;

        case createMarkdownLink:
        {
            juce::String title;
            const auto root = link.getRoot();

            // The title is the first keyword of the page's header, read with a separate parser so
            // that the displayed page is not disturbed. A link without a root folder or content
            // file falls back to a name made from its last path segment. A title "Filters" and a
            // url "/dsp/filters" give "[Filters](/dsp/filters)".
            if (root.isDirectory())
            {
                const auto file = link.toFile (MarkdownLink::ContentFile, root);

                if (file.existsAsFile())
                {
                    MarkdownParser page ("");
                    page.setNewText (file.loadFileAsString());
                    title = page.getHeader().getFirstKeyword();
                }
            }

            if (title.isEmpty())
                title = MarkdownLink::getPrettyName (link.toString (MarkdownLink::Format::LastPathSegment));

            juce::SystemClipboard::copyTextToClipboard ("[" + title + "](" + link.toString (MarkdownLink::Format::UrlWithAnchor) + ")");
            break;
        }

        case copyLink:
            juce::SystemClipboard::copyTextToClipboard (link.toString (MarkdownLink::Format::Everything));
            break;

        case showFile:
        {
            // The link's folder is preferred; a link that has none shows its content file, and one
            // with neither does nothing.
            const auto folder = link.toFile (MarkdownLink::Directory);

            if (folder.isDirectory())
                folder.revealToUser();
            else if (const auto f = link.toFile (MarkdownLink::ContentFile); f.existsAsFile())
                f.revealToUser();

            break;
        }

        case debugContent:
            editCurrentPage ({}, true);
            break;

        default:
            break;
    }
}

//==============================================================================
MarkdownPreview::InternalComponent::InternalComponent (MarkdownPreview& p)
    : parent (p), renderer (p.renderer)
{
}

MarkdownPreview::InternalComponent::~InternalComponent()
{
    // The renderer is held by reference and must outlive this component.
    renderer.removeListener (this);
}

void MarkdownPreview::InternalComponent::setNewText (const juce::String& markdownText, const MarkdownLink&, bool scrollToTop)
{
    highlightRect = {};
    // Style goes in before the text, because the parse writes fonts and colours into the runs it
    // builds.
    renderer.setStyleData (styleData);
    renderer.addListener (this);
    renderer.setNewText (markdownText);

    {
        // The updater may be replacing the lists on its thread.
        const juce::ScopedLock sl (parent.getResolverLock());

        // On later calls the renderer already holds resolvers with these ids; it then deletes the
        // new clone and keeps the one it has. Replacing them is the work of resolversUpdated.
        for (auto* r : parent.getLinkResolvers())
            renderer.setLinkResolver (r->clone (&renderer));

        for (auto* p : parent.getImageProviders())
            renderer.setImageProvider (p->clone (&renderer));
    }

    // Parsed again with the resolvers and providers, from the start: a parse that went on
    // from the end of the text would answer success over a failed one.
    renderer.setNewText (markdownText);

    // Without a width there is nothing to measure against yet; the first layout does it then.
    if (getWidth() > 0)
        renderer.getHeightForWidth ((float) getWidth());

    const auto result = renderer.getParseResult();
    errorMessage = result.failed() ? result.getErrorMessage() : juce::String();

    if (scrollToTop)
        scrollToAnchor (0.0f);

    repaint();
}

void MarkdownPreview::InternalComponent::markdownWasParsed (const juce::Result& r)
{
    // The viewport is hidden when the holder has no content and the text is empty as well; either
    // one alone keeps it visible.
    parent.viewport.setVisible (! (parent.getHolder().nothingInHereYet() && renderer.getMarkdownCode().isEmpty()));

    if (getWidth() == 0)
        return;

    if (r.wasOk())
    {
        errorMessage = {};
        highlightRect = {};
        parent.toc.scrollToLink (renderer.getLastLink());
        setSize (getWidth(), (int) renderer.getHeightForWidth ((float) getWidth()));
        renderer.setTargetComponent (this);
        renderer.updateCreatedComponents();

        // A link with an anchor has its own place to go to, which resized reaches through
        // jumpToCurrentAnchor; going to the top here would undo that.
        if (renderer.getLastLink().toString (MarkdownLink::Format::Anchor).isEmpty())
            scrollToAnchor (0.0f);
    }
    else
    {
        errorMessage = r.getErrorMessage();
    }

    repaint();
}

void MarkdownPreview::InternalComponent::scrollToAnchor (float y)
{
    // Zooming suspends scrolling while it changes size and style, and restores the position
    // itself.
    if (renderer.isScrollingSuspended())
        return;

    if (auto* v = findParentComponentOfClass<juce::Viewport>())
        v->setViewPosition (0, (int) y);
}

void MarkdownPreview::InternalComponent::resized()
{
    renderer.updateCreatedComponents();
    renderer.updateHeight();
    // The jump comes last, since the anchor's position depends on the heights for the new width.
    renderer.jumpToCurrentAnchor();
}

void MarkdownPreview::InternalComponent::paint (juce::Graphics& g)
{
    g.fillAll (styleData.bgColour);

    juce::Rectangle<int> visible;

    if (auto* v = findParentComponentOfClass<CustomViewport>())
        visible = v->getLastVisibleArea();

    // An error takes the place of the document. It is centred in the visible part, so that it can
    // be read on a page that is scrolled down.
    if (errorMessage.isNotEmpty())
    {
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText (errorMessage, visible.isEmpty() ? getLocalBounds() : visible, juce::Justification::centred);
        return;
    }

    // The height is cut to a whole number just as in setSize, so the drawn area equals the local
    // bounds that the hit tests use: 1200.7 becomes 1200 in both.
    renderer.draw (g, { 0.0f, 0.0f, (float) getWidth(), (float) (int) renderer.getHeightForWidth ((float) getWidth()) }, visible);

    if (! selection.isEmpty())
    {
        g.setColour (styleData.headlineColour.withAlpha (0.2f));
        g.fillRect (selection);
    }

    if (! highlightRect.isEmpty())
    {
        g.setColour (juce::Colour (0xffff0000));
        g.drawRoundedRectangle (highlightRect, 2.0f, 2.0f);
    }
}

void MarkdownPreview::InternalComponent::mouseMove (const juce::MouseEvent& e)
{
    const auto link = renderer.getHyperLinkForEvent (e, getLocalBounds().toFloat());

    if (link.valid)
    {
        setTooltip (link.tooltip.isNotEmpty() ? link.tooltip
                                              : link.url.toString (MarkdownLink::Format::UrlWithAnchor));
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }
    else
    {
        setTooltip ({});
        setMouseCursor (juce::MouseCursor::NormalCursor);
    }
}

void MarkdownPreview::InternalComponent::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (selectMode ? juce::MouseCursor::IBeamCursor : juce::MouseCursor::DraggingHandCursor);
}

void MarkdownPreview::InternalComponent::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

MarkdownLink MarkdownPreview::InternalComponent::getLinkForY (int y) const
{
    auto anchor = renderer.getAnchorForY (y);

    // Gives the anchor exactly one leading "#": "setup" and "#setup" both become "#setup". An
    // empty anchor stays empty, and the link then names the page itself.
    if (anchor.isNotEmpty() && ! anchor.startsWithChar ('#'))
        anchor = "#" + anchor;

    return renderer.getLastLink().withAnchor (anchor);
}

void MarkdownPreview::InternalComponent::mouseDown (const juce::MouseEvent& e)
{
    parent.closeSearchResults();

    if (renderer.navigateFromXButtons (e))
        return;

    if (selectMode)
    {
        // Each press starts an empty selection at the pointer and clears the renderer's, so a
        // plain click drops what was selected before.
        selection = { e.getPosition().x, e.getPosition().y, 0, 0 };
        renderer.updateSelection ({});
        repaint();
    }

    if (e.mods.isRightButtonDown())
    {
        juce::PopupMenu m;
        m.addItem (1, "Back", renderer.canNavigate (true));
        m.addItem (2, "Forward", renderer.canNavigate (false));
        parent.addContextMenuItems (m);

        // The link is worked out at the press, from the height that was clicked, because page and
        // scroll position may have changed by the time an item is chosen.
        const auto link = getLinkForY (e.getPosition().y);
        juce::Component::SafePointer<InternalComponent> safeThis (this);

        m.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [safeThis, link] (int result)
        {
            if (auto* c = safeThis.getComponent())
            {
                if (result == 1 || result == 2)
                {
                    c->renderer.navigate (result == 1);
                    c->repaint();
                }

                c->parent.handleContextMenuResult (result, link);
            }
        });
    }
}

void MarkdownPreview::InternalComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! selectMode)
        return;

    // Built from two corners, so dragging works in every direction: from (200, 150) to (80, 40)
    // gives x 80, y 40, width 120, height 110.
    selection = juce::Rectangle<int> (e.getMouseDownPosition(), e.getPosition());
    renderer.updateSelection (selection.toFloat());
    repaint();
}

void MarkdownPreview::InternalComponent::mouseUp (const juce::MouseEvent& e)
{
    // Removes the drawn rectangle only; the renderer keeps its selection, so the copy key still
    // finds the text after the button is released.
    selection = {};

    // A drag is never taken for a click, so selecting text across a link does not follow it.
    if (e.mods.isLeftButtonDown() && ! e.mouseWasDraggedSinceMouseDown())
        renderer.navigateFromMouse (e, getLocalBounds().toFloat(), parent.rootDirectory);

    repaint();
}

void MarkdownPreview::InternalComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // With the command key the wheel adds to the zoom: a delta of 0.5 takes 1.0 to 1.1. Otherwise
    // the base class passes the event to the parent, which lets the viewport scroll.
    if (e.mods.isCommandDown())
        setZoomFactor (zoomFactor + 0.2f * wheel.deltaY);
    else
        juce::Component::mouseWheelMove (e, wheel);
}

void MarkdownPreview::InternalComponent::mouseMagnify (const juce::MouseEvent&, float scaleFactor)
{
    setZoomFactor (zoomFactor * scaleFactor);
}

void MarkdownPreview::InternalComponent::setZoomFactor (float newFactor)
{
    // A factor that is not finite is replaced by the current one, which the comparison below then
    // turns into no change. The same comparison ends further zooming at the limits of 0.5 and 3
    // without a new layout.
    newFactor = juce::jlimit (0.5f, 3.0f, std::isfinite (newFactor) ? newFactor : zoomFactor);

    if (newFactor == zoomFactor)
        return;

    zoomFactor = newFactor;
    // The position is remembered as a source line, because pixel heights lose their meaning once
    // width and font size change. It has to be read before either does.
    const auto top = (float) parent.viewport.getViewPositionY();
    const auto line = renderer.getLineNumberForY (top);

    // The new size runs resized, which jumps to the current anchor, and the new style parses the
    // text again, which may scroll to the top. Suspension keeps both from moving the view.
    renderer.setSuspendScrolling (true);
    setSize (juce::jmin (juce::roundToInt (maximumContentWidth * zoomFactor),
                         parent.viewport.getWidth() - parent.viewport.getScrollBarThickness()), getHeight());
    // The font grows with the factor, 27 at 1.5, while the width stops at the viewport's; beyond
    // that point larger text wraps into more lines.
    styleData.fontSize = 18.0f * zoomFactor;
    renderer.setStyleData (styleData);
    renderer.setSuspendScrolling (false);

    // Measuring must come before the scroll, since getYForLineNumber reads the heights of the last
    // layout.
    renderer.getHeightForWidth ((float) getWidth(), true);
    renderer.scrollToY (renderer.getYForLineNumber (line));
}

} // namespace orvo
