#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace orvo
{

/** Hands out the instrument's public icon (the picture a host or an installer shows for it)
    as the resource "icon.png": requests name it bare or behind a "{...}" wildcard, in any
    letter case.

    The icon's bytes belong to whoever made the provider (usually embedded data) and must
    outlive it; streams read them in place.
*/
class PublicIconProvider
{
public:
    PublicIconProvider (const void* iconImageData, size_t numBytes) noexcept;

    /** A stream over the icon's bytes when the part of the path after the first "}" (the
        whole path without one) is "icon.png" in any case; null for anything else.
    */
    std::unique_ptr<juce::InputStream> createInputStream (const juce::String& path) const;

    /** True when the path names the icon, as createInputStream() reads it. */
    static bool isIconPath (const juce::String& path);

private:
    const void* data;
    size_t size;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PublicIconProvider)
};

} // namespace orvo
