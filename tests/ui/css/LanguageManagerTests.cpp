/*
 * Covers the editor support for style sheets at three levels: the tokeniser that colours text, the
 * tokens offered for completion, and the language manager that brings both into an editor and
 * toggles block comments. Tokeniser tests go through tokenise, which reads a document to its end
 * and returns pairs of text and kind. Token collections are filled on the calling thread where a
 * test wants the result at once; the editor test waits for it on the message loop instead.
 */
#include "ui/css/LanguageManager.h"
#include "tests/ui/code_editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace orvo::simple_css;

namespace
{
    struct ReadToken { juce::String text; int kind; };

    // Reads token after token and cuts the text of each from the positions before and after the
    // call. White space between tokens is skipped and belongs to none of them.
    std::vector<ReadToken> tokenise (const juce::String& text)
    {
        juce::CodeDocument doc;
        doc.replaceAllContent (text);
        LanguageManager::Tokeniser tokeniser;
        juce::CodeDocument::Iterator it (doc);
        std::vector<ReadToken> tokens;

        // The bound ends the loop even if the tokeniser stops moving forward. A stuck tokeniser
        // then yields 1000 tokens, which the tests notice by their counts; it also means that
        // longer texts are cut off after 1000 tokens.
        for (int guard = 0; guard < 1000; ++guard)
        {
            it.skipWhitespace();

            if (it.isEOF())
                break;

            // Taken after the white space has been skipped, since the token's text would otherwise
            // begin with blanks.
            auto start = it.getPosition();
            auto kind = tokeniser.readNextToken (it);
            tokens.push_back ({ text.substring (start, it.getPosition()), kind });
        }

        return tokens;
    }
}

TEST (CssTokeniser, ColoursARuleWithStateAndImportantValue)
{
    auto tokens = tokenise ("a.b:hover{color:red!important}");

    // The kind depends on the place as well as on the text: before the brace ":hover" is a state
    // of kind 2, while after a property name ":red" is a value of kind 9 that takes the colon with
    // it.
    const ReadToken expected[] = { { "a", 9 }, { ".b", 6 }, { ":hover", 2 }, { "{", 8 }, { "color", 1 },
                                   { ":red", 9 }, { "!important", 11 }, { "}", 8 } };

    ASSERT_EQ (tokens.size(), std::size (expected));

    for (size_t i = 0; i < tokens.size(); ++i)
    {
        EXPECT_EQ (tokens[i].text, expected[i].text) << i;
        EXPECT_EQ (tokens[i].kind, expected[i].kind) << i;
    }
}

TEST (CssTokeniser, CommentsStringsAndNumbersAreSingleTokens)
{
    struct Case { const char* text; int kind; };
    // A comment or string that is not closed runs to the end of the text and is still one token.
    // "!foo" gets the kind of a value, 9, because 11 is kept for "!important".
    const Case cases[] = { { "/* x */", 10 }, { "/* never closed", 10 }, { "'Open Sans'", 12 }, { "\"unterminated", 12 },
                           { "-12px", 9 }, { "50%", 9 }, { "#main", 7 }, { "@font-face", 3 }, { "::before", 2 },
                           { "*", 0 }, { "!foo", 9 } };

    for (auto& c : cases)
    {
        auto tokens = tokenise (c.text);
        ASSERT_EQ (tokens.size(), 1u) << c.text;
        EXPECT_EQ (tokens[0].kind, c.kind) << c.text;
    }
}

TEST (CssTokeniser, NoWordIsAReservedKeyword)
{
    for (auto& t : tokenise ("button div :hover calc linear ease @import color stretch"))
        EXPECT_NE (t.kind, 4) << t.text;
}

TEST (CssTokeniser, EveryInputIsConsumedToTheEnd)
{
    // The fixed seed yields the same texts on each run, so a failure can be repeated.
    juce::Random r (7);

    for (int i = 0; i < 200; ++i)
    {
        juce::String text;

        for (int c = 0; c < 40; ++c)
            text << juce::String::charToString ((juce::juce_wchar) "ab:;{}!/*#.@'\"-1% \n("[r.nextInt (21)]);

        // A token has to use up at least one character, so there can be no more tokens than
        // characters. A tokeniser that stands still would reach the 1000 of the loop bound against
        // at most 40 characters here.
        EXPECT_LE (tokenise (text).size(), (size_t) text.length()) << text;
    }
}

TEST (CssTokeniser, SchemeHoldsThirteenNamedColours)
{
    LanguageManager::Tokeniser t;
    auto scheme = t.getDefaultColourScheme();
    // The kinds serve as indices into this list, and the tests above see kinds up to 12, so 13
    // entries are needed.
    ASSERT_EQ (scheme.types.size(), 13);
    EXPECT_EQ (scheme.types[1].name, "Properties");
    EXPECT_EQ (scheme.types[11].colour, juce::Colour (0xffbb3333));
    EXPECT_EQ (scheme.types[12].colour, juce::Colour (0xffccccee).withMultipliedBrightness (0.8f));
}

TEST (CssTokens, OffersFunctionsWithOperandsAndConstantsWithTheirProperty)
{
    mcl::TokenCollection::List tokens;
    LanguageManager::CssTokens().addTokens (tokens);

    // Looks for the exact text together with a part of the description, because the same word may
    // be offered for more than one property. The result points at a token of the list above and
    // gives null if none fits.
    auto find = [&] (const juce::String& text, const juce::String& descriptionPart) -> const mcl::TokenCollection::Token*
    {
        for (auto* t : tokens)
            if (t->text == text && t->description.contains (descriptionPart))
                return t;

        return nullptr;
    };

    auto calc = find ("calc(op1, op2)", "(Expression operator)");
    ASSERT_NE (calc, nullptr);
    // The priorities rank the offers: 5 for a function such as calc, 2 for a pseudo-class, and -8
    // for a plain property value, which thus comes after the names.
    EXPECT_EQ (calc->priority, 5);
    EXPECT_EQ (calc->colour, juce::Colour (0xfff787f5));

    auto hover = find ("hover", "(PseudoClass)");
    ASSERT_NE (hover, nullptr);
    EXPECT_EQ (hover->description, "`hover` (PseudoClass)");
    EXPECT_EQ (hover->priority, 2);
    EXPECT_EQ (hover->colour, juce::Colour (0xffeeaa00));

    auto italic = find ("italic", "font-style");
    ASSERT_NE (italic, nullptr);
    EXPECT_EQ (italic->description, "italic (property value for `font-style`)");
    EXPECT_EQ (italic->priority, -8);
    EXPECT_EQ (italic->colour, juce::Colour (0xffffffff));

    auto rotate = find ("rotate(expr)", "transform");
    // A function is offered with its operand in the text, but its description gives the bare name.
    ASSERT_NE (rotate, nullptr);
    EXPECT_EQ (rotate->description, "rotate (property expression for `transform`)");

    for (auto* t : tokens)
        EXPECT_FALSE (t->description.contains ("ReservedKeywords"));
}

TEST (CssTokens, FillASynchronousCollectionThatTheEditorQueries)
{
    mcl::TokenCollection::Ptr collection (new mcl::TokenCollection ("CSS"));
    // Makes rebuild() do its work on this thread, so the tokens can be read as soon as it returns;
    // no waiting is needed.
    collection->useBackgroundThread = false;
    collection->addTokenProvider (new LanguageManager::CssTokens());

    // Marked as out of date by hand before the rebuild is asked for.
    collection->dirty = true;
    collection->rebuild();

    auto tokens = collection->getTokens();
    ASSERT_FALSE (tokens.isEmpty());

    // The names of lists with higher kinds come first (calc has priority 5), the constants last.
    EXPECT_EQ (tokens.getFirst()->text, "calc(op1, op2)");
    EXPECT_EQ (tokens.getLast()->priority, -8);
    // The beginning of a word is enough for the query to find an entry.
    EXPECT_TRUE (collection->hasEntries ("backg", "", 0));
    EXPECT_FALSE (collection->isThreadRunning());
}

TEST (LanguageManager, TogglesBlockCommentsAroundASelection)
{
    LanguageManager lm;
    EXPECT_EQ (lm.getLanguageName(), "CSS");
    EXPECT_NE (lm.createCodeTokeniser(), nullptr);
    EXPECT_EQ (LanguageManager::toggleCommentForLine ("color: red;", true), "/* color: red; */");
    EXPECT_EQ (LanguageManager::toggleCommentForLine ("/* color: red; */", false), "color: red;");

    juce::CodeDocument doc;
    doc.replaceAllContent ("a {}\n  /* b */\n");
    EXPECT_FALSE (LanguageManager::isLineCommented (doc, juce::CodeDocument::Position (doc, 0, 2)));
    EXPECT_TRUE (LanguageManager::isLineCommented (doc, juce::CodeDocument::Position (doc, 1, 5)));
}

TEST (LanguageManager, InAnEditorItColoursCompletesAndTogglesBlockComments)
{
    mcl::testing::EditorRig r ("body {\n  color: red;\n  myOwnWord: 1;\n}\n");
    // Clears the collection first, so that the one checked below stems from setting the language
    // manager.
    r.editor->setTokenCollection (nullptr);
    r.editor->setLanguageManager (new LanguageManager (*r.doc));

    auto collection = r.editor->getTokenCollection();
    ASSERT_NE (collection, nullptr);
    EXPECT_EQ (collection->getLanguageId(), juce::Identifier ("CSS"));
    EXPECT_NE (dynamic_cast<LanguageManager::Tokeniser*> (r.editor->getTokeniser()), nullptr);

    // Fetches the tokens afresh on each call, since the collection is still being filled while the
    // wait below runs.
    auto hasToken = [&] (const juce::String& text)
    {
        for (auto* t : collection->getTokens())
            if (t->text == text)
                return true;

        return false;
    };

    // Waits up to 30 seconds for two sources to arrive: a property from the vocabulary and a word
    // that occurs in the document alone.
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return hasToken ("background-color") && hasToken ("myOwnWord"); }, 30000));

    // Two carets on neighbouring lines: both lines are commented separately, and the markers go
    // inside the indent.
    r.doc->setSelections ({ mcl::Selection (juce::Point<int> { 1, 4 }), mcl::Selection (juce::Point<int> { 2, 3 }) }, false);
    EXPECT_TRUE (r.press ('#', juce::ModifierKeys::commandModifier));
    EXPECT_EQ (r.text(), juce::String ("body {\n  /* color: red; */\n  /* myOwnWord: 1; */\n}\n"));

    // The same key on the same two lines, which are now commented, takes the markers off again and
    // restores the text exactly.
    r.doc->setSelections ({ mcl::Selection (juce::Point<int> { 1, 4 }), mcl::Selection (juce::Point<int> { 2, 4 }) }, false);
    EXPECT_TRUE (r.press ('#', juce::ModifierKeys::commandModifier));
    EXPECT_EQ (r.text(), juce::String ("body {\n  color: red;\n  myOwnWord: 1;\n}\n"));
}

TEST (LanguageManager, AnOwnerThreadCollectionIsFilledAtOnce)
{
    mcl::TokenCollection::Ptr c (new mcl::TokenCollection ("CSS"));
    c->useBackgroundThread = false;
    LanguageManager lm;
    // Nothing calls rebuild() here: for a collection without a background thread, adding the
    // providers must fill it.
    lm.addTokenProviders (c.get());
    EXPECT_FALSE (c->getTokens().isEmpty());
    EXPECT_EQ (c->getTokens().getFirst()->text, "calc(op1, op2)");
}

TEST (LanguageManager, ALineIsCommentedWhenItsFirstNonBlankTextOpensABlockComment)
{
    struct Case { const char* line; bool commented; };
    // What counts is how the line begins after its blanks. A comment behind code does not make the
    // line a commented one, nor does a slash that is not directly followed by a star.
    const Case cases[] = { { "    /* color: red; */", true }, { "/*", true }, { "\t/*x", true },
                           { "color: red; /* why */", false }, { "/ *", false }, { "/", false }, { "", false } };

    for (const auto& c : cases)
    {
        juce::CodeDocument doc;
        doc.replaceAllContent (juce::String ("a {\n") + c.line + "\n}\n");
        EXPECT_EQ (LanguageManager::isLineCommented (doc, juce::CodeDocument::Position (doc, 1, 0)), c.commented) << c.line;
    }
}

TEST (LanguageManager, UncommentingALineGivesBackItsTextWithoutMarkersOrBlanks)
{
    struct Case { const char* line; const char* uncommented; };
    // Blanks inside the markers go with them, however many there are. One marker is removed at
    // each end, so from two comments on a line the inner markers remain as text.
    const Case cases[] = { { "/* color: red; */", "color: red;" }, { "/*   color: red;   */", "color: red;" },
                           { "/*color: red;*/", "color: red;" }, { "/* a */ /* b */", "a */ /* b" } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (LanguageManager::toggleCommentForLine (c.line, false), juce::String (c.uncommented)) << c.line;
        const auto again = LanguageManager::toggleCommentForLine (c.uncommented, true);
        EXPECT_EQ (again, "/* " + juce::String (c.uncommented) + " */") << c.line;
    }
}
