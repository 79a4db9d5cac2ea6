#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** Reads the bytes of files whose names come from outside: stored paths, script arguments.

    A name can lead to a device or a pipe as well as to a file (directly or through a link).
    juce::File::loadFileAsData() reads those until they end: a device such as /dev/zero never
    does, so memory fills until the program dies, and opening a pipe blocks until some other
    program writes into it. Only a regular file is read here.
*/
struct RegularFile
{
    /** Whether the name leads, through any links, to a regular file. */
    static bool isRegularFile (const juce::File& file);

    /** The whole file; false, with the block left empty, for anything but a regular file that
        could be read.
    */
    static bool loadData (const juce::File& file, juce::MemoryBlock& data);
};

} // namespace orvo
