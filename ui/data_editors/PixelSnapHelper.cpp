/*
 * Rounds points to a grid of pixelSize steps in the top-level component's coordinates. Both line
 * methods snap their two end points first and then fill a rectangle pixelSize thick. The context
 * and the component are held by reference, so a helper must not outlive either.
 */
#include "ui/data_editors/PixelSnapHelper.h"

#include <cmath>

namespace lattix
{

PixelSnapHelper::PixelSnapHelper (juce::Graphics& graphics, const juce::Component& c, bool useTransformChain)
    : g (graphics), component (c), topLevel (c.getTopLevelComponent()),
      pixelSize (getPixelSizeFor (graphics, useTransformChain))
{
}

float PixelSnapHelper::getPixelSizeFor (juce::Graphics& g, bool useTransformChain) noexcept
{
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (useTransformChain)
        return s > 0.0f ? 1.0f / s : 1.0f;

    const auto whole = std::floor (s);
    // A scale of 2.5 gives 2 / 2.5 = 0.8 here, but 1 / 2.5 = 0.4 with the chain. Scales below 1
    // have no whole part and use 1.
    return s > 0.0f && whole > 0.0f ? whole / s : 1.0f;
}

juce::Point<float> PixelSnapHelper::snap (juce::Point<float> p) const
{
    const auto mapped = topLevel != nullptr && topLevel != &component;
    auto onTop = mapped ? topLevel->getLocalPoint (&component, p) : p;

    const auto step = pixelSize;
    // With a step of 0.5, 3.3 becomes round (6.6) * 0.5 = 3.5.
    onTop = { std::round (onTop.x / step) * step, std::round (onTop.y / step) * step };

    if (! std::isfinite (onTop.x) || ! std::isfinite (onTop.y))
        return p;

    return mapped ? component.getLocalPoint (topLevel, onTop) : onTop;
}

void PixelSnapHelper::drawVerticalLine (float x, float top, float bottom) const
{
    const auto a = snap ({ x, top });
    const auto b = snap ({ x, bottom });
    g.fillRect (juce::Rectangle<float> (a.x, a.y, pixelSize, b.y - a.y));
}

void PixelSnapHelper::drawHorizontalLine (float y, float left, float right) const
{
    const auto a = snap ({ left, y });
    const auto b = snap ({ right, y });
    g.fillRect (juce::Rectangle<float> (a.x, a.y, b.x - a.x, pixelSize));
}

} // namespace lattix
