#include "lattix/nodes/analysis/AnalyseFactory.h"

#include "lattix/core/DataWrapper.h"
#include "lattix/core/InterpretedCreators.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/analysis/AnalyserNode.h"
#include "lattix/nodes/analysis/SpecNode.h"

namespace lattix::analyse
{

Factory::Factory (DspNetwork* n)
    : NodeFactory (n)
{
    // the same class serves a polyphonic network: an analyser has no per-voice state
    registerNode<Wrapped<wrap::data<analyse_base<Helpers::FFT>, data::dynamic::displaybuffer>>>();
    registerNode<Wrapped<wrap::data<analyse_base<Helpers::Oscilloscope>, data::dynamic::displaybuffer>>>();
    registerNode<Wrapped<wrap::data<analyse_base<Helpers::GonioMeter>, data::dynamic::displaybuffer>>>();

    // one class in both lists: it keeps no per-voice state
    registerPolyNode<SpecNode, SpecNode>();
}

} // namespace lattix::analyse
