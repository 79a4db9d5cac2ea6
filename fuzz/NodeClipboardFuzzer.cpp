// Feeds arbitrary text to the node browser's clipboard reader, as the system clipboard hands it
// over ("Lattix" followed by base64 of a GZIP-compressed node tree, or anything else), and
// inserts what it reads into a small network the way the browser does. Nothing may crash or
// hang, and an inserted node must end up in the root container.
#include "fuzz/FuzzCorpus.h"
#include "fuzz/SilentMessageWindows.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/editor/KeyboardPopup.h"
#include "language/interpreter/OrvoJavascriptEngine.h"

#include <cstddef>
#include <cstdint>

namespace
{
    class Holder  : public orvo::ScriptEngineOwner,
                    public lattix::NetworkHolder
    {
    public:
        ~Holder() override { clearAllNetworks(); }
        bool isPolyphonic() const override  { return false; }
    };

    juce::ValueTree makeNode (const juce::String& path, const juce::String& id)
    {
        juce::ValueTree t ("Node");
        t.setProperty ("FactoryPath", path, nullptr);
        t.setProperty ("ID", id, nullptr);
        return t;
    }

    juce::ValueTree makeNetworkTree()
    {
        auto root = makeNode ("container.chain", "net");
        juce::ValueTree nodes ("Nodes");
        nodes.addChild (makeNode ("container.chain", "inner"), -1, nullptr);
        root.addChild (nodes, -1, nullptr);

        juce::ValueTree network ("Network");
        network.setProperty ("ID", "net", nullptr);
        network.addChild (root, -1, nullptr);
        return network;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    static juce::ScopedJuceInitialiser_GUI juceInitialiser;
    orvo::fuzzing::answerMessageWindowsSilently();

    auto chain = makeNode ("container.chain", "inner");
    juce::ValueTree nodes ("Nodes");
    nodes.addChild (makeNode ("container.split", "s"), -1, nullptr);
    chain.addChild (nodes, -1, nullptr);

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText (lattix::KeyboardPopup::encodeClipboardTree (chain)),
        FuzzCorpus::fromText (lattix::KeyboardPopup::encodeClipboardTree (makeNode ("container.unknown", "x"))),
        FuzzCorpus::fromText ("Lattix"),
        FuzzCorpus::fromText ("lattixAAAA"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto* start = reinterpret_cast<const char*> (data);

    // The clipboard hands over text, never bytes that aren't UTF-8.
    if (! juce::CharPointer_UTF8::isValidString (start, (int) size))
        return 0;

    const auto text = juce::String::fromUTF8 (start, (int) size);

    Holder holder;
    auto* network = holder.getOrCreate (makeNetworkTree());

    if (network == nullptr || network->getRootNode() == nullptr)
        return 0;

    auto* root = network->getRootNode();

    if (auto* inserted = lattix::KeyboardPopup::insertNode (*network, root, -1, text.isEmpty() ? juce::String ("Lattix") : text, text))
        if (inserted->getParentNode() != root)
            __builtin_trap();

    return 0;
}
