/*
 * Lays bar items from left to right above a viewport that owns the content, and turns choices in
 * the bookmark box into calls on the subclass. A rebuild deletes the items and calls buildMenuBar,
 * whose addItem calls hand ownership to the item array and lay the bar out again. The timer set up
 * in the constructor polls the items for changed button states.
 */
#include "script_editor/WrapperWithMenuBarBase.h"

namespace orvo
{

// The bar starts empty, because a virtual call from this constructor could not reach the
// subclass's buildMenuBar.
WrapperWithMenuBarBase::WrapperWithMenuBarBase (juce::Component* contentToOwn)
    : canvas (std::make_unique<ZoomableViewport> (contentToOwn))
{
    addAndMakeVisible (*canvas);
    canvas->addZoomListener (this);

    // The viewport is ours, so the callback never outlives this wrapper.
    canvas->contentFunction = [this] (juce::Component*) { rebuildMenuBar(); };
    startTimer (100);
}

WrapperWithMenuBarBase::~WrapperWithMenuBarBase()
{
    stopTimer();
    canvas->removeZoomListener (this);

    // The items may reach into the content: they go first, the last one first.
    bookmarkBox = nullptr;

    while (! items.isEmpty())
        items.removeLast();

    canvas = nullptr;
}

void WrapperWithMenuBarBase::addBookmarkComboBox()
{
    auto* box = new juce::ComboBox ("bookmarks");
    box->setSize (100, barHeight);
    box->setTextWhenNothingSelected ("Bookmarks");
    box->addListener (this);
    // Only a borrowed pointer; the item array owns the box, so whatever empties the array has to
    // null this first.
    bookmarkBox = box;
    addItem (box);
    updateBookmarks();
}

void WrapperWithMenuBarBase::addItem (juce::Component* newItem)
{
    items.add (newItem);
    addAndMakeVisible (newItem);
    resized();
}

void WrapperWithMenuBarBase::rebuildMenuBar()
{
    bookmarkBox = nullptr;

    while (! items.isEmpty())
        items.removeLast();

    buildMenuBar();
    resized();
}

void WrapperWithMenuBarBase::updateBookmarks()
{
    if (bookmarkBox == nullptr)
        return;

    bookmarkBox->clear (juce::dontSendNotification);

    auto tree = getBookmarkTree();
    // Ids start at 1 because a ComboBox reserves 0 for "nothing selected". Two bookmarks get 1 and
    // 2, and the adding entry gets 3.
    int id = 1;

    for (auto c : tree)
        bookmarkBox->addItem (c["ID"].toString(), id++);

    bookmarkBox->addItem ("Add new bookmark", id);
}

void WrapperWithMenuBarBase::comboBoxChanged (juce::ComboBox* box)
{
    if (box != bookmarkBox || box == nullptr)
        return;

    const auto index = box->getSelectedItemIndex();

    if (index < 0)
        return;

    // The last entry is the adding one, so the indices before it match the children of the
    // bookmark tree.
    if (index == box->getNumItems() - 1)
    {
        const auto newIndex = createBookmark();

        // The box may have gone with a rebuild of the bar while the name was asked for.
        if (bookmarkBox == nullptr)
            return;

        updateBookmarks();

        if (newIndex >= 0)
            bookmarkBox->setSelectedItemIndex (newIndex, juce::dontSendNotification);
        else
            bookmarkBox->setSelectedId (0, juce::dontSendNotification);

        return;
    }

    auto bookmark = getBookmarkTree().getChild (index);
    auto ids = juce::StringArray::fromTokens (bookmark["Value"].toString(), ";", "");
    // "a;;b" gives the ids a and b.
    ids.removeEmptyStrings();
    applyBookmark (ids);
}

void WrapperWithMenuBarBase::refreshButtonStates()
{
    if (! hasContent())
        return;

    // Spacers and the bookmark box fail the cast and are passed over.
    for (auto* item : items)
        if (auto* b = dynamic_cast<ButtonWithStateFunction*> (item))
            if (b->stateChanged())
                item->repaint();
}

juce::Component* WrapperWithMenuBarBase::findItem (const juce::String& name) const
{
    for (auto* item : items)
        if (item->getName() == name)
            return item;

    return nullptr;
}

void WrapperWithMenuBarBase::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff333333));
    g.fillRect (getLocalBounds().removeFromTop (barHeight));
}

void WrapperWithMenuBarBase::resized()
{
    auto area = getLocalBounds();
    const auto bar = area.removeFromTop (barHeight);
    int x = bar.getX();

    // With a 100-pixel box followed by two 24-pixel buttons, the items start at x = 0, 103 and
    // 130.
    for (auto* item : items)
    {
        item->setTopLeftPosition (x, bar.getY());
        x += item->getWidth() + itemGap;
    }

    if (canvas != nullptr)
        canvas->setBounds (area);
}

} // namespace orvo
