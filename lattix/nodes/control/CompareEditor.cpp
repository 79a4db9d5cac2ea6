/*
 * Draws a comparison as three lamps: read() fetches a fresh Reading for the lamps and for the
 * operator text, and the three values become disc sizes, so this class stores no values itself.
 */
#include "lattix/nodes/control/CompareEditor.h"

namespace lattix::control
{

compare_editor::compare_editor (orvo::PooledUIUpdater* updater)
    : LampEditorBase (updater)
{
}

void compare_editor::updateSize()
{
    if (isCompact())
        setSize (compactWidth, compactHeight);
    else
        setSize (defaultWidth, defaultHeight);
}

// Comparators 6 and 7 pass an input through unclamped, so the result can lie outside 0 to 1.
double compare_editor::Reading::getResult() const noexcept
{
    switch (comparator)
    {
        case 0:  return left == right ? 1.0 : 0.0;
        case 1:  return left != right ? 1.0 : 0.0;
        case 2:  return left > right ? 1.0 : 0.0;
        case 3:  return left < right ? 1.0 : 0.0;
        case 4:  return left >= right ? 1.0 : 0.0;
        case 5:  return left <= right ? 1.0 : 0.0;
        case 6:  return juce::jmin (left, right);
        case 7:  return juce::jmax (left, right);
        default: return 0.0;
    }
}

compare_editor::Reading compare_editor::read() const
{
    Reading r;
    readCompare (r);
    return r;
}

float compare_editor::getInset (double value) noexcept
{
    // The limit keeps the inset within 3 to 8: 0.5 gives 5.5, while 4.0 counts as 1 and gives 3.
    return (float) (3.0 + 5.0 * (1.0 - juce::jlimit (0.0, 1.0, value)));
}

juce::String compare_editor::getOperationText() const
{
    // Indexed by comparator, so the order must match the cases in getResult().
    static const char* const texts[] = { "==", "!=", ">", "<", ">=", "<=", "min", "max" };
    const auto c = read().comparator;
    return juce::isPositiveAndBelow (c, 8) ? texts[c] : "";
}

void compare_editor::fillLamps (juce::Graphics& g, const Lamps& lamps) const
{
    // One reading serves the three lamps, so the result drawn belongs to the inputs drawn.
    const auto r = read();
    g.fillEllipse (shrunk (lamps.left, getInset (r.left)));
    g.fillEllipse (shrunk (lamps.right, getInset (r.right)));
    g.fillEllipse (shrunk (lamps.result, getInset (r.getResult())));
}

} // namespace lattix::control
