#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** The gain of one channel for a balance from -100 (full left) to 100 (full right), with
    equal power: both channels get 1.0 at the centre, the louder side reaches sqrt (2) at the
    edges. Values outside the range count as the nearest edge. Safe on the audio thread.
*/
float getBalanceGainFactor (float balance, bool leftChannel) noexcept;

/** "C" for a centred balance, else the amount and the side: "30 L", "100 R". */
juce::String getBalanceText (int balance);

} // namespace orvo
