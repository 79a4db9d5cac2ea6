#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** Line-end conversion of whole documents in one pass.

    juce::String::replace copies the whole text once per match, so converting a script or a
    saved file with a "\r\n" on every line took time in the square of its length. Scripts
    written to disk and texts handed to the source formatter go through here instead.
*/
struct LineEnds
{
    /** The text with every "\r\n" as "\n"; with convertLoneCarriageReturns, a '\r' not
        followed by '\n' becomes '\n' too, else it stays. A text without '\r' is returned as
        it is, without a copy.
    */
    static juce::String toUnix (const juce::String& text, bool convertLoneCarriageReturns);
};

} // namespace orvo
