#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** The check every opening of an audio file of outside origin runs before the framework's
    readers see it: they allocate what a metadata chunk claims and walk as many markers and
    comments as an AIFF count says, past the chunk's end.
*/
struct AudioFileChunks
{
    /** False for a RIFF, RF64 or AIFF stream with a chunk other than the audio data that claims
        more bytes than follow it, or an AIFF marker or comment chunk counting more entries than
        it can hold; true for any other stream. Only the chunks inside the outer chunk count,
        as only those are read. Leaves the position at the start.
    */
    static bool havePlausibleSizes (juce::InputStream& stream);
};

} // namespace orvo
