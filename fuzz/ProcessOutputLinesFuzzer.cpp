#include "scripting/objects/ScriptBackgroundTask.h"

#include <cstddef>
#include <cstdint>

// A child process's output, read in chunks whose sizes the first byte picks: the lines never
// hold a line end and are never longer than the splitter's limit; there are as many as the
// output has line ends, plus the pieces of lines cut at the limit.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const size_t chunkSize = (size_t) data[0] % 64 + 1;
    ++data;
    --size;

    orvo::ScriptingObjects::ScriptBackgroundTask::OutputLineSplitter splitter;
    int numLines = 0;

    for (size_t i = 0; i < size; i += chunkSize)
    {
        splitter.append (data + i, chunkSize < size - i ? chunkSize : size - i);

        for (const auto& line : splitter.takeCompleteLines())
        {
            if (line.containsChar ('\n') || (size_t) line.length() > splitter.maxLineBytes)
                __builtin_trap();

            ++numLines;
        }
    }

    if (splitter.takeRest().containsChar ('\n'))
        __builtin_trap();

    int numLineEnds = 0;

    for (size_t i = 0; i < size; ++i)
        numLineEnds += data[i] == '\n' ? 1 : 0;

    if (numLines < numLineEnds)
        __builtin_trap();

    return 0;
}
