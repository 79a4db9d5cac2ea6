/*
 * Compares a requested path with the one icon name and answers a match with a stream over the
 * bytes given at construction.
 */
#include "scripting/api/PublicIconProvider.h"

namespace orvo
{

PublicIconProvider::PublicIconProvider (const void* iconImageData, size_t numBytes) noexcept
    : data (iconImageData), size (numBytes)
{
}

bool PublicIconProvider::isIconPath (const juce::String& path)
{
    // "{X}Icon.png" is cut to "Icon.png" and matches; "images/icon.png" does not.
    const auto name = path.containsChar ('}') ? path.fromFirstOccurrenceOf ("}", false, false) : path;
    return name.toUpperCase() == "ICON.PNG";
}

std::unique_ptr<juce::InputStream> PublicIconProvider::createInputStream (const juce::String& path) const
{
    if (! isIconPath (path))
        return nullptr;

    return std::make_unique<juce::MemoryInputStream> (data, size, false);
}

} // namespace orvo
