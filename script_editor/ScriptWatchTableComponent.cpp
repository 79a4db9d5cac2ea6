// The component side of the watch table: layout, painting, the hover box, mouse and keys,
// the line and settings menus and the icons.

#include "script_editor/ScriptWatchTable.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"
#include "ui/data_editors/PopupLookAndFeel.h"

namespace orvo
{

namespace
{
    // These are the values PopupMenu::show() hands to performLineMenuAction. None may be 0,
    // because a dismissed menu returns 0.
    enum LineMenuIds
    {
        viewInPopup = 10000,
        setAsRoot = 10001,
        pinValue = 1010,
        clearPinned = 1011,
        logValueChanges = 1000,
        clearLogged = 1001
    };

    // These ids share one number space with the refresh rates, which use the rate itself (50 to
    // 2000) or the rate plus one (51 to 10001). Fixed commands therefore stay below 50 and data
    // types start at 70000. A type number has to stay below 10000, or its id would reach
    // toggleAllDataTypes.
    enum SettingsMenuIds
    {
        exportSettings = 1,
        importSettings = 2,
        resetSettings = 4,
        onlyOnCompilation = 49,
        dataTypeOffset = 70000,
        toggleAllDataTypes = 80000
    };

    // Each rate must be at least 50 and a multiple of 10, since performSettingsMenuAction tells
    // the two lists apart by the last digit of the menu id.
    constexpr int valueRates[] = { 50, 100, 500, 1000, 2000 };
    constexpr int listRates[] = { 50, 100, 500, 1000, 2000, 10000 };
    constexpr int buttonSlot = 24;
    constexpr int tooltipMargin = 30;
}

//==============================================================================
juce::Path ScriptWatchTable::Factory::createPath (const juce::String& name)
{
    // Shapes are built in arbitrary units around the origin; the painting code scales them to fit,
    // so only the proportions count.
    juce::Path p;

    if (name == "expand")
    {
        juce::Path chevron;
        chevron.startNewSubPath (0.0f, 0.0f);
        chevron.lineTo (1.0f, 0.5f);
        chevron.lineTo (0.0f, 1.0f);
        // The outline of the stroke is stored rather than the bare line, because callers fill the
        // path and an open line would not come out as a chevron.
        juce::PathStrokeType (0.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (p, chevron);
    }
    else if (name == "menu")
    {
        for (float y : { 0.0f, 2.0f, 4.0f })
            p.addRectangle (0.0f, y, 1.0f, 1.0f);
    }
    else if (name == "search")
    {
        // A magnifier: a ring with a handle (drawn turned by half a turn).
        p.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
        p.addEllipse (1.8f, 1.8f, 6.4f, 6.4f);
        // Even-odd filling leaves the inner ellipse empty. With non-zero winding both ellipses
        // would fill and the ring would become a solid disc.
        p.setUsingNonZeroWinding (false);
        juce::Path handle;
        handle.addRoundedRectangle (-5.5f, 4.0f, 6.0f, 2.2f, 1.0f);
        handle.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi * 0.25f, 0.0f, 5.0f));
        p.addPath (handle);
    }
    else if (name == "pinned")
    {
        // A push pin: a head, a collar and a needle.
        p.addRoundedRectangle (2.0f, 0.0f, 6.0f, 5.0f, 1.0f);
        p.addRectangle (0.0f, 5.0f, 10.0f, 1.5f);
        p.addTriangle (4.2f, 6.5f, 5.8f, 6.5f, 5.0f, 12.0f);
    }
    else if (name == "refresh")
    {
        // A circular arrow.
        juce::Path arc;
        // Angles run clockwise from twelve o'clock, so the arc leaves a gap of 0.7 radians at the
        // top, where the arrow head goes.
        arc.addCentredArc (5.0f, 5.0f, 4.0f, 4.0f, 0.0f, 0.4f, juce::MathConstants<float>::twoPi - 0.3f, true);
        juce::PathStrokeType (1.5f).createStrokedPath (p, arc);
        p.addTriangle (5.0f, -1.5f, 8.5f, 1.2f, 5.0f, 3.8f);
    }

    // An unknown name falls through to here and yields an empty path.
    return p;
}

//==============================================================================
ScriptWatchTable::TooltipInfo::TooltipInfo (juce::Component& ownerComponent, const juce::String& tooltipText,
                                            int column, int rowNumber, juce::Rectangle<int> area)
    : owner (ownerComponent), text (tooltipText), columnId (column), row (rowNumber), cellArea (area)
{
    // The object exists as soon as the mouse enters a cell, but paintOverChildren draws nothing
    // until the timer has set ready.
    startTimer (delayMs);
}

// Fires once per tooltip: it marks the box as ready, asks the owner to paint it and stops its own
// timer.
void ScriptWatchTable::TooltipInfo::timerCallback()
{
    ready = true;
    owner.repaint();
    stopTimer();
}

// Centres the box on the cell and puts it 3 pixels below a cell in the upper half of the owner, or
// 3 pixels above one in the lower half. For a cell at (100, 50) sized 80 x 20, an owner 400 high
// and a text 130 wide, t is 140, boxX is 97 + (86 - 140) / 2 = 70, boxY is 73 and the height is
// 26.
juce::Rectangle<int> ScriptWatchTable::TooltipInfo::getBoxArea (const juce::Font& font, juce::Rectangle<int> ownerBounds) const
{
    const auto x = cellArea.getX(), y = cellArea.getY(), w = cellArea.getWidth(), h = cellArea.getHeight();
    const auto t = juce::roundToInt (font.getStringWidthFloat (text)) + 10;
    const auto boxHeight = h + 6;

    auto boxX = (x - 3) + ((w + 6) - t) / 2;
    const auto boxY = y < ownerBounds.getHeight() / 2 ? y + h + 3 : y - h - 9;

    if (boxX + t > ownerBounds.getWidth())
        boxX = ownerBounds.getWidth() - 2 - t;

    // This runs after the right-edge correction so that the left edge wins: a box wider than the
    // owner starts at 2 and runs off to the right, keeping the start of the text visible.
    if (boxX < 0)
        boxX = 2;

    return { boxX, boxY, t, boxHeight };
}

//==============================================================================
juce::Font ScriptWatchTable::getCellFont() const
{
    // The size follows the row height, so zooming with the wheel scales the text too. mouseMove
    // measures with the same font that paintCell draws with.
    return juce::Font ("Consolas", (float) table.getRowHeight() * 0.7f, juce::Font::plain);
}

// Finds a button by its component name; the result is nullptr when none matches.
juce::Button* ScriptWatchTable::getButton (const juce::String& name)
{
    for (auto* b : { &refreshButton, &menuButton, &expandButton, &pinnedButton })
        if (b->getName() == name)
            return b;

    return nullptr;
}

void ScriptWatchTable::resized()
{
    table.getHeader().resizeAllColumnsToFit (getWidth());
    // The limit at 0 keeps the table from getting a negative height while the component is lower
    // than the bar.
    table.setBounds (0, 24, getWidth(), juce::jmax (0, getHeight() - 24));

    auto bar = getLocalBounds().removeFromTop (topBarHeight);
    // Keeps the left 24 pixels free for the magnifier that paint() draws there.
    bar.removeFromLeft (24);

    // Slots are cut from the right, so the first button listed ends up rightmost. Each 24 pixel
    // slot gives a button 18 pixels wide. The search field takes what remains and so has to come
    // last.
    for (auto* b : { &menuButton, &expandButton, &pinnedButton, &refreshButton })
        b->setBounds (bar.removeFromRight (buttonSlot).reduced (3));

    searchField.setBounds (bar);
}

void ScriptWatchTable::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff353535));
    g.fillRect (getLocalBounds().removeFromTop (25));
    g.setColour (juce::Colour (backgroundColour));
    g.fillRect (getLocalBounds().withTrimmedTop (25));

    auto icon = factory.createPath ("search");
    // The half turn moves the handle from the upper left to the lower right. It also shifts the
    // path away from its place, which the scaling after it corrects, so the two steps can't be
    // swapped.
    icon.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi));
    icon.scaleToFit (4.0f, 4.0f, 16.0f, 16.0f, true);
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.fillPath (icon);

    if (lines.isEmpty())
    {
        juce::String message;

        // The first matching reason wins, so the pinned filter is named even when there are no
        // roots at all or a search text is also set.
        if (config.showOnlyPinned)                message = "No pinned values";
        else if (roots.isEmpty())                 message = "No data values";
        else if (searchField.getText().isNotEmpty()) message = "No matching search results";
        else                                      message = "No data";

        g.setFont (LatoFonts::getRegular (13.0f));
        g.setColour (juce::Colours::white.withAlpha (0.4f));
        g.drawText (message, table.getBounds().removeFromTop (80), juce::Justification::centred);
    }
}

// The tooltip is drawn here because the table is a child component and would cover anything drawn
// in paint().
void ScriptWatchTable::paintOverChildren (juce::Graphics& g)
{
    if (tooltip == nullptr || ! tooltip->ready)
        return;

    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillRect (tooltip->cellArea);

    // Uses 70 percent of the box height, which is the cell height plus 6: a 20 pixel cell gives
    // 18.2. The box must be measured with the font that draws the text, or the text may not fit.
    const auto font = LatoFonts::getBold ((float) (tooltip->cellArea.getHeight() + 6) * 0.7f);
    const auto box = tooltip->getBoxArea (font, getLocalBounds()).toFloat();

    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawRoundedRectangle (box, 3.0f, 1.0f);
    g.setFont (font);
    g.drawText (tooltip->text, box, juce::Justification::centred);
}

int ScriptWatchTable::getNumRows()
{
    return lines.size();
}

// Pinned tint, stripe and selection are translucent layers painted over each other, so a row can
// show all three at once.
void ScriptWatchTable::paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected)
{
    if (auto* info = lines[rowNumber].get(); info != nullptr && isInList (*info, PinnedEntries))
    {
        g.setColour (juce::Colour (highlightColour).withAlpha (0.05f));
        g.fillAll();
    }

    if (rowNumber % 2 == 1)
    {
        g.setColour (juce::Colours::white.withAlpha (0.01f));
        g.fillAll();
    }

    if (rowIsSelected)
    {
        g.setColour (juce::Colour (highlightColour).withAlpha (0.1f));
        g.fillAll();
        g.setColour (juce::Colour (highlightColour));
        g.drawRect (0, 0, width - 1, height - 1, 1);
    }
}

void ScriptWatchTable::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    // The separator is drawn before the checks below, so a row without data still gets its line.
    g.setColour (juce::Colours::black.withAlpha (0.1f));
    g.drawHorizontalLine (0, 0.0f, (float) width);

    auto* provider = getProvider();
    auto* info = lines[rowNumber].get();

    if (getHolder() == nullptr || provider == nullptr || info == nullptr)
        return;

    const juce::Rectangle<int> cell (0, 0, width, height);

    // This cell has four looks: "R" for a root with children, a chevron for other entries with
    // children, a pin for a pinned entry without children and a dot for the rest. A pinned entry
    // that has children shows no pin here.
    if (columnId == ExpandColumn)
    {
        if (! info->children.isEmpty())
        {
            if (isRoot (*info))
            {
                g.setFont (LatoFonts::getBold (14.0f));
                g.setColour (juce::Colours::white.withAlpha (0.8f));
                g.drawText ("R", cell, juce::Justification::centred);
                return;
            }

            // The global setting overrides the state of the single entry, so the chevron points
            // down for both.
            const bool turned = info->expanded || config.expandEverything;
            auto p = factory.createPath ("expand");

            if (turned)
                p.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi));

            p.scaleToFit (7.0f, 7.0f, (float) width - 14.0f, (float) height - 14.0f, true);
            g.setColour (juce::Colours::white.withAlpha (turned ? 0.8f : 0.4f));
            g.fillPath (p);
        }
        else if (isInList (*info, PinnedEntries))
        {
            auto p = factory.createPath ("pinned");
            p.scaleToFit (3.0f, 3.0f, (float) width - 6.0f, (float) height - 6.0f, true);
            g.setColour (juce::Colours::white.withAlpha (0.8f));
            g.fillPath (p);
        }
        else
        {
            g.setColour (juce::Colours::white.withAlpha (0.3f));
            g.fillRect (juce::Rectangle<int> (3, 3).withCentre (cell.getCentre()));
        }

        return;
    }

    if (columnId == TypeColumn)
    {
        juce::Colour c;
        char letter = 0;
        // The provider fills in both the colour and the letter through references.
        provider->getColourAndLetterForType (info->type, c, letter);

        const auto square = juce::Rectangle<float> (18.0f, 18.0f).withCentre (cell.toFloat().getCentre());
        g.setColour (c.withSaturation (c.getSaturation() * 0.5f));
        g.fillRoundedRectangle (square, 5.0f);
        g.setColour (juce::Colours::white.withAlpha (0.4f));
        g.drawRoundedRectangle (square, 5.0f, 1.0f);
        g.setColour (juce::Colours::white);
        g.setFont (LatoFonts::getBold (14.0f));
        // The cast through uint8 keeps a letter above 127 from turning into a huge character code
        // where char is signed.
        g.drawText (juce::String::charToString ((juce::juce_wchar) (juce::uint8) letter), square, juce::Justification::centred);
        return;
    }

    // Only the value cell is highlighted after a change; the other text columns keep the normal
    // colour.
    const bool changed = columnId == ValueColumn && changedRows[rowNumber];
    g.setFont (getCellFont());
    g.setColour (changed ? juce::Colour (0xffffffdd) : juce::Colours::white.withAlpha (0.8f));
    g.drawText (getCellText (columnId, *info, false), 5, 0, width - 10, height, juce::Justification::centredLeft, true);
}

//==============================================================================
void ScriptWatchTable::mouseMove (const juce::MouseEvent& e)
{
    // Mouse events may come from a child component, so the position is converted to table
    // coordinates before any row or column lookup.
    const auto tablePos = e.getEventRelativeTo (&table).getPosition();
    const auto row = table.getRowContainingPosition (tablePos.x, tablePos.y);
    int column = 0;

    // Column ids start at 1, so 0 is left to mean that the mouse is over no cell.
    for (int id = 1; id <= ValueColumn; ++id)
        if (table.getCellPosition (id, row, true).contains (tablePos))
            column = id;

    // Staying within the same cell must keep the existing tooltip; a new one would restart the
    // delay with every small movement.
    if (tooltip != nullptr && tooltip->row == row && tooltip->columnId == column)
        return;

    tooltip.reset();
    repaint();

    auto* info = lines[row].get();

    if (info == nullptr || column == 0)
        return;

    const auto cellArea = table.getCellPosition (column, row, true);
    const auto text = getCellText (column, *info, true);

    // A tooltip is made only for text that is too long: in a cell 200 wide, anything over 170 gets
    // one. The cell area is relative to the table and is converted, as the box is painted in this
    // component's coordinates.
    if (getCellFont().getStringWidthFloat (text) > (float) (cellArea.getWidth() - tooltipMargin))
        tooltip = std::make_unique<TooltipInfo> (*this, text, column, row, getLocalArea (&table, cellArea));

    repaint();
}

void ScriptWatchTable::mouseExit (const juce::MouseEvent& e)
{
    // Leaving one child for another also ends up here, so the tooltip goes only once the mouse is
    // outside the whole component.
    if (! getLocalBounds().contains (e.getEventRelativeTo (this).getPosition()))
    {
        tooltip.reset();
        repaint();
    }
}

void ScriptWatchTable::mouseDown (const juce::MouseEvent& e)
{
    // Clicks on the header, the search field or the bar must not fold, select or open a menu for a
    // row.
    if (e.eventComponent == &table.getHeader() || table.getHeader().isParentOf (e.eventComponent))
        return;

    if (e.eventComponent == this || e.eventComponent == &searchField || searchField.isParentOf (e.eventComponent))
        return;

    const auto tablePos = e.getEventRelativeTo (&table).getPosition();
    const auto row = table.getRowContainingPosition (tablePos.x, tablePos.y);

    // The left 30 pixels act as the fold area for either mouse button, so no line menu opens
    // there.
    if (tablePos.x <= 29)
    {
        if (auto* info = lines[row].get())
        {
            // The state is flipped on the entry and also in the list of expanded entries, so the
            // two have to be changed together. The lines are then rebuilt to show or hide the
            // children.
            info->expanded = ! info->expanded;
            toggleInList (*info, ExpandedEntries);
            rebuildLines();
            repaint();
        }

        return;
    }

    if (e.mods.isRightButtonDown())
    {
        std::unique_ptr<juce::Component> popup;

        // The popup component is created before the menu because its existence decides whether
        // "View in popup" is enabled. It belongs to the row under the mouse, whereas the other
        // menu items work on the selection.
        if (auto* info = lines[row].get(); info != nullptr && info->source != nullptr)
            popup.reset (info->source->createPopupComponent (e, &table));

        // The look and feel is declared before the menu so that it is destroyed after it; the menu
        // refers to it without owning it.
        PopupLookAndFeel laf;
        auto m = createLineMenu (popup != nullptr);
        m.setLookAndFeel (&laf);
        const auto result = m.show();
        // Ownership of the popup moves along with the result. If another item was chosen, the
        // component is deleted when the call ends.
        performLineMenuAction (result, std::move (popup), { getWidth() / 2, e.getEventRelativeTo (this).y + 16 });
        return;
    }

    // A click on the empty space beyond the rows clears the selection.
    if (row < 0 || row >= lines.size())
        table.deselectAllRows();
}

// Ticks reflect only the first selected entry, even when several are selected. The two clear items
// depend on their lists and stay available without a selection.
juce::PopupMenu ScriptWatchTable::createLineMenu (bool hasPopupComponent) const
{
    const auto selection = getSelectedInfos();
    const bool hasSelection = ! selection.isEmpty();
    auto* first = selection.getFirst().get();

    juce::PopupMenu m;
    m.addItem (viewInPopup, "View in popup", hasPopupComponent);
    m.addItem (setAsRoot, "Set as root", hasSelection, first != nullptr && isRoot (*first));
    m.addSeparator();
    m.addItem (pinValue, "Pin value", hasSelection, first != nullptr && isInList (*first, PinnedEntries));
    m.addItem (clearPinned, "Clear all pinned values", hasEntries (PinnedEntries));
    m.addSeparator();
    m.addItem (logValueChanges, "Log value changes", hasSelection, first != nullptr && isInList (*first, LogEntries));
    m.addItem (clearLogged, "Clear all value changes", hasEntries (LogEntries));
    return m;
}

void ScriptWatchTable::performLineMenuAction (int result, std::unique_ptr<juce::Component> popup, juce::Point<int> popupPosition)
{
    // The selection is fetched before the cases below deselect the rows; afterwards it would come
    // back empty.
    const auto selection = getSelectedInfos();

    switch (result)
    {
        case setAsRoot:
            if (auto* first = selection.getFirst().get())
                toggleRoot (*first);
            break;

        case viewInPopup:
            // release() gives up ownership to popupFunction. Without such a function the popup
            // stays in the unique_ptr and is deleted.
            if (popupFunction && popup != nullptr)
                popupFunction (popup.release(), this, popupPosition);
            break;

        case clearLogged:
        case clearPinned:
            table.deselectAllRows();
            clearList (result == clearLogged ? LogEntries : PinnedEntries);
            break;

        case logValueChanges:
        case pinValue:
            table.deselectAllRows();

            // Each entry is toggled for itself, so in a mixed selection pinned entries lose their
            // pin while the others gain one.
            for (auto* info : selection)
                toggleInList (*info, result == logValueChanges ? LogEntries : PinnedEntries);

            rebuildLines();
            break;

        default:
            break;
    }
}

void ScriptWatchTable::mouseDoubleClick (const juce::MouseEvent& e)
{
    // With no selection getSelectedRow gives -1, and the null test then skips the callback.
    if (auto entry = getDebugInformation (table.getSelectedRow (0)))
        entry->doubleClickCallback (e, this);
}

void ScriptWatchTable::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Only the wheel with the command key held zooms, one pixel of row height per event and within
    // the two limits.
    if (! e.mods.isCommandDown())
        return;

    const auto delta = wheel.deltaY > 0.0f ? 1 : -1;
    table.setRowHeight (juce::jlimit (minRowHeight, maxRowHeight, table.getRowHeight() + delta));
}

bool ScriptWatchTable::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
        table.deselectAllRows();

    // Returns false even for escape, so the key press remains available to other handlers.
    return false;
}

//==============================================================================
void ScriptWatchTable::buttonClicked (juce::Button* b)
{
    if (b == &refreshButton)
    {
        rebuildTree();
    }
    else if (b == &expandButton)
    {
        toggleFlag (ExpandEverything);
    }
    else if (b == &pinnedButton)
    {
        // The pinned button keeps its own toggle state, which is copied into the flag, while the
        // expand button simply flips its flag.
        setFlag (ShowOnlyPinned, pinnedButton.getToggleState());
    }
    else if (b == &menuButton)
    {
        PopupLookAndFeel laf;
        auto m = createSettingsMenu();
        m.setLookAndFeel (&laf);
        performSettingsMenuAction (m.show());
    }
}

juce::PopupMenu ScriptWatchTable::createSettingsMenu() const
{
    juce::PopupMenu m;
    m.addSectionHeader ("Refresh Rate");

    juce::PopupMenu valueMenu, listMenu;

    // The rate itself serves as the menu id, so 500 ms has the id 500.
    for (auto rate : valueRates)
        valueMenu.addItem (rate, juce::String (rate) + " ms", true, rate == valueInterval);

    listMenu.addItem (onlyOnCompilation, "Only on compilation", true, listDivider == 0);

    for (auto rate : listRates)
    {
        const auto text = rate == 10000 ? juce::String ("10 seconds") : juce::String (rate) + " ms";
        // The id is the rate plus one, to keep it apart from the value rates. Rates shorter than
        // the value interval are disabled, because the list refreshes at a whole multiple of it.
        // With an interval of 500 and a divider of 4, the 2000 ms item is ticked.
        listMenu.addItem (rate + 1, text, valueInterval <= rate, listDivider != 0 && valueInterval * listDivider == rate);
    }

    m.addSubMenu ("Value Refresh rate", valueMenu);
    m.addSubMenu ("List refresh rate", listMenu);

    m.addSeparator();
    m.addSectionHeader ("Displayed Data Types");

    bool anyEnabled = false;

    for (auto& d : config.dataTypes)
    {
        m.addItem (dataTypeOffset + d.typeNumber, d.name, true, d.enabled);
        anyEnabled = anyEnabled || d.enabled;
    }

    m.addItem (toggleAllDataTypes, "Toggle all", true, anyEnabled);

    m.addSeparator();
    m.addSectionHeader ("Load / Save Configuration");
    m.addItem (resetSettings, "Reset view settings");
    m.addItem (exportSettings, "Export view settings");
    m.addItem (importSettings, "Import view settings");
    return m;
}

void ScriptWatchTable::performSettingsMenuAction (int result)
{
    // A dismissed menu returns 0 and changes nothing.
    if (result <= 0)
        return;

    // This must come before the range test below, which 80000 would also pass and be taken for
    // type number 10000.
    if (result == toggleAllDataTypes)
    {
        // Every flag is inverted, not set to a common value, so a mixed set stays mixed.
        for (auto& d : config.dataTypes)
            d.enabled = ! d.enabled;

        rebuildLines();
        return;
    }

    // The type number is the id minus the offset: 70003 switches type 3.
    if (result >= dataTypeOffset)
    {
        for (auto& d : config.dataTypes)
            if (d.typeNumber == result - dataTypeOffset)
                d.enabled = ! d.enabled;

        rebuildLines();
        return;
    }

    switch (result)
    {
        case exportSettings: showFileDialog (true); return;
        case importSettings: showFileDialog (false); return;
        case resetSettings:  restoreViewSettings ({}); return;
        default: break;
    }

    // A divider of 0 stands for refreshing the list only on compilation.
    if (result == onlyOnCompilation)
        listDivider = 0;
    else if (result >= 50 && result % 10 == 0)
        valueInterval = result;
    else if (result >= 50 && result % 10 == 1)
        listDivider = juce::roundToInt ((double) (result - 1) / (double) valueInterval);
    else
        return;

    restartRefreshTimer();
}

// The chooser is held in a member because launchAsync returns at once and the chooser has to
// outlive this call. The callbacks use a SafePointer, as the table may be deleted while the dialog
// is open.
void ScriptWatchTable::showFileDialog (bool save)
{
    if (save)
    {
        fileChooser = std::make_unique<juce::FileChooser> ("Save watch table configuration", juce::File(), "*.json");
        fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                      | juce::FileBrowserComponent::warnAboutOverwriting,
                                  [safe = juce::Component::SafePointer<ScriptWatchTable> (this)] (const juce::FileChooser& fc)
        {
            const auto f = fc.getResult();

            // A cancelled dialog gives an empty File, which must not be written to.
            if (safe != nullptr && f != juce::File())
                f.replaceWithText (safe->getViewSettingsText());
        });
    }
    else
    {
        fileChooser = std::make_unique<juce::FileChooser> ("Load watch table configuration", juce::File(), "*.json");
        fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                  [safe = juce::Component::SafePointer<ScriptWatchTable> (this)] (const juce::FileChooser& fc)
        {
            const auto f = fc.getResult();

            // This test also covers a cancelled dialog, since an empty File does not exist as a
            // file.
            if (safe != nullptr && f.existsAsFile())
                safe->restoreViewSettingsText (f.loadFileAsString());
        });
    }
}

} // namespace orvo
