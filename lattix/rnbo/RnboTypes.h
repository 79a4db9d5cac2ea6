#pragma once

#include <cstdint>

namespace RNBO
{

using ParameterIndex = int;
using ParameterValue = double;
using MillisecondTime = double;
using SampleValue = float;
using MessageTag = std::uint32_t;
using ClockId = MessageTag;

/** What a patch tells about one of its parameters. */
struct ParameterInfo
{
    int type = 0;                   // 0: a number parameter
    int ioType = 2;
    ParameterValue min = 0.0, max = 1.0, initialValue = 0.0;
    ParameterValue exponent = 1.0;
    int steps = 0;
    const char* const* enumValues = nullptr;
    bool debug = false, saveable = true, transmittable = true, initialized = true;
    bool visible = false;
    const char* displayName = "";
    const char* unit = "";
    int signalIndex = -1;
};

/** The 32-bit tag of a message or object: the sdbm hash of its text. */
constexpr MessageTag tag (const char* text) noexcept
{
    MessageTag h = 0;

    for (; *text != 0; ++text)
        h = h * 65599u + (MessageTag) (unsigned char) *text;

    return h;
}

} // namespace RNBO
