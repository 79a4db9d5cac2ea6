#include "tools/embed/ProjectEmbedder.h"

#include "app/embedded/EmbeddedProject.h"
#include "app/frontend/EmbeddedResources.h"
#include "engine/foundation/compression/BuiltInDictionaryProviders.h"
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/helpers/XmlReader.h"
#include "engine/foundation/helpers/AtomicFileWriter.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/documents/EmbeddedMarkdownDocs.h"
#include "engine/main_controller/scripts/GlobalScriptCompileBroadcaster.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/files/ProjectHandler.h"
#include "engine/project/pools/PoolCollection.h"

namespace orvo
{

const juce::Identifier ProjectEmbedder::scriptId ("Script");
const juce::Identifier ProjectEmbedder::userPresetsId ("UserPresets");

namespace
{
    constexpr int compressorMode = 2;
    constexpr int compressionLevel = 19;
    constexpr int bytesPerLine = 20;

    constexpr const char* scriptPattern = "*.js";

    /** The pools read the project folder through a file handler, which belongs to a
        controller; this one has no module tree.
    */
    class PoolReadingController  : public MainController
    {
    public:
        ModulatorSynthChain* getMainSynthChain() override              { return nullptr; }
        const ModulatorSynthChain* getMainSynthChain() const override  { return nullptr; }
    };

    /** Reads an XML file into a tree; an empty, unparsable or non-tree file fails. */
    juce::Result readTree (const juce::File& file, juce::ValueTree& tree)
    {
        tree = {};

        if (! file.existsAsFile())
            return juce::Result::fail ("Missing file: " + file.getFullPathName());

        // The guarded reader also refuses what the parser only carries on after (a bad
        // escape, an early end of input), so those fail too.
        if (auto xml = XmlReader::parse (file))
            tree = juce::ValueTree::fromXml (*xml);

        if (! tree.isValid())
            return juce::Result::fail ("No valid XML: " + file.getFullPathName());

        return juce::Result::ok();
    }

    template <typename Provider>
    juce::Result compressTree (const juce::ValueTree& tree, const juce::String& name, int id, ProjectEmbedder::Resources& resources)
    {
        zstd::ZCompressor<Provider> compressor (compressorMode, compressionLevel);
        juce::MemoryBlock data;

        if (auto result = compressor.compress (tree, data); result.failed())
            return juce::Result::fail (name + ": " + result.getErrorMessage());

        resources[id] = std::move (data);
        return juce::Result::ok();
    }

    /** The files below a folder that match the patterns, hidden ones left out, sorted. */
    juce::Array<juce::File> findFiles (const juce::File& folder, const juce::String& patterns)
    {
        if (! folder.isDirectory())
            return {};

        auto files = folder.findChildFiles (juce::File::findFiles, true, patterns);
        files.removeIf ([] (const juce::File& f) { return f.getFileName().startsWithChar ('.'); });
        files.sort();
        return files;
    }

    juce::String getRelativePath (const juce::File& file, const juce::File& folder)
    {
        return file.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
    }

    juce::ValueTree createScripts (const juce::File& scriptFolder)
    {
        juce::ValueTree scripts (GlobalScriptCompileBroadcaster::externalScriptsId);

        for (const auto& f : findFiles (scriptFolder, scriptPattern))
        {
            juce::ValueTree script (ProjectEmbedder::scriptId);
            script.setProperty (GlobalScriptCompileBroadcaster::scriptFileNameId, getRelativePath (f, scriptFolder), nullptr);
            script.setProperty (GlobalScriptCompileBroadcaster::scriptContentId, f.loadFileAsString(), nullptr);
            scripts.appendChild (script, nullptr);
        }

        return scripts;
    }

    juce::Result createNetworks (const juce::File& networkFolder, juce::ValueTree& networks)
    {
        networks = juce::ValueTree (FrontendHandler::networksId);

        const auto pattern = FileHandlerBase::getWildcardForFiles (FileHandlerBase::DspNetworks);

        for (const auto& f : findFiles (networkFolder, pattern))
        {
            juce::ValueTree network;

            if (auto r = readTree (f, network); r.failed())
                return r;

            if (! network.hasType (FrontendHandler::networkId))
                return juce::Result::fail ("No " + FrontendHandler::networkId.toString() + ": " + f.getFullPathName());

            networks.appendChild (network, nullptr);
        }

        return juce::Result::ok();
    }

    /** Loads every file of the pool's folder and writes the pool file the program restores
        the pool from. A file the pool can't read fails, naming it.
    */
    template <typename PoolType>
    juce::Result createPoolData (PoolType& pool, juce::MemoryBlock& data)
    {
        auto* handler = pool.getFileHandler();
        const auto type = pool.getFileType();

        pool.loadAllFilesFromProjectFolder();

        for (const auto& f : handler->getFileList (type))
            if (pool.indexOf (PooledFileReference (handler, f.getFullPathName(), type)) == -1)
                return juce::Result::fail ("Can't read " + f.getFullPathName());

        return pool.getDataProvider()->createPoolData (data);
    }

    juce::Result collectPools (const juce::File& projectFolder, ProjectEmbedder::Resources& resources)
    {
        PoolReadingController controller;
        ProjectHandler handler (&controller);
        handler.setWorkingProject (projectFolder);

        auto& pools = handler.getPoolCollection();

        const std::pair<FileHandlerBase::SubDirectories, int> ids[] =
        {
            { FileHandlerBase::AudioFiles, EmbeddedProject::audioFilePool },
            { FileHandlerBase::Images,     EmbeddedProject::imagePool },
            { FileHandlerBase::SampleMaps, EmbeddedProject::sampleMapPool },
            { FileHandlerBase::MidiFiles,  EmbeddedProject::midiFilePool }
        };

        for (const auto& [type, id] : ids)
        {
            juce::MemoryBlock data;
            juce::Result r = juce::Result::ok();

            switch (type)
            {
                case FileHandlerBase::AudioFiles:  r = createPoolData (pools.getAudioSampleBufferPool(), data); break;
                case FileHandlerBase::Images:      r = createPoolData (pools.getImagePool(), data); break;
                case FileHandlerBase::SampleMaps:  r = createPoolData (pools.getSampleMapPool(), data); break;
                case FileHandlerBase::MidiFiles:   r = createPoolData (pools.getMidiFilePool(), data); break;
                default:                           jassertfalse; break;
            }

            if (r.failed())
                return r;

            resources[id] = std::move (data);
        }

        return juce::Result::ok();
    }

    juce::String createByteTable (const juce::MemoryBlock& data)
    {
        juce::String text;
        const auto* bytes = static_cast<const juce::uint8*> (data.getData());

        for (size_t i = 0; i < data.getSize(); ++i)
        {
            text << (i % bytesPerLine == 0 ? "\n        " : " ")
                 << "0x" << juce::String::toHexString ((int) bytes[i]).paddedLeft ('0', 2) << ",";
        }

        return text;
    }
}

//==============================================================================
juce::Result ProjectEmbedder::createExternalFiles (const juce::File& projectFolder, juce::ValueTree& externalFiles)
{
    externalFiles = {};

    const auto file = projectFolder.getChildFile (externalFilesFileName);
    juce::ValueTree tree (EmbeddedResources::externalFilesId);

    if (file.existsAsFile())
        if (auto r = readTree (file, tree); r.failed())
            return r;

    const auto scriptFolder = projectFolder.getChildFile (FileHandlerBase::getIdentifier (FileHandlerBase::Scripts));
    const auto networkFolder = projectFolder.getChildFile (FileHandlerBase::getIdentifier (FileHandlerBase::DspNetworks));

    juce::ValueTree networks;

    if (auto r = createNetworks (networkFolder, networks); r.failed())
        return r;

    for (const auto& fromFolder : { createScripts (scriptFolder),
                                    EmbeddedMarkdownDocs::createEmbeddedMarkdownDocs (scriptFolder),
                                    networks })
    {
        if (fromFolder.getNumChildren() == 0)
            continue;

        // Two sources of one kind would leave one of them out unnoticed.
        if (tree.getChildWithName (fromFolder.getType()).isValid())
            return juce::Result::fail (fromFolder.getType().toString() + " comes from both " + file.getFullPathName()
                                       + " and the project's folders");

        tree.appendChild (fromFolder, nullptr);
    }

    if (file.existsAsFile() || tree.getNumChildren() > 0)
        externalFiles = tree;

    return juce::Result::ok();
}

juce::Result ProjectEmbedder::createFactoryUserPresets (const juce::File& projectFolder, juce::ValueTree& presets)
{
    presets = {};

    const auto folder = projectFolder.getChildFile (FileHandlerBase::getIdentifier (FileHandlerBase::UserPresets));

    if (! folder.isDirectory())
        return juce::Result::ok();

    juce::ValueTree tree (userPresetsId);

    for (const auto& f : findFiles (folder, FileHandlerBase::getWildcardForFiles (FileHandlerBase::UserPresets)))
    {
        juce::ValueTree preset;

        if (auto r = readTree (f, preset); r.failed())
            return r;

        juce::ValueTree entry (FrontendHandler::presetFileId);
        entry.setProperty (FrontendHandler::fileNameId, getRelativePath (f, folder), nullptr);
        entry.appendChild (preset, nullptr);
        tree.appendChild (entry, nullptr);
    }

    presets = tree;
    return juce::Result::ok();
}

juce::Result ProjectEmbedder::collectResources (const juce::File& projectFolder, Resources& resources)
{
    const auto moduleTreeFile = projectFolder.getChildFile (moduleTreeFileName);
    juce::ValueTree moduleTree;

    if (auto r = readTree (moduleTreeFile, moduleTree); r.failed())
        return r;

    if (auto r = compressTree<PresetDictionaryProvider> (moduleTree, moduleTreeFileName, EmbeddedProject::moduleTreePreset, resources); r.failed())
        return r;

    juce::ValueTree externalFiles;

    if (auto r = createExternalFiles (projectFolder, externalFiles); r.failed())
        return r;

    if (externalFiles.isValid())
        if (auto r = compressTree<JavascriptDictionaryProvider> (externalFiles, externalFilesFileName, EmbeddedProject::externalFiles, resources); r.failed())
            return r;

    juce::ValueTree presets;

    if (auto r = createFactoryUserPresets (projectFolder, presets); r.failed())
        return r;

    if (presets.isValid())
        if (auto r = compressTree<UserPresetDictionaryProvider> (presets, userPresetsId.toString(), EmbeddedProject::factoryUserPresets, resources); r.failed())
            return r;

    return collectPools (projectFolder, resources);
}

juce::String ProjectEmbedder::createSourceCode (const Resources& resources)
{
    juce::String code;
    code << "// Generated by orvo_embed from the project folder. Do not edit.\n\n"
         << "#include \"app/embedded/EmbeddedProject.h\"\n\n"
         << "namespace orvo\n{\n\nnamespace\n{\n";

    for (const auto& [id, data] : resources)
        code << "    const unsigned char resource" << id << "[] =\n    {" << createByteTable (data) << "\n    };\n\n";

    code << "}\n\n"
         << "juce::MemoryBlock EmbeddedProject::getResource (int id)\n{\n"
         << "    switch (id)\n    {\n";

    for (const auto& [id, data] : resources)
        code << "        case " << id << ": return { resource" << id << ", sizeof (resource" << id << ") };\n";

    code << "        default: return {};\n    }\n}\n\n} // namespace orvo\n";
    return code;
}

juce::Result ProjectEmbedder::writeSourceFile (const juce::File& projectFolder, const juce::File& target)
{
    Resources resources;
    auto result = collectResources (projectFolder, resources);

    if (result.failed())
        return result;

    const auto code = createSourceCode (resources);

    if (target.existsAsFile() && target.loadFileAsString() == code)
        return juce::Result::ok();

    if (! target.getParentDirectory().createDirectory().wasOk())
        return juce::Result::fail ("Can't write " + target.getFullPathName());

    return AtomicFileWriter::writeText (target, code);
}

} // namespace orvo
