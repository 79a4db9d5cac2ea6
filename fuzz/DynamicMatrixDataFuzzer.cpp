// Feeds arbitrary text to the routing matrix node's stored-matrix reader, as a network file
// restores it from its "EmbeddedData" property. Whatever loads must route only to channels
// the node was prepared for, process a block, and store and read back to the same matrix.
#include "engine/foundation/helpers/JsonReader.h"
#include "fuzz/FuzzCorpus.h"
#include "lattix/nodes/routing/DynamicMatrix.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
    using lattix::routing::dynamic_matrix;

    juce::String storedMatrix()
    {
        dynamic_matrix m;
        m.prepare ({ 44100.0, 64, 4, nullptr });
        m.getMatrix().clearAllConnections();
        m.getMatrix().addConnection (0, 3);
        m.getMatrix().addSendConnection (2, 1);
        return dynamic_matrix::encode (m.getMatrix().exportState());
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText (storedMatrix()),
        FuzzCorpus::fromText (storedMatrix().substring (0, 20)),
        FuzzCorpus::fromText ("12.AAAA"),
        FuzzCorpus::fromText ("."),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    constexpr int numChannels = 4;
    const auto text = orvo::JsonReader::textFromBytes (data, size);

    dynamic_matrix m;
    m.prepare ({ 44100.0, 64, numChannels, nullptr });

    if (auto tree = dynamic_matrix::decode (text); tree.isValid())
        m.getMatrix().restoreState (tree);

    for (int i = 0; i < dynamic_matrix::maxChannels; ++i)
        if (m.getDestination (i) < -1 || m.getDestination (i) >= numChannels || m.getSend (i) < -1 || m.getSend (i) >= numChannels)
            __builtin_trap();

    float samples[numChannels][64];
    float* channels[numChannels];

    for (int c = 0; c < numChannels; ++c)
    {
        for (int i = 0; i < 64; ++i)
            samples[c][i] = 1.0f;

        channels[c] = samples[c];
    }

    lattix::BlockData d { channels, nullptr, 64, 0, numChannels };
    m.process (d);

    // each output is a sum of at most two routes per source
    for (int c = 0; c < numChannels; ++c)
        if (! (samples[c][0] >= 0.0f && samples[c][0] <= 2.0f * numChannels))
            __builtin_trap();

    const auto state = m.getMatrix().exportState();

    if (! dynamic_matrix::decode (dynamic_matrix::encode (state)).isEquivalentTo (state))
        __builtin_trap();

    return 0;
}
