#pragma once

#include "engine/neural/NeuralNetwork.h"

#include <array>
#include <tuple>
#include <vector>

namespace orvo
{

/** Reads the flat "weights" list of an amp model description, one value after the other. */
struct NAMWeightCursor
{
    explicit NAMWeightCursor (const std::vector<float>& v) noexcept : values (v) {}

    /** The next value; reading past the end throws, which a checked list never does. */
    float next();

    const std::vector<float>& values;
    size_t position = 0;
};

using NAMMatrix = std::vector<std::vector<float>>;

//==============================================================================
/** out = bias (or 0) + sum over i of in[i] * weights[i], input by input. */
template <int NumInputs, int NumOutputs, bool HasBias>
struct LinearMap
{
    void process (const float* input) noexcept
    {
        for (int o = 0; o < NumOutputs; ++o)
            output[(size_t) o] = HasBias ? bias[(size_t) o] : 0.0f;

        for (int i = 0; i < NumInputs; ++i)
            for (int o = 0; o < NumOutputs; ++o)
                output[(size_t) o] += input[i] * weights[(size_t) i][(size_t) o];
    }

    /** Takes a matrix indexed [output][input]. */
    void setWeights (const NAMMatrix& m) noexcept
    {
        for (int o = 0; o < NumOutputs; ++o)
            for (int i = 0; i < NumInputs; ++i)
                weights[(size_t) i][(size_t) o] = m[(size_t) o][(size_t) i];
    }

    void setBias (const std::vector<float>& b) noexcept
    {
        for (int o = 0; o < NumOutputs; ++o)
            bias[(size_t) o] = b[(size_t) o];
    }

    std::array<float, NumOutputs> output {};
    std::array<float, HasBias ? NumOutputs : 0> bias {};
    std::array<std::array<float, NumOutputs>, NumInputs> weights {};
};

//==============================================================================
/** A causal convolution with kernel size 3 and the given dilation: tap 0 multiplies the
    current input, tap 1 the one d samples back, tap 2 the one 2d back.
*/
template <int Channels, int Dilation>
struct DilatedConv1D
{
    static constexpr int numRows = 2 * Dilation + 1;

    void process (const float* input) noexcept
    {
        std::copy (input, input + Channels, history[(size_t) writeIndex].begin());

        for (int k = 0; k < 3; ++k)
        {
            tapIndex[(size_t) k] = (writeIndex + numRows - k * Dilation) % numRows;
            taps[(size_t) k] = history[(size_t) tapIndex[(size_t) k]];
        }

        for (int o = 0; o < Channels; ++o)
        {
            float lanes[8] = {};

            for (int k = 0; k < 3; ++k)
            {
                const auto& w = weights[(size_t) o][(size_t) k];
                const auto& x = taps[(size_t) k];

                for (int j = 0; j < 8; ++j)
                {
                    float partial = w[(size_t) j] * x[(size_t) j];

                    if constexpr (Channels == 16)
                        partial += w[(size_t) j + 8] * x[(size_t) j + 8];

                    lanes[j] += partial;
                }
            }

            output[(size_t) o] = (((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7])))
                                 + bias[(size_t) o];
        }

        writeIndex = writeIndex == numRows - 1 ? 0 : writeIndex + 1;
    }

    void reset() noexcept
    {
        for (auto& row : history) row.fill (0.0f);
        for (auto& row : taps) row.fill (0.0f);
        writeIndex = 0;
        tapIndex = {};
    }

    /** Takes weights indexed [output][input][tap] and stores them by tap. */
    void setWeights (const std::vector<NAMMatrix>& m) noexcept
    {
        for (int o = 0; o < Channels; ++o)
            for (int i = 0; i < Channels; ++i)
                for (int k = 0; k < 3; ++k)
                    weights[(size_t) o][(size_t) k][(size_t) i] = m[(size_t) o][(size_t) i][(size_t) k];
    }

    std::array<float, Channels> output {};
    std::array<std::array<float, Channels>, numRows> history {};
    std::array<std::array<float, Channels>, 3> taps {};
    int writeIndex = 0;
    std::array<int, 3> tapIndex {};
    std::array<std::array<std::array<float, Channels>, 3>, Channels> weights {};
    std::array<float, Channels> bias {};

    static_assert (Channels == 8 || Channels == 16, "the lane sums assume 8 or 16 channels");
};

/** a / sqrt(1 + a^2) with a = x + 0.18342824 x^3, from an estimate of the reciprocal square
    root and one Newton-Raphson step.
*/
void fastTanh (float* values, int numValues) noexcept;

//==============================================================================
/** One residual layer: a dilated convolution plus the conditioning input, a fast tanh that
    feeds the head, and a pointwise map added to the layer's input.
*/
template <int Channels, int Dilation>
struct NAMLayer
{
    void process (const float* input, const float* condition, float* headAccumulator) noexcept
    {
        conv.process (input);

        for (int c = 0; c < Channels; ++c)
            activated[(size_t) c] = conv.output[(size_t) c] + condition[0] * conditionMix.weights[0][(size_t) c];

        fastTanh (activated.data(), Channels);

        for (int c = 0; c < Channels; ++c)
            headAccumulator[c] += activated[(size_t) c];

        pointwise.process (activated.data());

        for (int c = 0; c < Channels; ++c)
            output[(size_t) c] = input[c] + pointwise.output[(size_t) c];
    }

    void loadWeights (NAMWeightCursor& cursor);

    DilatedConv1D<Channels, Dilation> conv;
    LinearMap<1, Channels, false> conditionMix;
    LinearMap<Channels, Channels, true> pointwise;
    std::array<float, Channels> activated {};
    std::array<float, Channels> output {};
};

//==============================================================================
/** Ten layers of dilations 1 to 512 between an input projection and a head projection. */
template <int InputSize, int Channels, int HeadSize, bool HeadBias>
struct NAMLayerArray
{
    void process (const float* input, const float* condition, float* headAccumulator) noexcept
    {
        inputProjection.process (input);
        const float* h = inputProjection.output.data();

        std::apply ([&] (auto&... layer) { ((layer.process (h, condition, headAccumulator), h = layer.output.data()), ...); }, layers);

        if constexpr (HeadSize == 1 && Channels == 8)
        {
            float p[8];

            for (int i = 0; i < 8; ++i)
                p[i] = headAccumulator[i] * headProjection.weights[(size_t) i][0];

            headProjection.output[0] = (((p[0] + p[4]) + (p[1] + p[5])) + ((p[2] + p[6]) + (p[3] + p[7])));

            if constexpr (HeadBias)
                headProjection.output[0] += headProjection.bias[0];
        }
        else
        {
            headProjection.process (headAccumulator);
        }
    }

    void reset() noexcept
    {
        std::apply ([] (auto&... layer) { (layer.conv.reset(), ...); }, layers);
    }

    const std::array<float, Channels>& getOutput() const noexcept   { return std::get<9> (layers).output; }

    void loadWeights (NAMWeightCursor& cursor);

    LinearMap<InputSize, Channels, false> inputProjection;
    std::tuple<NAMLayer<Channels, 1>, NAMLayer<Channels, 2>, NAMLayer<Channels, 4>, NAMLayer<Channels, 8>,
               NAMLayer<Channels, 16>, NAMLayer<Channels, 32>, NAMLayer<Channels, 64>, NAMLayer<Channels, 128>,
               NAMLayer<Channels, 256>, NAMLayer<Channels, 512>> layers;
    LinearMap<Channels, HeadSize, HeadBias> headProjection;
};

//==============================================================================
/** The fixed two-array WaveNet: 16 channels with an 8-value head, then 8 channels with one. */
struct NAMWaveNet
{
    /** The number of values of the "weights" list the network reads. */
    static constexpr int numWeights = 13802;

    /** The zero samples a reset runs, longer than the 4,093-sample receptive field. */
    static constexpr int numPrewarmSamples = 16384;

    /** Audio-thread safe. */
    float processSample (float x) noexcept;

    /** Clears every history and prewarms with silence; allocates nothing. */
    void reset() noexcept;

    /** Reads the values in their fixed order; throws for a list that is too short. */
    void loadWeights (NAMWeightCursor& cursor);

    NAMLayerArray<1, 16, 8, false> array1;
    NAMLayerArray<16, 8, 1, true> array2;
    std::array<float, 16> headAccumulator {};
    float headScale = 0.0f;

private:
    void run (float x) noexcept;
};

//==============================================================================
/** The neural amp model: a fixed WaveNet whose numbers come from the "weights" array of its
    description. Mono in, mono out, one sample per process() call.
*/
class alignas (32) NAMModel  : public NeuralNetwork::ModelBase
{
public:
    /** Loads the description's weights; a description that doesn't load leaves it silent. */
    explicit NAMModel (const juce::var& description);

    void reset() override;
    void process (const float* input, float* output) override;
    int getNumInputs() const override   { return 1; }
    int getNumOutputs() const override  { return 1; }
    std::unique_ptr<ModelBase> clone() override;

    /** Reads the "weights" list; a list that is too short, holds something other than numbers
        and booleans or a value that is not a finite float is refused before anything is written.
    */
    juce::Result loadWeights (const juce::String& jsonText) override;

    NAMWaveNet network;

private:
    juce::var description;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NAMModel)
};

} // namespace orvo
