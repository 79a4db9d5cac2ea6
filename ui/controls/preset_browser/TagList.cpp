/*
 * Keeps one button per tag and the set of selected tags, and tells listeners when that set
 * changes. A new root folder or a changed preset list leads to rebuildTags(), which reads the
 * preset files, remembers each one's tags by path and replaces the buttons only when the names or
 * their order differ. A click goes from the button to toggleTag() and on to the listeners. The
 * buttons hold no state of their own: they ask the list whether they are selected when they paint.
 */
#include "ui/controls/preset_browser/TagList.h"

#include "engine/main_controller/presets/PresetBrowserFiles.h"
#include "engine/project/presets/UserPresetHelpers.h"

#include <set>

namespace orvo
{

TagList::TagList (MainController* mc, PresetBrowser* browser)
    : PresetBrowserChildComponentBase (browser),
      mainController (mc)
{
    if (mainController != nullptr)
        mainController->getUserPresetHandler().addListener (this);
}

TagList::~TagList()
{
    if (mainController != nullptr)
        mainController->getUserPresetHandler().removeListener (this);

    // From here on weak references to this list read as null, which sendSelectionChange() relies
    // on when a listener deletes the list.
    masterReference.clear();
}

void TagList::setRootFolder (const juce::File& newRoot)
{
    root = newRoot;
    rebuildTags();
}

void TagList::rebuildTags()
{
    std::map<juce::String, juce::StringArray> read;
    std::set<juce::String> unique;    // a list's removeDuplicates() is quadratic in the tags

    if (root.isDirectory())
    {
        for (const auto& f : UserPresetHelpers::findPresetFiles (root, true))
        {
            auto t = PresetBrowserFiles::readPresetTags (f);
            unique.insert (t.begin(), t.end());
            // A preset without tags gets an entry too, so getPresetTags() does not read its file
            // again. The set above has to take its copies before the move empties the list.
            read[f.getFullPathName()] = std::move (t);
        }
    }

    // Stored before the early return below, because a preset's tags can change while the names on
    // offer stay the same.
    tagsOfPresets = std::move (read);

    // The handler's list, when a script has set one, is the list offered, in its order.
    auto found = mainController != nullptr ? mainController->getUserPresetHandler().getTagList() : juce::StringArray();

    if (found.isEmpty())
    {
        for (const auto& t : unique)
            found.add (t);

        found.sortNatural();
    }

    // With the same names in the same order the buttons stay, and the selection needs no pruning,
    // as it holds only offered names.
    if (found == getAllTags())
        return;

    // This deletes the buttons: a pointer obtained from getTag() is invalid afterwards.
    tags.clear();

    for (const auto& name : found)
        addAndMakeVisible (tags.add (new Tag (*this, name)));

    const auto numBefore = selection.size();
    // Counting down keeps a removal from shifting entries not yet visited.
    for (int i = selection.size(); --i >= 0;)
        if (! found.contains (selection[i]))
            selection.remove (i);

    // The list's own size may not have changed, so the new buttons are placed by a direct call.
    resized();
    repaint();

    // Comes last, when buttons and selection agree again, since a listener may call back into the
    // list or delete it.
    if (selection.size() != numBefore)
        sendSelectionChange();
}

juce::StringArray TagList::getAllTags() const
{
    juce::StringArray names;

    for (auto* t : tags)
        names.add (t->getName());

    return names;
}

juce::StringArray TagList::getPresetTags (const juce::File& preset) const
{
    const auto it = tagsOfPresets.find (preset.getFullPathName());
    return it != tagsOfPresets.end() ? it->second : PresetBrowserFiles::readPresetTags (preset);
}

void TagList::toggleTag (const juce::String& name)
{
    // Taking out needs no button, adding does: an unknown name changes nothing and tells nobody.
    if (selection.contains (name))
        selection.removeString (name);
    else if (getTag (name) != nullptr)
        selection.add (name);
    else
        return;

    if (auto* t = getTag (name))
        t->repaint();

    sendSelectionChange();
}

void TagList::setCurrentPresetTags (const juce::StringArray& newTags)
{
    if (newTags == currentPresetTags)
        return;

    currentPresetTags = newTags;
    repaint();
}

TagList::Tag* TagList::getTag (const juce::String& name) const
{
    for (auto* t : tags)
        if (t->getName() == name)
            return t;

    return nullptr;
}

void TagList::addListener (Listener* l)
{
    if (l != nullptr && ! listeners.contains (l))
        listeners.add (l);
}

void TagList::removeListener (Listener* l)
{
    listeners.removeAllInstancesOf (l);
}

void TagList::sendSelectionChange()
{
    juce::WeakReference<TagList> safeThis (this);
    // A copy, so that every listener of this round gets the same tags even if one of them toggles
    // another.
    const auto current = selection;

    for (int i = 0; i < listeners.size(); ++i)
    {
        if (auto* l = listeners[i].get())
            l->tagSelectionChanged (current);

        // Tested before the loop reads its members again, as the listener may have deleted this
        // list.
        if (safeThis == nullptr)
            return;
    }
}

// Measures and, with apply, also places the buttons, so getHeightToUse() and resized() agree on
// the rows. At width 100, tags 40, 50 and 30 wide go to x 0 and 44, then the third would end at
// 128 and wraps to y 28; the height is 28 + 24 = 52.
juce::Rectangle<int> TagList::layoutTags (int width, bool apply) const
{
    int x = 0, y = 0;

    for (auto* t : tags)
    {
        // A tag wider than the list is cut to its width and gets a row to itself.
        const auto w = juce::jmin (width, t->getWidthToUse());

        if (x > 0 && x + w > width)
        {
            x = 0;
            y += tagHeight + tagPadding;
        }

        if (apply)
            t->setBounds (x, y, w, tagHeight);

        x += w + tagPadding;
    }

    return { 0, 0, width, tags.isEmpty() ? 0 : y + tagHeight };
}

int TagList::getHeightToUse (int width) const
{
    return layoutTags (width, false).getHeight();
}

void TagList::resized()
{
    layoutTags (getWidth(), true);
}

void TagList::onPresetListChanged()
{
    rebuildTags();
}

//==============================================================================
TagList::Tag::Tag (TagList& o, const juce::String& n)
    : owner (o), name (n)
{
}

int TagList::Tag::getWidthToUse() const
{
    return juce::roundToInt (owner.getPresetBrowserLookAndFeel().getTagFont (const_cast<Tag&> (*this)).getStringWidthFloat (name)) + 20;
}

bool TagList::Tag::isActive() const
{
    return owner.selection.contains (name);
}

void TagList::Tag::paint (juce::Graphics& g)
{
    owner.getPresetBrowserLookAndFeel().drawPresetBrowserTag (g, *this, isMouseOver(), false, isActive(),
                                                               owner.currentPresetTags.contains (name), name, getLocalBounds());
}

void TagList::Tag::mouseUp (const juce::MouseEvent& e)
{
    // A press that became a drag does not count. Nothing may follow the call, because a listener
    // may rebuild the tags and so delete this button.
    if (e.mouseWasClicked())
        owner.toggleTag (name);
}

} // namespace orvo
