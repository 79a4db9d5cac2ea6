/*
 * Turns a node's tree into a pre-wired graph and has the network create it. The creators share one
 * path: set the container type on the tree, open a NodeTreeBuilder on it, add children, parameters
 * and connections, then hand the tree to finish(). Builder calls refer to nodes by index, where 0
 * is the container itself and addNode returns the index of the new node, so a node must be added
 * before it can be connected, coloured or folded. The constructor registers the creators under the
 * names by which they are requested.
 */
#include "lattix/nodes/templates/TemplateNodeFactory.h"

#include "lattix/core/DspNetwork.h"
#include "lattix/core/NodeTreeBuilder.h"
#include "lattix/core/PropertyIds.h"

#include <cmath>

namespace lattix
{

namespace
{
using Indexes = NodeTreeBuilder::Indexes;

// Marks the "dummy" nodes, which hold the place of the user's own processing, apart from the
// randomly coloured working nodes.
const juce::Colour placeholderColour (0xFFFFFFFF);

/** Each call draws a new hue; the other components stay muted so that the graph reads as one. */
juce::Colour makeRandomColour()
{
    return juce::Colour (juce::Random::getSystemRandom().nextFloat(), 0.33f, 0.6f, 1.0f);
}

ParameterRange getUnitRange()                   { return { 0.0, 1.0, 0.0, 1.0 }; }

/** Points tree 0 at the template's container; every other property of it stays. */
void setContainerPath (juce::ValueTree& tree, const juce::String& path)
{
    // A juce::ValueTree is a reference to shared data, so this edit and the builder's later ones
    // reach the caller's tree although it is passed by value. The null undo manager keeps the
    // change out of any undo history.
    tree.setProperty (PropertyIds::FactoryPath, path, nullptr);
}

/** Builds the rewritten tree: always a new node, in the network's polyphony. */
NodeBase* finish (DspNetwork* network, juce::ValueTree tree)
{
    // Without a network the result is null, but the tree has already been rewritten by then.
    return network != nullptr ? network->createFromValueTree (network->isPolyphonic(), tree, true) : nullptr;
}

//==============================================================================
NodeBase* createFreqSplit (DspNetwork* network, juce::ValueTree tree, int numBands)
{
    // Each band gets its own chain with one filter per crossover, so n bands need n - 1 frequency
    // parameters and n * (n - 1) filters: 3 bands give 2 parameters and 6 filters.
    setContainerPath (tree, "container.split");
    NodeTreeBuilder b (network, tree);

    const auto range = TemplateNodeFactory::getCrossoverRange();
    juce::StringArray names;
    juce::Array<double> values;

    for (int k = 1; k < numBands; ++k)
    {
        names.add ("Band " + juce::String (k));
        b.addParameter (0, names[k - 1], range);
        // Spaces the start frequencies evenly in the normalised range, not in Hz. With 3 bands
        // they sit at 0.25 and 0.5, and the second is therefore 1 kHz.
        values.add (range.convertFrom0to1 ((double) k / (double) (numBands + 1)));
    }

    b.setParameterValues ({ 0 }, names, values);

    juce::Array<Indexes> filters;
    Indexes dummies;

    for (int band = 1; band <= numBands; ++band)
    {
        const auto chain = b.addNode (0, "container.chain", "band" + juce::String (band));
        Indexes bandFilters;

        // Filter f of every band belongs to crossover f. The wiring below relies on this order
        // when it looks filters up as filters[band][crossover].
        for (int f = 1; f < numBands; ++f)
            bandFilters.add (b.addNode (chain, "jdsp.jlinkwitzriley", "lr" + juce::String (band) + "_" + juce::String (f)));

        b.setNodeColour (bandFilters, makeRandomColour());
        b.setFolded (bandFilters);
        dummies.add (b.addNode (chain, "math.mul", "dummy" + juce::String (band)));
        filters.add (bandFilters);
    }

    b.setNodeColour (dummies, placeholderColour);

    enum FilterType { lowPass = 0, highPass = 1, allPass = 2 };

    for (int j = 0; j < numBands; ++j)
    {
        for (int i = 0; i < numBands - 1; ++i)
        {
            const auto filter = filters[j][i];
            // Band j is cut from above by crossover j and from below by crossover j - 1; its other
            // filters are all-passes. With 3 bands the types are low/all, high/low and all/high,
            // so the first band has no high-pass and the last no low-pass.
            const auto type = i == j ? lowPass : (j == i + 1 ? highPass : allPass);

            b.setParameterValues ({ filter }, { "Type" }, { (double) type });
            // Container parameter i drives parameter 0 of filter i in every band, so one knob
            // moves a crossover in all bands together.
            b.connect (0, PropertyIds::Parameters, i, filter, 0);
        }
    }

    return finish (network, tree);
}

NodeBase* createSoftBypassSwitch (DspNetwork* network, juce::ValueTree tree, int numSlots)
{
    setContainerPath (tree, "container.chain");
    NodeTreeBuilder b (network, tree);

    const auto switcher = b.addNode (0, "control.xfader", "switcher");
    const auto slots = b.addNode (0, "container.chain", "sb_container");

    // The step of 1 limits the switch to whole slot indexes: 4 slots give 0, 1, 2 and 3.
    b.addParameter (0, "Switch", { 0.0, (double) (numSlots - 1), 1.0, 1.0 });
    b.connect (0, PropertyIds::Parameters, 0, switcher, 0);

    auto outputs = b.getTree (switcher).getOrCreateChildWithName (PropertyIds::SwitchTargets, nullptr);

    // Tops the list up to one target per slot and keeps those already there, so that index l in
    // the loop below has an entry for each slot.
    while (outputs.getNumChildren() < numSlots)
        outputs.addChild (juce::ValueTree (PropertyIds::SwitchTarget), -1, nullptr);

    b.setNodeProperties ({ switcher }, { { "NumParameters", numSlots }, { "Mode", "Switch" } });
    b.ensureNode (switcher);
    b.setNodeProperties ({ slots }, { { PropertyIds::IsVertical, false } });

    Indexes coloured, dummies;

    for (int l = 0; l < numSlots; ++l)
    {
        const auto slot = b.addNode (slots, "container.soft_bypass", "sb" + juce::String (l + 1));
        dummies.add (b.addNode (slot, "math.mul", "dummy"));
        // Output l of the switcher goes to slot l. The -1 stands where the other connections pass
        // a parameter index.
        b.connect (switcher, PropertyIds::SwitchTargets, l, slot, -1);
        coloured.add (slot);
    }

    coloured.add (switcher);
    coloured.add (slots);
    b.setNodeColour (coloured, makeRandomColour());
    b.setNodeColour (dummies, placeholderColour);

    return finish (network, tree);
}

NodeBase* createBipolarMod (DspNetwork* network, juce::ValueTree tree)
{
    setContainerPath (tree, "container.modchain");
    NodeTreeBuilder b (network, tree);

    const auto signal = b.addNode (0, "container.chain", "mod_signal");
    b.setComment ({ signal }, "Create a signal between 0...1 here");

    const auto ramp = b.addNode (signal, "core.ramp", "dummy");
    b.setParameterValues ({ ramp }, { "PeriodTime" }, { 1000.0 });
    b.setNodeColour ({ ramp }, placeholderColour);

    const auto sig2mod = b.addNode (0, "math.sig2mod", "sig2mod");
    const auto peak = b.addNode (0, "core.peak", "peak");
    const auto bipolar = b.addNode (0, "control.bipolar", "bipolar");
    const auto pma = b.addNode (0, "control.pma", "pma");

    // The modulation runs from the peak node through the bipolar node into parameter 2 of pma,
    // while the container's "Value" goes straight to pma's parameter 0 and "Intensity" to the
    // bipolar node's parameter 1.
    b.connect (peak, PropertyIds::ModulationTargets, 0, bipolar, 0);
    b.connect (bipolar, PropertyIds::ModulationTargets, 0, pma, 2);
    b.setFolded ({ ramp, sig2mod, peak, bipolar });
    b.setComment ({ pma }, "Connect this to the target knob");

    b.addParameter (0, "Value", getUnitRange());
    b.addParameter (0, "Intensity", getUnitRange());
    b.connect (0, PropertyIds::Parameters, 0, pma, 0);
    b.connect (0, PropertyIds::Parameters, 1, bipolar, 1);

    return finish (network, tree);
}

NodeBase* createDryWet (DspNetwork* network, juce::ValueTree tree)
{
    setContainerPath (tree, "container.split");
    NodeTreeBuilder b (network, tree);

    const auto dry = b.addNode (0, "container.chain", "dry_path");
    const auto wet = b.addNode (0, "container.chain", "wet_path");
    const auto mixer = b.addNode (dry, "control.xfader", "dry_wet_mixer");

    b.addParameter (0, "DryWet", getUnitRange());

    const auto dryGain = b.addNode (dry, "core.gain", "dry_gain");
    // Added before the wet gain, so whatever takes the dummy's place comes ahead of that gain in
    // the chain.
    const auto dummy = b.addNode (wet, "math.mul", "dummy");
    b.setComment ({ dummy }, "Add the wet DSP processing here...");
    b.setNodeColour ({ dummy }, placeholderColour);
    const auto wetGain = b.addNode (wet, "core.gain", "wet_gain");

    b.connect (0, PropertyIds::Parameters, 0, mixer, 0);
    // One "DryWet" value reaches both gains through the mixer: output 0 drives the dry gain and
    // output 1 the wet gain.
    b.connect (mixer, PropertyIds::SwitchTargets, 0, dryGain, 0);
    b.connect (mixer, PropertyIds::SwitchTargets, 1, wetGain, 0);

    b.setNodeColour ({ 0, mixer, dryGain, wetGain }, makeRandomColour());
    b.setFolded ({ mixer, dryGain, wetGain });

    return finish (network, tree);
}

NodeBase* createFeedbackDelay (DspNetwork* network, juce::ValueTree tree)
{
    setContainerPath (tree, "container.fix32_block");
    NodeTreeBuilder b (network, tree);

    const auto receive = b.addNode (0, "routing.receive", "fb_out");
    b.addNode (0, "core.fix_delay", "delay");
    const auto send = b.addNode (0, "routing.send", "fb_in");

    // Closes the loop: the send behind the delay feeds the receive in front of it. Both nodes must
    // exist first, because the connection is made from their indexes.
    b.setConnectionProperty (send, { receive });
    b.setParameterValues ({ receive }, { "Feedback" }, { 0.4 });

    return finish (network, tree);
}

NodeBase* createMidSide (DspNetwork* network, juce::ValueTree tree)
{
    setContainerPath (tree, "container.chain");
    NodeTreeBuilder b (network, tree);

    b.addNode (0, "routing.ms_decode", "decoder");
    const auto splitter = b.addNode (0, "container.multi", "ms_splitter");
    const auto mid = b.addNode (splitter, "container.chain", "mid_chain");
    b.addNode (mid, "math.mul", "mid_gain");
    const auto side = b.addNode (splitter, "container.chain", "side_chain");
    b.addNode (side, "math.mul", "side_gain");
    b.addNode (0, "routing.ms_encode", "encoder");

    return finish (network, tree);
}
} // namespace

//==============================================================================
TemplateNodeFactory::TemplateNodeFactory (DspNetwork* n)
    : NodeFactory (n)
{
    addMonoItem ({ createMidSide, "mid_side" });
    addMonoItem ({ createDryWet, "dry_wet" });
    addMonoItem ({ createFeedbackDelay, "feedback_delay" });
    addMonoItem ({ createBipolarMod, "bipolar_mod" });

    // The lambda captures the count by value, because the creator runs long after the loop
    // variable is gone.
    for (int bands = minBands; bands <= maxBands; ++bands)
        addMonoItem ({ [bands] (DspNetwork* network, juce::ValueTree t) { return createFreqSplit (network, t, bands); },
                       "freq_split" + juce::String (bands) });

    for (int slots = minSlots; slots <= maxSlots; ++slots)
        addMonoItem ({ [slots] (DspNetwork* network, juce::ValueTree t) { return createSoftBypassSwitch (network, t, slots); },
                       "softbypass_switch" + juce::String (slots) });
}

ParameterRange TemplateNodeFactory::getCrossoverRange()
{
    // The skew solves p ^ skew = 0.5 for the centre's linear position p. Here p = 980 / 19980,
    // about 0.049, which gives a skew of about 0.23.
    constexpr double start = 20.0, end = 20000.0, centre = 1000.0;
    return { start, end, 0.0, std::log (0.5) / std::log ((centre - start) / (end - start)) };
}

} // namespace lattix
