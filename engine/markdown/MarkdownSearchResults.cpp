/*
 * Runs the search popup: a row that steps through the hits in the current page, above a scrolling
 * list of matching database items. The timer callback searches the page, rebuilds the list and
 * then sizes the popup from both. Each item measures and draws its description with a renderer of
 * its own. Mouse clicks and the stepped selection both end in the item's gotoLink, which has the
 * preview's renderer follow the link and closes the popup afterwards.
 */
#include "engine/markdown/MarkdownPreview.h"

#include <algorithm>

namespace orvo
{

using SearchResults = MarkdownPreview::Topbar::SearchResults;

namespace
{
    juce::Font getTagFont()
    {
        return juce::Font ("Lato", 14.0f, juce::Font::bold);
    }
}

//==============================================================================
SearchResults::ItemComponent::ItemComponent (const MarkdownDataBase::Item& i, const MarkdownStyleData& style)
    : renderer (""), item (i)
{
    renderer.setStyleData (style);
    renderer.setNewText (item.description);
}

int SearchResults::ItemComponent::calculateHeight (int width)
{
    // The tag is its text plus 20 pixels, and the description gets the rest less 10: at width 300,
    // a text of 40 makes a tag of 60 and leaves 230. The tag's height is filled in once the
    // description is measured.
    const auto w = 20.0f + getTagFont().getStringWidthFloat (item.keywords[0]);
    tagArea = { 0.0f, 0.0f, w, 0.0f };

    if (cachedHeight == 0)
        cachedHeight = (int) renderer.getHeightForWidth (juce::jmax (0.0f, (float) width - 10.0f - w));

    tagArea.setHeight ((float) cachedHeight);
    return cachedHeight;
}

void SearchResults::ItemComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff808080).withAlpha (down ? 0.6f : (hover ? 0.3f : 0.1f)));
    g.fillAll();
    g.setColour (item.colour);
    g.fillRect (0, 0, 3, getHeight());

    g.setColour (juce::Colours::black.withAlpha (0.1f));
    g.fillRect (tagArea);
    g.setColour (juce::Colours::white);
    g.setFont (getTagFont());
    g.drawText (item.keywords[0], tagArea, juce::Justification::centred);

    const auto x = tagArea.getRight();
    // The same width as in calculateHeight, tag and 10 pixels taken off; the two have to change
    // together or the text wraps differently from what was measured.
    renderer.draw (g, { x + 5.0f, 0.0f, juce::jmax (0.0f, (float) getWidth() - x - 10.0f), juce::jmax (0.0f, (float) getHeight() - 10.0f) });
}

void SearchResults::ItemComponent::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    repaint();
}

void SearchResults::ItemComponent::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void SearchResults::ItemComponent::mouseDown (const juce::MouseEvent& e)
{
    down = true;
    repaint();

    if (e.mods.isRightButtonDown())
    {
        if (auto* preview = findParentComponentOfClass<MarkdownPreview>())
        {
            juce::PopupMenu m;
            preview->addContextMenuItems (m);
            // Copied for the callback, because a new search can delete this item while the menu is
            // still open.
            const auto link = item.url;
            juce::Component::SafePointer<MarkdownPreview> safePreview (preview);

            m.showMenuAsync (juce::PopupMenu::Options(), [safePreview, link] (int result)
            {
                if (auto* p = safePreview.getComponent())
                    p->handleContextMenuResult (result, link);
            });
        }
    }
}

void SearchResults::ItemComponent::mouseUp (const juce::MouseEvent& e)
{
    down = false;
    repaint();

    // The released button is still in the modifiers here, so letting go of the right button
    // doesn't follow the link.
    if (! e.mods.isPopupMenu())
        gotoLink();
}

void SearchResults::ItemComponent::gotoLink()
{
    if (auto* preview = findParentComponentOfClass<MarkdownPreview>())
    {
        preview->renderer.gotoLink (item.url.withRoot (preview->rootDirectory, true));

        // Later: the popup owns this item.
        juce::Component::SafePointer<MarkdownPreview> safePreview (preview);

        juce::MessageManager::callAsync ([safePreview]
        {
            if (auto* p = safePreview.getComponent())
            {
                p->closeSearchResults();
                // Sent without notification, so that emptying the bar isn't reported as a change
                // of text.
                p->topbar.searchBar.setText ({}, juce::dontSendNotification);
            }
        });
    }
}

//==============================================================================
SearchResults::SearchResults (Topbar& bar)
    : nextButton ("Forward", juce::Colours::white.withAlpha (0.8f), juce::Colours::white, juce::Colours::white),
      prevButton ("Back", juce::Colours::white.withAlpha (0.8f), juce::Colours::white, juce::Colours::white),
      parent (bar)
{
    nextButton.setShape (Topbar::createIcon ("Forward"), false, true, false);
    prevButton.setShape (Topbar::createIcon ("Back"), false, true, false);
    nextButton.addListener (this);
    prevButton.addListener (this);
    addAndMakeVisible (nextButton);
    addAndMakeVisible (prevButton);

    const auto& style = parent.parent.internalComponent.styleData;
    textSearchLabel.setEditable (false);
    textSearchLabel.setColour (juce::Label::backgroundColourId, juce::Colours::red.withSaturation (0.3f));
    textSearchLabel.setFont (style.font.withHeight (style.fontSize));
    addAndMakeVisible (textSearchLabel);

    // The flag false leaves ownership here: the content is a member and must not be deleted by the
    // viewport.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    addAndMakeVisible (viewport);
    shadower.setOwner (this);
}

juce::String SearchResults::getLabelText() const
{
    if (textSearchResults.isEmpty())
        return "No matches";

    // The index counts from 0 and the label from 1: index 2 of 5 hits reads 3/5.
    return "Search in current page:" + juce::String (currentIndex + 1) + "/" + juce::String (textSearchResults.size());
}

void SearchResults::timerCallback()
{
    auto& preview = parent.parent;
    textSearchResults.clearQuick();

    for (const auto& r : preview.renderer.searchInContent (searchString))
        textSearchResults.add (r);

    textSearchLabel.setText (getLabelText(), juce::dontSendNotification);
    preview.repaint();
    // Has to come before the height is worked out, which reads the content's new size.
    rebuildItems();

    const auto h = juce::jmin (maximumHeight, content.getHeight()) + (textSearchResults.isEmpty() ? 0 : rowHeight);
    setSize (getWidth(), h);
    // Called directly because setSize does nothing when the size stays the same, while the row may
    // have to appear or vanish.
    resized();
    // Makes the timer fire once for each start.
    stopTimer();
}

void SearchResults::rebuildItems()
{
    auto& preview = parent.parent;
    auto& db = preview.getHolder().getDatabase();

    // The list only points at components held by exactMatches, so it is emptied before they go.
    items.clearQuick();
    currentSelection = nullptr;

    if (searchString.isEmpty())
    {
        exactMatches.clear();
        content.setSize (viewport.getMaximumVisibleWidth(), 20);
        return;
    }

    auto list = db.getFlatList();
    exactMatches.clear();

    // A leading slash asks for one page by its link, so the first equal item ends the search.
    if (searchString.startsWithChar ('/'))
    {
        const MarkdownLink wanted (preview.rootDirectory, searchString);

        for (const auto& i : list)
        {
            if (i.url == wanted)
            {
                content.addAndMakeVisible (exactMatches.add (new ItemComponent (i, preview.internalComponent.styleData)));
                break;
            }
        }
    }
    else
    {
        // Sorts a local copy, heaviest first; being stable, it keeps the database's order among
        // equal weights.
        std::stable_sort (list.begin(), list.end(), [] (const MarkdownDataBase::Item& a, const MarkdownDataBase::Item& b)
        {
            return a.getWeight() > b.getWeight();
        });

        for (const auto& i : list)
        {
            // Since the list is already sorted, the limit cuts off the lightest matches.
            if (exactMatches.size() >= maximumItems)
                break;

            if (i.matchesSearch (searchString))
                content.addAndMakeVisible (exactMatches.add (new ItemComponent (i, preview.internalComponent.styleData)));
        }
    }

    for (auto* c : exactMatches)
        items.add (c);

    const auto w = viewport.getMaximumVisibleWidth();
    int y = 0;

    for (auto* c : items)
    {
        const auto h = c->calculateHeight (w);
        c->setBounds (0, y, w, h);

        // An item without height adds no gap either: heights 40, 0 and 30 are placed at 0, 42 and
        // 42, and the content becomes 74 high.
        if (h > 0)
            y += h + 2;
    }

    content.setSize (w, y);
}

void SearchResults::resized()
{
    auto area = getLocalBounds();
    const bool withRow = ! textSearchResults.isEmpty();

    nextButton.setVisible (withRow);
    prevButton.setVisible (withRow);
    textSearchLabel.setVisible (withRow);

    if (withRow)
    {
        auto row = area.removeFromTop (rowHeight);
        nextButton.setBounds (row.removeFromRight (rowHeight).reduced (6));
        prevButton.setBounds (row.removeFromRight (rowHeight).reduced (6));
        textSearchLabel.setBounds (row);
    }

    viewport.setBounds (area);
}

void SearchResults::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff333333));
    g.fillAll (juce::Colours::black.withAlpha (0.1f));
}

void SearchResults::buttonClicked (juce::Button* b)
{
    const auto n = textSearchResults.size();

    // Both directions wrap: with 5 hits, forward from 4 gives 0 and back from 0 gives 4. From -1,
    // forward starts at the first hit and back at the last.
    if (b == &nextButton)
        currentIndex = n > 0 ? (currentIndex + 1 >= n ? 0 : currentIndex + 1) : -1;
    else if (b == &prevButton)
        currentIndex = n > 0 ? (currentIndex <= 0 ? n - 1 : currentIndex - 1) : -1;

    // Shrinks the popup to its row, which folds the item list away while stepping through the
    // page.
    setSize (getWidth(), rowHeight);

    auto& content = parent.parent.internalComponent;
    // Without a valid index the rectangle is empty, which drops the old highlight and skips the
    // scrolling below.
    content.highlightRect = juce::isPositiveAndBelow (currentIndex, n) ? textSearchResults[currentIndex] : juce::Rectangle<float>();

    // Leaves 32 pixels above the hit, but never scrolls above the top: a hit at 20 scrolls to 0.
    if (! content.highlightRect.isEmpty())
        content.scrollToAnchor (juce::jmax (0.0f, content.highlightRect.getY() - 32.0f));

    content.repaint();
    textSearchLabel.setText (getLabelText(), juce::dontSendNotification);
}

void SearchResults::selectNextItem (bool next)
{
    if (items.isEmpty())
        return;

    // The first step picks the first item in either direction. A rebuilt list starts over here
    // too, since rebuildItems clears the selection.
    if (currentSelection == nullptr)
        itemIndex = 0;
    else if (next)
        itemIndex = itemIndex + 1 >= items.size() ? 0 : itemIndex + 1;
    else
        itemIndex = itemIndex - 1 < 0 ? items.size() - 1 : itemIndex - 1;

    currentSelection = items[itemIndex];

    for (auto* c : items)
    {
        // Borrows the mouse's hover state, so a stepped selection looks like an item under the
        // pointer and the previous one loses its mark.
        c->hover = (c == currentSelection.get());
        c->repaint();
    }

    if (auto* c = currentSelection.get())
    {
        const auto visible = viewport.getViewArea();

        if (! visible.contains (c->getPosition()))
        {
            // An item below the view is aligned to its bottom edge, others to the top: in a view
            // 100 high, an item from 120 to 150 moves the view to 50.
            if (c->getY() > visible.getBottom())
                viewport.setViewPosition (0, c->getBottom() - visible.getHeight());
            else
                viewport.setViewPosition (0, c->getY());
        }
    }
}

void SearchResults::gotoSelection()
{
    // Does nothing until an item has been selected by stepping.
    if (auto* c = currentSelection.get())
        c->gotoLink();
}

} // namespace orvo
