#pragma once

// The pool lives with the streaming code that queues most of its jobs; the main controller's
// sample manager owns it.
#include "engine/sampler/streaming/SampleThreadPool.h"
