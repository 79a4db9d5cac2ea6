#include "engine/foundation/dsp/ModulationBufferHelpers.h"

namespace orvo
{

namespace
{
    constexpr float flatnessThreshold = 0.001f;
    constexpr float rampStepFactor = 1.0f / (float) ModulationBufferHelpers::controlRateDivider;

    struct MinMax
    {
        float min, max;
    };

    MinMax findMinMax (const float* data, int numValues) noexcept
    {
        MinMax result { data[0], data[0] };

        for (int i = 1; i < numValues; ++i)
        {
            result.min = data[i] < result.min ? data[i] : result.min;
            result.max = data[i] > result.max ? data[i] : result.max;
        }

        return result;
    }

    bool isFlatAround (float value, MinMax range) noexcept
    {
        return range.min <= value && value <= range.max && (range.max - range.min) < flatnessThreshold;
    }

    bool holdsExactly (float value, const float* data, int numValues) noexcept
    {
        for (int i = 0; i < numValues; ++i)
            if (data[i] != value)
                return false;

        return true;
    }
}

bool ModulationBufferHelpers::expand (float* data, int startSample, int numSamples, float& lastValue) noexcept
{
    const int numControlValues = numSamples / controlRateDivider;

    if (data == nullptr || numControlValues <= 0)
        return false;

    const float* controlValues = data + startSample / controlRateDivider;

    // Only a range that holds lastValue exactly is left alone: its ramps would write lastValue
    // everywhere, so the result is the same however the host splits the range into blocks.
    // A tolerance would hold a slowly moving range at its first value when it comes in one
    // long block and ramp it when it comes in short ones.
    if (holdsExactly (lastValue, controlValues, numControlValues))
    {
        lastValue = controlValues[0];
        return false;
    }

    // The ramps are written from the last group backwards: group k's samples start at or
    // after the control values k - 1 and k it reads, and the groups written before it lie
    // behind them, so the control values need no scratch copy.
    float* audioValues = data + startSample;
    const float finalValue = controlValues[numControlValues - 1];

    for (int k = numControlValues; --k >= 0;)
    {
        const float target = controlValues[k];
        const float from = k > 0 ? controlValues[k - 1] : lastValue;
        const float step = (target - from) * rampStepFactor;
        float* group = audioValues + k * controlRateDivider;

        for (int j = 0; j < controlRateDivider; ++j)
            group[j] = from + (float) j * step;
    }

    lastValue = finalValue;
    return true;
}

bool ModulationBufferHelpers::isConstant (float value, const float* data, int numValues) noexcept
{
    if (data == nullptr || numValues <= 0)
        return true;

    return isFlatAround (value, findMinMax (data, numValues));
}

} // namespace orvo
