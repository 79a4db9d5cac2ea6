#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The read-only JSON view that the script debugger's value popups show for arrays and plain
    objects. The engine's debug entries cannot make interface components: this installs the
    function they ask.
*/
struct DebugValueViewer
{
    /** A JSON view of the value, 500 x 500, named by the title. */
    static juce::Component* create (const juce::var& valueToShow, const juce::String& title);

    /** Hands create() to the engine's debug entries; calling it again changes nothing. */
    static void install();
};

} // namespace orvo
