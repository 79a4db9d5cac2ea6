/*
 * Answers name and size queries from a fixed table, with a process-wide current type as the
 * default choice. Values outside the table give an empty string or rectangle.
 */
#include "engine/foundation/helpers/DeviceType.h"

namespace orvo
{

namespace
{
    struct DeviceInfo
    {
        const char* name;
        int width, height;
    };

    // Indexed by type value, so the rows must keep the order of the type constants.
    constexpr DeviceInfo devices[DeviceType::numTypes] =
    {
        { "Desktop",    1024, 768 },
        { "iPad",       1024, 768 },
        { "iPadAUv3",   1024, 335 },
        { "iPhone",     568,  320 },
        { "iPhoneAUv3", 568,  172 }
    };
}

int DeviceType::current = DeviceType::Desktop;

void DeviceType::initialise() noexcept
{
    current = Desktop;
}

juce::String DeviceType::getName (int type)
{
    if (type == currentType)
        type = current;

    if (juce::isPositiveAndBelow (type, (int) numTypes))
        return devices[type].name;

    return {};
}

juce::Rectangle<int> DeviceType::getDefaultArea() noexcept
{
    if (juce::isPositiveAndBelow (current, (int) numTypes))
        return { 0, 0, devices[current].width, devices[current].height };

    return {};
}

bool DeviceType::isDeviceSpecificFile (const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension();

    // Matches anywhere in the name and by case: "MyiPadSkin" counts, "myipadskin" does not.
    for (const auto& device : devices)
        if (name.contains (device.name))
            return true;

    return false;
}

} // namespace orvo
