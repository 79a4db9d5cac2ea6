#pragma once

#include <cmath>

namespace network_laws
{

/** How the networks snap a knob to its step: by truncation, v - fmod (v, step). Binary
    fractions make an exact multiple lose a step at times (100 with a step of 0.1 gives 99.9),
    and the networks do the same.
*/
inline double stepped (double v, double step)     { return v - std::fmod (v, step); }

} // namespace network_laws
