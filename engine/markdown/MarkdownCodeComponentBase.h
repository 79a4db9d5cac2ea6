#pragma once

#include "engine/foundation/ui/PathFactory.h"
#include "engine/markdown/MarkdownParser.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

namespace orvo
{

/** Shows a code block of a document: a read-only, coloured code editor that hides a listing
    of more than 20 lines behind an "Expand this code" button until it is pressed.
    Made and used on the message thread, or on another JUCE thread under the message manager's
    lock; a thread that cannot get the lock measures the height such a view will have instead.
*/
class MarkdownCodeComponentBase  : public juce::Component,
                                   private juce::Button::Listener
{
public:
    /** The copy icon of code views. */
    struct Factory  : public PathFactory
    {
        juce::String getId() const override                 { return "Copy Icon"; }
        juce::Path createPath (const juce::String& name) override;
    };

    /** Covers a collapsed listing. */
    struct Overlay  : public juce::Component
    {
        void paint (juce::Graphics& g) override     { g.fillAll (juce::Colour (0xaa262626)); }
    };

    /** Makes the tokeniser for kinds this area has none for (script and style-sheet code);
        set by the areas that own those tokenisers. Such kinds show plain text without it.
    */
    static std::function<juce::CodeTokeniser* (int kind)>& getTokeniserFactory();

    static constexpr int maximumOpenLines = 20;

    MarkdownCodeComponentBase (int kind, const juce::String& code, float fontSize, MarkdownParser* parser);
    ~MarkdownCodeComponentBase() override;

    virtual void addImageLinksOfComponent (juce::Array<MarkdownLink>&) {}
    virtual juce::String getHtml() const;
    virtual void initialiseEditor();
    virtual int getPreferredHeight() const;
    virtual bool isCollapsed() const;

    /** Adds the editor, the overlay and the expand button. */
    void addChildren();

    void resized() override;

    juce::CodeEditorComponent* getEditor() const noexcept       { return editor.get(); }
    juce::TextButton* getExpandButton() const noexcept          { return expandButton.get(); }
    const juce::CodeDocument& getDocument() const noexcept      { return document; }

protected:
    void buttonClicked (juce::Button* b) override;

    Factory factory;
    Overlay overlay;
    int kind;
    float fontSize;
    juce::CodeDocument document;
    std::unique_ptr<juce::CodeTokeniser> tokeniser;
    std::unique_ptr<juce::CodeEditorComponent> editor;
    std::unique_ptr<juce::TextButton> expandButton;
    bool expanded = false;
    juce::WeakReference<MarkdownParser> parser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkdownCodeComponentBase)
};

//==============================================================================
/** Shows a "floating-tile" block, the JSON description of a panel, as the picture of that
    panel that the document's image providers draw; other kinds show nothing but keep the
    least height.
*/
class SnapshotMarkdownCodeComponent  : public MarkdownCodeComponentBase
{
public:
    static constexpr int minimumHeight = 50;

    SnapshotMarkdownCodeComponent (int kind, const juce::String& code, MarkdownParser* parser);

    /** The picture link of a panel's description: "/images/floating-tile_" with the panel's
        "Type" and ".png", carrying the description.
    */
    static MarkdownLink createSnapshotLink (const juce::String& json);

    void addImageLinksOfComponent (juce::Array<MarkdownLink>& links) override;
    juce::String getHtml() const override;
    int getPreferredHeight() const override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    const MarkdownLink& getSnapshotLink() const noexcept     { return snapshotLink; }

private:
    MarkdownLink snapshotLink;

    // Fetched on the first height request and kept.
    mutable juce::Image snapshot;
};

} // namespace orvo
