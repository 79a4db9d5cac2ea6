#pragma once

#include "engine/main_controller/scripts/ExternalScriptFile.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace orvo
{

class MainController;

/** The script files that a script processor's last compile used, each once, with the last
    result attached to each, the editor positions per document and the popups opened for them.

    The first base of every script processor; the post-compile step rebuilds the list on the
    message thread and the editors read it there.
*/
class FileChangeListener
{
public:
    explicit FileChangeListener (MainController* mc);
    virtual ~FileChangeListener();

    /** Called when a watched file changed on disk; the script processors do nothing here. */
    virtual void fileChanged() = 0;

    //==============================================================================
    /** Adds the controller's script object of the file (created when missing), once. */
    void addFileWatcher (const juce::File& file);

    /** Gives every watched file that is this file the result. */
    void setFileResult (const juce::File& file, const juce::Result& r);

    int getNumWatchedFiles() const noexcept                     { return watchedFiles.size(); }

    /** The file, or an empty file for an index out of range. */
    juce::File getWatchedFile (int index) const;
    juce::Result getWatchedResult (int index) const;

    /** The file's document, or the listener's empty document for an index out of range. */
    juce::CodeDocument& getWatchedFileDocument (int index);

    /** False out of range, else whether the file was read from disk. */
    bool isWatchedFileFromDisk (int index) const;

    void clearFileWatchers()                                    { watchedFiles.clear(); }

    //==============================================================================
    /** The last editor position in the document, or its start. */
    juce::CodeDocument::Position getEditorPosition (juce::CodeDocument& document) const;
    void setEditorPosition (juce::CodeDocument& document, const juce::CodeDocument::Position& position);

    void addPopup (juce::Component* popup)                      { popups.add (popup); }

    /** Closes every popup window that still exists and empties the list. */
    void closeFileWatcherPopups();

private:
    MainController* controller;
    juce::CodeDocument emptyDocument;
    juce::ReferenceCountedArray<ExternalScriptFile> watchedFiles;
    std::vector<std::pair<juce::CodeDocument*, juce::CodeDocument::Position>> editorPositions;
    juce::Array<juce::Component::SafePointer<juce::Component>> popups;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FileChangeListener)
    JUCE_DECLARE_NON_COPYABLE (FileChangeListener)
};

} // namespace orvo
