#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <map>

namespace orvo
{

/** The build step that compiles a project folder into the program.

    It reads the folder's module-tree preset ("ModuleTree.xml", required) and its external-files
    tree ("ExternalFiles.xml", optional), compresses each with the dictionary of its kind and
    writes a source file that holds the compressed bytes behind EmbeddedProject::getResource().
*/
struct ProjectEmbedder
{
    /** Compressed resources by resource number. */
    using Resources = std::map<int, juce::MemoryBlock>;

    static constexpr const char* moduleTreeFileName = "ModuleTree.xml";
    static constexpr const char* externalFilesFileName = "ExternalFiles.xml";

    /** Reads and compresses the project folder's resources; fails with a text naming the file
        when the module-tree preset is missing or a file is no valid XML.
    */
    static juce::Result collectResources (const juce::File& projectFolder, Resources& resources);

    /** The C++ source that defines EmbeddedProject::getResource() over the resources. */
    static juce::String createSourceCode (const Resources& resources);

    /** Collects the resources and writes the source file; a file with the same content already
        is left untouched, so that the build doesn't recompile it.
    */
    static juce::Result writeSourceFile (const juce::File& projectFolder, const juce::File& target);
};

} // namespace orvo
