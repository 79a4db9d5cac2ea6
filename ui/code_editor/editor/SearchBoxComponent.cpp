/*
 * Finds text in the document and hands the matches to it as its search results. Typing, or
 * clicking one of the three option buttons, runs search(), which turns character indexes into row
 * and column selections, stores them in the document and then calls the listeners. Stepping and
 * selecting all read the matches back from the document, so it holds the one shared copy. Both
 * change the selection through the document's undo manager. Escape is passed on to the parent
 * component, and destroying the box clears the results.
 */
#include "ui/code_editor/editor/SearchBoxComponent.h"

#include <iterator>
#include <regex>

namespace mcl
{

namespace
{
    /** Thrown when a regular-expression search has used up its budget of steps. */
    struct SearchBudgetExhausted {};

    /** A character pointer that counts every step a regular-expression search takes over the
        text and gives up once the budget is spent, so that a pattern which backtracks over a
        long line cannot stall the message thread.
    */
    struct BudgetedIterator
    {
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = wchar_t;
        using difference_type = std::ptrdiff_t;
        using pointer = const wchar_t*;
        using reference = const wchar_t&;

        // The standard library's regex code creates empty iterators for groups that took no part
        // in a match, so this type must be default constructible. With a null budget, spend() does
        // nothing.
        BudgetedIterator() = default;
        BudgetedIterator (const wchar_t* p, long long* b) : ptr (p), budget (b) {}

        reference operator*() const { return *ptr; }
        // The step is charged before the pointer moves. The postfix forms call the prefix ones, so
        // a step is charged once whichever form is used.
        BudgetedIterator& operator++() { spend(); ++ptr; return *this; }
        BudgetedIterator& operator--() { spend(); --ptr; return *this; }
        BudgetedIterator operator++ (int) { auto old = *this; ++*this; return old; }
        BudgetedIterator operator-- (int) { auto old = *this; --*this; return old; }
        // Only the pointers are compared; the budget plays no part in whether a search has reached
        // the end.
        bool operator== (const BudgetedIterator& other) const { return ptr == other.ptr; }
        bool operator!= (const BudgetedIterator& other) const { return ptr != other.ptr; }

        void spend() const
        {
            // Copies of an iterator share one counter through the pointer, so the limit covers the
            // whole search however often the regex code copies its iterators. With a budget of 3,
            // the fourth step throws.
            if (budget != nullptr && --*budget < 0)
                throw SearchBudgetExhausted();
        }

        const wchar_t* ptr = nullptr;
        long long* budget = nullptr;
    };

    // Steps over the text one regular-expression search may take: a few for each character
    // (an ordinary pattern steps once or twice per character), which cuts off patterns whose
    // work grows with the square of a line's length.
    long long getRegexStepBudget (size_t textLength) { return 4'000'000 + 4 * (long long) textLength; }

    // The pattern compiler recurses per nesting level; a typed pattern is far shorter.
    constexpr int longestRegexPattern = 1000;
}

SearchBoxComponent::SearchBoxComponent (TextDocument& doc, float scaleFactor)
    : document (doc),
      caseButton ("case", juce::Colours::white.withAlpha (0.5f), juce::Colours::white.withAlpha (0.8f), juce::Colours::white),
      regexButton ("regex", juce::Colours::white.withAlpha (0.5f), juce::Colours::white.withAlpha (0.8f), juce::Colours::white),
      wholeButton ("whole", juce::Colours::white.withAlpha (0.5f), juce::Colours::white.withAlpha (0.8f), juce::Colours::white),
      nextButton ("next", juce::Colours::white.withAlpha (0.5f), juce::Colours::white.withAlpha (0.8f), juce::Colours::white),
      prevButton ("prev", juce::Colours::white.withAlpha (0.5f), juce::Colours::white.withAlpha (0.8f), juce::Colours::white),
      selectAllButton ("selectAll", juce::Colours::white.withAlpha (0.5f), juce::Colours::white.withAlpha (0.8f), juce::Colours::white),
      closeButton ("close", juce::Colours::white.withAlpha (0.5f), juce::Colours::white.withAlpha (0.8f), juce::Colours::white)
{
    // The button names double as icon ids: createIcon() returns an empty path for a name it does
    // not know, so a renamed button loses its picture.
    for (auto* b : { &caseButton, &regexButton, &wholeButton, &nextButton, &prevButton, &selectAllButton, &closeButton })
        b->setShape (createIcon (b->getName()), false, true, false);

    for (auto* b : { &caseButton, &regexButton, &wholeButton })
    {
        b->setClickingTogglesState (true);
        b->shouldUseOnColours (true);
        b->setOnColours (juce::Colour (0xff90ffb1), juce::Colour (0xff90ffb1), juce::Colour (0xff90ffb1));
        // Clicking an option searches again with the text already typed, since the stored matches
        // depend on the options.
        b->onClick = [this] { search (editor.getText()); };
    }

    editor.setFont (doc.getFont().withHeight (doc.getFontHeight() * scaleFactor));
    editor.setCaretVisible (true);
    editor.setColour (juce::CaretComponent::caretColourId, juce::Colours::black);
    // Key listeners are asked before the text editor's own key handling, so Return and Escape
    // reach keyPressed() first.
    editor.addKeyListener (this);
    editor.addListener (this);

    addAndMakeVisible (editor);

    for (auto* b : { &caseButton, &wholeButton, &regexButton, &nextButton, &prevButton, &selectAllButton, &closeButton })
        addAndMakeVisible (b);

    // These two buttons report through buttonClicked(), which tells them apart by address; the
    // others use onClick.
    nextButton.addListener (this);
    prevButton.addListener (this);
    selectAllButton.onClick = [this] { selectAllMatches(); };
    closeButton.onClick = [this] { postEscapeToParent(); };

    caseButton.setTooltip ("Case sensitive search");
    regexButton.setTooltip ("Enable regex pattern matching");
    wholeButton.setTooltip ("Search for whole word");
    nextButton.setTooltip ("Goto next match (Return)");
    prevButton.setTooltip ("Goto previous match");
    selectAllButton.setTooltip ("Select all occurrences");
    closeButton.setTooltip ("Close search (Escape)");

    // Case sensitivity starts switched on. Without a notification, no search runs while the box is
    // still being built.
    caseButton.setToggleState (true, juce::dontSendNotification);
}

SearchBoxComponent::~SearchBoxComponent()
{
    // Clears the matches first and notifies afterwards, so listeners that repaint no longer find
    // results of a closed search box.
    document.setSearchResults ({});
    sendChange();
}

void SearchBoxComponent::addListener (Listener* l)
{
    // A listener that is already registered is not added again, so it gets one call per change.
    for (auto& w : listeners)
        if (w.get() == l)
            return;

    listeners.add (l);
}

void SearchBoxComponent::removeListener (Listener* l)
{
    // Walking backwards keeps the indexes still to be visited valid when an entry is removed.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners[i].get() == l)
            listeners.remove (i);
}

void SearchBoxComponent::sendChange()
{
    // The loop runs over a copy, so a listener may add or remove itself during the call. The
    // references are weak, and a listener that has been deleted gives null and is skipped.
    for (auto& w : juce::Array<juce::WeakReference<Listener>> (listeners))
        if (auto* l = w.get())
            l->searchResultsChanged();
}

void SearchBoxComponent::search (const juce::String& text)
{
    juce::Array<Selection> results;
    auto& code = document.getCodeDocument();
    const auto all = code.getAllContent();

    // Line starts from the code document's own lines (an edit can leave a '\r' and a '\n'
    // on two lines, where a fresh split of the text would join them), so that a match index
    // maps to the row and column the document shows by a binary search.
    const std::wstring wide (all.toWideCharPointer());
    std::vector<int> lineStarts { 0 };

    // getLine() includes the line break, so the running sum is the index at which the next line
    // starts. The last line is left out because no line follows it. For "ab\ncd" the starts are 0
    // and 3.
    for (int i = 0, start = 0; i < code.getNumLines() - 1; ++i)
    {
        start += code.getLine (i).length();
        lineStarts.push_back (start);
    }

    auto toPoint = [&lineStarts] (int index)
    {
        // upper_bound finds the first line start beyond the index, and the line before that one
        // holds it. With starts 0 and 3, index 4 gives row 1, column 1. The first start is 0, so
        // the row is never negative for an index of zero or more.
        auto it = std::upper_bound (lineStarts.begin(), lineStarts.end(), index);
        auto row = (int) (it - lineStarts.begin()) - 1;
        return juce::Point<int> (row, index - lineStarts[(size_t) row]);
    };

    auto toSelection = [&toPoint] (int a, int b) { return Selection (toPoint (a), toPoint (b)); };
    juce::ignoreUnused (code);

    // The case and whole-word options are read only in the plain branch; a regular expression is
    // used as typed.
    if (regexButton.getToggleState())
    {
        try
        {
            // The search runs over UTF-32 so that the match offsets are character indexes.
            // The polynomial executor walks the text without recursing per character, so a
            // match over a very long line cannot overflow the stack.
            if (text.length() > longestRegexPattern)
                throw std::regex_error (std::regex_constants::error_complexity);

            std::wregex re (text.toWideCharPointer(), std::regex_constants::ECMAScript | std::regex_constants::__polynomial);
            // The budget is created once, before the loop, so all the matches of one search draw
            // on the same allowance. A text of 1000 characters may use 4,004,000 steps.
            auto budget = getRegexStepBudget (wide.size());
            const BudgetedIterator begin (wide.data(), &budget), end (wide.data() + wide.size(), &budget);
            size_t offset = 0;

            for (;;)
            {
                std::match_results<BudgetedIterator> m;

                // An empty match ends the search, because the offset would not advance and the
                // loop would never finish. This also means that an empty pattern gives no results.
                if (! std::regex_search (BudgetedIterator (begin.ptr + offset, &budget), end, m, re) || m.length (0) == 0)
                    break;

                // The position counts from where this pass began, so the offset is added back. A
                // match at position 2 in a pass that started at 10 begins at index 12, and the
                // next pass starts behind its end.
                auto start = offset + (size_t) m.position (0);
                auto matchEnd = start + (size_t) m.length (0);
                results.add (toSelection ((int) start, (int) matchEnd));
                offset = matchEnd;
            }
        }
        catch (const std::regex_error&)
        {
            // An invalid or overlong pattern ends here and gives no matches, as happens while a
            // pattern such as "(" is still being typed.
            results.clearQuick();
        }
        catch (const SearchBudgetExhausted&)
        {
            // The matches found so far stay; the rest of the text is not searched.
        }
    }
    else if (text.isNotEmpty())
    {
        const bool caseSensitive = caseButton.getToggleState();
        const bool whole = wholeButton.getToggleState();

        // Wide strings index characters in constant time; the walk compares only where the
        // first character matches.
        const std::wstring& original = wide;
        // Matches are found in the lower-cased copy but checked and reported by index in the
        // original, so both strings must keep the same length and order.
        const std::wstring haystack (caseSensitive ? original : std::wstring (all.toLowerCase().toWideCharPointer()));
        const std::wstring needle ((caseSensitive ? text : text.toLowerCase()).toWideCharPointer());
        const auto length = needle.size();

        // The index moves on by one even after a match, so matches may overlap: "aa" is found
        // twice in "aaa". Adding the length on the left avoids an unsigned underflow when the
        // needle is longer than the text.
        for (size_t i = 0; i + length <= haystack.size(); ++i)
        {
            if (haystack[i] != needle[0])
                continue;

            if (whole)
            {
                // The ends of the text count as 0, which is no letter or digit, so a match there
                // can still be a whole word. "cat" is refused in "cats" but accepted in "cat_1",
                // as an underscore is neither.
                auto before = i > 0 ? (juce::juce_wchar) original[i - 1] : (juce::juce_wchar) 0;
                auto after = i + length < original.size() ? (juce::juce_wchar) original[i + length] : (juce::juce_wchar) 0;

                if (juce::CharacterFunctions::isLetterOrDigit (before) || juce::CharacterFunctions::isLetterOrDigit (after))
                    continue;
            }

            if (haystack.compare (i, length, needle) == 0)
                results.add (toSelection ((int) i, (int) (i + length)));
        }
    }

    document.setSearchResults (results);
    sendChange();
}

void SearchBoxComponent::selectNextMatch (bool forwards)
{
    auto c = document.getNumSelections() > 0 ? document.getSelection (0).head() : juce::Point<int>();
    auto results = document.getSearchResults();
    Selection choice;

    if (! results.isEmpty())
    {
        if (forwards)
        {
            // The first match is preset, so the search wraps around when none follows the caret.
            // With matches on rows 2, 5 and 9, row 6 leads to 9 and row 10 back to 2.
            choice = results.getFirst();

            for (auto& r : results)
            {
                if (Selection::isBefore (c, r.head()))
                {
                    choice = r;
                    break;
                }
            }
        }
        else
        {
            choice = results.getLast();

            // Going backwards, the nearest match before the caret is the first one met from the
            // end; the preset last match does the wrapping.
            for (int i = results.size(); --i >= 0;)
            {
                if (Selection::isBefore (results[i].head(), c))
                {
                    choice = results[i];
                    break;
                }
            }
        }
    }

    document.columnMemory = -1;
    // The undo manager takes ownership of the action, and running it there makes the jump
    // undoable.
    document.getUndoManager()->perform (new TextDocument::SelectionAction (document, { choice.ordered() }));
    sendChange();
}

void SearchBoxComponent::selectAllMatches()
{
    // Without a match the carets stay: a document with no selection at all leaves every
    // key that edits or moves nothing to work on.
    if (document.getSearchResults().isEmpty())
        return;

    document.columnMemory = -1;
    // The action must be built before the results are cleared on the next line, as it takes its
    // selections from them.
    document.getUndoManager()->perform (new TextDocument::SelectionAction (document, document.getSearchResults()));
    document.setSearchResults ({});
    sendChange();
    repaint();
}

void SearchBoxComponent::textEditorTextChanged (juce::TextEditor& e)
{
    search (e.getText());
    repaint();
}

void SearchBoxComponent::postEscapeToParent()
{
    // The key is sent later from the message loop because the parent may delete this box in answer
    // to it, while a button or key callback of the box is still running. The lambda holds nothing
    // but a safe pointer to the parent, which turns null if the parent goes first.
    juce::Component::SafePointer<juce::Component> parent (getParentComponent());

    juce::MessageManager::callAsync ([parent]
    {
        if (parent != nullptr)
            parent->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    });
}

bool SearchBoxComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key == juce::KeyPress::returnKey)
    {
        // Return goes through the button, so it takes the same path as a click and ends in
        // selectNextMatch (true).
        nextButton.triggerClick();
        return true;
    }

    if (key == juce::KeyPress::escapeKey)
    {
        postEscapeToParent();
        return true;
    }

    return false;
}

void SearchBoxComponent::buttonClicked (juce::Button* b)
{
    selectNextMatch (b != &prevButton);
}

juce::Font SearchBoxComponent::getMatchFont() const
{
    // Both paint() and resized() use this font, so the space reserved for the match count fits the
    // text drawn there.
    auto f = editor.getFont();
    return f.withHeight (f.getHeight() * 0.8f).boldened();
}

void SearchBoxComponent::paint (juce::Graphics& g)
{
    juce::DropShadow (juce::Colours::black.withAlpha (0.8f), 5, {}).drawForRectangle (g, getLocalBounds());
    g.fillAll (juce::Colour (0xff444444));
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.setFont (getMatchFont());
    g.drawText (juce::String (document.getSearchResults().size()) + " matches", getLocalBounds().reduced (8, 0),
                juce::Justification::centredLeft, true);
}

void SearchBoxComponent::resized()
{
    auto b = getLocalBounds().withTrimmedTop (2).withTrimmedBottom (2);
    // 138 pixels hold four buttons of 32 and a gap of 10 before the close button. The jmin calls
    // limit each strip to the width that is left, so a narrow box shrinks its parts to nothing.
    auto actions = b.removeFromRight (juce::jmin (138, b.getWidth()));
    b.removeFromLeft (juce::jmin (b.getWidth(), juce::roundToInt (getMatchFont().getStringWidthFloat ("1230 matches"))));

    for (auto* t : { &caseButton, &regexButton, &wholeButton })
        t->setBounds (b.removeFromLeft (juce::jmin (32, b.getWidth())).reduced (6));

    editor.setBounds (b);

    for (auto* t : { &prevButton, &nextButton, &selectAllButton })
        t->setBounds (actions.removeFromLeft (juce::jmin (32, actions.getWidth())).reduced (6));

    actions.removeFromLeft (juce::jmin (10, actions.getWidth()));
    closeButton.setBounds (actions.removeFromLeft (juce::jmin (32, actions.getWidth())).reduced (6));
}

juce::Path SearchBoxComponent::createIcon (const juce::String& id)
{
    // The shapes use small units of their own, about ten across, since the shape button scales its
    // path to fit.
    juce::Path p;

    if (id == "case")
    {
        p.addTriangle (0, 10, 3, 0, 6, 10);
        p.addEllipse (7, 5, 4, 5);
    }
    else if (id == "regex")
    {
        p.addEllipse (0, 8, 2, 2);
        p.addStar ({ 7, 4 }, 5, 1.5f, 4);
    }
    else if (id == "whole")
    {
        p.addRectangle (0, 0, 2, 4);
        p.addRectangle (4, 0, 2, 4);
    }
    else if (id == "next")
    {
        p.addTriangle (0, 0, 10, 5, 0, 10);
    }
    else if (id == "prev")
    {
        p.addTriangle (10, 0, 0, 5, 10, 10);
    }
    else if (id == "selectAll")
    {
        for (auto c : { juce::Point<float> (0, 0), juce::Point<float> (8, 0), juce::Point<float> (0, 8), juce::Point<float> (8, 8) })
            p.addRectangle (c.x, c.y, 2, 2);
    }
    else if (id == "close")
    {
        p.addLineSegment ({ 0, 0, 10, 10 }, 1.5f);
        p.addLineSegment ({ 0, 10, 10, 0 }, 1.5f);
    }

    return p;
}

} // namespace mcl
