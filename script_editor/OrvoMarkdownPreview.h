#pragma once

#include "engine/markdown/DocUpdater.h"
#include "engine/markdown/MarkdownPreview.h"
#include "ui/controls/DocUpdaterDialog.h"

namespace orvo
{

/** The engine's documentation viewer: a preview with an edit mode that sets up the folder of
    the documentation repository and shows the editor tiles beside it, and that opens the
    markdown source of a page in the "Markdown Editor" tile of the interface.
*/
class OrvoMarkdownPreview  : public MarkdownPreview
{
public:
    explicit OrvoMarkdownPreview (MarkdownDatabaseHolder& holder);
    ~OrvoMarkdownPreview() override;

    void enableEditing (bool shouldBeEnabled) override;
    void editCurrentPage (const MarkdownLink& link, bool showSource) override;

    /** The updater the last change of the edit mode started (the one of its dialog while that
        is open); null before any.
    */
    DocUpdater* getDocUpdater() const noexcept
    {
        return dialog != nullptr ? &dialog->getUpdater() : updater.get();
    }

    /** The updater's dialog shown over the interface, while it is open. */
    DocUpdaterDialog* getDocUpdaterDialog() const noexcept  { return dialog.getComponent(); }

    static constexpr const char* editorTileId = "Markdown Editor";

protected:
    /** The folder picked in a native dialog; none when cancelled. */
    virtual juce::File chooseFolder (const juce::String& title);

private:
    /** Stores the repository folder in the settings; false refuses the folder. */
    bool setRepositoryFolder (const juce::File& folder);
    void showEditorTiles();
    juce::File findFileToEdit (const MarkdownLink& link);

    std::unique_ptr<DocUpdater> updater;
    juce::Component::SafePointer<DocUpdaterDialog> dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvoMarkdownPreview)
};

} // namespace orvo
