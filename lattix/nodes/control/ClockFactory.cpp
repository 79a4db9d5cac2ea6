/*
 * Registers four clock nodes with the factory, each as a pair of its single-voice and 256-voice
 * forms, wrapped in WrappedMod.
 */
#include "lattix/nodes/control/ClockFactory.h"

#include "lattix/core/InterpretedCreators.h"
#include "lattix/nodes/control/ClockNodes.h"

namespace lattix::control
{

ClockFactory::ClockFactory (DspNetwork* n)
    : NodeFactory (n)
{
    registerPolyNode<WrappedMod<timer<1>>, WrappedMod<timer<256>>>();
    registerPolyNode<WrappedMod<tempo_sync<1>>, WrappedMod<tempo_sync<256>>>();
    registerPolyNode<WrappedMod<transport<1>>, WrappedMod<transport<256>>>();
    registerPolyNode<WrappedMod<ppq<1>>, WrappedMod<ppq<256>>>();
}

} // namespace lattix::control
