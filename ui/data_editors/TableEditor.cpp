/*
 * Edits the curve of a Table with the mouse, keeping one child component per graph point. Points
 * are rebuilt from the table by createDragPoints; gestures change them, updateTable writes them
 * back, and refreshGraph then reads the new path and places the mid-point handles. That order
 * matters, because the path comes from the table and the handles lie on the path. Undoable edits
 * are wrapped in a TableAction that calls the same method again with undo switched off. Positions
 * are normalised from 0 to 1 with y upwards, while mouse events and actions use pixels of the
 * editor.
 */
#include "ui/data_editors/TableEditor.h"

#include "engine/foundation/notification/SafeAsyncCall.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"
#include "ui/data_editors/LatoFonts.h"

namespace orvo
{

//==============================================================================
void TableEditor::LookAndFeelMethods::drawTableBackground (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, double)
{
    if (te.isUsingFlatDesign())
    {
        g.setColour (te.findColour (bgColour));
        // Fills the clip region instead of the area, so the margin around the table gets the
        // background too.
        g.fillRect (g.getClipBounds());
        return;
    }

    g.setColour (juce::Colour (0xffd3d3d3).withAlpha (0.1f));
    g.drawRect (area, 1.0f);
}

void TableEditor::LookAndFeelMethods::drawTablePath (juce::Graphics& g, TableEditor& te, juce::Path& p, juce::Rectangle<float>, float lineThickness)
{
    if (te.isUsingFlatDesign())
    {
        // The fill goes first so that the stroke lies on top of it.
        g.setColour (te.findColour (fillColour));
        g.fillPath (p);
        g.setColour (te.findColour (lineColour));
        g.strokePath (p, juce::PathStrokeType (lineThickness));
        return;
    }

    GlobalOrvoLookAndFeel::drawHighlightedPath (g, p);
}

void TableEditor::LookAndFeelMethods::drawTablePoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> a, bool, bool isHover, bool)
{
    if (te.isUsingFlatDesign())
    {
        g.setColour (te.findColour (lineColour));
        // The 3 pixel inset leaves a 16 pixel box with a 10 pixel square and corners of radius 2.
        // The limits at 0 keep a box under 6 pixels from getting a negative size.
        g.fillRoundedRectangle (a.getX() + 3.0f, a.getY() + 3.0f, juce::jmax (a.getWidth() - 6.0f, 0.0f),
                                juce::jmax (a.getHeight() - 6.0f, 0.0f), 0.2f * (a.getWidth() - 6.0f));
        return;
    }

    const auto s = a.getWidth() - 6.0f;
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    // Starts at 3, 3 without the box's own origin, because a DragPoint passes its local bounds,
    // which begin at 0.
    g.drawRoundedRectangle (3.0f, 3.0f, s, s, 0.2f * s, isHover ? 2.0f : 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.fillRoundedRectangle (3.0f, 3.0f, s, s, 0.2f * s);
}

void TableEditor::LookAndFeelMethods::drawTableMidPoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, bool isHover, bool)
{
    // The inset is at most half the size, so a 4 pixel handle shrinks to nothing instead of
    // turning inside out.
    const auto e = area.reduced (juce::jmin (3.0f, area.getWidth() * 0.5f), juce::jmin (3.0f, area.getHeight() * 0.5f));

    if (te.isUsingFlatDesign())
    {
        g.setColour (te.findColour (lineColour));
        g.fillEllipse (e);
        return;
    }

    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.drawEllipse (e, isHover ? 2.0f : 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.fillEllipse (e);
}

void TableEditor::LookAndFeelMethods::drawTableRuler (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area,
                                                      float lineThickness, double rulerPosition)
{
    // The ruler position is a fraction of the area's width: with the area at x 10 and 200 wide,
    // 0.25 gives x 60.
    const auto x = area.getX() + (float) rulerPosition * area.getWidth();

    if (te.isUsingFlatDesign())
    {
        g.setColour (te.findColour (rulerColour));
        g.drawLine (x, area.getY(), x, area.getBottom(), lineThickness);
        return;
    }

    g.setColour (juce::Colour (0xffd3d3d3).withAlpha (0.05f));
    // A faint band 10 pixels wide lies around the thin line. Its left side stops at 0 near the
    // left border.
    g.fillRect (juce::jmax (x - 5.0f, 0.0f), area.getY(), 10.0f, area.getHeight());
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.drawLine (x, area.getY(), x, area.getBottom(), 0.5f);
}

void TableEditor::LookAndFeelMethods::drawTableValueLabel (juce::Graphics& g, TableEditor& te, juce::Font f,
                                                           const juce::String& text, juce::Rectangle<int> textBox)
{
    if (! te.isValueLabelShown())
        return;

    g.setColour (te.findColour (overlayBgColour));
    g.fillRect (textBox);
    g.setColour (te.findColour (overlayTextId));
    g.drawRect (textBox, 1);
    g.setFont (f);
    g.drawText (text, textBox, juce::Justification::centred, false);
}

//==============================================================================
TableEditor::EditListener::~EditListener()
{
    // Makes the weak references in the editor's listener list read null, so sendToListeners skips
    // a listener that was destroyed without being removed.
    masterReference.clear();
}

//==============================================================================
TableEditor::DragPoint::DragPoint (bool start, bool end, int size)
    : isStart (start), isEnd (end)
{
    setSize (size, size);
}

// Turns a pixel into normalised values and then places the component from them. In an area at 10,
// 10 of 200 by 100, pixel 60, 35 gives 0.25 and 0.75. Start and end points take only the height
// and keep their x. An area without width or height leaves the matching value as it was, which
// also avoids a division by zero.
void TableEditor::DragPoint::setPosition (juce::Point<int> pixel, juce::Rectangle<float> tableArea)
{
    area = tableArea;

    // A pixel in the margin around the table area stands for the area's nearest edge.
    if (! isStartOrEnd() && area.getWidth() > 0.0f)
        normX = juce::jlimit (0.0f, 1.0f, ((float) pixel.x - area.getX()) / area.getWidth());

    if (area.getHeight() > 0.0f)
        normY = juce::jlimit (0.0f, 1.0f, 1.0f - ((float) pixel.y - area.getY()) / area.getHeight());

    setCentrePosition (getPixelPosition());
}

juce::Point<int> TableEditor::DragPoint::getPixelPosition() const
{
    // Cuts off to whole pixels, so converting the result back can give a slightly smaller x than
    // normX.
    return { (int) (area.getX() + normX * area.getWidth()), (int) (area.getY() + (1.0f - normY) * area.getHeight()) };
}

void TableEditor::DragPoint::mouseEnter (const juce::MouseEvent&)
{
    // The mouse is now over a point and no longer over a segment, so the segment highlight goes.
    if (auto* te = findParentComponentOfClass<TableEditor>())
        te->hoverArea = {};

    over = true;
    repaint();
}

void TableEditor::DragPoint::mouseExit (const juce::MouseEvent&)
{
    over = false;
    repaint();
}

void TableEditor::DragPoint::paint (juce::Graphics& g)
{
    // A table deleted under the editor leaves its points until the next rebuild: hidden.
    if (auto* te = findParentComponentOfClass<TableEditor>(); te != nullptr && te->getEditedTable() != nullptr)
        te->getMethods().drawTablePoint (g, *te, getLocalBounds().toFloat(), isStartOrEnd(), over, false);
}

//==============================================================================
TableEditor::Ruler::Ruler()
{
    // The ruler covers the whole editor, so it has to let clicks through to the points and the
    // editor below.
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
}

// Takes the new value at once but posts the repaint to the message thread. The posted call holds a
// weak reference and does nothing if the ruler has gone by then. An unchanged value posts nothing.
void TableEditor::Ruler::setValue (float newValue)
{
    if (newValue == value)
        return;

    value = newValue;
    juce::WeakReference<Ruler> safeThis (this);

    juce::MessageManager::callAsync ([safeThis]
    {
        if (auto* r = safeThis.get())
            r->repaint();
    });
}

void TableEditor::Ruler::paint (juce::Graphics& g)
{
    if (auto* te = findParentComponentOfClass<TableEditor>(); te != nullptr && te->getEditedTable() != nullptr)
        te->getMethods().drawTableRuler (g, *te, te->getTableArea(), te->lineThickness, value);
}

//==============================================================================
/** An undoable add, delete, drag or curve change; holds its editor by weak reference. */
class TableEditor::TableAction  : public juce::UndoableAction
{
public:
    enum Type { Add = 0, Delete, Drag, Curve };

    TableAction (TableEditor& e, Type t, int i, int newX, int newY, int previousX, int previousY, float c, float previousCurve)
        : editor (&e), type (t), index (i), x (newX), y (newY), oldX (previousX), oldY (previousY), curve (c), oldCurve (previousCurve)
    {
    }

    bool perform() override     { return apply (false); }
    bool undo() override        { return apply (true); }

private:
    // Runs the edit in either direction. All calls pass false for undo, since passing true would
    // record a new action from inside this one. A destroyed editor gives false, which tells the
    // undo manager that the step failed.
    bool apply (bool isUndo)
    {
        auto* e = editor.get();

        if (e == nullptr)
            return false;

        // Finds the point by its pixel position, because indexes shift when points are added or
        // removed. Nothing happens when no point lies there, and removeDragPoint refuses the start
        // and end points.
        const auto deleteAt = [e] (int px, int py)
        {
            if (auto* dp = e->getPointUnder (px, py))
                e->removeDragPoint (dp, false);
        };

        switch (type)
        {
            case Add:       if (isUndo) deleteAt (x, y); else e->addDragPoint (x, y, curve, false, false, false); break;
            case Delete:    if (isUndo) e->addDragPoint (oldX, oldY, oldCurve, false, false, false); else deleteAt (oldX, oldY); break;
            case Drag:      e->movePoint (index, isUndo ? oldX : x, isUndo ? oldY : y, false); break;
            // For this type the two curve fields hold a change and its negative, not curve values,
            // so undo bends the segment by the same amount the other way.
            case Curve:     e->changeCurve (x, y, isUndo ? oldCurve : curve, false); break;
        }

        // addDragPoint only makes the component, so the table and the path are brought up to date
        // here. movePoint and changeCurve do this themselves.
        if (type == Add || type == Delete)
        {
            e->updateTable (false);
            e->refreshGraph();
            e->repaint();
        }

        return true;
    }

    juce::WeakReference<TableEditor> editor;
    Type type;
    int index, x, y, oldX, oldY;
    float curve, oldCurve;
};

//==============================================================================
TableEditor::TableEditor (juce::UndoManager* undoManager, Table* tableToEdit)
    : dummyTable (new SampleLookupTable()),
      font (LatoFonts::getBold (14.0f)),
      ruler (std::make_unique<Ruler>())
{
    setColour (bgColour, juce::Colour (0x00000000));
    setColour (lineColour, juce::Colour (0xffffffff));
    setColour (fillColour, juce::Colour (0x33ffffff));
    setColour (rulerColour, juce::Colour (0xffffffff));
    setColour (overlayTextId, juce::Colour (0xdd000000));
    setColour (overlayBgColour, juce::Colour (0xbbffffff));

    addAndMakeVisible (*ruler);

    // The editor's own look is the special one until another is set, so getMethods finds it first.
    EditorBase::setSpecialLookAndFeel (&tableLaf, false);
    // The default popup text; it asks the edited table for the wording of both values.
    valueTextFunction = [this] (float x, float y) { return getPointValueText (x, y); };

    auto* t = tableToEdit != nullptr ? tableToEdit : dummyTable.get();

    // The undo manager is handed to the table, since getUndoManager asks the table for it whenever
    // an edit is made.
    if (undoManager != nullptr)
        t->setUndoManager (undoManager);

    setEditedTable (t);
}

TableEditor::~TableEditor()
{
    // Unregisters first, so the table can no longer call an editor whose points are being deleted.
    if (auto* t = getEditedTable())
        t->getUpdater().removeEventListener (this);

    touchOverlay.reset();
    dragPoints.clear();
    // JUCE expects that no component still points to a look-and-feel when that is destroyed, and
    // tableLaf is a member of this editor.
    setLookAndFeel (nullptr);
}

Table* TableEditor::getEditedTable() const noexcept
{
    // A static cast is enough, as the member is set in setEditedTable, which takes a Table. The
    // result can be null, so callers check it.
    return static_cast<Table*> (table.get());
}

// Moves the listener registration from the old table to the new one, then rebuilds what is shown.
// The points come before refreshGraph, which places the mid-point handles between them. Null is
// allowed and empties the editor.
void TableEditor::setEditedTable (Table* newTable)
{
    if (auto* old = getEditedTable())
        old->getUpdater().removeEventListener (this);

    table = newTable;

    if (newTable != nullptr)
    {
        newTable->getUpdater().addEventListener (this);
        createDragPoints();
        refreshGraph();
        // Picks up the last shown position, so the ruler is right before the next index change
        // arrives.
        rulerPosition = newTable->getUpdater().getLastDisplayValue();
        ruler->setValue (rulerPosition);
        return;
    }

    // Nothing of the previous table stays on show.
    createDragPoints();
    path.clear();
    midPoints.clear();
    hoveredMidPoint = -1;
    clickedMidPoint = -1;
    hoverArea = {};
    repaint();
}

void TableEditor::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    // Only tables: anything else, none included, leaves the editor as it is.
    if (auto* t = dynamic_cast<Table*> (newData))
        setEditedTable (t);
}

// When this is null, the editing methods make their change directly, without an undo step.
juce::UndoManager* TableEditor::getUndoManager() const
{
    auto* t = getEditedTable();
    return t != nullptr ? t->getUndoManager (true) : nullptr;
}

// Tries the special look-and-feel, then the component's, then the built-in one, so callers always
// get an object to draw with. It is looked up at each use, so a new look takes effect at the next
// paint.
TableEditor::LookAndFeelMethods& TableEditor::getMethods()
{
    if (auto* m = dynamic_cast<LookAndFeelMethods*> (getSpecialLookAndFeel()))
        return *m;

    if (auto* m = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        return *m;

    return tableLaf;
}

//==============================================================================
void TableEditor::setProperties (const juce::var& p)
{
    // Reads one property as the type of the current value. A missing key returns the current
    // value, so a partial object changes only what it names, and a value that is no object changes
    // nothing.
    const auto get = [&p] (const char* key, auto current)
    {
        return p.hasProperty (key) ? static_cast<decltype (current)> (p[key]) : current;
    };

    useMouseWheelForCurve = get ("useMouseWheelForCurve", useMouseWheelForCurve);
    snapWidth = (float) get ("snapWidth", (double) snapWidth);
    syncStartEnd = get ("syncStartEnd", syncStartEnd);
    allowSwap = get ("allowSwap", allowSwap);
    fixLeftEdge = (float) get ("fixLeftEdge", (double) fixLeftEdge);
    fixRightEdge = (float) get ("fixRightEdge", (double) fixRightEdge);
    midPointSize = get ("midPointSize", midPointSize);
    dragPointSize = get ("dragPointSize", dragPointSize);
    endPointSize = get ("endPointSize", endPointSize);
    margin = (float) get ("margin", (double) margin);
    closePath = get ("closePath", closePath);

    const auto numSteps = get ("numSteps", -1);

    // A missing numSteps leaves the snap values alone. 4 gives 0, 0.25, 0.5, 0.75 and 1, which is
    // one value more than the steps. 0 leaves the list empty, which turns snapping off, and the
    // loop condition keeps it from dividing by zero.
    if (numSteps != -1)
    {
        snapValues.clear();

        for (int k = 0; k <= numSteps && numSteps > 0; ++k)
            snapValues.add ((float) k / (float) numSteps);
    }

    if (auto* t = getEditedTable())
    {
        const auto last = t->getNumGraphPoints() - 1;

        // An edge height above -0.5 counts as fixed, so a value such as -1 leaves the edge free.
        // mouseDrag also stops the drag of a fixed edge.
        if (fixLeftEdge > -0.5f)
            t->setTablePoint (0, 0.0f, fixLeftEdge, 0.5f);

        if (fixRightEdge > -0.5f)
            t->setTablePoint (last, 1.0f, fixRightEdge, t->getGraphPoint (last).curve);

        if (fixLeftEdge > -0.5f && fixRightEdge > -0.5f)
        {
            t->setStartAndEndY (fixLeftEdge, fixRightEdge);
            t->fillLookUpTable();
        }

        // The point sizes, the margin and the edge heights may have changed, and points take their
        // size and area when they are made.
        createDragPoints();
        refreshGraph();
    }
}

// Takes normalised x positions. Anything but an array empties the list, and snapX then returns its
// input unchanged.
void TableEditor::setSnapValues (const juce::var& values)
{
    snapValues.clear();

    if (auto* a = values.getArray())
        for (const auto& v : *a)
            snapValues.add ((float) v);
}

void TableEditor::setDisplayedIndex (float newIndex)
{
    rulerPosition = newIndex;
    ruler->setValue (newIndex);
}

// The source only decides whether to refresh; the points are read from the edited table.
void TableEditor::refreshFromTable (ComplexDataUIBase* source)
{
    if (dynamic_cast<Table*> (source) == nullptr)
        return;

    createDragPoints();
    refreshGraph();
}

void TableEditor::setTouchOverlay (std::unique_ptr<juce::Component> newOverlay)
{
    // The assignment deletes the previous overlay, which also takes it out of the editor. Passing
    // null just removes it.
    touchOverlay = std::move (newOverlay);

    if (touchOverlay != nullptr)
        addAndMakeVisible (*touchOverlay);
}

// Sets the normalised height of the first or last point directly, without an undo step, and leaves
// its x alone. The table's look-up data is refreshed at once, because no mouse-up follows.
void TableEditor::setEdgePosition (float y, bool isStart)
{
    if (dragPoints.isEmpty())
        return;

    auto* dp = isStart ? dragPoints.getFirst() : dragPoints.getLast();
    dp->normY = y;
    dp->setCentrePosition (dp->getPixelPosition());
    updateTable (true);
    refreshGraph();
}

void TableEditor::addEditListener (EditListener* l)
{
    const juce::ScopedLock sl (listenerLock);

    // Adding the same listener twice has no effect, so it gets each call once.
    for (const auto& existing : editListeners)
        if (existing.get() == l)
            return;

    editListeners.add (l);
}

void TableEditor::removeEditListener (EditListener* l)
{
    const juce::ScopedLock sl (listenerLock);

    // Runs backwards so that a removal does not shift entries still to be checked.
    for (int i = editListeners.size(); --i >= 0;)
        if (editListeners.getReference (i).get() == l)
            editListeners.remove (i);
}

// Calls every listener that still exists, with the lock held during the callbacks. Entries of
// destroyed listeners read null and are skipped.
void TableEditor::sendToListeners (const std::function<void (EditListener&)>& f)
{
    const juce::ScopedLock sl (listenerLock);

    for (auto& l : editListeners)
        if (auto* listener = l.get())
            f (*listener);
}

juce::String TableEditor::getPointValueText (float x, float y) const
{
    if (auto* t = getEditedTable())
        return t->getXValueText (x) + " | " + t->getYValueText (y);

    // Without a table both values show two decimals, for example "0.50 | 0.25".
    return juce::String (x, 2) + " | " + juce::String (y, 2);
}

// The bounds less the margin on each side: 220 by 120 with a margin of 10 gives 200 by 100 at 10,
// 10. A margin too large for the editor gives a size of 0, not a negative one, and the callers
// test for that before they divide.
juce::Rectangle<float> TableEditor::getTableArea() const
{
    const auto b = getLocalBounds().toFloat();
    return { b.getX() + margin, b.getY() + margin, juce::jmax (0.0f, b.getWidth() - 2.0f * margin), juce::jmax (0.0f, b.getHeight() - 2.0f * margin) };
}

// Pulls a pixel x to a nearby snap value. With the area at 10 and 200 wide, a snap width of 10
// pixels is a tolerance of 0.05. Pixel 65 is 0.275, which lies between 0.2 and 0.3, so the value
// 0.25 returns pixel 60. Where ranges overlap, the first value in the list wins; outside them x
// comes back unchanged.
int TableEditor::snapX (int x) const
{
    const auto area = getTableArea();

    if (snapValues.isEmpty() || area.getWidth() <= 0.0f)
        return x;

    const auto n = ((float) x - area.getX()) / area.getWidth();
    const auto t = snapWidth / area.getWidth();

    for (auto g : snapValues)
        if (g - t <= n && n < g + t)
            return (int) (area.getX() + (float) (int) (area.getWidth() * g));

    return x;
}

//==============================================================================
void TableEditor::copyAction()
{
    if (auto* t = getEditedTable())
        juce::SystemClipboard::copyTextToClipboard (t->exportData());
}

void TableEditor::pasteAction()
{
    if (auto* t = getEditedTable())
    {
        t->restoreData (juce::SystemClipboard::getTextFromClipboard());
        createDragPoints();
        refreshGraph();
    }
}

void TableEditor::indexChanged (double newPosition)
{
    setDisplayedIndex ((float) newPosition);
}

void TableEditor::graphHasChanged (int)
{
    // At once on the message thread, else posted and dropped when the editor has gone. The
    // point being dragged is left alone; the next change after the drag rebuilds the points.
    SafeAsyncCall::call (*this, [] (TableEditor& e)
    {
        // A rebuild deletes all point components, including the one the mouse is holding.
        if (e.draggedPoint == nullptr)
        {
            e.createDragPoints();
            e.refreshGraph();
        }
    });
}

//==============================================================================
void TableEditor::createDragPoints()
{
    // Deletes the old components, so pointers to points taken before this call must not be used
    // after it.
    dragPoints.clear();
    draggedPoint = nullptr;

    auto* t = getEditedTable();

    if (t == nullptr)
        return;

    juce::Array<Table::GraphPoint> points;

    for (int i = 0; i < t->getNumGraphPoints(); ++i)
        points.add (t->getGraphPoint (i));

    const auto area = getTableArea();

    for (int i = 0; i < points.size(); ++i)
    {
        const auto& p = points.getReference (i);
        const auto px = (int) (area.getX() + p.x * area.getWidth());
        // Normalised heights grow upwards and pixels grow downwards, hence the 1 minus y.
        const auto py = (int) (area.getY() + (1.0f - p.y) * area.getHeight());
        // A rebuild is no edit and so leaves no undo step. In a table with a single point, that
        // point is the start and not the end as well.
        addDragPoint (px, py, p.curve, i == 0, i == points.size() - 1 && i > 0, false);

        // Edge points keep the x they have in the table.
        dragPoints.getLast()->normX = p.x;
        dragPoints.getLast()->normY = p.y;
        dragPoints.getLast()->setCentrePosition (dragPoints.getLast()->getPixelPosition());
    }
}

// Places a new point by pixel. With undo, it hands an action to the undo manager, which calls this
// method again without undo to do the work. It does not write to the table: the caller has to run
// updateTable and refreshGraph afterwards.
void TableEditor::addDragPoint (int x, int y, float curve, bool isStart, bool isEnd, bool useUndo)
{
    if (useUndo)
    {
        if (auto* um = getUndoManager())
        {
            // The undo manager takes ownership of the action and performs it at once, so the point
            // exists when this returns. No index is stored, because the point is later found by
            // its pixel.
            um->perform (new TableAction (*this, TableAction::Add, -1, x, y, -1, -1, curve, -1.0f));
            return;
        }
    }

    const auto area = getTableArea();
    auto* dp = new DragPoint (isStart, isEnd, (isStart || isEnd) ? endPointSize : dragPointSize);
    dp->setCurve (curve);
    dp->area = area;
    // A click in the margin around the table area sets a point on the area's nearest edge.
    dp->normX = area.getWidth() > 0.0f ? juce::jlimit (0.0f, 1.0f, ((float) x - area.getX()) / area.getWidth()) : 0.0f;
    dp->normY = area.getHeight() > 0.0f ? juce::jlimit (0.0f, 1.0f, 1.0f - ((float) y - area.getY()) / area.getHeight()) : 0.0f;
    dp->setCentrePosition (dp->getPixelPosition());
    addAndMakeVisible (dp);
    // Mouse events on the point also reach the editor, so the mouse handlers convert each event to
    // the editor's coordinates first.
    dp->addMouseListener (this, true);

    // Looks for the place by x; a point with the same x as existing ones goes after them.
    int insertIndex = 0;

    while (insertIndex < dragPoints.size() && dragPoints.getUnchecked (insertIndex)->normX <= dp->normX)
        ++insertIndex;

    dragPoints.insert (insertIndex, dp);
    ruler->toFront (false);

    // An added inner point is not the dragged one: moving on with the left button held does not
    // drag it.
    if (! isStart && ! isEnd)
        draggedPoint = nullptr;
}

// The start and end points can't be removed, and null is ignored. With undo, the work is done by a
// second call from the action, as in addDragPoint.
void TableEditor::removeDragPoint (DragPoint* dp, bool useUndo)
{
    if (dp == nullptr || dp->isStartOrEnd())
        return;

    if (useUndo)
    {
        if (auto* um = getUndoManager())
        {
            // Keeps the pixel and the curve while the point still exists: the pixel finds it for
            // the removal, and both are needed to put it back.
            const auto c = dp->getPixelPosition();
            um->perform (new TableAction (*this, TableAction::Delete, dragPoints.indexOf (dp), -1, -1, c.x, c.y, -1.0f, dp->curve));
            return;
        }
    }

    // Deletes the component too, so dp must not be used from here on.
    dragPoints.removeObject (dp);
    updateTable (true);
    refreshGraph();
    repaint();
}

void TableEditor::movePoint (int index, int x, int y, bool useUndo)
{
    // An index out of range gives null, and the call then does nothing.
    auto* dp = dragPoints[index];

    if (dp == nullptr)
        return;

    if (useUndo)
    {
        if (auto* um = getUndoManager())
        {
            const auto old = dp->getPixelPosition();
            um->perform (new TableAction (*this, TableAction::Drag, index, x, y, old.x, old.y, 0.0f, 0.0f));
            return;
        }
    }

    // Passes the current area, so a point made under other bounds converts the pixel correctly.
    dp->setPosition ({ x, y }, getTableArea());
    // During a drag the look-up data is not refreshed with each step; mouseUp asks for that once
    // at the end.
    updateTable (false);
    refreshGraph();
    repaint();
}

// Returns the two points around an x. On the border between two segments the left one wins, and
// outside the points both are null.
std::pair<TableEditor::DragPoint*, TableEditor::DragPoint*> TableEditor::getSegmentAt (int x) const
{
    for (int i = 0; i < dragPoints.size() - 1; ++i)
    {
        auto* l = dragPoints.getUnchecked (i);
        auto* r = dragPoints.getUnchecked (i + 1);

        if (l->getX() <= x && x <= r->getX())
            return { l, r };
    }

    return { nullptr, nullptr };
}

// Bends the segment under x. Its curve is stored in the right-hand point, so that one changes. The
// y value takes no part in finding the segment.
void TableEditor::changeCurve (int x, int y, float delta, bool useUndo)
{
    auto [left, right] = getSegmentAt (x);

    if (right == nullptr)
        return;

    if (useUndo)
    {
        if (auto* um = getUndoManager())
        {
            // Stores the change as it was given, before the sign is flipped for a falling segment.
            // The flip happens again in each replay, so undo and redo both bend in the matching
            // direction.
            um->perform (new TableAction (*this, TableAction::Curve, -1, x, y, x, y, delta, -delta));
            return;
        }
    }

    // Dragging up bends the segment up whether it rises or falls.
    if (left != nullptr && left->normY > right->normY)
        delta = -delta;

    right->changeCurve (delta);
    updateTable (true);
    refreshGraph();
}

// Writes the points to the table. The flag is passed on to tell the table whether to refresh its
// look-up data. An empty list is not written.
void TableEditor::updateTable (bool refreshLookUpTable)
{
    auto* t = getEditedTable();

    if (t == nullptr || dragPoints.isEmpty())
        return;

    // With swapping allowed, a dragged point can pass its neighbour, so the order is restored
    // first. Points at the same x keep their order. Indexes taken before this call may no longer
    // fit.
    std::stable_sort (dragPoints.begin(), dragPoints.end(), [] (DragPoint* a, DragPoint* b) { return a->normX < b->normX; });

    juce::Array<Table::GraphPoint> points;

    for (auto* dp : dragPoints)
        points.add ({ dp->normX, dp->normY, dp->curve });

    t->setGraphPoints (points.getRawDataPointer(), points.size(), refreshLookUpTable);
}

void TableEditor::refreshGraph()
{
    auto* t = getEditedTable();

    if (t == nullptr)
        return;

    const auto area = getTableArea();
    t->createPath (path, getMethods().isTablePathClosed() && closePath, closePath);

    // Stretches the path to the area without keeping its proportions. A path or area with no width
    // or height has no scale to work out, so the path then stays as the table made it.
    if (area.getWidth() > 0.0f && area.getHeight() > 0.0f && ! path.getBounds().isEmpty())
        path.applyTransform (path.getTransformToScaleToFit (area, false));

    midPoints.clear();

    if (midPointSize > 0)
    {
        for (int i = 0; i < dragPoints.size() - 1; ++i)
        {
            const auto nx0 = dragPoints.getUnchecked (i)->normX;
            const auto nx1 = dragPoints.getUnchecked (i + 1)->normX;

            // A segment narrower than the handle gets none: a step of 0.04 in an area 200 wide is
            // 8 pixels, too few for a handle of 10.
            if (juce::roundToInt (area.getWidth() * (nx1 - nx0)) < midPointSize)
                continue;

            const auto cx = (nx0 + (nx1 - nx0) * 0.5f) * area.getWidth() + area.getX();
            auto cy = -1.0f;

            // Walks the curve as short straight lines to find its height at cx. A line from 50, 80
            // to 70, 60 gives 75 for a cx of 55. If no line covers cx, cy stays at -1.
            for (juce::PathFlatteningIterator it (path, {}, 0.6f); it.next();)
            {
                if (it.closesSubPath)
                    continue;

                // Accepts only lines that run to the right and contain cx. That rules out vertical
                // lines, so the division below never has a zero divisor.
                if (it.x1 <= cx && cx < juce::jmax (it.x1, it.x2))
                {
                    cy = it.y1 + (cx - it.x1) / (it.x2 - it.x1) * (it.y2 - it.y1);
                    break;
                }
            }

            // Stores the index of the segment's left point; the mouse handlers take that point and
            // the next one from it.
            midPoints.add ({ i, juce::Rectangle<float> ((float) midPointSize, (float) midPointSize).withCentre ({ cx, cy }) });
        }
    }

    repaint();
}

TableEditor::DragPoint* TableEditor::getPointUnder (int x, int y) const
{
    // Where points overlap, the first in the list is returned, which is the one further left.
    for (auto* dp : dragPoints)
        if (dp->getBounds().contains (x, y))
            return dp;

    return nullptr;
}

// Returns the index of the segment's left point, or -1 when no handle is there.
int TableEditor::getMidPointIndexAt (juce::Point<int> p) const
{
    for (const auto& m : midPoints)
        if (m.second.contains (p.toFloat()))
            return m.first;

    return -1;
}

//==============================================================================
void TableEditor::mouseDown (const juce::MouseEvent& event)
{
    // Without a table there is nothing to edit: a click would add a point to nothing.
    if (! isEnabled() || event.mods.isAltDown() || getEditedTable() == nullptr)
        return;

    const auto e = event.getEventRelativeTo (this);
    grabCopyAndPasteFocus();

    // One gesture, one undo step.
    if (auto* um = getUndoManager())
        um->beginNewTransaction();

    // Handles are tested before points, so a handle wins where the two overlap. The result also
    // chooses what mouseDrag does: -1 drags a point or bends with the right button, anything else
    // bends the segment of that handle.
    const auto m = getMidPointIndexAt (e.getPosition());

    if (m == -1)
    {
        clickedMidPoint = -1;
        // Snaps before looking for a point, so a click close to a snap line picks up a point on
        // that line instead of adding a second one.
        const auto x = snapX (e.getMouseDownX());
        auto* p = getPointUnder (x, e.getMouseDownY());

        if (e.mods.isRightButtonDown() || e.mods.isCtrlDown())
        {
            if (p != nullptr && ! p->isStartOrEnd())
            {
                removeDragPoint (p, false);

                if (auto* t = getEditedTable())
                    t->setDisplayedValue (t->getUpdater().getLastDisplayValue());
            }

            // The starting height for a right-button drag, which bends the segment under the
            // mouse.
            lastY = (float) e.y;
        }
        else if (p != nullptr)
        {
            draggedPoint = p;
            sendToListeners ([p] (EditListener& l) { l.pointDragStarted (p->getPosition(), p->normX, p->normY); });
        }
        else
        {
            hoverArea = {};
            // A click on an empty spot adds a point with the middle curve value, 0.5.
            addDragPoint (x, e.getMouseDownY(), 0.5f, false, false, true);
        }

        // addDragPoint has not written the new point to the table, so this has to happen before
        // the path is read again.
        updateTable (false);
        refreshGraph();
    }
    else
    {
        lastY = (float) e.y;
        clickedMidPoint = m;
    }

    repaint();
}

void TableEditor::mouseDrag (const juce::MouseEvent& event)
{
    if (! isEnabled() || event.mods.isAltDown())
        return;

    const auto e = event.getEventRelativeTo (this);
    const auto area = getTableArea();
    auto* dp = draggedPoint.get();

    if (clickedMidPoint == -1 && dp != nullptr)
    {
        // A fixed edge ignores the drag completely, its height included.
        if ((dp->isStart && fixLeftEdge >= -0.5f) || (dp->isEnd && fixRightEdge >= -0.5f))
            return;

        // Looked up for each event, since the sort in updateTable can change the index. The point
        // itself survives the moves below, because graphHasChanged does not rebuild during a drag.
        const auto index = dragPoints.indexOf (dp);
        // Shift holds x at the place of the click, so the point moves only up and down.
        auto x = e.mods.isShiftDown() ? e.getMouseDownX() : e.x;

        if (allowSwap)
        {
            x = juce::jlimit (1, juce::jmax (1, (int) area.getWidth() - 1), x);
        }
        else
        {
            // Without swapping, a point stays between its neighbours: with these at 60 and 120, a
            // mouse at 140 gives 120. The first two points use the area's left edge and the last
            // two its right edge. The inner maximum keeps the upper limit from falling below the
            // lower one.
            const auto leftX = index < 2 ? (int) area.getX() : dragPoints.getUnchecked (index - 1)->getPixelPosition().x;
            const auto rightX = (index >= dragPoints.size() - 2) ? (int) area.getRight()
                                                                 : dragPoints.getUnchecked (index + 1)->getPixelPosition().x;
            x = juce::jlimit (leftX, juce::jmax (leftX, rightX), x);
        }

        const auto y = juce::jlimit ((int) area.getY(), (int) (area.getY() + area.getHeight()), e.y);
        movePoint (index, snapX (x), y, true);

        DragPoint* other = nullptr;

        if (dp->isStartOrEnd() && syncStartEnd)
        {
            other = dp->isStart ? dragPoints.getLast() : dragPoints.getFirst();
            // The opposite end takes the same height and keeps its own x.
            movePoint (dragPoints.indexOf (other), other->getPixelPosition().x, y, true);
        }

        sendToListeners ([other, dp] (EditListener& l)
        {
            if (other != nullptr)
                l.pointDragged (other->getPosition(), other->normX, other->normY);

            l.pointDragged (dp->getPosition(), dp->normX, dp->normY);
        });
    }
    else if (clickedMidPoint == -1 && e.mods.isRightButtonDown())
    {
        // Upward movement has a negative difference, so the factor is negative too: 10 pixels up
        // in an editor 200 high gives 0.2.
        const auto delta = ((float) e.y - lastY) / (float) juce::jmax (1, getHeight()) * -4.0f;
        // Each event adds only the movement since the previous one.
        lastY = (float) e.y;
        changeCurve (e.x, e.y, delta, true);
    }
    else if (clickedMidPoint >= 0)
    {
        auto* l = dragPoints[clickedMidPoint];
        auto* r = dragPoints[clickedMidPoint + 1];

        // Points may have been removed since the click, so the segment's ends are checked again.
        if (l == nullptr || r == nullptr)
            return;

        // Two points at the same height: the drag bends as for a tenth of the height.
        const auto span = juce::jmax (0.1f, std::abs (r->normY - l->normY));
        // Flat segments bend faster than steep ones. With 200 pixels of height and a span of 0.5,
        // 10 pixels up gives 0.6; with a span of 1 it would be 0.3.
        const auto delta = ((float) e.y - lastY) / span / (float) juce::jmax (1, getHeight()) * -6.0f;
        lastY = (float) e.y;
        // Uses the x of the click, so the same segment keeps bending when the mouse wanders
        // sideways. The right-button drag follows the mouse instead.
        changeCurve (e.getMouseDownX(), e.y, delta, true);
    }
}

void TableEditor::mouseUp (const juce::MouseEvent& event)
{
    if (! isEnabled() || event.mods.isAltDown())
        return;

    clickedMidPoint = -1;
    // Cleared before the table is written, so a change message caused by that write can rebuild
    // the points again.
    draggedPoint = nullptr;
    updateTable (true);
    repaint();
    // Sent on every mouse-up that gets this far, so listeners can receive an end without a start,
    // for example after a click on a handle.
    sendToListeners ([] (EditListener& l) { l.pointDragEnded(); });
}

void TableEditor::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (! isEnabled() || getEditedTable() == nullptr)
        return;

    const auto e = event.getEventRelativeTo (this);
    const auto down = e.getMouseDownPosition();
    const auto m = getMidPointIndexAt (down);

    if (m == -1)
    {
        if (auto* dp = getPointUnder (down.x, down.y); dp != nullptr && ! dp->isStartOrEnd())
        {
            dragPoints.removeObject (dp);
            updateTable (true);
        }
    }
    else if (auto* r = dragPoints[m + 1])
    {
        // The handle's segment keeps its curve in the right-hand point; 0.5 is also what a newly
        // clicked point gets.
        r->setCurve (0.5f);
    }

    updateTable (false);
    refreshGraph();
    repaint();
}

void TableEditor::mouseMove (const juce::MouseEvent& event)
{
    const auto e = event.getEventRelativeTo (this);
    hoveredMidPoint = getMidPointIndexAt (e.getPosition());
    setMouseCursor (hoveredMidPoint >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);

    hoverArea = {};

    // The editor also gets events from its points, and over a point no segment is highlighted.
    if (event.eventComponent == this)
    {
        auto [l, r] = getSegmentAt (e.x);

        if (l != nullptr && r != nullptr)
        {
            const auto lx = l->getPixelPosition().x, rx = r->getPixelPosition().x;
            // The highlight runs over the full height between the centres of the two points.
            hoverArea = { juce::jmin (lx, rx), 0, std::abs (rx - lx), getHeight() };
        }
    }

    repaint();
}

void TableEditor::mouseExit (const juce::MouseEvent&)
{
    hoverArea = {};
    repaint();
}

void TableEditor::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const auto e = event.getEventRelativeTo (this);
    auto [l, r] = getSegmentAt (e.x);

    // The modifier flags must match exactly, so one more key held down means that the wheel does
    // not bend the curve.
    if (useMouseWheelForCurve && r != nullptr && event.mods.getRawFlags() == curveModifiers)
    {
        changeCurve (e.x, e.y, wheel.deltaY, true);

        if (l != nullptr)
        {
            const auto mid = (l->getPixelPosition() + r->getPixelPosition()) / 2;
            const auto c = r->curve;
            sendToListeners ([mid, c] (EditListener& listener) { listener.curveChanged (mid, c); });
        }

        return;
    }

    // A wheel move not used here goes to the parent, so a scrolling container around the editor
    // keeps working.
    if (auto* p = getParentComponent())
        p->mouseWheelMove (event.getEventRelativeTo (p), wheel);
}

//==============================================================================
void TableEditor::paint (juce::Graphics& g)
{
    if (getEditedTable() == nullptr)
    {
        g.setFont (LatoFonts::getBold (14.0f));
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        g.drawText ("No table", getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    // The background comes first, then the path, the handles and the value label. The points and
    // the ruler are child components, so JUCE paints them over all of these.
    auto& m = getMethods();
    const auto area = getTableArea();

    m.drawTableBackground (g, *this, area, ruler->getValue());
    m.drawTablePath (g, *this, path, area, lineThickness);

    for (const auto& mp : midPoints)
        m.drawTableMidPoint (g, *this, mp.second, mp.first == hoveredMidPoint, mp.first == clickedMidPoint);

    if (auto* dp = draggedPoint.get())
    {
        const auto text = valueTextFunction (dp->normX, dp->normY);
        const auto w = font.getStringWidth (text) + 10;
        const auto h = (int) font.getHeight() + 10;

        // The label is left out if the area is not wider than it. Otherwise it is centred on the
        // point and pushed back inside: with the area from 10 to 210 and a label of 60, a point at
        // 20 puts it at 10 and a point at 200 puts it at 150.
        if (area.getWidth() > (float) w)
        {
            const auto pixel = dp->getPixelPosition();
            auto x = pixel.x - w / 2;
            x = (float) x < area.getX() ? (int) area.getX() : juce::jmin (x, (int) (area.getX() + area.getWidth()) - w);
            auto y = pixel.y - 20;
            y = (float) y < area.getY() ? (int) area.getY() : juce::jmin (y, (int) (area.getY() + area.getHeight()) - h);

            m.drawTableValueLabel (g, *this, font, text, { x, y, w, h });
        }
    }
}

void TableEditor::resized()
{
    // The ruler follows the size with or without a table: the next table shows it whole.
    ruler->setBounds (getLocalBounds());

    if (getEditedTable() == nullptr)
        return;

    if (getWidth() > 0 && getHeight() > 0)
    {
        // The components sit at pixel positions and keep the area they were made with, so a new
        // size needs new points.
        createDragPoints();
        refreshGraph();
    }
}

//==============================================================================
TableEditor::TouchOverlay::TouchOverlay (TableEditor& editorToControl)
    : editor (&editorToControl)
{
    curveSlider.setRange (0.0, 1.0);
    curveSlider.addListener (this);
    deleteButton.addListener (this);
    addAndMakeVisible (curveSlider);
    addAndMakeVisible (deleteButton);
    refresh();
}

TableEditor::TouchOverlay::~TouchOverlay()
{
    curveSlider.removeListener (this);
    deleteButton.removeListener (this);
}

// Shows the curve of the dragged point, or 0.5 when there is none. It sends no notification, as
// that would write the value straight back through sliderValueChanged.
void TableEditor::TouchOverlay::refresh()
{
    auto* dp = editor != nullptr ? editor->getDraggedPoint() : nullptr;
    curveSlider.setValue (dp != nullptr ? (double) dp->curve : 0.5, juce::dontSendNotification);
}

void TableEditor::TouchOverlay::resized()
{
    auto b = getLocalBounds();
    // The button takes a third of the height but at most 24 pixels: 20 of 60, and 24 of 120. The
    // slider gets the rest.
    deleteButton.setBounds (b.removeFromBottom (juce::jmin (24, b.getHeight() / 3)));
    curveSlider.setBounds (b);
}

void TableEditor::TouchOverlay::sliderValueChanged (juce::Slider* s)
{
    auto* e = editor.get();
    auto* dp = e != nullptr ? e->getDraggedPoint() : nullptr;

    // The slider acts on the dragged point only; without one, moving it changes nothing.
    if (dp == nullptr)
        return;

    dp->setCurve ((float) s->getValue());
    // The table has to be written before refreshGraph, which reads the path from it.
    e->updateTable (true);
    e->refreshGraph();
}

void TableEditor::TouchOverlay::buttonClicked (juce::Button*)
{
    // Does nothing without an editor or a dragged point, and removeDragPoint turns down the start
    // and end points.
    if (auto* e = editor.get())
        if (auto* dp = e->getDraggedPoint())
            e->removeDragPoint (dp);
}

} // namespace orvo
