/*
 * Turns generated Faust classes into node types by pairing each with a metadata struct and a
 * channel count in an alias of faust_static_wrapper. The wrapper takes the node id from the
 * metadata and, where stated, its lifecycle flags; the voice count stays open until an alias is
 * used and must then be 1 or 256. Nothing here holds state or runs by itself: preparing, rendering
 * and parameters all come from the wrapper and its base.
 */
#pragma once

#include "lattix/faust/_AllPassLoopReverb.h"
#include "lattix/faust/_Compressor.h"
#include "lattix/faust/_CrossStereoDelay.h"
#include "lattix/faust/_FuzzTone.h"
#include "lattix/faust/_GritAmp.h"
#include "lattix/faust/_VarnoColorDiode.h"
#include "lattix/faust/_VarnoColorTube.h"
#include "lattix/faust/_VarnoLushJPVerb.h"
#include "lattix/faust/_cryBaby.h"
#include "lattix/faust/_mp3Reverb.h"
#include "lattix/faust/_granulator.h"
#include "lattix/faust/_pitchShifter48.h"
#include "lattix/faust/_reverbDattorro.h"
#include "lattix/faust/_wahWah.h"
#include "lattix/faust/_zitaRev.h"
#include "lattix/nodes/faust/FaustStaticWrapper.h"

namespace project
{

/** The node id of each Faust effect: its class name without the leading underscore. */
struct CompressorMetaData    { static juce::Identifier getStaticId() { return "Compressor"; } };
// The structs that state only an id match the empty primary template of faust_lifecycle_flags, so
// their nodes have no hasTail or canBeSuspended member and the holder keeps its own settings.
struct zitaRevMetaData       { static juce::Identifier getStaticId() { return "zitaRev"; } };
struct FuzzToneMetaData      { static juce::Identifier getStaticId() { return "FuzzTone"; } };
struct cryBabyMetaData       { static juce::Identifier getStaticId() { return "cryBaby"; } };
struct wahWahMetaData        { static juce::Identifier getStaticId() { return "wahWah"; } };
struct reverbDattorroMetaData { static juce::Identifier getStaticId() { return "reverbDattorro"; } };
struct pitchShifter48MetaData { static juce::Identifier getStaticId() { return "pitchShifter48"; } };
struct CrossStereoDelayMetaData { static juce::Identifier getStaticId() { return "CrossStereoDelay"; } };
struct granulatorMetaData    { static juce::Identifier getStaticId() { return "granulator"; } };
struct AllPassLoopReverbMetaData { static juce::Identifier getStaticId() { return "AllPassLoopReverb"; } };
struct mp3ReverbMetaData     { static juce::Identifier getStaticId() { return "mp3Reverb"; } };
struct GritAmpMetaData       { static juce::Identifier getStaticId() { return "GritAmp"; } };

/** The three effects that run in one voice only: their nodes report no tail and are never
    skipped on silence.
*/
struct VarnoLushJPVerbMetaData
{
    static juce::Identifier getStaticId() { return "VarnoLushJPVerb"; }
    // Both flags must stay together: the specialisation that passes them on requires the two of
    // them, so removing one would drop the other from the node as well, without a compile error.
    static constexpr bool hasTail = false;
    static constexpr bool canBeSuspended = false;
};

struct VarnoColorDiodeMetaData
{
    static juce::Identifier getStaticId() { return "VarnoColorDiode"; }
    static constexpr bool hasTail = false;
    static constexpr bool canBeSuspended = false;
};

struct VarnoColorTubeMetaData
{
    static juce::Identifier getStaticId() { return "VarnoColorTube"; }
    static constexpr bool hasTail = false;
    static constexpr bool canBeSuspended = false;
};

} // namespace project

namespace lattix::faust
{

/** The Faust effects as nodes, with one voice or 256. */
template <int NV>
using Compressor = faust_static_wrapper<NV, parameter::empty_list, project::_Compressor, project::CompressorMetaData, 2>;

/** The compressor of a compiled network, publishing its gain reduction as one output. */
template <int NV>
using CompressorWithOutput = faust_static_wrapper<NV, parameter::list<parameter::empty>, project::_Compressor, project::CompressorMetaData, 2>;

// The trailing 2 becomes the wrapper's static numChannels. The check in prepare uses the channel
// count of the specs instead: the DSP object's outputs must equal it and its inputs must not
// exceed it, or the channel mismatch error is raised.
template <int NV>
using zitaRev = faust_static_wrapper<NV, parameter::empty_list, project::_zitaRev, project::zitaRevMetaData, 2>;

// An empty_list has size 0, which compiles out the step in processBlock that reads an output
// control after each compute call; CompressorWithOutput has size 1 and keeps it.
template <int NV>
using FuzzTone = faust_static_wrapper<NV, parameter::empty_list, project::_FuzzTone, project::FuzzToneMetaData, 2>;

template <int NV>
using cryBaby = faust_static_wrapper<NV, parameter::empty_list, project::_cryBaby, project::cryBabyMetaData, 2>;

// The controls become parameters in the order the Faust class declares them, so reordering them
// there changes the parameter indices.
template <int NV>
using wahWah = faust_static_wrapper<NV, parameter::empty_list, project::_wahWah, project::wahWahMetaData, 2>;

// In the 256-voice form each voice has its own DSP object, with its own memory. The count made in
// prepare follows the host: with 8 host voices, min(256, 8) gives 8 objects, and without a host
// count all 256 are made.
template <int NV>
using reverbDattorro = faust_static_wrapper<NV, parameter::empty_list, project::_reverbDattorro, project::reverbDattorroMetaData, 2>;

template <int NV>
using pitchShifter48 = faust_static_wrapper<NV, parameter::empty_list, project::_pitchShifter48, project::pitchShifter48MetaData, 2>;

// Rendering happens in process alone; the wrapper's frame methods leave their samples as they are.
template <int NV>
using CrossStereoDelay = faust_static_wrapper<NV, parameter::empty_list, project::_CrossStereoDelay, project::CrossStereoDelayMetaData, 2>;

template <int NV>
using granulator = faust_static_wrapper<NV, parameter::empty_list, project::_granulator, project::granulatorMetaData, 2>;

template <int NV>
using mp3Reverb = faust_static_wrapper<NV, parameter::empty_list, project::_mp3Reverb, project::mp3ReverbMetaData, 2>;

/** One input spread to two outputs. */
template <int NV>
using AllPassLoopReverb = faust_static_wrapper<NV, parameter::empty_list, project::_AllPassLoopReverb, project::AllPassLoopReverbMetaData, 2>;

/** The grit of the shred amp: one channel. */
template <int NV>
using GritAmp = faust_static_wrapper<NV, parameter::empty_list, project::_GritAmp, project::GritAmpMetaData, 1>;

/** The lush reverb and the diode and tube colours have no polyphonic form: the registry refuses them in a voice. */
template <int NV>
using VarnoColorDiode = faust_static_wrapper<NV, parameter::empty_list, project::_VarnoColorDiode, project::VarnoColorDiodeMetaData, 2>;

// The wrapper itself would accept 256 voices here, so the limit to one voice does not come from
// this alias.
template <int NV>
using VarnoLushJPVerb = faust_static_wrapper<NV, parameter::empty_list, project::_VarnoLushJPVerb, project::VarnoLushJPVerbMetaData, 2>;

template <int NV>
using VarnoColorTube = faust_static_wrapper<NV, parameter::empty_list, project::_VarnoColorTube, project::VarnoColorTubeMetaData, 2>;

} // namespace lattix::faust
