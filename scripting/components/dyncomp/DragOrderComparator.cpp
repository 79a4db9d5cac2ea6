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
    const int startA = vertical ? first.getY() : first.getX();
    const int sizeA = vertical ? first.getHeight() : first.getWidth();
    const int startB = vertical ? second.getY() : second.getX();
    const int sizeB = vertical ? second.getHeight() : second.getWidth();

    auto compare = [] (int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); };

    if (sizeA == sizeB)
        return compare (startA, startB);

    const int centreA = startA + sizeA / 2;
    const int centreB = startB + sizeB / 2;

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
