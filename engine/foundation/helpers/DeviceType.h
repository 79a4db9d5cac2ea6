#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvo
{

/** The device classes an interface can be laid out for, with their names and default
    interface sizes.

    This system always runs as a desktop program, but scripts and embedded file names still
    refer to the names. The front end calls initialise() while it builds the instrument
    processor and takes its default editor size from getDefaultArea().
*/
struct DeviceType
{
    enum Type
    {
        Desktop = 0,
        iPad,
        iPadAUv3,
        iPhone,
        iPhoneAUv3,
        numTypes
    };

    /** Passed instead of a type to mean the current one. */
    static constexpr int currentType = -1;

    /** Sets the current type to Desktop; called once at start-up, before other threads read it. */
    static void initialise() noexcept;

    /** The type the engine runs as. */
    static int getCurrent() noexcept                 { return current; }

    /** Lets a test run the touch behaviour, which the desktop program never reaches; call it
        only while no other thread reads the type.
    */
    static void setCurrentForTesting (int type) noexcept   { current = type; }

    /** The name of the type (currentType for the current one); empty for unknown numbers. */
    static juce::String getName (int type);

    /** The default interface area of the current type; empty for an unknown type. */
    static juce::Rectangle<int> getDefaultArea() noexcept;

    /** True when the file name without extension contains one of the type names. */
    static bool isDeviceSpecificFile (const juce::File& file);

private:
    static int current;
};

} // namespace orvo
