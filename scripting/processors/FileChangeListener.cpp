/*
 * Keeps the script files of a processor as shared ExternalScriptFile objects and answers the
 * editors' questions about them by index. Files enter through addFileWatcher, compile results are
 * attached to the file objects themselves, and the indexed getters read them back with a neutral
 * fallback. Editor positions and popups are kept apart from the file list, so clearing the
 * watchers leaves both untouched.
 */
#include "scripting/processors/FileChangeListener.h"

#include "engine/main_controller/MainController.h"

namespace orvo
{

FileChangeListener::FileChangeListener (MainController* mc)
    : controller (mc)
{
}

FileChangeListener::~FileChangeListener()
{
    // Popups are closed while this object is still whole; clearing the master reference then turns
    // weak references to it null before the members go.
    closeFileWatcherPopups();
    masterReference.clear();
}

void FileChangeListener::addFileWatcher (const juce::File& file)
{
    if (controller == nullptr)
        return;

    if (auto f = controller->getExternalScriptFile (file, true))
        watchedFiles.addIfNotAlreadyThere (f);
}

void FileChangeListener::setFileResult (const juce::File& file, const juce::Result& r)
{
    for (auto* f : watchedFiles)
        if (f->getScriptFile() == file)
            f->setCompileResult (r);
}

juce::File FileChangeListener::getWatchedFile (int index) const
{
    // The array yields null for an index out of range, so this one test covers negative and too
    // large indices.
    if (auto* f = watchedFiles[index].get())
        return f->getScriptFile();

    return {};
}

juce::Result FileChangeListener::getWatchedResult (int index) const
{
    if (auto* f = watchedFiles[index].get())
        return f->getCompileResult();

    return juce::Result::ok();
}

juce::CodeDocument& FileChangeListener::getWatchedFileDocument (int index)
{
    if (auto* f = watchedFiles[index].get())
        return f->getScriptDocument();

    return emptyDocument;
}

bool FileChangeListener::isWatchedFileFromDisk (int index) const
{
    if (auto* f = watchedFiles[index].get())
        return f->getResourceType() == ExternalScriptFile::FileBased;

    return false;
}

juce::CodeDocument::Position FileChangeListener::getEditorPosition (juce::CodeDocument& document) const
{
    for (const auto& p : editorPositions)
        if (p.first == &document)
            return p.second;

    return juce::CodeDocument::Position (document, 0);
}

void FileChangeListener::setEditorPosition (juce::CodeDocument& doc, const juce::CodeDocument::Position& position)
{
    auto* document = &doc;

    for (auto& p : editorPositions)
    {
        if (p.first == document)
        {
            p.second = position;
            return;
        }
    }

    // No entry matched, so each document keeps a single entry that later calls overwrite.
    editorPositions.emplace_back (document, position);
}

void FileChangeListener::closeFileWatcherPopups()
{
    // The safe pointers read null for popups deleted meanwhile, and a component that is no
    // DocumentWindow is just dropped from the list.
    for (auto& p : popups)
        if (auto* window = dynamic_cast<juce::DocumentWindow*> (p.getComponent()))
            window->closeButtonPressed();

    popups.clear();
}

} // namespace orvo
