#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace orvo
{

/** The hook through which modules draw the icons of their kind ("envelope",
    "time-variant-modulator" ...). The icons live with the interface, which installs their
    factory when the program starts; without one every icon is an empty path.
*/
struct ProcessorIcons
{
    using Factory = std::function<juce::Path (const juce::String& iconId)>;

    /** Installs the factory; message thread, before modules ask for icons. */
    static void setFactory (Factory newFactory);

    /** The icon of the id from the installed factory; an empty path without one. */
    static juce::Path create (const juce::String& iconId);
};

} // namespace orvo
