// Builds the SSE2 kernels and gives the power kernel an external name, because the SSSE3 table
// points to it too.
#define ORVO_VECTOR_LEVEL_NAMESPACE orvo_xsimd_sse2
#define ORVO_VECTOR_LEVEL_ARCH sse2
#include "engine/foundation/dsp/VectorMathLevelKernels.h"

namespace orvo::VectorMath::levels
{
    void sse2Pow2 (float* data, int size) noexcept
    {
        kernelPow2 (data, size);
    }

    const Kernels sse2Kernels { sse2Pow2, kernelLog2Normalised, kernelApplyGammaAndRange };
}
