#pragma once

#include "ui/code_editor/full/FullEditor.h"
#include "engine/markdown/MarkdownPreview.h"

namespace mcl
{

/** Keeps a rendered markdown preview in step with the full editor that holds its source:
    half a second after the last edit it renders the new text, and a scroll of either side
    scrolls the other so that the same source line is at the top.

    It holds neither side strongly: every operation does nothing once either one is gone.
*/
class MarkdownPreviewSyncer  : public juce::Timer,
                               public juce::CodeDocument::Listener,
                               public juce::ScrollBar::Listener
{
public:
    /** What the syncer uses of a markdown preview: its component, its viewport, the
        renderer's mapping between source lines and y positions, its text and the renderer's
        flag that keeps it from moving the viewport by itself.
    */
    struct Preview
    {
        virtual ~Preview() = default;

        virtual juce::Component& getPreviewComponent() = 0;
        virtual juce::Viewport& getPreviewViewport() = 0;
        virtual float getYForLine (int line) const = 0;
        virtual int getLineNumberForY (float y) const = 0;
        virtual void setNewText (const juce::String& text, const juce::File& file, bool) = 0;
        virtual bool isViewportMoveLocked() const = 0;
        virtual void setViewportMoveLocked (bool shouldBeLocked) = 0;
    };

    /** The documentation viewer as a syncer's preview: its renderer's line positions are the
        y positions in its viewport, and the renderer's suspended scrolling is the lock.
    */
    class DocumentationPreview  : public Preview
    {
    public:
        explicit DocumentationPreview (orvo::MarkdownPreview& p) noexcept : target (p) {}

        juce::Component& getPreviewComponent() override   { return target; }
        juce::Viewport& getPreviewViewport() override      { return target.getViewport(); }
        float getYForLine (int line) const override        { return target.getRenderer().getYForLineNumber (line); }
        int getLineNumberForY (float y) const override     { return target.getRenderer().getLineNumberForY (y); }
        bool isViewportMoveLocked() const override         { return target.getRenderer().isScrollingSuspended(); }
        void setViewportMoveLocked (bool l) override       { target.getRenderer().setSuspendScrolling (l); }

        void setNewText (const juce::String& text, const juce::File&, bool scrollToTop) override
        {
            target.getContent().setNewText (text, {}, scrollToTop);
        }

    private:
        orvo::MarkdownPreview& target;
    };

    MarkdownPreviewSyncer (FullEditor& editor, Preview& preview);

    /** Syncs the editor with the documentation viewer, through an adapter it owns. */
    MarkdownPreviewSyncer (FullEditor& editor, orvo::MarkdownPreview& preview);
    ~MarkdownPreviewSyncer() override;

    /** Listens to both vertical scroll bars (on) or to neither (off). */
    void synchronise (bool on);

    void codeDocumentTextInserted (const juce::String& newText, int insertIndex) override;
    void codeDocumentTextDeleted (int startIndex, int endIndex) override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

    /** Scrolls the preview to the editor's first line, or the editor to the preview's. */
    void sync (bool fromEditor);

    void timerCallback() override;

    bool ignoreCallbacks = false;
    juce::Component::SafePointer<juce::Component> preview;
    juce::Component::SafePointer<FullEditor> editor;

private:
    bool bothAlive() const noexcept   { return preview != nullptr && editor != nullptr; }
    bool bothVisible() const          { return bothAlive() && preview->isVisible() && editor->isVisible(); }

    std::unique_ptr<Preview> ownedTarget;

    // Valid only while the preview's component is alive.
    Preview* previewTarget;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkdownPreviewSyncer)
};

} // namespace mcl
