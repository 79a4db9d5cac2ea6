#pragma once

#include "ui/css/KeywordDatabase.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace orvo::simple_css
{

/** Reads "transform" values (translate, scale, rotate and skew functions with their axis
    variants) into a list of functions, turns them into an affine transform about the centre of
    the drawn area, and blends and prints them for transitions.
*/
class TransformParser
{
public:
    struct TransformData
    {
        TransformData() = default;

        /** The type's defaults in both values: 1 for scales and skews, else 0. */
        explicit TransformData (int t);

        int type = 0;              // the index of the function in the "transform" keyword list
        float values[2] = {};
        int numValues = 0;
    };

    TransformParser (const KeywordDatabase& database, const juce::String& text);

    std::vector<TransformData> parse (juce::Rectangle<float> area, float fontSize) const;

    static juce::AffineTransform toTransform (const std::vector<TransformData>& list, juce::Point<float> centre);
    static std::vector<TransformData> interpolateTransforms (const std::vector<TransformData>& a,
                                                             const std::vector<TransformData>& b, float t);
    static juce::String transformsToString (const std::vector<TransformData>& list);

    static constexpr int maxTokenLength = 19;

private:
    const KeywordDatabase& database;
    juce::String text;
};

} // namespace orvo::simple_css
