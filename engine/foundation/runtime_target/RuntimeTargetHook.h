#pragma once

#include "engine/foundation/runtime_target/RuntimeTargetConnection.h"

#include <functional>

namespace orvo::runtime_target
{

/** What the main controller offers its runtime sources to: a node of a network or a network
    host. It takes or drops each connection whose kind and hash it accepts.
*/
struct hook
{
    virtual ~hook() = default;

    virtual void connectToRuntimeTarget (bool add, const connection& c) = 0;
};

/** An engine object that holds several runtime sources (the routing manager's cables, the
    global modulator container's modulators) and lists them in a fixed order.
*/
struct source_list
{
    virtual ~source_list() = default;

    virtual void forEachRuntimeSource (const std::function<void (source_base&)>& f) = 0;
};

} // namespace orvo::runtime_target
