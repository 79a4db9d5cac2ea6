/*
 * Builds the fallback filter behind the Base interface, so callers need not name its class.
 */
#include "engine/foundation/analysis/MedianFilter.h"
#include "engine/foundation/analysis/FallbackMedianFilter.h"

namespace orvo
{

std::unique_ptr<MedianFilter::Base> MedianFilter::create (int windowLength)
{
    return std::make_unique<FallbackMedianFilter> (windowLength);
}

} // namespace orvo
