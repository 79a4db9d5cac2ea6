// Compiles the shared kernel bodies for SSE4.1 and exposes them through one constant table.
#define ORVO_VECTOR_LEVEL_NAMESPACE orvo_xsimd_sse4_1
#define ORVO_VECTOR_LEVEL_ARCH sse4_1
#include "engine/foundation/dsp/VectorMathLevelKernels.h"

namespace orvo::VectorMath::levels
{
    const Kernels sse41Kernels { kernelPow2, kernelLog2Normalised, kernelApplyGammaAndRange };
}
