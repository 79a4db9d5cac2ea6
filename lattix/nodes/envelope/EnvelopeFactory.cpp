/*
 * Registers the envelope nodes and publishes the output names of the three envelopes among them.
 * All of it happens in the constructor. The editors read their handle labels from those names, so
 * a factory has to be constructed before the first envelope editor.
 */
#include "lattix/nodes/envelope/EnvelopeFactory.h"

#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/core/DataWrapper.h"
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
    using DisplayBuffer = data::dynamic::displaybuffer;

    // The first type is the one-voice form and the second the 256-voice form, so both must name
    // the same node. The three envelopes are also wrapped with a display buffer, the data their
    // editors draw from.
    registerPolyNode<WrappedMod<wrap::data<simple_ar<1>, DisplayBuffer>>, WrappedMod<wrap::data<simple_ar<256>, DisplayBuffer>>>();
    registerPolyNode<WrappedMod<wrap::data<ahdsr<1>, DisplayBuffer>>, WrappedMod<wrap::data<ahdsr<256>, DisplayBuffer>>>();
    registerPolyNode<WrappedMod<wrap::data<flex_ahdsr<1, parameter::dynamic_list, parameter_handler>, DisplayBuffer>>,
                     WrappedMod<wrap::data<flex_ahdsr<256, parameter::dynamic_list, parameter_handler>, DisplayBuffer>>>();
    // Registered in a single form, since this node takes no voice count.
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
