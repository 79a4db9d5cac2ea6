// Feeds arbitrary bytes to the readers of module-tree presets and user presets. The first byte
// picks the form: a preset file's XML text (as the user-preset load and the build tool read
// it), the compressed module-tree preset, the compressed factory user presets, or a module's
// state as a compressed base64 text (clipboard, scripts).
#include "engine/foundation/compression/BuiltInDictionaryProviders.h"
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/helpers/XmlReader.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "fuzz/FuzzCorpus.h"

#include <cstddef>
#include <cstdint>

namespace
{
    // Each run turns one input into one parse: the first byte, taken modulo the number of forms,
    // selects a reader, and the remaining bytes are its whole input. The parsed results are
    // dropped without being compared to anything, so this code looks for inputs that make a reader
    // or a follow-up conversion fail outright. The initialiser builds its seeds from small trees,
    // tagged with the same form values and compressed with the same dictionary providers that the
    // switch later uses, so the two sides must change together.
    enum Form : std::uint8_t
    {
        xmlFile = 0,
        compressedModuleTree,
        compressedUserPresets,
        moduleStateText,
        // Must stay last, as it is the divisor that maps the first byte to a form. Reordering the
        // values above sends saved inputs to a different reader.
        numForms
    };

    constexpr int compressorMode = 2;
    constexpr int compressionLevel = 19;

    /** A preset of this many modules; a thousand make one of a large preset's size. */
    juce::ValueTree createSeedPreset (int numModules = 1)
    {
        juce::ValueTree preset ("Preset");
        preset.setProperty ("Version", "1.0.0", nullptr);

        juce::ValueTree modules ("Modules");

        for (int i = 0; i < numModules; ++i)
        {
            juce::ValueTree module ("Module");
            module.setProperty ("ID", "Sine Wave Generator " + juce::String (i), nullptr);
            module.setProperty ("Gain", 0.5, nullptr);
            modules.appendChild (module, nullptr);
        }

        preset.appendChild (modules, nullptr);
        preset.appendChild (juce::ValueTree ("MidiAutomation"), nullptr);
        return preset;
    }

    // With numSynths at 0 the tree still has its ChildProcessors node, only empty.
    juce::ValueTree createSeedModuleTree (int numSynths = 1)
    {
        juce::ValueTree processor ("Processor");
        processor.setProperty ("Type", "SynthChain", nullptr);
        processor.setProperty ("ID", "Master Chain", nullptr);

        juce::ValueTree children ("ChildProcessors");

        for (int i = 0; i < numSynths; ++i)
            children.appendChild (juce::ValueTree ("Processor").setProperty ("Type", "SineSynth", nullptr)
                                                               .setProperty ("ID", "Sine " + juce::String (i), nullptr), nullptr);

        processor.appendChild (children, nullptr);
        return processor;
    }

    juce::ValueTree createSeedUserPresets()
    {
        juce::ValueTree presets ("UserPresets");
        juce::ValueTree file ("PresetFile");
        file.setProperty ("FileName", "Pads/Warm.preset", nullptr);
        // Exactly one child per file: the user-preset case below skips entries with any other
        // count.
        file.appendChild (createSeedPreset(), nullptr);
        presets.appendChild (file, nullptr);
        return presets;
    }

    // The provider is a template argument, so each caller fixes the dictionary at compile time,
    // and it has to be the one its seed was compressed with.
    template <typename Provider>
    juce::ValueTree expand (const juce::MemoryBlock& frame)
    {
        // Starts out invalid; if the expansion leaves it so, callers see a tree without children,
        // and looping over it does nothing.
        juce::ValueTree tree;
        zstd::ZCompressor<Provider> (compressorMode, compressionLevel).expand (frame, tree);
        return tree;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (xmlFile, FuzzCorpus::fromText (createSeedPreset().toXmlString())),
        FuzzCorpus::withChoice (compressedModuleTree, FuzzCorpus::compressed<orvo::PresetDictionaryProvider> (createSeedModuleTree())),
        FuzzCorpus::withChoice (compressedUserPresets, FuzzCorpus::compressed<orvo::UserPresetDictionaryProvider> (createSeedUserPresets())),
        FuzzCorpus::withChoice (moduleStateText, FuzzCorpus::fromText (orvo::ProcessorHelpers::valueTreeToBase64 (createSeedModuleTree()))),
        FuzzCorpus::withChoice (xmlFile, FuzzCorpus::fromText (createSeedPreset (1000).toXmlString())),
        FuzzCorpus::withChoice (compressedModuleTree, FuzzCorpus::compressed<orvo::PresetDictionaryProvider> (createSeedModuleTree (1000))),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Guards the read of data[0] and keeps size - 1 from wrapping round to a huge length.
    if (size == 0)
        return 0;

    // A copy of everything after the form byte; a one-byte input gives an empty block, which still
    // goes to the reader.
    const juce::MemoryBlock bytes (data + 1, size - 1);

    // For example, a first byte of 6 gives 6 % 4 = 2, the compressed user presets.
    switch (data[0] % numForms)
    {
        case xmlFile:
            if (auto xml = orvo::XmlReader::parse (bytes.toString()))
                juce::ValueTree::fromXml (*xml);

            break;

        case compressedModuleTree:
            expand<orvo::PresetDictionaryProvider> (bytes);
            break;

        case compressedUserPresets:
            // The front end writes each preset file's one child out as XML.
            for (auto file : expand<orvo::UserPresetDictionaryProvider> (bytes))
                if (file.getNumChildren() == 1)
                    file.getChild (0).createXml();

            break;

        case moduleStateText:
            orvo::valueTreeFromBase64 (bytes.toString());
            break;

        default:
            break;
    }

    return 0;
}
