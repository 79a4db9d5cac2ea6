#pragma once

#include "engine/project/expansions/Expansion.h"
#include "language/interpreter/ScriptingObject.h"

namespace orvo
{

/** The script's view of one installed expansion ("Expansion"): its pools' references, its
    description, its data files and its sample folder.

    It holds the expansion weakly: once the expansion handler unloads the expansion, every
    method gives its result for a missing expansion (nothing, false, -1 or an empty text).
    The expansion handler object and the Engine make a new one for every request.
*/
class ScriptExpansionReference  : public ConstScriptingObject
{
public:
    ScriptExpansionReference (ScriptEngineOwner* owner, Expansion* expansion);
    ~ScriptExpansionReference() override;

    juce::Identifier getObjectName() const override;

    bool objectDeleted() const override                 { return expansion.get() == nullptr; }
    bool objectExists() const override                  { return expansion.get() != nullptr; }

    Expansion* getExpansion() const noexcept            { return expansion.get(); }

    /** The silent report: the text is kept for tools and tests, the call goes on. */
    void reportSilently (const juce::String& message)   { lastReport = message; }
    juce::String getLastReport() const                  { return lastReport; }

    static constexpr const char* deletedText = "Expansion was deleted";
    static constexpr const char* jsonErrorText = "Error at parsing JSON: ";

    //==============================================================================
    /** The reference texts of the expansion's pool of a content type (loaded and embedded
        entries); undefined, with the silent report, once the expansion is gone.
    */
    juce::var getReferenceList (FileHandlerBase::SubDirectories type);

    /** The sample map references, each without ".xml". */
    juce::var getSampleMapList();

    /** File objects of the expansion's root folder and of its sample folder; undefined once
        the expansion is gone.
    */
    juce::var getRootFolder();
    juce::var getSampleFolder();

    /** The type number, or -1. */
    int getExpansionType() const;

    /** The description's properties as an object, or undefined. */
    juce::var getProperties() const;

    /** Every "*.preset" file below the expansion's user-preset folder, as a relative path
        without the extension and with forward slashes, sorted.
    */
    juce::var getUserPresetList() const;

    /** "{EXP::" + name + "}" followed by the path; empty once the expansion is gone. */
    juce::String getWildcardReference (const juce::var& relativePath) const;

    //==============================================================================
    /** The data folder's file at the relative path; none when the path would leave the folder
        (a "..", or an absolute path) or the expansion is gone.
    */
    juce::File getDataFile (const juce::var& relativePath) const;

    /** The parsed JSON of a data file; undefined for a missing file. A text that does not parse
        throws "Error at parsing JSON: " and the reason.
    */
    juce::var loadDataFile (const juce::var& relativePath) const;

    /** The JSON value of a data file's bytes; throws "Error at parsing JSON: " and the reason
        for bytes that are no JSON text the guarded reader accepts.
    */
    static juce::var parseDataFile (const void* data, size_t numBytes);

    /** Replaces a data file's content with the value as JSON (multi-line, at most 15 decimal
        places, "\n" line feeds); whether the file was written.
    */
    bool writeDataFile (const juce::var& relativePath, const juce::var& dataToWrite) const;

    //==============================================================================
    /** Writes the user presets of the expansion's data archive into its "UserPresets/"
        folder again, also over the files there. False for a file-based expansion (it has no
        archive), one whose archive can't be read, or presets that can't be written.
    */
    bool rebuildUserPresets() const;

    void setAllowDuplicateSamples (bool shouldAllowDuplicates);

    /** Points the expansion's sample folder at an existing folder through the redirect file;
        false for a folder that does not exist or is the current sample folder already.
    */
    bool setSampleFolder (const juce::File& newSampleFolder);

    void unloadExpansion();

private:
    juce::WeakReference<Expansion> expansion;
    juce::String lastReport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptExpansionReference)
};

} // namespace orvo
