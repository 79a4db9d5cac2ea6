// Builds networks of containers from arbitrary bytes, as a stored network from a project,
// a preset or an expansion gives them: nested containers of every kind with stored block
// sizes, clone counts, displayed-clone texts, branch indexes and parameter values far out of
// range. Each network is prepared and processes a block; nothing may crash, hang or take
// memory beyond what the prepared block needs.
#include "fuzz/FuzzCorpus.h"
#include "fuzz/SilentMessageWindows.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/nodes/core/LibraryCoreFactory.h"
#include "language/interpreter/OrvoJavascriptEngine.h"

#include <cstddef>
#include <cstdint>

namespace
{
    class Holder  : public orvo::ScriptEngineOwner,
                    public lattix::NetworkHolder
    {
    public:
        explicit Holder (bool poly) : polyphonic (poly) {}
        ~Holder() override { clearAllNetworks(); }

        bool isPolyphonic() const override  { return polyphonic; }

        const bool polyphonic;
    };

    const char* const paths[] = {
        "container.chain", "container.split", "container.multi", "container.modchain", "container.midichain",
        "container.frame1_block", "container.frame2_block", "container.framex_block", "container.oversample2x",
        "container.oversample4x", "container.oversample8x", "container.oversample16x", "container.oversample",
        "container.fix8_block", "container.fix16_block", "container.fix32_block", "container.fix64_block",
        "container.fix128_block", "container.fix256_block", "container.fix_blockx", "container.dynamic_blocksize",
        "container.offline", "container.repitch", "container.clone", "container.no_midi", "container.soft_bypass",
        "container.sidechain", "container.branch", "core.gain", "container.unknown"
    };

    const char* const parameterNames[] = { "NumClones", "SplitSignal", "Index", "BlockSize", "RepitchFactor",
                                           "Interpolation", "Oversampling", "FilterType", "Gain" };

    /** Reads the input byte by byte; past its end every read is 0. */
    struct Reader
    {
        const std::uint8_t* data;
        std::size_t size, pos = 0;

        int next() noexcept                     { return pos < size ? data[pos++] : 0; }
        bool done() const noexcept              { return pos >= size; }

        double nextValue() noexcept
        {
            static const double values[] = { 0.0, 1.0, -1.0, 2.0, 5.0, 16.0, 1.0e6, -1.0e9, 0.5, 1.0e300, 3.7, 255.0 };
            return values[next() % 12];
        }

        juce::String nextText()
        {
            static const char* const texts[] = { "64", "48", "1024", "1-3;5", "1-2000000000", "-", "0", ";;", "7-2", "abc", "8", "1,2,3" };
            return texts[next() % 12];
        }
    };

    juce::ValueTree makeNode (Reader& r, int depth, int& count)
    {
        juce::ValueTree t ("Node");
        t.setProperty ("ID", "n" + juce::String (count++), nullptr);
        t.setProperty ("FactoryPath", paths[r.next() % (int) std::size (paths)], nullptr);

        const int flags = r.next();

        if (flags & 1)
            t.setProperty ("Bypassed", true, nullptr);

        if (flags & 2)
            t.setProperty ("DisplayedClones", r.nextText(), nullptr);

        if (flags & 4)
        {
            juce::ValueTree props ("Properties"), p ("Property");
            p.setProperty ("ID", "BlockSize", nullptr);
            p.setProperty ("Value", r.nextText(), nullptr);
            props.addChild (p, -1, nullptr);
            t.addChild (props, -1, nullptr);
        }

        if (flags & 8)
        {
            juce::ValueTree parameters ("Parameters");

            for (int i = r.next() % 3; i > 0; --i)
            {
                juce::ValueTree p ("Parameter");
                p.setProperty ("ID", parameterNames[r.next() % (int) std::size (parameterNames)], nullptr);
                p.setProperty ("MinValue", r.nextValue(), nullptr);
                p.setProperty ("MaxValue", r.nextValue(), nullptr);
                p.setProperty ("Value", r.nextValue(), nullptr);
                parameters.addChild (p, -1, nullptr);
            }

            t.addChild (parameters, -1, nullptr);
        }

        // the node count bounds the tree, so that an input can't ask for an unbounded network;
        // below the sixth level only single children, so that nested containers reach past
        // the network's nesting limit (containers that widen their children's blocks compound)
        const int numChildren = depth < 6 ? r.next() % 4 : (depth < 80 ? r.next() % 2 : 0);

        if (numChildren > 0)
        {
            juce::ValueTree nodes ("Nodes");

            for (int i = 0; i < numChildren && count < 64 && ! r.done(); ++i)
                nodes.addChild (makeNode (r, depth + 1, count), -1, nullptr);

            t.addChild (nodes, -1, nullptr);
        }

        return t;
    }

    juce::MemoryBlock seed (std::initializer_list<int> bytes)
    {
        juce::MemoryBlock b;

        for (auto v : bytes)
        {
            auto c = (std::uint8_t) v;
            b.append (&c, 1);
        }

        return b;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    // this thread edits the networks, as the message thread does in the program
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);
    orvo::fuzzing::answerMessageWindowsSilently();

    // the gain is a node of the library's core factory; the whole library would make every
    // network build every factory's registry, a hundred times the cost of a run
    lattix::DspNetwork::addLibraryFactory ([] (lattix::DspNetwork* n) -> lattix::NodeFactory* { return new lattix::core::LibraryFactory (n); });

    // a clone of two chains holding gains, a branch and an oversampler
    orvo::fuzzing::FuzzCorpus::writeSeeds (*argc, *argv, {
        seed ({ 1, 2, 0, 8, 23, 8, 1, 0, 6, 2, 0, 0, 1, 28, 0, 0, 0, 0, 0, 1, 28, 0 }),
        seed ({ 0, 1, 0, 0, 3, 27, 0, 2, 28, 0, 0, 28, 0, 0, 8, 0, 1, 28, 0, 0 }) });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    Reader r { data, size };

    const bool poly = (r.next() & 1) != 0;
    const int numChannels = 1 + r.next() % 4;
    static const int blockSizes[] = { 1, 7, 64, 512 };
    const int blockSize = blockSizes[r.next() % 4];

    int count = 0;
    juce::ValueTree root ("Node");
    root.setProperty ("ID", "net", nullptr);
    root.setProperty ("FactoryPath", "container.chain", nullptr);
    juce::ValueTree nodes ("Nodes");

    while (! r.done() && count < 64)
        nodes.addChild (makeNode (r, 1, count), -1, nullptr);

    root.addChild (nodes, -1, nullptr);

    juce::ValueTree networkTree ("Network");
    networkTree.setProperty ("ID", "net", nullptr);
    networkTree.addChild (root, -1, nullptr);

    Holder holder (poly);

    if (auto* network = holder.getOrCreate (networkTree))
    {
        network->setChannelCount (numChannels);
        network->prepareToPlay (44100.0, blockSize);

        juce::AudioBuffer<float> buffer (numChannels, blockSize);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.25f * (float) ((i + c) % 7) - 0.5f);

        network->process (buffer, nullptr, 0);
        network->process (buffer, nullptr, 0);
    }

    return 0;
}
