/*
 * A code editor for scripts that adds typing help, multi-range editing, completion, hover text and
 * drag and drop to juce::CodeEditorComponent. keyPressed is the main gate: bracket pairing runs
 * first, then the popup, the holder and the editor's own shortcuts may consume the key, and what
 * is left goes to the base class, which calls back into the insertTextAtCaret, handleReturnKey and
 * handleEscapeKey overrides. Edits that must not trigger those overrides call the base class by
 * name. Tokens, indentation and namespaces are worked out from the document's text on demand; the
 * multi-edit ranges are stored offsets, moved by hand as multi-edits are made.
 */
#include "script_editor/JavascriptCodeEditor.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "engine/foundation/helpers/RegexHelpers.h"
#include "engine/foundation/ui/TopLevelWindowWithOptionalOpenGL.h"
#include "engine/main_controller/MainController.h"
#include "script_editor/AutoCompletePopup.h"
#include "ui/floating_tiles/FloatingTile.h"

#include <typeinfo>

namespace orvo
{

namespace
{
    // Milliseconds a token must stay under the mouse before its value is asked for; the next
    // constant is the interval at which a shown value is asked for again.
    constexpr int hoverWaitMs = 700;
    constexpr int hoverRefreshMs = 300;
    constexpr int popupFadeMs = 200;

    // Dots, square brackets and double quotes belong to a token, so an access such as a.b["c"] is
    // taken as a whole.
    bool isTokenCharacter (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '"' || c == '.' || c == '[' || c == ']' || c == '_';
    }

    bool isNewLineCharacter (juce::juce_wchar c)
    {
        return c == '\n' || c == '\r';
    }

    juce::String leadingWhitespace (const juce::String& line)
    {
        const auto clean = line.removeCharacters ("\r\n");
        const auto chars = clean.toUTF32();
        const auto length = (int) chars.length();
        int i = 0;

        while (i < length && (chars[i] == ' ' || chars[i] == '\t'))
            ++i;

        return clean.substring (0, i);
    }

    juce::String lineWithoutNewLine (const juce::CodeDocument& doc, int line)
    {
        return doc.getLine (line).trimCharactersAtEnd ("\r\n");
    }

    // Returns 0 outside the document, so callers can compare the characters next to the caret at
    // either end without a range check.
    juce::juce_wchar characterAt (const juce::CodeDocument& doc, int index)
    {
        if (index < 0 || index >= doc.getNumCharacters())
            return 0;

        return juce::CodeDocument::Position (doc, index).getCharacter();
    }
}

//==============================================================================
void JavascriptCodeEditor::HoverManager::timerCallback()
{
    // The first call comes after the wait time; restarting with the shorter interval keeps the
    // shown value current. An empty answer, or no provider, ends the cycle until mouseMove meets
    // another token.
    juce::String text;

    if (auto* provider = parent.getProvider())
        text = provider->getHoverText (lastToken);

    parent.hoverText = text;

    if (text.isNotEmpty())
    {
        parent.hoverPosition = lastPosition;
        parent.repaint();
        startTimer (hoverRefreshMs);
    }
    else
    {
        parent.hoverPosition = {};
        parent.repaint();
        stopTimer();
    }
}

//==============================================================================
JavascriptCodeEditor::JavascriptCodeEditor (juce::CodeDocument& doc, juce::CodeTokeniser* tokeniser,
                                            ApiProviderBase::Holder* holderToUse, const juce::Identifier& snippet)
    : juce::CodeEditorComponent (doc, tokeniser),
      ApiComponentBase (holderToUse),
      hoverManager (*this),
      snippetId (snippet)
{
    // The editor learns of gutter clicks through the line-number gutter's mouse events.
    for (auto* c : getChildren())
        if (juce::String (typeid (*c).name()).contains ("Gutter"))
            c->addMouseListener (this, true);

    setColour (backgroundColourId, juce::Colour (0xff262626));
    setColour (defaultTextColourId, juce::Colour (0xffcccccc));
    setColour (lineNumberTextId, juce::Colour (0xffcccccc));
    setColour (lineNumberBackgroundId, juce::Colour (0xff363636));
    setColour (highlightColourId, juce::Colour (0xff666666));
    setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffdddddd));
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x3dffffff));

    applyFont();
}

JavascriptCodeEditor::~JavascriptCodeEditor()
{
    currentPopup.reset();
    stopTimer();
    hoverManager.stopTimer();
    bookmarks.clear();
    aliases.clear();
    multiEditRanges.clear();
}

void JavascriptCodeEditor::applyFont()
{
    const auto size = getHolder() != nullptr ? getHolder()->getCodeFontSize() : 15;
    setFont (juce::Font ("Consolas", (float) size, juce::Font::plain));
}

void JavascriptCodeEditor::changeListenerCallback (SafeChangeBroadcaster*)
{
    applyFont();
}

MarkdownLink JavascriptCodeEditor::getLink() const
{
    if (currentPopup != nullptr)
        return currentPopup->getLink();

    return {};
}

//==============================================================================
juce::Range<int> JavascriptCodeEditor::getTokenRangeAt (const juce::CodeDocument::Position& p) const
{
    auto& doc = const_cast<JavascriptCodeEditor*> (this)->getDocument();
    const auto line = doc.getLine (p.getLineNumber());
    const auto lineStart = p.getPosition() - p.getIndexInLine();

    // UTF-32 for indexing: a juce::String reaches its n-th character by walking to it.
    const auto chars = line.toUTF32();
    const auto length = (int) chars.length();
    // Example: in "x = foo.bar;" with index 6 the start walks back to 4 and the end on to 11,
    // which covers foo.bar. With no token character on either side the range is empty.
    int start = juce::jlimit (0, length, p.getIndexInLine());
    int end = start;

    while (start > 0 && isTokenCharacter (chars[start - 1]))
        --start;

    while (end < length && isTokenCharacter (chars[end]))
        ++end;

    return { lineStart + start, lineStart + end };
}

juce::Range<int> JavascriptCodeEditor::getCurrentTokenRange() const
{
    return getTokenRangeAt (getCaretPos());
}

juce::String JavascriptCodeEditor::getAliasTarget (const juce::String& token) const
{
    if (! token.contains ("."))
        return {};

    const auto prefix = token.upToLastOccurrenceOf (".", false, false);

    for (const auto& a : aliases)
        if (a.first == prefix)
            return a.second;

    return {};
}

juce::Range<int> JavascriptCodeEditor::getJsonRegionRange (juce::CodeDocument& doc, const juce::Identifier& id)
{
    const auto text = doc.getAllContent();
    const auto startMarker = "// [JSON " + id.toString() + "]";
    const auto endMarker = "// [/JSON " + id.toString() + "]";

    const auto start = text.indexOf (startMarker);
    const auto end = text.indexOf (endMarker);

    if (start < 0 || end < 0)
        return {};

    // Both markers are inside the range. With id data, a start at 100 and an end marker at 180
    // that is 15 characters long, it is 100 to 195. An end marker before the start marker gives an
    // empty range, which selectJsonRegion rejects.
    return { start, juce::jmax (start, end + endMarker.length()) };
}

bool JavascriptCodeEditor::selectJsonRegion (const juce::Identifier& id)
{
    const auto r = getJsonRegionRange (getDocument(), id);

    if (r.isEmpty())
        return false;

    setHighlightedRegion (r);
    return true;
}

// Finds the nearest line at or above the position that begins with namespace, then counts braces
// from there to tell whether the position is still inside it.
juce::String JavascriptCodeEditor::getNamespaceAt (juce::CodeDocument::Position position) const
{
    auto& doc = const_cast<JavascriptCodeEditor*> (this)->getDocument();
    const auto start = position;
    auto p = position;
    juce::String candidate;

    while (p.getLineNumber() > 0)
    {
        const auto line = doc.getLine (p.getLineNumber());

        if (line.startsWith ("namespace"))
        {
            // Only the line's start: the expression matcher recurses once per character, and a
            // name is short.
            const auto match = RegexHelpers::getFirstMatch ("namespace\\s+(\\S*)", line.substring (0, maxNamespaceLineLength));

            if (match.size() >= 2)
            {
                candidate = match[1];
                break;
            }
        }

        p = juce::CodeDocument::Position (doc, p.getLineNumber() - 1, position.getIndexInLine());
    }

    if (candidate.isEmpty())
        return {};

    int count = 0;

    // An iterator: reading characters one by one through positions would cost a walk along
    // the line for each of them.
    for (juce::CodeDocument::Iterator it (p); ! it.isEOF() && it.getPosition() < start.getPosition();)
    {
        const auto c = it.nextChar();

        if (c == '{')
            ++count;
        else if (c == '}')
        {
            // A closing brace at depth 1 ends the namespace, and scanning stops so that later
            // blocks cannot raise the count again. { { } leaves 1, so the name is returned; { }
            // leaves 0, so the result is empty.
            if (count == 1)
            {
                count = 0;
                break;
            }

            --count;
        }
    }

    return count > 0 ? candidate : juce::String();
}

// Opening minus closing braces of one line, with quoted text skipped and everything after //
// ignored: if (a) { // { gives 1, "{" } gives -1.
int JavascriptCodeEditor::getBraceBalance (const juce::String& line)
{
    int balance = 0;
    const auto chars = line.toUTF32();
    const auto length = (int) chars.length();

    for (int i = 0; i < length; ++i)
    {
        const auto c = chars[i];

        if (c == '"' || c == '\'')
        {
            int close = i + 1;

            while (close < length && chars[close] != c)
                ++close;

            if (close >= length)
                break;

            i = close;
        }
        else if (c == '/' && i + 1 < length && chars[i + 1] == '/')
        {
            break;
        }
        else if (c == '{')
        {
            ++balance;
        }
        else if (c == '}')
        {
            --balance;
        }
    }

    return balance;
}

// Walks up from the line above the position and adds up brace balances; the first line that makes
// the sum positive opens the enclosing block, because complete blocks in between cancel out.
// blockIndent is that line's indentation and lineIndent the one for a new line inside the block.
bool JavascriptCodeEditor::getBlockIndentation (const juce::CodeDocument::Position& position, const juce::String& tab,
                                                juce::String& blockIndent, juce::String& lineIndent) const
{
    auto& doc = const_cast<JavascriptCodeEditor*> (this)->getDocument();
    bool seenNonEmpty = false;
    int sum = 0;

    blockIndent = {};
    lineIndent = {};

    for (int l = position.getLineNumber(); --l >= 0;)
    {
        const auto line = lineWithoutNewLine (doc, l);
        sum += getBraceBalance (line.trimStart());

        if (sum > 0)
        {
            // Example, from the bottom up: a tabbed }, its body and a tabbed if (x) { sum to 0,
            // then function f() { makes 1. blockIndent is empty, and lineIndent stays the one tab
            // taken from the } line.
            blockIndent = leadingWhitespace (line);

            // The opening line is itself the nearest non-empty line above, so there is no sibling
            // to copy from and one tab is added.
            if (! seenNonEmpty)
                lineIndent = blockIndent + tab;

            return true;
        }

        if (! seenNonEmpty && line.trim().isNotEmpty())
        {
            seenNonEmpty = true;
            lineIndent = leadingWhitespace (line);
        }
    }

    // At top level there is no block; lineIndent still holds the indentation of the nearest
    // non-empty line, which handleReturnKey uses without looking at the result.
    return false;
}

juce::String JavascriptCodeEditor::getTabString() const
{
    return areSpacesInsertedForTabs() ? juce::String::repeatedString (" ", getTabSize()) : juce::String ("\t");
}

juce::CodeDocument::Position JavascriptCodeEditor::getLineTextStart (int line) const
{
    auto& doc = const_cast<JavascriptCodeEditor*> (this)->getDocument();
    const auto text = doc.getLine (line);
    const auto chars = text.toUTF32();
    const auto length = (int) chars.length();
    int i = 0;

    while (i < length && (chars[i] == ' ' || chars[i] == '\t'))
        ++i;

    return juce::CodeDocument::Position (doc, line, i);
}

//==============================================================================
void JavascriptCodeEditor::handleBracketPairing (const juce::KeyPress& key, juce::juce_wchar open, juce::juce_wchar close)
{
    // Runs before the typed character is in the document, so this deals with its partner alone;
    // the character itself is inserted later by the base class, if nothing consumes the key.
    auto& doc = getDocument();
    const auto typed = key.getTextCharacter();
    const auto caretNow = getCaretPos();
    const auto here = characterAt (doc, caretNow.getPosition());

    if (typed == open && typed != 0)
    {
        bool insertClose = false;

        if (isNewLineCharacter (here))
        {
            insertClose = true;
        }
        else
        {
            // Both brackets count. foo(a) has two, so the pairs are complete and a new opening
            // bracket gets a partner; foo) has one, so the typed bracket completes it.
            int count = 0;
            juce::CodeDocument::Iterator it (doc);

            while (! it.isEOF())
            {
                const auto c = it.nextChar();

                if (c == open || c == close)
                    ++count;
            }

            insertClose = (count % 2) == 0;
        }

        if (insertClose)
        {
            juce::CodeEditorComponent::insertTextAtCaret (juce::String::charToString (close));
            // The caret goes back before the partner, so the typed bracket lands in front of it.
            moveCaretLeft (false, false);
        }
    }
    else if (typed == close && close != open && here == close)
    {
        // Removes the closing bracket ahead; the typed one then takes its place, so the text looks
        // unchanged and the caret moves past it. Quotes are excluded because there open and close
        // are the same.
        setHighlightedRegion ({ caretNow.getPosition(), caretNow.getPosition() + 1 });
        juce::CodeEditorComponent::insertTextAtCaret ({});
    }

    if (key.getKeyCode() == juce::KeyPress::backspaceKey && ! key.getModifiers().isAnyModifierKeyDown()
        && getHighlightedRegion().isEmpty()
        && characterAt (doc, caretNow.getPosition() - 1) == open && here == close)
    {
        // Between an empty pair, the closing half goes here and the opening half by the backspace
        // handling that follows.
        doc.deleteSection (caretNow.getPosition(), caretNow.getPosition() + 1);
    }
}

void JavascriptCodeEditor::toggleLineComments()
{
    auto& doc = getDocument();
    const auto region = getHighlightedRegion();
    const auto firstLine = juce::CodeDocument::Position (doc, region.getStart()).getLineNumber();
    const auto lastLine = juce::CodeDocument::Position (doc, region.getEnd()).getLineNumber();

    juce::StringArray lineTexts;

    for (int i = 0; i < doc.getNumLines(); ++i)
        lineTexts.add (lineWithoutNewLine (doc, i));

    // The first line decides the direction for every selected line. Its // counts at column 0, not
    // after indentation.
    const bool uncomment = lineTexts[firstLine].startsWith ("//");

    for (int i = firstLine; i <= lastLine && i < lineTexts.size(); ++i)
    {
        if (uncomment)
            lineTexts.set (i, lineTexts[i].trimCharactersAtStart ("/"));
        else
            lineTexts.set (i, "//" + lineTexts[i]);
    }

    doc.replaceAllContent (lineTexts.joinIntoString (doc.getNewLineCharacters()));

    const auto start = juce::CodeDocument::Position (doc, firstLine, 0).getPosition();
    const auto end = juce::CodeDocument::Position (doc, lastLine, lineTexts[lastLine].length()).getPosition();
    setHighlightedRegion ({ start, end });
}

void JavascriptCodeEditor::toggleCommentAtLineStart()
{
    auto& doc = getDocument();
    auto saved = getCaretPos();
    // A maintained position shifts with the edit below, so the caret returns to the same place in
    // the text.
    saved.setPositionMaintained (true);

    const auto start = getLineTextStart (saved.getLineNumber()).getPosition();

    if (doc.getTextBetween (juce::CodeDocument::Position (doc, start), juce::CodeDocument::Position (doc, start + 2)) == "//")
        doc.deleteSection (start, start + 2);
    else
        doc.insertText (start, "//");

    moveCaretTo (saved, false);
}

// Runs from this line's first non-blank character to the same column of the next line. For a tab
// and foo(); followed by another tabbed line it is 1 to 9, so a cut takes the text, the line break
// and the next line's tab, and the next line moves up behind the indentation left in place.
juce::Range<int> JavascriptCodeEditor::getWholeLineRange() const
{
    auto& doc = const_cast<JavascriptCodeEditor*> (this)->getDocument();
    const auto start = getLineTextStart (getCaretPos().getLineNumber());
    const auto nextLine = start.getLineNumber() + 1;

    const auto end = nextLine >= doc.getNumLines()
                   ? doc.getNumCharacters()
                   : juce::CodeDocument::Position (doc, nextLine, start.getIndexInLine()).getPosition();

    return { start.getPosition(), juce::jmax (start.getPosition(), end) };
}

void JavascriptCodeEditor::addNextMultiEditRange()
{
    for (int i = multiEditRanges.size(); --i >= 0;)
        if (multiEditRanges[i].isEmpty())
            multiEditRanges.remove (i);

    const auto selection = getHighlightedRegion();

    if (! selection.isEmpty() && multiEditRanges.isEmpty())
    {
        // The first use stores the selection. The caret has to stay within this range for
        // multi-editing to work, as the edits in the other ranges are placed by its offset in the
        // first.
        multiEditRanges.add (selection);
        moveCaretTo (juce::CodeDocument::Position (getDocument(), selection.getStart()), false);
    }
    else if (! multiEditRanges.isEmpty())
    {
        const auto text = getDocument().getAllContent();
        const auto last = multiEditRanges.getLast();
        const auto searched = text.substring (last.getStart(), last.getEnd());
        // Searching on from the last range keeps the list ascending and without overlap, which the
        // shift sums of multiEditBackspace and insertTextAtCaret rely on. In "foo bar foo", 0 to 3
        // is followed by 8 to 11; the search does not wrap round.
        const auto found = text.indexOf (last.getEnd(), searched);

        if (found >= 0 && searched.isNotEmpty())
        {
            const auto length = multiEditRanges.getFirst().getLength();
            const juce::Range<int> r (found, found + length);

            if (! multiEditRanges.contains (r))
                multiEditRanges.add (r);
        }
    }

    repaint();
}

bool JavascriptCodeEditor::multiEditBackspace()
{
    if (multiEditRanges.isEmpty())
        return false;

    const auto caretNow = getCaretPos().getPosition();
    const auto first = multiEditRanges.getFirst();

    if (caretNow < first.getStart() || caretNow > first.getEnd())
        return false;

    const auto offset = caretNow - first.getStart();

    // At the range's start there is nothing of the range to delete; false leaves the key to the
    // normal backspace.
    if (offset <= 0)
        return false;

    auto& doc = getDocument();

    for (int i = 1; i < multiEditRanges.size(); ++i)
    {
        const auto r = multiEditRanges[i];
        // Each deletion before this one moved the text left by one. With ranges at 0, 8 and 16 of
        // length 3 and the caret at 3, it deletes 10 to 11, then 17 to 18 (at = 16 - 1 + 3).
        const auto at = r.getStart() - (i - 1) + offset;
        doc.deleteSection (at - 1, at);
    }

    for (int i = 0; i < multiEditRanges.size(); ++i)
    {
        const auto r = multiEditRanges[i];
        // The start moves by i, not i - 1, because a character of the first range goes too: 0, 8
        // and 16 become 0, 7 and 14, each of length 2.
        const auto start = r.getStart() - i;
        multiEditRanges.set (i, { start, start + juce::jmax (0, first.getLength() - 1) });
    }

    // Comes last, since the caret's own deletion would shift the offsets used above.
    deleteBackwards (false);
    repaint();
    return true;
}

//==============================================================================
bool JavascriptCodeEditor::keyPressed (const juce::KeyPress& key)
{
    handleBracketPairing (key, '(', ')');
    handleBracketPairing (key, '[', ']');
    handleBracketPairing (key, '"', '"');

    // Order matters: an open popup gets the key before the holder and the shortcuts below, and
    // whoever returns true ends the handling.
    if (currentPopup != nullptr && currentPopup->handleKeyPress (key))
        return true;

    if (auto* h = getHolder())
        if (h->handleEditorKeyPress (key, this))
            return true;

    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();
    const auto letter = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code);
    const bool hasSelection = ! getHighlightedRegion().isEmpty();
    auto& doc = getDocument();

    if (code == juce::KeyPress::tabKey && hasSelection)
    {
        if (mods.isShiftDown())
        {
            unindentSelection();
            return true;
        }

        if (! mods.isAnyModifierKeyDown())
        {
            indentSelection();
            return true;
        }
    }

    if (code == 55 && mods.isShiftDown() && hasSelection)
    {
        toggleLineComments();
        return true;
    }

    if (code == juce::KeyPress::returnKey && mods.isShiftDown())
    {
        const auto line = getCaretPos().getLineNumber();
        moveCaretTo (juce::CodeDocument::Position (doc, line, lineWithoutNewLine (doc, line).length()), false);

        juce::String blockIndent, lineIndent;
        // Looks at the lines above this one, so the new line is aligned with its siblings; foo()
        // with the caret anywhere in it becomes foo(); plus an indented new line.
        getBlockIndentation (getCaretPos(), getTabString(), blockIndent, lineIndent);
        juce::CodeEditorComponent::insertTextAtCaret (";" + doc.getNewLineCharacters() + lineIndent);
    }
    else if (letter == 'D' && mods.isCommandDown())
    {
        addNextMultiEditRange();
        return true;
    }
    else if (code == juce::KeyPress::F8Key)
    {
        if (mods.isCommandDown())
        {
            aliases.clear();
            return true;
        }

        if (hasSelection)
            return true;
    }
    else if (code == juce::KeyPress::F4Key)
    {
        toggleCommentAtLineStart();
        return true;
    }
    else if (code == juce::KeyPress::F12Key)
    {
        if (auto* h = getHolder())
        {
            const auto range = getCurrentTokenRange();
            h->goToDefinition (getTextInRange (range), getNamespaceAt (getCaretPos()));
        }
    }

    // Everything from here on counts as recent typing, but for a plain Escape.
    if (! (code == juce::KeyPress::escapeKey && ! mods.isAnyModifierKeyDown()))
        startTimer (recentKeyIntervalMs);

    if (code == juce::KeyPress::backspaceKey && ! mods.isAnyModifierKeyDown() && multiEditBackspace())
        return true;

    if (letter == 'X' && mods.isCommandDown() && ! hasSelection)
    {
        const auto column = getCaretPos().getIndexInLine();
        const auto range = getWholeLineRange();
        setHighlightedRegion (range);
        cutToClipboard();

        const auto now = getCaretPos();
        const auto lineLength = lineWithoutNewLine (doc, now.getLineNumber()).length();
        // The column was read before the cut; the limit keeps the caret on the line that moved up,
        // before its line break.
        const auto target = juce::jmin (now.getIndexInLine() + column, lineLength);
        moveCaretTo (juce::CodeDocument::Position (doc, now.getLineNumber(), target), false);
        return true;
    }

    if (letter == 'C' && mods.isCommandDown() && ! hasSelection)
    {
        const auto before = getCaretPos();
        setHighlightedRegion (getWholeLineRange());
        copyToClipboard();
        moveCaretTo (before, false);
        return true;
    }

    return juce::CodeEditorComponent::keyPressed (key);
}

void JavascriptCodeEditor::timerCallback()
{
    // One shot: a running timer means that a key was pressed within the last recentKeyIntervalMs.
    stopTimer();
}

//==============================================================================
void JavascriptCodeEditor::handleReturnKey()
{
    auto& doc = getDocument();
    juce::CodeEditorComponent::handleReturnKey();

    juce::String blockIndent, lineIndent;
    getBlockIndentation (getCaretPos(), getTabString(), blockIndent, lineIndent);

    // Whatever whitespace the new line already has goes.
    const auto line = getCaretPos().getLineNumber();
    const auto lineStart = juce::CodeDocument::Position (doc, line, 0);
    const auto textStart = getLineTextStart (line);

    if (textStart.getPosition() > lineStart.getPosition())
        doc.deleteSection (lineStart, textStart);

    moveCaretTo (juce::CodeDocument::Position (doc, line, 0), false);

    const auto rest = lineWithoutNewLine (doc, line).trimStart();
    // Return pressed in front of a } puts that brace at the indentation of its block; other text
    // gets the indentation of the block's content.
    juce::CodeEditorComponent::insertTextAtCaret (rest.startsWith ("}") ? blockIndent : lineIndent);

    const auto previous = line > 0 ? lineWithoutNewLine (doc, line - 1).trim() : juce::String();

    // A condition without a brace indents the statement below it by an extra tab; the line must
    // end in ), so one that ends in { is left to the block rules.
    for (auto start : { "if ", "if(", "for ", "for(", "while(", "while " })
    {
        if (previous.startsWith (start) && previous.endsWith (")"))
        {
            insertTabAtCaret();
            break;
        }
    }

    if (previous.endsWith ("{"))
    {
        int total = 0;
        juce::CodeDocument::Iterator it (doc);

        while (! it.isEOF())
        {
            const auto c = it.nextChar();
            total += c == '{' ? 1 : (c == '}' ? -1 : 0);
        }

        // Exactly one unclosed brace in the whole document is taken to mean that the new block
        // lacks its end. After function f() { the } goes on a line of its own below, and the caret
        // returns to the indented line between. A total of 0 means that the end is already there.
        if (total == 1)
        {
            const auto caretNow = getCaretPos();
            juce::CodeEditorComponent::insertTextAtCaret ("\n" + blockIndent + "}");
            moveCaretTo (caretNow, false);
        }
    }

    resized();
}

void JavascriptCodeEditor::insertTextAtCaret (const juce::String& text)
{
    auto& doc = getDocument();

    if ((text == "{" || text == "}") && getHighlightedRegion().isEmpty())
    {
        const auto caretNow = getCaretPos();
        const auto line = caretNow.getLineNumber();

        if (line > 0 && lineWithoutNewLine (doc, line).trim().isEmpty())
        {
            const auto lineStart = juce::CodeDocument::Position (doc, line, 0);
            const auto lineEnd = juce::CodeDocument::Position (doc, line, lineWithoutNewLine (doc, line).length());
            // Selecting the line's blanks makes the insertion below replace them, even when
            // blockIndent is empty. A } then stands at the block's own level, a { one tab deeper.
            setHighlightedRegion ({ lineStart.getPosition(), lineEnd.getPosition() });

            juce::String blockIndent, lineIndent;

            if (getBlockIndentation (caretNow, getTabString(), blockIndent, lineIndent))
            {
                juce::CodeEditorComponent::insertTextAtCaret (blockIndent);

                if (text == "{")
                    insertTabAtCaret();
            }
            else
            {
                // No enclosing block: the selection is undone, or the brace would overwrite the
                // blanks.
                moveCaretTo (caretNow, false);
            }
        }
    }

    if (! multiEditRanges.isEmpty() && text.isNotEmpty())
    {
        const auto caretNow = getCaretPos().getPosition();
        const auto first = multiEditRanges.getFirst();

        if (caretNow >= first.getStart() && caretNow <= first.getEnd())
        {
            const auto offset = caretNow - first.getStart();
            const auto length = first.getLength();

            // The later ranges come first and the caret's own text last, so the caret does not
            // move meanwhile. For one typed character, ranges at 0, 8 and 16 of length 3 and the
            // caret at 3, the inserts go to 11 and 20.
            for (int i = 1; i < multiEditRanges.size(); ++i)
                doc.insertText (multiEditRanges[i].getStart() + (i - 1) + offset, text);

            for (int i = 0; i < multiEditRanges.size(); ++i)
            {
                // In the same example the ranges become 0 to 4, 9 to 13 and 18 to 22; the shift
                // includes the character that the base class inserts into the first range below.
                const auto start = multiEditRanges[i].getStart() + i;
                multiEditRanges.set (i, { start, start + length + 1 });
            }
        }
    }

    juce::CodeEditorComponent::insertTextAtCaret (text);
}

void JavascriptCodeEditor::handleEscapeKey()
{
    // Escape first ends multi-editing; it takes another press to open or close the completion
    // popup.
    if (! multiEditRanges.isEmpty())
    {
        multiEditRanges.clear();
        repaint();
        return;
    }

    if (currentPopup == nullptr)
        showAutoCompletePopup();
    else
        closeAutoCompletePopup ({});
}

//==============================================================================
void JavascriptCodeEditor::showAutoCompletePopup()
{
    const auto range = getCurrentTokenRange();
    const auto token = getTextInRange (range);

    currentPopup.reset();
    currentPopup = std::make_unique<AutoCompletePopup> ((int) getFont().getHeight(), this, getHolder(), token);

    if (currentPopup->getNumRows() == 0)
    {
        currentPopup.reset();
        return;
    }

    auto* root = dynamic_cast<juce::Component*> (TopLevelWindowWithOptionalOpenGL::findRoot (this));

    if (root == nullptr)
        return;

    root->addAndMakeVisible (currentPopup.get());

    const auto caretNow = getCaretPos();
    // The caret visits the token's start so that its rectangle there can be measured; the popup
    // then lines up with the token instead of with the caret.
    moveCaretTo (juce::CodeDocument::Position (getDocument(), range.getStart()), false);
    const auto caretArea = root->getLocalArea (this, getCaretRectangle());
    moveCaretTo (caretNow, false);

    const auto h = currentPopup->getHeight();
    // Goes above the line when the room below is too small: a root 600 high, a popup of 200 and a
    // caret at 450 give 400 < 450, so top is 250. With the caret at 300 it goes below.
    const auto top = (root->getHeight() - h < caretArea.getY()) ? juce::jmax (0, caretArea.getY() - h)
                                                                 : caretArea.getBottom();
    currentPopup->setTopLeftPosition (caretArea.getX(), top);
}

void JavascriptCodeEditor::closeAutoCompletePopup (juce::String textToInsert)
{
    if (currentPopup != nullptr)
    {
        // The animator fades a picture of the popup, so the popup itself may go before the fade is
        // over.
        if (currentPopup->isShowing())
            juce::Desktop::getInstance().getAnimator().fadeOut (currentPopup.get(), popupFadeMs);

        // Deleted later: the popup may be the caller.
        juce::MessageManager::callAsync ([p = std::shared_ptr<AutoCompletePopup> (currentPopup.release())] {});
    }

    if (textToInsert.isEmpty())
        return;

    const auto ns = getNamespaceAt (getCaretPos());

    // Inside namespace Foo, Foo.bar(x) is inserted as bar(x); each other Foo. in the text goes as
    // well.
    if (ns.isNotEmpty() && textToInsert.startsWith (ns))
        textToInsert = textToInsert.replace (ns + ".", "");

    auto& doc = getDocument();
    const auto range = getCurrentTokenRange();
    doc.replaceSection (range.getStart(), range.getEnd(), textToInsert);
    moveCaretTo (juce::CodeDocument::Position (doc, range.getStart() + textToInsert.length()), false);

    placeCaretAfterInsertion();
}

void JavascriptCodeEditor::placeCaretAfterInsertion()
{
    auto& doc = getDocument();
    const auto caretNow = getCaretPos().getPosition();
    const auto before = characterAt (doc, caretNow - 1);

    // A call with arguments gets them selected for overtyping: in foo(a, b) with the caret at 9
    // the bracket is at 3 and the selection 4 to 8. After foo() the caret stays behind the call.
    if (before == ')' && characterAt (doc, caretNow - 2) != '(')
    {
        const auto column = getCaretPos().getIndexInLine();
        const auto lineStart = caretNow - column;
        const auto open = doc.getLine (getCaretPos().getLineNumber()).substring (0, column - 1).lastIndexOfChar ('(');

        if (open >= 0)
        {
            setHighlightedRegion ({ lineStart + open + 1, caretNow - 1 });
            return;
        }
    }
    else if (isNewLineCharacter (before))
    {
        // For text that ends with a line break the caret goes back behind the last tab before it,
        // for example onto the indented line of a block.
        const auto text = doc.getAllContent().substring (0, caretNow);
        const auto tab = text.lastIndexOfChar ('\t');
        moveCaretTo (juce::CodeDocument::Position (doc, tab >= 0 ? tab + 1 : 1), false);
    }
}

//==============================================================================
void JavascriptCodeEditor::mouseMove (const juce::MouseEvent& e)
{
    juce::CodeEditorComponent::mouseMove (e);

    // The event can come from a child such as the gutter, so its position is converted first.
    const auto local = e.getEventRelativeTo (this).getPosition();
    const auto token = getTextInRange (getTokenRangeAt (getPositionAt (local.x, local.y)));

    // Moves within one token leave the text and the timer alone; a different token hides the old
    // text and starts the wait anew.
    if (token != hoverManager.lastToken)
    {
        hoverManager.stopTimer();
        hoverText = {};
        repaint();
        hoverManager.lastPosition = local;
        hoverManager.lastToken = token;
        hoverManager.startTimer (hoverWaitMs);
    }
}

void JavascriptCodeEditor::mouseDown (const juce::MouseEvent& e)
{
    // Gutter clicks also arrive here through the listener added in the constructor; the base class
    // must see just the editor's own.
    if (e.eventComponent == this)
        juce::CodeEditorComponent::mouseDown (e);

    const auto local = e.getEventRelativeTo (this);

    // Gutter clicks go to the holder with the snippet's hash, the same key that paintOverEditor is
    // given.
    if (local.x <= gutterWidth)
        if (auto* h = getHolder())
            h->editorMouseDown (snippetId.toString().hashCode(), this, e);
}

void JavascriptCodeEditor::focusGained (FocusChangeType cause)
{
    juce::CodeEditorComponent::focusGained (cause);

    if (auto* h = getHolder())
        h->setCurrentEditor (this, getCaretPos());

    // The pool tables type a double-clicked reference into the editor used last.
    if (auto* tile = findParentComponentOfClass<FloatingTile>())
        if (auto* mc = tile->getMainController())
            mc->setLastActiveCodeEditor (this);
}

void JavascriptCodeEditor::focusLost (FocusChangeType cause)
{
    juce::CodeEditorComponent::focusLost (cause);

    if (auto* h = getHolder())
        h->setCurrentEditor (this, getCaretPos());
}

void JavascriptCodeEditor::paintOverChildren (juce::Graphics& g)
{
    paintOutlineIfSelected (g);

    auto* h = getHolder();

    if (h != nullptr && h->getCurrentEditor() == this)
    {
        g.setColour (juce::Colour (0xff90ffb1));
        g.fillRect (0, 0, 4, 4);
    }

    auto& doc = getDocument();
    const auto firstLine = getFirstLineOnScreen();
    const auto lastLine = firstLine + getNumLinesOnScreen();

    for (const auto& r : multiEditRanges)
    {
        const juce::CodeDocument::Position p (doc, r.getStart());

        if (p.getLineNumber() < firstLine || p.getLineNumber() > lastLine)
            continue;

        const auto bounds = getCharacterBounds (p);
        const juce::Rectangle<float> box ((float) bounds.getX() - 1.0f, (float) bounds.getY(),
                                          (float) r.getLength() * getCharWidth() + 2.0f, (float) getLineHeight());

        g.setColour (juce::Colours::green.withAlpha (0.4f));
        g.fillRoundedRectangle (box, 2.0f);
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        g.drawRoundedRectangle (box, 2.0f, 1.0f);
    }

    if (h != nullptr)
        h->paintOverEditor (snippetId.toString().hashCode(), g, this);

    if (hoverText.isNotEmpty())
    {
        const auto hoverFont = LatoFonts::getBold (14.0f);
        const auto w = hoverFont.getStringWidthFloat (hoverText) + 20.0f;
        const auto boxHeight = hoverFont.getHeight() + 15.0f;
        const auto pos = getPositionAt (hoverPosition.x, hoverPosition.y);
        const auto lineBottom = (float) getCharacterBounds (pos).getBottom();

        // Centred on the mouse and 5 below the line: text 80 wide gives a box of 100, and at x =
        // 200 it spans 150 to 250.
        const juce::Rectangle<float> box ((float) hoverPosition.x - w * 0.5f, lineBottom + 5.0f, w, boxHeight);

        g.setColour (juce::Colour (0xeeaaaaaa));
        g.fillRoundedRectangle (box, 2.0f);
        g.setColour (juce::Colours::black);
        g.setFont (hoverFont);
        g.drawText (hoverText, box, juce::Justification::centred);
        g.drawRoundedRectangle (box, 2.0f, 1.0f);
    }
}

//==============================================================================
void JavascriptCodeEditor::addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* e)
{
    menu.setLookAndFeel (&menuLookAndFeel);

    bookmarks.clearQuick();
    auto& doc = getDocument();

    for (int i = 0; i < doc.getNumLines(); ++i)
    {
        const auto line = lineWithoutNewLine (doc, i);

        // A line //! Setup becomes a bookmark named Setup; the listed characters go from the whole
        // line, so my-part turns into mypart.
        if (line.trim().startsWith ("//!"))
            bookmarks.add ({ line.removeCharacters ("/!=-_"), i });
    }

    menu.addSectionHeader ("Code Bookmarks");

    if (! bookmarks.isEmpty())
    {
        for (int i = 0; i < bookmarks.size(); ++i)
            menu.addItem (bookmarkIdOffset + i, bookmarks[i].name);

        menu.addSeparator();
    }

    juce::CodeEditorComponent::addPopupMenuItems (menu, e);

    if (auto* h = getHolder(); h != nullptr && e != nullptr)
        h->addEditorMenuItems (menu, this, *e);
}

void JavascriptCodeEditor::performPopupMenuAction (int menuItemID)
{
    if (auto* h = getHolder())
        if (h->performEditorMenuAction (menuItemID, this))
            return;

    juce::CodeEditorComponent::performPopupMenuAction (menuItemID);
}

//==============================================================================
bool JavascriptCodeEditor::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.isArray() && details.description.size() == 2;
}

void JavascriptCodeEditor::itemDragEnter (const SourceDetails& details)
{
    if (! isInterestedInDragSource (details))
        return;

    const auto id = details.description[1].toString();

    // A drag whose id has a JSON region in the text selects it, so the drop replaces it; otherwise
    // mode 2 lets the caret follow the mouse and the drop inserts there.
    if (id.isNotEmpty() && selectJsonRegion (juce::Identifier (id)))
        dragMode = 1;
    else
        dragMode = 2;
}

void JavascriptCodeEditor::itemDragMove (const SourceDetails& details)
{
    if (dragMode == 2)
    {
        moveCaretTo (getPositionAt (details.localPosition.x, details.localPosition.y), false);
        repaint();
    }
}

void JavascriptCodeEditor::itemDropped (const SourceDetails& details)
{
    // The first element carries the snippet's text; the second names it.
    if (isInterestedInDragSource (details))
        juce::CodeEditorComponent::insertTextAtCaret (details.description[0].toString());

    dragMode = 0;
}

//==============================================================================
void JavascriptCodeEditor::copyAction()
{
    juce::SystemClipboard::copyTextToClipboard (getTextInRange (getHighlightedRegion()));
}

void JavascriptCodeEditor::pasteAction()
{
    const auto r = getHighlightedRegion();
    // Goes straight to the document: with no selection it is a plain insert, and neither
    // multi-editing nor brace indentation takes part.
    getDocument().replaceSection (r.getStart(), r.getEnd(), juce::SystemClipboard::getTextFromClipboard());
}

} // namespace orvo
