// Builds DSP networks from arbitrary trees, as a project, a preset or an expansion brings them,
// and processes a block with each. The first byte picks the form: even, the rest is a binary
// value tree (read by the engine's guarded reader, as stored states are); odd, the rest is a
// list of building steps that make trees a reader rarely reaches: unknown factory paths,
// duplicate ids, connections to missing nodes, parameters and bypasses, macros that drive each
// other, non-finite values and deep nesting. A network that can't be built must end as a
// network without those nodes (or without root) and its errors, never as a crash or a hang.
#include "engine/foundation/valuetree/ValueTreeReader.h"
#include "fuzz/FuzzCorpus.h"
#include "fuzz/SilentMessageWindows.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/nodes/NodeLibrary.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
using namespace lattix;

struct Holder  : public orvo::ScriptEngineOwner,
                 public NetworkHolder
{
    ~Holder() override  { clearAllNetworks(); }
};

/** Reads the building steps one byte at a time; past the end every read gives 0. */
struct ByteReader
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    bool atEnd() const noexcept         { return pos >= size; }
    std::uint8_t next() noexcept        { return atEnd() ? 0 : data[pos++]; }

    double nextValue() noexcept
    {
        switch (next() % 8)
        {
            case 0: return std::numeric_limits<double>::quiet_NaN();
            case 1: return std::numeric_limits<double>::infinity();
            case 2: return -1.0e300;
            default: return ((double) next() - 128.0) / 8.0;
        }
    }
};

const char* const paths[] = { "container.chain", "container.modchain", "container.midichain", "container.no_midi",
                              "container.soft_bypass", "container.offline", "core.gain", "core.nothing",
                              "nowhere.chain", "container", "core.", "",
                              // library nodes that keep state outside their node: cables, data slots, sources
                              "routing.local_cable", "routing.local_cable_unscaled", "core.file_player", "core.recorder",
                              "core.global_mod", "core.extra_mod", "core.pitch_mod", "core.matrix_mod", "core.peak",
                              "core.table", "math.pack", "math.table", "envelope.flex_ahdsr", "envelope.voice_manager",
                              "envelope.silent_killer", "control.timer", "control.tempo_sync", "control.transport",
                              "control.ppq", "project.zitaRev", "analyse.oscilloscope", "core.faust",
                              // prebuilt graphs, which rewrite their own tree while the network builds it
                              "template.freq_split3", "template.softbypass_switch2", "template.dry_wet",
                              "template.bipolar_mod", "template.feedback_delay", "template.mid_side", "template.nothing",
                              "template" };
constexpr int numContainerPaths = 6;
constexpr size_t maxBuiltDepth = 200;   // node levels: about twice as many tree levels

juce::String pickId (ByteReader& r)             { return "n" + juce::String (r.next() % 16); }

juce::String pickParameterId (ByteReader& r)
{
    const char* const ids[] = { "Gain", "M", "Volume", "Bypassed", "", "Nothing" };
    return ids[r.next() % 6];
}

juce::ValueTree makeNode (const juce::String& path, const juce::String& id)
{
    juce::ValueTree t ("Node");
    t.setProperty ("FactoryPath", path, nullptr);
    t.setProperty ("ID", id, nullptr);
    return t;
}

/** Builds a "Network" tree from the steps. */
juce::ValueTree buildFromSteps (ByteReader& r)
{
    juce::ValueTree network ("Network");
    network.setProperty ("ID", "net", nullptr);
    auto root = makeNode ("container.chain", "net");
    network.addChild (root, -1, nullptr);

    std::vector<juce::ValueTree> stack { root };
    juce::ValueTree lastMacro;

    for (int step = 0; step < 256 && ! r.atEnd(); ++step)
    {
        auto& current = stack.back();

        switch (r.next() % 8)
        {
            case 0:     // a container, entered
            {
                if (stack.size() >= maxBuiltDepth)
                    break;

                auto c = makeNode (paths[r.next() % numContainerPaths], pickId (r));
                current.getOrCreateChildWithName ("Nodes", nullptr).addChild (c, -1, nullptr);
                stack.push_back (c);
                break;
            }
            case 1:     // any node, including unknown paths
            {
                auto n = makeNode (paths[r.next() % std::size (paths)], pickId (r));
                current.getOrCreateChildWithName ("Nodes", nullptr).addChild (n, -1, nullptr);
                break;
            }
            case 2:
                if (stack.size() > 1)
                    stack.pop_back();
                break;
            case 3:     // a macro parameter of the current node
            {
                juce::ValueTree p ("Parameter");
                p.setProperty ("ID", r.next() % 2 == 0 ? "M" : "Volume", nullptr);
                p.setProperty ("MinValue", r.nextValue(), nullptr);
                p.setProperty ("MaxValue", r.nextValue(), nullptr);
                p.setProperty ("Value", r.nextValue(), nullptr);
                current.getOrCreateChildWithName ("Parameters", nullptr).addChild (p, -1, nullptr);
                lastMacro = p;
                break;
            }
            case 4:     // a connection from the last macro to anything
            {
                if (! lastMacro.isValid())
                    break;

                juce::ValueTree c ("Connection");
                c.setProperty ("NodeId", r.next() % 4 == 0 ? juce::String ("net") : pickId (r), nullptr);
                c.setProperty ("ParameterId", pickParameterId (r), nullptr);
                lastMacro.getOrCreateChildWithName ("Connections", nullptr).addChild (c, -1, nullptr);
                break;
            }
            case 5:     // stored properties with odd values
            {
                current.setProperty ("Bypassed", r.next() % 2 == 0, nullptr);

                juce::ValueTree prop ("Property");
                prop.setProperty ("ID", "SmoothingTime", nullptr);
                prop.setProperty ("Value", r.nextValue() * 1.0e6, nullptr);
                current.getOrCreateChildWithName ("Properties", nullptr).addChild (prop, -1, nullptr);
                break;
            }
            case 6:     // deep nesting in one step
            {
                const int depth = 16 + r.next();

                // past the depth the network takes, but not so deep that JUCE's own
                // recursive tree functions overflow the stack
                for (int i = 0; i < depth && stack.size() < maxBuiltDepth; ++i)
                {
                    auto c = makeNode ("container.chain", "d" + juce::String (i));
                    stack.back().getOrCreateChildWithName ("Nodes", nullptr).addChild (c, -1, nullptr);
                    stack.push_back (c);
                }

                break;
            }
            default:    // a gain parameter value, possibly on a node that isn't a gain
            {
                juce::ValueTree p ("Parameter");
                p.setProperty ("ID", "Gain", nullptr);
                p.setProperty ("Value", r.nextValue(), nullptr);
                current.getOrCreateChildWithName ("Parameters", nullptr).addChild (p, -1, nullptr);
                break;
            }
        }
    }

    return network;
}

void runNetwork (const juce::ValueTree& tree, std::uint8_t setup)
{
    Holder holder;
    auto* n = holder.getOrCreate (tree);

    const int numChannels = 1 + setup % 4;
    const int blockSize = (setup & 0x10) != 0 ? 1 : 64;

    n->setChannelCount (numChannels);
    n->prepareToPlay (44100.0, blockSize);

    juce::AudioBuffer<float> buffer (numChannels, blockSize);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, 0.5f);

    n->process (buffer, nullptr, 0);

    if (auto* root = n->getRootNode())
        for (int i = 0; i < root->getNumParameters(); ++i)
            root->getParameterFromIndex (i)->setValueAsync (0.5);

    n->process (buffer, nullptr, 0);
    juce::ignoreUnused (n->getErrorHandler().getErrorMessageForNode (nullptr));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    static juce::ScopedJuceInitialiser_GUI juceInitialiser;
    orvo::fuzzing::answerMessageWindowsSilently();
    lattix::NodeLibrary::registerFactories();

    juce::Array<juce::MemoryBlock> seeds;

    const std::uint8_t steps[] = { 0, 0, 1, 6, 1, 0, 2, 3, 1, 4, 3, 6, 4, 1, 1, 3, 0, 4, 0, 2, 0, 0, 5, 2, 3, 1 };
    ByteReader r { steps, sizeof (steps) };
    auto built = buildFromSteps (r);
    seeds.add (FuzzCorpus::withChoice (0, FuzzCorpus::fromTree (built)));
    seeds.add (FuzzCorpus::withChoice (1, juce::MemoryBlock (steps, sizeof (steps))));

    // every template inside a container, and one as the network's root
    {
        auto withTemplates = makeNode ("template.freq_split2", "net");
        juce::ValueTree nodes ("Nodes");

        for (auto id : { "mid_side", "dry_wet", "feedback_delay", "bipolar_mod", "freq_split5", "softbypass_switch8" })
            nodes.addChild (makeNode ("template." + juce::String (id), id), -1, nullptr);

        auto chain = makeNode ("container.chain", "c");
        chain.addChild (nodes, -1, nullptr);
        juce::ValueTree rootNodes ("Nodes");
        rootNodes.addChild (chain, -1, nullptr);
        withTemplates.addChild (rootNodes, -1, nullptr);

        juce::ValueTree network ("Network");
        network.setProperty ("ID", "net", nullptr);
        network.addChild (withTemplates, -1, nullptr);
        seeds.add (FuzzCorpus::withChoice (0, FuzzCorpus::fromTree (network)));
    }

    // stored numbers past int and double conversions: colours, smoothing times, data slot
    // indexes; and many nodes sharing one id, whose unique ids must come in linear time
    {
        const juce::var hostile[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(), 1.0e300, -1.0e300, 4.0e9,
                                      juce::String ("1e400"), juce::String ("99999999999999999999") };
        juce::ValueTree nodes ("Nodes");

        for (const auto& v : hostile)
        {
            auto gain = makeNode ("core.gain", "g");
            gain.setProperty ("NodeColour", v, nullptr);
            juce::ValueTree smoothing ("Parameter");
            smoothing.setProperty ("ID", "Smoothing", nullptr);
            smoothing.setProperty ("MinValue", 0.0, nullptr);
            smoothing.setProperty ("MaxValue", v, nullptr);
            smoothing.setProperty ("Value", v, nullptr);
            juce::ValueTree parameters ("Parameters");
            parameters.addChild (smoothing, -1, nullptr);
            gain.addChild (parameters, -1, nullptr);
            nodes.addChild (gain, -1, nullptr);

            auto table = makeNode ("core.table", "t");
            juce::ValueTree complexData ("ComplexData"), tables ("Tables"), slot ("Table");
            slot.setProperty ("Index", v, nullptr);
            slot.setProperty ("EmbeddedData", -1, nullptr);
            tables.addChild (slot, -1, nullptr);
            complexData.addChild (tables, -1, nullptr);
            table.addChild (complexData, -1, nullptr);
            nodes.addChild (table, -1, nullptr);

            // a display buffer's stored settings reach its ring buffer when it loads
            auto scope = makeNode ("analyse.oscilloscope", "o");
            juce::ValueTree scopeData ("ComplexData"), buffers ("DisplayBuffers"), buffer ("DisplayBuffer");
            buffer.setProperty ("Index", -1, nullptr);
            buffer.setProperty ("EmbeddedData", -1, nullptr);
            buffer.setProperty ("BufferLength", v, nullptr);
            buffer.setProperty ("NumChannels", v, nullptr);
            buffers.addChild (buffer, -1, nullptr);
            scopeData.addChild (buffers, -1, nullptr);
            scope.addChild (scopeData, -1, nullptr);
            nodes.addChild (scope, -1, nullptr);
        }

        for (int i = 0; i < 64; ++i)
            nodes.addChild (makeNode ("core.gain", i % 2 == 0 ? "g" : "g2"), -1, nullptr);

        auto root = makeNode ("container.chain", "net");
        root.addChild (nodes, -1, nullptr);
        juce::ValueTree network ("Network");
        network.setProperty ("ID", "net", nullptr);
        network.addChild (root, -1, nullptr);
        seeds.add (FuzzCorpus::withChoice (0, FuzzCorpus::fromTree (network)));
    }

    FuzzCorpus::writeSeeds (*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;

    const auto choice = data[0];
    juce::ValueTree tree;

    if ((choice & 1) == 0)
    {
        tree = orvo::ValueTreeReader::readFromData (data + 1, size - 1);

        // a bare node tree is a network's root
        if (tree.hasType ("Node"))
        {
            juce::ValueTree network ("Network");
            network.setProperty ("ID", tree["ID"], nullptr);
            network.addChild (tree, -1, nullptr);
            tree = network;
        }
    }
    else
    {
        ByteReader r { data + 1, size - 1 };
        tree = buildFromSteps (r);
    }

    if (tree.isValid())
        runNetwork (tree, choice);

    return 0;
}
