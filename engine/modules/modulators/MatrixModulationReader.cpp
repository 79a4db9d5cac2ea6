/*
 * Follows one modulation source per voice and combines the result with a target value.
 * startVoice() must run first for a note: it stores the query that process() and processFrame()
 * then read from, either whole blocks or single frames. Both share the voice's read position, so a
 * signal continues from one call to the next. A voice's own lastValue is the unscaled source value
 * that the next ramp starts from, while the reader's lastValue is the output after scaling.
 */
#include "engine/modules/modulators/MatrixModulationReader.h"

#include "engine/foundation/dsp/ModulationBufferHelpers.h"
#include "engine/foundation/dsp/RampSteps.h"

namespace orvo
{

using ReaderQuery = GlobalModulatorContainer::SourceQuery;

void MatrixModulationReader::Ramp::setTarget (float newTarget, int length) noexcept
{
    target = newTarget;

    if (length < 1)
    {
        jumpToTarget();
        return;
    }

    // Starts from the current value, so a new target in mid-ramp causes no jump.
    step = (target - value) / (float) length;
    remainingSteps = length;
}

float MatrixModulationReader::Ramp::next() noexcept
{
    const auto v = value;

    // The last step assigns the target itself, so rounding errors cannot remain. From 0 to 1 in 4
    // steps the calls return 0, 0.25, 0.5, 0.75 and then 1.
    if (remainingSteps > 0)
        value = (--remainingSteps == 0) ? target : value + step;

    return v;
}

MatrixModulationReader::Smoothing MatrixModulationReader::prepareSmoothing (double sampleRate, double milliseconds) noexcept
{
    Smoothing s;
    s.length = millisecondsToRampSteps (milliseconds, sampleRate);
    s.step = s.length > 0 ? 1.0f / (float) s.length : 0.0f;
    return s;
}

//==============================================================================
ReaderQuery MatrixModulationReader::querySource (const OrvoEvent& e) const noexcept
{
    if (juce::isPositiveAndBelow (sourceIndex, GlobalModulatorContainer::maxSources))
    {
        const auto& entry = table.entries[(size_t) sourceIndex];

        if (entry.read != nullptr)
            return entry.read (entry.record, e);
    }

    return {};
}

void MatrixModulationReader::setSourceTable (const GlobalModulatorContainer::SourceTable& newTable) noexcept
{
    table = newTable;

    // The new table must be in place before this, as querySource() reads it. Constants live in the
    // query itself and stay valid; voices without a signal keep their query until their next
    // note-on.
    for (auto& v : voices)
        if (v.query.kind == ReaderQuery::Signal)
            v.query = querySource (v.noteOn);
}

void MatrixModulationReader::startVoice (int voiceIndex, const OrvoEvent& noteOn, bool polyphonic) noexcept
{
    auto& v = getVoice (voiceIndex);
    v.noteOn = noteOn;
    v.query = querySource (noteOn);

    // With a divider of 8, a note-on at sample 64 starts reading at value 8. Otherwise the
    // position continues from where the voice was.
    if (polyphonic)
        v.readIndex = noteOn.getTimeStamp() / ModulationBufferHelpers::controlRateDivider;

    v.frameCounter = 0;
    v.rampB.jumpToTarget();
    v.rampA.jumpToTarget();

    if (v.query.kind == ReaderQuery::Constant)
        v.lastValue = v.query.value;
    else if (v.query.kind == ReaderQuery::Signal && v.query.data != nullptr && v.query.length > 0)
        v.lastValue = v.query.data[v.readIndex % v.query.length];

    storeLastValue (v.lastValue);
}

void MatrixModulationReader::advance (VoiceData& v, int numRead) const noexcept
{
    v.readIndex += numRead;

    // A signal is one block long; reading it to its end starts the next block's values.
    if (v.readIndex == v.query.length)
        v.readIndex = 0;
}

float MatrixModulationReader::scaleByIntensities (VoiceData& v, float x) const noexcept
{
    const auto a = v.rampA.next();
    const auto b = v.rampB.next();
    // b sets how far the source counts, a scales the result: x = 0.4, b = 0.5 and a = 0.8 give
    // (0.2 + 0.5) * 0.8 = 0.56. Both ramps step here, so call this exactly once per output value.
    return (b * x + (1.0f - b)) * a;
}

void MatrixModulationReader::process (int voiceIndex, float* data, int numSamples) noexcept
{
    if (! isReady() || numSamples <= 0)
        return;

    // A block of one sample is shorter than a source step at the eightfold rate; processFrame()
    // counts such samples with frameCounter.
    if (numSamples == 1)
    {
        data[0] = processFrame (voiceIndex);
        return;
    }

    auto& v = getVoice (voiceIndex);
    const auto& q = v.query;

    switch (q.kind)
    {
        case ReaderQuery::None:
            for (int i = 0; i < numSamples; ++i)
                data[i] = v.rampA.next();

            storeLastValue (data[0]);
            return;

        case ReaderQuery::Constant:
            v.lastValue = q.value;
            juce::FloatVectorOperations::fill (data, q.value, numSamples);
            break;

        case ReaderQuery::Signal:
        {
            // Leaves the data and the changed flag untouched, and keeps the modulo below from
            // dividing by zero.
            if (q.data == nullptr || q.length <= 0)
                return;

            const auto numToRead = rateState == SourceRate ? numSamples : numSamples / ModulationBufferHelpers::controlRateDivider;

            // Bounded by the signal: a block that would read past its end wraps.
            for (int i = 0; i < numToRead; ++i)
                data[i] = q.data[(v.readIndex + i) % q.length];

            if (rateState == SourceRate)
            {
                v.lastValue = data[numSamples - 1];
            }
            else if (! ModulationBufferHelpers::expand (data, 0, numSamples, v.lastValue))
            {
                juce::FloatVectorOperations::fill (data, v.lastValue, numSamples);
            }

            advance (v, numToRead);

            // advance() wraps only an exact hit on the end. Reading 4 values from position 14 of
            // 16 leads to 18, which becomes 2 here.
            if (v.readIndex >= q.length)
                v.readIndex %= q.length;

            break;
        }

        default:
            return;
    }

    // Comes after the voice's lastValue is taken, so the intensities never enter the next ramp's
    // start.
    if (role == Role::Auxiliary)
        for (int i = 0; i < numSamples; ++i)
            data[i] = scaleByIntensities (v, data[i]);

    storeLastValue (data[0]);
}

float MatrixModulationReader::processFrame (int voiceIndex) noexcept
{
    if (! isReady())
        return 0.0f;

    auto& v = getVoice (voiceIndex);
    const auto& q = v.query;
    float value = 0.0f;

    switch (q.kind)
    {
        case ReaderQuery::None:
            value = v.rampA.next();
            storeLastValue (value);
            return value;

        case ReaderQuery::Constant:
            value = q.value;
            break;

        case ReaderQuery::Signal:
        {
            if (q.data == nullptr || q.length <= 0)
                return v.lastValue;

            const auto next = q.data[v.readIndex % q.length];

            if (rateState == SourceRate)
            {
                value = next;
                advance (v, 1);
            }
            else
            {
                // Frames 0 to 7 go from the old value towards the next: from 0 to 1 they give 0,
                // 0.125 ... 0.875. The following frame starts at exactly 1, as the value reached
                // becomes the new start.
                const auto k = (float) v.frameCounter * 0.125f;
                value = (1.0f - k) * v.lastValue + next * k;

                if (v.frameCounter == 7)
                {
                    v.frameCounter = 0;
                    v.lastValue = next;
                    advance (v, 1);
                }
                else
                {
                    ++v.frameCounter;
                }
            }

            break;
        }

        default:
            return v.lastValue;
    }

    if (role == Role::Auxiliary)
        value = scaleByIntensities (v, value);

    storeLastValue (value);
    return value;
}

//==============================================================================
void MatrixModulationReader::applyMode (int mode, bool inverted, float scaleAnchor, float* target,
                                        float* modulation, const float* intensity, int numValues) noexcept
{
    // Inverts before the mode is applied, so in bipolar mode it flips the sign: 0.2 becomes 0.8,
    // and thus +0.6 instead of -0.6 at full intensity.
    if (inverted)
        for (int i = 0; i < numValues; ++i)
            modulation[i] = 1.0f - modulation[i];

    switch (mode)
    {
        case Scale:
            for (int i = 0; i < numValues; ++i)
            {
                // Intensity 0 gives the factor 1 and leaves the target alone. With modulation and
                // intensity at 0.5 the factor is 0.75, which moves a target of 10 with anchor 2 to
                // 8 * 0.75 + 2 = 8.
                const auto e = intensity[i] * modulation[i] + (1.0f - intensity[i]);
                modulation[i] = e;
                target[i] = (target[i] - scaleAnchor) * e + scaleAnchor;
            }
            break;

        case Unipolar:
            for (int i = 0; i < numValues; ++i)
            {
                modulation[i] *= intensity[i];
                target[i] += modulation[i];
            }
            break;

        case Bipolar:
            for (int i = 0; i < numValues; ++i)
            {
                // The middle value 0.5 adds nothing; 0.25 at intensity 0.5 adds -0.25.
                modulation[i] = (2.0f * modulation[i] - 1.0f) * intensity[i];
                target[i] += modulation[i];
            }
            break;

        default:
            break;
    }
}

} // namespace orvo
