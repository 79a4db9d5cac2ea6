/*
 * Fills the popup layout from a parsed JSON object, one property at a time. A member whose
 * property is missing keeps its value, apart from the drag direction, which goes back to Diagonal.
 * Nothing is reset first, so a second call builds on the result of the first.
 */
#include "ui/controls/ModulatorDragData.h"

namespace orvo
{

namespace
{
/** A number of the JSON form as an int held to the coordinate range; a value that is not a
    finite number gives the default (a string converts as JUCE converts it).
*/
int coordinateFromVar (const juce::var& v, int defaultValue)
{
    const auto d = (double) v;

    // The test and the limit come before the cast, because turning NaN, infinity or a number
    // beyond the int range into an int is undefined; 1e12 is first held to 1048576.
    if (! std::isfinite (d))
        return defaultValue;

    const auto m = (double) ModulatorDragData::maxCoordinate;
    return (int) juce::jlimit (-m, m, d);
}

juce::Rectangle<int> rectangleFromVar (const juce::var& v)
{
    if (! v.isArray() || v.size() != 4)
        return {};

    return { coordinateFromVar (v[0], 0), coordinateFromVar (v[1], 0),
             coordinateFromVar (v[2], 0), coordinateFromVar (v[3], 0) };
}

float sanitised (float v) noexcept
{
    return std::isfinite (v) && std::fpclassify (v) != FP_SUBNORMAL ? v : 0.0f;
}
} // namespace

void ModulatorDragData::fromJSON (const juce::var& obj)
{
    if (! obj.isObject())
        return;

    if (obj.hasProperty ("margin"))
        margin = coordinateFromVar (obj["margin"], margin);

    if (obj.hasProperty ("labelArea"))
        labelArea = rectangleFromVar (obj["labelArea"]);

    // A NaN becomes 0 in sanitised and is then raised to 0.01, so the sensitivity stays above
    // zero.
    if (obj.hasProperty ("mouseSensitivity"))
        mouseSensitivity = juce::jlimit (minSensitivity, maxSensitivity, sanitised ((float) obj["mouseSensitivity"]));

    if (! obj.hasProperty ("dragDirection"))
    {
        dragDirection = Diagonal;
    }
    else
    {
        const auto d = obj["dragDirection"].toString();

        // Any other text leaves the direction as it was.
        if (d == "Horizontal")     dragDirection = Horizontal;
        else if (d == "Vertical")  dragDirection = Vertical;
        else if (d == "Diagonal")  dragDirection = Diagonal;
    }

    if (auto* areas = obj["dragAreas"].getArray())
    {
        dragAreas.clearQuick();

        for (const auto& a : *areas)
        {
            const auto r = rectangleFromVar (a);

            if (r.getWidth() > 0 && r.getHeight() > 0)
                dragAreas.add (r);
        }
    }
}

} // namespace orvo
