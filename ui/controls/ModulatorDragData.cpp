#include "ui/controls/ModulatorDragData.h"

namespace orvo
{

namespace
{
juce::Rectangle<int> rectangleFromVar (const juce::var& v)
{
    if (! v.isArray() || v.size() != 4)
        return {};

    return { (int) v[0], (int) v[1], (int) v[2], (int) v[3] };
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
        margin = (int) obj["margin"];

    if (obj.hasProperty ("labelArea"))
        labelArea = rectangleFromVar (obj["labelArea"]);

    if (obj.hasProperty ("mouseSensitivity"))
        mouseSensitivity = juce::jlimit (minSensitivity, maxSensitivity, sanitised ((float) obj["mouseSensitivity"]));

    if (! obj.hasProperty ("dragDirection"))
    {
        dragDirection = Diagonal;
    }
    else
    {
        const auto d = obj["dragDirection"].toString();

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
