/*
 * Convolves a stream one frame at a time, using a ring buffer of past input frames. forward stores
 * the new frame at writeIndex, sums the weighted taps for each output by looking back from there,
 * and then advances the index. Weights and biases start at 0 and are filled in through the
 * setters; reset clears the history but leaves them alone.
 */
#pragma once

#include "engine/neural/rtneural/RTNeuralModel.h"

namespace RTNeural
{

/** A causal, dilated one-dimensional convolution over time, run one frame per call.

    It keeps the last (kernelSize - 1) * dilation + 1 input frames. Kernel tap 0 multiplies the
    oldest input the kernel reaches and the last tap the current one, as the model documents
    store them. With groups, each group of outputs reads only its own group of inputs.
*/
template <typename T>
class Conv1D  : public Layer<T>
{
public:
    // Both channel counts must be multiples of numGroups, as the divisions drop any remainder.
    // Kernel 3 with dilation 2 gives a stateSize of (3 - 1) * 2 + 1 = 5 frames.
    Conv1D (int numInputs, int numOutputs, int kernelSize, int dilationRate, int numGroups = 1)
        : Layer<T> (numInputs, numOutputs),
          kernel (kernelSize), dilation (dilationRate), groups (numGroups),
          inputsPerGroup (numInputs / numGroups), outputsPerGroup (numOutputs / numGroups),
          stateSize ((kernelSize - 1) * dilationRate + 1),
          weights ((size_t) numOutputs * (size_t) inputsPerGroup * (size_t) kernelSize, T (0)),
          bias ((size_t) numOutputs, T (0)),
          state ((size_t) stateSize * (size_t) numInputs, T (0))
    {}

    std::string getName() const noexcept override   { return "conv1d"; }

    void reset() noexcept override
    {
        std::fill (state.begin(), state.end(), T (0));
        writeIndex = 0;
    }

    void forward (const T* input, T* output) noexcept override
    {
        // The frame is stored before the sums because the last tap reads it back from state; this
        // also lets output overwrite input.
        std::copy (input, input + this->in_size, state.begin() + (ptrdiff_t) writeIndex * this->in_size);

        for (int o = 0; o < this->out_size; ++o)
        {
            // With 4 inputs, 6 outputs and 2 groups, output 4 belongs to group 4 / 3 = 1 and
            // starts reading at input 2.
            const int firstInput = (o / outputsPerGroup) * inputsPerGroup;
            T sum = bias[(size_t) o];

            for (int k = 0; k < kernel; ++k)
            {
                const int back = (kernel - 1 - k) * dilation;
                // back is at most stateSize - 1, so adding stateSize once keeps the left side of
                // the modulo positive. With stateSize 5, writeIndex 1 and backs of 4, 2 and 0, the
                // frames read are 2, 4 and 1.
                const int frame = (writeIndex - back + stateSize) % stateSize;
                const T* x = state.data() + (size_t) frame * (size_t) this->in_size + (size_t) firstInput;

                for (int i = 0; i < inputsPerGroup; ++i)
                    sum += getWeight (o, i, k) * x[i];
            }

            output[o] = sum;
        }

        // Moves on to the oldest frame, which the next call overwrites.
        writeIndex = (writeIndex + 1) % stateSize;
    }

    /** Takes weights indexed [output][input of the group][tap]. */
    void setWeights (const std::vector<std::vector<std::vector<T>>>& newWeights) noexcept
    {
        // Entries beyond the layer's dimensions are ignored, and weights the list does not reach
        // keep their values.
        for (size_t o = 0; o < newWeights.size() && o < (size_t) this->out_size; ++o)
            for (size_t i = 0; i < newWeights[o].size() && i < (size_t) inputsPerGroup; ++i)
                for (size_t k = 0; k < newWeights[o][i].size() && k < (size_t) kernel; ++k)
                    weights[index ((int) o, (int) i, (int) k)] = newWeights[o][i][k];
    }

    // The indices are not checked, and input counts from the start of the output's group, not from
    // the layer's first input.
    void setWeight (int output, int input, int tap, T value) noexcept  { weights[index (output, input, tap)] = value; }
    void setBias (const std::vector<T>& newBias) noexcept
    {
        for (size_t o = 0; o < newBias.size() && o < bias.size(); ++o)
            bias[o] = newBias[o];
    }

    T getWeight (int output, int input, int tap) const noexcept        { return weights[index (output, input, tap)]; }

    int getKernelSize() const noexcept      { return kernel; }
    int getDilationRate() const noexcept    { return dilation; }
    int getGroups() const noexcept          { return groups; }

private:
    size_t index (int output, int input, int tap) const noexcept
    {
        // Taps lie next to each other: with 2 inputs per group and kernel 3, output 1, input 0,
        // tap 2 is at (1 * 2 + 0) * 3 + 2 = 8.
        return ((size_t) output * (size_t) inputsPerGroup + (size_t) input) * (size_t) kernel + (size_t) tap;
    }

    // These must stay declared ahead of the vectors, whose initialisers use inputsPerGroup and
    // stateSize; members are initialised in declaration order.
    const int kernel, dilation, groups, inputsPerGroup, outputsPerGroup, stateSize;
    std::vector<T> weights, bias, state;
    int writeIndex = 0;
};

} // namespace RTNeural
