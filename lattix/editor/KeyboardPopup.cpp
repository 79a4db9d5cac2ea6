/*
 * Turns a picked candidate into a node of a network, with a live filter and a preview on the way.
 * Text from the search field or a clicked tag goes through setSearch(), which has the list rebuild
 * its rows and select the first. Selecting a row makes an ImagePreviewCreator, whose timer later
 * writes the image that paint() draws. Return or a double click ends in addNodeAndClose(), which
 * defers both the insertion through insertNode() and the closing to later messages. Rows are
 * deleted on a rebuild, so deferred work holds weak references or copies.
 */
#include "lattix/editor/KeyboardPopup.h"

#include "engine/foundation/valuetree/ValueTreeReader.h"
#include "lattix/editor/ContainerComponent.h"
#include "lattix/editor/EditorStyle.h"
#include "script_editor/ZoomableViewport.h"

namespace lattix
{

namespace
{


// Marks clipboard text as an encoded node. encodeClipboardTree() writes it, decodeClipboardTree()
// strips it by length, and insertNode() uses it to tell a clipboard token from a node id or
// factory path.
const juce::String clipboardPrefix ("Lattix");

/** The icons of the rows: a clipboard, a used node and a new node. */
juce::Path createIcon (int type)
{
    juce::Path p;

    // The number is Entry::type; whatever is neither 0 nor 1 gets the plus.
    if (type == 0)
    {
        p.addRoundedRectangle (0.0f, 2.0f, 10.0f, 12.0f, 1.5f);
        p.addRectangle (3.0f, 0.0f, 4.0f, 3.0f);
    }
    else if (type == 1)
    {
        p.addEllipse (0.0f, 0.0f, 12.0f, 12.0f);
        p.addEllipse (3.0f, 3.0f, 6.0f, 6.0f);
        // Even-odd filling makes the inner circle a hole, so the icon is a ring; with non-zero
        // winding it would be a solid disc.
        p.setUsingNonZeroWinding (false);
    }
    else
    {
        p.addRectangle (5.0f, 0.0f, 2.0f, 12.0f);
        p.addRectangle (0.0f, 5.0f, 12.0f, 2.0f);
    }

    return p;
}

juce::Path createHelpIcon()
{
    juce::Path p;
    p.addEllipse (0.0f, 0.0f, 12.0f, 12.0f);
    p.addEllipse (5.0f, 8.0f, 2.0f, 2.0f);
    p.addRectangle (5.0f, 3.0f, 2.0f, 4.0f);
    // With even-odd filling the dot and the bar are cut out of the disc instead of vanishing in
    // it.
    p.setUsingNonZeroWinding (false);
    return p;
}

juce::Path createDeleteIcon()
{
    juce::Path p;
    p.addLineSegment ({ 0.0f, 0.0f, 10.0f, 10.0f }, 2.0f);
    p.addLineSegment ({ 10.0f, 0.0f, 0.0f, 10.0f }, 2.0f);
    return p;
}

/** The title icon: a plus in a box, drawn turned. */
juce::Path createTitleIcon()
{
    juce::Path p;
    p.addRoundedRectangle (0.0f, 0.0f, 20.0f, 20.0f, 3.0f);
    p.addRectangle (9.0f, 4.0f, 2.0f, 12.0f);
    p.addRectangle (4.0f, 9.0f, 12.0f, 2.0f);
    p.setUsingNonZeroWinding (false);
    return p;
}
} // namespace

juce::Path KeyboardPopup::Factory::createPath (const juce::String& name)
{
    // Names other than "help" give an empty path.
    return name == "help" ? createHelpIcon() : juce::Path();
}

//==============================================================================
juce::ValueTree KeyboardPopup::decodeClipboardTree (const juce::String& text)
{
    // Text without the prefix, or whose remainder is not valid base64, gives an invalid tree, so
    // callers have to test the result before using it.
    if (! text.startsWithIgnoreCase (clipboardPrefix))
        return {};

    juce::MemoryOutputStream decoded;

    if (! juce::Base64::convertFromBase64 (decoded, text.substring (clipboardPrefix.length())))
        return {};

    return orvo::ValueTreeReader::readFromGZIPData (decoded.getData(), decoded.getDataSize());
}

juce::String KeyboardPopup::encodeClipboardTree (const juce::ValueTree& nodeTree)
{
    juce::MemoryOutputStream compressed;

    {
        // The inner block ends the compressor's life before the buffer is read. Its destructor
        // writes the last compressed bytes; without the block the encoded text would be cut short.
        juce::GZIPCompressorOutputStream zipper (compressed);
        nodeTree.writeToStream (zipper);
    }

    return clipboardPrefix + juce::Base64::toBase64 (compressed.getData(), compressed.getDataSize());
}

juce::URL KeyboardPopup::getHelpURL (const juce::String& display)
{
    // Splits at the first dot: "a.b" leads to "lattix/list/a/b.html" below the documentation root.
    const auto factory = display.upToFirstOccurrenceOf (".", false, false);
    const auto nodeName = display.fromFirstOccurrenceOf (".", false, false);
    return juce::URL (juce::String (documentationRoot) + "lattix/list/" + factory + "/" + nodeName + ".html");
}

//==============================================================================
KeyboardPopup::KeyboardPopup (NodeBase* container, int index)
    : addIndex (index),
      node (container),
      network (container != nullptr ? container->getRootNetwork() : nullptr),
      tagList (*this, network),
      list (*this, network)
{
    setName ("Create Node");

    helpButton.setShape (Factory().createPath ("help"), false, true, false);
    addAndMakeVisible (helpButton);
    // The list is not added here, because the viewport becomes its parent further down.
    addAndMakeVisible (tagList);
    addAndMakeVisible (nodeEditor);

    nodeEditor.setFont (EditorStyle::getCodeFont());
    nodeEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white.withAlpha (0.8f));
    nodeEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (EditorStyle::accent).withAlpha (0.5f));
    nodeEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (EditorStyle::accent));
    nodeEditor.setSelectAllWhenFocused (true);
    nodeEditor.addListener (this);
    // Key listeners are asked before the text editor's own key handling, so the arrows, return and
    // escape reach handleKey() first. Keys it does not take still go to the editor.
    nodeEditor.addKeyListener (this);

    addAndMakeVisible (viewport);
    // The false keeps ownership here: the list is a member, and the viewport must not delete it.
    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.setLookAndFeel (&laf);
    helpButton.addListener (this);

    // The tags decide the popup's width. The size is set before the rows are built, because
    // getListWidth() and the layout depend on it.
    setSize (tagList.getWidth(), popupHeight);
    list.rebuildItems();
    list.updateItems (getListWidth(), false);
}

KeyboardPopup::~KeyboardPopup()
{
    // The preview creator holds a reference to the popup and uses the network while it cleans up,
    // so it goes first, with the other members still alive.
    previewCreator = nullptr;
    // laf is declared after the viewport and so is destroyed before it; the viewport has to let go
    // of it here.
    viewport.setLookAndFeel (nullptr);
    viewport.setViewedComponent (nullptr, false);
    nodeEditor.removeKeyListener (this);
}

int KeyboardPopup::getListWidth() const
{
    // Half the popup less the scroll bar: tags 600 pixels wide give rows of at least 286.
    return tagList.getWidth() / 2 - scrollBarThickness;
}

juce::Rectangle<int> KeyboardPopup::getPreviewArea() const
{
    const auto w = juce::jmax (0, viewport.getWidth() - 20);
    const auto h = juce::jmax (0, viewport.getHeight() - 20);
    // Mirrors the viewport into the right half with a margin of 10 and leaves 32 pixels for the
    // description line. In a popup of 600 by 324 the viewport is 300 by 240 at y 84, which gives
    // an area of 280 by 188 at (310, 94). The clamps keep the size from going negative in a tiny
    // popup.
    return { getWidth() / 2 + 10, viewport.getY() + 10, w, h - juce::jmin (h, 32) };
}

void KeyboardPopup::resized()
{
    auto b = getLocalBounds();
    auto top = b.removeFromTop (32).reduced (3);
    helpButton.setBounds (top.removeFromRight (top.getHeight()).reduced (2));
    // Leaves a square free at the left, where paint() draws the title icon.
    top.removeFromLeft (top.getHeight());
    nodeEditor.setBounds (top.reduced (8, 0));

    b.removeFromTop (10);
    // The tag list keeps the width it worked out from its tags; only its position and height are
    // set here.
    tagList.setBounds (b.removeFromTop (32).withWidth (tagList.getWidth()));
    list.updateItems (getListWidth(), false);

    b.removeFromTop (10);
    auto left = b.removeFromLeft (juce::jmin (b.getWidth(), getWidth() / 2));
    viewport.setBounds (left);

    if (oneLiner != nullptr)
        oneLiner->setBounds (b.removeFromBottom (32));
}

void KeyboardPopup::paint (juce::Graphics& g)
{
    auto title = createTitleIcon();
    title.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi, 10.0f, 10.0f));
    title.scaleToFit (6.0f, 6.0f, 20.0f, 20.0f, true);
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.fillPath (title);

    const auto area = getPreviewArea();

    // While a new preview is being made the previous image stays on show; setSelected() clears it
    // only when no row is selected.
    if (previewImage.isValid())
    {
        g.drawImageWithin (previewImage, area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::RectanglePlacement::centred);
    }
    else
    {
        g.setColour (juce::Colours::black.withAlpha (0.05f));
        g.fillRoundedRectangle (area.reduced (3).toFloat(), 10.0f);
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.setFont (EditorStyle::getBoldFont());
        g.drawText ("Nothing selected", area, juce::Justification::centred);
    }
}

void KeyboardPopup::setSearch (const juce::String& text)
{
    // Without notification, as a change message would come back here through
    // textEditorTextChanged().
    nodeEditor.setText (text, juce::dontSendNotification);
    list.searchTerm = nodeEditor.getText().toLowerCase();
    // Forced, because a new term leaves the width as it was and an unforced call would return at
    // once.
    list.updateItems (list.width, true);
    list.selectedIndex = 0;
    // Also forced, since the index has just been set to the row being selected and the preview
    // would otherwise not be rebuilt. With no match getFirst() is null, which clears the selection
    // and the preview.
    list.setSelected (list.items.getFirst(), true);
    list.updateItems (getListWidth(), false);
    resized();
}

void KeyboardPopup::textEditorTextChanged (juce::TextEditor&)
{
    setSearch (nodeEditor.getText());
}

bool KeyboardPopup::keyPressed (const juce::KeyPress& k, juce::Component*)
{
    return handleKey (k, true);
}

bool KeyboardPopup::handleKey (const juce::KeyPress& k, bool fromSearchField)
{
    const auto code = k.getKeyCode();

    if (code == juce::KeyPress::F1Key)
    {
        buttonClicked (&helpButton);
        return true;
    }

    // An empty token closes the popup without inserting. From a row, escape is left unhandled and
    // returned to the caller.
    if (code == juce::KeyPress::escapeKey && fromSearchField)
    {
        addNodeAndClose ({});
        return true;
    }

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        const auto row = code == juce::KeyPress::upKey ? juce::jmax (list.selectedIndex - 1, 0)
                                                       : juce::jmin (list.selectedIndex + 1, list.items.size());
        list.setSelected (list.items[row], false);

        if (fromSearchField)
        {
            // The row is fetched again rather than kept from above: setSelected() lays out the
            // popup, which can rebuild the rows and delete the earlier object. In an empty list it
            // is null and the field is emptied.
            auto* item = list.items[row];
            // The text changes without notification, so stepping through the rows shows their
            // names but leaves the filter as it was.
            nodeEditor.setText (item != nullptr ? item->getEntry().display : juce::String(), juce::dontSendNotification);
        }

        list.scrollToShow (rowHeight * row);
        return true;
    }

    if (code == juce::KeyPress::returnKey)
    {
        // With nothing selected the token is empty, and return merely closes the popup.
        auto* item = list.getSelectedItem();
        addNodeAndClose (item != nullptr ? item->getEntry().token : juce::String());
        return true;
    }

    return false;
}

void KeyboardPopup::buttonClicked (juce::Button* b)
{
    if (b != &helpButton)
        return;

    // Without a selected row there is no page to open, so both the button and F1 do nothing.
    if (auto* item = list.getSelectedItem())
        getHelpURL (item->getEntry().display).launchInDefaultBrowser();
}

NodeBase* KeyboardPopup::insertNode (DspNetwork& n, NodeBase* container, int index,
                                     const juce::String& token, const juce::String& clipboardText)
{
    if (container == nullptr || token.isEmpty())
        return nullptr;

    NodeBase* newNode = nullptr;

    if (token.startsWithIgnoreCase (clipboardPrefix))
    {
        auto tree = decodeClipboardTree (clipboardText);

        // An invalid tree fails this test too, so a clipboard that no longer decodes ends in the
        // null return below.
        if (tree.hasType ("Node"))
        {
            DspNetwork::IdChanges changes;
            // The copy gets new ids before a node is made from it, so that it does not clash with
            // the node it was copied from if that is still in the network.
            tree = n.copyTreeWithNewIds (tree, changes, true);
            newNode = n.createFromValueTree (true, tree, true);
        }
    }
    else
    {
        // Looking up an existing node comes first: the token of an unused node is its id, and that
        // node is to be moved into the container, not created a second time. A factory path finds
        // nothing here and goes on to create().
        newNode = n.findNodeById (token);

        if (newNode == nullptr)
            newNode = dynamic_cast<NodeBase*> (n.create (token, {}).getObject());
    }

    if (newNode == nullptr)
        return nullptr;

    newNode->setParent (juce::var (container), index);
    // Clearing the selection first is what leaves the new node as the sole selected one.
    n.getSelection().deselectAll();
    n.addToSelection (newNode, 0);
    return newNode;
}

void KeyboardPopup::addNodeAndClose (const juce::String& token)
{
    // The message runs after this call has returned, when the popup may be gone. It therefore
    // captures weak references and copies, and nothing of the popup itself.
    juce::WeakReference<NodeBase> container (node.get());
    const auto index = addIndex;
    juce::WeakReference<DspNetwork> safeNetwork (network);

    juce::MessageManager::callAsync ([container, index, safeNetwork, token]
    {
        auto* n = safeNetwork.get();

        if (n == nullptr || container == nullptr || token.isEmpty())
            return;

        // The clipboard is read when the message runs, not when the list was built, so a clipboard
        // candidate inserts what is there at that moment.
        insertNode (*n, container.get(), index, token, juce::SystemClipboard::getTextFromClipboard());
    });

    if (auto* vp = findParentComponentOfClass<orvo::ZoomableViewport>())
        if (vp->getCurrentModalWindow() == this)
        {
            juce::Component::SafePointer<orvo::ZoomableViewport> safeViewport (vp);
            // Closing is posted after the insertion and so runs after it. Deferring it also lets
            // the key or mouse callback that led here return before the popup is taken down.
            juce::MessageManager::callAsync ([safeViewport] { if (safeViewport != nullptr) safeViewport->setCurrentModalWindow (nullptr, {}); });
        }
}

//==============================================================================
KeyboardPopup::PopupList::PopupList (KeyboardPopup& p, DspNetwork* n)
    : popup (p),
      network (n)
{
}

void KeyboardPopup::PopupList::rebuildItems()
{
    entries.clear();

    const auto clip = juce::SystemClipboard::getTextFromClipboard();

    // The entries are gathered in display order: clipboard node, unused nodes, node types. For the
    // clipboard the token is the whole text while the row shows the ID stored in its tree.
    if (clip.startsWith (clipboardPrefix))
    {
        auto tree = decodeClipboardTree (clip);

        if (tree.isValid())
            entries.add ({ 0, clip, tree["ID"].toString() });
    }

    if (auto* n = network.get())
    {
        for (auto& id : n->getUnusedNodeIds())
            entries.add ({ 1, id, id });

        for (auto& path : n->getAllModuleIds())
            entries.add ({ 2, path, path });
    }

    // Forced, because the entries have changed although the width has not.
    updateItems (width, true);
}

void KeyboardPopup::PopupList::updateItems (int minWidth, bool force)
{
    if (minWidth == width && ! force)
        return;

    // This deletes the Item objects, so a row pointer taken before a rebuild must not be used
    // after it.
    items.clear();
    width = minWidth;
    const auto font = EditorStyle::getCodeFont();

    for (auto& e : entries)
    {
        if (searchTerm.isNotEmpty() && ! e.display.containsIgnoreCase (searchTerm))
            continue;

        // The row is not added yet, so the current count is the index it is about to get: a match
        // that follows two accepted rows is row 2.
        if (e.display.equalsIgnoreCase (searchTerm))
            selectedIndex = items.size();

        auto* item = items.add (new Item (*this, e));
        addAndMakeVisible (item);
        // Rows widen to the longest text plus 20: with a minimum of 286 and a text of 300 the list
        // becomes 320 wide. The stored width then differs from the minimum, so the next unforced
        // call with that minimum filters again.
        width = juce::jmax (width, juce::roundToInt (font.getStringWidthFloat (e.display)) + 20);
    }

    for (int i = 0; i < items.size(); ++i)
        items[i]->selected = i == selectedIndex;

    setSize (width, items.size() * rowHeight);
    // setSize() does not call resized() when the size is unchanged, yet the new rows still need
    // their bounds.
    resized();
}

void KeyboardPopup::PopupList::resized()
{
    for (int i = 0; i < items.size(); ++i)
        items[i]->setBounds (0, rowHeight * i, getWidth(), rowHeight);
}

void KeyboardPopup::PopupList::setSelected (Item* item, bool force)
{
    // A null item gives -1, which stands for no selection; getSelectedItem() then returns null.
    const auto row = items.indexOf (item);

    if (row == selectedIndex && ! force)
        return;

    selectedIndex = row;

    if (item != nullptr)
    {
        // The old creator has to be gone before the new one is constructed. Plain assignment would
        // build the new temporary node first and run the old one's cleanup of the network
        // afterwards.
        popup.previewCreator = nullptr;
        popup.previewCreator = std::make_unique<ImagePreviewCreator> (popup, network.get(), item->getEntry().display);

        juce::String description;

        // The preview node exists as soon as the creator is constructed, so its description is
        // available now while the image follows by timer. Without a node the line stays blank.
        if (auto* preview = popup.previewCreator->getPreviewNode())
            description = preview->getNodeDescription();

        popup.oneLiner = std::make_unique<OneLiner> (description);
        popup.addAndMakeVisible (*popup.oneLiner);
        // Gives the new description line its bounds, which resized() sets only when such a line
        // exists.
        popup.resized();

        juce::Component::SafePointer<PopupList> safeThis (this);
        juce::MessageManager::callAsync ([safeThis] { if (safeThis != nullptr) safeThis->resized(); });
    }
    else
    {
        popup.previewCreator = nullptr;
        popup.previewImage = {};
        popup.repaint();
    }

    for (int i = 0; i < items.size(); ++i)
    {
        items[i]->selected = i == selectedIndex;
        items[i]->repaint();
    }
}

void KeyboardPopup::PopupList::scrollToShow (int y)
{
    auto& vp = popup.viewport;
    const auto viewArea = vp.getViewArea();

    // Scrolls just far enough: row 10 spans 240 to 264, so a view of height 240 at the top moves
    // down to 24. A row already in view moves nothing.
    if (y + rowHeight > viewArea.getBottom())
        vp.setViewPosition (viewArea.getX(), y + rowHeight - viewArea.getHeight());
    else if (y < viewArea.getY())
        vp.setViewPosition (viewArea.getX(), y);
}

//==============================================================================
KeyboardPopup::Item::Item (PopupList& owner, const Entry& e)
    : list (owner),
      entry (e),
      icon (createIcon (e.type))
{
    // paint() brightens the row under the mouse, so entering, leaving and pressing have to cause a
    // repaint.
    setRepaintsOnMouseActivity (true);
    deleteButton.setShape (createDeleteIcon(), false, true, false);
    deleteButton.addListener (this);

    // Only an unused node can be removed from the network; clipboard and node type rows keep the
    // button hidden.
    if (entry.type == 1)
        addAndMakeVisible (deleteButton);
}

void KeyboardPopup::Item::paint (juce::Graphics& g)
{
    auto highlight = 0.0f;

    // The amounts add up: a selected row under the mouse gets 0.06 + 0.02 = 0.08.
    if (isMouseOver())       highlight += 0.02f;
    if (isMouseButtonDown()) highlight += 0.05f;
    if (selected)            highlight += 0.06f;

    const auto b = getLocalBounds().toFloat();

    if (highlight > 0.0f)
    {
        g.setColour (juce::Colours::white.withAlpha (highlight));
        g.fillRoundedRectangle (b, b.getHeight() * 0.5f);
    }

    const auto side = juce::jmax (0.0f, juce::jmin (b.getWidth(), b.getHeight()) - 12.0f);
    // Scaling works on a copy, so the stored icon keeps its shape for later paints at other sizes.
    // In a row 24 high the icon fits a square of 12.
    auto p = icon;
    p.scaleToFit (b.getX() + 6.0f, b.getY() + 6.0f, side, juce::jmax (0.0f, b.getHeight() - 12.0f), true);
    g.setColour (juce::Colours::white.withAlpha (selected ? 0.6f : 0.3f));
    g.fillPath (p);

    auto textArea = getLocalBounds();
    textArea.removeFromLeft (juce::jmin (getWidth(), getHeight()) + 10);
    g.setFont (EditorStyle::getBoldFont());
    g.setColour (juce::Colours::white.withAlpha (selected ? 1.0f : 0.7f));
    g.drawText (entry.display, textArea.reduced (3), juce::Justification::centredLeft, true);
}

void KeyboardPopup::Item::resized()
{
    deleteButton.setBounds (getLocalBounds().removeFromRight (getHeight()).reduced (3));
}

void KeyboardPopup::Item::mouseDown (const juce::MouseEvent&)
{
    // Not forced, so pressing the selected row again does not rebuild its preview.
    list.setSelected (this, false);
}

void KeyboardPopup::Item::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        list.popup.addNodeAndClose (entry.token);
}

bool KeyboardPopup::Item::keyPressed (const juce::KeyPress& k)
{
    // The false tells the shared handler that the search field is not the source: its text is left
    // alone and escape is not taken.
    return list.popup.handleKey (k, false);
}

void KeyboardPopup::Item::buttonClicked (juce::Button*)
{
    if (auto* n = list.network.get())
        n->removeNodeIfUnused (entry.token);

    juce::Component::SafePointer<PopupList> safeList (&list);
    // Rebuilding deletes this row together with the button whose click is still being handled, so
    // it waits for a later message. The weak pointer covers a popup closed in between.
    juce::MessageManager::callAsync ([safeList] { if (safeList != nullptr) safeList->rebuildItems(); });
}

//==============================================================================
KeyboardPopup::TagList::Tag::Tag (TagList& owner, const juce::String& name, int i)
    : list (owner),
      index (i)
{
    // The component name is the tag's identity: toggleTag() and getTagColour() find a tag by
    // comparing it.
    setName (name);
    setRepaintsOnMouseActivity (true);
    setSize (juce::roundToInt (EditorStyle::getBoldFont().getStringWidthFloat (name)) + 25, 28);
}

void KeyboardPopup::TagList::Tag::paint (juce::Graphics& g)
{
    const auto c = list.getTagColour (getName()).withAlpha (1.0f);
    const auto area = getLocalBounds().toFloat().reduced (2.0f);
    // Half the height of the reduced area, 12 for a tag 28 high, which makes the ends fully round.
    const auto radius = ((float) getHeight() - 4.0f) * 0.5f;
    g.setFont (EditorStyle::getBoldFont());

    if (active)
    {
        g.setColour (c);
        g.fillRoundedRectangle (area, radius);
        g.setColour (juce::Colours::black);
    }
    else
    {
        g.setColour (c.withAlpha (0.7f));
        g.drawRoundedRectangle (area, radius, 1.5f);
        g.setColour (c.withAlpha (0.7f));
    }

    g.drawText (getName(), area, juce::Justification::centred);
}

void KeyboardPopup::TagList::Tag::mouseUp (const juce::MouseEvent&)
{
    list.toggleTag (getName());
}

KeyboardPopup::TagList::TagList (KeyboardPopup& p, DspNetwork* n)
    : popup (p)
{
    if (n != nullptr)
    {
        int x = 0;

        for (auto& id : n->getFactoryIdsWithNodes())
        {
            // The count before adding is the tag's position, from which getTagColour() derives the
            // hue.
            auto* t = tags.add (new Tag (*this, id, tags.size()));
            addAndMakeVisible (t);
            t->setTopLeftPosition (x + 3, 2);
            // Tags stand 3 pixels apart: widths of 60 and 80 put them at 3 and 66 and give a total
            // of 146, which also becomes the popup's width.
            x += t->getWidth() + 3;
        }

        tagWidth = x;
    }

    setSize (tagWidth, 32);
}

juce::Colour KeyboardPopup::TagList::getTagColour (const juce::String& name) const
{
    for (auto* t : tags)
        if (t->getName() == name)
            return juce::Colour::fromHSV ((float) t->index / (float) tags.size() * 0.6f + 0.2f, 0.3f, 1.0f, 1.0f);

    return juce::Colours::transparentBlack;
}

void KeyboardPopup::TagList::toggleTag (const juce::String& name)
{
    currentTag = currentTag == name ? juce::String() : name;
    // A tag filters through the ordinary text search, so it keeps each candidate whose text
    // contains the name, wherever it stands. A cleared tag passes an empty text, which brings back
    // the full list.
    popup.setSearch (currentTag);

    for (auto* t : tags)
    {
        // Three states: 0.5 for all tags when none is current, otherwise 1.0 for the current one
        // and 0.2 for the rest. Only 1.0 passes the test for active below.
        t->alpha = currentTag.isEmpty() ? 0.5f : (t->getName() == currentTag ? 1.0f : 0.2f);
        t->active = t->alpha > 0.5f;
        t->repaint();
    }
}

//==============================================================================
KeyboardPopup::ImagePreviewCreator::ImagePreviewCreator (KeyboardPopup& p, DspNetwork* n, const juce::String& displayText)
    : popup (p),
      network (n),
      display (displayText)
{
    if (n == nullptr)
        return;

    // A dot tells a factory path from a node id. An id is looked up in the network and shown as it
    // is; a path needs a temporary node, except for those beginning with "project", which get no
    // preview.
    if (! display.containsChar ('.'))
    {
        previewNode = n->findNodeById (display);
    }
    else if (! display.startsWith ("project"))
    {
        // A temporary node in a holder of our own, so that the network's nodes stay as they are.
        DspNetwork::CurrentHolderScope scope (*n, &holder);
        auto created = n->create (display, display.fromFirstOccurrenceOf (".", false, false));
        previewNode = dynamic_cast<NodeBase*> (created.getObject());

        if (auto* pn = previewNode.get())
        {
            n->getErrorHandler().removeError (pn);
            auto& random = juce::Random::getSystemRandom();

            for (int i = 0; i < pn->getNumParameters(); ++i)
            {
                auto* parameter = pn->getParameterFromIndex (i);
                const auto r = ParameterRange::fromTree (parameter->getTreeData());
                // Random positions within each parameter's range give the preview varied values.
                // The null undo manager keeps these changes out of the undo history.
                parameter->getTreeData().setProperty ("Value", r.convertFrom0to1 (random.nextDouble()), nullptr);
            }
        }
    }

    if (auto* pn = previewNode.get())
    {
        previewComponent = createComponentForNode (pn);
        previewComponent->setBounds (pn->getPositionInCanvas ({ 0, 0 }));
        // The snapshot is left to the timer, so a selection that moves on within 60 ms destroys
        // this object before an image is rendered.
        startTimer (60);
    }
}

KeyboardPopup::ImagePreviewCreator::~ImagePreviewCreator()
{
    stopTimer();
    // The component shows the preview node, so it goes before the nodes are disconnected and
    // released.
    previewComponent = nullptr;

    // The temporary nodes leave nothing behind in the network: no error entries and no
    // registrations with cables or other runtime targets.
    if (auto* n = network.get())
    {
        for (auto* node : holder.nodes)
        {
            node->connectToRuntimeTargets (false);
            n->getErrorHandler().removeError (node);
        }
    }

    holder.root = nullptr;
    holder.nodes.clear();
}

void KeyboardPopup::ImagePreviewCreator::timerCallback()
{
    // One image per creator: the timer is stopped on its first call.
    stopTimer();

    if (previewComponent == nullptr)
        return;

    const auto area = popup.getPreviewArea().toFloat();
    const auto w = (float) juce::jmax (1, previewComponent->getWidth());
    const auto h = (float) juce::jmax (1, previewComponent->getHeight());
    // The tighter direction decides, so the whole node fits: 560 by 188 in an area of 280 by 188
    // gives ratios of 2 and 1 and a scale of 0.5. A small node is enlarged, and an empty area
    // falls back to 1 instead of dividing by zero.
    const auto scale = area.isEmpty() ? 1.0f : 1.0f / juce::jmax (h / area.getHeight(), w / area.getWidth());

    if (display.containsChar ('.'))
    {
        // The temporary node is nobody else's: its colour may take the factory's tag colour.
        if (auto* pn = previewNode.get())
        {
            const auto tagColour = popup.tagList.getTagColour (display.upToFirstOccurrenceOf (".", false, false));
            pn->getValueTree().setProperty ("NodeColour", (juce::int64) tagColour.withMultipliedBrightness (0.6f).getARGB(), nullptr);
            previewComponent->repaint();
        }
    }

    popup.previewImage = previewComponent->createComponentSnapshot (previewComponent->getLocalBounds(), true, scale);
    popup.repaint();
    // The component has served its purpose once the image is taken; the node itself remains until
    // the creator is destroyed.
    previewComponent = nullptr;
}

void KeyboardPopup::OneLiner::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.1f));
    g.setColour (juce::Colours::white);
    g.setFont (EditorStyle::getBoldFont());
    g.drawText (text, getLocalBounds(), juce::Justification::centred);
}

} // namespace lattix
