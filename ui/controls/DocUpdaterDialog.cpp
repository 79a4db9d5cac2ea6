/*
 * Collects the choices for a documentation job, hands them to the updater and follows the job from
 * the dialog's own thread. The choices are copied into the updater before that thread starts, so
 * run() reads no controls. While it polls, the updater reports back through two callbacks: status
 * texts are shown at once, result windows are queued until the thread has finished. The action
 * box's item index doubles as the updater's action number, so the order of the action names
 * matters.
 */
#include "ui/controls/DocUpdaterDialog.h"

#include "engine/project/ui/MessageWithIcon.h"
#include "engine/markdown/MarkdownDatabaseHolder.h"

namespace orvo
{

namespace
{
    constexpr int chooserHeight = 32;
    // Also bounds how long a stop request can wait before run() notices it.
    constexpr int pollIntervalMs = 20;

    juce::String linesOf (std::initializer_list<const char*> lines)
    {
        // Every line gets a line break, the last one too, and an empty entry yields a blank line.
        // The two spaces at the end of many help lines are Markdown's forced line break.
        juce::String s;

        for (auto* l : lines)
            s << l << "\n";

        return s;
    }

    std::unique_ptr<juce::FilenameComponent> makeFolderChooser (const juce::String& name, const juce::File& folder,
                                                                bool nameEditable, bool forSaving,
                                                                const juce::String& textWhenEmpty)
    {
        // The fixed true makes the component browse for folders instead of files.
        auto c = std::make_unique<juce::FilenameComponent> (name, folder, nameEditable, true, forSaving,
                                                            juce::String(), juce::String(), textWhenEmpty);
        c->setSize (DocUpdaterDialog::helpWidth, chooserHeight);
        return c;
    }
}

//==============================================================================
DocUpdaterDialog::DocUpdaterDialog (MarkdownDatabaseHolder& holder, bool editingEnabled, MainController* controller)
    : DialogWindowWithBackgroundThread ("Update documentation", false, controller),
      updater (holder, false, editingEnabled)
{
    addComboBox (actionBoxName, DocUpdater::getActionNames(), "Action");
    auto& actions = getActionBox();
    // Registered before the target chooser exists, while comboBoxChanged() dereferences that
    // chooser for the export action. The preselection below therefore sends no notification.
    actions.addListener (this);

    // The base's combo box selects its first item; the Part's choice is none, or the server.
    actions.setSelectedItemIndex (editingEnabled ? -1 : (int) DocUpdater::updateFromServerAction, juce::dontSendNotification);

    actionHelp.reset (MarkdownHelpButton::createAndAttachToComponent (&actions, getActionHelpText(), helpWidth));

    const auto onlineAddress = getDefaultBaseURL (holder);
    addTextEditor (baseURLEditorName, onlineAddress, "Base URL");
    baseURLHelp.reset (MarkdownHelpButton::createAndAttachToComponent (&getBaseURLEditor(), getBaseURLHelpText (onlineAddress), helpWidth));

    const auto root = holder.getDatabaseRootDirectory();

    // The repository is shown for information: its name can't be typed, and the choice is not
    // passed to the updater, which works on the holder.
    markdownRepositoryChooser = makeFolderChooser ("Markdown Repository", root, false, false, "No markdown repository specified");
    // Suggests a sibling of the documentation root: for a root docs/markdown this is
    // docs/html_build.
    targetDirectoryChooser = makeFolderChooser ("Target directory", root.getParentDirectory().getChildFile ("html_build"),
                                                true, true, "Select a HTML target directory");
    // Enabled by comboBoxChanged() once the HTML export is chosen. Its path reaches the updater
    // even while it is disabled.
    targetDirectoryChooser->setEnabled (false);

    addCustomComponent (markdownRepositoryChooser.get());
    addCustomComponent (targetDirectoryChooser.get());

    // Both callbacks capture this, so the updater must not report after the dialog is gone. It is
    // a member, and the destructor ends the job before anything is taken apart.
    updater.onStatus = [this] (const juce::String& message) { showStatusMessage (message); };
    updater.onResultWindow = [this] (const juce::String& title, const juce::String& text, int iconType)
    {
        resultWindows.add ({ title, text, iconType });
    };

    addBasicComponents (true);
}

// The thread has to stop here and not in a base destructor, because the updater and the choosers
// are destroyed before any base destructor runs. The components are removed at index 0 until none
// is left, as the remaining ones move down after each removal.
DocUpdaterDialog::~DocUpdaterDialog()
{
    // The job reads the updater: it ends while the updater is whole.
    stopThread();

    // The choosers and help buttons are children of the window: they leave before they go.
    while (getNumCustomComponents() > 0)
        removeCustomComponent (0);

    actionHelp.reset();
    baseURLHelp.reset();
}

juce::String DocUpdaterDialog::getActionHelpText()
{
    return linesOf ({ "### Action",
                      "There are three actions available here:  ",
                      "- You can create the cached files from the markdown files on your system",
                      "- You can choose to download the cached files from the server.",
                      "- You can create an HTML version of your documentation using the supplied templates",
                      "- creates a list of markdown files from the ORVO Snippet database" });
}

juce::String DocUpdaterDialog::getDefaultBaseURL (const MarkdownDatabaseHolder& holder)
{
    // The argument true keeps the address's query parameters in the text.
    return holder.getBaseURL().toString (true);
}

juce::String DocUpdaterDialog::getBaseURLHelpText (const juce::String& onlineAddress)
{
    // Without an address of its own the example is a reserved example domain, not a real site.
    const auto example = "`" + (onlineAddress.isEmpty() ? juce::String ("https://example.com/docs/") : onlineAddress) + "`  ";

    // The list holds plain character pointers. The one taken from the example stays valid because
    // that string lives unchanged until the method returns.
    return linesOf ({ "### BaseURL",
                      "You can specify a Base URL that will be used in the generated HTML files to resolve relative links.  ",
                      "If you want it to work on your local computer, leave it empty to use the html link to your specified html folder:  ",
                      "`file::///{PATH}/`  ",
                      "otherwise just add your root URL for the online docs, eg.:  ",
                      example.toRawUTF8(),
                      "> Important: The Base URL **must** end with a slash (`/`), otherwise the links won't work.  ",
                      "Also your template header has to have this wildcard (which will be replaced before creating the HTML files...:  ",
                      "",
                      "```",
                      "<base href=\"{BASE_URL}\"/>",
                      "```" });
}

//==============================================================================
bool DocUpdaterDialog::checkConditionsBeforeStartingThread()
{
    // Windows left from an earlier run must not show up again after this one.
    resultWindows.clear();
    // The index is -1 when no action is chosen, which is the initial state with editing enabled.
    // This method accepts it and returns true in every case.
    updater.setAction (getActionBox().getSelectedItemIndex());
    updater.setBaseURL (getBaseURLEditor().getText());
    updater.setTargetDirectory (targetDirectoryChooser->getCurrentFile());
    return true;
}

void DocUpdaterDialog::run()
{
    // The job runs apart from this thread, which only watches it, so the loop below is what keeps
    // the dialog's thread alive until the work is done.
    updater.startJob();

    while (! updater.isFinished())
    {
        // A stop request does not leave the loop. It is passed on, again on each turn, until the
        // updater itself reports that it has finished, so the job never outlasts run().
        if (threadShouldExit())
            updater.cancelJob();

        setProgress (updater.getProgress());
        wait (pollIntervalMs);
    }

    // The job can finish during the last wait, after its progress was read, so the final value is
    // fetched once more.
    setProgress (updater.getProgress());
}

void DocUpdaterDialog::threadFinished()
{
    // The updater reports its windows from a message posted before its thread ended, so they
    // have all arrived by now; they are shown here, where nothing of the job runs any more.
    const auto windows = resultWindows;
    // The queue is emptied before the first window opens, and the loop walks the copy. An entry
    // added while a window is showing therefore neither disturbs the loop nor gets wiped
    // afterwards.
    resultWindows.clear();

    for (const auto& w : windows)
        MessageWithIcon::showMessageWindow (w.title, w.text, w.iconType);
}

// Called only for the action box, the one box this dialog listens to.
void DocUpdaterDialog::comboBoxChanged (juce::ComboBox* box)
{
    // Only the export needs a target; once offered, the field stays enabled.
    if (box->getSelectedItemIndex() == (int) DocUpdater::createLocalHtml)
        targetDirectoryChooser->setEnabled (true);
}

} // namespace orvo
