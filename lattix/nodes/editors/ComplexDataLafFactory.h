#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace lattix
{

/** Makes the look-and-feel that the data editors shown inside nodes (the analyser displays)
    are drawn with. The interface installs the complex-data look; the node library cannot
    create it itself. Message thread.
*/
struct ComplexDataLafFactory
{
    using Function = std::function<std::unique_ptr<juce::LookAndFeel>()>;

    /** Replaces the function for the editors created from now on. */
    static void set (Function newFunction);

    /** A new look-and-feel, or null while none is installed. */
    static std::unique_ptr<juce::LookAndFeel> create();
};

} // namespace lattix
