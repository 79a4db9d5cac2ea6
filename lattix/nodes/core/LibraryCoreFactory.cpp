/*
 * Fills the "core" factory with node types when a network constructs it; no signal passes through
 * here. Each registration pairs a node template with its wrappers: wrap::data names the kind of
 * complex data the node takes, and WrappedMod is used for the modulation sources. Nodes with a
 * voice count go in as a pair, the 1-voice type first and the 256-voice type second.
 */
#include "lattix/nodes/core/LibraryCoreFactory.h"

#include "lattix/core/DataWrapper.h"
#include "lattix/core/InterpretedCreators.h"
#include "lattix/nodes/core/ClockRampNode.h"
#include "lattix/nodes/core/FaustNode.h"
#include "lattix/nodes/core/FilePlayerNode.h"
#include "lattix/nodes/core/FixDelayNode.h"
#include "lattix/nodes/core/FmNode.h"
#include "lattix/nodes/core/GainNode.h"
#include "lattix/nodes/core/GranulatorNode.h"
#include "lattix/nodes/core/MatrixModNode.h"
#include "lattix/nodes/core/ModulationSourceNodes.h"
#include "lattix/nodes/core/Mono2StereoNode.h"
#include "lattix/nodes/core/OscillatorNode.h"
#include "lattix/nodes/core/PeakNode.h"
#include "lattix/nodes/core/PhasorNode.h"
#include "lattix/nodes/core/RampNode.h"
#include "lattix/nodes/core/RecorderNode.h"
#include "lattix/nodes/core/SmootherNode.h"
#include "lattix/nodes/core/StretchPlayerNode.h"
#include "lattix/nodes/core/TableNode.h"

namespace lattix::core
{

namespace
{
    using Table = data::dynamic::table;
    using AudioFile = data::dynamic::audiofile;
    using DisplayBuffer = data::dynamic::displaybuffer;
}

LibraryFactory::LibraryFactory (DspNetwork* n)
    : NodeFactory (n)
{
    // in the node catalogue's order
    registerNode<Wrapped<fix_delay>>();
    registerNode<Wrapped<fm>>();
    registerNode<WrappedMod<wrap::data<table, Table>>>();
    registerPolyNode<Wrapped<wrap::data<file_player<1>, AudioFile>>, Wrapped<wrap::data<file_player<256>, AudioFile>>>();
    // Both arguments are the same type, since this node takes no voice count.
    registerPolyNode<Wrapped<wrap::data<stretch_player_node, AudioFile>>, Wrapped<wrap::data<stretch_player_node, AudioFile>>>();
    registerNode<Wrapped<wrap::data<recorder, AudioFile>>>();
    registerPolyNode<Wrapped<gain<1>>, Wrapped<gain<256>>>();
    registerPolyNode<Wrapped<smoother<1>>, Wrapped<smoother<256>>>();
    registerNode<Wrapped<faust>>();
    // DisplayBuffer must match the node's setExternalData, which ignores other data kinds and
    // would leave the plot without a buffer.
    registerPolyNode<WrappedMod<wrap::data<global_mod<1>, DisplayBuffer>>, WrappedMod<wrap::data<global_mod<256>, DisplayBuffer>>>();
    // Declares isNormalisedModulation false, unlike the modulators around it: a pitch factor of
    // 2.0 must arrive as 2.0.
    registerPolyNode<WrappedMod<wrap::data<pitch_mod<1>, DisplayBuffer>>, WrappedMod<wrap::data<pitch_mod<256>, DisplayBuffer>>>();
    // An "Index" without a used slot is reported, counted from one (2 gives "#3"), yet the node
    // keeps reading it.
    registerPolyNode<WrappedMod<wrap::data<extra_mod<1>, DisplayBuffer>>, WrappedMod<wrap::data<extra_mod<256>, DisplayBuffer>>>();
    // Also changes channel 0 itself: in Scale mode, source 0.2 at intensity 0.5 gives 0.5 * 0.2 +
    // 0.5 = 0.6 as factor and modulation value.
    registerPolyNode<WrappedMod<wrap::data<matrix_mod<1>, DisplayBuffer>>, WrappedMod<wrap::data<matrix_mod<256>, DisplayBuffer>>>();
    registerNode<WrappedMod<wrap::data<peak, DisplayBuffer>>>();
    registerNode<WrappedMod<wrap::data<peak_unscaled, DisplayBuffer>>>();
    registerPolyNode<WrappedMod<wrap::data<ramp<1>, DisplayBuffer>>, WrappedMod<wrap::data<ramp<256>, DisplayBuffer>>>();
    registerPolyNode<WrappedMod<wrap::data<clock_ramp<1>, DisplayBuffer>>, WrappedMod<wrap::data<clock_ramp<256>, DisplayBuffer>>>();
    registerNode<Wrapped<mono2stereo>>();
    registerPolyNode<Wrapped<wrap::data<oscillator<1>, DisplayBuffer>>, Wrapped<wrap::data<oscillator<256>, DisplayBuffer>>>();
    registerPolyNode<Wrapped<phasor<1>>, Wrapped<phasor<256>>>();
    registerPolyNode<Wrapped<phasor_fm<1>>, Wrapped<phasor_fm<256>>>();
    registerNode<Wrapped<wrap::data<granulator, AudioFile>>>();
}

} // namespace lattix::core
