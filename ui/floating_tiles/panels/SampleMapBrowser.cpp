/*
 * Turns a flat list of sample maps into a tree and shows it as side-by-side list boxes, one for
 * each level of depth. restoreFromObject reads the list, and rebuildColumns merges shared folders
 * into a tree and gives its root to the first new column. From then on a click drives everything:
 * the list box model reports its column and row to itemClicked, which moves the clicked subtree
 * into the next column and sends the id on. The columns hold juce::ValueTree handles to the same
 * nodes, not copies. rebuildColumns appends, so clearColumns has to run first when the old columns
 * should go.
 */
#include "ui/floating_tiles/panels/SampleMapBrowser.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTilePopup.h"
#include "ui/floating_tiles/ScriptInterfaceQueries.h"

#include <map>
#include <vector>

namespace orvo
{

namespace
{
    // The first three are node types of the tree; "Name" is the property a row paints. "ID" serves
    // both as a key of the list entries and as a tree property, so renaming it, or "Columns",
    // would make stored lists unreadable.
    const juce::Identifier columnDataType ("ColumnData");
    const juce::Identifier sampleMapType ("SampleMap");
    const juce::Identifier directoryType ("Directory");
    const juce::Identifier nameId ("Name");
    const juce::Identifier idId ("ID");
    const juce::Identifier columnsId ("Columns");
}

//==============================================================================
SampleMapBrowser::SampleMapBrowser (FloatingTile* parentTile)
    : FloatingTileContent (parentTile)
{
    setDefaultPanelColour (bgColour, juce::Colours::black.withAlpha (0.97f));
    setDefaultPanelColour (itemColour1, juce::Colour (0xff90ffb1));
}

SampleMapBrowser::~SampleMapBrowser() = default;

juce::Identifier SampleMapBrowser::getDefaultPropertyId (int index) const
{
    // Own ids are answered first, ids past the end give nothing, and what remains belongs to the
    // base class.
    switch (index)
    {
        case SamplerId:  return "SamplerId";
        case SampleList: return "SampleList";
        default:         break;
    }

    if (index >= numSpecialPanelIds)
        return {};

    return FloatingTileContent::getDefaultPropertyId (index);
}

juce::var SampleMapBrowser::getDefaultValue (int index) const
{
    switch (index)
    {
        case SamplerId:  return juce::String();
        // An empty list, so a layout without this key shows no columns.
        case SampleList: return juce::Array<juce::var>();
        default:         break;
    }

    if (index >= numSpecialPanelIds)
        return {};

    return FloatingTileContent::getDefaultValue (index);
}

juce::var SampleMapBrowser::storeToObject() const
{
    auto obj = FloatingTileContent::storeToObject();
    storeProperty (obj, SamplerId, samplerId, {});
    storeProperty (obj, SampleList, juce::var (sampleList), {});
    return obj;
}

void SampleMapBrowser::restoreFromObject (const juce::var& object)
{
    FloatingTileContent::restoreFromObject (object);

    samplerId = getPropertyWithDefault (object, SamplerId).toString();

    const auto list = getPropertyWithDefault (object, SampleList);
    // Anything but an array counts as an empty list. The local var keeps the array alive while it
    // is copied.
    sampleList = list.isArray() ? *list.getArray() : juce::Array<juce::var>();

    clearColumns();

    // Layout JSON comes from projects and presets: a malformed list shows an empty browser
    // instead of throwing out of the layout's restore.
    try
    {
        rebuildColumns();
    }
    catch (const juce::String&)
    {
        // sampleList keeps the rejected entries, so storing the panel writes them back unchanged.
        clearColumns();
    }
}

//==============================================================================
void SampleMapBrowser::clearColumns()
{
    // Deletes the column components, as the array owns them.
    columns.clear();
    columnData = {};
}

// Example: "A", then Columns ["Drums", "Kick"], then ["Drums", "Snare"]. The nodes become 0 root,
// 1 A, 2 Drums, 3 Kick; the last entry finds Drums at 2 and adds only Snare as 4. The root then
// has the rows A and Drums, and two columns are made.
void SampleMapBrowser::rebuildColumns()
{
    juce::ValueTree root (columnDataType);
    int numColumns = 0;

    // The first child of each name, per folder (by its index in nodes): looking the name up
    // among the folder's children takes time that grows with the square of a large folder.
    std::vector<juce::ValueTree> nodes { root };
    std::map<std::pair<size_t, juce::String>, size_t> firstChildNamed;

    // Returns the index of the new node, which stays valid when the vector grows. emplace does not
    // overwrite, so with equal names in one folder the first child remains the one that is found.
    auto append = [&] (size_t parent, juce::ValueTree child, const juce::String& name)
    {
        nodes[parent].appendChild (child, nullptr);
        nodes.push_back (child);
        firstChildNamed.emplace (std::make_pair (parent, name), nodes.size() - 1);
        return nodes.size() - 1;
    };

    for (const auto& entry : sampleList)
    {
        if (entry.isString())
        {
            juce::ValueTree map (sampleMapType);
            map.setProperty (nameId, entry, nullptr);
            map.setProperty (idId, entry, nullptr);
            // Texts are added without a lookup, so a repeated text gives a second row.
            append (0, map, entry.toString());
            numColumns = juce::jmax (numColumns, 1);
            continue;
        }

        // Other values, such as numbers, are skipped silently; only an object with bad fields
        // rejects the whole list.
        if (! entry.isObject() || entry.isArray())
            continue;

        const auto path = entry[columnsId];
        const auto id = entry[idId];

        // A path of 100 texts passes and one of 101 throws. An empty path passes too, but adds
        // nothing because the loop below never runs.
        if (! path.isArray() || ! id.isString() || path.size() > maxNumColumns)
            throw juce::String (invalidDataMessage);

        const auto& texts = *path.getArray();
        numColumns = juce::jmax (numColumns, texts.size());

        size_t current = 0;

        for (int i = 0; i < texts.size(); ++i)
        {
            const auto name = texts.getReference (i).toString();
            const auto existing = firstChildNamed.find (std::make_pair (current, name));

            // A known name is entered, not added again. If the last text is already known, the
            // entry adds no node and its id is dropped in favour of the first one.
            if (existing != firstChildNamed.end())
            {
                current = existing->second;
                continue;
            }

            // Only the last text becomes a map with an id; the ones before it are folders.
            const bool isLast = i == texts.size() - 1;
            juce::ValueTree item (isLast ? sampleMapType : directoryType);
            item.setProperty (nameId, name, nullptr);

            if (isLast)
                item.setProperty (idId, id, nullptr);

            current = append (current, item, name);
        }
    }

    // Set only after the whole list was accepted, so a throw leaves the previous tree and columns
    // in place.
    columnData = root;

    if (numColumns == 0)
        return;

    // Each column is given its position in the full array, because itemClicked uses that number to
    // find the column and its right neighbour.
    const auto firstNew = columns.size();

    for (int i = 0; i < numColumns; ++i)
        addAndMakeVisible (columns.add (new Column (*this, firstNew + i)));

    // The other new columns stay empty until a click fills them.
    columns[firstNew]->model.setTree (columnData);
    columns[firstNew]->listBox.updateContent();
    // New columns have no bounds yet, and adding them does not trigger a layout.
    resized();
}

void SampleMapBrowser::resized()
{
    if (columns.isEmpty())
        return;

    // Example: a width of 610 with two columns gives 305 each, so they start at 3 and 308 and are
    // 299 wide. The early return also prevents a division by zero.
    const auto columnWidth = getWidth() / columns.size();
    // Turns a negative size into 0 when the panel is smaller than the margins.
    auto atLeastOne = [] (int v) { return v < 1 ? 0 : v; };

    for (int i = 0; i < columns.size(); ++i)
        columns[i]->setBounds (3 + i * columnWidth, 3, atLeastOne (columnWidth - 6), atLeastOne (getHeight() - 6));
}

void SampleMapBrowser::itemClicked (int columnIndex, int row)
{
    // juce::OwnedArray returns null for an index out of range. That covers an unknown column here
    // and the missing neighbour of the last column below.
    auto* column = columns[columnIndex];

    if (column == nullptr)
        return;

    // A row without a child gives an invalid tree, which empties the next column and yields a void
    // id.
    const auto item = column->model.getTree().getChild (row);

    if (auto* next = columns[columnIndex + 1])
    {
        next->model.setTree (item);
        next->listBox.updateContent();
        // Two folders can have the same number of rows, so the new names need an explicit repaint.
        next->listBox.repaint();
    }

    const auto id = item.getProperty (idId);

    // Inside a popup the value goes to the control the popup belongs to; otherwise to the
    // control that shows the browser's tile.
    juce::Component* receiver = nullptr;

    if (auto* popup = findParentComponentOfClass<FloatingTilePopup>())
        receiver = popup->getAttachedComponent();
    else
        receiver = getParentTile();

    if (receiver != nullptr)
        ScriptInterfaceQueries::sendValueToScriptControl (*receiver, id);
}

//==============================================================================
SampleMapBrowser::ColumnListBoxModel::ColumnListBoxModel (SampleMapBrowser& parentBrowser, int index)
    : font (LatoFonts::getBold (14.0f)),
      browser (parentBrowser),
      columnIndex (index)
{
}

void SampleMapBrowser::ColumnListBoxModel::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // A list box may ask for rows past the end of the data.
    if (rowNumber >= getNumRows())
        return;

    // Leaves one pixel free above and below, so a 30 pixel row has a 28 pixel box.
    const juce::Rectangle<int> area (0, 1, width, height - 2);

    // The colour for unselected rows has zero alpha and leaves the column's background visible.
    g.setColour (rowIsSelected ? highlightColour.withAlpha (0.3f) : juce::Colour (0x00222222));
    g.fillRect (area);

    if (rowIsSelected)
    {
        g.setColour (juce::Colours::white.withAlpha (0.4f));
        g.drawRect (area, 1);
    }

    g.setColour (juce::Colours::white);
    g.setFont (font.withHeight (16.0f));
    g.drawText (columnTree.getChild (rowNumber).getProperty (nameId).toString(), 10, 0, juce::jmax (0, width - 20), height,
                juce::Justification::centredLeft, true);
}

void SampleMapBrowser::ColumnListBoxModel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    // Only clicks get here. Moving the selection with the arrow keys neither fills the next column
    // nor sends a value.
    browser.itemClicked (columnIndex, row);
}

// The list box keeps a pointer to the model, so the model is declared before it and destroyed
// after it.
SampleMapBrowser::Column::Column (SampleMapBrowser& parentBrowser, int index)
    : model (parentBrowser, index),
      listBox ({}, &model)
{
    addAndMakeVisible (listBox);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colours::white.withAlpha (0.15f));
    listBox.setRowHeight (30);
    listBox.setWantsKeyboardFocus (true);
    listBox.getViewport()->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
}

} // namespace orvo
