// Compiles the shared kernel bodies for SSE4.2 and exposes them through one constant table.
#define ORVO_VECTOR_LEVEL_NAMESPACE orvo_xsimd_sse4_2
#define ORVO_VECTOR_LEVEL_ARCH sse4_2
#include "engine/foundation/dsp/VectorMathLevelKernels.h"

namespace orvo::VectorMath::levels
{
    const Kernels sse42Kernels { kernelPow2, kernelLog2Normalised, kernelApplyGammaAndRange };
}
