#pragma once

#include <juce_core/juce_core.h>

#include <zstd.h>

namespace zstd
{

/** Throws the compression library's error name when a call returned an error code, and
    otherwise passes the result through. The compressor, the streams and the trainer all
    report failures this way; the compressor turns the throw into a failed juce::Result.
*/
inline size_t throwIfError (size_t zstdResult)
{
    if (ZSTD_isError (zstdResult))
        throw juce::String (ZSTD_getErrorName (zstdResult));

    return zstdResult;
}

} // namespace zstd
