#include "lattix/nodes/envelope/EnvelopeFactory.h"

#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/core/InterpretedCreators.h"
#include "lattix/nodes/envelope/AhdsrNode.h"
#include "lattix/nodes/envelope/ExtraModGateNode.h"
#include "lattix/nodes/envelope/FlexAhdsrNode.h"
#include "lattix/nodes/envelope/GlobalModGateNode.h"
#include "lattix/nodes/envelope/SilentKillerNode.h"
#include "lattix/nodes/envelope/SimpleArNode.h"
#include "lattix/nodes/envelope/VoiceManagerNode.h"

namespace lattix::envelope
{

Factory::Factory (DspNetwork* n)
    : NodeFactory (n)
{
    registerPolyNode<WrappedMod<simple_ar<1>>, WrappedMod<simple_ar<256>>>();
    registerPolyNode<WrappedMod<ahdsr<1>>, WrappedMod<ahdsr<256>>>();
    registerPolyNode<WrappedMod<flex_ahdsr<1, parameter::dynamic_list, parameter_handler>>,
                     WrappedMod<flex_ahdsr<256, parameter::dynamic_list, parameter_handler>>>();
    registerNode<Wrapped<voice_manager>>();
    registerPolyNode<WrappedMod<global_mod_gate<1>>, WrappedMod<global_mod_gate<256>>>();
    registerPolyNode<WrappedMod<extra_mod_gate<1>>, WrappedMod<extra_mod_gate<256>>>();
    registerPolyNode<Wrapped<silent_killer<1>>, Wrapped<silent_killer<256>>>();

    // the envelopes' editors label their output handles from these names
    for (auto id : { simple_ar<1>::getStaticId(), ahdsr<1>::getStaticId(),
                     flex_ahdsr<1, parameter::dynamic_list, parameter_handler>::getStaticId() })
        NodeTraitRegistry::setNodeOutputs (id, { "CV", "Gate" });
}

} // namespace lattix::envelope
