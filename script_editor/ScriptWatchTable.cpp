/*
 * Turns the provider's debug entries into a tree of Info objects (roots), flattens it into the
 * filtered rows of the table (lines) and keeps the shown values up to date. rebuildTree makes new
 * Info objects and then calls rebuildLines; a change that leaves the tree alone needs only
 * rebuildLines. Since a rebuild discards the old objects, the user's choices live in config under
 * the lines' names and are applied to the new ones. Whenever lines changes, updateWatchedObjects
 * has to follow, so that the objects behind the rows learn whether they are watched. Between
 * rebuilds the timer drives refreshValues.
 */
#include "script_editor/ScriptWatchTable.h"

#include "engine/foundation/helpers/JsonReader.h"
#include "engine/foundation/notification/SafeAsyncCall.h"
#include "language/interpreter/debug/DebugHelpers.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"

namespace orvo
{

namespace WatchTableIds
{
    static const juce::Identifier root ("Root");
    static const juce::Identifier debugEntries ("DebugEntries");
    static const juce::Identifier pinnedEntries ("PinnedEntries");
    static const juce::Identifier expandedEntries ("ExpandedEntries");
    static const juce::Identifier dataTypes ("DataTypes");
}

//==============================================================================
ScriptWatchTable::Info::Info (DebugInformationBase::Ptr entry, Info* parentInfo, int l)
    : type (entry->getType()),
      typeText (entry->getTextForDataType()),
      name (entry->getTextForName()),
      source (entry),
      level (l),
      parent (parentInfo)
{
    if (parentInfo != nullptr)
        name = DebugInformationBase::replaceParentWildcard (name, parentInfo->name);

    // The indentation, one space per level, is part of the name and so of the key under which
    // pins, logs, expansions and the root are stored. Trimming first drops spaces that came in
    // with the parent's name.
    name = juce::String::repeatedString (" ", level) + name.trim();

    // Children are made down to level 10, which ends the recursion for an object that contains
    // itself.
    if (level < maxLevel)
    {
        for (int i = 0; i < entry->getNumChildElements(); ++i)
            if (auto child = entry->getChildElement (i))
                if (child->isWatchable())
                    children.add (new Info (child, this, level + 1));
    }
}

juce::String ScriptWatchTable::Info::getValueText()
{
    // An empty text counts as fetched too; the stored text is then returned until refreshValues
    // replaces it.
    if (! valueCached && source != nullptr)
    {
        value = source->getTextForValue();
        valueCached = true;
    }

    return value;
}

// Walks depth first, and skipSelf holds for the starting line only. The predicate runs before
// expanded is read, so it may open a line and have its children visited in the same walk.
bool ScriptWatchTable::Info::forEach (const std::function<bool (Info&)>& predicate, bool includeCollapsed, bool skipSelf)
{
    if (! skipSelf && predicate (*this))
        return true;

    if (expanded || includeCollapsed)
        for (auto* c : children)
            if (c->forEach (predicate, includeCollapsed, false))
                return true;

    return false;
}

bool ScriptWatchTable::Info::anyInParentChain (const std::function<bool (Info&)>& predicate)
{
    // The parent link is weak because the parent already owns its children by counted references.
    // Once a parent has gone, the chain ends early.
    for (auto* i = this; i != nullptr; i = i->parent.get())
        if (predicate (*i))
            return true;

    return false;
}

//==============================================================================
ScriptWatchTable::ScriptWatchTable()
    : ApiComponentBase (nullptr),
      refreshButton ("refresh", this, factory),
      menuButton ("menu", this, factory),
      expandButton ("expand", this, factory),
      pinnedButton ("pinned", this, factory),
      rebuilder (*this)
{
    setName ("Watch Script Variable");
    setOpaque (true);

    searchField.setName ({});
    GlobalOrvoLookAndFeel::setTextEditorColours (searchField);
    searchField.addListener (this);
    addAndMakeVisible (searchField);

    refreshButton.setTooltip ("Rebuild all list items");
    expandButton.setTooltip ("Expand all values");
    pinnedButton.setTooltip ("Show only pinned values");
    expandButton.setToggleModeWithColourChange (true);
    pinnedButton.setToggleModeWithColourChange (true);

    for (auto* b : { &refreshButton, &menuButton, &expandButton, &pinnedButton })
        addAndMakeVisible (b);

    table.setModel (this);
    table.setOutlineThickness (0);
    table.getViewport()->setScrollBarsShown (true, false, true, false);
    table.setMultipleSelectionEnabled (true);
    table.setColour (juce::ListBox::backgroundColourId, juce::Colour (0x04ffffff));
    table.setHeaderHeight (headerHeight);
    table.getHeader().setLookAndFeel (&headerLaf);
    table.getHeader().setStretchToFitActive (true);

    auto& header = table.getHeader();
    const auto flags = juce::TableHeaderComponent::defaultFlags;
    // A maximum of -1 leaves the width unlimited; the first two columns are fixed at 30, so the
    // other three share the spare width.
    header.addColumn ({},          ExpandColumn,   30,  30,  30, flags);
    header.addColumn ("Type",      TypeColumn,     30,  30,  30, flags);
    header.addColumn ("Data Type", DataTypeColumn, 100, 100, -1, flags);
    header.addColumn ("Name",      NameColumn,     100, 60,  -1, flags);
    header.addColumn ("Value",     ValueColumn,    180, 100, -1, flags);

    // Listening to nested children as well brings in the mouse events that land on the table's
    // cells and header.
    table.addMouseListener (this, true);
    addAndMakeVisible (table);
}

ScriptWatchTable::~ScriptWatchTable()
{
    stopTimer();
    // With no lines left, updateWatchedObjects tells the objects still watched that this has
    // ended.
    lines.clear();
    updateWatchedObjects();
    // The header has to let go of headerLaf before that member is destroyed.
    table.getHeader().setLookAndFeel (nullptr);
    table.removeMouseListener (this);
    tooltip.reset();
    masterReference.clear();
}

//==============================================================================
void ScriptWatchTable::setHolder (ApiProviderBase::Holder* newHolder)
{
    setHolderOfComponent (newHolder);
    setName ("Watch Script Variable");

    if (newHolder != nullptr)
    {
        table.setRowHeight ((int) ((float) newHolder->getCodeFontSize() / 0.7f));
        rebuildTree();
        startTimer (initialTimerMs);
    }
    else
    {
        roots.clear();
        lines.clear();
        updateWatchedObjects();
        updateTableContent();
        stopTimer();
        repaint();
    }

    if (auto* p = getParentComponent())
        p->repaint();
}

void ScriptWatchTable::rebuildTree()
{
    const bool rootWasEmpty = config.root.isEmpty();
    auto* provider = getProvider();

    if (getHolder() == nullptr || provider == nullptr)
    {
        roots.clear();
        lines.clear();
        updateWatchedObjects();
        return;
    }

    // A compilation replaces the entries under the holder's write lock on the scripting
    // thread. The walk waits for no compile: a rebuild that meets one keeps the lines shown,
    // and the compile's end rebuilds them.
    const juce::ScopedTryReadLock sl (getHolder()->getDebugLock());

    if (! sl.isLocked())
        return;

    roots.clear();
    lines.clear();
    bool rootFound = false;

    for (int i = 0; i < provider->getNumDebugObjects(); ++i)
    {
        auto entry = provider->getDebugInformation (i);

        if (entry == nullptr || ! entry->isWatchable())
            continue;

        auto* info = roots.add (new Info (entry, nullptr, 0));

        // New lines start collapsed. The walk includes collapsed ones, so that a stored expansion
        // below a closed parent is restored too.
        info->forEach ([this, &rootFound] (Info& i)
        {
            if (config.expandedEntries.contains (i.name))
                i.expanded = true;

            if (i.name == config.root)
                rootFound = true;

            return false;
        }, true);
    }

    // A root whose name has vanished is dropped; otherwise isUnderRoot would refuse every line and
    // the table would stay empty.
    if (! rootWasEmpty && ! rootFound)
        config.root = {};

    rebuildLines();
}

void ScriptWatchTable::scheduleRebuild()
{
    rebuilder.triggerAsyncUpdate();
}

void ScriptWatchTable::addLine (Info* info)
{
    // A pinned line can be reached by the pinned pass and again by the general one. The first
    // place wins, so pins stay at the top and no line shows twice.
    if (! lines.contains (info))
        lines.add (info);
}

void ScriptWatchTable::rebuildLines()
{
    lines.clear();

    if (! config.pinnedEntries.isEmpty())
    {
        // A pinned line comes with what shows below it: its expanded children, recursively.
        std::function<void (Info&)> addWithVisibleChildren = [&] (Info& i)
        {
            if (isUnderRoot (i))
                addLine (&i);

            if (i.expanded)
                for (auto* c : i.children)
                    addWithVisibleChildren (*c);
        };

        // Pins are looked for in collapsed branches too, and neither the search text nor the data
        // types filter them.
        for (auto* r : roots)
        {
            r->forEach ([&] (Info& i)
            {
                if (config.pinnedEntries.contains (i.name) && isUnderRoot (i))
                {
                    addLine (&i);

                    if (i.expanded)
                        for (auto* c : i.children)
                            addWithVisibleChildren (*c);
                }

                return false;
            }, true);
        }
    }

    if (! config.showOnlyPinned)
    {
        const auto searchText = searchField.getText();
        // A search looks into collapsed lines as well: with "gain" typed, a collapsed "obj" shows
        // its child " obj.gain" even though "obj" itself does not match.
        const bool all = searchText.isNotEmpty() || config.expandEverything;

        auto test = [&] (Info& i)
        {
            // A type without an entry in the configuration counts as enabled.
            bool typeEnabled = true;

            for (auto& d : config.dataTypes)
                if (d.typeNumber == i.type)
                    typeEnabled = d.enabled;

            if (typeEnabled && isUnderRoot (i)
                && (searchText.isEmpty() || i.name.containsIgnoreCase (searchText) || i.typeText.containsIgnoreCase (searchText)))
                addLine (&i);

            return false;
        };

        for (auto* r : roots)
        {
            test (*r);

            // The top line was tested just above, hence skipSelf. A line that fails the test does
            // not hide its children, since test returns false either way.
            if (r->expanded || all)
                r->forEach (test, all, true);
        }
    }

    updateWatchedObjects();
    updateTableContent();

    // With a header of 22 and ten rows of 20 the height becomes 22 + 24 + 200 = 246.
    if (autoHeight)
        setSize (getWidth(), table.getHeaderHeight() + 24 + lines.size() * table.getRowHeight());

    repaint();
}

void ScriptWatchTable::updateWatchedObjects()
{
    juce::Array<juce::WeakReference<DebugableObjectBase>> nowWatched;

    for (auto* info : lines)
    {
        if (info->source == nullptr)
            continue;

        // The value's own object first (a script function held by a variable); entries may
        // make a new wrapper for every getDebugableObject call, which nothing could watch.
        auto* obj = DebugHelpers::getDebugableObject (info->source->getVariantCopy());

        if (obj == nullptr)
            obj = info->source->getObject();

        // Several lines may lead to the same object, which is listed once.
        if (obj != nullptr && ! nowWatched.contains (obj))
            nowWatched.add (obj);
    }

    // Only differences are reported: an object in both the old and the new list gets no call.
    for (auto& w : nowWatched)
        if (! watchedObjects.contains (w))
            w->setWatchedByDebugger (true);

    // An object deleted since the last update has left a null weak reference and is skipped.
    for (auto& w : watchedObjects)
        if (auto* obj = w.get(); obj != nullptr && ! nowWatched.contains (w))
            obj->setWatchedByDebugger (false);

    watchedObjects = std::move (nowWatched);
}

void ScriptWatchTable::updateTableContent()
{
    // The bits are row indices into the previous lines and would mark the wrong rows now.
    changedRows.clear();
    table.updateContent();
}

void ScriptWatchTable::refreshValues()
{
    if (getProvider() == nullptr)
        return;

    changedRows.clear();
    bool anyChanged = false;

    for (int i = 0; i < lines.size(); ++i)
    {
        auto* info = lines.getObjectPointerUnchecked (i);

        if (info->source == nullptr)
            continue;

        // On a line's first pass the earlier text is fetched here, right before the new one, so a
        // line does not count as changed merely for being new.
        const auto before = info->getValueText();
        const auto now = info->source->getTextForValue();

        if (before != now)
        {
            info->value = now;
            changedRows.setBit (i);
            anyChanged = true;

            if (logFunction && config.logEntries.contains (info->name))
                logFunction (info->name + ": " + now);
        }
    }

    // One more repaint follows the last change, so that its rows are drawn unmarked again. After a
    // single change at tick 1, ticks 1 and 2 repaint and tick 3 does not.
    if (anyChanged || changedAtLastTick)
        repaint();

    changedAtLastTick = anyChanged;
}

void ScriptWatchTable::timerCallback()
{
    if (isShowing())
        refreshValues();

    // A divider of 0 switches the periodic rebuild off. With 4 and ticks of 500 ms the tree is
    // rebuilt every 2 seconds, even while the table is not showing.
    if (listDivider != 0 && ++tickCounter >= listDivider)
    {
        tickCounter = 0;
        rebuildTree();
    }
}

void ScriptWatchTable::providerCleared()
{
    // The references to the provider's entries are dropped before this returns; only the table's
    // own update is deferred.
    roots.clear();
    lines.clear();
    updateWatchedObjects();

    SafeAsyncCall::call (*this, [] (ScriptWatchTable& t)
    {
        t.updateTableContent();
        t.repaint();
    });
}

//==============================================================================
void ScriptWatchTable::setDataTypes (const juce::StringArray& names, const juce::Array<int>& typeNumbers)
{
    for (int i = 0; i < names.size(); ++i)
        config.dataTypes.add ({ typeNumbers[i], names[i], true });
}

// Data types are stored as the names of the enabled ones, not by number. The flags
// expandEverything and showOnlyPinned are not stored.
juce::var ScriptWatchTable::exportViewSettings() const
{
    auto toArray = [] (const juce::StringArray& list)
    {
        juce::Array<juce::var> a;

        for (auto& s : list)
            a.add (s);

        return juce::var (a);
    };

    juce::StringArray enabledTypes;

    for (auto& d : config.dataTypes)
        if (d.enabled)
            enabledTypes.add (d.name);

    auto* obj = new juce::DynamicObject();
    obj->setProperty (WatchTableIds::root, config.root);
    obj->setProperty (WatchTableIds::debugEntries, toArray (config.logEntries));
    obj->setProperty (WatchTableIds::pinnedEntries, toArray (config.pinnedEntries));
    obj->setProperty (WatchTableIds::expandedEntries, toArray (config.expandedEntries));
    obj->setProperty (WatchTableIds::dataTypes, toArray (enabledTypes));
    return juce::var (obj);
}

juce::String ScriptWatchTable::getViewSettingsText() const
{
    return juce::JSON::toString (exportViewSettings(), false, 15).replace ("\r\n", "\n");
}

void ScriptWatchTable::restoreViewSettings (const juce::var& settings)
{
    // Everything is reset first, so a key missing from the settings leaves its default and nothing
    // of the former view remains.
    config.logEntries.clear();
    config.pinnedEntries.clear();
    config.expandedEntries.clear();
    config.root = {};
    config.expandEverything = false;
    config.showOnlyPinned = false;

    for (auto& d : config.dataTypes)
        d.enabled = true;

    if (settings.isObject())
    {
        auto readList = [&settings] (const juce::Identifier& id, juce::StringArray& list)
        {
            if (auto* a = settings[id].getArray())
                for (auto& v : *a)
                    list.add (v.toString());
        };

        readList (WatchTableIds::debugEntries, config.logEntries);
        readList (WatchTableIds::pinnedEntries, config.pinnedEntries);
        readList (WatchTableIds::expandedEntries, config.expandedEntries);
        config.root = settings[WatchTableIds::root].toString();

        // Without this list all types stay enabled, while an empty list disables them all.
        if (auto* types = settings[WatchTableIds::dataTypes].getArray())
        {
            juce::StringArray enabled;

            for (auto& v : *types)
                enabled.add (v.toString());

            for (auto& d : config.dataTypes)
                d.enabled = enabled.contains (d.name);
        }
    }

    expandButton.setToggleStateAndUpdateIcon (false);
    pinnedButton.setToggleStateAndUpdateIcon (false);
    // rebuildLines would not do, as stored expansions are applied only when lines are made. A
    // restored root that the script does not have is dropped there.
    rebuildTree();
}

void ScriptWatchTable::restoreViewSettingsText (const juce::String& fileText)
{
    restoreViewSettings (JsonReader::parse (fileText));
}

void ScriptWatchTable::setFontSize (float fontSize)
{
    // Rounds to the nearest height, where setHolder cuts off: 16 / 0.7 is 22.86, which gives 23
    // here and 22 there.
    table.setRowHeight (juce::roundToInt (fontSize / 0.7f));
}

void ScriptWatchTable::setAutoHeight (bool shouldAdaptHeight)
{
    autoHeight = shouldAdaptHeight;
}

void ScriptWatchTable::restartRefreshTimer()
{
    startTimer (valueInterval);
    tickCounter = 0;
}

DebugInformationBase::Ptr ScriptWatchTable::getDebugInformation (int row) const
{
    // An index outside the list yields a null pointer, so a row that no longer exists gives null.
    if (auto* info = lines[row].get())
        return info->source;

    return nullptr;
}

// The result holds counted references, so the lines stay alive when a rebuild replaces them in the
// table.
ScriptWatchTable::Info::List ScriptWatchTable::getSelectedInfos() const
{
    Info::List result;
    const auto selection = table.getSelectedRows();

    for (int i = 0; i < selection.size(); ++i)
        if (auto* info = lines[selection[i]].get())
            result.add (info);

    return result;
}

juce::String ScriptWatchTable::getCellText (int columnId, Info& info, bool forTooltip)
{
    if (columnId == DataTypeColumn)
        return info.typeText;

    if (columnId == NameColumn)
    {
        // A pinned line stands apart from its parents, so it shows its full path.
        if (isInList (info, PinnedEntries) || forTooltip)
            return info.name.trimStart();

        // The parents above already show the path: " obj.gain" at level 1 becomes " gain".
        if (info.name.contains ("."))
            return juce::String::repeatedString (" ", info.level) + info.name.fromLastOccurrenceOf (".", false, false);

        return info.name;
    }

    auto text = info.getValueText();

    // The star goes onto a local copy; the stored value, which refreshValues compares, stays
    // unmarked.
    if (columnId == ValueColumn && ! forTooltip && isInList (info, LogEntries))
        text << "*";

    return text;
}

//==============================================================================
static juce::StringArray& getList (ScriptWatchTable::ViewConfiguration& c, int listIndex)
{
    // Any index other than the first two addresses expandedEntries.
    switch (listIndex)
    {
        case ScriptWatchTable::LogEntries:    return c.logEntries;
        case ScriptWatchTable::PinnedEntries: return c.pinnedEntries;
        default:                              return c.expandedEntries;
    }
}

bool ScriptWatchTable::isInList (const Info& info, int listIndex) const
{
    // The cast lets getList serve const methods too; the list is only read here.
    return getList (const_cast<ViewConfiguration&> (config), listIndex).contains (info.name);
}

// Changes config alone. The rows follow at the next rebuild, and a line's own expanded flag is not
// touched.
void ScriptWatchTable::toggleInList (const Info& info, int listIndex)
{
    auto& list = getList (config, listIndex);

    if (list.contains (info.name))
        list.removeString (info.name);
    else
        list.add (info.name);
}

void ScriptWatchTable::clearList (int listIndex)
{
    getList (config, listIndex).clear();
    // Expanded flags sit on the lines themselves, so cleared expansions take effect only with
    // newly made lines.
    rebuildTree();
}

bool ScriptWatchTable::hasEntries (int listIndex) const
{
    return ! getList (const_cast<ViewConfiguration&> (config), listIndex).isEmpty();
}

bool ScriptWatchTable::isRoot (const Info& info) const
{
    return info.name == config.root;
}

void ScriptWatchTable::toggleRoot (const Info& info)
{
    // Choosing the present root again lifts the restriction.
    config.root = isRoot (info) ? juce::String() : info.name;
    rebuildLines();
}

bool ScriptWatchTable::isUnderRoot (Info& info) const
{
    if (config.root.isEmpty())
        return true;

    // The chain starts with the line itself, so the root line is shown along with those below it.
    return info.anyInParentChain ([this] (Info& i) { return i.name == config.root; });
}

bool ScriptWatchTable::getFlag (int flagIndex) const
{
    return flagIndex == ExpandEverything ? config.expandEverything : config.showOnlyPinned;
}

// The flags are read while lines are gathered and never written into the tree, so switching
// expandEverything off brings back the earlier expansions.
void ScriptWatchTable::setFlag (int flagIndex, bool value)
{
    (flagIndex == ExpandEverything ? config.expandEverything : config.showOnlyPinned) = value;
    rebuildLines();
}

void ScriptWatchTable::toggleFlag (int flagIndex)
{
    setFlag (flagIndex, ! getFlag (flagIndex));
}

} // namespace orvo
