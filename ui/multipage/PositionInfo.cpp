/*
 * Converts a dialog's layout record to and from a stored object and works out where a dialog of
 * that size sits inside an area. Reading and writing use the same seven keys, so what toVar writes
 * can be read back by fromVar.
 */
#include "ui/multipage/PositionInfo.h"

#include "ui/multipage/PropertyIds.h"

#include <limits>

namespace orvo::multipage
{

void PositionInfo::fromVar (const juce::var& layoutData)
{
    // Each current value is passed as the default for its own key, so a partial object, or a value
    // that is no object, leaves the remaining settings alone.
    styleSheet = layoutData.getProperty (PropertyId::StyleSheet, styleSheet).toString();
    additionalStyle = layoutData.getProperty (PropertyId::Style, additionalStyle).toString();
    useViewport = (bool) layoutData.getProperty (PropertyId::UseViewport, useViewport);
    confirmClose = (bool) layoutData.getProperty (PropertyId::ConfirmClose, confirmClose);
    closeMessage = layoutData.getProperty (PropertyId::CloseMessage, closeMessage).toString();
    width = (int) layoutData.getProperty (dialogWidthKey, width);
    height = (int) layoutData.getProperty (dialogHeightKey, height);
}

juce::var PositionInfo::toVar() const
{
    auto* object = new juce::DynamicObject();
    object->setProperty (PropertyId::StyleSheet, styleSheet);
    object->setProperty (PropertyId::Style, additionalStyle);
    object->setProperty (PropertyId::UseViewport, useViewport);
    object->setProperty (PropertyId::ConfirmClose, confirmClose);
    object->setProperty (PropertyId::CloseMessage, closeMessage);
    object->setProperty (dialogWidthKey, width);
    object->setProperty (dialogHeightKey, height);
    return juce::var (object);
}

juce::Rectangle<int> PositionInfo::getCentredBounds (juce::Rectangle<int> area) const
{
    // Both must be 0 for this case: a width of 0 with a height of 600 is still centred.
    if (width == 0 && height == 0)
        return area;

    // Sizes come from stored descriptions, so the sums are taken wide and held in range.
    const auto centre = [] (int start, int length, int size)
    {
        // An area starting at 100 with length 1000 and a size of 800 gives 100 + 200 / 2 = 200. A
        // size larger than the area gives a start before it.
        const auto x = (juce::int64) start + ((juce::int64) length - size) / 2;
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(), x);
    };

    return { centre (area.getX(), area.getWidth(), width),
             centre (area.getY(), area.getHeight(), height),
             width, height };
}

} // namespace orvo::multipage
