#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** Compares an old and a new version number of the form major.minor.patch, with an optional
    letter v anywhere in the text.

    The user-preset loader, the expansion handling and the installers ask it whether a stored
    version is older than the current one.
*/
class VersionComparer
{
public:
    /** One parsed version; the numbers stay 0 when the text is not valid. */
    struct Version
    {
        bool valid = false;
        int major = 0, minor = 0, patch = 0;
    };

    /** Parses both texts with parseVersion(). */
    VersionComparer (const juce::String& oldVersion, const juce::String& newVersion);

    /** Two valid versions from their numbers. */
    VersionComparer (int oldMajor, int oldMinor, int oldPatch,
                     int newMajor, int newMinor, int newPatch);

    /** Removes every "v" and "V" and splits the rest at the dots; valid with exactly three
        parts, whose leading integers are the numbers.
    */
    static Version parseVersion (const juce::String& text);

    /** True when the new version is greater, comparing major, then minor, then patch. */
    bool isNewer() const noexcept;

    /** Each compares its own number only: the old one is lower than the new one. */
    bool isMajorUpdate() const noexcept     { return oldVersion.major < newVersion.major; }
    bool isMinorUpdate() const noexcept     { return oldVersion.minor < newVersion.minor; }
    bool isPatchUpdate() const noexcept     { return oldVersion.patch < newVersion.patch; }

    bool isOldValid() const noexcept        { return oldVersion.valid; }
    bool isNewValid() const noexcept        { return newVersion.valid; }

private:
    Version oldVersion, newVersion;
};

} // namespace orvo
