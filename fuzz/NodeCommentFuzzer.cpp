// Feeds arbitrary bytes, as a node's "Comment" (a network file brings it as markdown) and its
// "NodeColour", to the node's help manager, then paints the note shown and collapsed. The note
// must stay within its 300-pixel width, and its extent must be finite.
#include "engine/foundation/helpers/JsonReader.h"
#include "fuzz/FuzzCorpus.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/HelpManager.h"
#include "lattix/core/NetworkHolder.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
struct Holder  : public orvo::ScriptEngineOwner,
                 public lattix::NetworkHolder
{
    ~Holder() override  { clearAllNetworks(); }
};

juce::ValueTree makeNetworkTree()
{
    juce::ValueTree root ("Node");
    root.setProperty ("FactoryPath", "container.chain", nullptr);
    root.setProperty ("ID", "net", nullptr);
    juce::ValueTree network ("Network");
    network.setProperty ("ID", "net", nullptr);
    network.addChild (root, -1, nullptr);
    return network;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;
    // Never shut down: a static initialiser would be destroyed after JUCE's own statics.
    juce::initialiseJuce_GUI();

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (0, FuzzCorpus::fromText ("# A note\nwith *some* `code`\n\n- one\n- two")),
        FuzzCorpus::withChoice (7, FuzzCorpus::fromText ("| a | b |\n|---|---|\n| 1 | 2 |\n```\nblock\n```")),
        FuzzCorpus::withChoice (255, FuzzCorpus::fromText (juce::String::repeatedString ("[link](#x) ", 400))),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    Holder holder;
    auto* network = holder.getOrCreate (makeNetworkTree());

    if (network == nullptr || network->getRootNode() == nullptr)
        return 0;

    auto* node = network->getRootNode();
    const auto colour = (juce::int64) data[0] * 0x01010101;
    node->getValueTree().setProperty ("NodeColour", data[0] % 2 == 0 ? juce::var (colour) : juce::var (juce::String::toHexString (colour)), nullptr);
    node->getValueTree().setProperty ("Comment", orvo::JsonReader::textFromBytes (data + 1, size - 1), nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    auto& help = node->getHelpManager();

    if (help.getWidth() > lattix::HelpManager::maxWidth || ! std::isfinite (help.getHeight()) || help.getHeight() < 0.0f)
        __builtin_trap();

    juce::Component parent;
    help.initialise (&parent);
    juce::Image image (juce::Image::ARGB, 400, 300, true);

    for (bool hidden : { false, true })
    {
        help.setCommentsHidden (hidden);
        const auto area = help.getHelpBounds();

        if (! std::isfinite (area.getWidth()) || ! std::isfinite (area.getHeight()))
            __builtin_trap();

        juce::Graphics g (image);
        help.render (g, area.withHeight (juce::jmin (area.getHeight(), 300.0f)));
    }

    return 0;
}
