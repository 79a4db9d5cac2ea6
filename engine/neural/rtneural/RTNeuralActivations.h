/*
 * Element-wise and softmax activation layers whose output is as long as their input. Each forward
 * reads a value before writing the same index, so input and output may be the same array. The
 * layers keep no history between calls; only ELU and PReLU hold parameters, and the maths comes
 * from a provider type chosen at compile time, except in ReLU and PReLU, which need none.
 */
#pragma once

#include "engine/neural/rtneural/RTNeuralModel.h"

#include <cmath>

namespace RTNeural
{

/** The maths the activations use: the standard library's functions. */
struct DefaultMathsProvider
{
    template <typename T> static T tanh (T x) noexcept     { return std::tanh (x); }
    template <typename T> static T exp (T x) noexcept      { return std::exp (x); }
    // Extreme inputs settle at the limits: for a float x of -100, exp(100) overflows to infinity
    // and the result is 0, while x = 0 gives 1 / (1 + 1) = 0.5.
    template <typename T> static T sigmoid (T x) noexcept  { return T (1) / (T (1) + std::exp (-x)); }
};

/** The base of the element-wise activations: as many outputs as inputs. */
template <typename T>
class Activation  : public Layer<T>
{
public:
    // One size serves for both sides, which is why the loops below can run over in_size and still
    // fill the whole output.
    explicit Activation (int size) noexcept : Layer<T> (size, size) {}
};

template <typename T, typename MathsProvider = DefaultMathsProvider>
class TanhActivation  : public Activation<T>
{
public:
    explicit TanhActivation (int size) noexcept : Activation<T> (size) {}
    std::string getName() const noexcept override   { return "tanh"; }

    void forward (const T* input, T* output) noexcept override
    {
        for (int i = 0; i < this->in_size; ++i)
            output[i] = MathsProvider::tanh (input[i]);
    }
};

template <typename T>
class ReLuActivation  : public Activation<T>
{
public:
    explicit ReLuActivation (int size) noexcept : Activation<T> (size) {}
    std::string getName() const noexcept override   { return "relu"; }

    void forward (const T* input, T* output) noexcept override
    {
        // A NaN input fails the comparison and comes out as 0.
        for (int i = 0; i < this->in_size; ++i)
            output[i] = input[i] > T (0) ? input[i] : T (0);
    }
};

template <typename T, typename MathsProvider = DefaultMathsProvider>
class SigmoidActivation  : public Activation<T>
{
public:
    explicit SigmoidActivation (int size) noexcept : Activation<T> (size) {}
    std::string getName() const noexcept override   { return "sigmoid"; }

    void forward (const T* input, T* output) noexcept override
    {
        for (int i = 0; i < this->in_size; ++i)
            output[i] = MathsProvider::sigmoid (input[i]);
    }
};

/** exp(x - max) normalised to a sum of 1; subtracting the largest input keeps exp finite. */
template <typename T, typename MathsProvider = DefaultMathsProvider>
class SoftmaxActivation  : public Activation<T>
{
public:
    explicit SoftmaxActivation (int size) noexcept : Activation<T> (size) {}
    std::string getName() const noexcept override   { return "softmax"; }

    void forward (const T* input, T* output) noexcept override
    {
        // The search for the maximum starts from input[0], which an empty layer does not have.
        if (this->in_size <= 0)
            return;

        // The maximum must be known before the first write, or a call with one shared array would
        // compare against results.
        T largest = input[0];

        for (int i = 1; i < this->in_size; ++i)
            largest = input[i] > largest ? input[i] : largest;

        T sum = T (0);

        // The largest input contributes exp(0) = 1, so for finite inputs the sum is at least 1 and
        // the division cannot be by zero. Inputs 1000 and 1001 give about 0.368 and 1, sum 1.368,
        // and so outputs of about 0.269 and 0.731.
        for (int i = 0; i < this->in_size; ++i)
            sum += (output[i] = MathsProvider::exp (input[i] - largest));

        for (int i = 0; i < this->in_size; ++i)
            output[i] /= sum;
    }
};

/** x for x > 0, alpha * (exp(x) - 1) otherwise; alpha is 1. */
template <typename T, typename MathsProvider = DefaultMathsProvider>
class ELuActivation  : public Activation<T>
{
public:
    explicit ELuActivation (int size) noexcept : Activation<T> (size) {}
    std::string getName() const noexcept override   { return "elu"; }

    void forward (const T* input, T* output) noexcept override
    {
        // Negative inputs level off towards -alpha: with alpha 1, x = -1 gives exp(-1) - 1, about
        // -0.632.
        for (int i = 0; i < this->in_size; ++i)
            output[i] = input[i] > T (0) ? input[i] : alpha * (MathsProvider::exp (input[i]) - T (1));
    }

    T alpha = T (1);
};

/** x for x >= 0, alpha[i] * x otherwise, with one learned alpha per value. */
template <typename T>
class PReLUActivation  : public Activation<T>
{
public:
    // With alpha at 0, negative inputs give zero until setAlphaVals is called, so the layer acts
    // like ReLU.
    explicit PReLUActivation (int size) : Activation<T> (size), alpha ((size_t) size, T (0)) {}
    std::string getName() const noexcept override   { return "prelu"; }

    void forward (const T* input, T* output) noexcept override
    {
        for (int i = 0; i < this->in_size; ++i)
            output[i] = input[i] >= T (0) ? input[i] : alpha[(size_t) i] * input[i];
    }

    /** Takes one alpha per value; a shorter list repeats its values. */
    void setAlphaVals (const std::vector<T>& newAlpha) noexcept
    {
        // An empty list keeps the present values and would otherwise make the modulo below divide
        // by zero.
        if (newAlpha.empty())
            return;

        // For five values, the list {0.1, 0.2} becomes 0.1, 0.2, 0.1, 0.2, 0.1; entries beyond the
        // layer's size are ignored.
        for (size_t i = 0; i < alpha.size(); ++i)
            alpha[i] = newAlpha[i % newAlpha.size()];
    }

private:
    std::vector<T> alpha;
};

} // namespace RTNeural
