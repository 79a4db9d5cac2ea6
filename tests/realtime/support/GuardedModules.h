#pragma once

#include "app/frontend/FrontendProcessor.h"

#include <functional>
#include <ostream>
#include <vector>

namespace orvo::testing
{

/** One module type as the real-time guard plays it: how to put it into an empty instrument so
    that it takes part in rendering the guard's notes.

    Every module type of the engine has a row in getGuardedModules(); a new type joins with one
    row.
*/
struct GuardedModule
{
    /** The type id of the module the row is about. */
    const char* type;

    /** False when the row is meant to render silence. */
    bool isAudible;

    /** False when the row's sound differs from one render to the next (noise). */
    bool isDeterministic;

    /** Builds the row's module tree under the instrument's main chain; message thread, before
        prepareToPlay.
    */
    std::function<void (FrontendProcessor&)> build;

    /** Optional: what the row does once the instrument is prepared (start a player ...). */
    std::function<void (FrontendProcessor&)> start;

    /** Optional: what the host does after each block, outside the watch (wait for the disk). */
    std::function<void (FrontendProcessor&)> betweenBlocks = {};
};

/** Names the row in test output. */
inline void PrintTo (const GuardedModule& row, std::ostream* os)     { *os << row.type; }

/** The rows, one per module type. */
const std::vector<GuardedModule>& getGuardedModules();

/** The row of a type id; fails the test when there is none. */
const GuardedModule& getGuardedModule (const char* type);

} // namespace orvo::testing
