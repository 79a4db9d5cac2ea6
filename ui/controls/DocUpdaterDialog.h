#pragma once

#include "engine/main_controller/dialogs/DialogWindowWithBackgroundThread.h"
#include "engine/markdown/DocUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The dialog of the documentation updater: the user picks an action (rebuild the local
    caches, update them from the server, export HTML, or the snippet entry that does nothing),
    the export's base address and target folder, and presses OK.

    The work itself is a DocUpdater made without fast mode; the dialog's job starts it, follows
    its progress and passes Cancel on. Its status texts become the dialog's status line, and the
    windows it reports at the end are shown once the dialog's job has ended.
*/
class DocUpdaterDialog  : public DialogWindowWithBackgroundThread,
                          private juce::ComboBox::Listener
{
public:
    static constexpr const char* actionBoxName = "action";
    static constexpr const char* baseURLEditorName = "baseURL";
    static constexpr int helpWidth = 400;

    /** The controls of the updater on the holder; with editing enabled no action is chosen. */
    DocUpdaterDialog (MarkdownDatabaseHolder& holder, bool editingEnabled, MainController* controller = nullptr);
    ~DocUpdaterDialog() override;

    /** The initial text of the base-address field: the online documentation's address the
        holder is set to (the project's setting), empty when it has none.
    */
    static juce::String getDefaultBaseURL (const MarkdownDatabaseHolder& holder);

    static juce::String getActionHelpText();

    /** The help of the base-address field; its example line shows the given online address. */
    static juce::String getBaseURLHelpText (const juce::String& onlineAddress);

    //==============================================================================
    juce::ComboBox& getActionBox() const                { return *getComboBoxComponent (actionBoxName); }
    juce::TextEditor& getBaseURLEditor() const          { return *getTextEditor (baseURLEditorName); }
    juce::FilenameComponent& getMarkdownRepositoryChooser() const noexcept  { return *markdownRepositoryChooser; }
    juce::FilenameComponent& getTargetDirectoryChooser() const noexcept     { return *targetDirectoryChooser; }
    MarkdownHelpButton& getActionHelpButton() const noexcept                { return *actionHelp; }
    MarkdownHelpButton& getBaseURLHelpButton() const noexcept               { return *baseURLHelp; }
    DocUpdater& getUpdater() noexcept                   { return updater; }

    //==============================================================================
    /** Hands the choices to the updater, on the message thread before the job starts. */
    bool checkConditionsBeforeStartingThread() override;

    /** Runs the updater's action and waits for it, passing a stop request on. */
    void run() override;

    /** Shows the windows the updater reported. */
    void threadFinished() override;

private:
    void comboBoxChanged (juce::ComboBox* box) override;

    struct ResultWindow
    {
        juce::String title, text;
        int iconType = 0;
    };

    DocUpdater updater;
    std::unique_ptr<juce::FilenameComponent> markdownRepositoryChooser, targetDirectoryChooser;
    std::unique_ptr<MarkdownHelpButton> actionHelp, baseURLHelp;
    juce::Array<ResultWindow> resultWindows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DocUpdaterDialog)
};

} // namespace orvo
