/*
 * Shows a list of expansion names and tells the browser which name was clicked. The component is
 * its own list box model, and names is the shared state: painting, clicks and selection look rows
 * up in it. setExpansions() therefore replaces the names and updates the list box before it works
 * out which row to select.
 */
#include "ui/controls/preset_browser/PresetBrowserExpansionColumn.h"

#include "ui/controls/preset_browser/PresetBrowser.h"

namespace orvo
{

PresetBrowserExpansionColumn::PresetBrowserExpansionColumn (PresetBrowser* b)
    : PresetBrowserChildComponentBase (b)
{
    listBox.setRowHeight (PresetBrowser::rowHeight);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    listBox.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    listBox.setModel (this);
    addAndMakeVisible (listBox);
}

PresetBrowserExpansionColumn::~PresetBrowserExpansionColumn()
{
    // The list box points back at this object, so the link is cut before destruction goes on.
    listBox.setModel (nullptr);
}

void PresetBrowserExpansionColumn::setExpansions (const juce::StringArray& newNames, const juce::String& selectedName)
{
    // An unchanged list skips the rebuild, but the selection below is still brought into line.
    if (newNames != names)
    {
        names = newNames;
        listBox.updateContent();
        repaint();
    }

    // An empty or unknown name gives -1, which clears the selection: with names A and B, "B"
    // selects row 1 and "C" deselects.
    const auto row = selectedName.isEmpty() ? -1 : names.indexOf (selectedName);

    if (row == listBox.getSelectedRow())
        return;

    if (row >= 0)
        listBox.selectRow (row, false, true);
    else
        listBox.deselectAllRows();
}

juce::String PresetBrowserExpansionColumn::getSelectedName() const
{
    // With no selection the row is -1, and StringArray returns an empty string for an index out of
    // range.
    return names[listBox.getSelectedRow()];
}

int PresetBrowserExpansionColumn::getNumRows()
{
    return names.size();
}

void PresetBrowserExpansionColumn::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (! juce::isPositiveAndBelow (row, names.size()))
        return;

    // The area leaves one pixel free above and below, so a row 30 high is drawn from y 1 to 29.
    getPresetBrowserLookAndFeel().drawPresetBrowserListItem (g, *this, columnIndex, row, names[row],
                                                             { 0, 1, width, height - 2 }, selected, false, false);
}

void PresetBrowserExpansionColumn::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (auto* b = getPresetBrowser())
        if (juce::isPositiveAndBelow (row, names.size()))
            b->expansionClicked (names[row]);
}

void PresetBrowserExpansionColumn::paint (juce::Graphics& g)
{
    getPresetBrowserLookAndFeel().drawPresetBrowserColumnBackground (g, *this, getWidth(), getHeight(), listBox.getBounds(),
                                                                     names.isEmpty() ? juce::String (emptyText) : juce::String());
}

void PresetBrowserExpansionColumn::resized()
{
    listBox.setBounds (getLocalBounds().reduced (2));
}

} // namespace orvo
