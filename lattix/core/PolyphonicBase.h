#pragma once

#include "engine/foundation/runtime_target/NodeTraitRegistry.h"

namespace lattix
{

/** Lists a node type under "IsPolyphonic". */
struct polyphonic_base
{
    explicit polyphonic_base (const juce::Identifier& id)   { NodeTraitRegistry::addNodeToTrait (id, "IsPolyphonic"); }
    virtual ~polyphonic_base() = default;
};

} // namespace lattix
