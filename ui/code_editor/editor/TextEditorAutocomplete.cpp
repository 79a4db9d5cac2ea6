/*
 * Finds the text to complete around the caret, keeps the popup in step with it and inserts the
 * chosen code; it also resolves definition jumps and tooltips. Positions are points with the row
 * in x and the column in y. refreshAutocomplete() leaves the range to replace in
 * autocompleteSelection, and insertCompletion() reads it later, then turns the code's ranges into
 * parameter selections. Tokens come from a collection that several editors can share.
 */
#include "ui/code_editor/editor/TextEditor.h"
#include "ui/code_editor/editor/ErrorMarker.h"
#include "engine/foundation/notification/SafeAsyncCall.h"

namespace mcl
{

void TextEditor::shareTokenCollection (juce::Component* anyComponent, const juce::Identifier& languageId, TokenCollection::Ptr& collection)
{
    if (collection == nullptr)
        collection = new TokenCollection (languageId);

    // A std::function, because the lambda has to call itself by name for the children.
    std::function<void (juce::Component*)> visit = [&] (juce::Component* c)
    {
        if (auto* ed = dynamic_cast<TextEditor*> (c))
        {
            if (ed->languageManager != nullptr && ed->languageManager->getLanguageId() == languageId)
            {
                ed->setTokenCollection (collection);

                // The first matching editor supplies the providers; the later ones find them
                // present and don't add them twice.
                if (! collection->hasTokenProviders())
                    ed->languageManager->addTokenProviders (collection.get());
            }
        }

        for (auto* child : c->getChildren())
            visit (child);
    };

    visit (anyComponent->getTopLevelComponent());
    // Comes after the walk, so the editors are listening and the providers are in place when the
    // rebuild is signalled.
    collection->signalRebuild();
}

void TextEditor::setTokenCollection (TokenCollection::Ptr c)
{
    // Without this check, setting the same collection again would needlessly remove and re-add the
    // listener.
    if (tokenCollection == c)
        return;

    // Must happen before the assignment below, which may release the last reference to the old
    // collection.
    if (tokenCollection != nullptr)
        tokenCollection->removeListener (this);

    tokenCollection = c;

    if (tokenCollection != nullptr)
        tokenCollection->addListener (this);
}

void TextEditor::threadStateChanged (bool isRunning)
{
    tokenCollectionBusy = isRunning;
    // Components may only be repainted on the message thread, so the repaint is posted instead of
    // made here.
    orvo::SafeAsyncCall::call<TextEditor> (*this, [] (TextEditor& e) { e.repaint(); });
}

void TextEditor::refreshAutocomplete (bool force)
{
    if (! autocompleteEnabled)
        return;

    // A completion replaces one range, so several carets close the popup.
    if (document.getNumSelections() != 1)
    {
        closeAutocomplete (false, {}, {});
        return;
    }

    const auto p = document.getSelection (0).tail();

    if (p == juce::Point<int>())
        return;

    auto a = p, b = p;
    document.navigate (a, Target::identifier, Direction::backwards);
    document.navigate (b, Target::identifier, Direction::forwards);

    auto lineStart = p;
    document.navigate (lineStart, Target::line, Direction::backwards);
    document.navigate (lineStart, Target::firstNonBlank, Direction::forwards);
    const auto lineText = document.getSelectionContent (Selection (lineStart, p));

    // The text runs from the first non-blank character to the caret, so indented comments are
    // recognised and a comment that starts behind the caret doesn't count.
    if (lineText.startsWith ("//") || lineText.contains ("/*"))
    {
        closeAutocomplete (false, {}, {});
        return;
    }

    autocompleteSelection = Selection (a, b);
    const auto input = document.getSelectionContent (autocompleteSelection);
    auto prefixStart = a;
    document.navigate (prefixStart, Target::expression, Direction::backwards);
    // For "!foo.bar" with the caret in bar, input is "bar" and prefix becomes "foo.", since a
    // negation is not part of the name to look up.
    const auto prefix = document.getSelectionContent (Selection (prefixStart, a)).removeCharacters ("!");
    // The digit test keeps a number such as "3." from being taken for a member access.
    const bool prefixEndsWithDot = prefix.endsWithChar ('.') && ! juce::CharacterFunctions::isDigit (prefix[0]);
    auto* parent = getAutocompleteParent();

    // Without a background thread the tokens are rebuilt right here, so the lookup below sees the
    // current text.
    if (tokenCollection != nullptr && ! tokenCollection->useBackgroundThread)
    {
        tokenCollection->dirty = true;
        tokenCollection->rebuild();
    }

    if (! force)
    {
        bool show = false;

        if (input.isNotEmpty() && tokenCollection != nullptr && ! juce::CharacterFunctions::isDigit (prefix[0]))
            show = tokenCollection->hasEntries (input, prefix, p.x);

        // After a dot the popup is kept even if nothing has matched yet.
        if (! show && ! prefixEndsWithDot)
        {
            if (currentAutocomplete != nullptr)
                closeAutocomplete (false, {}, {});

            repaint();
            return;
        }
    }

    if (! hasKeyboardFocus (true))
    {
        if (currentAutocomplete != nullptr)
        {
            // The component stores key listeners as raw pointers, so the popup has to be removed
            // before it is deleted.
            removeKeyListener (currentAutocomplete.get());
            currentAutocomplete.reset();
        }

        return;
    }

    if (currentAutocomplete != nullptr)
    {
        currentAutocomplete->setInput (input, prefix, p.x);
    }
    else if (tokenCollection != nullptr)
    {
        currentAutocomplete = std::make_unique<Autocomplete> (tokenCollection, input, prefix, p.x, this);
        parent->addAndMakeVisible (*currentAutocomplete);
        addKeyListener (currentAutocomplete.get());
    }

    if (currentAutocomplete == nullptr)
        return;

    // Lines the popup up with the start of the identifier. With no input it uses the column after
    // the caret: row 4, column 7 gives (4, 8).
    auto ref = input.isNotEmpty() ? a : juce::Point<int> (p.x, p.y + 1);
    auto g = document.getCharacterBounds (ref, 2);
    juce::Point<float> topLeft ((float) juce::roundToInt (g.getX()), (float) juce::roundToInt (g.getBottom()));
    topLeft = topLeft.transformedBy (viewTransform);

    if (parent != this)
        topLeft = parent->getLocalPoint (this, topLeft);

    currentAutocomplete->setTopLeftPosition (topLeft.roundToInt());

    // Flips the popup above the row. With top 500, height 200, parent height 600, a row of 20 and
    // zoom 1.5, the bottom of 700 doesn't fit, so the top moves to 500 - 200 - 30 = 270.
    if (currentAutocomplete->getBottom() > parent->getHeight())
        currentAutocomplete->setTopLeftPosition (currentAutocomplete->getX(),
                                                 currentAutocomplete->getY() - currentAutocomplete->getHeight() - juce::roundToInt (g.getHeight() * zoom));
}

void TextEditor::insertCompletion (const juce::String& input, juce::Array<juce::Range<int>> ranges)
{
    auto code = input;
    const auto row = autocompleteSelection.head().x;

    if (auto r = document.getFoldManager().getRangeContaining (row))
    {
        auto title = r->getBookmark().title.replace ("namespace ", "").upToFirstOccurrenceOf ("(", false, false).trim() + ".";

        // Inside "namespace Math" the title is "Math.", so "Math.abs(x)" becomes "abs(x)" and the
        // range { 9, 10 } becomes { 4, 5 }. An empty title leaves only the dot and is skipped.
        if (title.length() > 1 && code.startsWith (title))
        {
            code = code.substring (title.length());

            for (auto& range : ranges)
                range = { juce::jmax (0, range.getStart() - title.length()), juce::jmax (0, juce::jmax (range.getStart() - title.length(), range.getEnd() - title.length())) };
        }
    }

    if (code.containsChar ('\n'))
    {
        auto p = Selection (juce::Point<int> { row, 0 });
        auto q = p.cursor;
        document.navigate (q, Target::firstNonBlank, Direction::forwards);
        auto indent = document.getSelectionContent (Selection (p.cursor, q));
        code = code.replace ("\n", "\n" + indent);
    }

    {
        const juce::ScopedValueSetter<bool> svs (insertingCompletion, true);
        // Selecting the typed identifier makes insert() replace it instead of adding to it.
        document.setSelections ({ autocompleteSelection }, false);
        insert (code);
    }

    updateWrapWidth();
    document.rebuildRowPositions();
    refreshRows ({ row, row + 1 + Selection (code).anchor.x });
    scrollVertically (0.0f);

    if (parameterSelections.isEmpty())
        setParameterSelection ({}, nullptr, true);

    // While an outer parameter is being filled in, its list stays and the ranges of the nested
    // completion are not used.
    if (currentParameter == nullptr)
    {
        setParameterSelection ({}, nullptr, true);
        const auto caretPos = document.getSelection (0).cursor;
        juce::CodeDocument::Position caretIndex (codeDocument, caretPos.x, caretPos.y);

        if (! ranges.isEmpty())
        {
            Autocomplete::ParameterSelection::List list;
            // Relies on the caret standing at the end of the inserted code: caret 120 and length 6
            // give base 114, so { 4, 5 } covers 118 to 119.
            const auto base = caretIndex.getPosition() - code.length();

            for (auto r : ranges)
                list.add (new Autocomplete::ParameterSelection (document, base + r.getStart(), base + r.getEnd()));

            setParameterSelection (list, list.getFirst(), true);
        }

        positionAfterCompletion = caretIndex;
        positionAfterCompletion.setPositionMaintained (true);
    }

    if (currentParameter != nullptr)
        document.setSelections ({ currentParameter->getSelection() }, false);
}

bool TextEditor::jumpToDefinition (Selection s)
{
    if (! definitionLookup)
        return false;

    if (s.anchor == juce::Point<int>())
        s = document.getSelection (0);

    auto start = s.anchor, end = s.anchor;
    document.navigate (start, Target::identifier, Direction::backwards);
    // Only the start is extended over the expression, so in "foo.bar.baz" with the anchor in bar
    // the lookup gets "foo.bar".
    document.navigate (start, Target::expression, Direction::backwards);
    document.navigate (end, Target::identifier, Direction::forwards);
    auto expression = document.getSelectionContent (Selection (start, end));
    auto line = definitionLookup (start.x, expression);
    document.jumpToLine (line);
    return true;
}

orvo::MarkdownLink TextEditor::getDocumentationLink()
{
    if (currentAutocomplete != nullptr && juce::isPositiveAndBelow (currentAutocomplete->selectedIndex, currentAutocomplete->items.size()))
        return currentAutocomplete->items[currentAutocomplete->selectedIndex]->token->getDocumentationLink();

    return {};
}

TooltipWithArea::Data TextEditor::getTooltip (juce::Point<float> position)
{
    for (int i = 0; i < parameterSelections.size(); ++i)
    {
        auto* p = parameterSelections.getObjectPointer (i);
        auto b = p->outline.getBounds();

        if (b.contains (position))
            return { juce::Identifier ("ps" + juce::String (i)), b.getBottomLeft(), p->originalText, {} };
    }

    if (currentError != nullptr)
    {
        auto d = currentError->getTooltip (viewTransform, position);

        if (d.text.isNotEmpty())
            return d;
    }

    for (auto* w : warnings)
    {
        auto d = w->getTooltip (viewTransform, position);

        if (d.text.isNotEmpty())
            return d;
    }

    if (tokenTooltipFunction)
    {
        auto p = document.getIndexNearest (position.transformedBy (viewTransform.inverted()));
        auto a = p, b = p;
        document.navigate (a, Target::identifier, Direction::backwards);
        document.navigate (b, Target::identifier, Direction::forwards);
        auto token = document.getSelectionContent (Selection (a, b));

        if (token.isNotEmpty())
        {
            auto text = tokenTooltipFunction (token, a.x);

            if (text.isNotEmpty())
            {
                auto glyphs = document.getRowGlyphs (a.x, {}, -1, true);
                // A column past the last glyph gives an empty rectangle instead of a lookup out of
                // range.
                auto g = a.y < glyphs.getNumGlyphs() ? glyphs.getBoundingBox (a.y, 1, true) : juce::Rectangle<float>();
                auto bl = juce::Parallelogram<float> (g).transformedBy (viewTransform).getBoundingBox().getBottomLeft();
                return { juce::Identifier (token), bl, text, {} };
            }
        }
    }

    return {};
}

} // namespace mcl
