/*
 * Follows edits and scrolls between a source editor and its rendered preview. An edit only starts
 * a timer, whose callback renders the document text and then aligns the preview with the editor.
 * Scroll bar moves go straight to sync, which converts between the editor's top line and a y
 * position in the preview. Both paths share the flag ignoreCallbacks, which keeps a move made here
 * from being answered by a move of the other side. Edits are followed from construction on,
 * scrolls only after synchronise (true).
 */
#include "ui/code_editor/full/MarkdownPreviewSyncer.h"

namespace mcl
{

MarkdownPreviewSyncer::MarkdownPreviewSyncer (FullEditor& e, Preview& p)
    : preview (&p.getPreviewComponent()),
      editor (&e),
      previewTarget (&p)
{
    e.editor.getCodeDocument().addListener (this);
}

// previewTarget is read from ownedTarget, which works because the class declares ownedTarget first
// and members are initialised in that order.
MarkdownPreviewSyncer::MarkdownPreviewSyncer (FullEditor& e, orvo::MarkdownPreview& p)
    : preview (&p),
      editor (&e),
      ownedTarget (std::make_unique<DocumentationPreview> (p)),
      previewTarget (ownedTarget.get())
{
    e.editor.getCodeDocument().addListener (this);
}

MarkdownPreviewSyncer::~MarkdownPreviewSyncer()
{
    synchronise (false);

    if (editor != nullptr)
        editor->editor.getCodeDocument().removeListener (this);
}

void MarkdownPreviewSyncer::synchronise (bool on)
{
    if (! bothAlive())
        return;

    auto& previewBar = previewTarget->getPreviewViewport().getVerticalScrollBar();
    auto& editorBar = editor->editor.getVerticalScrollBar();

    if (on)
    {
        previewBar.addListener (this);
        editorBar.addListener (this);
    }
    else
    {
        previewBar.removeListener (this);
        editorBar.removeListener (this);
    }
}

// Each edit restarts the countdown, so edits at 0, 200 and 400 ms lead to one render at about 900
// ms.
void MarkdownPreviewSyncer::codeDocumentTextInserted (const juce::String&, int)  { startTimer (500); }
void MarkdownPreviewSyncer::codeDocumentTextDeleted (int, int)                   { startTimer (500); }

void MarkdownPreviewSyncer::scrollBarMoved (juce::ScrollBar* bar, double)
{
    if (bothAlive())
        sync (bar == &editor->editor.getVerticalScrollBar());
}

void MarkdownPreviewSyncer::sync (bool fromEditor)
{
    if (ignoreCallbacks || ! bothVisible())
        return;

    const juce::ScopedValueSetter<bool> svs (ignoreCallbacks, true);
    auto& viewport = previewTarget->getPreviewViewport();

    if (fromEditor)
    {
        const auto y = previewTarget->getYForLine (editor->editor.getFirstLineOnScreen());
        viewport.setViewPosition (0, juce::roundToInt (y));
    }
    else
    {
        const auto line = previewTarget->getLineNumberForY ((float) viewport.getViewPositionY());
        editor->editor.setFirstLineOnScreen (line);
    }

    // Scroll bars tell their listeners asynchronously by default: the callbacks of this move
    // are delivered now, while they are still ignored, so that they don't scroll back.
    if (bothAlive())
    {
        viewport.getVerticalScrollBar().handleUpdateNowIfNeeded();
        editor->editor.getVerticalScrollBar().handleUpdateNowIfNeeded();
    }
}

void MarkdownPreviewSyncer::timerCallback()
{
    if (! bothAlive())
    {
        stopTimer();
        return;
    }

    {
        // The earlier lock state is kept and put back afterwards, so a lock that was already set
        // survives the render.
        const auto wasLocked = previewTarget->isViewportMoveLocked();
        previewTarget->setViewportMoveLocked (true);

        {
            const juce::ScopedValueSetter<bool> svs (ignoreCallbacks, true);

            if (preview->isShowing())
                previewTarget->setNewText (editor->editor.getCodeDocument().getAllContent(), {}, false);

            stopTimer();
        }

        // Rendering may take the preview with it.
        if (preview != nullptr)
            previewTarget->setViewportMoveLocked (wasLocked);
    }

    // The new text can move source lines to other y positions, so the preview is placed again from
    // the editor's first line.
    if (! ignoreCallbacks && bothVisible())
        sync (true);
}

} // namespace mcl
