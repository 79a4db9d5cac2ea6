#pragma once

#include "engine/neural/rtneural/RTNeuralModel.h"

namespace RTNeural
{

/** A fully connected layer: out[o] = bias[o] + sum over i of weights[o][i] * in[i]. Weights and
    biases start at 0.
*/
template <typename T>
class Dense  : public Layer<T>
{
public:
    Dense (int numInputs, int numOutputs)
        : Layer<T> (numInputs, numOutputs),
          weights ((size_t) numInputs * (size_t) numOutputs, T (0)),
          bias ((size_t) numOutputs, T (0))
    {}

    std::string getName() const noexcept override   { return "dense"; }

    void forward (const T* input, T* output) noexcept override
    {
        for (int o = 0; o < this->out_size; ++o)
        {
            const T* row = weights.data() + (size_t) o * (size_t) this->in_size;
            T sum = bias[(size_t) o];

            for (int i = 0; i < this->in_size; ++i)
                sum += row[i] * input[i];

            output[o] = sum;
        }
    }

    /** Takes weights indexed [output][input]; rows or columns beyond the layer are ignored. */
    void setWeights (const std::vector<std::vector<T>>& newWeights) noexcept
    {
        for (size_t o = 0; o < newWeights.size() && o < (size_t) this->out_size; ++o)
            for (size_t i = 0; i < newWeights[o].size() && i < (size_t) this->in_size; ++i)
                setWeight ((int) o, (int) i, newWeights[o][i]);
    }

    /** Takes one bias per output. */
    void setBias (const T* newBias) noexcept
    {
        for (int o = 0; o < this->out_size; ++o)
            bias[(size_t) o] = newBias[o];
    }

    void setWeight (int output, int input, T value) noexcept    { weights[(size_t) output * (size_t) this->in_size + (size_t) input] = value; }
    T getWeight (int output, int input) const noexcept          { return weights[(size_t) output * (size_t) this->in_size + (size_t) input]; }
    T getBias (int output) const noexcept                       { return bias[(size_t) output]; }

private:
    std::vector<T> weights;
    std::vector<T> bias;
};

} // namespace RTNeural
