#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace orvo
{

/** The running median of a block of floats, with zero padding at both ends.

    The spectral decomposer smooths magnitude spectrograms with it along time and frequency,
    and the script buffers offer it as a filter over a whole buffer. Base is the interface;
    create() returns the implementation the engine has (FallbackMedianFilter).
*/
struct MedianFilter
{
    /** The interface of a running median with a fixed window length.

        Output k is the lower median of the window of inputs centred on k; inputs before the
        block's start and past its end read as 0. Not for the audio thread: the filters may
        allocate.
    */
    class Base
    {
    public:
        virtual ~Base() = default;

        /** Forgets the window kept from the last block. */
        virtual void reset() = 0;

        /** The number of samples that the next calls of process() read and write. */
        virtual void setNumSamples (int numSamples) = 0;

        /** Reads numSamples values from input and writes as many medians to output.
            The two ranges must not overlap.
        */
        virtual void process (const float* input, float* output) = 0;
    };

    /** A new filter for the given window length (odd or even, see FallbackMedianFilter). */
    static std::unique_ptr<Base> create (int windowLength);

    MedianFilter() = delete;
};

} // namespace orvo
