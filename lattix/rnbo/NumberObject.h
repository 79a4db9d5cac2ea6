#pragma once

#include "lattix/rnbo/EventHandler.h"

#include <cmath>

namespace RNBO
{

/** A number box of a patch: it holds the last value that passed, in its format (6 is floating
    point; any other format passes values truncated to integers), and reports each value on the
    patch's outport as "valout" from its own tag.
*/
struct NumberObject
{
    static constexpr int floatFormat = 6;

    explicit NumberObject (MessageTag t) noexcept : objectTag (t) {}

    /** Stores a value as the format asks, reports it and returns it for the rest of the chain. */
    ParameterValue pass (ParameterValue v, EventHandler* outport) noexcept
    {
        value = format != floatFormat ? std::trunc (v) : v;

        if (outport != nullptr)
            outport->handleMessageEvent (tag ("valout"), objectTag, value);

        return value;
    }

    /** The value clamped to 0 .. 6 and truncated. */
    void setFormat (ParameterValue f) noexcept
    {
        format = (int) std::trunc (f < 0.0 ? 0.0 : (f > 6.0 ? 6.0 : f));
    }

    MessageTag objectTag;
    ParameterValue value = 0.0;
    int format = floatFormat;
};

} // namespace RNBO
