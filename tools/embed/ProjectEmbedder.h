#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <map>

namespace orvo
{

/** The build step that compiles a project folder into the program.

    It reads the folder's module-tree preset ("ModuleTree.xml", required), builds the
    external-files tree, writes the four resource pools ("AudioFiles/", "Images/",
    "SampleMaps/", "MidiFiles/") in the pool-file form and gathers the factory user presets
    ("UserPresets/"), compresses each with the dictionary of its kind and writes a source file
    that holds the compressed bytes behind EmbeddedProject::getResource().
*/
struct ProjectEmbedder
{
    /** Compressed resources by resource number. */
    using Resources = std::map<int, juce::MemoryBlock>;

    static constexpr const char* moduleTreeFileName = "ModuleTree.xml";
    static constexpr const char* externalFilesFileName = "ExternalFiles.xml";

    /** Reads and compresses the project folder's resources; fails with a text naming the file
        when the module-tree preset is missing or a file can't be read.
    */
    static juce::Result collectResources (const juce::File& projectFolder, Resources& resources);

    /** The external-files tree: "ExternalFiles.xml" (optional; the trees that have no files
        of their own, such as fonts, web-view resources and the default preset), with the
        "ExternalScripts" and "MarkdownDocs" of the "Scripts/" folder and the "Networks" of
        the "DspNetworks" folder added. A kind that both give fails. An invalid tree when the
        project has none of these.
    */
    static juce::Result createExternalFiles (const juce::File& projectFolder, juce::ValueTree& externalFiles);

    /** The factory user presets: a "UserPresets" tree with one "PresetFile" per ".preset" file
        below "UserPresets/" ("FileName" its "/"-separated path there, the preset its only
        child). An invalid tree when the project has no such folder.
    */
    static juce::Result createFactoryUserPresets (const juce::File& projectFolder, juce::ValueTree& presets);

    /** The C++ source that defines EmbeddedProject::getResource() over the resources. */
    static juce::String createSourceCode (const Resources& resources);

    /** Collects the resources and writes the source file; a file with the same content already
        is left untouched, so that the build doesn't recompile it.
    */
    static juce::Result writeSourceFile (const juce::File& projectFolder, const juce::File& target);

    /** An "ExternalScripts" child; the root of the factory user presets. */
    static const juce::Identifier scriptId;
    static const juce::Identifier userPresetsId;
};

} // namespace orvo
