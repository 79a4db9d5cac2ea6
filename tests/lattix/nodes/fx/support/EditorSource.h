#pragma once

#include "lattix/core/ParameterSourceObject.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace fxtest
{

/** A node view whose parameter values the test sets. */
struct EditorSource  : public juce::Component,
                       public lattix::ParameterSourceObject
{
    juce::ValueTree getValueTree() const override                   { return {}; }
    juce::UndoManager* getUndoManager() const override              { return nullptr; }
    lattix::PrepareSpecs getCurrentSpecs() const override              { return {}; }
    double getParameterValue (int i) const override                 { return juce::isPositiveAndBelow (i, 4) ? values[i] : 0.0; }
    lattix::ParameterRange getParameterRange (int) const override   { return {}; }

    double values[4] {};
};

inline juce::Image paintOf (juce::Component& c)
{
    juce::Image img (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (img);
    c.paintEntireComponent (g, false);
    return img;
}

/** The points of a path in order (sub-path starts and line ends). */
inline std::vector<juce::Point<float>> pointsOf (const juce::Path& p)
{
    std::vector<juce::Point<float>> points;
    juce::Path::Iterator it (p);

    while (it.next())
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });

    return points;
}

/** The rows of a column that differ from the background, inside the 1-pixel frame. */
inline std::vector<int> litRows (const juce::Image& img, int x, juce::Colour background)
{
    std::vector<int> rows;

    for (int y = 1; y < img.getHeight() - 1; ++y)
        if (img.getPixelAt (x, y) != background)
            rows.push_back (y);

    return rows;
}

} // namespace fxtest
