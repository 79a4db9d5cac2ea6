#pragma once

#include "engine/neural/rtneural/RTNeuralActivations.h"

namespace RTNeural
{

/** A long short-term memory layer with gates in the order input, forget, cell, output, as the
    model documents store them: a = x W + h U + b; c' = sigmoid(af) * c + sigmoid(ai) * tanh(ac);
    h' = sigmoid(ao) * tanh(c').
*/
template <typename T>
class LSTMLayer  : public Layer<T>
{
public:
    LSTMLayer (int numInputs, int numOutputs)
        : Layer<T> (numInputs, numOutputs),
          kernel ((size_t) numInputs * 4 * (size_t) numOutputs, T (0)),
          recurrent ((size_t) numOutputs * 4 * (size_t) numOutputs, T (0)),
          bias (4 * (size_t) numOutputs, T (0)),
          hidden ((size_t) numOutputs, T (0)),
          cell ((size_t) numOutputs, T (0)),
          gates (4 * (size_t) numOutputs, T (0))
    {}

    std::string getName() const noexcept override   { return "lstm"; }

    void reset() noexcept override
    {
        std::fill (hidden.begin(), hidden.end(), T (0));
        std::fill (cell.begin(), cell.end(), T (0));
    }

    void forward (const T* input, T* output) noexcept override
    {
        const int n = this->out_size, width = 4 * n;

        for (int j = 0; j < width; ++j)
        {
            T a = bias[(size_t) j];

            for (int i = 0; i < this->in_size; ++i)
                a += input[i] * kernel[(size_t) i * (size_t) width + (size_t) j];

            for (int k = 0; k < n; ++k)
                a += hidden[(size_t) k] * recurrent[(size_t) k * (size_t) width + (size_t) j];

            gates[(size_t) j] = a;
        }

        for (int j = 0; j < n; ++j)
        {
            const T i = DefaultMathsProvider::sigmoid (gates[(size_t) j]);
            const T f = DefaultMathsProvider::sigmoid (gates[(size_t) (n + j)]);
            const T g = std::tanh (gates[(size_t) (2 * n + j)]);
            const T o = DefaultMathsProvider::sigmoid (gates[(size_t) (3 * n + j)]);
            cell[(size_t) j] = f * cell[(size_t) j] + i * g;
            output[j] = o * std::tanh (cell[(size_t) j]);
        }

        std::copy (output, output + n, hidden.begin());
    }

    /** The input kernel, indexed [input][gate * outputs + output]. */
    void setWVal (int input, int column, T value) noexcept      { kernel[(size_t) input * 4 * (size_t) this->out_size + (size_t) column] = value; }
    /** The recurrent kernel, indexed [output][gate * outputs + output]. */
    void setUVal (int output, int column, T value) noexcept     { recurrent[(size_t) output * 4 * (size_t) this->out_size + (size_t) column] = value; }
    void setBVal (int column, T value) noexcept                 { bias[(size_t) column] = value; }

private:
    std::vector<T> kernel, recurrent, bias, hidden, cell, gates;
};

} // namespace RTNeural
