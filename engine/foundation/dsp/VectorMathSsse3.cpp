// Builds the logarithm and gamma kernels for SSSE3 and takes the power kernel from SSE2.
#define ORVO_VECTOR_LEVEL_NAMESPACE orvo_xsimd_ssse3
#define ORVO_VECTOR_LEVEL_ARCH ssse3
#include "engine/foundation/dsp/VectorMathLevelKernels.h"

namespace orvo::VectorMath::levels
{
    const Kernels ssse3Kernels { sse2Pow2, kernelLog2Normalised, kernelApplyGammaAndRange };
}
