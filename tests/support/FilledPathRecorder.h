#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <vector>

namespace orvo::testing
{
    /** A software context that paints into an image and notes where each filled path lies, for
        tests of stored shapes that must never be drawn unless they were fitted into their area.

        A fill whose path lies beyond what a pixel can hold is noted but not painted: it would
        reach the edge table's integer conversions, which is the fault such tests look for.
    */
    struct FilledPathRecorder  : public juce::LowLevelGraphicsSoftwareRenderer
    {
        using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

        void fillPath (const juce::Path& path, const juce::AffineTransform& t) override
        {
            auto placed = path;
            placed.applyTransform (t);
            const auto b = hasOnlyFinitePoints (placed) ? placed.getBounds() : farAway();
            filled.push_back (b);

            if (juce::Rectangle<float> (-1.0e6f, -1.0e6f, 2.0e6f, 2.0e6f).contains (b))
                juce::LowLevelGraphicsSoftwareRenderer::fillPath (path, t);
        }

        /** True when every coordinate of the path is a finite number (the bounds of a path skip
            a NaN that is not its first point).
        */
        static bool hasOnlyFinitePoints (const juce::Path& p)
        {
            using I = juce::Path::Iterator;

            for (I it (p); it.next();)
            {
                const int numPoints = it.elementType == I::cubicTo ? 3 : it.elementType == I::quadraticTo ? 2
                                    : it.elementType == I::closePath ? 0 : 1;
                const float values[] = { it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 };

                for (int i = 0; i < 2 * numPoints; ++i)
                    if (! std::isfinite (values[i]))
                        return false;
            }

            return true;
        }

        /** Where a filled path with a point that is no number is noted. */
        static juce::Rectangle<float> farAway() noexcept     { return { 1.0e30f, 1.0e30f, 0.0f, 0.0f }; }

        /** The bounds of each filled path, after the context's transform, in painting order. */
        std::vector<juce::Rectangle<float>> filled;
    };

} // namespace orvo::testing
