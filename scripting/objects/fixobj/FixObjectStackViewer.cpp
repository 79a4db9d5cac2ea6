/*
 * Draws a live table of a stack's slots from its own cached copy of the values. The constructor
 * lays out the column names and one row of cells per slot, timerCallback refreshes those cells
 * from the stack, and paint reads only the cached rows. Rows and columns are created once, so a
 * tick updates existing cells and never adds any.
 */
#include "scripting/objects/fixobj/FixObjectStackViewer.h"

namespace orvo
{
namespace fixobj
{

// The stack must not be null, because its layout and slot count are read here.
Stack::Viewer::Viewer (Stack* stackToShow, PooledUIUpdater* updater)
    : SimpleTimer (updater),
      stack (stackToShow)
{
    setName ("FixObjectStack Viewer");
    setTitle ("FixObjectStack Viewer");

    const auto& layout = stackToShow->getLayout();
    const auto numSlots = stackToShow->getNumElements();

    setSize (layout.size() * maxColumnWidth + indexColumnWidth, juce::jmin (numSlots, maxVisibleRows) * rowHeight);

    for (auto* item : layout)
        columnNames.add (item->id.toString());

    rows.ensureStorageAllocated (numSlots);

    for (int i = 0; i < numSlots; ++i)
    {
        Row row;
        row.index = i;

        // The cells begin with the prototype's defaults, so a single integer member that still
        // holds its default does not light up on the first tick.
        for (auto* item : layout)
            row.cells.add ({ item->defaultValue, item->type, 0.0f });

        rows.add (std::move (row));
    }
}

Stack::Viewer::~Viewer()
{
    // A tick reads the rows and the stack, so the timer has to stop before these members are
    // destroyed.
    stop();
}

void Stack::Viewer::timerCallback()
{
    auto* s = static_cast<Stack*> (stack.get());

    if (s == nullptr)
        return;

    const auto& layout = s->getLayout();

    for (auto& row : rows)
    {
        row.used = row.index < s->size();

        // A slot that is not in use keeps the values it last showed, and paint draws them dim.
        if (! row.used)
            continue;

        auto* o = s->getItem (row.index);

        for (int m = 0; m < row.cells.size() && m < layout.size(); ++m)
        {
            auto& cell = row.cells.getReference (m);
            const auto* item = layout.getObjectPointerUnchecked (m);
            // One element is read per cell, so a list member shows its first element. A missing
            // object or record gives an empty value.
            const auto value = (o != nullptr && o->getData() != nullptr && item->type != illegalType)
                                 ? readValue (item->type, o->getData() + item->offset)
                                 : juce::var();

            if (value != cell.value)
            {
                cell.value = value;
                cell.highlight = 1.0f;
            }
            else
            {
                // Starting from 1.0 and losing 0.05 per unchanged tick, a highlight lasts about 20
                // ticks.
                cell.highlight = juce::jmax (0.0f, cell.highlight - highlightDecay);
            }
        }
    }

    repaint();
}

void Stack::Viewer::paint (juce::Graphics& g)
{
    const auto white = juce::Colours::white;
    const auto numColumns = columnNames.size();
    // With three columns and a width of 182, each column gets (182 - 32) / 3 = 50 pixels. The
    // check for zero columns avoids a division by zero.
    const auto columnWidth = numColumns > 0 ? juce::jmin (maxColumnWidth, (getWidth() - indexColumnWidth) / numColumns) : 0;

    g.setFont (juce::Font ("Consolas", 14.0f, juce::Font::plain));

    // The header row: the member names over their columns.
    for (int c = 0; c < numColumns; ++c)
    {
        const juce::Rectangle<int> cell (indexColumnWidth + c * columnWidth, 0, columnWidth, rowHeight);
        g.setColour (white.withAlpha (0.1f));
        g.fillRect (cell);
        g.setColour (white.withAlpha (0.7f));
        g.drawText (columnNames[c], cell, juce::Justification::centred);
    }

    for (const auto& row : rows)
    {
        // The header takes the first 24 pixels, so slot 2 starts at y = 72.
        const auto y = (row.index + 1) * rowHeight;

        if (y >= getHeight())
            break;

        g.setColour (white.withAlpha (0.2f));
        g.fillRect (0, y, indexColumnWidth, rowHeight);
        g.setColour (white.withAlpha (row.used ? 0.8f : 0.1f));
        g.drawText (juce::String (row.index), 0, y, indexColumnWidth, rowHeight, juce::Justification::centred);

        for (int c = 0; c < row.cells.size() && c < numColumns; ++c)
        {
            const auto& cell = row.cells.getReference (c);
            const juce::Rectangle<int> area (indexColumnWidth + c * columnWidth, y, columnWidth, rowHeight);

            g.setColour (white.withAlpha (row.used ? 0.05f : 0.02f));
            g.fillRect (area);

            if (cell.highlight > 0.0f)
            {
                g.setColour (white.withAlpha (juce::jlimit (0.0f, 1.0f, cell.highlight * 0.4f)));
                g.fillRect (area);
            }

            const auto text = cell.type == illegalType ? juce::String() : cell.value.toString();
            g.setColour (white.withAlpha (row.used ? 0.8f : 0.1f));
            g.drawText (text, area, juce::Justification::centred);
        }
    }
}

} // namespace fixobj
} // namespace orvo
