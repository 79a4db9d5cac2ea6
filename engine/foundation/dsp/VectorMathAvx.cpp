// Builds the AVX versions of the three kernels and gathers them in one table.
#define ORVO_VECTOR_LEVEL_NAMESPACE orvo_xsimd_avx
#define ORVO_VECTOR_LEVEL_ARCH avx
#include "engine/foundation/dsp/VectorMathLevelKernels.h"

namespace orvo::VectorMath::levels
{
    const Kernels avxKernels { kernelPow2, kernelLog2Normalised, kernelApplyGammaAndRange };
}
