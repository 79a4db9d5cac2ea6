// Fills the SSE3 kernel table with the shared kernel bodies, compiled for that level.
#define ORVO_VECTOR_LEVEL_NAMESPACE orvo_xsimd_sse3
#define ORVO_VECTOR_LEVEL_ARCH sse3
#include "engine/foundation/dsp/VectorMathLevelKernels.h"

namespace orvo::VectorMath::levels
{
    const Kernels sse3Kernels { kernelPow2, kernelLog2Normalised, kernelApplyGammaAndRange };
}
