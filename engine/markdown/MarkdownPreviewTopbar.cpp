/*
 * Draws and drives the bar above the page and turns its input into calls on the preview, its
 * renderer and the search popup. Button clicks go straight to the preview or renderer, while
 * typing in the search field feeds a popup that the preview owns and that appears when the field's
 * editor opens. The bar listens to that editor only while it is open, adding itself when it is
 * shown and removing itself when it is hidden. Return, the arrow keys and Tab are taken here
 * before the editor sees them. Layout depends on the preview's button flags, so it has to run
 * again when those change.
 */
#include "engine/markdown/MarkdownPreview.h"

namespace orvo
{

using Topbar = MarkdownPreview::Topbar;

namespace
{
    const juce::Colour normalColour = juce::Colours::white.withAlpha (0.8f);

    // The triangle fills a unit square. Its tip lies at x = 0 when pointing left and at x = 1 when
    // pointing right.
    juce::Path arrow (bool pointsLeft)
    {
        juce::Path p;

        if (pointsLeft)
            p.addTriangle (0.0f, 0.5f, 1.0f, 0.0f, 1.0f, 1.0f);
        else
            p.addTriangle (1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f);

        return p;
    }
}

// Matches the name without regard to case and draws at about unit size. Only proportions matter,
// because the buttons and the search field scale the path to their own bounds; "night", for
// example, reaches x = 1.25. The even-odd fill chosen for some icons turns the area where two
// shapes overlap into a hole, which is what cuts the crescent out of the "night" circle.
juce::Path Topbar::createIcon (const juce::String& name)
{
    const auto id = name.toLowerCase();
    juce::Path p;

    if (id == "back")            p = arrow (true);
    else if (id == "forward")    p = arrow (false);
    else if (id == "search")     { p.addEllipse (0.0f, 0.0f, 0.7f, 0.7f); p.addRectangle (0.6f, 0.6f, 0.4f, 0.12f); p.setUsingNonZeroWinding (false); }
    else if (id == "home")       { p.addTriangle (0.5f, 0.0f, 0.0f, 0.5f, 1.0f, 0.5f); p.addRectangle (0.15f, 0.5f, 0.7f, 0.5f); }
    else if (id == "sun")        { p.addEllipse (0.2f, 0.2f, 0.6f, 0.6f); p.addStar ({ 0.5f, 0.5f }, 8, 0.35f, 0.5f); }
    else if (id == "select")     p.addRectangle (0.45f, 0.0f, 0.1f, 1.0f);
    else if (id == "rebuild")    { p.addPieSegment (0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 5.0f, 0.7f); }
    else if (id == "edit")       p.addTriangle (0.0f, 1.0f, 0.8f, 0.0f, 1.0f, 0.2f);
    else if (id == "toc")        { for (int i = 0; i < 3; ++i) p.addRectangle (0.0f, 0.1f + 0.35f * (float) i, 1.0f, 0.12f); }
    else if (id == "night")      { p.addEllipse (0.0f, 0.0f, 1.0f, 1.0f); p.addEllipse (0.35f, -0.1f, 0.9f, 0.9f); p.setUsingNonZeroWinding (false); }
    else if (id == "drag")       { p.addRectangle (0.45f, 0.0f, 0.1f, 1.0f); p.addRectangle (0.0f, 0.45f, 1.0f, 0.1f);
                                   p.addTriangle (0.5f, 0.0f, 0.35f, 0.2f, 0.65f, 0.2f); p.addTriangle (0.5f, 1.0f, 0.35f, 0.8f, 0.65f, 0.8f); }
    else if (id == "book")       { p.addRectangle (0.0f, 0.1f, 0.45f, 0.8f); p.addRectangle (0.55f, 0.1f, 0.45f, 0.8f); }
    else if (id == "lock")       { p.addRectangle (0.1f, 0.45f, 0.8f, 0.55f); p.addRectangle (0.25f, 0.1f, 0.1f, 0.35f);
                                   p.addRectangle (0.65f, 0.1f, 0.1f, 0.35f); p.addRectangle (0.25f, 0.0f, 0.5f, 0.1f); }

    return p;
}

juce::Path Topbar::TopbarPaths::createPath (const juce::String& name)
{
    static const char* const iconIds[] = { "back", "forward", "search", "home", "drag", "select",
                                           "sun", "night", "book", "rebuild", "edit", "lock" };

    // Anything from the first colon on is ignored, so "edit:x" is looked up like "edit". A name
    // starting with "http" is compared unchanged and therefore matches no icon.
    const auto id = name.startsWith ("http") ? name : toLinkForm (name.upToFirstOccurrenceOf (":", false, false));
    juce::Path p;

    // The loop runs on after a match so that one call registers the whole list of ids. Leaving
    // early would drop the ids after the match; repeated calls add no duplicates.
    for (auto* iconId : iconIds)
    {
        ids.addIfNotAlreadyThere (iconId);

        if (id == iconId)
            p = createIcon (iconId);
    }

    return p;
}

void Topbar::ToggleIconButton::setIcons (const juce::Path& onIcon, const juce::Path& offIcon)
{
    iconWhenOn = onIcon;
    iconWhenOff = offIcon;
    // Applies the icon for the current state at once; otherwise the button would have no shape
    // until its state next changed.
    buttonStateChanged();
}

// Runs for clicks and for toggle changes made from code alike, so the icon cannot fall out of step
// with the state. The shape is set without resizing the button, whose bounds come from the bar's
// layout.
void Topbar::ToggleIconButton::buttonStateChanged()
{
    setShape (getToggleState() ? iconWhenOn : iconWhenOff, false, true, false);
}

// Runs while the preview is still being constructed. The preview declares its renderer, table of
// contents, viewport and page component before the bar, so they exist here, but its root directory
// and search popup are declared after it and must not be touched yet.
Topbar::Topbar (MarkdownPreview& p)
    : tocButton ("TOC", normalColour, juce::Colours::white, juce::Colours::white),
      homeButton ("Home", normalColour, juce::Colours::white, juce::Colours::white),
      backButton ("Back", normalColour, juce::Colours::white, juce::Colours::white),
      forwardButton ("Forward", normalColour, juce::Colours::white, juce::Colours::white),
      lightSchemeButton ("Sun", normalColour, juce::Colours::white, juce::Colours::white),
      selectButton ("Select", normalColour, juce::Colours::white, juce::Colours::white),
      refreshButton ("Rebuild", normalColour, juce::Colours::white, juce::Colours::white),
      editButton ("Edit", normalColour, juce::Colours::white, juce::Colours::white),
      parent (p)
{
    // The table-of-contents button has no icon id of the bar; it keeps a drawing of its own.
    const auto icon = [this] (const juce::String& name)
    {
        auto p = factory.createPath (name);
        return p.isEmpty() ? createIcon (name) : p;
    };

    for (auto* b : { &tocButton, &homeButton, &backButton, &forwardButton, &refreshButton })
        b->setShape (icon (b->getName()), false, true, false);

    lightSchemeButton.setIcons (icon ("Sun"), icon ("Night"));
    selectButton.setIcons (icon ("Select"), icon ("Drag"));
    editButton.setIcons (icon ("Edit"), icon ("Lock"));

    for (juce::Button* b : { (juce::Button*) &tocButton, (juce::Button*) &homeButton, (juce::Button*) &backButton,
                             (juce::Button*) &forwardButton, (juce::Button*) &lightSchemeButton, (juce::Button*) &selectButton,
                             (juce::Button*) &refreshButton, (juce::Button*) &editButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }

    // A toggled button shows its "on" state in the headline colour.
    for (auto* b : { &lightSchemeButton, &selectButton, &editButton })
    {
        // Without this a click would leave the toggle state alone, and the click handler, which
        // reads that state, would keep applying the same mode.
        b->setClickingTogglesState (true);
        b->setOnColours (juce::Colour (0xff90ffb1), juce::Colour (0xff90ffb1), juce::Colour (0xff90ffb1));
        b->shouldUseOnColours (true);
    }

    searchPath = createIcon ("Search");

    const auto& style = parent.internalComponent.styleData;
    searchBar.setColour (juce::Label::backgroundColourId, juce::Colour (0x22000000));
    searchBar.setColour (juce::Label::textColourId, juce::Colours::white);
    searchBar.setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
    searchBar.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff90ffb1));
    searchBar.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    searchBar.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff90ffb1));
    searchBar.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    searchBar.setFont (style.font.withHeight (style.fontSize));
    // A single click starts editing. The last argument makes losing the focus commit the text
    // instead of discarding it, so an address starting with "/" is also opened when the user
    // clicks elsewhere.
    searchBar.setEditable (true, true, false);
    searchBar.addListener (this);
    addAndMakeVisible (searchBar);

    // Covers a holder that is already empty when the bar is built. The hook is posted rather than
    // called, since a virtual call made during the preview's construction would not reach a
    // derived class's override.
    databaseWasRebuilt();

    // Last: a rebuild on another thread may call in from here on.
    parent.getHolder().addDatabaseListener (this);
}

Topbar::~Topbar()
{
    parent.getHolder().removeDatabaseListener (this);

    // An editor still open here has not been through the hidden callback, so it still refers to
    // this bar as a key listener.
    if (auto* editor = searchBar.getCurrentTextEditor())
        editor->removeKeyListener (this);
}

void Topbar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff444444));
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.fillPath (searchPath);
}

void Topbar::resized()
{
    homeButton.setVisible (false);

    const auto flags = parent.buttonsToShow;
    auto area = getLocalBounds();
    const auto h = area.getHeight();

    // Cuts a square slot off the remaining area, so the order of the calls below is the order on
    // screen and a hidden button leaves no gap. At a height of 46 the slot is 46 by 46 and the
    // button 22 by 22 after the inset of 12. The inset is capped at half the slot, so a narrow bar
    // shrinks buttons down to nothing instead of giving them negative sizes.
    const auto place = [&] (juce::Button& b, bool shown, bool fromRight)
    {
        b.setVisible (shown);

        if (! shown)
            return;

        auto slot = fromRight ? area.removeFromRight (juce::jmin (h, area.getWidth()))
                              : area.removeFromLeft (juce::jmin (h, area.getWidth()));
        b.setBounds (slot.reduced (juce::jmin (12, slot.getWidth() / 2), juce::jmin (12, slot.getHeight() / 2)));
    };

    place (tocButton, (flags & tableOfContents) != 0, false);
    place (refreshButton, (flags & editButtons) != 0, false);
    place (backButton, (flags & navigationButtons) != 0, false);
    place (forwardButton, (flags & navigationButtons) != 0, false);
    // Either of the two flags is enough to show this button.
    place (lightSchemeButton, (flags & (nightModeButton | topBar)) != 0, false);
    place (selectButton, true, false);
    // Has to come before the search field, which takes whatever width is left.
    place (editButton, (flags & editButtons) != 0, true);

    if ((flags & searchField) != 0)
    {
        auto slot = area.removeFromLeft (juce::jmin (h, area.getWidth())).reduced (12).toFloat();
        // Starts from a fresh icon because the path is cleared whenever the field is hidden, and
        // the transform below changes it in place.
        searchPath = createIcon ("Search");

        if (! slot.isEmpty())
            searchPath.applyTransform (searchPath.getTransformToScaleToFit (slot, true));

        searchBar.setVisible (true);
        searchBar.setBounds (area.reduced (5));
    }
    else
    {
        searchBar.setVisible (false);
        searchPath.clear();
    }
}

void Topbar::buttonClicked (juce::Button* b)
{
    auto& renderer = parent.renderer;

    if (b == &refreshButton)
    {
        parent.rebuildDatabase();
    }
    else if (b == &editButton)
    {
        parent.enableEditing (editButton.getToggleState());
    }
    else if (b == &forwardButton)
    {
        renderer.navigate (false);
    }
    else if (b == &backButton)
    {
        renderer.navigate (true);
    }
    else if (b == &tocButton)
    {
        // Changing the visibility does not lay out the preview again, so the layout is run by hand
        // to give the space to the page or take it back.
        parent.toc.setVisible (! parent.toc.isVisible());
        parent.resized();
    }
    else if (b == &lightSchemeButton)
    {
        auto& style = parent.internalComponent.styleData;
        // The toggle state has already changed when the click arrives. The whole style is
        // replaced, in the page component's copy and in the renderer, so earlier changes to single
        // style values are lost.
        style = lightSchemeButton.getToggleState() ? MarkdownStyleData::createBrightStyle() : MarkdownStyleData();
        renderer.setStyleData (style);
        parent.repaint();
    }
    else if (b == &selectButton)
    {
        const auto on = selectButton.getToggleState();
        // Dragging either scrolls the page or selects elements, so both settings change together;
        // otherwise one drag would do both.
        parent.viewport.setScrollOnDragMode (on ? juce::Viewport::ScrollOnDragMode::never : juce::Viewport::ScrollOnDragMode::all);
        parent.internalComponent.selectMode = on;
    }
}

void Topbar::openAddress (const juce::String& text)
{
    parent.renderer.gotoLink (MarkdownLink (parent.rootDirectory, text));
}

// Handles committed text only. Text without a leading "/" is a search and is left to the popup.
void Topbar::labelTextChanged (juce::Label* l)
{
    const auto text = l->getText();

    if (text.startsWithChar ('/'))
        parent.renderer.gotoLink (MarkdownLink (parent.getHolder().getDatabaseRootDirectory(), text));
}

void Topbar::editorShown (juce::Label*, juce::TextEditor& editor)
{
    editor.addListener (this);
    editor.addKeyListener (this);
    showPopup();
}

void Topbar::editorHidden (juce::Label*, juce::TextEditor& editor)
{
    editor.removeListener (this);
    editor.removeKeyListener (this);
}

void Topbar::textEditorTextChanged (juce::TextEditor& editor)
{
    if (auto* popup = parent.currentSearchResults.get())
    {
        popup->searchString = editor.getText();
        // Starting a running timer again resets its countdown, so the search waits for a pause in
        // typing: with keys at 0, 100 and 150 ms it runs at about 350 ms.
        popup->startTimer (200);
        popup->itemIndex = 0;
    }
}

void Topbar::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    parent.closeSearchResults();
}

void Topbar::showPopup()
{
    if (parent.currentSearchResults != nullptr)
        return;

    parent.currentSearchResults = std::make_unique<SearchResults> (*this);
    auto* popup = parent.currentSearchResults.get();
    // The popup is a child of the preview, not of the bar, so that it can extend below the bar
    // without being clipped. That is why the field's corner is converted to the preview's
    // coordinates.
    parent.addAndMakeVisible (popup);

    const auto corner = parent.getLocalPoint (this, searchBar.getBounds().getBottomLeft());
    popup->setBounds (corner.x, corner.y, searchBar.getWidth(), 24);

    auto* editor = searchBar.getCurrentTextEditor();
    popup->searchString = editor != nullptr ? editor->getText() : searchBar.getText();
    popup->startTimer (200);
    popup->itemIndex = 0;
    // Runs the first search right away instead of after the delay, so the search string and item
    // index have to be set before it.
    popup->timerCallback();
}

// Returning true keeps a key from the editor: Return would otherwise commit and close it, the
// arrows would move the caret and Tab could move the focus. These keys are consumed even when no
// popup is open.
bool Topbar::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        if (auto* editor = dynamic_cast<juce::TextEditor*> (origin))
        {
            const auto text = editor->getText();

            if (text.startsWithChar ('/'))
            {
                openAddress (text);
                // Discards the edit so that the commit does not open the same address a second
                // time through the label callback. This destroys the editor, which is why its text
                // was copied first; the label is then cleared without a notification.
                searchBar.hideEditor (true);
                searchBar.setText ({}, juce::dontSendNotification);
                parent.closeSearchResults();
                return true;
            }
        }

        if (auto* popup = parent.currentSearchResults.get())
            popup->gotoSelection();

        return true;
    }

    if (key.getModifiers().isCommandDown() && (key.getKeyCode() == 'f' || key.getKeyCode() == 'F'))
    {
        // Brings the results back when they were closed while the field is still being edited.
        showPopup();
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::upKey || key.getKeyCode() == juce::KeyPress::downKey)
    {
        if (auto* popup = parent.currentSearchResults.get())
            popup->selectNextItem (key.getKeyCode() == juce::KeyPress::downKey);

        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::tabKey)
    {
        if (auto* popup = parent.currentSearchResults.get())
            popup->nextButton.triggerClick();

        return true;
    }

    return false;
}

void Topbar::databaseWasRebuilt()
{
    // The hook is meant for a holder without content, so one that already has some posts nothing.
    if (! parent.getHolder().nothingInHereYet())
        return;

    // This may run on the rebuilding thread, where no weak reference of the preview may be
    // made. The holder calls this under the lock that this topbar's removal takes, so the
    // target is alive here; the holder outlives the preview, which refers to it.
    rebuildCallTarget.callAsync ([] (Topbar& t)
    {
        t.parent.afterDatabaseRebuild();
    });
}

} // namespace orvo
