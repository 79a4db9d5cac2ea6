#pragma once

#include "engine/main_controller/ControlledObject.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace orvo
{

class PoolCollection;
class Processor;

/** The file handler of the project, of the front end or of an expansion.

    It knows the handler's root folder and the sub-directories below it (audio files, images,
    sample maps, MIDI files, user presets, samples, ...), follows "LinkWindows" redirect files
    and owns the pool collection whose pools load the files of those sub-directories.
*/
class FileHandlerBase  : public ControlledObject
{
public:
    /** The sub-directory types; their order is stored in references and pool files. */
    enum SubDirectories
    {
        AudioFiles = 0,
        Images,
        SampleMaps,
        MidiFiles,
        UserPresets,
        Samples,
        Scripts,
        Binaries,
        Presets,
        XMLPresetBackups,
        AdditionalSourceCode,
        Documentation,
        DspNetworks,
        numSubDirectories
    };

    /** The name of the redirect file that a folder may hold. */
    static constexpr const char* linkFileName = "LinkWindows";

    explicit FileHandlerBase (MainController* mc);
    ~FileHandlerBase() override;

    //==============================================================================
    /** The sub-directory's folder name ("AudioFiles/", "Images/", ..., "DspNetworks"). */
    static juce::String getIdentifier (SubDirectories type);

    /** The file patterns of a sub-directory, separated by ";". */
    static juce::String getWildcardForFiles (SubDirectories type);

    /** The folder below which the sub-directories lie. */
    virtual juce::File getRootFolder() const = 0;

    /** The folder of a sub-directory below the root, or the folder its redirect names. */
    virtual juce::File getSubDirectory (SubDirectories type) const;

    /** The name of the project's default user preset; empty when there is none. */
    virtual juce::String getDefaultUserPresetName() const    { return {}; }

    /** The network tree with this "ID", or an invalid tree. A project folder and an expansion
        read their own network files: the first "Network" tree with that "ID" among the
        "*.xml" files below the "DspNetworks" folder, the files the instrument embeds.
    */
    virtual juce::ValueTree getEmbeddedNetwork (const juce::String& id);

    /** The files of a sub-directory that match its wildcard, searched recursively, sorted. */
    juce::Array<juce::File> getFileList (SubDirectories type) const;

    //==============================================================================
    /** The redirect file of a folder (folder/"LinkWindows"). */
    static juce::File getLinkFile (const juce::File& folder);

    /** The folder that a folder's redirect file names when that is an existing folder;
        otherwise the folder itself.
    */
    static juce::File getFolderOrRedirect (const juce::File& folder);

    /** Makes the folder redirect to target. An existing redirect to another existing folder
        is only replaced after a yes in the "Already there" question (asked while a message
        loop runs). A target that is not an existing folder removes the redirect instead.
        Answers whether the redirect now names the target.
    */
    static bool createLinkFile (const juce::File& folder, const juce::File& target);

    /** The folder of the global scripts: the folder of the processor's "GlobalScriptPath"
        setting, or "scripts" in the application-data folder (created when missing) when
        there is no processor, no setting store or no absolute path in it.
    */
    static juce::File getGlobalScriptFolder (Processor* p);

    /** Finds the first sample of a sample map that is missing in the sample folder's files;
        an empty text when all are there. The sampler installs it.
    */
    using MissingSampleFinder = std::function<juce::String (const juce::ValueTree& sampleMap, const juce::File& sampleFolder,
                                                            const juce::Array<juce::File>& sampleFiles)>;

    static void setMissingSampleFinder (MissingSampleFinder finder);

    /** The first missing sample of the map, or an empty text (also while no finder is set). */
    juce::String findFirstMissingSample (const juce::ValueTree& sampleMap) const;

    //==============================================================================
    PoolCollection& getPoolCollection() noexcept              { return *pool; }
    const PoolCollection& getPoolCollection() const noexcept  { return *pool; }

    /** Finds the file handler of an installed expansion by its name. The expansion handler
        installs it on the front-end handler; references that name an expansion resolve
        through it.
    */
    using ExpansionLookup = std::function<FileHandlerBase* (const juce::String& expansionName)>;

    void setExpansionLookup (ExpansionLookup newLookup);

    /** The handler of the named expansion, or null when there is none. */
    FileHandlerBase* getExpansionFileHandler (const juce::String& expansionName) const;

protected:
    std::unique_ptr<PoolCollection> pool;

private:
    mutable juce::CriticalSection lookupLock;
    ExpansionLookup expansionLookup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileHandlerBase)
};

} // namespace orvo
