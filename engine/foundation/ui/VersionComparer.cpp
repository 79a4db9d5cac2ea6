/*
 * Parses two version texts once, in the constructor, and answers every later query from the stored
 * numbers.
 */
#include "engine/foundation/ui/VersionComparer.h"

#include <tuple>

namespace orvo
{

VersionComparer::VersionComparer (const juce::String& oldText, const juce::String& newText)
    : oldVersion (parseVersion (oldText)),
      newVersion (parseVersion (newText))
{
}

VersionComparer::VersionComparer (int oldMajor, int oldMinor, int oldPatch,
                                  int newMajor, int newMinor, int newPatch)
    : oldVersion { true, oldMajor, oldMinor, oldPatch },
      newVersion { true, newMajor, newMinor, newPatch }
{
}

VersionComparer::Version VersionComparer::parseVersion (const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens (text.removeCharacters ("vV"), ".", {});

    Version v;

    // "v1.2.3" gives 1, 2 and 3; "1.2" has only two parts, so it stays invalid with all numbers 0.
    if (parts.size() == 3)
    {
        v.valid = true;
        v.major = parts[0].getIntValue();
        v.minor = parts[1].getIntValue();
        v.patch = parts[2].getIntValue();
    }

    return v;
}

bool VersionComparer::isNewer() const noexcept
{
    // From 1.9.5 to 2.0.0 this is true, because the major number decides first. Validity is not
    // checked here: an invalid text takes part as 0.0.0.
    return std::tie (oldVersion.major, oldVersion.minor, oldVersion.patch)
         < std::tie (newVersion.major, newVersion.minor, newVersion.patch);
}

} // namespace orvo
