#include "scripting/components/dyncomp/DragOrderComparator.h"

namespace orvo::dyncomp
{

int DragOrderComparator::compareElements (const juce::Component* first, const juce::Component* second) const noexcept
{
    if (first == nullptr || second == nullptr)
        return 0;

    return compareBounds (first->getBounds(), second->getBounds());
}

int DragOrderComparator::compareBounds (juce::Rectangle<int> first, juce::Rectangle<int> second) const noexcept
{
    // Bounds come from data that scripts and stored states set: centres and ends are taken
    // in 64 bits, or an item far along the axis would wrap round to the front.
    const juce::int64 startA = vertical ? first.getY() : first.getX();
    const juce::int64 sizeA = vertical ? first.getHeight() : first.getWidth();
    const juce::int64 startB = vertical ? second.getY() : second.getX();
    const juce::int64 sizeB = vertical ? second.getHeight() : second.getWidth();

    auto compare = [] (juce::int64 a, juce::int64 b) { return a < b ? -1 : (a > b ? 1 : 0); };

    if (sizeA == sizeB)
        return compare (startA, startB);

    const juce::int64 centreA = startA + sizeA / 2;
    const juce::int64 centreB = startB + sizeB / 2;

    if (sizeA > sizeB)
    {
        if (startA == 0 && startB != 0)
            return -1;

        if (startB == 0 && startA != 0)
            return 1;

        if (startA + sizeA == length && startB + sizeB != length)
            return 1;
    }

    return compare (centreA, centreB);
}

} // namespace orvo::dyncomp
