#pragma once

#include "lattix/faust/_Compressor.h"
#include "lattix/faust/_zitaRev.h"
#include "lattix/nodes/faust/FaustStaticWrapper.h"

namespace project
{

/** The node id of each Faust effect: its class name without the leading underscore. */
struct CompressorMetaData    { static juce::Identifier getStaticId() { return "Compressor"; } };
struct zitaRevMetaData       { static juce::Identifier getStaticId() { return "zitaRev"; } };

} // namespace project

namespace lattix::faust
{

/** The Faust effects as nodes, with one voice or 256. */
template <int NV>
using Compressor = faust_static_wrapper<NV, parameter::empty_list, project::_Compressor, project::CompressorMetaData, 2>;

/** The compressor of a compiled network, publishing its gain reduction as one output. */
template <int NV>
using CompressorWithOutput = faust_static_wrapper<NV, parameter::list<parameter::empty>, project::_Compressor, project::CompressorMetaData, 2>;

template <int NV>
using zitaRev = faust_static_wrapper<NV, parameter::empty_list, project::_zitaRev, project::zitaRevMetaData, 2>;

} // namespace lattix::faust
