#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace orvo::ImageEffects
{

/** Calls the row function for row = start, start + step, ... while row < end, and returns
    when every call has returned.

    Without a pool (or with a pool that has no threads, which could never run a job) the rows
    run in order on the calling thread. With a pool, one job per pool thread takes every n-th
    row, so neighbouring rows run on different threads; a row function may then write only its
    own row. The function is destroyed before the call returns; an empty one throws
    std::bad_function_call.
*/
void parallelForRows (int start, int end, int step, juce::ThreadPool* pool, std::function<void (int)> rowFunction);

} // namespace orvo::ImageEffects
