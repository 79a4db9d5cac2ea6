/*
 * Shows parameter assignments as table rows with an invert button and two range sliders, drawn
 * either with the panel's own colours or with style sheets from a CSS root among its parents. A
 * subclass supplies the row data; initTable must run before the table has a model and columns.
 * Edits travel from a cell component through setRangeValue or setInverted to the data, and
 * refreshComponentForCell brings the data back into the cells without notifying. Style sheets are
 * looked up when needed, and a null sheet selects the plain drawing. The CSS look-and-feel is made
 * on the first cell refresh.
 */
#include "ui/floating_tiles/panels/TableFloatingTileBase.h"

#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/css/Renderer.h"
#include "ui/data_editors/LatoFonts.h"

namespace orvo
{

using namespace simple_css;

namespace
{
    // Each state is a separate bit, so states can be added: hover, active and selected together
    // give 56.
    constexpr int hoverState = 8;
    constexpr int activeState = 16;
    constexpr int selectedState = 32;

    int getWidthForText (StyleSheet::Ptr sheet, const juce::String& text)
    {
        // Without a sheet the width is 0, which callers can pass on because column widths are
        // limited from below.
        return sheet != nullptr ? juce::roundToInt (sheet->getAreaForText (text, PseudoState (0, PseudoElementType::None)).getWidth()) : 0;
    }

    /** The header clamps a width to the column's limits, and the value columns are
        added with fixed limits, so a new fixed width needs the column added again
        in the same place. */
    void setFixedColumnWidth (juce::TableHeaderComponent& header, int columnId, int width)
    {
        // A missing or empty measurement must not produce a column of zero width.
        width = juce::jmax (1, width);

        // Skips the remove and add when nothing changes, as this runs for several columns on every
        // resize.
        if (header.getColumnWidth (columnId) == width)
            return;

        const auto name = header.getColumnName (columnId);
        // Counts hidden columns too, since addColumn takes its insert position among all columns.
        const auto index = header.getIndexOfColumnId (columnId, false);
        // The sort state belongs to the column and is lost when it is removed, so it is read
        // beforehand and set again afterwards.
        const auto sortId = header.getSortColumnId();
        const auto forwards = header.isSortedForwards();
        // initTable adds the index column with the visible flag alone; adding it again must not
        // make it sortable or draggable.
        const auto flags = columnId == TableFloatingTileBase::IndexColumn ? (int) juce::TableHeaderComponent::visible
                                                                          : (int) juce::TableHeaderComponent::defaultFlags;

        header.removeColumn (columnId);
        // Minimum and maximum equal the width, which keeps the header from stretching the column.
        header.addColumn (name, columnId, width, width, width, flags, index);

        if (sortId == columnId)
            header.setSortColumnId (sortId, forwards);
    }
}

//==============================================================================
void TableFloatingTileBase::ValueSliderColumn::RangeSlider::mouseDown (const juce::MouseEvent& e)
{
    // The slider gets the click only if the modifier handler did not consume it; otherwise a
    // modifier click would also start a drag.
    if (! onModifierMouseDown (e, false, true))
        juce::Slider::mouseDown (e);
}

void TableFloatingTileBase::ValueSliderColumn::RangeSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! onModifierMouseDown (e, true, true))
        juce::Slider::mouseDoubleClick (e);
}

TableFloatingTileBase::ValueSliderColumn::ValueSliderColumn (TableFloatingTileBase& owner)
    : table (owner),
      slider (std::make_unique<RangeSlider>())
{
    lookAndFeel.setAllFonts (table.getTableFont());

    addAndMakeVisible (*slider);
    slider->setSliderStyle (juce::Slider::LinearBar);
    slider->setTextBoxStyle (juce::Slider::TextBoxLeft, false, 80, 20);
    slider->setLookAndFeel (&lookAndFeel);
    // refreshComponentForCell replaces the background, thumb and text colours set here each time
    // the cell is refreshed.
    slider->setColour (juce::Slider::backgroundColourId, juce::Colour (0x38ffffff));
    slider->setColour (juce::Slider::thumbColourId, juce::Colour (0xff90ffb1));
    slider->setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::black);
    slider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x38ffffff));
    slider->setColour (juce::Slider::textBoxTextColourId, juce::Colours::black);
    slider->addListener (this);
}

TableFloatingTileBase::ValueSliderColumn::~ValueSliderColumn()
{
    // Components do not own their look-and-feel. The slider has to let go of it before the cell's
    // members are destroyed.
    slider->removeListener (this);
    slider->setLookAndFeel (nullptr);
}

void TableFloatingTileBase::ValueSliderColumn::resized()
{
    slider->setBounds (getLocalBounds().reduced (1));
}

void TableFloatingTileBase::ValueSliderColumn::sliderValueChanged (juce::Slider* s)
{
    // The table decides which value holds: it stores the new limit or answers with the opposite
    // one.
    const auto result = table.setRangeValue (row, columnId, s->getValue());

    // A minimum dragged onto the maximum (or the reverse) snaps back to that limit.
    if (result != s->getValue())
        s->setValue (result, juce::dontSendNotification);
}

//==============================================================================
TableFloatingTileBase::InvertedButton::InvertedButton (TableFloatingTileBase& owner)
    : button (std::make_unique<juce::TextButton> ("Inverted")),
      table (owner)
{
    lookAndFeel.setAllFonts (table.getTableFont());

    addAndMakeVisible (*button);
    button->setLookAndFeel (&lookAndFeel);
    button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    button->setTooltip ("Invert the range of the macro control for this parameter.");
    button->setColour (juce::TextButton::buttonColourId, juce::Colour (0x88000000));
    button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x88ffffff));
    button->setColour (juce::TextButton::textColourOnId, juce::Colour (0xaa000000));
    button->setColour (juce::TextButton::textColourOffId, juce::Colour (0x99ffffff));
    // The button flips its state before it calls the listener, so buttonClicked reads the new
    // state.
    button->setClickingTogglesState (true);
    button->addListener (this);
}

TableFloatingTileBase::InvertedButton::~InvertedButton()
{
    button->removeListener (this);
    button->setLookAndFeel (nullptr);
}

void TableFloatingTileBase::InvertedButton::resized()
{
    button->setBounds (getLocalBounds().reduced (1));
}

void TableFloatingTileBase::InvertedButton::buttonClicked (juce::Button* b)
{
    const auto on = b->getToggleState();
    // The text follows the state by hand here and in refreshComponentForCell, because setting the
    // state there sends no click.
    b->setButtonText (on ? "Inverted" : "Normal");
    table.setInverted (row, on);
}

//==============================================================================
TableFloatingTileBase::TableFloatingTileBase (FloatingTile* parentTile)
    : FloatingTileContent (parentTile),
      font (LatoFonts::getRegular (13.0f))
{
}

TableFloatingTileBase::~TableFloatingTileBase()
{
    // The header uses a look-and-feel that this object owns, and the table calls this object as
    // its model, so both links are cut before the members go.
    table.getHeader().setLookAndFeel (nullptr);
    table.setModel (nullptr);
}

void TableFloatingTileBase::initTable()
{
    addAndMakeVisible (table);
    // From here on the table asks this object for its rows and cells.
    table.setModel (this);

    textColour = juce::Colours::white.withAlpha (0.5f);

    setDefaultPanelColour (bgColour, juce::Colours::transparentBlack);

    // The qualified name is needed because the member textColour, a juce::Colour, hides the base
    // class's colour id.
    for (int c : { (int) itemColour1, (int) itemColour2, (int) itemColour3, (int) FloatingTileContent::textColour })
        setDefaultPanelColour (c, juce::Colours::white.withAlpha (0.5f));

    table.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    table.setOutlineThickness (0);
    table.setMultipleSelectionEnabled (false);
    table.getViewport()->setScrollBarsShown (true, false, true, false);

    headerLookAndFeel = std::make_unique<TableHeaderLookAndFeel>();
    auto& header = table.getHeader();
    header.setLookAndFeel (headerLookAndFeel.get());
    header.setSize (getWidth(), headerHeight);
    // The header takes no mouse input, so columns cannot be sorted, dragged or resized by hand.
    header.setInterceptsMouseClicks (false, false);

    const auto indexName = getIndexName();
    // Leaves 20 pixels beside the name: a text 40 pixels wide gives a column of 60.
    const auto indexWidth = (int) (font.getStringWidthFloat (indexName) + 20.0f);

    // The order of these calls matters: resized() addresses the columns by visible position, with
    // 0 for the index, 2 for the invert buttons and 3 and 4 for the limits.
    header.addColumn (indexName, IndexColumn, indexWidth, minColumnWidth, -1, juce::TableHeaderComponent::visible);
    header.addColumn ("Parameter", ParameterColumn, defaultColumnWidth, minColumnWidth, -1);
    // The last three columns have equal minimum and maximum widths, so stretching the header to
    // fit only affects the first two, whose maximum of -1 means no limit.
    header.addColumn ("Inverted", InvertedColumn, defaultColumnWidth, defaultColumnWidth, defaultColumnWidth);
    header.addColumn ("Min", MinColumn, defaultColumnWidth, defaultColumnWidth, defaultColumnWidth);
    header.addColumn ("Max", MaxColumn, defaultColumnWidth, defaultColumnWidth, defaultColumnWidth);
    header.setStretchToFitActive (true);
}

void TableFloatingTileBase::restoreFromObject (const juce::var& object)
{
    FloatingTileContent::restoreFromObject (object);

    // The colours and the font are copied into members that painting and cell refreshes read, so a
    // restore has to finish these copies before it updates the table.
    table.setColour (juce::ListBox::backgroundColourId, getPanelColour (bgColour));
    itemColour = getPanelColour (itemColour1);
    textColour = getPanelColour (FloatingTileContent::textColour);
    font = getFont();

    // Null until initTable has run, so a restore before that only keeps the values.
    if (headerLookAndFeel != nullptr)
    {
        headerLookAndFeel->headerFont = font;
        headerLookAndFeel->headerBackgroundColour = getPanelColour (itemColour1);
        headerLookAndFeel->headerTextColour = getPanelColour (FloatingTileContent::textColour);
    }

    table.updateContent();
    repaint();
}

//==============================================================================
CSSRootComponent* TableFloatingTileBase::getRoot()
{
    // Depends on the parent chain, so the result is null as long as no CSS root is above this
    // panel.
    return CSSRootComponent::findInParents (this);
}

StyleSheet::Ptr TableFloatingTileBase::getSheet (const juce::String& selector)
{
    // A sheet that is not null therefore implies a root, and the painting methods use getRoot()
    // unchecked after testing the sheet.
    if (auto* root = getRoot())
        return root->css.getWithAllStates (this, Selector (selector));

    return nullptr;
}

// Returns the value the slider should show. With a range of 0.2 to 0.8, a minimum of 0.5 is stored
// and returned, while 0.9 returns 0.8 and stores nothing. Equal limits are refused too, so an edit
// cannot make the range empty or reversed.
double TableFloatingTileBase::setRangeValue (int row, int columnId, double newValue)
{
    // A cell can outlive its row; its value is then passed back without touching the data.
    if (! indexIsValid (row))
        return newValue;

    auto range = getParameterRange (row);

    if (columnId == MinColumn)
    {
        if (newValue >= range.end)
            return range.end;

        range.start = newValue;
    }
    else if (columnId == MaxColumn)
    {
        if (newValue <= range.start)
            return range.start;

        range.end = newValue;
    }
    else
    {
        return newValue;
    }

    setParameterRange (row, range);
    return newValue;
}

//==============================================================================
void TableFloatingTileBase::paint (juce::Graphics& g)
{
    // Set on the first cell refresh that finds a root; until then the panel has no styled
    // background.
    if (cssLookAndFeel == nullptr)
        return;

    if (auto sheet = getSheet ("table"))
    {
        auto* root = getRoot();
        Renderer r (this, root->stateWatcher);
        const auto state = Renderer::getPseudoClassFromComponent (this);
        r.setPseudoClassState (state);
        root->stateWatcher.checkChanges (ComponentTarget (this, -1, getLocalBounds()), sheet, state);
        r.drawBackground (g, getLocalBounds().toFloat(), sheet);
    }
}

void TableFloatingTileBase::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected)
{
    if (auto sheet = getSheet ("tr"))
    {
        int state = 0;
        const auto mouseRow = table.getRowContainingPosition (getMouseXYRelative().x, table.getLocalPoint (this, getMouseXYRelative()).y);

        // Hover gives 8 and hover with a pressed button 24; selection adds 32 to either or stands
        // alone.
        if (mouseRow == row && isMouseOver (true))
            state = juce::ModifierKeys::getCurrentModifiers().isAnyMouseButtonDown() ? hoverState + activeState : hoverState;

        if (selected)
            state += selectedState;

        Renderer r (&table, getRoot()->stateWatcher, row);
        r.setPseudoClassState (state, true);
        r.drawBackground (g, { 0.0f, 0.0f, (float) width, (float) height }, sheet);
        return;
    }

    if (selected)
        g.fillAll (juce::Colour (0x33ffffff));
}

void TableFloatingTileBase::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected)
{
    const auto text = getCellText (row, columnId);

    // With a sheet, both the background and the text come from CSS and the panel's font and text
    // colour are ignored.
    if (auto sheet = getSheet ("td"))
    {
        Renderer r (&table, getRoot()->stateWatcher, row);
        r.setPseudoClassState (Renderer::getPseudoClassFromComponent (this) + (selected ? selectedState : 0), true);
        const juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);
        r.drawBackground (g, area, sheet);
        r.renderText (g, area, text, sheet);
        return;
    }

    g.setColour (textColour);
    g.setFont (font);
    // Starts 2 pixels in and ends 2 pixels before the right edge, so texts of neighbouring columns
    // do not touch.
    g.drawText (text, 2, 0, width - 4, height, juce::Justification::centredLeft, true);
}

// The table hands over the component it used for this cell before, perhaps for another row, and
// takes ownership of the one returned. So a component that fits is reused and any other is deleted
// here, and everything that depends on the row has to be set on every call, not only on creation.
juce::Component* TableFloatingTileBase::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    auto* root = getRoot();

    // Done here and not in the constructor because a root can be found only once the panel has
    // parents. It runs a single time, before the first cell component is made.
    if (! cellsInitialised)
    {
        cellsInitialised = true;

        if (root != nullptr)
        {
            cssLookAndFeel = std::make_unique<StyleSheetLookAndFeel> (*root);
            // Without a "th" rule the header keeps its plain look even under a CSS root.
            table.getHeader().setLookAndFeel (getSheet ("th") != nullptr ? static_cast<juce::LookAndFeel*> (cssLookAndFeel.get())
                                                                         : headerLookAndFeel.get());
        }
    }

    if (columnId == MinColumn || columnId == MaxColumn)
    {
        // Null both for a missing component and for one of another type; deleting null does
        // nothing.
        auto* c = dynamic_cast<ValueSliderColumn*> (existing);

        if (c == nullptr)
        {
            delete existing;
            c = new ValueSliderColumn (*this);

            // A styled slider draws its value through the sheet, so the text box and its outline
            // are removed.
            if (cssLookAndFeel != nullptr && getSheet (".range-slider") != nullptr)
            {
                ComponentStyleProperties::writeSelectorsToProperties (*c->slider, { ".range-slider" });
                c->slider->setLookAndFeel (cssLookAndFeel.get());
                c->slider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
                c->slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            }
        }

        auto& s = *c->slider;
        const auto full = getFullRange (row);
        const auto range = getParameterRange (row);

        // Alt-click returns a limit to its end of the full range: the maximum to full.end, the
        // minimum to full.start.
        s.setDoubleClickReturnValue (true, columnId == MaxColumn ? full.end : full.start, juce::ModifierKeys::altModifier);
        s.setColour (juce::Slider::backgroundColourId, juce::Colours::transparentBlack);
        s.setColour (juce::Slider::thumbColourId, itemColour);
        s.setColour (juce::Slider::textBoxTextColourId, textColour);

        // Set on each refresh, so that an edit in a reused cell is written to the row now shown.
        c->row = row;
        c->columnId = columnId;

        // The range comes before the value because a slider limits its value to the current range:
        // with 0 to 1 left from another row, a value of 400 would become 1.
        s.setNormalisableRange (full);
        // Filling the cell must not count as an edit, which would write the value back through
        // setRangeValue.
        s.setValue (columnId == MaxColumn ? range.end : range.start, juce::dontSendNotification);

        // Both functions capture the converter by value, so they do not depend on this local after
        // the call.
        const auto converter = getValueToTextConverter (row);
        s.textFromValueFunction = [converter] (double v) { return converter.getTextForValue (v); };
        s.valueFromTextFunction = [converter] (const juce::String& t) { return converter.getValueForText (t); };
        // The text written by setValue still came from the previous row's functions.
        s.updateText();

        return c;
    }

    if (columnId == InvertedColumn)
    {
        auto* b = dynamic_cast<InvertedButton*> (existing);

        if (b == nullptr)
        {
            delete existing;
            b = new InvertedButton (*this);

            if (cssLookAndFeel != nullptr && getSheet ("button") != nullptr)
                b->button->setLookAndFeel (cssLookAndFeel.get());
        }

        auto& button = *b->button;
        button.setColour (juce::TextButton::buttonOnColourId, itemColour);
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button.setColour (juce::TextButton::textColourOnId, textColour);
        button.setColour (juce::TextButton::textColourOffId, textColour);

        const auto inverted = isInverted (row);
        // A notification would call setInverted while the cell is only being filled.
        button.setToggleState (inverted, juce::dontSendNotification);
        button.setButtonText (inverted ? "Inverted" : "Normal");
        b->row = row;

        return b;
    }

    // The remaining columns have no component; paintCell draws them.
    delete existing;
    return nullptr;
}

void TableFloatingTileBase::deleteKeyPressed (int lastRowSelected)
{
    // The key can arrive with no valid row selected; the data is then left alone.
    if (indexIsValid (lastRowSelected))
        removeAssignment (lastRowSelected);

    // Removing a row moves the later ones up, so the cells have to be assigned to their rows
    // again.
    table.updateContent();
    repaint();
}

void TableFloatingTileBase::resized()
{
    if (auto* root = getRoot())
    {
        auto& header = table.getHeader();
        const auto th = getSheet ("th");

        if (th != nullptr)
        {
            root->stateWatcher.registerComponent (&header);
            header.repaint();

            // Starts at 2 to leave out the index and parameter columns. Replacing a column keeps
            // its position, so the loop can go on by index.
            for (int i = 2; i < header.getNumColumns (true); ++i)
            {
                const auto id = header.getColumnIdOfIndex (i, true);
                setFixedColumnWidth (header, id, getWidthForText (th, header.getColumnName (id)));
            }
        }

        if (auto td = getSheet ("td"))
        {
            // One capital letter stands in for a line of text and gives every row the same height.
            table.setRowHeight (juce::roundToInt (td->getAreaForText ("M", PseudoState (0, PseudoElementType::None)).getHeight()));

            const auto firstId = header.getColumnIdOfIndex (0, true);
            // The first column becomes as wide as its widest text, header included: a header of 40
            // and cells of 25 and 60 give 60. Without a "th" sheet the header counts as 0.
            auto w = getWidthForText (th, header.getColumnName (firstId));

            for (int r = 0; r < numRows; ++r)
                w = juce::jmax (w, getWidthForText (td, getCellText (r, firstId)));

            header.setColumnWidth (firstId, w);
        }

        // Only ever widens, and must follow the header loop, which sets the columns back to the
        // width of their names. With a name 40 wide, a CSS width of 120 gives 120 and one of 30
        // leaves 40.
        auto widenColumn = [&] (StyleSheet::Ptr sheet, int visibleIndex)
        {
            if (sheet == nullptr || visibleIndex >= header.getNumColumns (true))
                return;

            const auto id = header.getColumnIdOfIndex (visibleIndex, true);
            const auto w = juce::roundToInt (sheet->getPixelValue (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), 10.0f),
                                                                   PropertyKey ("width", PseudoState (0, PseudoElementType::None))));

            if (w > header.getColumnWidth (id))
                setFixedColumnWidth (header, id, w);
        };

        widenColumn (getSheet ("button"), 2);
        widenColumn (getSheet (".range-slider"), 3);
        widenColumn (getSheet (".range-slider"), 4);

        if (auto tableSheet = getSheet ("table"))
        {
            auto area = getLocalBounds().toFloat();
            // The margin is taken off first and the padding from what is left. Only the inner
            // table shrinks; paint() still fills the whole panel with the "table" background.
            area = tableSheet->getPositionedArea (area, PropertyKey ("margin", PseudoState (0, PseudoElementType::None)));
            area = tableSheet->getPositionedArea (area, PropertyKey ("padding", PseudoState (0, PseudoElementType::None)));
            table.setBounds (area.toNearestInt());
            return;
        }
    }

    // Used when there is no root or no "table" rule; column widths set above still apply.
    table.setBounds (getLocalBounds());
}

} // namespace orvo
