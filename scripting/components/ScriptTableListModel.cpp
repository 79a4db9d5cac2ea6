/*
 * Feeds a table list box from script data: columns, rows and callbacks come in from the script,
 * and the message thread reads them to paint cells, build cell controls and report events. Rows
 * are copied on the way in and kept in two lists, the given order and the shown order, which share
 * their row objects. Clicks, keys and control changes end in sendCallback, which builds one event
 * object for the script. Sorting works on a copy and writes back only if the rows are still the
 * same list. Script functions are called without columnLock, callbackLock or rowDataLock held.
 * Column ids start at 1, list positions at 0.
 */
#include "scripting/components/ScriptTableListModel.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "language/interpreter/OrvoJavascriptEngine.h"
#include "ui/controls/MomentaryToggleButton.h"
#include "ui/controls/SliderWithShiftTextBox.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <typeinfo>
#include <utility>
#include <vector>

namespace orvo
{

namespace
{
    namespace TableIds
    {
        const juce::Identifier processSpaceKey ("ProcessSpaceKey");
        const juce::Identifier sliderRangeIdSet ("SliderRangeIdSet");
        const juce::Identifier multiColumnMode ("MultiColumnMode");
        const juce::Identifier callbackOnSliderDrag ("CallbackOnSliderDrag");
        const juce::Identifier headerHeight ("HeaderHeight");
        const juce::Identifier rowHeight ("RowHeight");
        const juce::Identifier multiSelection ("MultiSelection");
        const juce::Identifier scrollOnDrag ("ScrollOnDrag");
        const juce::Identifier sortable ("Sortable");

        const juce::Identifier id ("ID");
        const juce::Identifier label ("Label");
        const juce::Identifier width ("Width");
        const juce::Identifier minWidth ("MinWidth");
        const juce::Identifier maxWidth ("MaxWidth");
        const juce::Identifier visible ("Visible");
        const juce::Identifier type ("Type");
        const juce::Identifier periodicRepaint ("PeriodicRepaint");
        const juce::Identifier focus ("Focus");
        const juce::Identifier text ("Text");
        const juce::Identifier toggle ("Toggle");
        const juce::Identifier valueMode ("ValueMode");
        const juce::Identifier items ("items");
        const juce::Identifier suffix ("suffix");
        const juce::Identifier defaultValue ("defaultValue");
        const juce::Identifier showTextBox ("showTextBox");
        const juce::Identifier style ("style");
        const juce::Identifier valueId ("Value");
        const juce::Identifier rowIndex ("RowIndex");

        const juce::Identifier eventType ("Type");
        const juce::Identifier eventRow ("rowIndex");
        const juce::Identifier eventColumn ("columnID");
        const juce::Identifier eventValue ("value");
    }

    // A column's type is the position of its name in this list, cast to CellType, so the order has
    // to match the enum.
    const juce::StringArray& cellTypeNames()
    {
        static const juce::StringArray names { "Text", "Button", "Image", "Slider", "ComboBox", "Hidden" };
        return names;
    }

    // The position of a name here selects the row of keys in rangeIdsFor; both tables must keep
    // the same order.
    const juce::StringArray& rangeIdSetNames()
    {
        static const juce::StringArray names { "lattix", "ScriptComponent", "MidiAutomation", "MidiAutomationFull" };
        return names;
    }

    /** The start, end, step and skew keys of each range-id set. */
    const juce::Identifier* rangeIdsFor (int set)
    {
        static const juce::Identifier ids[4][4] = {
            { "MinValue", "MaxValue", "StepSize", "SkewFactor" },
            { "min", "max", "stepSize", "middlePosition" },
            { "Start", "End", "Interval", "Skew" },
            { "FullStart", "FullEnd", "Interval", "Skew" }
        };

        return ids[juce::jlimit (0, 3, set)];
    }

    bool isVoidOrUndefined (const juce::var& v)     { return v.isVoid() || v.isUndefined(); }

    /** A double from a script value; NaN and endless numbers read as the fallback. */
    double finiteOr (const juce::var& v, double fallback)
    {
        const auto d = (double) v;
        return std::isfinite (d) ? d : fallback;
    }

    int wholeNumberOr (const juce::var& v, int fallback)
    {
        const auto d = finiteOr (v, (double) fallback);
        // The clamp comes before the cast because converting a double outside the range of int is
        // undefined in C++. The cast cuts the fraction off: 2.9 gives 2, -0.5 gives 0, and 1e12
        // gives 2147483647.
        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), d);
    }

    /** The slider a table's slider column shows: a slider with the shift-click text box. */
    struct ShiftSlider  : public juce::Slider,
                          public SliderWithShiftTextBox
    {
        void mouseDown (const juce::MouseEvent& e) override
        {
            // A press that the text box part takes must not start a drag as well, so the slider
            // sees it only when onModifierMouseDown returns false.
            if (! onModifierMouseDown (e, false, true))
                juce::Slider::mouseDown (e);
        }
    };

    /** A deep copy of script data that always ends: an array or object met again inside
        itself is cut (void in the copy), and one met again elsewhere is copied once and shared,
        as it was in the given data. A plain copy would recurse without end on a row that holds
        itself, and grow exponentially on data that shares its parts.
    */
    struct FiniteCopy
    {
        // Calls itself on the same FiniteCopy, so depth, open and copies cover the whole tree. The
        // two containers are keyed by source addresses, which mean something only while the given
        // data is alive and unchanged; that is why the callers here make a new FiniteCopy for each
        // copy.
        juce::var operator() (const juce::var& v)
        {
            // Nothing a table shows lies this deep: deeper values are cut, before the copy's
            // recursion runs out of stack on data nested thousands of levels.
            if (depth >= maxDepth && (v.isArray() || v.isObject()))
                return {};

            // Goes back to the old depth when this call returns, so siblings count from the same
            // level and only nesting uses up the limit.
            const juce::ScopedValueSetter<int> deeper (depth, depth + 1);

            if (auto* a = v.getArray())
                return copyOnce (a, [&]
                {
                    juce::Array<juce::var> result;
                    result.ensureStorageAllocated (a->size());

                    for (const auto& e : *a)
                        result.add ((*this) (e));

                    return juce::var (result);
                });

            // Objects of other classes (functions, script objects) copy themselves as before.
            if (auto* o = v.getDynamicObject(); o != nullptr && typeid (*o) == typeid (juce::DynamicObject))
                return copyOnce (o, [&]
                {
                    auto* result = new juce::DynamicObject();
                    // The var takes ownership before the properties are copied, so the new object
                    // has an owner throughout the recursion.
                    juce::var held (result);

                    for (const auto& p : o->getProperties())
                        result->setProperty (p.name, (*this) (p.value));

                    return held;
                });

            return v.clone();
        }

    private:
        template <typename MakeCopy>
        juce::var copyOnce (const void* source, MakeCopy&& makeCopy)
        {
            // open holds the containers on the path from the root down to here. For a row r whose
            // property "self" is r, the inner visit finds r open and returns void, so the copy
            // ends with a void "self" instead of an endless chain.
            if (open.count (source) != 0)
                return {};

            // A container that is already finished is handed out again: in [a, a] both entries of
            // the copy are one object. getOriginalRowIndex finds rows by identity and so reports
            // the first of such twins.
            if (const auto it = copies.find (source); it != copies.end())
                return it->second;

            open.insert (source);
            auto result = makeCopy();
            // Taken out once its contents are done. Left in, a later use of the same object beside
            // this one would pass for a cycle and come out void.
            open.erase (source);
            copies[source] = result;
            return result;
        }

        static constexpr int maxDepth = 256;
        int depth = 0;
        std::set<const void*> open;
        std::map<const void*, juce::var> copies;
    };

    /** Script value order: numbers as numbers, anything else by text. */
    int defaultCompare (const juce::var& a, const juce::var& b)
    {
        if (a < b)  return -1;
        if (a > b)  return 1;
        return 0;
    }
}

//==============================================================================
void ScriptTableListModel::LookAndFeelMethods::drawTableRowBackground (juce::Graphics& g, const LookAndFeelData& d, int rowNumber,
                                                                      int width, int height, bool rowIsSelected, bool)
{
    g.fillAll (d.bgColour);
    const juce::Colour grey (0xFF808080);

    // Even rows, counted from 0, get a faint stripe over the background. A selected row gets a
    // stronger layer on top, so the two add up on an even row.
    if (rowNumber % 2 == 0)
    {
        g.setColour (grey.withAlpha (0.05f));
        g.fillRect (0, 0, width, height);
    }

    if (rowIsSelected)
    {
        g.setColour (grey.withAlpha (0.1f));
        g.fillRect (0, 0, width, height);
    }
}

void ScriptTableListModel::LookAndFeelMethods::drawTableCell (juce::Graphics& g, const LookAndFeelData& d, const juce::String& text,
                                                             int, int, int width, int height, bool, bool, bool)
{
    g.setColour (d.textColour);
    g.setFont (d.font);
    // The text is inset by 3 pixels on each side; jmax keeps the size from going negative in cells
    // smaller than 6 pixels.
    g.drawText (text, 3, 3, juce::jmax (0, width - 6), juce::jmax (0, height - 6), d.justification, true);
}

ScriptTableListModel::LookAndFeelData ScriptTableListModel::LookAndFeelMethods::getTableLookAndFeelData (juce::Component* header)
{
    // The header has no link to the model, so the way leads up to the enclosing list box and from
    // there to its model. A header outside such a table, or above another kind of model, gets
    // default data with the standard font.
    if (header != nullptr)
        if (auto* table = header->findParentComponentOfClass<juce::TableListBox>())
            if (auto* m = dynamic_cast<ScriptTableListModel*> (table->getModel()))
                return m->getLookAndFeelData();

    LookAndFeelData d;
    d.font = LatoFonts::getBold (14.0f);
    return d;
}

void ScriptTableListModel::LookAndFeelMethods::drawDefaultTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    g.fillAll (getTableLookAndFeelData (&header).itemColour2);
}

void ScriptTableListModel::LookAndFeelMethods::drawDefaultTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
                                                                            const juce::String& columnName, int columnId,
                                                                            int width, int height)
{
    const auto d = getTableLookAndFeelData (&header);

    g.setColour (d.itemColour1);
    // One pixel at the right edge is left out, where the header background shows through as a
    // divider between the columns.
    g.fillRect (0, 0, width - 1, height);

    g.setColour (d.textColour);
    g.setFont (d.font);
    g.drawText (columnName, 3, 3, juce::jmax (0, width - 7), juce::jmax (0, height - 6), d.justification, true);

    if (columnId != d.sortColumnId)
        return;

    // The sort arrow lies in a square at the right end, with a margin of 8 pixels. For a column
    // 101 wide and 24 high, w is 100, s is 24, x0 is 84, dx is 8 and l is 16, so it spans x from
    // 84 to 92 and y from 8 to 16. When the smaller side is 16 pixels or less, dx is 0 and the
    // triangle has no area.
    const auto w = (float) (width - 1), h = (float) height;
    const auto s = juce::jmin (w, h);
    const auto x0 = w - s + 8.0f;
    const auto dx = juce::jmax (0.0f, s - 16.0f);
    const auto l = 8.0f + juce::jmax (0.0f, h - 16.0f);

    juce::Path p;

    // Sorted forwards, the two base corners are at the top and the arrow points down; sorted
    // backwards, it points up.
    if (d.sortForwards)
        p.addTriangle (x0, 8.0f, x0 + dx / 2.0f, l, x0 + dx, 8.0f);
    else
        p.addTriangle (x0, l, x0 + dx / 2.0f, 8.0f, x0 + dx, l);

    g.fillPath (p);
}

//==============================================================================
ScriptTableListModel::ScriptTableListModel (ScriptEngineOwner* p, OrvoJavascriptEngine* engine, const juce::var& md)
    : SimpleTimer (p != nullptr && p->getMainControllerForScripts() != nullptr ? p->getMainControllerForScripts()->getGlobalUIUpdater()
                                                                               : nullptr,
                   false),
      cellCallback (p, engine, {}, 1),
      sortCallback (p, engine, {}, 2),
      processor (p),
      scriptEngine (engine)
{
    // The space-key flag and the range-id set are read once, here. Other settings, such as
    // MultiColumnMode or the row height, are read from metadata when they are needed.
    metadata = md;
    processSpaceKey = (bool) md.getProperty (TableIds::processSpaceKey, false);
    // An unknown or absent name gives -1 from indexOf and is raised to 0, the first set. Whether
    // the set is 0 also decides where a slider cell looks for its range, see
    // refreshComponentForCell.
    sliderRangeIdSet = juce::jmax (0, rangeIdSetNames().indexOf (md.getProperty (TableIds::sliderRangeIdSet, "").toString()));

    // Without a main controller there is no UI updater to hand over; the timer base was given a
    // null updater above for the same reason.
    if (auto* mc = p != nullptr ? p->getMainControllerForScripts() : nullptr)
        contentBroadcaster.enableLockFreeUpdate (mc->getGlobalUIUpdater());

    lookAndFeelData.font = LatoFonts::getBold (14.0f);
    // These events also run valueFunction, until the script gives its own list through
    // setEventTypesForValueCallback.
    valueCallbackEventTypes = { EventType::SingleClick, EventType::DoubleClick, EventType::ReturnKey, EventType::SpaceKey };
}

ScriptTableListModel::~ScriptTableListModel()
{
    // The script may let go of the last reference on its own thread while the message thread
    // ticks this.
    detachFromUpdater();

    // The cell components' handlers hold weak references: they read empty from here on.
    masterReference.clear();

    // The callbacks and the script values go first: they may hold script objects that hold
    // the viewport that holds this.
    cellCallback.clear();
    sortCallback.clear();
    valueFunction = {};

    {
        SpinReadWriteLock::ScopedWriteLock sl (rowDataLock);
        rowData = juce::var();
        originalRowData = juce::var();
    }

    metadata = juce::var();
    columnMetadata = juce::var();
    repainters.clear();
    cancelPendingUpdate();
    stop();
}

//==============================================================================
void ScriptTableListModel::setColumnMetadata (const juce::var& columns)
{
    // A copy: the script's own list and objects may change on its thread while the table on
    // screen reads the columns on the message thread.
    juce::var newColumns (FiniteCopy() (columns));
    juce::Array<CellType> newCellTypes;
    juce::Array<int> newPeriodicColumns;
    auto* list = newColumns.getArray();

    if (list != nullptr)
    {
        int number = 1;

        for (const auto& c : *list)
        {
            // number is the column id, the position in the list counted from 1, and it moves on
            // past entries that are not objects too. If the third entry has PeriodicRepaint set, 3
            // is added.
            if ((bool) c.getProperty (TableIds::periodicRepaint, false))
                newPeriodicColumns.add (number);

            if (c.isObject())
            {
                const auto typeName = c.getProperty (TableIds::type, "").toString();
                // A column without a type shows text. A name that is not on the list makes indexOf
                // return -1, which is cast as it is.
                newCellTypes.add (typeName.isEmpty() ? CellType::Text : (CellType) cellTypeNames().indexOf (typeName));
            }

            ++number;
        }
    }

    bool repaintPeriodically = false;

    {
        // Swapped in whole; the old lists are freed after the lock.
        const juce::SpinLock::ScopedLockType sl (columnLock);
        std::swap (columnMetadata, newColumns);
        cellTypes.swapWith (newCellTypes);

        if (list != nullptr)
            periodicRepaintColumns.swapWith (newPeriodicColumns);

        repaintPeriodically = ! periodicRepaintColumns.isEmpty();
    }

    // The flag was read under the lock, but the timer is changed outside it, so that the spin lock
    // covers little more than the swaps.
    startOrStop (repaintPeriodically);
}

juce::var ScriptTableListModel::getColumnMetadata() const
{
    const juce::SpinLock::ScopedLockType sl (columnLock);
    // The var shares the list and does not copy it. That works because setColumnMetadata swaps in
    // a new list and doesn't edit the stored one, so a reader can go on with the list it was
    // given.
    return columnMetadata;
}

juce::Array<int> ScriptTableListModel::getPeriodicRepaintColumns() const
{
    const juce::SpinLock::ScopedLockType sl (columnLock);
    return periodicRepaintColumns;
}

juce::Array<ScriptTableListModel::EventType> ScriptTableListModel::getValueCallbackEventTypes() const
{
    const juce::SpinLock::ScopedLockType sl (callbackLock);
    return valueCallbackEventTypes;
}

void ScriptTableListModel::setRowData (const juce::var& rows)
{
    {
        SpinReadWriteLock::ScopedWriteLock sl (rowDataLock);

        // From here on the model has rows of its own: the script can change the objects it passed
        // in without touching the table, and has to call setRowData again to show the change.
        originalRowData = FiniteCopy() (rows);

        // The shown list shares the row objects, so that sorting it leaves the given order.
        juce::Array<juce::var> shown;

        // Anything but an array gives a table without rows, not an error.
        if (auto* list = originalRowData.getArray())
            shown.addArray (*list);

        rowData = juce::var (shown);
    }

    // The sort the user chose last, read apart from the drawing data the message thread owns.
    // Rows given by the sort function itself are sorted after it, not from inside it.
    if (const auto column = currentSortColumn.load(); column != 0 && ! isSortingOnThisThread())
        sortRows (column, currentSortForwards.load());

    // Sent after the sort, so that listeners read the rows in their final order. When the sort had
    // to be queued, its job sends this message once more.
    contentBroadcaster.sendMessage (juce::sendNotificationAsync, -1);
}

juce::var ScriptTableListModel::getRowData() const
{
    SpinReadWriteLock::ScopedReadLock sl (rowDataLock);
    // Copied under the read lock, since setCellValueFromComponent writes into the row objects in
    // place. The script gets the rows in the shown order, with the values the user has edited.
    return FiniteCopy() (rowData);
}

void ScriptTableListModel::setCallback (const juce::var& function)
{
    // Something that can't be called is ignored and the earlier callback stays, unlike in
    // setSortFunction, where it switches the script sort off.
    if (! function.isObject() || dynamic_cast<WeakCallbackHolder::CallableObject*> (function.getObject()) == nullptr)
        return;

    // The holder is set up before the lock is taken, so that the spin lock covers just the move;
    // sendCallback copies cellCallback under the same lock.
    WeakCallbackHolder holder (processor, scriptEngine.get(), function, 1);
    holder.refreshFunction();
    holder.registerSource (this, "cellCallback", true);

    const juce::SpinLock::ScopedLockType sl (callbackLock);
    cellCallback = std::move (holder);
}

void ScriptTableListModel::setSortFunction (const juce::var& function)
{
    if (function.isObject() && dynamic_cast<WeakCallbackHolder::CallableObject*> (function.getObject()) != nullptr)
    {
        WeakCallbackHolder holder (processor, scriptEngine.get(), function, 2);
        holder.refreshFunction();

        const juce::SpinLock::ScopedLockType sl (callbackLock);
        sortCallback = std::move (holder);
        useScriptSort = true;
        return;
    }

    const juce::SpinLock::ScopedLockType sl (callbackLock);
    // Only the flag changes: compareValues falls back on defaultCompare, and sortRows no longer
    // asks for the script lock.
    useScriptSort = false;
}

void ScriptTableListModel::clearScriptCallbacks()
{
    // Empty holders of the same shape, 1 for the cell callback and 2 for the sort function as in
    // the constructor, take the place of the old ones, so both members stay valid for a later
    // setCallback or setSortFunction.
    WeakCallbackHolder oldCell (processor, scriptEngine.get(), {}, 1), oldSort (processor, scriptEngine.get(), {}, 2);

    {
        const juce::SpinLock::ScopedLockType sl (callbackLock);
        std::swap (cellCallback, oldCell);
        std::swap (sortCallback, oldSort);
        useScriptSort = false;
    }

    // The functions are released after the lock.
    oldCell.clear();
    oldSort.clear();
}

int ScriptTableListModel::compareValues (const juce::var& a, const juce::var& b) const
{
    // The holder is copied under the lock and called after it. A script function can take long and
    // may itself call setSortFunction, which needs callbackLock and would wait forever on its own
    // thread.
    std::optional<WeakCallbackHolder> holder;

    {
        const juce::SpinLock::ScopedLockType sl (callbackLock);

        if (useScriptSort)
            holder.emplace (sortCallback);
    }

    if (holder.has_value() && holder->isCallable())
    {
        const juce::var args[2] = { a, b };
        juce::var result;
        holder->callSync (args, 2, &result);
        // The script's number is cut to a whole one, so a result of -0.5 counts as equal while -1
        // puts a first. NaN and endless numbers read as equal too.
        return wholeNumberOr (result, 0);
    }

    return defaultCompare (a, b);
}

juce::Result ScriptTableListModel::setEventTypesForValueCallback (const juce::var& eventTypeList)
{
    // The list is read on the message thread when a click is reported: it is built apart and
    // then taken in whole, as far as it got.
    juce::Array<EventType> kept;

    auto keep = [this, &kept] (juce::Result r)
    {
        // Runs on success and on failure alike. For "SingleClick", "Foo", "Selection" the result
        // is a failure and the list becomes just SingleClick; a value that is not an array leaves
        // it empty. After the swap kept holds the old list, which is freed once the lock is gone.
        const juce::SpinLock::ScopedLockType sl (callbackLock);
        valueCallbackEventTypes.swapWith (kept);
        return r;
    };

    auto* list = eventTypeList.getArray();

    if (list == nullptr)
        return keep (juce::Result::fail ("event type list is not an array"));

    struct Name { const char* text; EventType type; };
    static const Name names[] = {
        { "SliderCallback", EventType::SliderCallback }, { "ButtonCallback", EventType::ButtonCallback },
        { "Selection", EventType::Selection }, { "SingleClick", EventType::SingleClick },
        { "DoubleClick", EventType::DoubleClick }, { "ReturnKey", EventType::ReturnKey },
        { "SetValue", EventType::SetValue }, { "Undo", EventType::Undo }, { "DeleteRow", EventType::DeleteRow }
    };

    for (const auto& entry : *list)
    {
        const auto text = entry.toString();
        // numEventTypes stands for "no match" until a name is found.
        auto type = EventType::numEventTypes;

        for (const auto& n : names)
            if (text == n.text)
                type = n.type;

        if (type == EventType::numEventTypes)
            return keep (juce::Result::fail ("unknown event type: " + text));

        // These names are known but refused, so the script gets a different message than for a
        // misspelt one.
        if (type == EventType::SliderCallback || type == EventType::ButtonCallback || type == EventType::SetValue
            || type == EventType::Undo || type == EventType::DeleteRow)
            return keep (juce::Result::fail ("illegal event type for value callback: " + text));

        kept.add (type);
    }

    return keep (juce::Result::ok());
}

int ScriptTableListModel::getOriginalRowIndex (int rowIndex) const
{
    SpinReadWriteLock::ScopedReadLock sl (rowDataLock);

    juce::var shown;

    if (auto* list = rowData.getArray(); list != nullptr && juce::isPositiveAndBelow (rowIndex, list->size()))
        shown = list->getReference (rowIndex);

    // The lists share their row objects, and two vars holding objects are equal when they hold the
    // same one. With rows A, B, C shown as C, A, B, row 0 gives 2. A row index outside the list
    // leaves shown void, which is not matched and gives -1.
    if (auto* original = originalRowData.getArray())
        for (int i = 0; i < original->size(); ++i)
            if (original->getReference (i) == shown && ! isVoidOrUndefined (shown))
                return i;

    return -1;
}

void ScriptTableListModel::setFont (const juce::Font& font, juce::Justification justification)
{
    lookAndFeelData.font = font;
    lookAndFeelData.justification = justification;
}

void ScriptTableListModel::setColours (juce::Colour textColour, juce::Colour bgColour, juce::Colour itemColour, juce::Colour itemColour2)
{
    lookAndFeelData.textColour = textColour;
    lookAndFeelData.bgColour = bgColour;
    lookAndFeelData.itemColour1 = itemColour;
    lookAndFeelData.itemColour2 = itemColour2;
}

bool ScriptTableListModel::isMultiColumnMode() const
{
    return (bool) metadata.getProperty (TableIds::multiColumnMode, false);
}

juce::String ScriptTableListModel::getEventTypeName (EventType t)
{
    static const juce::StringArray names { "Slider", "Button", "ComboBox", "Selection", "Click", "DoubleClick",
                                           "ReturnKey", "SpaceKey", "SetValue", "Undo", "DeleteRow" };
    // Indexed by the enum's value, so a new EventType needs its name at the same position. The
    // script gets these names in the event; they are not all the ones
    // setEventTypesForValueCallback accepts, which knows "Click" as "SingleClick".
    return names[(int) t];
}

//==============================================================================
void ScriptTableListModel::sendCallback (int rowId, int columnId, const juce::var& value, EventType type,
                                         juce::NotificationType notification)
{
    std::optional<WeakCallbackHolder> holder;
    bool alsoSetsValue = false;

    {
        // The rest works on this copy, so a callback that is replaced meanwhile still gets this
        // event, and the script runs without the spin lock.
        const juce::SpinLock::ScopedLockType sl (callbackLock);
        holder.emplace (cellCallback);
        alsoSetsValue = valueCallbackEventTypes.contains (type);
    }

    // Without a callable cell callback the event ends here, and valueFunction is not run either.
    if (! holder->isCallable())
        return;

    if (isMultiColumnMode() && notification == juce::sendNotificationAsync
        && (type == EventType::Selection || type == EventType::SingleClick))
    {
        // A click that also selects a row reaches the script once, as the later of the two.
        pendingEvent = { rowId, columnId, value, type };
        // There is a single slot, so a second click or selection before the update arrives
        // overwrites the first. handleAsyncUpdate passes the event on with sendNotificationSync,
        // which keeps it from landing here again.
        triggerAsyncUpdate();
        return;
    }

    auto valueToSend = value;

    // For these two types the value becomes the whole row, and an event for the cell that is
    // already selected stops here. When the row doesn't exist, the value is sent as it was passed.
    if (type == EventType::SetValue || type == EventType::Undo)
    {
        // A cell is a point with the column id in x and the row in y, while this method takes the
        // row first.
        const juce::Point<int> cell (columnId, rowId);

        if (! selectedCell.exchangeIfDifferent (cell))
            return;

        const auto row = getRowObject (rowId);

        if (! isVoidOrUndefined (row))
            valueToSend = row;
    }

    auto* event = new juce::DynamicObject();
    event->setProperty (TableIds::eventType, getEventTypeName (type));
    event->setProperty (TableIds::eventRow, rowId);

    // Column id 1 is list position 0. Id 0, used for a deleted row, and -1, used for a background
    // click, lead to no column, and the event then carries no "columnID".
    const auto columnName = getColumnId (columnId - 1);

    if (columnName.isValid())
        event->setProperty (TableIds::eventColumn, columnName.toString());

    // The script gets its own copy of a row: it would change the shared row objects on its
    // thread without the lock the table on screen reads them under (or make one hold itself).
    event->setProperty (TableIds::eventValue, FiniteCopy() (valueToSend));

    holder->call ({ juce::var (event) });

    // The arguments are column, then row, the reverse of this method's own order.
    if (valueFunction && alsoSetsValue)
        valueFunction (columnId, rowId);
}

void ScriptTableListModel::handleAsyncUpdate()
{
    if (pendingEvent.type == EventType::numEventTypes)
        return;

    // Copied out and cleared before sending, so that an event stored while sendCallback runs is
    // not wiped afterwards.
    const auto e = pendingEvent;
    pendingEvent = {};
    sendCallback (e.row, e.column, e.value, e.type, juce::sendNotificationSync);
}

void ScriptTableListModel::timerCallback()
{
    // Loops over a copy, so listeners run without columnLock and can read the columns themselves.
    for (auto c : getPeriodicRepaintColumns())
        columnRepaintBroadcaster.sendMessage (juce::sendNotificationSync, c);
}

//==============================================================================
juce::var ScriptTableListModel::getColumn (int columnIndex) const
{
    const juce::SpinLock::ScopedLockType sl (columnLock);

    if (auto* list = columnMetadata.getArray())
        if (juce::isPositiveAndBelow (columnIndex, list->size()))
            return list->getReference (columnIndex);

    return {};
}

juce::Identifier ScriptTableListModel::getColumnId (int columnIndex) const
{
    const auto text = getColumn (columnIndex).getProperty (TableIds::id, "").toString();
    // An id that can't be an Identifier gives a null one, which callers read as "no such column".
    // The test comes first because JUCE asserts when an Identifier is built from an empty text.
    return juce::Identifier::isValidIdentifier (text) ? juce::Identifier (text) : juce::Identifier();
}

juce::var ScriptTableListModel::getRowObject (int rowIndex) const
{
    // The lock covers finding the row, not its later use: the result refers to the model's own row
    // object. sendCallback copies it before the script sees it.
    SpinReadWriteLock::ScopedReadLock sl (rowDataLock);

    if (auto* list = rowData.getArray())
        if (juce::isPositiveAndBelow (rowIndex, list->size()))
            return list->getReference (rowIndex);

    return {};
}

juce::var ScriptTableListModel::getCellValue (int rowIndex, int columnId) const
{
    // Looked up first, because getColumnId takes and releases columnLock; that way columnLock and
    // rowDataLock are not held together.
    const auto id = getColumnId (columnId - 1);

    if (! id.isValid())
        return {};

    SpinReadWriteLock::ScopedReadLock sl (rowDataLock);

    if (auto* list = rowData.getArray())
        if (juce::isPositiveAndBelow (rowIndex, list->size()))
            if (auto* o = list->getReference (rowIndex).getDynamicObject())
                return o->hasProperty (id) ? o->getProperty (id) : juce::var();

    return {};
}

ScriptTableListModel::CellType ScriptTableListModel::getCellType (int columnIndex) const
{
    const juce::SpinLock::ScopedLockType sl (columnLock);

    // A column without a stored type gives numCellTypes, for which refreshComponentForCell makes
    // no control, as for a text column.
    if (! juce::isPositiveAndBelow (columnIndex, cellTypes.size()))
        return CellType::numCellTypes;

    return cellTypes[columnIndex];
}

ScriptTableListModel::ValueMode ScriptTableListModel::getValueMode (int columnIndex) const
{
    static const juce::StringArray modes { "ID", "Index", "Text" };
    // The position in modes is cast to ValueMode, so the list must follow the enum. A column that
    // names no mode works with item ids.
    return (ValueMode) modes.indexOf (getColumn (columnIndex).getProperty (TableIds::valueMode, "ID").toString());
}

//==============================================================================
int ScriptTableListModel::getNumRows()
{
    SpinReadWriteLock::ScopedReadLock sl (rowDataLock);
    auto* list = rowData.getArray();
    return list != nullptr ? list->size() : 0;
}

void ScriptTableListModel::paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected)
{
    // customLookAndFeel is asked for on each paint, and the built-in drawing steps in whenever it
    // is null.
    auto* laf = customLookAndFeel.get() != nullptr ? customLookAndFeel.get() : static_cast<LookAndFeelMethods*> (&defaultLookAndFeel);
    laf->drawTableRowBackground (g, lookAndFeelData, rowNumber, width, height, rowIsSelected, rowNumber == hoverCell.y);
}

void ScriptTableListModel::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool rowIsSelected)
{
    const auto v = getCellValue (rowNumber, columnId);

    // A row that lacks the column's property leaves the cell blank; only the row background shows.
    if (isVoidOrUndefined (v))
        return;

    const bool cellSelected = selectedCell.load() == juce::Point<int> (columnId, rowNumber);
    // In single-column mode the hover covers the whole row, as updateHover leaves the column at 0
    // there. In multi-column mode a hover at (2, 5) marks column 2 of row 5 and not its
    // neighbours.
    const bool cellHovered = rowNumber == hoverCell.y && (! isMultiColumnMode() || columnId == hoverCell.x);

    auto* laf = customLookAndFeel.get() != nullptr ? customLookAndFeel.get() : static_cast<LookAndFeelMethods*> (&defaultLookAndFeel);
    laf->drawTableCell (g, lookAndFeelData, v.toString(), rowNumber, columnId, width, height, rowIsSelected, cellSelected, cellHovered);
}

//==============================================================================
bool ScriptTableListModel::configureSlider (juce::Slider& s, const juce::var& rangeObject) const
{
    auto* o = rangeObject.getDynamicObject();

    if (o == nullptr)
        return false;

    const auto* ids = rangeIdsFor (sliderRangeIdSet);

    const auto minimum = finiteOr (o->getProperty (ids[0]), 0.0);
    // A maximum below the minimum is raised to it, which gives an empty range.
    const auto maximum = juce::jmax (minimum, finiteOr (o->getProperty (ids[1]), 1.0));
    const auto interval = juce::jmax (0.0, finiteOr (o->getProperty (ids[2]), 0.0));
    auto skew = 1.0;

    if (sliderRangeIdSet == 1)
    {
        // This set stores the value at the middle of the track, not a skew.
        const auto middle = finiteOr (o->getProperty (ids[3]), minimum - 1.0);

        // Solves p^skew = 0.5, where p is the middle's share of the range. For 0 to 100 with the
        // middle at 25, p is 0.25 and the skew is log 0.5 / log 0.25 = 0.5, so the middle of the
        // track shows 25. At either end of the range p would be 0 or 1 and give no usable skew, so
        // such a middle leaves it at 1.
        if (middle > minimum && middle < maximum)
            skew = std::log (0.5) / std::log ((middle - minimum) / (maximum - minimum));
    }
    else
    {
        skew = juce::jlimit (0.001, 100.0, finiteOr (o->getProperty (ids[3]), 1.0));
    }

    // An empty range is not applied: the slider keeps the range and skew it had, while suffix,
    // default value, notification and style are still set.
    if (maximum > minimum)
    {
        s.setRange (minimum, maximum, interval);
        s.setSkewFactor (skew, false);
    }

    s.setTextValueSuffix (o->getProperty (TableIds::suffix).toString());

    const bool hasDefault = o->hasProperty (TableIds::defaultValue);
    // A double click resets the slider only when the object names a default value; otherwise the
    // feature is switched off and the number passed has no effect.
    s.setDoubleClickReturnValue (hasDefault, finiteOr (o->getProperty (TableIds::defaultValue), 0.0));

    const bool onDrag = (bool) metadata.getProperty (TableIds::callbackOnSliderDrag, true);
    // By default each step of a drag writes the cell and calls the script. With
    // CallbackOnSliderDrag set to false the slider reports once, when it is released.
    s.setChangeNotificationOnlyOnRelease (! onDrag);

    // A void property means that the key is absent, and text input then stays on.
    if (auto* shift = dynamic_cast<SliderWithShiftTextBox*> (&s))
        shift->setTextInputEnabled ((bool) o->getProperty (TableIds::showTextBox).isVoid() ? true
                                                                                          : (bool) o->getProperty (TableIds::showTextBox));

    const auto style = o->getProperty (TableIds::style).toString();

    // Another style name, or none, changes nothing, so a reused slider keeps the style it had.
    if (style == "Knob")             s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    else if (style == "Horizontal")  s.setSliderStyle (juce::Slider::LinearBar);
    else if (style == "Vertical")    s.setSliderStyle (juce::Slider::LinearBarVertical);

    return true;
}

bool ScriptTableListModel::setComboBoxItems (juce::ComboBox& cb, const juce::var& value)
{
    // getProperty returns a temporary var, but the array it refers to lives on in value's object,
    // so the pointer stays good for the loop. On creation a false result makes
    // refreshComponentForCell try the column's items instead.
    if (auto* list = value.getProperty (TableIds::items, {}).getArray(); list != nullptr && value.isObject())
    {
        cb.clear (juce::dontSendNotification);
        // Ids count from 1, because 0 means "nothing selected" in a JUCE combo box.
        int itemId = 1;

        for (const auto& item : *list)
            cb.addItem (item.toString(), itemId++);

        return true;
    }

    return false;
}

// Sends no change notification: the value comes from the row data, and onChange would write it
// back and call the script as if the user had picked it.
void ScriptTableListModel::setComboBoxValue (juce::ComboBox& cb, juce::var value, ValueMode mode)
{
    // Nested objects are followed through their "Value"; a cycle ends at a fixed depth.
    for (int depth = 0; value.isObject() && depth < 32; ++depth)
        value = value.getProperty (TableIds::valueId, {});

    if (value.isUndefined() || value.isObject())
    {
        // An object still left after 32 steps, such as one whose "Value" is itself, clears the
        // selection. A value of {Value: {Value: 2}} never gets here: it is unwrapped to 2 and goes
        // on below.
        cb.setSelectedId (0, juce::dontSendNotification);
        return;
    }

    // For 2, ID mode picks the second item and Index mode the third. A number past the last item
    // leaves the box as it was.
    const auto n = wholeNumberOr (value, -1);

    switch (mode)
    {
        case ValueMode::ID:
            if (n >= 1 && n <= cb.getNumItems())
                cb.setSelectedId (n, juce::dontSendNotification);
            break;
        case ValueMode::Index:
            if (n != -1 && n < cb.getNumItems())
                cb.setSelectedItemIndex (n, juce::dontSendNotification);
            break;
        case ValueMode::Text:
            cb.setText (value.toString(), juce::dontSendNotification);
            break;
        default:
            break;
    }
}

void ScriptTableListModel::setCellValueFromComponent (juce::Component& c, int columnId, const juce::var& newValue, EventType type)
{
    const auto id = getColumnId (columnId - 1);
    // The row is read from the control and not captured by its handler, because the list box
    // reuses controls for other rows and refreshComponentForCell updates this property each time.
    // The column id stays the one from the control's creation.
    const int row = c.getProperties()[TableIds::rowIndex];

    {
        // A writer: the scripting thread may be reading the same row objects while it sorts.
        SpinReadWriteLock::ScopedWriteLock sl (rowDataLock);

        // The row object is shared with originalRowData, so the edit shows in both lists and
        // survives sorting. A row that no longer exists changes nothing here, yet the event below
        // is still sent.
        if (auto* list = rowData.getArray(); list != nullptr && id.isValid())
            if (juce::isPositiveAndBelow (row, list->size()))
                if (auto* o = list->getReference (row).getDynamicObject())
                    o->setProperty (id, newValue);
    }

    // Sent after the write lock is released, since the callback it leads to may read the rows.
    sendCallback (row, columnId, newValue, type, juce::sendNotificationAsync);
}

// existing is a control that was made here earlier and is offered again, often for another row.
// What this method returns belongs to the list box.
juce::Component* ScriptTableListModel::refreshComponentForCell (int rowNumber, int columnId, bool, juce::Component* existing)
{
    const auto type = getCellType (columnId - 1);

    if (type == CellType::Text || type == CellType::Hidden || type == CellType::numCellTypes || type == CellType::unknown)
        return nullptr;

    const auto value = getCellValue (rowNumber, columnId);

    if (isVoidOrUndefined (value))
    {
        // The cell has no value now, so it shows no control. The list box leaves it to this method
        // to delete one that it won't get back.
        delete existing;
        return nullptr;
    }

    const auto column = getColumn (columnId - 1);
    const auto mode = getValueMode (columnId - 1);
    // With range-id set 0 the cell's own value serves as the range object; with the other sets the
    // range keys are read from the whole row. In set 0 a cell holding a plain number has no range,
    // and a new slider then takes it from the column.
    const auto rangeSource = sliderRangeIdSet != 0 ? getRowObject (rowNumber) : value;

    if (existing != nullptr)
    {
        // The row must be updated on each reuse, or an edit would go to the row the control showed
        // before.
        existing->getProperties().set (TableIds::rowIndex, rowNumber);

        if (auto* b = dynamic_cast<MomentaryToggleButton*> (existing); b != nullptr && type == CellType::Button)
            b->setToggleState ((bool) value, juce::dontSendNotification);
        else if (auto* s = dynamic_cast<ShiftSlider*> (existing); s != nullptr && type == CellType::Slider)
        {
            // A false result is ignored here: without a range object the slider keeps the setup it
            // already has.
            configureSlider (*s, rangeSource);
            s->setValue (finiteOr (value, 0.0), juce::dontSendNotification);
        }
        else if (auto* cb = dynamic_cast<juce::ComboBox*> (existing); cb != nullptr && type == CellType::ComboBox)
        {
            setComboBoxItems (*cb, value);
            setComboBoxValue (*cb, value, mode);
        }

        return existing;
    }

    // The controls belong to the list box and can outlive this model, so their handlers go through
    // a weak reference and do nothing once it is empty.
    juce::WeakReference<ScriptTableListModel> safeThis (this);

    switch (type)
    {
        case CellType::Button:
        {
            auto* b = new MomentaryToggleButton (column.getProperty (TableIds::text, "Button").toString());
            b->setButtonText (column.getProperty (TableIds::text, "Button").toString());
            const bool isToggle = (bool) column.getProperty (TableIds::toggle, false);
            b->setIsMomentary (! isToggle);
            b->getProperties().set (TableIds::rowIndex, rowNumber);
            GlobalOrvoLookAndFeel::setDefaultColours (*b);

            // Only a new toggle button takes its state from the cell; a new momentary one starts
            // switched off.
            if (isToggle)
                b->setToggleState ((bool) value, juce::dontSendNotification);

            // b can be captured as a plain pointer because the lambda is stored in b itself and
            // goes with it.
            b->onClick = [safeThis, b, columnId]
            {
                if (auto* m = safeThis.get())
                    m->setCellValueFromComponent (*b, columnId, b->getToggleState(), EventType::ButtonCallback);
            };

            return b;
        }
        case CellType::Slider:
        {
            auto* s = new ShiftSlider();
            s->setName (column.getProperty (TableIds::id, "").toString() + juce::String (rowNumber));
            s->getProperties().set (TableIds::rowIndex, rowNumber);
            // Wheel moves are left to the table, so that scrolling across a slider column doesn't
            // change its values.
            s->setScrollWheelEnabled (false);
            s->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
            GlobalOrvoLookAndFeel::setDefaultColours (*s);

            if (! configureSlider (*s, rangeSource))
                configureSlider (*s, column);

            // The value comes after the range, because a slider limits a value to the range it has
            // at that moment.
            s->setValue (finiteOr (value, 0.0), juce::dontSendNotification);

            s->onValueChange = [safeThis, s, columnId]
            {
                if (auto* m = safeThis.get())
                    m->setCellValueFromComponent (*s, columnId, s->getValue(), EventType::SliderCallback);
            };

            return s;
        }
        case CellType::ComboBox:
        {
            auto* cb = new juce::ComboBox (column.getProperty (TableIds::id, "").toString() + juce::String (rowNumber));
            cb->getProperties().set (TableIds::rowIndex, rowNumber);
            cb->setTextWhenNothingSelected (column.getProperty (TableIds::text, "No selection").toString());
            GlobalOrvoLookAndFeel::setDefaultColours (*cb);

            if (! setComboBoxItems (*cb, value))
                setComboBoxItems (*cb, column);

            // Comes after the items, since an id or index is checked against the number of items
            // in the box.
            setComboBoxValue (*cb, value, mode);

            cb->onChange = [safeThis, cb, columnId, mode]
            {
                auto* m = safeThis.get();

                if (m == nullptr)
                    return;

                juce::var v;

                // The stored form is the one setComboBoxValue reads back in the same mode. Picking
                // the third item stores 3 in ID mode, 2 in Index mode and its text in Text mode.
                switch (mode)
                {
                    case ValueMode::ID:     v = cb->getSelectedId(); break;
                    case ValueMode::Index:  v = cb->getSelectedItemIndex(); break;
                    case ValueMode::Text:   v = cb->getText(); break;
                    default:                break;
                }

                m->setCellValueFromComponent (*cb, columnId, v, EventType::ComboboxCallback);
            };

            return cb;
        }
        default:
            return nullptr;
    }
}

//==============================================================================
void ScriptTableListModel::cellClicked (int rowNumber, int columnId, const juce::MouseEvent&)
{
    // A cell without a value takes no clicks: both the selection and the event are skipped.
    if (isVoidOrUndefined (getCellValue (rowNumber, columnId)))
        return;

    selectedCell.store ({ columnId, rowNumber });
    // The event's value is the whole row, while an edit through a cell control sends only the new
    // cell value.
    sendCallback (rowNumber, columnId, getRowObject (rowNumber), EventType::SingleClick, juce::sendNotificationAsync);
}

void ScriptTableListModel::cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent&)
{
    selectedCell.store ({ columnId, rowNumber });
    sendCallback (rowNumber, columnId, getRowObject (rowNumber), EventType::DoubleClick, juce::sendNotificationAsync);
}

void ScriptTableListModel::backgroundClicked (const juce::MouseEvent&)
{
    selectedCell.store ({ 0, 0 });
    // Row -1 and column -1 stand for "no cell": the event has an empty array as its value and no
    // "columnID".
    sendCallback (-1, -1, juce::var (juce::Array<juce::var>()), EventType::Selection, juce::sendNotificationAsync);
}

void ScriptTableListModel::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    // The first pair is for drawing the header on the message thread. The second holds the same
    // choice for setRowData and the queued sort job, which can run on other threads.
    lookAndFeelData.sortColumnId = newSortColumnId;
    lookAndFeelData.sortForwards = isForwards;
    currentSortColumn.store (newSortColumnId);
    currentSortForwards.store (isForwards);

    sortRows (newSortColumnId, isForwards);
}

bool ScriptTableListModel::usesScriptSort() const
{
    const juce::SpinLock::ScopedLockType sl (callbackLock);
    return useScriptSort;
}

void ScriptTableListModel::sortRows (int newSortColumnId, bool isForwards)
{
    auto* mc = processor != nullptr ? processor->getMainControllerForScripts() : nullptr;

    // The built-in comparison needs no script, so the sort runs at once on the calling thread.
    if (mc == nullptr || ! usesScriptSort())
    {
        sortRowsNow (newSortColumnId, isForwards);
        return;
    }

    {
        // The script thread holds this lock while it runs the script (and re-enters it here).
        const LockHelpers::ScopedTrySectionLock sl (mc->getLockForType (LockHelpers::ScriptLock));

        // The lock is only tried, because a caller that waited here would stand still for as long
        // as a script runs.
        if (sl.isLocked())
        {
            sortRowsNow (newSortColumnId, isForwards);
            return;
        }
    }

    // The script runs elsewhere: the sort waits for the script thread, in the order the user
    // chose last, and then the table shows it.
    Ptr self (this);

    // self keeps the model alive until the job has run. The job reads the sort choice when it
    // runs, not when it is queued, so after two quick clicks on the header both jobs sort by the
    // last one.
    processor->addCallbackJob ([self, mc]
    {
        {
            const LockHelpers::ScopedSectionLock sl (mc->getLockForType (LockHelpers::ScriptLock));
            self->sortRowsNow (self->currentSortColumn.load(), self->currentSortForwards.load());
        }

        // sortRows returned before the rows were in order, so the table is told from here, once
        // the script lock is released.
        self->contentBroadcaster.sendMessage (juce::sendNotificationAsync, -1);
        return juce::Result::ok();
    }, false);
}

namespace
{
    /** The models being sorted on this thread, for a sort function that gives new rows. */
    thread_local juce::Array<const void*> modelsSortingHere;
}

bool ScriptTableListModel::isSortingOnThisThread() const
{
    // The list belongs to one thread and names the models, so a sort function that gives new rows
    // to this table starts no sort within the sort, while another table it fills is sorted as
    // usual.
    return modelsSortingHere.contains (this);
}

void ScriptTableListModel::sortRowsNow (int newSortColumnId, bool isForwards)
{
    modelsSortingHere.add (this);

    // Rows replaced while the comparison ran (by the sort function, or by another thread) are
    // sorted once more; rows replaced on every pass stay as they were given.
    for (int pass = 0; pass < 2 && ! sortRowsOnce (newSortColumnId, isForwards); ++pass)
    {
    }

    modelsSortingHere.removeFirstMatchingValue (this);
}

bool ScriptTableListModel::sortRowsOnce (int newSortColumnId, bool isForwards)
{
    const auto id = getColumnId (newSortColumnId - 1);

    // A column without a valid id counts as done, so sortRowsNow makes no second pass. Column id
    // 0, which means that no sort is chosen, ends here too and leaves the rows as they are shown.
    if (! id.isValid())
        return true;

    // The rows are sorted as a copy of (key, row) pairs without a lock: the comparison may
    // call the script, and readers on other threads must never see the list while it is
    // being reordered.
    juce::var shownBefore;
    std::vector<std::pair<juce::var, juce::var>> entries;

    {
        SpinReadWriteLock::ScopedReadLock sl (rowDataLock);

        auto* list = rowData.getArray();

        if (list == nullptr)
            return true;

        // Shares the array with rowData. It records which list was read, and holding on to it
        // keeps its address from being given to a new list before the check below.
        shownBefore = rowData;
        entries.reserve ((size_t) list->size());

        // The keys are fetched once, under the lock, so the comparison needs no row object. A row
        // without the property gets a void key and stays in the list.
        for (const auto& row : *list)
            entries.emplace_back (row.getProperty (id, {}), row);
    }

    // The comparison takes its arguments swapped for a backwards sort, so that one script
    // function serves both directions. A merge sort: a script comparison that contradicts
    // itself must not lead the sort outside the list.
    std::stable_sort (entries.begin(), entries.end(), [this, isForwards] (const auto& a, const auto& b)
    {
        // Swapping the arguments, and not reversing the finished list, keeps rows with equal keys
        // in their shown order both ways. Rows a, b, c with keys 2, 1, 2 become b, a, c forwards
        // and a, c, b backwards.
        return isForwards ? compareValues (a.first, b.first) < 0
                          : compareValues (b.first, a.first) < 0;
    });

    SpinReadWriteLock::ScopedWriteLock sl (rowDataLock);

    auto* list = rowData.getArray();

    // setRowData stores a new array, so another address means that the rows were replaced and
    // these entries are out of date; false asks sortRowsNow for another pass. Values edited in the
    // meantime are kept, since the loop below moves the shared row objects and not their contents.
    if (list == nullptr || list != shownBefore.getArray() || list->size() != (int) entries.size())
        return false;

    for (int i = 0; i < list->size(); ++i)
        list->getReference (i) = entries[(size_t) i].second;

    return true;
}

int ScriptTableListModel::getColumnAutoSizeWidth (int columnId)
{
    // A column is sized to its MaxWidth, or to 10000 when it names none or gives a number that is
    // not finite.
    return wholeNumberOr (getColumn (columnId - 1).getProperty (TableIds::maxWidth, 10000), 10000);
}

void ScriptTableListModel::selectedRowsChanged (int lastRowSelected)
{
    // A row that is already the selected one sends no second Selection event. keyPressed has to
    // work around this test and sets the row to -1 first.
    if (lastRowSelected == selectedCell.load().y)
        return;

    selectedCell.setY (lastRowSelected);

    // -1 means that no row is selected any more: it is stored above but not reported.
    if (lastRowSelected != -1)
        sendCallback (lastRowSelected, selectedCell.load().x, getRowObject (lastRowSelected), EventType::Selection, juce::sendNotificationAsync);
}

void ScriptTableListModel::deleteKeyPressed (int lastRowSelected)
{
    // Column 0 leads to no column id, as the event concerns the row as a whole.
    sendCallback (lastRowSelected, 0, getRowObject (lastRowSelected), EventType::DeleteRow, juce::sendNotificationAsync);
}

void ScriptTableListModel::returnKeyPressed (int lastRowSelected)
{
    sendCallback (lastRowSelected, selectedCell.load().x, getRowObject (lastRowSelected), EventType::ReturnKey, juce::sendNotificationAsync);
}

//==============================================================================
void ScriptTableListModel::initialiseListBox (juce::TableListBox& t)
{
    t.setLookAndFeel (&defaultLookAndFeel);
    // The repainter adds itself to the list box as mouse and key listener; repainters holds it
    // until this model is destroyed.
    repainters.add (new TableRepainter (t, *this));

    const bool sortableColumns = (bool) metadata.getProperty (TableIds::sortable, false);
    const auto columns = getColumnMetadata();

    // The list box adds widths and heights up in ints: a size far past any screen is held
    // where a few thousand columns or rows of it still fit.
    constexpr int largestWidth = 100000, largestHeight = 10000;
    auto sizeOr = [] (const juce::var& v, int fallback, int largest)
    {
        // Caps from above only, so a width of 5000000 becomes 100000; each caller sets its own
        // lower bound.
        return juce::jmin (largest, wholeNumberOr (v, fallback));
    };

    if (auto* list = columns.getArray())
    {
        int number = 1;

        for (const auto& c : *list)
        {
            if (c.isObject())
            {
                // A column without a "Label" shows its "ID" as the heading.
                const auto label = c.getProperty (TableIds::label, c.getProperty (TableIds::id, "")).toString();
                const auto minWidth = juce::jmax (1, sizeOr (c.getProperty (TableIds::minWidth, 0), 0, largestWidth));
                const auto maxWidth = sizeOr (c.getProperty (TableIds::maxWidth, -1), -1, largestWidth);
                // The minimum wins over a smaller width or maximum: Width 50, MinWidth 80 and
                // MaxWidth 60 give a column 80 wide with a maximum of 80. A MaxWidth of -1 sets no
                // maximum.
                auto width = juce::jmax (minWidth, sizeOr (c.getProperty (TableIds::width, 0), 0, largestWidth));

                if (maxWidth != -1)
                    width = juce::jmin (width, juce::jmax (minWidth, maxWidth));

                // Neither resizable nor draggable, and not on the header's column menu.
                int flags = 0;

                if ((bool) c.getProperty (TableIds::visible, true))
                    flags |= juce::TableHeaderComponent::visible;

                if (sortableColumns)
                    flags |= juce::TableHeaderComponent::sortable;

                // A maximum below the minimum is read as the minimum.
                t.getHeader().addColumn (label, number, width, minWidth, maxWidth == -1 ? -1 : juce::jmax (minWidth, maxWidth), flags);
            }

            // Also counts entries that add no column, so that a header id stays one above the
            // position getColumn looks up.
            ++number;
        }
    }

    t.getHeader().setPopupMenuActive (false);
    t.setHeaderHeight (juce::jmax (0, sizeOr (metadata.getProperty (TableIds::headerHeight, 24), 24, largestHeight)));
    t.setRowHeight (juce::jmax (1, sizeOr (metadata.getProperty (TableIds::rowHeight, 20), 20, largestHeight)));
    t.setMultipleSelectionEnabled ((bool) metadata.getProperty (TableIds::multiSelection, false));
    t.getViewport()->setScrollOnDragEnabled ((bool) metadata.getProperty (TableIds::scrollOnDrag, false));
    // Set last, so that the list box asks for rows and cells when its header and heights are in
    // place.
    t.setModel (this);
}

//==============================================================================
ScriptTableListModel::TableRepainter::TableRepainter (juce::TableListBox& box, ScriptTableListModel& model)
    : table (&box), parent (model)
{
    // true also brings the events of nested components, such as rows and cell controls, which the
    // list box itself would not see.
    box.addMouseListener (this, true);
    box.addKeyListener (this);
}

ScriptTableListModel::TableRepainter::~TableRepainter()
{
    // The list box may go before the model does; the pointer is then null and there is nothing to
    // detach from.
    if (auto* t = table.getComponent())
    {
        t->removeMouseListener (this);
        t->removeKeyListener (this);
    }
}

void ScriptTableListModel::TableRepainter::repaintRow (int row)
{
    if (auto* t = table.getComponent(); t != nullptr && row != -1)
        t->repaintRow (row);
}

void ScriptTableListModel::TableRepainter::updateHover (const juce::MouseEvent& e)
{
    auto* t = table.getComponent();

    if (t == nullptr)
        return;

    // The event can come from a nested component, so its position is converted to the list box's
    // coordinates first.
    const auto pos = e.getEventRelativeTo (t).getPosition();
    const auto row = t->getRowContainingPosition (pos.x, pos.y);
    int column = 0;

    if (parent.isMultiColumnMode())
    {
        // false counts hidden columns too, so that ids behind one are still reached: with column 2
        // of 3 hidden, the loop has to go up to 3.
        const auto numColumns = t->getHeader().getNumColumns (false);

        for (int c = 1; c <= numColumns; ++c)
        {
            if (t->getCellPosition (c, row, true).contains (pos))
            {
                column = c;
                break;
            }
        }
    }

    const juce::Point<int> cell (column, row);

    // Nothing is repainted while the mouse stays within one cell. Otherwise the row it left is
    // repainted along with the new one, to clear the old highlight.
    if (cell != parent.hoverCell)
    {
        repaintRow (parent.hoverCell.y);
        parent.hoverCell = cell;
        repaintRow (row);
    }
}

void ScriptTableListModel::TableRepainter::mouseExit (const juce::MouseEvent&)
{
    // Repainted before the reset, which loses the number of the row that was highlighted.
    repaintRow (parent.hoverCell.y);
    parent.hoverCell = { 0, -1 };
}

void ScriptTableListModel::TableRepainter::mouseDown (const juce::MouseEvent& e)
{
    // The cell components handle their own clicks.
    if (dynamic_cast<juce::Button*> (e.eventComponent) != nullptr || dynamic_cast<juce::Slider*> (e.eventComponent) != nullptr)
        return;

    // The pressed cell is taken from the last hover position, so in single-column mode its column
    // is 0. A press on a scroll bar leaves the selection alone.
    if (dynamic_cast<juce::ScrollBar*> (e.eventComponent) == nullptr)
        parent.selectedCell.store (parent.hoverCell);

    repaintRow (parent.hoverCell.y);
}

bool ScriptTableListModel::TableRepainter::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    auto* t = table.getComponent();

    if (t == nullptr)
        return false;

    if (key == juce::KeyPress::leftKey || key == juce::KeyPress::rightKey)
    {
        const int delta = key == juce::KeyPress::leftKey ? -1 : 1;
        const int numColumns = t->getHeader().getNumColumns (false);
        auto column = parent.selectedCell.load().x + delta;

        // Columns with "Focus" set to false are passed over: from column 2, with column 3 switched
        // off, the right key lands on 4. When no column is left on that side, the selected one
        // stays.
        while (column >= 1 && column <= numColumns && ! (bool) parent.getColumn (column - 1).getProperty (TableIds::focus, true))
            column += delta;

        if (column >= 1 && column <= numColumns)
            parent.selectedCell.setX (column);

        const auto row = parent.selectedCell.load().y;
        // selectedRowsChanged returns early for the row that is already selected. With -1 stored
        // first, it sees a change, puts the row back and reports a Selection with the new column.
        // When no row was selected, both are -1 and nothing is sent.
        parent.selectedCell.setY (-1);
        parent.selectedRowsChanged (row);
        repaintRow (row);
        return true;
    }

    // Without ProcessSpaceKey the key is not used up: false is returned, and the list box can
    // handle it in its own way.
    if (key == juce::KeyPress::spaceKey && parent.processSpaceKey)
    {
        const auto cell = parent.selectedCell.load();
        parent.sendCallback (cell.y, cell.x, parent.getRowObject (cell.y), EventType::SpaceKey, juce::sendNotificationAsync);
        return true;
    }

    return false;
}

} // namespace orvo
