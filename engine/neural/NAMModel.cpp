/*
 * Runs a fixed WaveNet one sample at a time and fills its weights from a JSON list. Loading first
 * checks and converts the list, then one cursor walks the values through both layer arrays, so the
 * order of the read loops is the list's format. Per sample, the first array's layer output and
 * head projection feed the second array, whose single head value is scaled into the result.
 */
#include "engine/neural/NAMModel.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>
#include <xmmintrin.h>

namespace orvo
{

float NAMWeightCursor::next()
{
    if (position >= values.size())
        throw std::out_of_range ("the weights list ends early");

    return values[position++];
}

void fastTanh (float* values, int numValues) noexcept
{
    const __m128 c = _mm_set1_ps (0.18342824f), one = _mm_set1_ps (1.0f),
                 three = _mm_set1_ps (3.0f), minusHalf = _mm_set1_ps (-0.5f);

    // Works on whole groups of four, so values past the last multiple of four stay unchanged; the
    // layers pass 8 or 16. For x = 1, a is 1.1834, s is 2.4005 and the result is about 0.7638,
    // where tanh gives 0.7616.
    for (int i = 0; i + 4 <= numValues; i += 4)
    {
        const __m128 x = _mm_loadu_ps (values + i);
        const __m128 a = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_mul_ps (x, x), c), one), x);
        const __m128 s = _mm_add_ps (_mm_mul_ps (a, a), one);
        const __m128 r0 = _mm_rsqrt_ps (s);
        // The Newton-Raphson step 0.5 * r0 * (3 - s * r0 * r0), with both signs flipped.
        const __m128 r = _mm_mul_ps (_mm_sub_ps (_mm_mul_ps (_mm_mul_ps (s, r0), r0), three), _mm_mul_ps (minusHalf, r0));
        _mm_storeu_ps (values + i, _mm_mul_ps (r, a));
    }
}

//==============================================================================
template <int Channels, int Dilation>
void NAMLayer<Channels, Dilation>::loadWeights (NAMWeightCursor& cursor)
{
    conv.reset();

    std::vector<NAMMatrix> convWeights ((size_t) Channels, NAMMatrix ((size_t) Channels, std::vector<float> (3)));

    for (auto& o : convWeights)
        for (auto& i : o)
            for (auto& tap : i)
                tap = cursor.next();

    // Stored from the oldest input to the newest; tap 0 of the convolution is the newest.
    for (auto& o : convWeights)
        for (auto& i : o)
            std::swap (i[0], i[2]);

    // A stored triple 0.1, 0.2, 0.3 arrives here as 0.3, 0.2, 0.1, so 0.3 weights the current
    // input.
    conv.setWeights (convWeights);

    for (auto& b : conv.bias)
        b = cursor.next();

    NAMMatrix mix ((size_t) Channels, std::vector<float> (1));

    for (auto& row : mix)
        row[0] = cursor.next();

    conditionMix.setWeights (mix);

    NAMMatrix point ((size_t) Channels, std::vector<float> ((size_t) Channels));

    for (auto& row : point)
        for (auto& v : row)
            v = cursor.next();

    pointwise.setWeights (point);

    std::vector<float> bias ((size_t) Channels);

    for (auto& v : bias)
        v = cursor.next();

    pointwise.setBias (bias);
}

template <int InputSize, int Channels, int HeadSize, bool HeadBias>
void NAMLayerArray<InputSize, Channels, HeadSize, HeadBias>::loadWeights (NAMWeightCursor& cursor)
{
    NAMMatrix projection ((size_t) Channels, std::vector<float> ((size_t) InputSize));

    for (auto& row : projection)
        for (auto& v : row)
            v = cursor.next();

    inputProjection.setWeights (projection);

    // The comma fold runs left to right, so the layers consume the list from dilation 1 up to 512.
    std::apply ([&] (auto&... layer) { (layer.loadWeights (cursor), ...); }, layers);

    NAMMatrix head ((size_t) HeadSize, std::vector<float> ((size_t) Channels));

    for (auto& row : head)
        for (auto& v : row)
            v = cursor.next();

    headProjection.setWeights (head);

    if constexpr (HeadBias)
        for (auto& b : headProjection.bias)
            b = cursor.next();
}

//==============================================================================
void NAMWaveNet::run (float x) noexcept
{
    // The layers add to this sum, so without the clear a sample would carry over the sums of
    // earlier ones.
    headAccumulator.fill (0.0f);
    array1.process (&x, &x, headAccumulator.data());
    // The second array's layers add onto the first head projection's 8 outputs in place; the next
    // sample rewrites that buffer.
    array2.process (array1.getOutput().data(), &x, array1.headProjection.output.data());
}

float NAMWaveNet::processSample (float x) noexcept
{
    run (x);
    return array2.headProjection.output[0] * headScale;
}

void NAMWaveNet::reset() noexcept
{
    array1.reset();
    array2.reset();

    // Biases can give non-zero layer values even for silence, so zeroed histories are not the
    // settled state. The receptive field is 1 + 2 arrays * 2 * 1023 = 4093 samples.
    for (int i = 0; i < numPrewarmSamples; ++i)
        run (0.0f);
}

void NAMWaveNet::loadWeights (NAMWeightCursor& cursor)
{
    array1.loadWeights (cursor);
    array2.loadWeights (cursor);
    // The scale comes last: 10,864 values for the first array, 2,937 for the second and this one
    // make 13,802. A change to a layer's shape must change numWeights too.
    headScale = cursor.next();
}

//==============================================================================
NAMModel::NAMModel (const juce::var& d)
    : description (d)
{
    // The result is dropped: after a refusal the weights and headScale keep their initial zeros,
    // so the output is 0.
    loadWeights (juce::JSON::toString (description, true, 15));
}

void NAMModel::reset()
{
    network.reset();
}

void NAMModel::process (const float* input, float* output)
{
    output[0] = network.processSample (input[0]);
}

std::unique_ptr<NeuralNetwork::ModelBase> NAMModel::clone()
{
    return std::make_unique<NAMModel> (description);
}

juce::Result NAMModel::loadWeights (const juce::String& jsonText)
{
    try
    {
        // Parse errors, a missing key and the throws below all reach the catch and become a failed
        // Result.
        const auto document = nlohmann::json::parse (jsonText.toStdString(), nullptr, true, false);
        const auto& list = document.at ("weights");

        if (! list.is_array())
            throw std::invalid_argument ("weights is not an array");

        // A longer list is accepted and its tail ignored.
        if (list.size() < (size_t) NAMWaveNet::numWeights)
            throw std::invalid_argument ("weights holds " + std::to_string (list.size()) + " values, the model needs "
                                         + std::to_string (NAMWaveNet::numWeights));

        // Only the values the network reads are converted; every one is checked before the
        // first is written, so a refused list leaves the model as it was.
        std::vector<float> values;
        values.reserve ((size_t) NAMWaveNet::numWeights);

        for (size_t i = 0; i < (size_t) NAMWaveNet::numWeights; ++i)
        {
            const auto& v = list[i];

            if (! v.is_number() && ! v.is_boolean())
                throw std::invalid_argument ("weights holds a value that is neither a number nor a boolean at index " + std::to_string (i));

            // A boolean becomes 1 or 0. Finiteness is checked after the conversion, because 1e39
            // fits a double but not a float.
            const auto f = v.get<float>();

            if (! std::isfinite (f))
                throw std::invalid_argument ("weights holds a value that is not a finite float at index " + std::to_string (i));

            values.push_back (f);
        }

        NAMWeightCursor cursor (values);
        network.loadWeights (cursor);
        return juce::Result::ok();
    }
    catch (const std::exception& e)
    {
        return juce::Result::fail (e.what());
    }
}

} // namespace orvo
