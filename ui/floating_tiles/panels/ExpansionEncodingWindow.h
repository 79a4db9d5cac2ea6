#pragma once

#include "engine/main_controller/dialogs/DialogWindowWithBackgroundThread.h"
#include "engine/project/expansions/Expansion.h"

namespace orvo
{

class MainController;

/** The window that turns an expansion into its distributable encrypted form: its data archive
    (the description with the user presets and sample maps of its folder, see
    ExpansionDataArchive.h) is written, encrypted with the project's expansion key, as the
    folder's encrypted info file, which makes the folder load as an encrypted expansion. The
    files it was made from stay where they are; a shipped copy needs only the archive and the
    samples.
*/
class ExpansionEncodingWindow  : public DialogWindowWithBackgroundThread
{
public:
    static constexpr const char* title = "Encode Expansion";
    static constexpr const char* noExpansionText = "No expansion is selected";
    static constexpr const char* noKeyText = "Set an expansion key in the project settings before encoding";
    static constexpr const char* doneText = "The expansion is encoded";

    /** The expansion may be null: the window then says so and encodes nothing. It encodes an
        expansion when projectExport is false, the only kind this window makes (titled "Encode
        Expansion"); the last flag, which the edit bar passes as true, changes nothing here.
    */
    ExpansionEncodingWindow (MainController* mc, Expansion* expansionToEncode,
                             bool projectExport = false, bool = true);

    /** Whether the window was asked for as a project export rather than an expansion encoding. */
    bool isProjectExport() const noexcept               { return projectExport; }
    ~ExpansionEncodingWindow() override;

    /** Writes the data archive of the description and the folder's user presets and sample
        maps, encrypted with the key, as the folder's encrypted info file. Any thread.
    */
    static juce::Result encode (const juce::ValueTree& description, const juce::File& rootFolder,
                                const juce::String& encryptionKey);

    void run() override;
    void threadFinished() override;
    bool checkConditionsBeforeStartingThread() override;

    juce::Result getResult() const                      { return result; }

private:
    juce::ValueTree info;
    juce::File root;
    juce::String key;
    juce::Result result { juce::Result::ok() };
    const bool projectExport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExpansionEncodingWindow)
};

} // namespace orvo
