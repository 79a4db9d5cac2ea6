#pragma once

#include "app/frontend/FrontendProcessor.h"

namespace orvo::testing
{

/** Puts a sampler into the instrument whose map holds thousands of sounds: 128 keys, each
    with 16 velocity layers, all streaming one looped file. A note-on then looks at every
    sound, which is what the guard watches.
*/
void addGuardedSampler (FrontendProcessor& instrument);

/** Lets the instrument's samplers collect their sounds through lists sorted by round-robin
    group, sorted at once.
*/
void sortGuardedSamplersByGroup (FrontendProcessor& instrument);

/** Gives the instrument's samplers a complex group manager with a round-robin layer and a
    crossfade layer driven by controller 1, so that every note-on and every voice block runs
    through it.
*/
void addGroupManagerToGuardedSamplers (FrontendProcessor& instrument);

/** Waits (up to 5 s per voice) until no voice of the instrument's samplers reads the disk. */
void waitForGuardedSamplers (FrontendProcessor& instrument);

} // namespace orvo::testing
