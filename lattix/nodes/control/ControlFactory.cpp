/*
 * Fills the control factory with its node types by passing small wrapper types to the registration
 * calls. The wrappers defined here hold no state: they offer a static id and a static create
 * function, both taken from the same node type. The choice of wrapper decides how the created node
 * finds its outputs: single-output nodes hand over an accessor, list nodes hand over none, and
 * clone nodes hand over a builder that fills their clone holder. The constructor makes the
 * registrations in sequence, some of them as a pair of a one-voice and a 256-voice type.
 */
#include "lattix/nodes/control/ControlFactory.h"

#include "lattix/core/DataWrapper.h"
#include "lattix/core/InterpretedCableNode.h"
#include "lattix/core/InterpretedCreators.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/control/BranchCable.h"
#include "lattix/nodes/control/CloneNodes.h"
#include "lattix/nodes/control/CloneTargetFiller.h"
#include "lattix/nodes/control/Converter.h"
#include "lattix/nodes/control/FileAnalyser.h"
#include "lattix/nodes/control/InputToggle.h"
#include "lattix/nodes/control/MidiNodes.h"
#include "lattix/nodes/control/MultiParameter.h"
#include "lattix/nodes/control/SliderPackNodes.h"
#include "lattix/nodes/control/SmoothedParameter.h"
#include "lattix/nodes/control/ValueNodes.h"
#include "lattix/nodes/control/XFader.h"
#include "lattix/nodes/control/Xy.h"

namespace lattix::control
{

namespace
{
    // The two forms of a node differ in one number: Wrapped<pma, 256> stands for
    // multi_parameter<256, parameter::dynamic_base_holder, pma>.
    template <typename Logic, int NV>
    struct Wrapped
    {
        using T = multi_parameter<NV, parameter::dynamic_base_holder, Logic>;

        static juce::Identifier getStaticId()                               { return T::getStaticId(); }
        static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)      { return InterpretedCableNode::createNode<T> (n, d, &T::getOutput); }
    };

    /** A control node with a list of outputs instead of a single output holder. */
    template <typename T>
    struct WrappedList
    {
        static juce::Identifier getStaticId()                               { return T::getStaticId(); }
        // No accessor is passed, since T has a list of outputs and not one holder that such a
        // function could return.
        static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)      { return InterpretedCableNode::createNode<T> (n, d); }
    };

    /** A clone node: its clone holder is filled from its connections into every clone. */
    template <typename T>
    struct WrappedClone
    {
        static juce::Identifier getStaticId()                               { return T::getStaticId(); }
        static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)
        {
            // The builder gets the node object as a void pointer and casts it back to T, so it
            // must be instantiated for the same T as the node. Another type here would still
            // compile but make that cast invalid.
            return InterpretedCableNode::createNodeWithTargetBuilder<T> (n, d, &CloneTargetFiller::build<T>);
        }
    };

    /** A control node with one output holder, which T's accessor finds. */
    template <typename T>
    struct WrappedSingle
    {
        static juce::Identifier getStaticId()                               { return T::getStaticId(); }
        static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)      { return InterpretedCableNode::createNode<T> (n, d, &T::getOutput); }
    };

    using SliderPack = data::dynamic::sliderpack;
    using Table = data::pimpl::dynamicT<orvo::SampleLookupTable>;

    // NV goes to both the node and its smoother, which keeps their voice counts equal.
    template <int NV, bool scaled>
    using Smoothed = WrappedMod<smoothed_parameter_pimpl<NV, smoothers::dynamic<NV>, scaled>>;
}

Factory::Factory (DspNetwork* n)
    : NodeFactory (n)
{
    using namespace multilogic;

    // In a pair the one-voice type comes first and the 256-voice type second, and both must name
    // the same logic, as they are two forms of one node.
    registerPolyNode<Wrapped<bipolar, 1>, Wrapped<bipolar, 256>>();
    registerPolyNode<Wrapped<blend, 1>, Wrapped<blend, 256>>();
    registerPolyNode<Wrapped<intensity, 1>, Wrapped<intensity, 256>>();
    registerPolyNode<Wrapped<pma, 1>, Wrapped<pma, 256>>();
    registerPolyNode<Wrapped<pma_unscaled, 1>, Wrapped<pma_unscaled, 256>>();
    registerPolyNode<Wrapped<minmax, 1>, Wrapped<minmax, 256>>();
    registerPolyNode<Wrapped<logic_op, 1>, Wrapped<logic_op, 256>>();
    registerPolyNode<Wrapped<bang, 1>, Wrapped<bang, 256>>();
    registerPolyNode<Wrapped<compare, 1>, Wrapped<compare, 256>>();
    registerPolyNode<Wrapped<change, 1>, Wrapped<change, 256>>();
    registerPolyNode<Wrapped<delay_cable, 1>, Wrapped<delay_cable, 256>>();
    registerNode<WrappedList<wrap::data<pack_resizer, SliderPack>>>();
    registerPolyNode<WrappedList<branch_cable<1, parameter::dynamic_list>>, WrappedList<branch_cable<256, parameter::dynamic_list>>>();
    // The size is a template argument, fixed at compile time, so sizes 2 to 8 each need their own
    // registration.
    registerNode<WrappedList<wrap::data<pack_writer<2>, SliderPack>>>();
    registerNode<WrappedList<wrap::data<pack_writer<3>, SliderPack>>>();
    registerNode<WrappedList<wrap::data<pack_writer<4>, SliderPack>>>();
    registerNode<WrappedList<wrap::data<pack_writer<5>, SliderPack>>>();
    registerNode<WrappedList<wrap::data<pack_writer<6>, SliderPack>>>();
    registerNode<WrappedList<wrap::data<pack_writer<7>, SliderPack>>>();
    registerNode<WrappedList<wrap::data<pack_writer<8>, SliderPack>>>();
    registerNode<WrappedList<wrap::data<sliderbank<parameter::dynamic_list>, sliderbank_pack>>>();
    registerNode<WrappedSingle<wrap::data<cable_pack<parameter::dynamic_base_holder>, SliderPack>>>();
    registerNode<WrappedSingle<wrap::data<cable_table<parameter::dynamic_base_holder>, Table>>>();
    registerNode<WrappedSingle<wrap::data<file_analyser<parameter::dynamic_base_holder, file_analysers::dynamic>, data::dynamic::audiofile>>>();
    registerNode<WrappedSingle<normaliser<>>>();
    registerNode<WrappedSingle<unscaler<>>>();
    registerNode<WrappedSingle<locked_mod<>>>();
    registerNode<WrappedSingle<locked_mod_unscaled<>>>();
    registerNode<WrappedSingle<random<>>>();
    registerPolyNode<WrappedSingle<input_toggle<1>>, WrappedSingle<input_toggle<256>>>();
    registerNode<WrappedSingle<converter<parameter::dynamic_base_holder, conversion_logic::dynamic>>>();
    // The holder must be parameter::clone_holder, because CloneTargetFiller::fill() takes that
    // type and sets one connection per clone in it.
    registerNode<WrappedClone<clone_forward<parameter::clone_holder>>>();
    registerNode<WrappedClone<clone_cable<parameter::clone_holder, duplilogic::dynamic>>>();
    registerNode<WrappedClone<dynamic_dupli_pack>>();
    registerNode<WrappedList<xfader<parameter::dynamic_list, faders::dynamic>>>();
    registerNode<WrappedList<xy<parameter::dynamic_list>>>();
    registerNode<WrappedSingle<resetter<>>>();
    // Both settings of scaled get a pair of voice forms, which makes four types from one alias.
    registerPolyNode<Smoothed<1, true>, Smoothed<256, true>>();
    registerPolyNode<Smoothed<1, false>, Smoothed<256, false>>();
    registerNode<WrappedMod<midi<midi_logic::dynamic>>>();
    registerNode<WrappedSingle<midi_cc<parameter::dynamic_base_holder>>>();
    registerNode<WrappedSingle<voice_bang<>>>();
}

} // namespace lattix::control
