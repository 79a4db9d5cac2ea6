#pragma once

// The twelve modules of the core DSP factory. Each processes a block in place on one or two
// channels and allocates nothing while it does; the DSP instance that owns one serialises
// every call into it.

#include "scripting/dsp/modules/Delay.h"
#include "scripting/dsp/modules/SignalSmoother.h"
#include "scripting/dsp/modules/SmoothedGainer.h"
#include "scripting/dsp/modules/Allpass.h"
#include "scripting/dsp/modules/MidSideEncoder.h"
#include "scripting/dsp/modules/StereoWidener.h"
#include "scripting/dsp/modules/SineGenerator.h"
#include "scripting/dsp/modules/NoiseGenerator.h"
#include "scripting/dsp/modules/PeakMeter.h"
#include "scripting/dsp/modules/AdditiveSynthesiser.h"
#include "scripting/dsp/modules/GlitchCreator.h"
#include "scripting/dsp/modules/Biquad.h"
