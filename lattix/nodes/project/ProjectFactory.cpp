/*
 * Builds the registry of compiled nodes from one fixed table of ids. The constructor walks the
 * table in order and, for each id, registers a pair of node classes, one for a single voice and
 * one for the polyphonic case, or a bare item when no branch knows the id. An entry's place in the
 * table thereby becomes its registry index, which callers such as FrontendHostFactory use to
 * create nodes. createProjectFactory wraps the construction in a plain function, so that the same
 * call serves the id listing and the hook for compiled networks.
 */
#include "lattix/nodes/project/ProjectFactory.h"

#include "lattix/core/IllegalPolyNode.h"
#include "lattix/nodes/faust/FaustEffects.h"
#include "lattix/nodes/project/networks/AutoPanner.h"
#include "lattix/nodes/project/networks/Chorus.h"
#include "lattix/nodes/project/networks/ColorDiode.h"
#include "lattix/nodes/project/networks/ColorTube.h"
#include "lattix/nodes/project/networks/Comp.h"
#include "lattix/nodes/project/networks/ConvolutionSpace.h"
#include "lattix/nodes/project/networks/GlistenReverb.h"
#include "lattix/nodes/project/networks/Grains.h"
#include "lattix/nodes/project/networks/InfiniteReverb.h"
#include "lattix/nodes/project/networks/LushReverb.h"
#include "lattix/nodes/project/networks/MultiTapDelay.h"
#include "lattix/nodes/project/networks/PingPongDelay.h"
#include "lattix/nodes/project/networks/PitchReflections.h"
#include "lattix/nodes/project/networks/ReverbHall.h"
#include "lattix/nodes/project/networks/ReverbPlate.h"
#include "lattix/nodes/project/members/VarnoFilter.h"
#include "lattix/nodes/project/networks/SimpleReverb.h"
#include "lattix/nodes/project/networks/HazeDistortion.h"
#include "lattix/nodes/project/networks/ShredDistortion.h"
#include "lattix/nodes/project/networks/ToneCore.h"
#include "lattix/nodes/project/networks/Tremolo.h"
#include "lattix/nodes/project/networks/VFSlotRadio.h"
#include "lattix/nodes/project/networks/VFSlotTelephone.h"
#include "lattix/nodes/project/networks/WowFilter.h"
#include "lattix/nodes/project/networks/Vibrato.h"
#include "lattix/nodes/project/networks/Widener.h"
#include "lattix/nodes/rnbo/RnboTubeTapeSaturationNode.h"

namespace project
{

// Returns the one table shared by all registries in the process. It is built on the first call and
// is const from then on, so callers may keep the reference, and registries made at different times
// agree on ids and order.
const std::array<Factory::Entry, Factory::numCompiledNodes>& Factory::getEntries() noexcept
{
    // The position of a line is the registry index of its node: zitaRev is 0, VarnoFilter 13,
    // AutoPanner 17 and WowFilter 41. Inserting or moving a line therefore shifts the index of the
    // lines after it. The array's size is fixed by numCompiledNodes, so that constant has to
    // change along with the table: too many lines fail to compile, while too few are accepted and
    // leave value-initialised entries at the end. The last column is the number of audio files,
    // which is 1 for ConvolutionSpace and 0 for the others.
    static const std::array<Entry, numCompiledNodes> entries
    {{
        { "zitaRev",                Kind::Faust,          0 },
        { "wahWah",                 Kind::Faust,          0 },
        { "RnboTubeTapeSaturation", Kind::RnboPatch,      0 },
        { "reverbDattorro",         Kind::Faust,          0 },
        { "pitchShifter48",         Kind::Faust,          0 },
        { "mp3Reverb",              Kind::Faust,          0 },
        { "GritAmp",                Kind::Faust,          0 },
        { "granulator",             Kind::Faust,          0 },
        { "FuzzTone",               Kind::Faust,          0 },
        { "cryBaby",                Kind::Faust,          0 },
        { "CrossStereoDelay",       Kind::Faust,          0 },
        { "Compressor",             Kind::Faust,          0 },
        { "VarnoLushJPVerb",        Kind::FaustMonoOnly,  0 },
        { "VarnoFilter",            Kind::FilterNode,     0 },
        { "VarnoColorTube",         Kind::FaustMonoOnly,  0 },
        { "VarnoColorDiode",        Kind::FaustMonoOnly,  0 },
        { "AllPassLoopReverb",      Kind::Faust,          0 },
        { "AutoPanner",             Kind::Network,        0 },
        { "Chorus",                 Kind::Network,        0 },
        { "ColorDiode",             Kind::Network,        0 },
        { "ColorTube",              Kind::Network,        0 },
        { "Comp",                   Kind::Network,        0 },
        { "ConvolutionSpace",       Kind::Network,        1 },
        { "GlistenReverb",          Kind::Network,        0 },
        { "Grains",                 Kind::Network,        0 },
        { "HazeDistortion",         Kind::Network,        0 },
        { "InfiniteReverb",         Kind::Network,        0 },
        { "LushReverb",             Kind::Network,        0 },
        { "MultiTapDelay",          Kind::Network,        0 },
        { "PingPongDelay",          Kind::Network,        0 },
        { "PitchReflections",       Kind::Network,        0 },
        { "ReverbHall",             Kind::Network,        0 },
        { "ReverbPlate",            Kind::Network,        0 },
        { "ShredDistortion",        Kind::Network,        0 },
        { "SimpleReverb",           Kind::Network,        0 },
        { "ToneCore",               Kind::Network,        0 },
        { "Tremolo",                Kind::Network,        0 },
        { "VFSlotRadio",            Kind::Network,        0 },
        { "VFSlotTelephone",        Kind::Network,        0 },
        { "Vibrato",                Kind::Network,        0 },
        { "Widener",                Kind::Network,        0 },
        { "WowFilter",              Kind::Network,        0 },
    }};

    return entries;
}

// Registers one item per table entry, in table order, which keeps registry index and table
// position equal. The classes are chosen by the id and not by the entry's kind, so editing the
// kind alone does not change what gets registered. Adding a node takes a line in the table and a
// branch here, plus the include that brings in its class.
Factory::Factory()
{
    // An entry whose node class is built registers it with registerNode<Mono, Poly> (Poly the
    // 256-voice form or wrap::illegal_poly<Mono>) at its position; the others stay pending.
    for (const auto& e : getEntries())
    {
        // As a juce::String, the id is compared by its text in the branches below.
        const juce::String id (e.id);
        // The registry receives the pooled string of the Identifier rather than a fresh copy, so
        // repeated construction keeps referring to the same text.
        const auto interned = juce::Identifier (e.id).toString();

        // The node classes are template arguments fixed at compile time, so a run-time id can only
        // select them through a branch of its own. The order of the branches has no effect on the
        // index: ToneCore is tested first but sits at 35 in the table. Matches are on the whole
        // id, which keeps ColorTube and VarnoColorTube apart. The networks, the filter, the RNBO
        // patch and the three faust_static_wrapper nodes pass illegal_poly around their mono
        // class, and both spellings of that class must agree; the remaining Faust nodes pass their
        // own 256-voice form.
        if (id == "ToneCore")
            registerNode<ToneCore_impl::instance<1>, lattix::wrap::illegal_poly<ToneCore_impl::instance<1>>> (interned);
        else if (id == "Comp")
            registerNode<Comp_impl::instance<1>, lattix::wrap::illegal_poly<Comp_impl::instance<1>>> (interned);
        else if (id == "ReverbPlate")
            registerNode<ReverbPlate_impl::instance<1>, lattix::wrap::illegal_poly<ReverbPlate_impl::instance<1>>> (interned);
        else if (id == "ReverbHall")
            registerNode<ReverbHall_impl::instance<1>, lattix::wrap::illegal_poly<ReverbHall_impl::instance<1>>> (interned);
        else if (id == "InfiniteReverb")
            registerNode<InfiniteReverb_impl::instance<1>, lattix::wrap::illegal_poly<InfiniteReverb_impl::instance<1>>> (interned);
        else if (id == "GlistenReverb")
            registerNode<GlistenReverb_impl::instance<1>, lattix::wrap::illegal_poly<GlistenReverb_impl::instance<1>>> (interned);
        else if (id == "VarnoFilter")
            registerNode<VarnoFilter<1>, lattix::wrap::illegal_poly<VarnoFilter<1>>> (interned);
        else if (id == "VFSlotRadio")
            registerNode<VFSlotRadio_impl::instance<1>, lattix::wrap::illegal_poly<VFSlotRadio_impl::instance<1>>> (interned);
        else if (id == "VFSlotTelephone")
            registerNode<VFSlotTelephone_impl::instance<1>, lattix::wrap::illegal_poly<VFSlotTelephone_impl::instance<1>>> (interned);
        else if (id == "WowFilter")
            registerNode<WowFilter_impl::instance<1>, lattix::wrap::illegal_poly<WowFilter_impl::instance<1>>> (interned);
        else if (id == "ShredDistortion")
            registerNode<ShredDistortion_impl::instance<1>, lattix::wrap::illegal_poly<ShredDistortion_impl::instance<1>>> (interned);
        else if (id == "HazeDistortion")
            registerNode<HazeDistortion_impl::instance<1>, lattix::wrap::illegal_poly<HazeDistortion_impl::instance<1>>> (interned);
        else if (id == "ColorDiode")
            registerNode<ColorDiode_impl::instance<1>, lattix::wrap::illegal_poly<ColorDiode_impl::instance<1>>> (interned);
        else if (id == "ColorTube")
            registerNode<ColorTube_impl::instance<1>, lattix::wrap::illegal_poly<ColorTube_impl::instance<1>>> (interned);
        else if (id == "LushReverb")
            registerNode<LushReverb_impl::instance<1>, lattix::wrap::illegal_poly<LushReverb_impl::instance<1>>> (interned);
        else if (id == "Chorus")
            registerNode<Chorus_impl::instance<1>, lattix::wrap::illegal_poly<Chorus_impl::instance<1>>> (interned);
        else if (id == "Vibrato")
            registerNode<Vibrato_impl::instance<1>, lattix::wrap::illegal_poly<Vibrato_impl::instance<1>>> (interned);
        else if (id == "AutoPanner")
            registerNode<AutoPanner_impl::instance<1>, lattix::wrap::illegal_poly<AutoPanner_impl::instance<1>>> (interned);
        else if (id == "Widener")
            registerNode<Widener_impl::instance<1>, lattix::wrap::illegal_poly<Widener_impl::instance<1>>> (interned);
        else if (id == "SimpleReverb")
            registerNode<SimpleReverb_impl::instance<1>, lattix::wrap::illegal_poly<SimpleReverb_impl::instance<1>>> (interned);
        else if (id == "ConvolutionSpace")
            registerNode<ConvolutionSpace_impl::instance<1>, lattix::wrap::illegal_poly<ConvolutionSpace_impl::instance<1>>> (interned);
        else if (id == "MultiTapDelay")
            registerNode<MultiTapDelay_impl::instance<1>, lattix::wrap::illegal_poly<MultiTapDelay_impl::instance<1>>> (interned);
        else if (id == "PingPongDelay")
            registerNode<PingPongDelay_impl::instance<1>, lattix::wrap::illegal_poly<PingPongDelay_impl::instance<1>>> (interned);
        else if (id == "PitchReflections")
            registerNode<PitchReflections_impl::instance<1>, lattix::wrap::illegal_poly<PitchReflections_impl::instance<1>>> (interned);
        else if (id == "Grains")
            registerNode<Grains_impl::instance<1>, lattix::wrap::illegal_poly<Grains_impl::instance<1>>> (interned);
        else if (id == "Tremolo")
            registerNode<Tremolo_impl::instance<1>, lattix::wrap::illegal_poly<Tremolo_impl::instance<1>>> (interned);
        else if (id == "zitaRev")
            registerNode<lattix::faust::zitaRev<1>, lattix::faust::zitaRev<256>> (interned);
        else if (id == "Compressor")
            registerNode<lattix::faust::Compressor<1>, lattix::faust::Compressor<256>> (interned);
        else if (id == "FuzzTone")
            registerNode<lattix::faust::FuzzTone<1>, lattix::faust::FuzzTone<256>> (interned);
        else if (id == "cryBaby")
            registerNode<lattix::faust::cryBaby<1>, lattix::faust::cryBaby<256>> (interned);
        else if (id == "wahWah")
            registerNode<lattix::faust::wahWah<1>, lattix::faust::wahWah<256>> (interned);
        else if (id == "reverbDattorro")
            registerNode<lattix::faust::reverbDattorro<1>, lattix::faust::reverbDattorro<256>> (interned);
        else if (id == "pitchShifter48")
            registerNode<lattix::faust::pitchShifter48<1>, lattix::faust::pitchShifter48<256>> (interned);
        else if (id == "CrossStereoDelay")
            registerNode<lattix::faust::CrossStereoDelay<1>, lattix::faust::CrossStereoDelay<256>> (interned);
        else if (id == "granulator")
            registerNode<lattix::faust::granulator<1>, lattix::faust::granulator<256>> (interned);
        else if (id == "AllPassLoopReverb")
            registerNode<lattix::faust::AllPassLoopReverb<1>, lattix::faust::AllPassLoopReverb<256>> (interned);
        else if (id == "mp3Reverb")
            registerNode<lattix::faust::mp3Reverb<1>, lattix::faust::mp3Reverb<256>> (interned);
        else if (id == "GritAmp")
            registerNode<lattix::faust::GritAmp<1>, lattix::faust::GritAmp<256>> (interned);
        else if (id == "RnboTubeTapeSaturation")
            registerNode<RnboTubeTapeSaturation<1>, lattix::wrap::illegal_poly<RnboTubeTapeSaturation<1>>> (interned);
        else if (id == "VarnoLushJPVerb")
            registerNode<lattix::faust::faust_static_wrapper<1, lattix::parameter::empty_list, _VarnoLushJPVerb, project::VarnoLushJPVerbMetaData, 2>,
                         lattix::wrap::illegal_poly<lattix::faust::faust_static_wrapper<1, lattix::parameter::empty_list, _VarnoLushJPVerb, project::VarnoLushJPVerbMetaData, 2>>> (interned);
        else if (id == "VarnoColorDiode")
            registerNode<lattix::faust::faust_static_wrapper<1, lattix::parameter::empty_list, _VarnoColorDiode, project::VarnoColorDiodeMetaData, 2>,
                         lattix::wrap::illegal_poly<lattix::faust::faust_static_wrapper<1, lattix::parameter::empty_list, _VarnoColorDiode, project::VarnoColorDiodeMetaData, 2>>> (interned);
        else if (id == "VarnoColorTube")
            registerNode<lattix::faust::faust_static_wrapper<1, lattix::parameter::empty_list, _VarnoColorTube, project::VarnoColorTubeMetaData, 2>,
                         lattix::wrap::illegal_poly<lattix::faust::faust_static_wrapper<1, lattix::parameter::empty_list, _VarnoColorTube, project::VarnoColorTubeMetaData, 2>>> (interned);
        else
            registerPendingEntry (e);
    }
}

// Gives an entry without a branch a place in the registry, so that its id is still listed and the
// entries after it keep their indices. The item gets an id and an audio file count but no node
// classes, so this step alone provides nothing to create a node from.
void Factory::registerPendingEntry (const Entry& e)
{
    // Members that are not assigned below keep the values Item starts with.
    Item item;

    // interned once per process, so every registry shares the id objects
    item.id = juce::Identifier (e.id).toString();
    // The enum value is cast because it serves as an array index here. Only the audio file slot is
    // written; an entry declared like ConvolutionSpace, with a count of 1, would announce one
    // audio file.
    item.numDataObjects[(size_t) kurn::ExternalData::DataType::AudioFile] = e.numAudioFiles;
    // The item is moved into the registry and must not be read after this call.
    addItem (std::move (item));
}

// Lists the ids in registry order, so the position of a name in the result is also the index for
// that node: entry 0 is zitaRev.
juce::StringArray Factory::getCompiledNodeIds()
{
    juce::StringArray ids;
    // A complete registry is built just to read its ids and is destroyed on return. Each call
    // repeats that work, so a caller that needs the list often does better to keep the result.
    const auto registry = createProjectFactory();

    // Asking the registry, rather than the table, shows the ids as a host sees them, including
    // those of pending entries.
    for (int i = 0; i < registry->getNumNodes(); ++i)
        ids.add (registry->getId (i));

    return ids;
}

// Makes this registry available to code that knows only the base class. It has to run before that
// code asks for the compiled networks.
void Factory::registerAsCompiledNetworkFactory() noexcept
{
    // The address of the function is handed over, not a registry, so no Factory is constructed at
    // this point; one comes into being only when the function is called.
    lattix::dll::FactoryBase::registerCompiledNetworkFactory (&createProjectFactory);
}

// Each call constructs a new Factory and gives the caller sole ownership of it through the base
// type. Registries share the entry table but no items, so destroying one leaves the others intact.
// FrontendHostFactory takes its default registry from here and keeps it for its own lifetime, as
// its items call back into it by index.
std::unique_ptr<lattix::dll::FactoryBase> createProjectFactory()
{
    // The constructor has filled the registry completely by the time the pointer is returned, so
    // no further set-up call is needed before asking for ids or nodes.
    return std::make_unique<Factory>();
}

} // namespace project
