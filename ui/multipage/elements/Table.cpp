#include "ui/multipage/elements/Table.h"

#include "ui/multipage/PropertyIds.h"
#include "ui/multipage/State.h"
#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/css/Renderer.h"

namespace orvo::multipage::factory
{

using simple_css::ComponentStyleProperties;
using simple_css::CSSRootComponent;
using simple_css::ElementType;
using simple_css::Renderer;
using simple_css::Selector;
namespace PseudoClassState = simple_css::PseudoClassState;

namespace
{
    bool isKnownValueMode (const juce::String& mode)
    {
        return mode == "Row" || mode == "Grid" || mode == "FirstColumnText";
    }

    juce::String boundName (const juce::String& text)
    {
        if (! text.contains ("{BIND::"))
            return {};

        return text.fromFirstOccurrenceOf ("{BIND::", false, false).upToLastOccurrenceOf ("}", false, false);
    }
}

//==============================================================================
void Table::CellComponent::update (int newColumnIndex, int newRow, const juce::String& newText)
{
    columnIndex = newColumnIndex;
    row = newRow;
    text = newText;
    getProperties().set ("first-child", columnIndex == 0);
    getProperties().set ("last-child", columnIndex + 1 == table->list.getHeader().getNumColumns (true));
    repaint();
}

void Table::CellComponent::mouseDown (const juce::MouseEvent& e)
{
    table->list.selectRowsBasedOnModifierKeys (row, e.mods, false);
}

void Table::CellComponent::mouseUp (const juce::MouseEvent& e)
{
    table->list.selectRowsBasedOnModifierKeys (row, e.mods, true);
}

void Table::CellComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    table->cellDoubleClicked (row, columnIndex, e);
}

Table::CellComponent::CellComponent (Table& owner)
    : table (&owner)
{
    ComponentStyleProperties::setCustomType (*this, Selector (ElementType::TableCell));
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, false);
}

void Table::CellComponent::paint (juce::Graphics& g)
{
    if (auto* root = CSSRootComponent::findInParents (this))
    {
        if (auto sheet = root->css.getForComponent (this))
        {
            Renderer r (this, root->stateWatcher);
            auto state = Renderer::getPseudoClassFromComponent (this);

            if (table->list.isRowSelected (row))
                state |= PseudoClassState::Focus;

            if (table->isCheckedRow (row))
                state |= PseudoClassState::Checked;

            r.setPseudoClassState (state, true);
            root->stateWatcher.checkChanges (r.getTarget(), sheet, state);

            const auto area = getLocalBounds().toFloat();
            r.drawBackground (g, area, sheet);
            r.renderText (g, area, text, sheet);
            return;
        }
    }

    // Outside a styled dialog the cell writes its text in the dialog's text style.
    const auto& style = table->getRootDialog().getStyleData();
    g.setColour (style.textColour);
    g.setFont (style.font);
    g.drawText (text, getLocalBounds().reduced (4, 0), juce::Justification::centredLeft, true);
}

//==============================================================================
void Table::TableRepainter::mouseMove (const juce::MouseEvent& e)
{
    auto* now = e.eventComponent;

    if (now == hovered.getComponent())
        return;

    if (auto* previous = hovered.getComponent())
        previous->repaint();

    hovered = now;
    list->repaint();

    if (now != nullptr)
        now->repaint();
}

//==============================================================================
Table::Table (Dialog& d, int w, const juce::var& description)
    : PageBase (d, w, description),
      list (description[PropertyId::ID].toString(), this)
{
    if (auto* obj = infoObject.getDynamicObject(); obj != nullptr && ! obj->hasProperty (PropertyId::ValueMode))
        obj->setProperty (PropertyId::ValueMode, "Row");

    addFlexItem (list);
    setSize (w, 250);
    ComponentStyleProperties::setInlineStyle (list, "height: 100%; width: 100%;");
    setSingleChildWrapper (true);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setHeaderHeight (32);
    list.addMouseListener (&repainter, true);
    rootDialog.stateWatcher.registerComponent (&list.getHeader());
    list.getViewport()->setScrollBarThickness (13);
}

Table::~Table()
{
    list.removeMouseListener (&repainter);
    list.setModel (nullptr);
}

bool Table::isCheckedRow (int rowNumber) const
{
    const auto value = getValueFromGlobalState();
    return value.isInt() && (int) value == rowNumber;
}

void Table::paint (juce::Graphics& g)
{
    FlexboxComponent::paint (g);

    const auto emptyText = infoObject[PropertyId::EmptyText].toString();

    if (auto* root = CSSRootComponent::findInParents (this))
    {
        if (auto sheet = root->css.getForComponent (&list))
        {
            // The list's box is drawn behind the (transparent) list, over the whole element.
            Renderer r (&list, root->stateWatcher);
            const auto state = r.getPseudoClassState();
            root->stateWatcher.checkChanges (r.getTarget(), sheet, state);

            const auto area = getLocalBounds().toFloat();
            r.drawBackground (g, area, sheet);

            if (getNumRows() == 0 && emptyText.isNotEmpty())
                r.renderText (g, area, emptyText, sheet);

            return;
        }
    }

    if (getNumRows() == 0 && emptyText.isNotEmpty())
    {
        g.setColour (rootDialog.getStyleData().textColour.withAlpha (0.5f));
        g.setFont (rootDialog.getStyleData().font);
        g.drawText (emptyText, getLocalBounds(), juce::Justification::centred);
    }
}

void Table::resized()
{
    FlexboxComponent::resized();
    list.getVerticalScrollBar().setAutoHide (false);

    if (getParentComponent() == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;

    auto area = getLocalBounds().toFloat();

    if (auto* root = CSSRootComponent::findInParents (this))
        if (auto sheet = root->css.getForComponent (&list))
            area = sheet->getPositionedArea (sheet->getPositionedArea (area, { "margin", 0 }), { "padding", 0 });

    list.setBounds (area.toNearestInt());
}

void Table::postInit()
{
    // The header starts from a plain state: its sheet gives it its set-up again.
    rootDialog.stateWatcher.checkChanges (simple_css::ComponentTarget (&list.getHeader()), rootDialog.css.getForComponent (&list.getHeader()), 0);
    init();
    rebuildColumns();
    items = parseItems (infoObject[PropertyId::Items]);
    rebuildRows();
    list.updateContent();
    list.setWantsKeyboardFocus (true);
}

void Table::rebuildColumns()
{
    auto& header = list.getHeader();
    header.removeAllColumns();

    const auto lines = juce::StringArray::fromLines (infoObject[PropertyId::Columns].toString());
    int columnId = 1;

    for (const auto& line : lines)
    {
        juce::String name;
        int minWidth = 30, maxWidth = -1, width = 100;

        const auto readWidth = [this] (const juce::String& value)
        {
            if (value.endsWithChar ('%'))
                return juce::roundToInt (value.getIntValue() * 0.01 * list.getWidth());

            return value.getIntValue();
        };

        for (const auto& token : juce::StringArray::fromTokens (line, ";", "\"'"))
        {
            const auto key = token.upToFirstOccurrenceOf (":", false, false).trim();
            const auto value = token.fromFirstOccurrenceOf (":", false, false).trim().unquoted();

            if (key == "name")            name = value;
            else if (key == "min-width")  minWidth = juce::jlimit (0, 1000, readWidth (value));
            else if (key == "max-width")  maxWidth = juce::jlimit (-1, 1000, readWidth (value));
            else if (key == "width")      width = juce::jlimit (10, 1000, readWidth (value));
        }

        header.addColumn (name, columnId++, width, minWidth, maxWidth, juce::TableHeaderComponent::visible);
    }

    header.setStretchToFitActive (true);
    header.resizeAllColumnsToFit (list.getWidth() - list.getViewport()->getScrollBarThickness());
    list.setMultipleSelectionEnabled ((bool) infoObject[PropertyId::Multiline]);

    rootDialog.stateWatcher.setState (simple_css::ComponentTarget (&header), 0);
    header.repaint();

    // A "td" rule sets the row height to one line of its text; without one the list keeps its own.
    if (auto sheet = rootDialog.css.getWithAllStates (this, Selector (ElementType::TableCell)))
        list.setRowHeight (juce::jmax (1, juce::roundToInt (sheet->getAreaForText ("M", {}).getHeight())));
}

juce::Array<juce::var> Table::parseItems (const juce::var& value)
{
    if (auto* a = value.getArray())
        return *a;

    juce::Array<juce::var> rows;

    for (const auto& line : juce::StringArray::fromLines (value.toString()))
    {
        juce::Array<juce::var> cells;

        for (const auto& cell : juce::StringArray::fromTokens (line, "|", "\"'"))
            cells.add (cell.trim());

        rows.add (cells);
    }

    return rows;
}

juce::String Table::itemsToText (const juce::var& value)
{
    if (value.isString())
        return value.toString();

    juce::String text;

    if (auto* rows = value.getArray())
    {
        for (const auto& row : *rows)
        {
            if (auto* cells = row.getArray())
            {
                for (const auto& cell : *cells)
                    text << cell.toString() << " | ";

                text << "\n";
            }
        }
    }

    return text;
}

juce::String Table::getFilterName() const
{
    return boundName (infoObject[PropertyId::FilterFunction].toString());
}

void Table::rebuildRows()
{
    filteredRows.clear();
    list.getViewport()->setScrollBarsShown (true, false);

    const auto name = getFilterName();

    if (name.isNotEmpty())
    {
        auto* s = rootDialog.getState();
        const auto hasFunction = s != nullptr && s->hasCustomCallback (name);

        for (int i = 0; i < items.size(); ++i)
        {
            auto keep = true;

            if (hasFunction)
            {
                juce::var args[] = { i, items[i] };
                juce::var result;

                try
                {
                    s->callNativeFunction (name, juce::var::NativeFunctionArgs (juce::var(), args, 2), &result);
                    keep = (bool) result;
                }
                catch (...)
                {
                    keep = true;
                }
            }

            if (keep)
                filteredRows.add ({ i, items[i] });
        }
    }

    if (rememberedRow != -1)
    {
        if (name.isNotEmpty())
        {
            for (int i = 0; i < filteredRows.size(); ++i)
                if (filteredRows[i].originalIndex == rememberedRow)
                    list.selectRow (i);
        }
        else
        {
            list.selectRow (rememberedRow);
        }
    }
}

int Table::getNumRows()
{
    return isFiltered() ? filteredRows.size() : items.size();
}

void Table::paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected)
{
    const auto checked = isCheckedRow (rowNumber);

    if (auto* root = CSSRootComponent::findInParents (this))
    {
        if (auto sheet = root->css.getWithAllStates (this, Selector (ElementType::TableRow)))
        {
            int state = 0;
            const auto mouse = list.getMouseXYRelative();

            if (list.isMouseOver (true) && list.getRowContainingPosition (mouse.x, mouse.y) == rowNumber)
            {
                state |= PseudoClassState::Hover;

                if (juce::ModifierKeys::getCurrentModifiers().isAnyMouseButtonDown())
                    state |= PseudoClassState::Active;
            }

            if (rowIsSelected)  state |= PseudoClassState::Focus;
            if (checked)        state |= PseudoClassState::Checked;

            Renderer r (&list, root->stateWatcher, rowNumber);
            r.setPseudoClassState (state, true);
            root->stateWatcher.checkChanges (r.getTarget(), sheet, state);
            r.drawBackground (g, { 0.0f, 0.0f, (float) width, (float) height }, sheet);
            return;
        }
    }

    if (rowIsSelected || checked)
    {
        g.setColour (rootDialog.getStyleData().headlineColour.withAlpha (rowIsSelected ? 0.3f : 0.15f));
        g.fillRect (0, 0, width, height);
    }
}

juce::Component* Table::refreshComponentForCell (int rowNumber, int columnId, bool, juce::Component* existing)
{
    auto* cell = dynamic_cast<CellComponent*> (existing);

    if (existing != nullptr && cell == nullptr)
        return nullptr;

    if (cell == nullptr)
        cell = new CellComponent (*this);

    cell->update (columnId - 1, rowNumber, getCellText (columnId, rowNumber));
    return cell;
}

juce::String Table::getCellText (int columnId, int rowNumber) const
{
    juce::var row;

    if (isFiltered())
        row = juce::isPositiveAndBelow (rowNumber, filteredRows.size()) ? filteredRows[rowNumber].row : juce::var();
    else
        row = items[rowNumber];

    if (auto* cells = row.getArray(); cells != nullptr && cells->size() > columnId - 1 && columnId >= 1)
        return (*cells)[columnId - 1].toString();

    return {};
}

void Table::cellClicked (int rowNumber, int columnId, const juce::MouseEvent&)      { sendEvent ("click", rowNumber, columnId); }
void Table::cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent&) { sendEvent ("dblclick", rowNumber, columnId); }
void Table::backgroundClicked (const juce::MouseEvent&)                               { list.deselectAllRows(); }
void Table::selectedRowsChanged (int lastRowSelected)                                 { sendEvent ("select", lastRowSelected, -1); }
void Table::returnKeyPressed (int lastRowSelected)                                    { sendEvent ("keydown", lastRowSelected, -1); }

void Table::sendEvent (const juce::String& eventType, int row, int column)
{
    const auto filtered = isFiltered();
    const auto originalRow = filtered ? (juce::isPositiveAndBelow (row, filteredRows.size()) ? filteredRows[row].originalIndex : 0) : row;
    rememberedRow = row == -1 ? -1 : originalRow;

    if (! isKnownValueMode (infoObject[PropertyId::ValueMode].toString()))
        return;

    if (eventType == "dblclick" || eventType == "keydown" || (bool) infoObject[PropertyId::SelectOnClick])
        writeState (row);

    const auto code = infoObject[PropertyId::Code].toString();

    if (! code.startsWith ("{BIND::"))
        return;

    if (auto* s = rootDialog.getState())
    {
        auto* event = new juce::DynamicObject();
        event->setProperty ("eventType", eventType);
        event->setProperty ("row", row);
        event->setProperty ("originalRow", originalRow);
        event->setProperty ("column", column);

        juce::var args[] = { id.toString(), juce::var (event) };
        s->callNativeFunction (boundName (code), juce::var::NativeFunctionArgs (s->getGlobalState(), args, 2));
    }
}

} // namespace orvo::multipage::factory
