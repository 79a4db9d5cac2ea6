/*
 * Ties one TextDocument to its caret, gutter, highlight, scroll bars and popups, and declares the
 * calls by which owners steer them. Layout is in document coordinates; viewTransform turns these
 * into component coordinates, and its inverse turns tooltip positions back. Completion runs from
 * refreshAutocomplete(), which stores the identifier at the caret in autocompleteSelection, to
 * insertCompletion(), which replaces that range and sets up the parameter selections. The document
 * is held by reference and must outlive the editor, while popups, markers and the language manager
 * are owned through smart pointers and owned arrays.
 */
#pragma once

#include "ui/code_editor/TokenCollection.h"
#include "ui/code_editor/document/TextDocument.h"
#include "ui/code_editor/editor/Autocomplete.h"
#include "ui/code_editor/editor/CaretComponent.h"
#include "ui/code_editor/editor/GutterComponent.h"
#include "ui/code_editor/editor/HighlightComponent.h"
#include "ui/code_editor/editor/InplaceDebugValueComponent.h"
#include "ui/code_editor/editor/LanguageManager.h"
#include "ui/code_editor/editor/LinebreakDisplay.h"
#include "ui/code_editor/editor/SearchBoxComponent.h"
#include "ui/code_editor/editor/TooltipWithArea.h"
#include "engine/foundation/ui/ScrollbarFader.h"

#include <map>

namespace mcl
{

// Declared without a definition, so code that destroys or resets the owning pointers to these two
// types has to include their full headers.
class ErrorMarker;
class AutofixComponent;

/** The component that shows and edits one TextDocument.

    It owns the layers of the editor (caret, gutter, selection highlight, scroll bars, tooltip),
    the view transform that zooms and scrolls the document's layout, the colour scheme of the
    syntax colouring, the autocomplete and parameter-selection state and the hook lists through
    which owners extend its menu and keys. Text edits go through insert(); their undo history is
    the code document's, closed into transactions every 500 ms.
*/
class TextEditor  : public juce::Component,
                    public juce::CodeDocument::Listener,
                    public Selection::Listener,
                    public juce::ScrollBar::Listener,
                    public TooltipWithArea::Client,
                    public SearchBoxComponent::Listener,
                    public TokenCollection::Listener,
                    public juce::Timer
{
public:
    using Target = TextDocument::Target;
    using Direction = TextDocument::Direction;

    /** Delays the automatic autocomplete while typing. */
    struct AutocompleteTimer  : public juce::Timer
    {
        explicit AutocompleteTimer (TextEditor& e) : editor (e) {}
        void timerCallback() override;
        void restart();
        // The timer is itself a member of this editor, so the reference holds for as long as the
        // timer exists.
        TextEditor& editor;
    };

    /** One undoable change of the parameter selections of an inserted completion. */
    class Action  : public juce::UndoableAction
    {
    public:
        // Takes the state to switch to, as a list plus its current entry, because the two are only
        // meaningful together.
        Action (TextEditor& e, const Autocomplete::ParameterSelection::List& newList, Autocomplete::ParameterSelection::Ptr newCurrent);
        bool perform() override;
        bool undo() override;

    private:
        // Weak, because an undo history can outlive the editor; the reference turns null once the
        // editor is deleted.
        juce::WeakReference<TextEditor> editor;
        // The selections are reference counted, so an action keeps both its old and its new
        // entries alive even after the editor has dropped them.
        Autocomplete::ParameterSelection::List oldList, newList;
        Autocomplete::ParameterSelection::Ptr oldCurrent, newCurrent;
    };

    using KeyPressHook = std::function<bool (const juce::KeyPress&)>;
    /** Adds items to the editing and view menu: given the editor, the menu being built and
        the mouse event that opens it.
    */
    using PopupMenuHook = std::function<void (TextEditor&, juce::PopupMenu&, const juce::MouseEvent&)>;

    /** Handles a chosen item id of the editing and view menu; true when it did. */
    using PopupMenuResultHook = std::function<bool (TextEditor&, int)>;

    // Keeps a reference to doc and does not own it: the document has to be destroyed after the
    // editor.
    explicit TextEditor (TextDocument& doc);
    // Defined out of line, since the marker and autofix types held by owning members are
    // incomplete in this header.
    ~TextEditor() override;

    //==============================================================================
    // Structure and view
    void setFont (juce::Font newFont);

    /** "Consolas" at the height, or the platform's monospaced font where it is missing. */
    static juce::Font getEditorFont (float height);
    // The font is stored in the document, so editors that show the same TextDocument share it.
    juce::Font getFont() const                      { return document.getFont(); }
    juce::CodeDocument& getCodeDocument()           { return codeDocument; }

    /** The words of the document as autocomplete tokens; scanned again only after an edit. */
    const TokenCollection::List& getDocumentTokens();
    TextDocument& getTextDocument()                 { return document; }
    void setReadOnly (bool shouldBeReadOnly);
    bool isReadOnly() const noexcept                { return readOnly; }
    void scrollVertically (float deltaY);
    void zoomBy (float factor);
    void setZoom (float newZoom);
    float getZoom() const noexcept                  { return zoom; }
    void centreOnRow (float row, bool roundToPixels);
    int getNumVisibleRows() const;
    void updateWrapWidth();
    bool isInactive() const;
    void replaceDisplayedLines (const juce::String& text);
    // The function gets the row where the expression starts and the expression's text, and returns
    // the line that jumpToDefinition() hands to the document. An empty function turns the jump
    // off.
    void setDefinitionLookup (std::function<int (int, const juce::String&)> f) { definitionLookup = std::move (f); }
    void setErrorMessage (const juce::String& message);
    void addWarningMessage (const juce::String& message, bool isWarning = true);
    void clearDiagnostics();
    // Null while there is no error. The editor keeps ownership, so don't store the pointer beyond
    // the next change of the diagnostics.
    ErrorMarker* getCurrentError() const noexcept   { return currentError.get(); }
    const juce::OwnedArray<ErrorMarker>& getWarnings() const noexcept { return warnings; }
    AutofixComponent* getAutofix() const noexcept   { return autofix.get(); }
    void markDeactivatedRanges (const juce::Array<juce::Range<int>>& lineRanges);
    // Stops only the delayed request; a popup that is already open stays open.
    void cancelPendingAutocomplete()                { autocompleteTimer.stopTimer(); }

    //==============================================================================
    // View refresh
    void refreshRows (juce::Range<int> rows);
    void activate();
    void refreshViewTransform();
    void setLanguageManager (LanguageManager* newManager);
    LanguageManager* getLanguageManager() const     { return languageManager.get(); }
    juce::CodeTokeniser* getTokeniser() const       { return tokeniser.get(); }
    void setTokeniser (juce::CodeTokeniser* newTokeniser);
    void refreshFoldRanges();

    /** Recreates the labels of the language's in-place debug values. */
    void rebuildInplaceValues();
    const juce::OwnedArray<InplaceDebugValueComponent>& getInplaceValues() const noexcept { return inplaceValues; }
    int getFirstLineOnScreen() const;
    void setFirstLineOnScreen (int row);
    void setLineBreaksEnabled (bool shouldBeEnabled);
    bool isLineBreakEnabled() const noexcept        { return lineBreaksEnabled; }
    void setShowStickyLines (bool shouldShow)       { showStickyLines = shouldShow; }
    bool getShowStickyLines() const noexcept        { return showStickyLines; }
    void setSyntaxColouring (bool shouldColour)     { syntaxColouring = shouldColour; repaint(); }
    void setAutocompleteEnabled (bool shouldBeEnabled);
    void setAutocompleteShowsByItself (bool shouldShow) { autocompleteShowsByItself = shouldShow; }
    bool getAutocompleteShowsByItself() const noexcept  { return autocompleteShowsByItself; }
    void setLineMarkers (const std::map<int, int>& markers);
    // The function gets the identifier under the mouse and its row. It is asked last in
    // getTooltip(), after parameters, errors and warnings, and an empty result means no tooltip.
    void setTokenTooltipFunction (std::function<juce::String (const juce::String&, int)> f) { tokenTooltipFunction = std::move (f); }
    void setAutocompletePrefixesInput (bool shouldPrefix) { autocompleteWithPrefix = shouldPrefix; }
    bool getAutocompletePrefixesInput() const noexcept    { return autocompleteWithPrefix; }
    void addPopupMenuHook (PopupMenuHook menu, PopupMenuResultHook result);

    /** The menu of a right click: editing and view items, then the hooks' items. */
    juce::PopupMenu createEditingMenu (const juce::MouseEvent& e);

    /** The menu of a middle or Shift+right click: the custom bookmarks, "Add custom bookmark"
        and the fold ranges as automatic bookmarks.
    */
    juce::PopupMenu createBookmarkMenu() const;

    /** Does what the chosen item of the editing and view menu says, after the result hooks. */
    void handleEditingMenuResult (int result);

    /** Does what the chosen item of the bookmark menu says: -1 adds a custom bookmark at the
        carets, a line number plus one scrolls to that line, 0 changes nothing.
    */
    void handleBookmarkMenuResult (int result);
    // The public interface has no call that removes a hook, so whatever it captures must stay
    // valid for as long as the editor can receive keys.
    void addKeyPressHook (KeyPressHook h)           { keyPressHooks.add (std::move (h)); }
    // Takes ownership of lf and deletes the one set before, so pass a heap object that nothing
    // else deletes; null just drops the old one.
    void setPlainLookAndFeel (juce::LookAndFeel* lf) { plainLookAndFeel.reset (lf); }
    void setBreakpointsActive (bool shouldBeActive) { gutter.setBreakpointsActive (shouldBeActive); }
    juce::ScrollBar& getVerticalScrollBar()         { return verticalScrollBar; }
    bool isDeactivatedRangesEnabled() const noexcept { return deactivatedRangesEnabled; }
    const juce::CodeEditorComponent::ColourScheme& getColourScheme() const { return colourScheme; }
    GutterComponent& getGutter()                    { return gutter; }
    CaretComponent& getCaret()                      { return caret; }
    LinebreakDisplay& getLinebreakDisplay()         { return linebreakDisplay; }
    const juce::AffineTransform& getViewTransform() const { return viewTransform; }

    //==============================================================================
    // Editing
    bool insert (const juce::String& text);
    bool erase (Target target, Direction direction);
    bool cut();
    bool copy();
    bool paste();
    bool moveCarets (juce::ModifierKeys mods, Target target, Direction direction);
    bool extendCarets (Target target, Direction direction);
    bool expandSelections (Target target);
    void clearTokenHighlights()                     { tokenHighlights.clearQuick(); }
    void scrollToCaret();
    void setParameterSelection (const Autocomplete::ParameterSelection::List& list,
                                Autocomplete::ParameterSelection::Ptr current, bool useUndo);
    bool selectNextParameter (bool useUndo);
    bool selectParameter (int index, bool useUndo);
    void clearParameterSelection (bool useUndo);
    // An empty code with no ranges dismisses the popup without inserting anything, which is how
    // refreshAutocomplete() calls it.
    void closeAutocomplete (bool async, const juce::String& code, juce::Array<juce::Range<int>> placeholderRanges);

    //==============================================================================
    // Keys
    static void registerKeyCommands (juce::Component* anyComponentOfTheWindow);
    bool keyPressed (const juce::KeyPress& key) override;

    //==============================================================================
    // Autocomplete and tooltips
    static void shareTokenCollection (juce::Component* anyComponent, const juce::Identifier& languageId, TokenCollection::Ptr& collection);
    // Moves the listener registration from the old collection to the new one; null detaches the
    // editor.
    void setTokenCollection (TokenCollection::Ptr c);
    TokenCollection::Ptr getTokenCollection() const { return tokenCollection; }
    // With force set, the popup opens even if no token matches. The other conditions still hold:
    // autocomplete enabled, exactly one selection, caret outside a comment, keyboard focus.
    void refreshAutocomplete (bool force);
    // The ranges are character offsets into code that mark its parameters. For "abs(x)" the range
    // { 4, 5 } marks the x.
    void insertCompletion (const juce::String& code, juce::Array<juce::Range<int>> ranges);
    // A selection whose anchor is row 0, column 0 stands for "use the first selection of the
    // document". False means that no lookup function is set, not that a lookup found nothing.
    bool jumpToDefinition (Selection s);
    Autocomplete* getCurrentAutocomplete() const    { return currentAutocomplete.get(); }
    // The link of the entry selected in the open popup, or a default link if there is no popup or
    // no valid selection.
    orvo::MarkdownLink getDocumentationLink();
    // The position is in the editor's own coordinates, before the view transform is undone. Data
    // with empty text means that there is nothing to show.
    TooltipWithArea::Data getTooltip (juce::Point<float> position) override;
    // Empty because the popup is brought up to date by refreshAutocomplete(); of the collection's
    // callbacks, the editor acts on threadStateChanged().
    void tokenListWasRebuilt() override {}
    void threadStateChanged (bool isRunning) override;

    const Autocomplete::ParameterSelection::List& getParameterSelections() const { return parameterSelections; }
    // Null when no parameter is being filled in, which insertCompletion() uses to tell a fresh
    // completion from a nested one.
    Autocomplete::ParameterSelection* getCurrentParameter() const { return currentParameter.get(); }
    SearchBoxComponent* getSearchBox() const        { return searchBox.get(); }
    void closeSearchBox();
    void showSearchBox();
    void searchResultsChanged() override;

    //==============================================================================
    // Component and listener overrides
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& d) override;
    void mouseMagnify (const juce::MouseEvent& e, float scaleFactor) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;

    void codeDocumentTextInserted (const juce::String& text, int index) override;
    void codeDocumentTextDeleted (int startIndex, int endIndex) override;
    void selectionChanged() override;
    void displayedRowsChanged (juce::Range<int> rows) override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void timerCallback() override;

    /** The text layer: background, selection highlight and coloured glyphs. */
    void paintText (juce::Graphics& g);

    std::function<void (bool, FocusChangeType)> focusCallback;

    std::pair<Selection, Selection> getBracketPositions() const { return { bracketPositions[0], bracketPositions[1] }; }
    bool isBracketMatchVisible() const noexcept { return bracketMatchVisible; }

private:
    friend class Action;
    friend struct AutocompleteTimer;

    // Has no undo flag, unlike setParameterSelection(); Action can reach it as a friend.
    void setParameterSelectionInternal (const Autocomplete::ParameterSelection::List& list, Autocomplete::ParameterSelection::Ptr current);
    // The component that hosts the popup. It may be the editor or another component, so
    // refreshAutocomplete() converts the position and uses this component's height to decide
    // whether the popup fits below the row.
    juce::Component* getAutocompleteParent();
    void selectAll();
    void selectNextOccurrence();
    bool insertLineBreak (const juce::KeyPress& key);
    bool handleOpeningCharacter (juce::juce_wchar c);
    bool handleClosingCharacter (juce::juce_wchar c);
    bool indentBlock (bool unindent);
    bool toggleCommentForSelections();
    bool beautify();
    void addCaret (bool down);
    bool isCommandKey (const juce::KeyPress& key, const char* commandId);
    void updateBracketMatch();
    void updateStickyLines (juce::Range<int> rows);
    void paintStickyLines (juce::Graphics& g);

    juce::CodeEditorComponent::ColourScheme colourScheme;
    // Maps document coordinates to component coordinates. Anything measured in the document, such
    // as character bounds, goes through it before it is used to place a component.
    juce::AffineTransform viewTransform;
    // Shared and reference counted. It may be null, in which case no popup is created; change it
    // only through setTokenCollection(), or the listener registration no longer matches.
    TokenCollection::Ptr tokenCollection;
    TokenCollection::List documentTokens;
    // Starts as false, so the first getDocumentTokens() scans the document.
    bool documentTokensAreCurrent = false;
    bool deactivatedRangesEnabled = true;
    std::unique_ptr<juce::CodeTokeniser> tokeniser;
    juce::Array<int> stickyLines;

    /** The laid-out text of a painted sticky line, kept while its line, size and colours stay. */
    struct StickyLayout
    {
        juce::String key;
        juce::TextLayout layout;
    };

    // Two slots, so no more than two sticky lines have their layout kept at a time.
    StickyLayout stickyLayouts[2];
    // May be null; shareTokenCollection() checks for that before it asks for the language id.
    std::unique_ptr<LanguageManager> languageManager;
    AutocompleteTimer autocompleteTimer { *this };
    bool readOnly = false;
    // Receives the editor while it is still under construction: members declared further down do
    // not exist yet at this point.
    TooltipWithArea tooltip { *this };
    orvo::ScrollbarFader scrollbarFader;
    // Atomic because threadStateChanged() reports on the collection's worker; the flag is written
    // there directly while the repaint is posted.
    std::atomic<bool> tokenCollectionBusy { false };
    // True only while insertCompletion() puts its text into the document, so that code run by that
    // edit can tell it from typing.
    bool insertingCompletion = false;
    // The identifier around the caret at the last refresh that got past the early exits.
    // insertCompletion() overwrites exactly this range, so it must still fit the text by then.
    Selection autocompleteSelection;
    // Null when no popup is open. While open it is also registered as a key listener of the
    // editor, and must be removed as one before it is deleted.
    std::unique_ptr<Autocomplete> currentAutocomplete;
    // Declared before document, and members are initialised in declaration order, so its
    // initialiser must use the constructor's argument and not the document member.
    juce::CodeDocument& codeDocument;
    bool syntaxColouring = true;
    std::function<int (int, const juce::String&)> definitionLookup;
    bool tabInsertsCharacter = true;
    TextDocument& document;
    std::unique_ptr<ErrorMarker> currentError;
    juce::OwnedArray<ErrorMarker> warnings;
    std::unique_ptr<AutofixComponent> autofix;
    juce::OwnedArray<InplaceDebugValueComponent> inplaceValues;
    juce::Array<PopupMenuHook> popupMenuHooks;
    juce::Array<PopupMenuResultHook> popupMenuResultHooks;
    juce::Array<KeyPressHook> keyPressHooks;
    CaretComponent caret;
    GutterComponent gutter;
    HighlightComponent highlight;
    LinebreakDisplay linebreakDisplay;
    juce::ScrollBar verticalScrollBar { true };
    juce::ScrollBar horizontalScrollBar { false };
    juce::Array<Selection> tokenHighlights;
    // Each pair has its own heap block and keeps its address when the array grows, which matters
    // because a maintained juce Position is registered with its document by address.
    juce::OwnedArray<std::pair<juce::CodeDocument::Position, int>> lineMarkers;
    juce::OwnedArray<std::pair<juce::CodeDocument::Position, juce::CodeDocument::Position>> deactivatedRanges;
    bool lineBreaksEnabled = true;
    // 1.0 is the unscaled size. Heights measured in the document are multiplied by it when they
    // are used as component pixels.
    float zoom = 1.0f;
    int wrapWidth = 0;
    bool lastInsertWasPair = false;
    float textOffsetX = 0.0f;
    float textOffsetY = 0.0f;
    bool bracketMatchVisible = false;
    float scrollX = 0.0f;
    // When false, refreshAutocomplete() returns at once, even if it is forced.
    bool autocompleteEnabled = true;
    bool autocompleteShowsByItself = false;
    bool showStickyLines = true;
    Selection bracketPositions[2];
    bool updatingScrollBars = false;
    bool updatingView = false;
    bool autocompleteWithPrefix = false;
    juce::StringArray multiSelectionClipboard;
    Autocomplete::ParameterSelection::List parameterSelections;
    // An entry of parameterSelections, or null; after a completion with ranges it is the first
    // entry.
    Autocomplete::ParameterSelection::Ptr currentParameter;
    // The caret position right behind the last fresh completion. It is maintained by the code
    // document, so it moves along as the parameters before it are edited.
    juce::CodeDocument::Position positionAfterCompletion;
    std::function<juce::String (const juce::String&, int)> tokenTooltipFunction;
    std::unique_ptr<SearchBoxComponent> searchBox;
    std::unique_ptr<juce::LookAndFeel> plainLookAndFeel;

    // Lets Action hold a weak reference that becomes null when the editor is destroyed.
    JUCE_DECLARE_WEAK_REFERENCEABLE (TextEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextEditor)
};

} // namespace mcl
