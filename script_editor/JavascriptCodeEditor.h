#pragma once

#include "engine/foundation/notification/SafeChangeBroadcaster.h"
#include "engine/foundation/ui/CopyPasteTarget.h"
#include "language/interpreter/debug/ApiProviderBase.h"
#include "engine/markdown/ComponentWithDocumentation.h"
#include "ui/data_editors/PopupLookAndFeel.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace orvo
{

/** The text editor of the scripting language: a code editor with completion from the live
    script objects and the API description, hover values, brace-following indentation,
    automatic closing of brackets and quotes, line-comment toggling, whole-line cut and copy,
    typing into several equal words at once, bookmarks in the context menu and drop targets
    for code snippets.

    Everything that depends on the running engine is reached through the Holder (font size,
    debug objects, API tree, going to a definition and hooks for keys, menus, painting and
    gutter clicks). A Holder that has gone is skipped. Message thread.
*/
class JavascriptCodeEditor  : public juce::CodeEditorComponent,
                              public juce::SettableTooltipClient,
                              public juce::Timer,
                              public juce::DragAndDropTarget,
                              public CopyPasteTarget,
                              public SafeChangeListener,
                              public ApiProviderBase::ApiComponentBase,
                              public ComponentWithDocumentation
{
public:
    class AutoCompletePopup;

    /** Waits for the mouse to rest on a token and shows the provider's hover text for it. */
    struct HoverManager  : public juce::Timer
    {
        explicit HoverManager (JavascriptCodeEditor& p) : parent (p) {}
        ~HoverManager() override = default;

        void timerCallback() override;

        JavascriptCodeEditor& parent;
        juce::Point<int> lastPosition;
        juce::String lastToken;
    };

    struct Bookmark
    {
        juce::String name;
        int line = 0;
    };

    JavascriptCodeEditor (juce::CodeDocument& document, juce::CodeTokeniser* tokeniser,
                          ApiProviderBase::Holder* holder, const juce::Identifier& snippetId);
    ~JavascriptCodeEditor() override;

    //==============================================================================
    /** Opens the completion list for the token at the caret; nothing when it has no rows. */
    void showAutoCompletePopup();

    /** Fades the popup out and puts the text (when not empty) in place of the token. */
    void closeAutoCompletePopup (juce::String textToInsert);

    AutoCompletePopup* getCurrentPopup() const noexcept         { return currentPopup.get(); }

    /** The range of the token around the caret: letters, digits, '"', '.', '[', ']' and '_'. */
    juce::Range<int> getCurrentTokenRange() const;

    /** The token range around any position. */
    juce::Range<int> getTokenRangeAt (const juce::CodeDocument::Position& p) const;

    /** The target class of the alias that the part of the token before its last dot names. */
    juce::String getAliasTarget (const juce::String& token) const;

    /** Highlights the snippet's JSON region; false (and nothing changes) when it is empty. */
    bool selectJsonRegion (const juce::Identifier& id);

    static juce::Range<int> getJsonRegionRange (juce::CodeDocument& doc, const juce::Identifier& id);

    /** The name of the namespace block around the position, or empty. */
    juce::String getNamespaceAt (juce::CodeDocument::Position position) const;

    /** Finds the block that encloses the position: its opening line's indentation and the
        indentation for a new line there; false when no block encloses it.
    */
    bool getBlockIndentation (const juce::CodeDocument::Position& position, const juce::String& tab,
                              juce::String& blockIndent, juce::String& lineIndent) const;

    /** The brace balance of a line, skipping quoted text and what follows "//". */
    static int getBraceBalance (const juce::String& line);

    //==============================================================================
    juce::Array<std::pair<juce::String, juce::String>> aliases;
    juce::Array<juce::Range<int>> multiEditRanges;

    const juce::Array<Bookmark>& getBookmarks() const noexcept  { return bookmarks; }
    const juce::String& getHoverText() const noexcept           { return hoverText; }
    juce::Point<int> getHoverPosition() const noexcept          { return hoverPosition; }
    HoverManager& getHoverManager() noexcept                    { return hoverManager; }
    int getDragMode() const noexcept                            { return dragMode; }

    static constexpr int bookmarkIdOffsetDefault = 0xffff;
    static constexpr int recentKeyIntervalMs = 800;
    static constexpr int gutterWidth = 34;

    /** How much of a "namespace" line is read for the name. */
    static constexpr int maxNamespaceLineLength = 1024;

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

    void handleReturnKey() override;
    void handleEscapeKey() override;
    void addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* e) override;
    void performPopupMenuAction (int menuItemID) override;
    void insertTextAtCaret (const juce::String& textToInsert) override;

    /** Only stops itself: a running timer tells that a key was pressed lately. */
    void timerCallback() override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    juce::String getObjectTypeName() override                   { return "Script Editor"; }
    void copyAction() override;
    void pasteAction() override;

    void changeListenerCallback (SafeChangeBroadcaster* b) override;

    MarkdownLink getLink() const override;

private:
    void applyFont();
    void handleBracketPairing (const juce::KeyPress& key, juce::juce_wchar open, juce::juce_wchar close);
    void toggleLineComments();
    void toggleCommentAtLineStart();
    void addNextMultiEditRange();
    bool multiEditBackspace();
    juce::Range<int> getWholeLineRange() const;
    juce::String getTabString() const;
    juce::CodeDocument::Position getLineTextStart (int line) const;
    void placeCaretAfterInsertion();

    HoverManager hoverManager;
    juce::String hoverText;
    juce::Point<int> hoverPosition;
    std::unique_ptr<AutoCompletePopup> currentPopup;
    juce::Identifier snippetId;
    PopupLookAndFeel menuLookAndFeel;
    int bookmarkIdOffset = bookmarkIdOffsetDefault;
    juce::Array<Bookmark> bookmarks;
    juce::uint8 dragMode = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JavascriptCodeEditor)
};

} // namespace orvo
