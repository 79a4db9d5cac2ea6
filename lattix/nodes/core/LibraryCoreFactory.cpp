#include "lattix/nodes/core/LibraryCoreFactory.h"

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

LibraryFactory::LibraryFactory (DspNetwork* n)
    : NodeFactory (n)
{
    // in the node catalogue's order
    registerNode<Wrapped<fix_delay>>();
    registerNode<Wrapped<fm>>();
    registerNode<WrappedMod<table>>();
    registerPolyNode<Wrapped<file_player<1>>, Wrapped<file_player<256>>>();
    registerPolyNode<Wrapped<stretch_player_node>, Wrapped<stretch_player_node>>();
    registerNode<Wrapped<recorder>>();
    registerPolyNode<Wrapped<gain<1>>, Wrapped<gain<256>>>();
    registerPolyNode<Wrapped<smoother<1>>, Wrapped<smoother<256>>>();
    registerNode<Wrapped<faust>>();
    registerPolyNode<WrappedMod<global_mod<1>>, WrappedMod<global_mod<256>>>();
    registerPolyNode<WrappedMod<pitch_mod<1>>, WrappedMod<pitch_mod<256>>>();
    registerPolyNode<WrappedMod<extra_mod<1>>, WrappedMod<extra_mod<256>>>();
    registerPolyNode<WrappedMod<matrix_mod<1>>, WrappedMod<matrix_mod<256>>>();
    registerNode<WrappedMod<peak>>();
    registerNode<WrappedMod<peak_unscaled>>();
    registerPolyNode<WrappedMod<ramp<1>>, WrappedMod<ramp<256>>>();
    registerPolyNode<WrappedMod<clock_ramp<1>>, WrappedMod<clock_ramp<256>>>();
    registerNode<Wrapped<mono2stereo>>();
    registerPolyNode<Wrapped<oscillator<1>>, Wrapped<oscillator<256>>>();
    registerPolyNode<Wrapped<phasor<1>>, Wrapped<phasor<256>>>();
    registerPolyNode<Wrapped<phasor_fm<1>>, Wrapped<phasor_fm<256>>>();
    registerNode<Wrapped<granulator>>();
}

} // namespace lattix::core
