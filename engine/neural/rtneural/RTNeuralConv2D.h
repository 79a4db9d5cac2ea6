#pragma once

#include "engine/neural/rtneural/RTNeuralModel.h"

namespace RTNeural
{

/** A two-dimensional convolution over time and a feature axis, run one time frame per call:
    causal and dilated in time, strided over the features, with "valid" (no padding) or "same"
    padding of the features.

    A frame holds numFeatures x numFilters values, filter fastest (index feature * numFilters +
    filter), in and out. The kernel is indexed [time tap][feature tap][filter in][filter out];
    time tap 0 multiplies the oldest frame it reaches.
*/
template <typename T>
class Conv2D  : public Layer<T>
{
public:
    Conv2D (int numFiltersIn, int numFiltersOut, int numFeaturesIn, int kernelSizeTime,
            int kernelSizeFeature, int dilationRate, int strideRate, bool validPadding)
        : Layer<T> (numFeaturesIn * numFiltersIn, getNumFeaturesOut (numFeaturesIn, kernelSizeFeature, strideRate, validPadding) * numFiltersOut),
          filtersIn (numFiltersIn), filtersOut (numFiltersOut), featuresIn (numFeaturesIn),
          featuresOut (getNumFeaturesOut (numFeaturesIn, kernelSizeFeature, strideRate, validPadding)),
          kernelTime (kernelSizeTime), kernelFeature (kernelSizeFeature), dilation (dilationRate), stride (strideRate),
          padLeft (validPadding ? 0 : std::max (0, (featuresOut - 1) * strideRate + kernelSizeFeature - numFeaturesIn) / 2),
          stateSize ((kernelSizeTime - 1) * dilationRate + 1),
          weights ((size_t) kernelSizeTime * (size_t) kernelSizeFeature * (size_t) numFiltersIn * (size_t) numFiltersOut, T (0)),
          bias ((size_t) numFiltersOut, T (0)),
          state ((size_t) stateSize * (size_t) (numFeaturesIn * numFiltersIn), T (0))
    {}

    /** The number of output features; 0 or less when the kernel is wider than the features. */
    static int getNumFeaturesOut (int numFeaturesIn, int kernelSizeFeature, int strideRate, bool validPadding) noexcept
    {
        if (strideRate <= 0)
            return 0;

        return validPadding ? (numFeaturesIn - kernelSizeFeature) / strideRate + 1
                            : (numFeaturesIn + strideRate - 1) / strideRate;
    }

    std::string getName() const noexcept override   { return "conv2d"; }

    void reset() noexcept override
    {
        std::fill (state.begin(), state.end(), T (0));
        writeIndex = 0;
    }

    void forward (const T* input, T* output) noexcept override
    {
        std::copy (input, input + this->in_size, state.begin() + (ptrdiff_t) writeIndex * this->in_size);

        for (int fo = 0; fo < featuresOut; ++fo)
        {
            for (int co = 0; co < filtersOut; ++co)
            {
                T sum = bias[(size_t) co];

                for (int kt = 0; kt < kernelTime; ++kt)
                {
                    const int frame = (writeIndex - (kernelTime - 1 - kt) * dilation + stateSize) % stateSize;
                    const T* x = state.data() + (size_t) frame * (size_t) this->in_size;

                    for (int kf = 0; kf < kernelFeature; ++kf)
                    {
                        const int feature = fo * stride + kf - padLeft;

                        if (feature < 0 || feature >= featuresIn)
                            continue;

                        for (int ci = 0; ci < filtersIn; ++ci)
                            sum += weights[index (kt, kf, ci, co)] * x[feature * filtersIn + ci];
                    }
                }

                output[fo * filtersOut + co] = sum;
            }
        }

        writeIndex = (writeIndex + 1) % stateSize;
    }

    void setWeight (int timeTap, int featureTap, int filterIn, int filterOut, T value) noexcept
    {
        weights[index (timeTap, featureTap, filterIn, filterOut)] = value;
    }

    void setBias (const std::vector<T>& newBias) noexcept
    {
        for (size_t o = 0; o < newBias.size() && o < bias.size(); ++o)
            bias[o] = newBias[o];
    }

private:
    size_t index (int kt, int kf, int ci, int co) const noexcept
    {
        return (((size_t) kt * (size_t) kernelFeature + (size_t) kf) * (size_t) filtersIn + (size_t) ci) * (size_t) filtersOut + (size_t) co;
    }

    const int filtersIn, filtersOut, featuresIn, featuresOut, kernelTime, kernelFeature, dilation, stride, padLeft, stateSize;
    std::vector<T> weights, bias, state;
    int writeIndex = 0;
};

} // namespace RTNeural
