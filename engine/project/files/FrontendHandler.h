#pragma once

#include "engine/project/files/FileHandlerBase.h"

namespace orvo
{

/** The file handler of the compiled instrument: its folders live in the product's
    application-data folder, its pools hold the project's embedded resources.

    The sample manager owns it. It finds the user presets and the sample folder (both may be
    redirected by "LinkWindows" files), writes the factory user presets on the first start,
    restores the pools' embedded data (or their "...Resources.dat" files) and checks that the
    samples of the sample maps are installed.
*/
class FrontendHandler  : public FileHandlerBase
{
public:
    explicit FrontendHandler (MainController* mc);
    ~FrontendHandler() override;

    //==============================================================================
    /** The application-data folder. */
    juce::File getRootFolder() const override;

    /** Audio files, user presets and samples have folders; every other type gives none. */
    juce::File getSubDirectory (SubDirectories type) const override;

    /** The embedded network with this "ID", else a chain of a compiled network of that id,
        else an invalid tree.
    */
    juce::ValueTree getEmbeddedNetwork (const juce::String& id) override;

    //==============================================================================
    /** The user's application-data folder + company + product, created when missing. */
    static juce::File getAppDataDirectory();

    /** "User Presets" in the application-data folder, or the folder its redirect names. */
    static juce::File getPresetFolder();

    /** "Samples" in the application-data folder, or the folder its redirect names. */
    static juce::File getSampleLocation();

    /** Makes the samples folder redirect to the given folder; answers whether it does. */
    static bool setSampleLocation (const juce::File& newSampleFolder);

    /** The fall-back pool file of a pool type in the application-data folder. */
    static juce::File getPoolFile (SubDirectories type);

    //==============================================================================
    /** Restores a pool's embedded entries from the embedded bytes, or from its pool file
        when there are none.
    */
    juce::Result restorePool (SubDirectories type, const juce::MemoryBlock& embeddedData);

    /** Writes the pool's entries into its pool file. */
    juce::Result writePoolFile (SubDirectories type);

    /** Writes the factory user presets (a zstd frame made with the user-preset dictionary)
        into the user-preset folder, only when that folder does not exist yet. The presets
        are written into a staging folder that becomes the user-preset folder once all are
        written. Names that would leave the folder are refused.
    */
    juce::Result createFactoryUserPresets (const juce::MemoryBlock& compressedPresets);

    /** The presets of the user-preset folder: a "PresetCollection" with one "Preset" per file
        below the folder that reads as one, its path in the folder (with forward slashes) as
        "FileName"; each preset holds its entries with "Processor". Empty without the folder.
    */
    juce::ValueTree getPresetCollection() const;

    //==============================================================================
    /** The embedded "Networks" list. */
    void setNetworks (const juce::ValueTree& networks);

    /** The ids of the networks compiled into the program. */
    using CompiledNetworkIdProvider = std::function<juce::StringArray()>;
    void setCompiledNetworkIdProvider (CompiledNetworkIdProvider provider);

    //==============================================================================
    /** Checks every sample map of the pool against the sample folder. Empty when the
        samples are there (with oneCompleteMapIsEnough: when one map is complete), else the
        reference of the first map that can't be read (reported whatever the flag says) or
        the first missing sample; the problem is also shown as the "samples not found" overlay.
    */
    juce::String checkSampleReferences (bool oneCompleteMapIsEnough);

    /** The overlay text of the last check's problem; empty when it found none. */
    juce::String getSampleProblemMessage() const;

    bool areSamplesFound() const noexcept            { return samplesFound.load(); }

    //==============================================================================
    static constexpr const char* userPresetFolderName = "User Presets";
    static constexpr const char* sampleFolderName = "Samples";
    static constexpr const char* audioFolderName = "AudioFiles";
    static constexpr const char* missingSampleStart = "The sample ";
    static constexpr const char* missingSampleEnd = " was not found.";
    static constexpr const char* unreadableMapStart = "The sample map ";
    static constexpr const char* unreadableMapEnd = " can't be read.";

    static const juce::Identifier presetFileId;
    static const juce::Identifier fileNameId;
    static const juce::Identifier networksId;
    static const juce::Identifier networkId;
    static const juce::Identifier nodeId;
    static const juce::Identifier idId;
    static const juce::Identifier factoryPathId;

private:
    juce::CriticalSection networkLock;
    juce::ValueTree networks;
    CompiledNetworkIdProvider compiledNetworkIds;

    std::atomic<bool> samplesFound { true };

    juce::SpinLock problemLock;
    juce::String sampleProblemMessage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrontendHandler)
};

} // namespace orvo
