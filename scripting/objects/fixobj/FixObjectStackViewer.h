#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "scripting/objects/fixobj/FixObjectStack.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{
namespace fixobj
{

/** What the debugger shows for a fixed-layout stack: a table with one column per member and one
    row per element slot, the slots in use brighter. It polls the stack at the pooled updater's
    ticks and lights up a cell whose value changed, fading it over the next ticks.
*/
class Stack::Viewer  : public juce::Component,
                       public PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int rowHeight = 24;
    static constexpr int indexColumnWidth = 32;
    static constexpr int maxColumnWidth = 100;
    static constexpr int maxVisibleRows = 16;

    /** How much a cell's highlight fades per tick. */
    static constexpr float highlightDecay = 0.05f;

    /** One member of one slot as last shown: its value, its layout type and its highlight. */
    struct Cell
    {
        juce::var value;
        int type = LayoutBase::illegalType;
        float highlight = 0.0f;
    };

    struct Row
    {
        int index = 0;
        bool used = false;
        juce::Array<Cell> cells;
    };

    Viewer (Stack* stack, PooledUIUpdater* updater);
    ~Viewer() override;

    /** Reads every slot of the stack once more. */
    void timerCallback() override;

    void paint (juce::Graphics& g) override;

    const juce::StringArray& getColumnNames() const noexcept    { return columnNames; }
    const juce::Array<Row>& getRows() const noexcept             { return rows; }

private:
    // Counted: a recompile drops the script's stack on the scripting thread while this
    // viewer's timer reads it on the message thread; the viewer lets it go when it closes.
    Array::Ptr stack;
    juce::StringArray columnNames;
    juce::Array<Row> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Viewer)
};

} // namespace fixobj
} // namespace orvo
