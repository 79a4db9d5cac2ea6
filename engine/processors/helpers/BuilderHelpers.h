#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

class Processor;

/** Module creation for code that assembles a module tree, such as the scripts' builder
    object. Works only through the processor model: child processors, chains, their factory
    types and handlers. Takes no lock: the caller holds the tree still (audio held off).
*/
struct BuilderHelpers
{
    /** Creates a module of the type in a chain and appends it there. The chain is the
        parent's child processor at chainIndex (for a sound generator 0 MIDI, 1 gain, 2 pitch,
        3 effects, then its own chains), or the parent itself for -1. Null, changing nothing,
        when the target is no chain or its factory does not know the type. The new module and
        its sub-modules get ids unique in the tree; a sound generator outside a synth group
        gets its default envelope.
    */
    static Processor* createModule (Processor* parent, const juce::Identifier& type, int chainIndex);
};

} // namespace orvo
