/*
 * Shows a script viewport in one of three forms, chosen once in the constructor and kept in mode:
 * a table if there is a table model, a list if useList is set, otherwise a plain viewport. In each
 * form the viewport member points to the juce::Viewport that scrolls, so the scroll bar and
 * position code is shared. Positions arrive from the script as fractions, and scrollBarMoved
 * stores fractions in return. The update methods fill listModel or tableModel with fonts and
 * colours and then repaint.
 */
#include "scripting/processors/wrappers/ViewportWrapper.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "engine/foundation/helpers/DeviceType.h"
#include "scripting/components/ScriptedLookAndFeel.h"
#include "scripting/components/ScriptedViewport.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "scripting/processors/wrappers/LabelWrapper.h"
#include "ui/css/StyleSheetLookAndFeel.h"

#include <cmath>

namespace orvo
{
namespace ScriptCreatedComponentWrappers
{

namespace
{
    using Properties = ScriptCreatedComponentWrapper::Properties;

    constexpr int scrollBarThumbColourId = 0x1000400;
    constexpr int listBackgroundColourId = 0x1002800;
    constexpr int listOutlineColourId = 0x1002810;
    constexpr int listRowHeight = 30;

    /** A thickness from a script value; NaN, endless and negative numbers give none. */
    int thicknessFrom (const juce::var& v)
    {
        const auto d = (double) v;
        return std::isfinite (d) ? juce::jlimit (0, 1000, (int) d) : 0;
    }

    /** The row component of list mode: it lets the clicks through to the list and repaints its
        row of the list when the mouse enters or leaves the row.

        Letting the clicks through means it gets no mouse events of its own: it listens to the
        row component that holds it instead.
    */
    struct Repainter  : public juce::Component
    {
        explicit Repainter (juce::ListBox& l) : list (l)
        {
            setInterceptsMouseClicks (false, false);
        }

        ~Repainter() override
        {
            // The pointer clears itself when the holding component is deleted first, so no call
            // reaches a dead one.
            if (listenedTo != nullptr)
                listenedTo->removeMouseListener (this);
        }

        void parentHierarchyChanged() override
        {
            // juce also calls this when a component further up gets a new parent. The direct
            // parent is then the same, and registering again is not needed.
            if (listenedTo.getComponent() == getParentComponent())
                return;

            if (listenedTo != nullptr)
                listenedTo->removeMouseListener (this);

            // Null after the removal from a parent; nothing is listened to until the next one is
            // set.
            listenedTo = getParentComponent();

            if (listenedTo != nullptr)
                listenedTo->addMouseListener (this, false);
        }

        void mouseEnter (const juce::MouseEvent&) override  { repaintRow(); }
        void mouseExit (const juce::MouseEvent&) override   { repaintRow(); }

        void repaintRow()
        {
            if (row >= 0)
                list.repaintRow (row);
        }

        // The list box owns its row components, so it outlives this reference.
        juce::ListBox& list;
        juce::Component::SafePointer<juce::Component> listenedTo;
        // Stays -1 until refreshComponentForRow assigns a row, and changes when the list reuses
        // the component for another one.
        int row = -1;
    };
}

//==============================================================================
ViewportWrapper::ViewportWrapper (ScriptContentComponent* contentComponent, ScriptingApi::Content::ScriptedViewport* vp, int index)
    : ScriptCreatedComponentWrapper (contentComponent, index)
{
    tableModel = vp->getTableModel();

    if (tableModel != nullptr)
    {
        mode = tableMode;

        // The table box is created further down. A message before that finds no component, fails
        // the cast and does nothing.
        tableModel->contentBroadcaster.addListener (*this, [] (ViewportWrapper& w, int)
        {
            if (auto* t = dynamic_cast<juce::TableListBox*> (w.getComponent()))
            {
                t->updateContent();
                t->repaint();
            }
        }, false);

        tableModel->columnRepaintBroadcaster.addListener (*this, [] (ViewportWrapper& w, int columnId)
        {
            if (auto* t = dynamic_cast<juce::TableListBox*> (w.getComponent()))
            {
                // A column has the same x and width in all its rows, so the cell of row 0 is
                // enough to find the strip, which is repainted over the full height.
                const auto cell = t->getCellPosition (columnId, 0, true);
                t->repaint (cell.getX(), 0, cell.getWidth(), t->getHeight());
            }
        }, false);
    }
    else
    {
        mode = (bool) vp->getScriptObjectProperty ("useList") ? listMode : viewportMode;
    }

    if (mode == viewportMode)
    {
        auto* v = new juce::Viewport();
        viewport = v;
        v->setName (vp->getName().toString());
        // The viewport takes ownership of this empty component, which gives it an area to scroll
        // over.
        v->setViewedComponent (new juce::Component(), true);
        v->getViewedComponent()->setSize (contentSize, contentSize);

        // A plain viewport draws its scroll bars like the rest of a scripted interface.
        auto* p = contentComponent != nullptr ? contentComponent->getProcessor() : nullptr;
        auto* mc = p != nullptr ? p->getMainController() : nullptr;

        if (mc != nullptr && mc->getGlobalScriptedLookAndFeel() != nullptr)
        {
            // Kept by the wrapper, because setLookAndFeel takes no ownership.
            scriptLookAndFeel = std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf> (mc);
            v->setLookAndFeel (scriptLookAndFeel.get());
        }

        realComponent.reset (v);
    }
    else if (mode == tableMode)
    {
        auto* t = new juce::TableListBox();
        tableModel->initialiseListBox (*t);
        viewport = t->getViewport();
        realComponent.reset (t);
    }
    else
    {
        listModel = std::make_unique<ColumnListBoxModel> (*this);
        listModel->font = LatoFonts::getBold (14.0f);

        auto* l = new juce::ListBox();
        // The list box keeps a bare pointer to the model, so the model must live longer than the
        // list.
        l->setModel (listModel.get());
        l->setMultipleSelectionEnabled (false);
        l->setColour (listBackgroundColourId, juce::Colours::white.withAlpha (0.15f));
        l->setRowHeight (listRowHeight);
        l->setWantsKeyboardFocus (true);

        // On a touch device a scroll starts with the same press as a selection. Selecting on
        // release keeps a scroll from picking the row it started on.
        if (DeviceType::getCurrent() != DeviceType::Desktop)
            l->setRowSelectedOnMouseDown (false);

        l->getViewport()->setScrollOnDragEnabled (true);
        viewport = l->getViewport();
        realComponent.reset (l);
    }

    if (auto* v = viewport.getComponent())
    {
        v->getVerticalScrollBar().addListener (this);
        v->getHorizontalScrollBar().addListener (this);
    }

    // Moving the view can move the scroll bars and so lead to scrollBarMoved. That method stores
    // the position without sending it, which ends the circle.
    vp->positionBroadcaster.addListener (*this, [] (ViewportWrapper& w, double x, double y)
    {
        w.setViewPositionFromFractions (x, y);
    });

    applyInitialProperties();

    // Comes after the properties, because a list box can select only a row that it already counts.
    if (getListBox() != nullptr && ! vp->getValue().isArray())
        selectRow (vp->getValue());

    if (mode == tableMode)
        if (auto* methods = dynamic_cast<ScriptTableListModel::LookAndFeelMethods*> (&realComponent->getLookAndFeel()))
            tableModel->setLookAndFeel (methods);

    // A style sheet draws the rows as table rows and shows which one the mouse is over.
    if (mode == listMode)
    {
        if (auto* css = dynamic_cast<simple_css::StyleSheetLookAndFeel*> (&realComponent->getLookAndFeel()))
        {
            css->setupComponentFromSheet (realComponent.get(), simple_css::Selector (simple_css::ElementType::TableRow));
            // Nested components are included, since the mouse is usually over a row and not over
            // the bare list. Without a style sheet the model is not registered, so its hover
            // tracking does not run.
            realComponent->addMouseListener (listModel.get(), true);
        }
    }
}

ViewportWrapper::~ViewportWrapper()
{
    if (auto* v = viewport.getComponent())
    {
        v->getVerticalScrollBar().removeListener (this);
        v->getHorizontalScrollBar().removeListener (this);
    }

    if (auto* vp = getViewportComponent())
        vp->positionBroadcaster.removeListener (this);

    if (tableModel != nullptr)
    {
        tableModel->contentBroadcaster.removeListener (this);
        tableModel->columnRepaintBroadcaster.removeListener (this);
    }

    // The list box uses the list model: it goes first.
    if (realComponent != nullptr && listModel != nullptr)
        realComponent->removeMouseListener (listModel.get());

    realComponent = nullptr;
    listModel = nullptr;
    masterReference.clear();
    // The plain viewport draws with this object, so it may go only after the component.
    scriptLookAndFeel = nullptr;
    tableModel = nullptr;
}

ScriptingApi::Content::ScriptedViewport* ViewportWrapper::getViewportComponent() const
{
    return dynamic_cast<ScriptingApi::Content::ScriptedViewport*> (getScriptComponent());
}

juce::ListBox* ViewportWrapper::getListBox() const
{
    // A juce::TableListBox is a ListBox too, so this gives a result in list and table mode and
    // null in viewport mode. Code meant for only one of the two has to check mode or the model as
    // well.
    return dynamic_cast<juce::ListBox*> (realComponent.get());
}

//==============================================================================
void ViewportWrapper::setViewPositionFromFractions (double x, double y)
{
    auto* v = viewport.getComponent();

    if (v == nullptr || v->getViewedComponent() == nullptr)
        return;

    auto position = [] (double fraction, int contentExtent, int visibleExtent)
    {
        // A fraction of 0.5 with 2000 pixels of content and 400 visible gives 0.5 * 1600 = 800.
        // Content smaller than the view gives a negative number, which ends as 0.
        const auto p = fraction * (double) (contentExtent - visibleExtent);
        // NaN and endless results become 0, and the limit brings the rest into the range of an int
        // before rounding.
        return std::isfinite (p) ? juce::jmax (0, juce::roundToInt (juce::jlimit (-1.0e9, 1.0e9, p))) : 0;
    };

    const auto* content = v->getViewedComponent();
    v->setViewPosition (position (x, content->getWidth(), v->getViewWidth()),
                        position (y, content->getHeight(), v->getViewHeight()));
}

void ViewportWrapper::scrollBarMoved (juce::ScrollBar* bar, double)
{
    auto* vp = getViewportComponent();

    if (vp == nullptr || bar == nullptr)
        return;

    const auto total = bar->getRangeLimit();
    const auto visible = bar->getCurrentRange();
    const auto scrollLength = total.getLength() - visible.getLength();

    // With nothing to scroll the stored position is kept and a division by zero avoided; the
    // negated form stops a NaN length as well.
    if (! (scrollLength > 0.0))
        return;

    // The reverse of setViewPositionFromFractions: a total of 0 to 1000 with 200 visible and a
    // start of 400 gives 400 / 800 = 0.5.
    const auto position = juce::jlimit (0.0, 1.0, visible.getStart() / scrollLength);
    // Both axes are read because the message carries the pair, while only the axis of the moved
    // bar gets a new number.
    auto x = (double) vp->getScriptObjectProperty ("viewPositionX");
    auto y = (double) vp->getScriptObjectProperty ("viewPositionY");
    const bool vertical = bar->isVertical();

    (vertical ? y : x) = position;

    // The view is already there: the position is stored for the script, not sent back.
    vp->positionBroadcaster.sendMessage (juce::dontSendNotification, x, y);
    vp->setScriptObjectPropertyByIndex (vertical ? viewPositionYIndex : viewPositionXIndex, position, false);
}

//==============================================================================
void ViewportWrapper::updateAutoHide()
{
    if (auto* v = viewport.getComponent())
    {
        const bool autoHide = (bool) getProperty (autoHideIndex);
        v->getVerticalScrollBar().setAutoHide (autoHide);
        v->getHorizontalScrollBar().setAutoHide (autoHide);
    }
}

void ViewportWrapper::onPropertyChange (int propertyIndex, const juce::var& newValue)
{
    // The base class is given only the properties shared by all components; the higher indices are
    // dealt with below.
    if (propertyIndex < numSharedProperties)
        ScriptCreatedComponentWrapper::onPropertyChange (propertyIndex, newValue);

    if (propertyIndex == autoHideIndex)
        updateAutoHide();

    // A plain viewport has no rows, so it leaves here before the code that needs a list box.
    if (mode == viewportMode)
    {
        auto* v = viewport.getComponent();

        if (v == nullptr)
            return;

        if (propertyIndex == Properties::itemColour)
        {
            v->getVerticalScrollBar().setColour (scrollBarThumbColourId, getColourFrom (getProperty (Properties::itemColour)));
            v->getHorizontalScrollBar().setColour (scrollBarThumbColourId, getColourFrom (getProperty (Properties::itemColour)));
        }
        else if (propertyIndex == scrollBarThicknessIndex)
            v->setScrollBarThickness (thicknessFrom (newValue));

        return;
    }

    auto* list = dynamic_cast<juce::ListBox*> (realComponent.get());

    if (list == nullptr)
        return;

    // Table and list share this switch. updateItems checks the mode itself and does nothing for a
    // table.
    switch (propertyIndex)
    {
        case Properties::tooltip:
            list->setTooltip (getProperty (Properties::tooltip).toString());
            break;
        case Properties::bgColour:
        case Properties::itemColour:
        case Properties::itemColour2:
        case Properties::textColour:
            updateListColours();
            break;
        case scrollBarThicknessIndex:
            list->getViewport()->setScrollBarThickness (thicknessFrom (newValue));
            break;
        case itemsIndex:
            updateItems();
            break;
        case fontNameIndex:
        case fontSizeIndex:
        case fontStyleIndex:
        case alignmentIndex:
            updateFont();
            break;
        default:
            break;
    }
}

// In list mode the items come last: updateItems ends with updateContent, which then finds the row
// height that updateFont has set.
void ViewportWrapper::refreshComponent()
{
    updateAutoHide();

    if (mode == viewportMode)
    {
        if (auto* v = viewport.getComponent())
        {
            v->setScrollBarThickness (thicknessFrom (getProperty (scrollBarThicknessIndex)));
            v->getVerticalScrollBar().setColour (scrollBarThumbColourId, getColourFrom (getProperty (Properties::itemColour)));
            v->getHorizontalScrollBar().setColour (scrollBarThumbColourId, getColourFrom (getProperty (Properties::itemColour)));
        }

        return;
    }

    if (mode == tableMode)
    {
        if (auto* t = dynamic_cast<juce::TableListBox*> (realComponent.get()))
        {
            t->getViewport()->setScrollBarThickness (thicknessFrom (getProperty (scrollBarThicknessIndex)));
            updateListColours();
            updateFont();
            t->updateContent();
        }

        return;
    }

    updateFont();
    updateListColours();
    updateItems();
}

void ViewportWrapper::selectRow (const juce::var& value)
{
    if (auto* l = getListBox())
    {
        const auto d = (double) value;
        // 2.9 gives row 2, while -5 and NaN give -1, which leaves no row selected. The limits
        // apply before the cast, so a huge number still fits an int.
        const auto row = std::isfinite (d) ? (int) juce::jlimit (-1.0, 1.0e9, d) : -1;
        // The list scrolls to the row, and an earlier selection is dropped.
        l->selectRow (row, false, true);
    }
}

void ViewportWrapper::onValueChange (const juce::var& newValue)
{
    // A table cell given as [column, row] is the model's and the viewport's business.
    if (getListBox() != nullptr && ! newValue.isArray())
        selectRow (newValue);
}

//==============================================================================
void ViewportWrapper::updateListColours()
{
    auto* list = getListBox();

    if (list == nullptr)
        return;

    const auto item = getColourFrom (getProperty (Properties::itemColour));
    const auto item2 = getColourFrom (getProperty (Properties::itemColour2));
    const auto bg = getColourFrom (getProperty (Properties::bgColour));
    const auto text = getColourFrom (getProperty (Properties::textColour));

    // The list model paints with its own copies of the colours, so they have to be set before the
    // repaint at the end.
    if (mode == listMode && listModel != nullptr)
    {
        listModel->itemColour = item;
        listModel->itemColour2 = item2;
        listModel->bgColour = bg;
        listModel->textColour = text;
    }
    else if (tableModel != nullptr)
    {
        // The order here is text, background, item, second item, which differs from the order in
        // which they are read above.
        tableModel->setColours (text, bg, item, item2);
    }

    list->getViewport()->getVerticalScrollBar().setColour (scrollBarThumbColourId, item);
    list->getViewport()->getHorizontalScrollBar().setColour (scrollBarThumbColourId, item);
    list->setColour (listBackgroundColourId, bg);
    list->setColour (listOutlineColourId, item2);
    list->repaint();
}

void ViewportWrapper::updateFont()
{
    auto* list = getListBox();
    auto* vp = getViewportComponent();

    if (list == nullptr || vp == nullptr)
        return;

    auto* p = getContentComponent() != nullptr ? getContentComponent()->getProcessor() : nullptr;
    const auto font = LabelWrapper::getFontFor (p != nullptr ? p->getMainController() : nullptr, getProperty (fontNameIndex).toString(),
                                                getProperty (fontStyleIndex).toString(), (float) getProperty (fontSizeIndex));

    if (mode == tableMode && tableModel != nullptr)
    {
        tableModel->setFont (font, vp->getTextJustification());
    }
    else if (listModel != nullptr)
    {
        listModel->font = font;
        listModel->justification = vp->getTextJustification();
        // Replaces the initial row height: a font height of 14 gives 14 + 15 = 29 pixels. The
        // limits keep an extreme font size from giving a row with no height or an enormous one.
        list->setRowHeight (juce::jlimit (1, 10000, (int) font.getHeight() + 15));
    }

    list->repaint();
}

void ViewportWrapper::updateItems()
{
    auto* list = getListBox();
    auto* vp = getViewportComponent();

    if (mode != listMode || list == nullptr || vp == nullptr || listModel == nullptr)
        return;

    // The selection is dropped only if the texts differ, because the old row number could then
    // mark another item. A refresh with the same items keeps it.
    if (vp->getItemList() != listModel->items)
    {
        listModel->items = vp->getItemList();
        list->deselectAllRows();
        list->repaint();
    }

    // The list box remembers its row count, so it has to be told after the items were replaced.
    list->updateContent();
}

//==============================================================================
void ViewportWrapper::ColumnListBoxModel::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // Guards items[rowNumber] below: a list box can ask for a row that the model no longer has.
    if (! juce::isPositiveAndBelow (rowNumber, items.size()))
        return;

    // A style sheet gets the first try. If there is none, or it reports the row as not drawn, the
    // plain drawing below takes over.
    if (auto* list = wrapper.getListBox())
        if (auto* css = dynamic_cast<simple_css::StyleSheetLookAndFeel*> (&list->getLookAndFeel()))
            if (css->drawTableRowFromSheet (rowNumber, g, items[rowNumber], list->getComponentForRowNumber (rowNumber), width, height,
                                            rowIsSelected, rowNumber == hoverRow))
                return;

    g.setColour (rowIsSelected ? itemColour : bgColour);
    // One pixel stays free at the top and at the bottom, so the fills of neighbouring rows are two
    // pixels apart.
    g.fillRect (0, 1, width, height - 2);

    if (rowIsSelected)
    {
        g.setColour (itemColour2);
        g.drawRect (0, 1, width, height - 2, 1);
    }

    g.setColour (textColour);
    g.setFont (font);
    // Ten pixels stay free on each side, so a row 200 wide leaves 180 for the text, and one
    // narrower than 20 leaves 0. Text that is too long ends in an ellipsis.
    g.drawText (items[rowNumber], 10, 0, juce::jmax (0, width - 20), height, justification, true);
}

// The list box passes in an earlier component for reuse, and this method must either return it or
// delete it. A Repainter is kept and just gets its new row number; another type is deleted and
// replaced.
juce::Component* ViewportWrapper::ColumnListBoxModel::refreshComponentForRow (int rowNumber, bool, juce::Component* existing)
{
    auto* list = wrapper.getListBox();

    // Until the constructor has stored the list box in realComponent there is no list to bind a
    // Repainter to, so the component goes back as it came.
    if (list == nullptr)
        return existing;

    auto* r = dynamic_cast<Repainter*> (existing);

    if (r == nullptr)
    {
        delete existing;
        r = new Repainter (*list);
    }

    r->row = rowNumber;
    return r;
}

void ViewportWrapper::ColumnListBoxModel::repaintRow (int row)
{
    // Filters out -1, which hoverRow holds when the mouse is over no row, so the callers need no
    // test of their own.
    if (auto* list = wrapper.getListBox(); list != nullptr && row >= 0)
        list->repaintRow (row);
}

void ViewportWrapper::ColumnListBoxModel::mouseMove (const juce::MouseEvent& e)
{
    auto* list = wrapper.getListBox();

    if (list == nullptr)
        return;

    // Marks the two rows that may still be drawn as hovered. The newly entered row is not marked
    // here: its Repainter does that in mouseEnter.
    repaintRow (previousHoverRow);
    repaintRow (hoverRow);
    previousHoverRow = hoverRow;

    const auto overScrollBar = dynamic_cast<juce::ScrollBar*> (e.eventComponent) != nullptr;
    // The event can come from a nested row component with coordinates of its own, so they are
    // converted to the list's.
    const auto pos = e.getEventRelativeTo (list).getPosition();
    // A scroll bar lies beside the rows at the same height, so without this case a row would count
    // as hovered while the bar is used.
    hoverRow = overScrollBar ? -1 : list->getRowContainingPosition (pos.x, pos.y);
}

void ViewportWrapper::ColumnListBoxModel::mouseExit (const juce::MouseEvent&)
{
    repaintRow (previousHoverRow);
    repaintRow (hoverRow);
    previousHoverRow = hoverRow;
    // repaintRow only marks the area. The painting follows later and then already finds no hovered
    // row.
    hoverRow = -1;
}

void ViewportWrapper::ColumnListBoxModel::mouseDown (const juce::MouseEvent&)
{
    repaintRow (hoverRow);
}

void ViewportWrapper::ColumnListBoxModel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (auto* vp = wrapper.getViewportComponent())
    {
        // The row is stored before changed is called, so whatever that call triggers can read the
        // new value.
        vp->setValue (row);
        vp->changed();
    }
}

void ViewportWrapper::ColumnListBoxModel::returnKeyPressed (int row)
{
    // The return key acts like a click on the row. listBoxItemClicked does not look at its event,
    // so this one merely fills the parameter.
    listBoxItemClicked (row, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                                   0.0f, 0.0f, nullptr, nullptr, juce::Time(), {}, juce::Time(), 1, false));
}

} // namespace ScriptCreatedComponentWrappers
} // namespace orvo
