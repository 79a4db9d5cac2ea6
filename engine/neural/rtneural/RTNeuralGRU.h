#pragma once

#include "engine/neural/rtneural/RTNeuralActivations.h"

namespace RTNeural
{

/** A gated recurrent unit with the reset gate applied after the recurrent product, gates in
    the order update (z), reset (r), candidate (h), as the model documents store them:
    z = sigmoid(x Wz + bz + h Uz + rz), r = sigmoid(x Wr + br + h Ur + rr),
    c = tanh(x Wh + bh + r * (h Uh + rh)), h' = z * h + (1 - z) * c.
*/
template <typename T>
class GRULayer  : public Layer<T>
{
public:
    GRULayer (int numInputs, int numOutputs)
        : Layer<T> (numInputs, numOutputs),
          kernel ((size_t) numInputs * 3 * (size_t) numOutputs, T (0)),
          recurrent ((size_t) numOutputs * 3 * (size_t) numOutputs, T (0)),
          inputBias (3 * (size_t) numOutputs, T (0)),
          recurrentBias (3 * (size_t) numOutputs, T (0)),
          state ((size_t) numOutputs, T (0)),
          xPart (3 * (size_t) numOutputs, T (0)),
          hPart (3 * (size_t) numOutputs, T (0))
    {}

    std::string getName() const noexcept override   { return "gru"; }

    void reset() noexcept override  { std::fill (state.begin(), state.end(), T (0)); }

    void forward (const T* input, T* output) noexcept override
    {
        const int n = this->out_size, width = 3 * n;

        for (int j = 0; j < width; ++j)
        {
            T x = inputBias[(size_t) j], h = recurrentBias[(size_t) j];

            for (int i = 0; i < this->in_size; ++i)
                x += input[i] * kernel[(size_t) i * (size_t) width + (size_t) j];

            for (int k = 0; k < n; ++k)
                h += state[(size_t) k] * recurrent[(size_t) k * (size_t) width + (size_t) j];

            xPart[(size_t) j] = x;
            hPart[(size_t) j] = h;
        }

        for (int j = 0; j < n; ++j)
        {
            const T z = DefaultMathsProvider::sigmoid (xPart[(size_t) j] + hPart[(size_t) j]);
            const T r = DefaultMathsProvider::sigmoid (xPart[(size_t) (n + j)] + hPart[(size_t) (n + j)]);
            const T c = std::tanh (xPart[(size_t) (2 * n + j)] + r * hPart[(size_t) (2 * n + j)]);
            output[j] = z * state[(size_t) j] + (T (1) - z) * c;
        }

        std::copy (output, output + n, state.begin());
    }

    /** The input kernel, indexed [input][gate * outputs + output]. */
    void setWVal (int input, int column, T value) noexcept      { kernel[(size_t) input * 3 * (size_t) this->out_size + (size_t) column] = value; }
    /** The recurrent kernel, indexed [output][gate * outputs + output]. */
    void setUVal (int output, int column, T value) noexcept     { recurrent[(size_t) output * 3 * (size_t) this->out_size + (size_t) column] = value; }
    /** Row 0: the input bias, row 1: the recurrent bias. */
    void setBVal (int row, int column, T value) noexcept        { (row == 0 ? inputBias : recurrentBias)[(size_t) column] = value; }

private:
    std::vector<T> kernel, recurrent, inputBias, recurrentBias, state, xPart, hPart;
};

} // namespace RTNeural
