#include "engine/sampler/codec/Diff.h"

#include "engine/sampler/codec/Int16Ops.h"

namespace pemra
{
namespace Diff
{

int getNumAnchors (int numSamples) noexcept     { return numSamples / 4 + 1; }
int getNumErrors (int numSamples) noexcept      { return numSamples - numSamples / 4 - 1; }

void createAnchors (juce::int16* anchors, const juce::int16* samples, int numSamples) noexcept
{
    int k = 0;

    for (; 4 * k < numSamples - 4; ++k)
        anchors[k] = samples[4 * k];

    anchors[k++] = samples[numSamples - 4];
    anchors[k] = samples[numSamples - 1];
}

void upsampleAnchors (juce::int16* destination, const juce::int16* anchors, int numSamples) noexcept
{
    const int m = getNumAnchors (numSamples);

    // The pairs before the last seven round toward minus infinity (arithmetic shifts),
    // the last seven toward zero; the encoder and the decoder both run this code.
    for (int k = 0; k <= m - 3; ++k)
    {
        const int a = anchors[k];
        const int b = anchors[k + 1];
        auto* y = destination + 4 * k;

        y[0] = (juce::int16) a;

        if (k < m - 9)
        {
            y[1] = (juce::int16) ((3 * a + b) >> 2);
            y[2] = (juce::int16) ((a + b) >> 1);
            y[3] = (juce::int16) ((a + 3 * b) >> 2);
        }
        else
        {
            y[1] = (juce::int16) ((3 * a + b) / 4);
            y[2] = (juce::int16) ((a + b) / 2);
            y[3] = (juce::int16) ((a + 3 * b) / 4);
        }
    }

    const int a = anchors[m - 2];
    const int b = anchors[m - 1];

    destination[numSamples - 4] = (juce::int16) a;
    destination[numSamples - 3] = (juce::int16) ((2 * a + b) / 3);
    destination[numSamples - 2] = (juce::int16) ((a + 2 * b) / 3);
    destination[numSamples - 1] = (juce::int16) b;
}

void createErrorSignal (juce::int16* errors, const juce::int16* upsampled, const juce::int16* samples, int numSamples) noexcept
{
    int e = 0;

    for (int k = 0; 4 * k < numSamples - 4; ++k)
        for (int j = 1; j < 4; ++j)
        {
            const int p = 4 * k + j;
            errors[e++] = (juce::int16) (upsampled[p] - samples[p]);
        }

    for (int p = numSamples - 3; p <= numSamples - 2; ++p)
        errors[e++] = (juce::int16) (upsampled[p] - samples[p]);
}

void applyErrorSignal (juce::int16* upsampled, const juce::int16* errors, int numSamples) noexcept
{
    int e = 0;

    for (int k = 0; 4 * k < numSamples - 4; ++k)
        for (int j = 1; j < 4; ++j)
        {
            const int p = 4 * k + j;
            upsampled[p] = (juce::int16) (upsampled[p] - errors[e++]);
        }

    for (int p = numSamples - 3; p <= numSamples - 2; ++p)
        upsampled[p] = (juce::int16) (upsampled[p] - errors[e++]);
}

void interpolateInPlace (juce::int16* data, int numSamples) noexcept
{
    for (int k = 0; 4 * k < numSamples - 4; ++k)
    {
        const int a = data[4 * k];
        const int b = data[4 * k + 4];

        data[4 * k + 1] = (juce::int16) ((3 * a) / 4 + b / 4);
        data[4 * k + 2] = (juce::int16) (b / 2 + a / 2);
        data[4 * k + 3] = (juce::int16) ((3 * b) / 4 + a / 4);
    }

    const int a = data[numSamples - 4];
    const int b = data[numSamples - 1];

    data[numSamples - 3] = (juce::int16) ((2 * a) / 3 + b / 3);
    data[numSamples - 2] = (juce::int16) ((2 * b) / 3 + a / 3);
}

juce::uint8 estimateErrorWidth (const juce::int16* interpolated, const juce::int16* original,
                                juce::int16* workBuffer, int numSamples) noexcept
{
    Int16Ops::sub (workBuffer, interpolated, original, numSamples);
    return BitCompressors::getMinimalWidth (workBuffer, numSamples);
}

int getByteAmountForDiff (const BitCompressors::WidthTable& table, const juce::int16* cycle, int numSamples,
                          juce::uint8 cycleWidth, juce::int16* workBuffer) noexcept
{
    auto* interpolated = workBuffer;

    for (int i = 0; i < numSamples; ++i)
        interpolated[i] = cycle[i];

    interpolateInPlace (interpolated, numSamples);

    // The differences overwrite the interpolation value by value: a cycle may be the whole
    // block, and the encoder's work buffer holds just one block.
    const auto errorWidth = estimateErrorWidth (interpolated, cycle, interpolated, numSamples);

    const int numAnchors = (numSamples - 4) / 4 + 2;
    const int numErrors = (3 * (numSamples - 4)) / 4 + 2;

    return table.getByteAmountForWidth (cycleWidth, numAnchors)
         + table.getByteAmountForWidth (errorWidth, numErrors);
}

} // namespace Diff
} // namespace pemra
