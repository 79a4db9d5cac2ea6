#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** Thrown when a sample or a monolith can't be loaded; the sampler's loading code catches
    it and reports the file and what went wrong. Streamed sounds throw it as their
    LoadingError.
*/
struct SampleLoadingError
{
    juce::String fileName;
    juce::String errorDescription;
};

} // namespace orvo
