/*
 * Colours style-sheet text, fills an editor's autocomplete and toggles block comments. The
 * tokeniser takes one token from the iterator at each call and returns its kind, a number that
 * also indexes the colour scheme. The first six kinds have the numbers of the keyword lists, so
 * the result of a list look-up is already a token kind. Autocomplete walks the same lists and
 * takes its colours from the tokeniser's table, so one order has to hold in the kinds, the
 * colours, the scheme names and the categories. Comment toggling edits text through static helpers
 * that the editor's overrides call.
 */
#include "ui/css/LanguageManager.h"
#include "ui/code_editor/editor/TextEditor.h"
#include "ui/code_editor/providers/SimpleDocumentTokenProvider.h"

namespace orvo::simple_css
{

namespace
{
    // An underscore ends a word here, unlike in the parser, where it belongs to a name.
    bool isWordCharacter (juce::juce_wchar c) noexcept
    {
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '-';
    }

    // Returns an empty word, and leaves the iterator where it is, when the next character is no
    // word character.
    juce::String readWord (juce::CodeDocument::Iterator& source)
    {
        juce::String word;

        while (! source.isEOF() && isWordCharacter (source.peekNextChar()))
            word << juce::String::charToString (source.nextChar());

        return word;
    }

    // The rest of a value after "property:", up to whatever starts a token of its own.
    void skipRestOfValue (juce::CodeDocument::Iterator& source)
    {
        while (! source.isEOF())
        {
            auto c = source.peekNextChar();

            if (c == '!' || c == '"' || c == '\'' || c == ';')
                return;

            if (c == '/')
            {
                // The look-ahead is a copy of the iterator, so a "/" that opens no comment is
                // still unread in the source and is skipped as part of the value.
                auto lookAhead = source;
                lookAhead.skip();

                if (lookAhead.peekNextChar() == '*')
                    return;
            }

            source.skip();
        }
    }
}

int LanguageManager::Tokeniser::readNextToken (juce::CodeDocument::Iterator& source)
{
    source.skipWhitespace();

    if (source.isEOF())
        return specialCharacterToken;

    auto c = source.peekNextChar();

    if (c == '{' || c == '}' || c == ';')
    {
        source.skip();
        return specialCharacterToken;
    }

    if (c == '!')
    {
        source.skip();
        return readWord (source) == "important" ? importantToken : valueToken;
    }

    // The string runs to the next quote of the same sort, across line ends; a string left open
    // takes the rest of the document.
    if (c == '"' || c == '\'')
    {
        source.skip();

        while (! source.isEOF())
            if (source.nextChar() == c)
                break;

        return stringToken;
    }

    if (c == '*')
    {
        source.skip();
        return typeToken;
    }

    juce::juce_wchar prefix = 0;

    if (c == '/')
    {
        source.skip();

        if (source.peekNextChar() == '*')
        {
            source.skip();
            juce::juce_wchar last = 0;

            while (! source.isEOF())
            {
                auto n = source.nextChar();

                if (last == '*' && n == '/')
                    break;

                last = n;
            }

            return commentToken;
        }
    }
    else if (c == '#' || c == '.' || c == '@' || c == ':')
    {
        prefix = c;
        source.skip();

        // After two colons the name is read but not looked up: any name, or none, gets the
        // pseudo-class colour.
        if (prefix == ':' && source.peekNextChar() == ':')
        {
            source.skip();
            readWord (source);
            return pseudoClassToken;
        }
    }

    auto next = source.peekNextChar();

    if (juce::CharacterFunctions::isLetter (next))
    {
        auto word = readWord (source);

        if (prefix == '.')  return classToken;
        if (prefix == '#')  return idToken;
        if (prefix == '@')  return atRuleToken;

        auto type = database->getKeywordType (word);

        // Undefined has to be tested before the cast: its number is 7, which as a token kind would
        // be idToken.
        if (type != KeywordType::Undefined)
            return (int) type;

        // An unknown word straight after a colon is a value, as in "color:red", so the rest of the
        // value joins the token. A known one, as in "a:hover", has already returned with its own
        // kind.
        if (prefix == ':')
            skipRestOfValue (source);

        return valueToken;
    }

    // Covers ":10px", taken as one token, and a colon followed by a space, where readWord takes
    // nothing and the colon stands alone.
    if (prefix == ':')
    {
        readWord (source);
        return valueToken;
    }

    // A dot ends the number, so "1.5em" becomes the two value tokens "1" and ".5em"; the second
    // arrives here with the dot as its prefix.
    if (juce::CharacterFunctions::isDigit (next) || next == '-')
    {
        while (! source.isEOF())
        {
            auto n = source.peekNextChar();

            if (! (isWordCharacter (n) || n == '%'))
                break;

            source.skip();
        }

        return valueToken;
    }

    source.skip();
    return specialCharacterToken;
}

juce::Colour LanguageManager::Tokeniser::getColourForTokenKind (int kind)
{
    // Twelve colours for kinds 0 to 11. Kind 12, the string, is the value colour at 80 percent
    // brightness, and a number outside the kinds gives white.
    static const juce::uint32 colours[] = { 0xffddaadd, 0xffbbbbff, 0xffeeaa00, 0xffb474c1, 0xffffa500,
                                            0xfff787f5, 0xff88bec5, 0xffddaaaa, 0xffffffff, 0xffccccee,
                                            0xff77cc77, 0xffbb3333 };

    if (kind == stringToken)
        return juce::Colour (0xffccccee).withMultipliedBrightness (0.8f);

    return juce::isPositiveAndBelow (kind, (int) std::size (colours)) ? juce::Colour (colours[kind])
                                                                      : juce::Colour (0xffffffff);
}

juce::CodeEditorComponent::ColourScheme LanguageManager::Tokeniser::getDefaultColourScheme()
{
    // In the order of TokenKind, because the editor looks up a token's colour by its position in
    // the scheme.
    static const char* const names[] = { "Type", "Properties", "PseudoClass", "AtRule", "Keyword", "Expression",
                                         "Class", "ID", "SpecialCharacters", "Value", "Comment", "Important",
                                         "String" };

    juce::CodeEditorComponent::ColourScheme scheme;

    for (int i = 0; i < numTokenKinds; ++i)
        scheme.set (names[i], getColourForTokenKind (i));

    return scheme;
}

//==============================================================================
void LanguageManager::CssTokens::addTokens (mcl::TokenCollection::List& tokens)
{
    static const char* const categories[] = { "Type", "Property", "PseudoClass", "AtRules", "ReservedKeywords",
                                              "Expression operator" };

    auto add = [&tokens] (const juce::String& text, const juce::String& description, int kind, int priority)
    {
        auto* t = new mcl::TokenCollection::Token (text);
        t->description = description;
        t->colour = Tokeniser::getColourForTokenKind (kind);
        t->priority = priority;
        tokens.add (t);
    };

    // The list index serves as category, colour kind and priority at once. An expression is
    // offered as a call with two operands, while its description shows the bare name.
    for (int i = 0; i <= (int) KeywordType::Expression; ++i)
        for (auto& name : database.getList ((KeywordType) i))
            add (i == (int) KeywordType::Expression ? name + "(op1, op2)" : name,
                 "`" + name + "` (" + categories[i] + ")", i, i);

    auto addMap = [&add] (const KeywordDatabase::KeywordMap& map, const juce::String& suffix, const juce::String& kind)
    {
        // A value that several properties accept is added once for each of them, with a
        // description that names the property. The priority of -8 lies below that of every list
        // token, 0 to 5.
        for (auto& [property, values] : map)
            for (auto& v : values)
                add (v + suffix, v + " (property " + kind + " for `" + property + "`)",
                     Tokeniser::specialCharacterToken, -8);
    };

    addMap (database.getKeywordMap(), {}, "value");
    addMap (database.getExpressionMap(), "(expr)", "expression");
}

//==============================================================================
bool LanguageManager::isLineCommented (const juce::CodeDocument& document, const juce::CodeDocument::Position& position)
{
    // Only this line's text is looked at: a line inside a longer comment that does not open one
    // itself gives false.
    auto line = document.getLine (position.getLineNumber());
    return line.trimStart().startsWith ("/*");
}

juce::String LanguageManager::toggleCommentForLine (const juce::String& lineText, bool shouldComment)
{
    if (shouldComment)
        return "/* " + lineText + " */";

    return lineText.fromFirstOccurrenceOf ("/*", false, false)
                       .upToLastOccurrenceOf ("*/", false, false)
                       .trim();
}

void LanguageManager::addTokenProviders (mcl::TokenCollection* tokenCollection)
{
    if (tokenCollection == nullptr)
        return;

    if (document != nullptr)
        tokenCollection->addTokenProvider (new mcl::SimpleDocumentTokenProvider (document->getCodeDocument()));

    tokenCollection->addTokenProvider (new CssTokens());

    // Comes after both providers are added, so the immediate rebuild finds the document's words as
    // well as the vocabulary.
    if (! tokenCollection->useBackgroundThread)
    {
        tokenCollection->dirty = true;
        tokenCollection->rebuild();
    }
}

void LanguageManager::setupEditor (mcl::TextEditor* editor)
{
    if (editor == nullptr)
        return;

    if (editor->getTokenCollection() == nullptr)
        editor->setTokenCollection (new mcl::TokenCollection ("CSS"));

    addTokenProviders (editor->getTokenCollection().get());
}

bool LanguageManager::isLineCommented (mcl::TextDocument& doc, mcl::Selection s) const
{
    // In a selection x is the line and y the column; only the cursor end counts, not the whole
    // selected range.
    return isLineCommented (doc.getCodeDocument(), juce::CodeDocument::Position (doc.getCodeDocument(), s.cursor.x, s.cursor.y));
}

void LanguageManager::toggleComment (mcl::TextEditor& editor, bool shouldBeCommented)
{
    auto& doc = editor.getTextDocument();
    // A copy of the selections, since setSelections in the loop replaces the document's own.
    auto carets = doc.getSelections();

    // Each line gets its own text, so the carets are replaced one by one, the last line first.
    for (int i = carets.size(); --i >= 0;)
    {
        auto s = carets[i];
        auto end = s.cursor;
        doc.navigate (end, mcl::TextDocument::Target::line, mcl::TextDocument::Direction::forwards);
        const mcl::Selection line (s.cursor, end);
        const auto text = doc.getSelectionContent (line);

        // Without a comment opening the helper would return an empty text and the line's content
        // would be lost.
        if (! shouldBeCommented && ! text.trimStart().startsWith ("/*"))
            continue;

        doc.setSelections ({ line }, false);
        editor.insert (toggleCommentForLine (text, shouldBeCommented));
    }
}

} // namespace orvo::simple_css
