/*
 * Checks how DeviceType names device types, which default area it reports on a desktop, and which
 * file names it takes as specific to a device.
 */
#include "engine/foundation/helpers/DeviceType.h"

#include <gtest/gtest.h>

using orvo::DeviceType;

TEST (DeviceType, NamesEveryTypeAndNothingElse)
{
    DeviceType::initialise();

    // currentType is read while this table is built, so initialise has to run before it. The last
    // two numbers stand for no type and must give an empty name.
    const struct { int type; const char* name; } cases[] =
    {
        { DeviceType::currentType, "Desktop" },
        { DeviceType::Desktop,     "Desktop" },
        { DeviceType::iPad,        "iPad" },
        { DeviceType::iPadAUv3,    "iPadAUv3" },
        { DeviceType::iPhone,      "iPhone" },
        { DeviceType::iPhoneAUv3,  "iPhoneAUv3" },
        { 5,                       "" },
        { -2,                      "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DeviceType::getName (c.type), c.name) << c.type;
}

TEST (DeviceType, DefaultAreaIsTheDesktopSize)
{
    DeviceType::initialise();
    EXPECT_EQ (DeviceType::getDefaultArea(), juce::Rectangle<int> (0, 0, 1024, 768));
}

TEST (DeviceType, DeviceSpecificFilesNameADeviceBeforeTheirExtension)
{
    // Only supplies an absolute path to build on. None of the files is created, so the answer has
    // to come from the name alone.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);

    const struct { const char* path; bool expected; } cases[] =
    {
        { "Interface_iPad.js",       true },
        { "Interface_iPadAUv3.xml",  true },
        { "iPhoneAUv3",              true },
        { "DesktopLayout.json",      true },
        { "Interface.js",            false },
        { "Interface.iPad",          false },   // only the name before the extension counts
        { "ipad.js",                 false },   // the names are case-sensitive
        { "iPhone/Interface.js",     false },   // the folder doesn't count
    };

    for (const auto& c : cases)
        EXPECT_EQ (DeviceType::isDeviceSpecificFile (folder.getChildFile (c.path)), c.expected) << c.path;
}
