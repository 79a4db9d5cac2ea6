#pragma once

// The twelve modules of the core DSP factory. Each processes a block in place on one or two
// channels and allocates nothing while it does; the DSP instance that owns one serialises
// every call into it.

#include "language/dsp/modules/Delay.h"
#include "language/dsp/modules/SignalSmoother.h"
#include "language/dsp/modules/SmoothedGainer.h"
#include "language/dsp/modules/Allpass.h"
#include "language/dsp/modules/MidSideEncoder.h"
#include "language/dsp/modules/StereoWidener.h"
#include "language/dsp/modules/SineGenerator.h"
#include "language/dsp/modules/NoiseGenerator.h"
#include "language/dsp/modules/PeakMeter.h"
#include "language/dsp/modules/AdditiveSynthesiser.h"
#include "language/dsp/modules/GlitchCreator.h"
#include "language/dsp/modules/Biquad.h"
