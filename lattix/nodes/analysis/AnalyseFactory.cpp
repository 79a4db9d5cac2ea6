#include "lattix/nodes/analysis/AnalyseFactory.h"

#include "lattix/core/InterpretedCreators.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/analysis/AnalyserNode.h"

namespace lattix::analyse
{

Factory::Factory (DspNetwork* n)
    : NodeFactory (n)
{
    // the same class serves a polyphonic network: an analyser has no per-voice state
    registerNode<Wrapped<analyse_base<Helpers::FFT>>>();
    registerNode<Wrapped<analyse_base<Helpers::Oscilloscope>>>();
    registerNode<Wrapped<analyse_base<Helpers::GonioMeter>>>();
}

} // namespace lattix::analyse
