/*
 * Looks up the project's resources by number and gets them ready for building the instrument. The
 * module-tree preset and the external files are expanded into value trees, while the pools and the
 * factory user presets are passed on still compressed, for their receiver to unpack.
 */
#include "app/embedded/EmbeddedProject.h"

#include "engine/foundation/compression/BuiltInDictionaryProviders.h"
#include "engine/foundation/compression/ZCompressor.h"

namespace orvo
{

namespace
{
    constexpr int compressorMode = 2;
    constexpr int compressionLevel = 19;

    // The provider must be the dictionary the resource was compressed with. A missing resource and
    // a failed expansion both end as an invalid tree.
    template <typename Provider>
    juce::ValueTree expandTree (int id)
    {
        const auto data = EmbeddedProject::getResource (id);

        if (data.isEmpty())
            return {};

        zstd::ZCompressor<Provider> compressor (compressorMode, compressionLevel);
        juce::ValueTree tree;

        if (compressor.expand (data, tree).failed())
            return {};

        return tree;
    }
}

juce::ValueTree EmbeddedProject::getModuleTreePreset()
{
    return expandTree<PresetDictionaryProvider> (moduleTreePreset);
}

juce::ValueTree EmbeddedProject::getExternalFiles()
{
    return expandTree<JavascriptDictionaryProvider> (externalFiles);
}

EmbeddedResources EmbeddedProject::getResources()
{
    EmbeddedResources resources;
    resources.externalFiles = getExternalFiles();

    // In the order of the pools' sub-directory types.
    const ResourceId poolIds[EmbeddedResources::numPools] = { audioFilePool, imagePool, sampleMapPool, midiFilePool };

    // Pool index 2, for example, takes resource 3, the sample maps.
    for (size_t i = 0; i < resources.pools.size(); ++i)
        resources.pools[i] = getResource (poolIds[i]);

    resources.factoryUserPresets = getResource (factoryUserPresets);
    return resources;
}

} // namespace orvo
