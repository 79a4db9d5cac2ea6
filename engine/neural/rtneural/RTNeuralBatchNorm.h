#pragma once

#include "engine/neural/rtneural/RTNeuralModel.h"

#include <cmath>

namespace RTNeural
{

/** Batch normalisation with frozen statistics over groups of values that share their
    parameters: out = (x - mean) * gamma / sqrt(variance + epsilon) + beta. The one-dimensional
    layer has one group per value; the two-dimensional one shares a filter's parameters
    across the features of a frame (index feature * numFilters + filter).
*/
template <typename T>
class BatchNormLayer  : public Layer<T>
{
public:
    BatchNormLayer (int numFilters, int numFeatures, bool twoDimensional)
        : Layer<T> (numFilters * numFeatures, numFilters * numFeatures),
          filters (numFilters), twoD (twoDimensional),
          gamma ((size_t) numFilters, T (1)), beta ((size_t) numFilters, T (0)),
          mean ((size_t) numFilters, T (0)), variance ((size_t) numFilters, T (1)),
          multiplier ((size_t) numFilters, T (1))
    {
        update();
    }

    std::string getName() const noexcept override   { return twoD ? "batchnorm2d" : "batchnorm"; }

    void forward (const T* input, T* output) noexcept override
    {
        for (int i = 0; i < this->in_size; ++i)
        {
            const auto f = (size_t) (i % filters);
            output[i] = (input[i] - mean[f]) * multiplier[f] + beta[f];
        }
    }

    void setGamma (const std::vector<T>& v) noexcept        { copy (v, gamma); }
    void setBeta (const std::vector<T>& v) noexcept         { copy (v, beta); }
    void setRunningMean (const std::vector<T>& v) noexcept  { copy (v, mean); }
    void setRunningVariance (const std::vector<T>& v) noexcept { copy (v, variance); }
    void setEpsilon (T newEpsilon) noexcept                 { epsilon = newEpsilon; update(); }

private:
    void copy (const std::vector<T>& source, std::vector<T>& target) noexcept
    {
        for (size_t i = 0; i < source.size() && i < target.size(); ++i)
            target[i] = source[i];

        update();
    }

    void update() noexcept
    {
        for (size_t f = 0; f < multiplier.size(); ++f)
            multiplier[f] = gamma[f] / std::sqrt (variance[f] + epsilon);
    }

    const int filters;
    const bool twoD;
    std::vector<T> gamma, beta, mean, variance, multiplier;
    T epsilon = T (0.001);
};

} // namespace RTNeural
